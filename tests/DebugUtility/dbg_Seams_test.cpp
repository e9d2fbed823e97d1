// The engine's debug views through the drawer: the physics world's collision box as one line
// packet, the effects' "Debug" renderer tripods and a 3D sound's spheres in the 3D line batch, a
// Debug part's values and the application's overlays in the small font, and the seams gone after
// shutdown.
#include "DbgDrawTestSupport.h"

#include "Core/app/g_Application.h"
#include "Core/da/da_Config.h"
#include "Core/math/Color.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Game/g_DebugPart.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_DebugDraw.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/VisualFX/vfx_DebugDraw.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderers.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace tarnel::test {
namespace {

// Runs the real debug views of physics, effects, sound, game and application code, and checks what
// they leave in the drawer's batches or in a closed list. SetUp opens a command list, the tests
// queue their shapes, and TearDown flushes and closes that list. A test that closes the list
// itself must clear list_open.
class DbgSeams : public DbgDrawTest {
protected:
    void SetUp() override
    {
        DbgDrawTest::SetUp();
        open_list();
    }
    void TearDown() override
    {
        // A list that a test has already closed must not be flushed into or closed a second time.
        if (list_open) {
            DbgDraw::flush(list, Matrix4(), Matrix4());
            close_list();
        }
        DbgDrawTest::TearDown();
    }
    // The cursor stands just past the last queued vertex, so stepping back by count gives the
    // first one. Indices therefore run from the start of the batch, across everything the test has
    // drawn so far.
    static const DbgDraw::VertexPC* lines()
    {
        return reinterpret_cast<const DbgDraw::VertexPC*>(batch(DbgDraw::Lines3D).cursor) -
               batch(DbgDraw::Lines3D).count;
    }
    // True while TearDown still has to flush and close the list.
    bool list_open = true;
};

TEST_F(DbgSeams, a_collision_box_arrives_as_one_depth_tested_line_packet)
{
    ASSERT_TRUE(phys::world()->start(nullptr));
    std::unique_ptr<phys::CollisionShape> box(
        phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 1, 1)));
    phys::CollisionObject* o = phys::CollisionObject::create(box.get(), 1, 1);
    ASSERT_NE(o, nullptr);
    phys::world()->set_debug_draw_contacts(true);
    // Earlier calls are dropped so that the packet count below covers draw_debug alone.
    device->clear_calls();
    phys::world()->draw_debug(Matrix4(), Matrix4::scaling(0.5f, 0.5f, 0.5f), list);
    const std::vector<DrawnPacket> drawn = close_list();
    list_open = false;
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].pipeline, DbgDraw::resource(DbgDraw::ColorPipeline));
    EXPECT_EQ(drawn[0].depth, depth_object(DbgDraw::resource(DbgDraw::Depth3D)));
    // A box has 12 edges and a line list takes two vertices for each, which makes 24.
    EXPECT_EQ(drawn[0].vertex_count, 24u) << "twelve edges";
    EXPECT_EQ(drawn[0].stride, 16u);
    const rhi::Handle cb = rhi::dd::drawer().hook_packet.vertex_const_buffers[0];
    ASSERT_NE(cb, rhi::InvalidHandle);
    // The object goes before the world stops, and the shape it was created from lives until the
    // end of the test.
    phys::CollisionObject::destroy(o);
    phys::world()->stop();
}

TEST_F(DbgSeams, effect_tripods_and_sound_spheres_land_in_the_3d_lines)
{
    ASSERT_NE(vfx::debug_draw(), nullptr);
    vfx::DebugRenderer renderer;
    vfx::Data::Layout layout;
    // Registering fills in pos_at, the byte offset of the position in a record, so it has to come
    // before the copies below.
    renderer.register_elements(layout);
    u8 records[2][64] = {};
    const f32 p0[3] = {1, 2, 3}, p1[3] = {-1, 0, 0};
    std::memcpy(records[0] + renderer.pos_at, p0, sizeof(p0));
    std::memcpy(records[1] + renderer.pos_at, p1, sizeof(p1));
    // Two records with a stride of 64 bytes end at byte 128.
    const vfx::RecordRange range{records[0], records[0] + 128, 64, 2};
    vfx::RenderContext ctx;
    renderer.render(range, ctx);
    // Two tripods of three axes, two vertices an axis: 2 * 3 * 2 = 12.
    ASSERT_EQ(batch(DbgDraw::Lines3D).count, 12u);
    EXPECT_EQ(lines()[0].x, 1.0f);
    // The first axis runs 0.3 along x from the record's position, from 1 to 1.3.
    EXPECT_FLOAT_EQ(lines()[1].x, 1.3f);
    EXPECT_EQ(lines()[1].color, 0xFF0000FFu);
    // Vertices 0 to 5 belong to the first record, so 6 opens the second tripod at its own
    // position.
    EXPECT_EQ(lines()[6].x, -1.0f);

    ASSERT_NE(audio::sound_debug_drawer(), nullptr);
    audio::Sound3D sound;
    sound.set_position(Vector3(5, 0, 0));
    sound.debug_draw(audio::Sound3D::DebugMode);
    // The batch is not flushed in between, so the sphere's 1800 vertices, 900 segments, come on
    // top of the 12 of the tripods.
    ASSERT_EQ(batch(DbgDraw::Lines3D).count, 12u + 1800u) << "no source: one sphere of the maximum distance";
    const DbgDraw::VertexPC& v = lines()[12];
    EXPECT_EQ(v.color, Color::from_floats(0, 0, 0.5f, 1).to_rgba32());
    // The sphere is centred on the sound at x = 5, so that is taken off before measuring the
    // distance to the first vertex.
    const f32 dx = v.x - 5, r = std::sqrt(dx * dx + v.y * v.y + v.z * v.z);
    EXPECT_NEAR(r, sound.bounding_radius(), 1e-3f * sound.bounding_radius());
}

TEST_F(DbgSeams, a_debug_parts_values_land_in_the_small_text_through_percent_s)
{
    ASSERT_NE(game::debug_drawer(), nullptr);
    da::Tree tree;
    const std::string desc = "part_Debug\n{\n}\n";
    io::MemInputStream in(desc.data(), u32(desc.size()));
    ASSERT_TRUE(da::parse_stream(&in, tree));
    game::DebugPartClass cls;
    ASSERT_EQ(cls.add_desc(tree.root()->find_child("part_Debug")), 0);
    game::Handle part = game::InvalidHandle;
    cls.create_part(&part, 0x01000003u, 0, nullptr, nullptr);
    ASSERT_NE(part, game::InvalidHandle);
    // The name holds conversions on purpose: used as a format string it would read arguments that
    // were never passed, and %n would write through one.
    game::DebugPart::set_int(part, "%n%s", 7);
    // Starting from the normal font shows that draw_overlay itself switches to the small one.
    DbgDraw::use_normal_font();
    game::DebugPart::draw_overlay(part, 10, 20);
    EXPECT_TRUE(DbgDraw::small_font());
    // Each character is a quad of two triangles, 6 vertices, so the four characters of the name
    // alone give 24. The value adds more, hence a lower bound.
    EXPECT_GE(batch(DbgDraw::TextSmall).count, 6u * 4) << "the name is drawn as it is";
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 0u);
    EXPECT_GT(batch(DbgDraw::Tris2D).count, 0u);
    cls.destroy_part(part, nullptr);
    cls.collect_zombies();
}

TEST_F(DbgSeams, the_applications_overlays_land_in_the_small_text_over_2d_backings)
{
    ASSERT_NE(app::overlay_drawer(), nullptr);
    app::Application application;
    DbgDraw::use_normal_font();
    // A name with a conversion in it arrives as it is.
    const profiler::ReportRow rows[1] = {{"%n%s", 1000, 3, -1, 0}};
    // 1000 out of 1000000 units a second is one millisecond, which gives the 1.000 ms in the
    // figures.
    app::Application::draw_profiler_rows(rows, 1, 1000000, 10, 10);
    EXPECT_TRUE(DbgDraw::small_font());
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 0u);
    // "%n%s" and the figures column from 5: "    3  1.000 ms".
    EXPECT_EQ(batch(DbgDraw::TextSmall).count, 6u * (5 + 15));
    EXPECT_EQ(batch(DbgDraw::Tris2D).count, 6u) << "one backing";
    application.print_watch_vars();
    // The profiler's backing is still queued, so one for the watch variables' six rows each brings
    // the total to 7 * 6 = 42 vertices.
    EXPECT_EQ(batch(DbgDraw::Tris2D).count, 6u * 7) << "and one a row of the six";
}

TEST_F(DbgSeams, shutdown_takes_the_seams_away_and_init_puts_them_back)
{
    // The list is flushed and closed while the drawer is still up, and list_open is cleared so
    // that TearDown leaves it alone.
    DbgDraw::flush(list, Matrix4(), Matrix4());
    close_list();
    list_open = false;
    DbgDraw::shutdown();
    EXPECT_EQ(vfx::debug_draw(), nullptr);
    EXPECT_EQ(game::debug_drawer(), nullptr);
    EXPECT_EQ(app::overlay_drawer(), nullptr);
    EXPECT_EQ(audio::sound_debug_drawer(), nullptr);
    // The drawer is brought up again so that the base TearDown finds it running, as after the
    // other tests.
    DbgDraw::init();
    EXPECT_NE(vfx::debug_draw(), nullptr);
    EXPECT_NE(game::debug_drawer(), nullptr);
    EXPECT_NE(app::overlay_drawer(), nullptr);
    EXPECT_NE(audio::sound_debug_drawer(), nullptr);
}

} // namespace
} // namespace tarnel::test
