// The shell effect and shield parts on entities with fake mesh and flight-control parts: the
// glow's intensity, offset and colour over its duration, restarts, a missing or vanished mesh, a
// refused duration; the shield's scale and colours at creation, the flash through the test hook,
// a missing flight control, a reloaded description and an inactive shield.
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/parts/vesk_EntityPart_Shield.h"

namespace tarnel::test {
namespace {

using vesk::ShellFXPart;
using vesk::ShieldPart;

// Every mesh call, with the part and the values it carried.
struct MeshCall {
    // The prefix "sk." marks a call on a skeletal mesh and "st." one on a static mesh. Calls that
    // carry no name or values leave those fields empty.
    std::string op;
    game::Handle part;
    std::string name;
    std::vector<f32> values;
};

std::vector<MeshCall>& mesh_calls()
{
    // The recording lambdas capture nothing, so the list they share lives outside the fixture. It
    // outlasts each test and SetUp has to clear it.
    static std::vector<MeshCall> calls;
    return calls;
}

// The contents of the packets are never looked at. Their number alone is counted, through
// shell_submitted.
rhi::Packet shell_packets[2];
u32 shell_submitted = 0;

game::MeshPartOps recording_mesh_ops()
{
    game::MeshPartOps ops;
    ops.skeletal_set_material_param = [](game::Handle p, const ShortName& n, const void* v) {
        // The value arrives untyped and four floats are read from it, so even a single number such
        // as the intensity must be passed as a block of four.
        const f32* f = static_cast<const f32*>(v);
        mesh_calls().push_back({"sk.param", p, n.c_str(), {f[0], f[1], f[2], f[3]}});
        return true;
    };
    ops.skeletal_update_mesh_node = [](game::Handle p) { mesh_calls().push_back({"sk.update", p, "", {}}); };
    ops.skeletal_pass_packets = [](game::Handle p, const ShortName& n) {
        mesh_calls().push_back({"sk.packets", p, n.c_str(), {}});
        return game::PassPackets{shell_packets, 2};
    };
    ops.static_set_param = [](game::Handle p, const ShortName& n, const void* v) {
        const f32* f = static_cast<const f32*>(v);
        mesh_calls().push_back({"st.param", p, n.c_str(), {f[0], f[1], f[2], f[3]}});
        return true;
    };
    ops.static_set_local_xform = [](game::Handle p, const Matrix4& m) {
        // The first three values are the scale on each axis. The fourth adds up two off-axis terms
        // and the x translation, so it is 0 for a matrix that only scales.
        mesh_calls().push_back({"st.xform",
                                p,
                                "",
                                {m.get_axis_x().x, m.get_axis_y().y, m.get_axis_z().z,
                                 m.get_axis_x().y + m.get_axis_x().z + m.get_translation().x}});
    };
    return ops;
}

// Only the last operation matters here, as it adds up the submitted packets. The table has static
// lifetime because the draw code is given its address.
const drp::PartDrawOps shell_draw_ops = {
    [](viz3::Renderable&, const char*, const f32*, u32) {},
    [](viz3::Renderable&, const char*, const f32*, u32) {},
    [](const char*, const f32*, u32) {},
    [](rhi::Handle, const rhi::Packet*, u32 count) { shell_submitted += count; },
};

class ShellShieldTest : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // Fake classes take the names under which the shell and shield look for their neighbours,
        // so no real mesh or flight control is needed.
        for (const char* name : {"SkeletalMesh", "StaticMesh", "vesk.FlyCtrl"}) {
            classes[name] = std::make_unique<FakePartClass>(name);
            game::RegisterPartClassDefault(*classes[name]);
        }
        ShellFXPart::Desc::register_types();
        vesk::ShieldDesc::register_types();
        game::RegisterPartClassDefault(vesk::ShellFXPartClass::instance());
        game::RegisterPartClassDefault(vesk::ShieldPartClass::instance());
        // This must be in place before any entity is spawned, because a shield already sends its
        // scale and colours while it is being created.
        game::mesh_part_ops() = recording_mesh_ops();
        drp::set_part_draw_ops(&shell_draw_ops);
        mesh_calls().clear();
        shell_submitted = 0;
    }
    void TearDown() override
    {
        // Both hooks are global, so they are put back before the base class tears down and do not
        // leak into other tests.
        drp::set_part_draw_ops(nullptr);
        game::mesh_part_ops() = game::MeshPartOps();
        EntityTest::TearDown();
    }

    // An entity of the parts' lines (type and members each); answers it and the first part of
    // the class looked for.
    game::Handle entity(const std::vector<std::string>& parts, const char* find, game::Handle* found)
    {
        static u32 types = 0; // prototypes outlive a test
        const std::string type = "shell-shield-" + std::to_string(++types);
        // Each entry is pasted behind "type:s = ", so it brings its own quotes and can carry more
        // member lines, as "\"vesk.Shield\"\n  size:n = 2" does.
        std::string text = "entity\n{\n type:s = \"" + type + "\"\n";
        for (const std::string& p : parts)
            text += " part\n {\n  type:s = " + p + "\n }\n";
        EXPECT_EQ(define(text + "}\n"), 1);
        const game::Handle e = spawn(type.c_str());
        game::FindPartByClass(found, e, ShortName(find));
        return e;
    }
    static game::Handle part_of(game::Handle e, const char* cls)
    {
        game::Handle h = game::InvalidHandle;
        game::FindPartByClass(&h, e, ShortName(cls));
        return h;
    }
    // The values sent under one name through one op.
    static std::vector<std::vector<f32>> sent(const char* op, const char* name = "")
    {
        // The values keep the order of the calls, so index 0 is the earliest since the last clear.
        // The default name "" fits the operations that record none, such as "st.xform".
        std::vector<std::vector<f32>> out;
        for (const MeshCall& c : mesh_calls())
            if (c.op == op && c.name == name)
                out.push_back(c.values);
        return out;
    }
};

// ---- Shell effect

TEST_F(ShellShieldTest, the_shell_fades_from_full_to_nothing_over_its_duration)
{
    game::Handle fx = game::InvalidHandle;
    const game::Handle e = entity({"\"SkeletalMesh\"", "\"vesk.ShellFX\""}, "vesk.ShellFX", &fx);
    const game::Handle mesh = part_of(e, "SkeletalMesh");
    // Three draws follow, at 0, 0.075 and 0.15 s of a 0.15 s effect. The last comes when it is
    // over, which leaves two sets of parameters.
    ShellFXPart::start(fx, Color(0.6f, 0.6f, 1.0f, 1.0f), 0.15f);
    ShellFXPart::apply_all(rhi::InvalidHandle);
    game::UpdateEntities(0.075f);
    ShellFXPart::apply_all(rhi::InvalidHandle);
    game::UpdateEntities(0.075f); // 0.15 s: over
    ShellFXPart::apply_all(rhi::InvalidHandle);

    const auto intensity = sent("sk.param", "Shell_Intensity");
    const auto offset = sent("sk.param", "Shell_Offset");
    ASSERT_EQ(intensity.size(), 2u);
    ASSERT_EQ(offset.size(), 2u);
    EXPECT_FLOAT_EQ(intensity[0][0], 1.0f);
    // Half the time has gone: 1 - 0.075 / 0.15 = 0.5. The offset shrinks in step, from 0.3 to
    // 0.15.
    EXPECT_NEAR(intensity[1][0], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(offset[0][0], 0.3f);
    EXPECT_NEAR(offset[1][0], 0.15f, 1e-5f);
    EXPECT_EQ(sent("sk.param", "Shell_Color")[0], (std::vector<f32>{0.6f, 0.6f, 1.0f, 1.0f}));
    // Parameters, then the node, then the "shell" packets, all on the first mesh.
    std::vector<std::string> order;
    for (const MeshCall& c : mesh_calls()) {
        EXPECT_EQ(c.part, mesh);
        order.push_back(c.op + " " + c.name);
    }
    // The first five calls make up the first draw, and the second repeats the same order.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"sk.param Shell_Intensity", "sk.param Shell_Color", "sk.param Shell_Offset",
                                        "sk.update ", "sk.packets shell"}));
    // Two draws with two packets each.
    EXPECT_EQ(shell_submitted, 4u);
}

TEST_F(ShellShieldTest, the_flash_is_drawn_at_least_once_whatever_the_frame_time)
{
    // As in the game: the hit starts the effect inside the world's update, the rest of that
    // update runs the class update, and the frame's draw follows. At 1/64 s the 0.15 s flash shows
    // in 10 frames, from full intensity; a frame as long as the flash or longer still shows it
    // once, at full intensity.
    game::Handle fx = game::InvalidHandle;
    entity({"\"SkeletalMesh\"", "\"vesk.ShellFX\""}, "vesk.ShellFX", &fx);
    // The update between a start and its first draw uses up no time. At 1/64 s the draws therefore
    // fall at 0, 1/64 and so on up to 9/64 = 0.141 s, which makes 10, and 10/64 = 0.156 s is past
    // the end. At 0.1 s they fall at 0 and 0.1.
    const struct Case {
        f32 dt;
        size_t draws;
    } cases[] = {{1.0f / 64.0f, 10}, {0.1f, 2}, {0.15f, 1}, {0.16f, 1}, {0.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        // The same part is started again for each case, so the earlier draws must be dropped
        // before counting.
        mesh_calls().clear();
        ShellFXPart::start(fx, Color(0.6f, 0.6f, 1.0f, 1.0f), 0.15f);
        // Twenty frames outlast the flash even at the shortest step, 20 / 64 = 0.31 s, so a draw
        // too many would show up in the count.
        for (int frame = 0; frame < 20; ++frame) {
            game::UpdateEntities(c.dt);
            ShellFXPart::apply_all(rhi::InvalidHandle);
        }
        const auto intensity = sent("sk.param", "Shell_Intensity");
        ASSERT_EQ(intensity.size(), c.draws);
        EXPECT_FLOAT_EQ(intensity[0][0], 1.0f);
        EXPECT_FALSE(vesk::ShellFXPool::get(fx)->_active);
    }
}

TEST_F(ShellShieldTest, a_second_start_restarts_with_the_new_colour_and_the_dump_shows_the_state)
{
    game::Handle fx = game::InvalidHandle;
    entity({"\"SkeletalMesh\"", "\"vesk.ShellFX\""}, "vesk.ShellFX", &fx);
    // The 2 is the indent, seen as two leading spaces in the logged line.
    vesk::ShellFXPartClass::instance().dump(fx, 2);
    EXPECT_TRUE(logged('p', "  is_active : no\n"));
    ShellFXPart::start(fx, Color(1, 0, 0, 1), 0.15f);
    game::UpdateEntities(0.1f);
    // Nothing was drawn since the first start, so the first recorded colour and intensity must
    // come from this one.
    ShellFXPart::start(fx, Color(0, 1, 0, 1), 0.3f);
    vesk::ShellFXPartClass::instance().dump(fx, 2);
    EXPECT_TRUE(logged('p', "  is_active : yes\n"));
    ShellFXPart::apply_all(rhi::InvalidHandle);
    EXPECT_FLOAT_EQ(sent("sk.param", "Shell_Intensity")[0][0], 1.0f);
    EXPECT_EQ(sent("sk.param", "Shell_Color")[0], (std::vector<f32>{0, 1, 0, 1}));
    game::UpdateEntities(0.1f); // 0.1 of the new 0.3 s: still running
    EXPECT_TRUE(vesk::ShellFXPool::get(fx)->_active);
}

TEST_F(ShellShieldTest, a_shell_without_mesh_runs_and_draws_nothing_and_a_vanished_mesh_is_skipped)
{
    game::Handle bare = game::InvalidHandle;
    entity({"\"vesk.ShellFX\""}, "vesk.ShellFX", &bare);
    ShellFXPart::start(bare, Color(1, 1, 1, 1), 0.15f);
    // Without a mesh the effect still becomes active and runs out by time. It only has nothing to
    // draw.
    EXPECT_EQ(vesk::ShellFXPool::get(bare)->_mesh_count, 0);
    ShellFXPart::apply_all(rhi::InvalidHandle);
    EXPECT_TRUE(mesh_calls().empty());
    game::UpdateEntities(0.15f);
    EXPECT_FALSE(vesk::ShellFXPool::get(bare)->_active);

    game::Handle fx = game::InvalidHandle;
    const game::Handle e = entity({"\"SkeletalMesh\"", "\"vesk.ShellFX\""}, "vesk.ShellFX", &fx);
    // Started while the mesh is still there, so the effect already refers to it when it
    // disappears. The draw has to notice that by itself.
    ShellFXPart::start(fx, Color(1, 1, 1, 1), 0.15f);
    game::PartOwnerTable::instance().remove(part_of(e, "SkeletalMesh")); // the mesh part is gone
    ShellFXPart::apply_all(rhi::InvalidHandle);
    EXPECT_TRUE(mesh_calls().empty());
    EXPECT_EQ(shell_submitted, 0u);
}

TEST_F(ShellShieldTest, a_shell_duration_not_above_zero_is_refused_with_a_warning)
{
    game::Handle fx = game::InvalidHandle;
    entity({"\"SkeletalMesh\"", "\"vesk.ShellFX\""}, "vesk.ShellFX", &fx);
    for (f32 d : {0.0f, -0.5f}) {
        ShellFXPart::start(fx, Color(1, 1, 1, 1), d);
        EXPECT_FALSE(vesk::ShellFXPool::get(fx)->_active);
    }
    // One warning for each of the two refused durations.
    EXPECT_EQ(count('W', "shell effect"), 2);
    ShellFXPart::apply_all(rhi::InvalidHandle);
    EXPECT_TRUE(mesh_calls().empty());
}

// ---- Shield

TEST_F(ShellShieldTest, a_new_shield_scales_its_mesh_and_gives_the_material_its_colours)
{
    struct Case {
        std::string members;
        f32 scale;
    };
    for (const Case& c : {Case{"", 1.0f}, Case{"\n  size:n = 2", 2.0f}}) {
        SCOPED_TRACE(c.scale);
        // The checks below compare whole lists, so they also prove that each value was sent
        // exactly once for this shield.
        mesh_calls().clear();
        game::Handle shield = game::InvalidHandle;
        const game::Handle e =
            entity({"\"StaticMesh\"", "\"vesk.FlyCtrl\"", "\"vesk.Shield\"" + c.members}, "vesk.Shield", &shield);
        const game::Handle mesh = part_of(e, "StaticMesh");
        EXPECT_EQ(sent("st.xform"), (std::vector<std::vector<f32>>{{c.scale, c.scale, c.scale, 0.0f}}));
        // A single number fills the first float and leaves the other three at 0.
        EXPECT_EQ(sent("st.param", "TexSize"), (std::vector<std::vector<f32>>{{0.4f, 0, 0, 0}}));
        const auto c1 = sent("st.param", "Color1");
        ASSERT_EQ(c1.size(), 1u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c1[0][i], 0.502f, 1e-3f);
        EXPECT_EQ(c1[0][3], 1.0f);
        EXPECT_EQ(sent("st.param", "Color2"), (std::vector<std::vector<f32>>{{1, 1, 1, 1}}));
        for (const MeshCall& m : mesh_calls())
            EXPECT_EQ(m.part, mesh);
        // The shield keeps the handle of the flight-control part on its own entity.
        EXPECT_EQ(vesk::ShieldPool::get(shield)->_player_ctrl, part_of(e, "vesk.FlyCtrl"));
    }
    // With a flight control present nothing asserts, unlike in the next test.
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ShellShieldTest, a_shield_without_flight_control_reports_and_still_dresses_its_mesh)
{
    game::Handle shield = game::InvalidHandle;
    entity({"\"StaticMesh\"", "\"vesk.Shield\""}, "vesk.Shield", &shield);
    EXPECT_NE(shield, game::InvalidHandle);
    // The text of the failed condition is compared word for word, so rewording that condition in
    // the shield breaks this test. The failure does not stop creation: the handle is valid and the
    // mesh is scaled.
    EXPECT_EQ(asserts.expressions, (std::vector<std::string>{"_player_ctrl.is_valid()"}));
    EXPECT_EQ(sent("st.xform").size(), 1u);
    vesk::ShieldPartClass::instance().dump(shield, 1);
    EXPECT_TRUE(logged('p', " is_active : no\n"));
}

TEST_F(ShellShieldTest, a_reloaded_description_reaches_new_shields_and_leaves_old_ones)
{
    game::Handle first = game::InvalidHandle;
    const std::string type = "shell-shield-reloaded";
    // Defined here and not through entity(), which makes a new type on each call, because the same
    // type has to be spawned before and after the reload.
    ASSERT_EQ(define("entity\n{\n type:s = \"" + type +
                     "\"\n part\n {\n  type:s = \"StaticMesh\"\n }\n part\n {\n  type:s = \"vesk.FlyCtrl\"\n }\n"
                     " part\n {\n  type:s = \"vesk.Shield\"\n  size:n = 3\n }\n}\n"),
              1);
    game::FindPartByClass(&first, spawn(type.c_str()), ShortName("vesk.Shield"));
    EXPECT_EQ(sent("st.xform"), (std::vector<std::vector<f32>>{{3, 3, 3, 0}}));
    vesk::ShieldPartClass& cls = vesk::ShieldPartClass::instance();
    // The shield holds a pointer to its description while reload_desc wants an index, so the list
    // is searched for that pointer. If none matches, uid ends at the count and the assert below
    // stops the test.
    u32 uid = 0;
    while (uid < cls.desc_count() && cls.desc(uid) != vesk::ShieldPool::get(first)->_desc)
        ++uid;
    ASSERT_LT(uid, cls.desc_count());
    // The node no longer names the size: it returns to 1 for shields made from now on.
    ASSERT_TRUE(cls.reload_desc(uid, parse("part\n{\n type:s = \"vesk.Shield\"\n}\n", "part")));
    EXPECT_EQ(cls.desc(uid)->size, 1.0f);
    // The index is one past the last description, so the reload is refused.
    EXPECT_FALSE(cls.reload_desc(cls.desc_count(), nullptr));
    mesh_calls().clear();
    game::Handle second = game::InvalidHandle;
    game::FindPartByClass(&second, spawn(type.c_str()), ShortName("vesk.Shield"));
    ASSERT_EQ(sent("st.xform").size(), 1u); // only the new shield's mesh was dressed
    EXPECT_EQ(sent("st.xform")[0], (std::vector<f32>{1, 1, 1, 0}));
}

TEST_F(ShellShieldTest, the_flash_swells_and_tints_and_returns_after_its_length)
{
    game::Handle shield = game::InvalidHandle;
    entity({"\"StaticMesh\"", "\"vesk.FlyCtrl\"", "\"vesk.Shield\"\n  size:n = 2"}, "vesk.Shield", &shield);
    // The last argument is a factor on the shield's own size: 2 * 1.5 = 3 at the peak.
    ShieldPart::start_flash_for_test(shield, Color(0, 0, 1, 1), 1.5f);
    // Creation has already sent a scale and colours, which would otherwise be counted with those
    // of the flash.
    mesh_calls().clear();
    game::UpdateEntities(0.075f); // the peak
    ASSERT_EQ(sent("st.xform").size(), 1u);
    EXPECT_NEAR(sent("st.xform")[0][0], 3.0f, 1e-5f);
    const auto peak = sent("st.param", "Color1");
    ASSERT_EQ(peak.size(), 1u);
    // At the peak the tint has fully replaced the base colour: red falls from 0.502 to 0 and blue
    // rises to 1.
    EXPECT_NEAR(peak[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(peak[0][2], 1.0f, 1e-5f);
    mesh_calls().clear();
    game::UpdateEntities(0.075f); // 0.15 s: over
    // The update that ends the flash sends the resting scale and colour once more, or the mesh
    // would stay swollen and tinted.
    EXPECT_EQ(sent("st.xform"), (std::vector<std::vector<f32>>{{2, 2, 2, 0}}));
    EXPECT_NEAR(sent("st.param", "Color1")[0][0], 0.502f, 1e-3f);
    EXPECT_FALSE(vesk::ShieldPool::get(shield)->_is_reflecting);
    // The active time adds up both updates, 0.075 + 0.075, and is not reset when the flash ends.
    EXPECT_NEAR(vesk::ShieldPool::get(shield)->_active_time, 0.15f, 1e-6f);
    mesh_calls().clear();
    game::UpdateEntities(0.075f);
    // Once the flash is over, further updates send nothing to the mesh.
    EXPECT_TRUE(mesh_calls().empty());

    // A peak scale of 1 leaves the scale and moves only the colour.
    ShieldPart::start_flash_for_test(shield, Color(1, 0, 0, 1), 1.0f);
    // This is before the peak at 0.075 s, so red is on its way from 0.502 to 1. The check asks
    // only for more than 0.6 and leaves the shape of the rise open.
    game::UpdateEntities(0.05f);
    // The scale is still sent on each step of the flash, but 2 * 1 stays 2.
    EXPECT_EQ(sent("st.xform"), (std::vector<std::vector<f32>>{{2, 2, 2, 0}}));
    EXPECT_GT(sent("st.param", "Color1")[0][0], 0.6f);
}

TEST_F(ShellShieldTest, an_inactive_shield_is_untouched_by_its_update)
{
    game::Handle shield = game::InvalidHandle;
    entity({"\"StaticMesh\"", "\"vesk.FlyCtrl\"", "\"vesk.Shield\""}, "vesk.Shield", &shield);
    ShieldPart& s = *vesk::ShieldPool::get(shield);
    // The flash fields are set directly and not through the test hook, so the shield looks
    // mid-flash without having been made active.
    s._is_reflecting = true;
    s._reflection_time = 0.01f;
    const f32 active_time = s._active_time;
    mesh_calls().clear();
    // If the update did run the flash, the reflection time would move on from 0.01 by 0.05 and the
    // mesh would get calls.
    game::UpdateEntities(0.05f);
    EXPECT_TRUE(mesh_calls().empty());
    EXPECT_EQ(s._reflection_time, 0.01f);
    EXPECT_EQ(s._active_time, active_time);
}

} // namespace
} // namespace tarnel::test
