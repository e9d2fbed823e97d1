// Mesh instances on the OpenGL device (Mesa's llvmpipe offscreen in CI): the per-draw values of
// instances of one mesh, drawn frame after frame with some changed between the frames and some
// not, each draw showing its own.
#include "v3_PresetTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_MeshInstance.h"
#include "Platform/gl/GlTestSupport.h"

#include <vector>

namespace tarnel::test {
namespace {

constexpr u32 kW = 64, kH = 48;

// A square 0.5 wide about the origin, placed by its unique World and coloured by its Tint.
const char kPlacedVs[] = "[unique] property float4x4 World;\n"
                         "vertex_in { float3 pos : POSITION; };\n"
                         "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                         "vertex_out main(vertex_in i) { vertex_out o; o.pos = mul(World, float4(i.pos, 1.0)); "
                         "o.uv = float2(0, 0); return o; }\n";
const char kTintFs[] = "[unique] property float4 Tint = float4(1, 0, 0, 1);\n"
                       "fragment_in { float2 uv : TEXCOORD0; };\n"
                       "fragment_out { float4 color : SV_TARGET; };\n"
                       "fragment_out main(fragment_in i) { fragment_out o; o.color = Tint; return o; }\n";

// The preset tests' descriptions.
struct Descs : PresetTest {
    using PresetTest::desc;
};

class MeshInstanceGL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        rhi::dx11::set_main_window(nullptr, kW, kH, false);
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
        rhi::register_render_stats();
        rhi::register_enums();
    }
    static void TearDownTestSuite()
    {
        // The suite's presets and materials go with the device their variants were built on.
        viz3::MaterialSet::destroy_registered();
        rhi::Module::instance().stop();
        log::session_close();
    }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
    }

    // The square as a mesh of one element on material index 0.
    bool load_square(viz3::Mesh& mesh)
    {
        const f32 positions[] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, -0.25f, 0.25f, 0, 0.25f, 0.25f, 0};
        const u16 indices[] = {0, 1, 2, 2, 1, 3};
        viz3::Mesh::Element e;
        e.triangle_count = 2;
        viz3::GeometrySource src;
        src.layout.add_stream(rhi::VertexLayout::VertexData);
        src.layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
        src.vertex_count = 4;
        src.vertex_data = positions;
        src.vertex_data_size = sizeof(positions);
        src.index_data = indices;
        src.index_data_size = sizeof(indices);
        src.index_size = 2;
        src.elements = &e;
        src.element_count = 1;
        io::MemOutputStream out;
        if (!viz3::write_geometry_record(src, &out))
            return false;
        io::MemInputStream in(out.data(), out.size());
        return mesh.stream_in(in);
    }

    // Draws every instance's packets in one frame; the picture.
    static std::vector<u8> draw(const std::vector<viz3::MeshInstance*>& instances)
    {
        rhi::Handle scene = rhi::InvalidHandle;
        const rhi::Handle list = begin_blue_frame(&scene);
        for (viz3::MeshInstance* i : instances) {
            std::vector<rhi::Packet> packets(i->packets().data(), i->packets().data() + i->packets().count());
            for (rhi::Packet& p : packets)
                p.cull_mode = 0;
            rhi::submit_packets(list, packets.data(), u32(packets.size()));
        }
        return end_frame_with_screenshot(scene, list, kW, kH);
    }

    // The colour at a point of clip space's x axis: 'r', 'g' (the tints) or 'b' (the clear).
    static char colour_at(const std::vector<u8>& img, f32 x)
    {
        const std::vector<int> px = pixel_at(img, kW, u32((x * 0.5f + 0.5f) * kW), kH / 2);
        if (px.size() != 4)
            return '?';
        // Blue, green, red, alpha.
        if (px[2] > 200 && px[1] < 50 && px[0] < 50)
            return 'r';
        if (px[1] > 200 && px[2] < 50 && px[0] < 50)
            return 'g';
        if (px[0] > 100 && px[1] < 50 && px[2] < 50)
            return 'b';
        return '?';
    }
    // The colours at x = -0.5, 0 and 0.5.
    static std::string row(const std::vector<u8>& img)
    {
        return {colour_at(img, -0.5f), colour_at(img, 0.0f), colour_at(img, 0.5f)};
    }

    static inline bool started = false;
    TempDir dir;
};

TEST_F(MeshInstanceGL, instances_of_one_mesh_draw_with_their_own_values_whether_changed_or_not)
{
    const std::string vs = dir / "placed.vs.fx", fs = dir / "tint.fs.fx";
    write_bytes(vs, kPlacedVs);
    write_bytes(fs, kTintFs);
    ASSERT_NE(make_material("gl.placed", {{"main", vs, fs}}, {}), nullptr);
    viz3::MaterialPreset preset;
    core::MessageList messages;
    ASSERT_TRUE(preset.init(Descs::desc("gl.placed.preset", "gl.placed"), &messages));
    preset.build_passes();
    viz3::Mesh mesh;
    ASSERT_TRUE(load_square(mesh));
    viz3::MeshInstance a, b;
    for (viz3::MeshInstance* i : {&a, &b}) {
        ASSERT_TRUE(mesh.attach(*i));
        ASSERT_TRUE(i->init(&preset, 1));
        ASSERT_EQ(i->packets().count(), 1u);
    }
    const Matrix4 left = Matrix4::make_translation(-0.5f, 0, 0), centre, right = Matrix4::make_translation(0.5f, 0, 0);
    const f32 green[4] = {0, 1, 0, 1};
    ASSERT_TRUE(b.set_unique_param(ShortName("Tint"), green));

    EXPECT_TRUE(a.set_world(left));
    EXPECT_TRUE(b.set_world(right));
    EXPECT_EQ(row(draw({&a, &b})), "rbg");
    // a unchanged (its world not written again), b moved: each draw still its own.
    EXPECT_TRUE(a.set_world(left));
    EXPECT_TRUE(b.set_world(centre));
    EXPECT_EQ(row(draw({&a, &b})), "rgb");
    EXPECT_EQ(row(draw({&b, &a})), "rgb") << "the other order";
    // a's world written by name, then set again to what set_world last wrote: it goes back.
    ASSERT_TRUE(a.set_unique_param(ShortName("World"), &right));
    EXPECT_EQ(row(draw({&a, &b})), "bgr");
    EXPECT_TRUE(a.set_world(left));
    EXPECT_EQ(row(draw({&a, &b})), "rgb");
    // Another value changed, the world not: a draws at its place in its new colour.
    ASSERT_TRUE(a.set_unique_param(ShortName("Tint"), green));
    EXPECT_TRUE(a.set_world(left));
    EXPECT_EQ(row(draw({&a})), "gbb");
    // Bound again: the new packets' blocks start from the defaults, so the same world is written.
    ASSERT_TRUE(a.init(&preset, 1));
    EXPECT_TRUE(a.set_world(left));
    EXPECT_EQ(row(draw({&a})), "rbb");
    a.release_presets();
    b.release_presets();
}

} // namespace
} // namespace tarnel::test
