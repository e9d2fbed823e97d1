// The "rhi" module on the OpenGL device: start-up, what it logs, pixels that go through engine
// textures and come back unchanged, and swap-chain resizes with their depth buffer.
#include "Core/LogRecorder.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "GlTestSupport.h"

#include <string>

namespace tarnel::test {
namespace {

// Starts the rhi module once on the OpenGL device and checks its log, textures, depth buffer and
// pipeline states, mostly by reading pixels back. The module and its 64 x 48 swap chain are shared
// by the whole suite, so a test that changes them has to restore them. SetUp fetches the device
// and context and clears the log, which is why the lines logged at start are saved in start_log
// first. draw_through draws a texture onto a render target, so that a test can compare what a
// shader samples with what was uploaded.
class RhiOnGl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Recording has to be on before the module starts, since a test checks what start logs.
        // The lines are joined below without separators because each recorded text carries its own
        // newline.
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        RecordingOutput::clear();
        rhi::dx11::set_main_window(nullptr, 64, 48, false);
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
        for (const LogLine& l : RecordingOutput::lines())
            start_log += l.text;
    }
    static void TearDownTestSuite()
    {
        // Stopped while the log session is still open, so that lines logged on the way down can
        // still be recorded.
        rhi::Module::instance().stop();
        log::session_close();
    }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device:\n" << start_log;
        device = rhi::dx11::device();
        context = rhi::dx11::immediate_context();
        RecordingOutput::clear();
    }

    // Draws the texture over a render-target texture of its size with point sampling and
    // answers the target's pixels.
    std::vector<u8> draw_through(rhi::Handle source, u32 w, u32 h)
    {
        rhi::TextureDesc td;
        td.format = rhi::fmtA8R8G8B8;
        td.width = w;
        td.height = h;
        td.render_target = true;
        const rhi::Handle target = rhi::create_texture(td);
        // Only the address modes are set; the filter stays at the description's default.
        rhi::SamplerStateDesc sd;
        sd.count = 1;
        sd.slot[0].address_u = sd.slot[0].address_v = 1; // clamp
        const rhi::Handle sampler = rhi::create_sampler_state(sd);
        Quad quad;
        std::vector<u8> out;
        if (target == rhi::InvalidHandle || sampler == rhi::InvalidHandle || !quad.init(device, kQuadTextureProgram)) {
            // Callers have to check the size before they index the result, since a failure here
            // returns an empty vector.
            ADD_FAILURE() << "no target, sampler or program";
            return out;
        }
        // The quad comes with its own sampler. It is dropped so that the draw uses the engine's
        // sampler state bound below, and the pointer is cleared so that it is not released a
        // second time.
        quad.sampler->release();
        quad.sampler = nullptr;
        d3d::RenderTargetView* rtv = rhi::dx11::texture_render_target(target, 0, 1, context);
        // Magenta, so that pixels the quad misses stand out from the expected ones.
        const f32 clear[4] = {1, 0, 1, 1};
        context->clear_render_target(rtv, clear);
        context->set_render_targets(1, &rtv, nullptr);
        rhi::dx11::bind_texture(source, 0, context);
        rhi::dx11::bind_sampler_state(sampler, context);
        quad.draw(context, w, h);
        out = read_back(device, rhi::texture(target)->texture);
        // Unbinds the target, texture and sampler before they are released.
        context->clear_state();
        quad.release();
        rhi::release_sampler_state(sampler);
        rhi::destroy_texture(target);
        return out;
    }

    static inline bool started = false;
    static inline std::string start_log;
    // Borrowed from the module in SetUp and not released by the fixture.
    d3d::Device* device = nullptr;
    d3d::DeviceContext* context = nullptr;
};

TEST_F(RhiOnGl, start_logs_the_gl_renderer_and_version_as_the_adapter)
{
    std::printf("%s", start_log.c_str());
    // Searched in start_log, as SetUp has already cleared the recorder.
    EXPECT_NE(start_log.find("created device & swap-chain\n"), std::string::npos);
    EXPECT_NE(start_log.find("feature-level : 11.0\n"), std::string::npos);
    EXPECT_NE(start_log.find("    description   : "), std::string::npos);
    EXPECT_NE(start_log.find("    version       : 4."), std::string::npos);
    EXPECT_EQ(start_log.find("using debug runtime"), std::string::npos);
    const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
    EXPECT_EQ(s.width, 64u);
    EXPECT_EQ(s.height, 48u);
    ASSERT_NE(s.depth_buffer, nullptr);
    EXPECT_EQ(s.depth_buffer->desc().format, d3d::Format::D16_UNorm);
    EXPECT_EQ(s.depth_buffer->desc().width, 64u);
    EXPECT_NE(s.back_buffer_view, nullptr);
    EXPECT_NE(s.depth_view, nullptr);
    EXPECT_NE(rhi::dx11::config(), nullptr);
}

TEST_F(RhiOnGl, a8r8g8b8_pixels_round_trip_in_place)
{
    u8 pixels[4 * 4 * 4];
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            u8* p = pixels + (y * 4 + x) * 4;
            // Blue changes with x and green with y, so a mirrored or transposed image fails. Pixel
            // (3, 2) holds 180, 120, 194, 255.
            p[0] = u8(x * 60);      // blue
            p[1] = u8(y * 60);      // green
            p[2] = u8(200 - x * y); // red
            p[3] = 255;
        }
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = 4;
    td.height = 4;
    td.init_data[0] = pixels;
    const rhi::Handle h = rhi::create_texture(td);
    ASSERT_NE(h, rhi::InvalidHandle);
    const std::vector<u8> px = draw_through(h, 4, 4);
    ASSERT_EQ(px.size(), sizeof(pixels));
    // There is no tolerance: 8-bit values sampled at texel centres have to come back exactly.
    for (u32 i = 0; i < sizeof(pixels); ++i)
        EXPECT_EQ(px[i], pixels[i]) << "byte " << i << " (pixel " << i / 4 << ")";
    rhi::destroy_texture(h);
}

TEST_F(RhiOnGl, dxt1_blocks_decode_in_place)
{
    // Four blocks of 8x8 texels, each colour0 with every index 0, except that the first row of
    // block 0 takes colour1.
    const u16 colour[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0}; // red, green, blue, yellow
    u8 blocks[4 * 8] = {};
    for (u32 b = 0; b < 4; ++b) {
        blocks[b * 8 + 0] = u8(colour[b]);
        blocks[b * 8 + 1] = u8(colour[b] >> 8);
        // colour1 = 0x001F (blue) below colour0 keeps four-colour mode
        blocks[b * 8 + 2] = 0x1F;
    }
    // 0x55 is the bit pair 01 four times over, one pair for each texel of the row.
    blocks[4] = 0x55; // block 0, row 0: index 1
    rhi::TextureDesc td;
    td.format = rhi::fmtDXT1;
    td.width = 8;
    td.height = 8;
    const rhi::Handle h = rhi::create_texture(td);
    ASSERT_NE(h, rhi::InvalidHandle);
    ASSERT_TRUE(rhi::write_texture_level(h, 0, 1, blocks, sizeof(blocks)));
    const std::vector<u8> px = draw_through(h, 8, 8);
    ASSERT_EQ(px.size(), 8u * 8u * 4u);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // Blocks are stored row by row, two to a row: texel (5, 6) falls in block 1 * 2 + 1 =
            // 3, the yellow one.
            const u32 block = (y / 4) * 2 + x / 4;
            u8 want[3];
            expand565(block == 0 && y == 0 ? u16(0x001F) : colour[block], want);
            const u8* got = &px[(y * 8 + x) * 4];
            // Decoders may round the widened 5 and 6 bit channels differently, hence one step of
            // tolerance.
            for (u32 c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 1) << "texel " << x << "," << y << " channel " << c;
            EXPECT_EQ(got[3], 255);
        }
    rhi::destroy_texture(h);
}

TEST_F(RhiOnGl, the_depth_buffer_follows_each_resize_and_a_refused_one_can_be_retried)
{
    // A reference, so the checks below see the state as each resize leaves it.
    const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
    // The suite's device goes back to its start size on every path: the other cases draw and
    // read at 64 x 48.
    struct StartSize {
        // Done in a destructor because a failed ASSERT returns from the test early.
        ~StartSize()
        {
            rhi::request_swapchain_resize(64, 48, 0);
            EXPECT_TRUE(rhi::dx11::apply_swapchain_resize());
        }
    } start_size;
    rhi::request_swapchain_resize(64, 48, 0); // the current size: nothing happens
    EXPECT_TRUE(rhi::dx11::apply_swapchain_resize());
    EXPECT_TRUE(RecordingOutput::lines().empty());

    // 1,048,576 pixels wide, a size the device is expected to refuse.
    rhi::request_swapchain_resize(1u << 20, 48, 0);
    EXPECT_FALSE(rhi::dx11::apply_swapchain_resize());
    bool logged = false;
    for (const LogLine& l : RecordingOutput::of_level('E'))
        logged = logged || l.text.find("failed to resize swapchain\n") == 0;
    EXPECT_TRUE(logged);
    // Drawing goes on at the old size.
    EXPECT_EQ(s.width, 64u);
    ASSERT_NE(s.back_buffer_view, nullptr);
    ASSERT_NE(s.depth_buffer, nullptr);
    EXPECT_EQ(s.depth_buffer->desc().width, 64u);
    // The refused request is dropped, not left waiting for the next apply.
    EXPECT_FALSE(s.resize.pending);

    rhi::request_swapchain_resize(40, 20, 0);
    EXPECT_TRUE(rhi::dx11::apply_swapchain_resize());
    EXPECT_EQ(s.width, 40u);
    EXPECT_EQ(s.height, 20u);
    EXPECT_EQ(s.back_buffer->desc().width, 40u);
    EXPECT_EQ(s.depth_buffer->desc().width, 40u);
    EXPECT_EQ(s.depth_buffer->desc().height, 20u);
    ASSERT_NE(s.back_buffer_view, nullptr);
    const f32 c[4] = {0, 1, 0, 1};
    // Clearing both views, presenting and reading back shows that the new views can be used and
    // that the colour view belongs to the resized back buffer.
    context->clear_render_target(s.back_buffer_view, c);
    context->clear_depth_stencil(s.depth_view, u32(d3d::ClearFlag::Depth), 1.0f, 0);
    EXPECT_FALSE(d3d::failed(s.swap_chain->present(0)));
    const std::vector<u8> px = read_back(device, s.back_buffer);
    ASSERT_EQ(px.size(), 40u * 20u * 4u);
    EXPECT_EQ(px[1], 255); // green, as a screenshot reads it
    EXPECT_EQ(px[2], 0);
    bool noted = false;
    for (const LogLine& l : RecordingOutput::lines())
        noted = noted || l.text == "swapchain resized to 40x20\n";
    EXPECT_TRUE(noted);
}

TEST_F(RhiOnGl, depth_states_and_const_buffers_reach_the_gl_pipeline)
{
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = td.height = 4;
    td.render_target = true;
    const rhi::Handle target = rhi::create_texture(td);
    // The same description is reused for the depth texture, with the render-target flag turned off
    // again.
    td.format = rhi::fmtD32F;
    td.render_target = false;
    const rhi::Handle depth = rhi::create_texture(td);
    const rhi::Handle cb = rhi::create_const_buffer(rhi::stageFragment, 0, 1);
    ASSERT_NE(depth, rhi::InvalidHandle);
    ASSERT_NE(cb, rhi::InvalidHandle);
    // Green 0.5 is 127.5 out of 255 and is stored as 128, the value checked below.
    const f32 tint[4] = {1, 0.5f, 0, 1};
    ASSERT_TRUE(rhi::update_const_buffer(cb, 0, 1, tint));
    Quad quad;
    ASSERT_TRUE(quad.init(device, kQuadColorProgram));
    d3d::RenderTargetView* rtv = rhi::dx11::texture_render_target(target, 0, 1, context);
    d3d::DepthStencilView* dsv = rhi::dx11::texture_depth_view(depth);
    ASSERT_NE(dsv, nullptr);

    // Each case clears the depth buffer to one side of the quad's 0.5. Function 1 rejects the quad
    // over 0.0 and accepts it over 1.0, while function 4 accepts it over 0.0, so a comparison
    // turned the wrong way round fails.
    struct Case {
        u32 func;
        f32 clear_depth;
        bool drawn;
    };
    // The quad lies at depth 0.5.
    const Case cases[] = {{4, 0.0f, true}, {1, 0.0f, false}, {1, 1.0f, true}, {7, 0.0f, true}, {0, 1.0f, false}};
    for (const Case& c : cases) {
        rhi::DepthStencilStateDesc dd;
        dd.depth_func = c.func;
        const rhi::Handle ds = rhi::create_depth_stencil_state(dd);
        ASSERT_NE(ds, rhi::InvalidHandle);
        // All channels start at 0, so a rejected quad leaves 0 in green and red.
        const f32 black[4] = {0, 0, 0, 0};
        context->clear_render_target(rtv, black);
        context->clear_depth_stencil(dsv, u32(d3d::ClearFlag::Depth), c.clear_depth, 0);
        context->set_render_targets(1, &rtv, dsv);
        // bind_const_buffer works on this slot table, which is then set for the pixel stage in one
        // call.
        d3d::Buffer* slots[rhi::ConstBufferSlots] = {};
        rhi::dx11::bind_const_buffer(cb, context, slots);
        context->set_ps_constant_buffers(0, rhi::ConstBufferSlots, slots);
        rhi::dx11::bind_depth_stencil_state(ds, context);
        quad.draw(context, 4, 4);
        const std::vector<u8> px = read_back(device, rhi::texture(target)->texture);
        ASSERT_EQ(px.size(), 64u);
        EXPECT_EQ(px[0], 0) << c.func;                 // blue
        EXPECT_EQ(px[1], c.drawn ? 128 : 0) << c.func; // green
        EXPECT_EQ(px[2], c.drawn ? 255 : 0) << c.func; // red
        if (c.func == 4) {
            // Depth writes are on: the depth buffer now holds the quad's depth.
            const std::vector<u8> z = read_back(device, rhi::texture(depth)->texture);
            // This case cleared the buffer to 0.0, so 0.5 can only have come from the quad.
            f32 d0 = 0;
            std::memcpy(&d0, z.data(), 4);
            EXPECT_FLOAT_EQ(d0, 0.5f);
        }
        // Unbinds the depth state before it is destroyed; the next case binds everything anew.
        context->clear_state();
        rhi::destroy_depth_stencil_state(ds);
    }
    quad.release();
    rhi::destroy_const_buffer(cb);
    rhi::destroy_texture(depth);
    rhi::destroy_texture(target);
}

} // namespace
} // namespace tarnel::test
