// Particles drawn on the OpenGL device (Mesa's llvmpipe offscreen) with the game package's own
// material sets: a half-transparent red particle over the blue frame in the "alpha" and
// "additive" presets of the forward pass "default", pixels read back.
#include "Core/LogRecorder.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Ribbon.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Platform/gl/GlTestSupport.h"
#include "vfx_RendererTestSupport.h"

#include <fstream>
#include <iterator>

namespace tarnel::test {
namespace {

// Starts one device and loads two packages for the whole suite, then checks the material presets
// and the colours that draws leave in a 64 by 48 image. The suite setup records its outcome in two
// static flags, which the setup before each test turns into a skip (no device) or a failure (no
// package). The tests draw through a helper that records a packet from a hand-written particle
// first and opens, fills and reads back the frame afterwards.
constexpr u32 VfxShotWidth = 64;
constexpr u32 VfxShotHeight = 48;

class VfxGL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        // The window size equals the screenshot size that draw() passes for the read-back, so both
        // come from the same two constants.
        rhi::dx11::set_main_window(nullptr, VfxShotWidth, VfxShotHeight, false);
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
        if (!started)
            return;
        viz3::MaterialSet::register_class();
        std::ifstream f(TARNEL_BINARY_DIR "/Game.tp2", std::ios::binary);
        package.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        io::MemInputStream in(package.data(), u32(package.size()));
        // The cache is not asked to load an empty file. A failure is kept in the flag for SetUp()
        // to report, and it also stops the later loads.
        loaded = !package.empty() && rc::cache().load_package_from_stream(&in, "Game");
        if (loaded)
            viz3::MaterialSet::load("Game");
        // The texture "null" that an empty image name stands for comes with the pipeline's package.
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        loaded = loaded && rc::cache().load_package("DRP.tp2");
    }
    static void TearDownTestSuite()
    {
        // Without a device SetUpTestSuite() returned before registering or loading, so there is
        // nothing to undo here. The packages go in the reverse order of loading, before the device
        // stops.
        if (started) {
            rc::cache().unload_package("DRP");
            rc::cache().unload_package("Game");
            viz3::MaterialSet::unregister_class();
            viz3::MaterialSet::destroy_registered();
        }
        rhi::Module::instance().stop();
        log::session_close();
    }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        ASSERT_TRUE(loaded) << "the game's or the pipeline's package in " TARNEL_BINARY_DIR " did not load";
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -5));
        vfx::set_render_camera(&camera);
        vfx::set_material_set("vfx");
        const Matrix4 identity;
        // With an identity matrix world positions are clip positions. A particle at the origin
        // with sizes 0.5 reaches from -0.5 to 0.5, which is x 16 to 48 and y 12 to 36 in the
        // image.
        viz3::Material::set_global_param("ViewProjection", identity.m);
    }
    // The camera is a member of the fixture and dies with each test, so the global pointer to it
    // has to be cleared.
    void TearDown() override { vfx::set_render_camera(nullptr); }

    // The frame with one red particle of half alpha in the blending mode, read back.
    std::vector<u8> draw(int blending)
    {
        vfx::BillboardRenderer r;
        TestBlock block;
        r.reset();
        r.register_elements(block.layout);
        r.particle_width = 0.5f;
        r.particle_height = 0.5f;
        r.set_blending(blending);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing preset is
        // reported and the drawing goes on.
        EXPECT_NE(r.binding.preset, nullptr) << blending;
        TestParticle p;
        p.pos = Vector3(0, 0, 0.5f);
        // The low byte is red and the high byte alpha: 0x80 is 128 of 255, about one half.
        p.color = 0x800000FFu;
        block.fill({p});
        Array<rhi::Packet> blended;
        vfx::RenderContext ctx;
        ctx.pass = ShortName("default");
        ctx.blended = &blended;
        r.render(block.range(), ctx);
        EXPECT_EQ(blended.count(), 1u);
        rhi::Handle scene = rhi::InvalidHandle;
        const rhi::Handle list = begin_blue_frame(&scene);
        // The renderer r is still alive here, which matters because resetting it gives back the
        // texture set its packet refers to.
        rhi::submit_packets(list, blended.data(), blended.count());
        return end_frame_with_screenshot(scene, list, VfxShotWidth, VfxShotHeight);
    }

    static inline bool started = false;
    static inline bool loaded = false;
    static inline std::vector<u8> package;
    cam::Camera camera;
};

TEST_F(VfxGL, the_package_holds_both_material_sets_with_their_presets)
{
    for (const char* set : {"vfx", "soft-particle"})
        for (const char* preset : {"opaque", "alpha", "additive"}) {
            viz3::MaterialPreset* p = viz3::MaterialSet::find_preset(ShortName(set), ShortName(preset));
            ASSERT_NE(p, nullptr) << set << "/" << preset;
            EXPECT_TRUE(p->is_resolved()) << set << "/" << preset;
            EXPECT_NE(p->find_pass(ShortName("default")), nullptr) << set << "/" << preset;
        }
    EXPECT_NE(vfx::texture_by_name("null"), rhi::InvalidHandle);
    EXPECT_NE(vfx::texture_by_name("vfx-flipbook"), rhi::InvalidHandle);
}

TEST_F(VfxGL, alpha_and_additive_particles_blend_over_the_frame)
{
    struct Case {
        int blending;
        int red_min, red_max, blue_min, blue_max;
    };
    // Before the texture and shader have their say, alpha blending gives red near 128 and blue
    // near 255 x (1 - 128/255) = 127. Adding gives red near 128 and leaves blue at 255. The ranges
    // leave room around these values.
    const Case cases[] = {
        {1, 100, 160, 100, 160}, // half red over half blue
        {2, 40, 160, 250, 255},  // red added to the blue
    };
    for (const Case& c : cases) {
        const std::vector<u8> img = draw(c.blending);
        // The pixel's bytes are in the order blue, green, red, alpha, so index 2 is red and index
        // 0 is blue. The centre (32, 24) lies inside the quad and (1, 1) outside it.
        const std::vector<int> centre = pixel_at(img, VfxShotWidth, VfxShotWidth / 2, VfxShotHeight / 2);
        ASSERT_EQ(centre.size(), 4u);
        EXPECT_GE(centre[2], c.red_min) << c.blending;
        EXPECT_LE(centre[2], c.red_max) << c.blending;
        EXPECT_GE(centre[0], c.blue_min) << c.blending;
        EXPECT_LE(centre[0], c.blue_max) << c.blending;
        // Outside the quad the frame stays blue.
        const std::vector<int> corner = pixel_at(img, VfxShotWidth, 1, 1);
        EXPECT_EQ(corner[2], 0) << c.blending;
        EXPECT_EQ(corner[0], 255) << c.blending;
    }
}

} // namespace
} // namespace tarnel::test
