// A material built from engine-language source draws on the OpenGL device (Mesa's llvmpipe
// offscreen in CI): its colour sums a Shared default, a Global and a Unique value.
#include "v3_MaterialTestSupport.h"

#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Platform/gl/GlTestSupport.h"

namespace tarnel::test {
namespace {

using viz3::Material;
using viz3::MaterialVariant;

// Each channel has its own source: Base keeps its default and gives red 0.25, GlAmbient has no
// default and must be set for green, and Tint adds nothing until a draw sets it.
const char kGlSumFs[] = "[shared] property float4 Base = float4(0.25, 0, 0, 0);\n"
                        "[global] property float4 GlAmbient;\n"
                        "[unique] property float4 Tint = float4(0, 0, 0, 0);\n"
                        "fragment_in { float2 uv : TEXCOORD0; };\n"
                        "fragment_out { float4 color : SV_TARGET; };\n"
                        "fragment_out main(fragment_in i) { fragment_out o; o.color = Base + GlAmbient + Tint; "
                        "return o; }\n";

// One device serves the whole suite, started once before the first test and shared through the
// static flag started.
class MaterialGL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        rhi::dx11::set_main_window(nullptr, 64, 48, false);
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
    }
    // Runs even when the start failed and the tests were skipped. The log session opened before
    // the device closes after it.
    static void TearDownTestSuite()
    {
        // The suite's presets and materials go with the device their variants were built on.
        viz3::MaterialSet::destroy_registered();
        rhi::Module::instance().stop();
        log::session_close();
    }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test touches the device unless
        // it started.
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
    }

    static inline bool started = false;
    TempDir dir;
};

TEST_F(MaterialGL, a_quad_shows_the_sum_of_its_shared_global_and_unique_values)
{
    const std::string vs = dir / "quad.vs.fx", fs = dir / "sum.fs.fx";
    write_bytes(vs, kMaterialQuadVs);
    write_bytes(fs, kGlSumFs);
    Material* m = make_material("gl.sum", {{"main", vs, fs}}, {});
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    const MaterialVariant::Pass& pass = *v->pass(0);

    // Six vertices of four floats, x and y from -1 to 1 and then u and v from 0 to 1: 96 bytes at
    // a stride of 16, drawn below as two triangles.
    const f32 quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1};
    rhi::BufferDesc bd(sizeof(quad), 16);
    bd.initial_data = quad;
    const rhi::Handle vb = rhi::create_vertex_buffer(bd);
    ASSERT_NE(vb, rhi::InvalidHandle);

    const f32 ambient[4] = {0, 0.5f, 0, 0};
    // The global value is set by a static call that names no variant or packet, while Tint is set
    // for one pass and this packet.
    EXPECT_TRUE(Material::set_global_param("GlAmbient", ambient));
    rhi::Packet p;
    v->fill_packet(pass, p);
    v->upload(pass, p);
    // Only Tint carries alpha: 0 + 0 + 1 gives the 255 expected below.
    const f32 tint[4] = {0, 0, 0.75f, 1};
    EXPECT_TRUE(v->set_param(pass, "Tint", tint, p));
    p.stream_count = 1;
    p.streams[0] = vb;
    p.primitive_count = 2;
    p.cull_mode = 0;

    rhi::Handle scene = rhi::InvalidHandle;
    const rhi::Handle list = begin_blue_frame(&scene);
    rhi::submit_packets(list, &p, 1);
    const std::vector<u8> img = end_frame_with_screenshot(scene, list, 64, 48);
    // Blue, green, red, alpha: 0.75, 0.5 and 0.25 of full.
    const std::vector<int> px = pixel_at(img, 64, 20, 20);
    ASSERT_EQ(px.size(), 4u);
    // 0.75 * 255 is 191.25 and 0.25 * 255 is 63.75, but 0.5 * 255 is 127.5, which may round to 127
    // or 128, hence the tolerance of 1.
    EXPECT_NEAR(px[0], 191, 1);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_NEAR(px[2], 64, 1);
    EXPECT_EQ(px[3], 255);

    v->release_packet(pass, p);
    rhi::destroy_vertex_buffer(vb);
}

} // namespace
} // namespace tarnel::test
