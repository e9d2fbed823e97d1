// The OpenGL device on the real driver (Mesa's llvmpipe offscreen in CI): context, formats,
// subresources, command lists and swap-chain resizes.
#include "Platform/gl/gl_Device.h"
#include "Platform/gl/gl_Format.h"
#include "Platform/gl/gl_Objects.h"

#include "Core/LogRecorder.h"
#include "GlTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Drives the device through real GL work and judges it mostly by copying textures back to CPU
// memory and comparing bytes. One device and one swap chain are made for the whole suite, so state
// bound or sizes changed by one test are what the next one meets. Each test starts with an emptied
// log recorder and fails at its end if an error line was recorded, which catches errors that no
// call returned. Tests create their objects through make() or the device itself and release them
// by hand.
class GlDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The debug context reports every GL error as a log error.
        RecordingOutput::install();
        // The recorder and the session come up before the device, so lines logged during its
        // creation have somewhere to go. SetUp then clears them, so they count against no test
        // that runs.
        log::session_open();
        // a_refused_resize_keeps_the_old_back_buffer expects this width of 64, so the two must
        // change together.
        gl.create(64, 32, true);
    }
    static void TearDownTestSuite()
    {
        // The device goes first, while the session can still take what its teardown logs.
        gl.destroy();
        log::session_close();
    }
    void SetUp() override
    {
        // The skip returns from SetUp at once: context stays null and the test body does not run,
        // but TearDown still does.
        if (device == nullptr)
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << why;
        context = device->immediate_context();
        RecordingOutput::clear();
    }
    // Only level 'E' counts, so warnings pass. A test that provokes an error line on purpose has
    // to clear the recorder before it ends.
    void TearDown() override
    {
        for (const LogLine& l : RecordingOutput::of_level('E'))
            ADD_FAILURE() << l.text;
    }

    // Creates a texture that the caller must release. A failure is recorded without ending the
    // test, since a function that returns a value cannot use ASSERT, so the result may be null. A
    // non-null init needs one entry per subresource, levels * slices of them.
    static d3d::Texture2D* make(d3d::Format format, u32 w, u32 h, u32 bind, const d3d::SubresourceData* init = nullptr,
                                u32 levels = 1, u32 slices = 1, u32 misc = 0)
    {
        d3d::Texture2DDesc d;
        d.width = w;
        d.height = h;
        d.format = format;
        d.bind_flags = bind;
        d.mip_levels = levels;
        d.array_size = slices;
        d.misc_flags = misc;
        d3d::Texture2D* t = nullptr;
        EXPECT_FALSE(d3d::failed(device->create_texture2d(d, init, &t))) << "format " << u32(format);
        return t;
    }

    static inline GlTestDevice gl;
    // These are references into gl, not copies: they show whatever create() fills in later, and a
    // null device means that it failed.
    static inline d3d::Device*& device = gl.device;
    static inline d3d::SwapChain*& chain = gl.chain;
    static inline std::string& why = gl.why;
    d3d::DeviceContext* context = nullptr;
};

TEST_F(GlDevice, is_a_gl45_core_context_that_names_its_renderer)
{
    d3d::AdapterInfo info;
    ASSERT_FALSE(d3d::failed(device->adapter_info(&info)));
    std::printf("GL_RENDERER: %s\nGL_VERSION: %s\n", info.description, info.version);
    EXPECT_NE(info.description[0], 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test: "4.6 ..."
    // gives 0, "3.3 ..." gives npos. It checks the major version alone.
    EXPECT_EQ(std::string(info.version).rfind("4.", 0), 0u) << info.version;
    EXPECT_EQ(device->feature_level(), d3d::FeatureLevel::L11_0);
}

TEST_F(GlDevice, holds_every_engine_format_and_reads_uncompressed_texels_back)
{
    const d3d::Format formats[] = {
        d3d::Format::B8G8R8A8_UNorm,     d3d::Format::B8G8R8A8_UNorm_SRGB,
        d3d::Format::B8G8R8X8_UNorm,     d3d::Format::B8G8R8X8_UNorm_SRGB,
        d3d::Format::BC1_UNorm,          d3d::Format::BC1_UNorm_SRGB,
        d3d::Format::BC2_UNorm,          d3d::Format::BC2_UNorm_SRGB,
        d3d::Format::BC3_UNorm,          d3d::Format::BC3_UNorm_SRGB,
        d3d::Format::BC6H_UF16,          d3d::Format::BC7_UNorm,
        d3d::Format::BC7_UNorm_SRGB,     d3d::Format::BC4_UNorm,
        d3d::Format::BC5_UNorm,          d3d::Format::R8_UNorm,
        d3d::Format::R16_Float,          d3d::Format::R16G16_Float,
        d3d::Format::R16G16B16A16_Float, d3d::Format::R32_Float,
        d3d::Format::R32G32_Float,       d3d::Format::R32G32B32A32_Float,
        d3d::Format::D16_UNorm,          d3d::Format::D24_UNorm_S8_UInt,
        d3d::Format::D32_Float,
    };
    for (d3d::Format f : formats) {
        const gl::TextureFormat* gf = gl::texture_format(f);
        ASSERT_NE(gf, nullptr) << u32(f);
        // Size of an 8x8 image in the format's own layout. B8G8R8A8 takes 32 * 8 = 256 bytes; a
        // block format counts rows of 4x4 blocks, so BC1 takes 16 * 2 = 32.
        const u32 bytes = gl::row_bytes(*gf, 8) * gl::row_count(*gf, 8);
        std::vector<u8> data(bytes);
        // The step of 7 is odd, so the u8 values repeat only after 256 bytes (3, 10, ... 255, 6,
        // ...), and a shifted or swapped row shows up in the comparison.
        for (u32 i = 0; i < bytes; ++i)
            data[i] = u8(i * 7 + 3);
        // The byte pattern could spell NaNs, whose bits need not survive a transfer, so float
        // formats get real numbers instead.
        if (f == d3d::Format::D32_Float || f == d3d::Format::R32_Float || f == d3d::Format::R32G32_Float ||
            f == d3d::Format::R32G32B32A32_Float)
            for (u32 i = 0; i < bytes / 4; ++i) {
                // An 8x8 D32_Float image has 64 values, 0 to 63/64, so depth stays inside 0..1.
                // R32G32B32A32_Float runs up to 255/64, about 3.98.
                const f32 v = f32(i) / 64.0f;
                std::memcpy(&data[i * 4], &v, 4);
            }
        if (f == d3d::Format::R16_Float || f == d3d::Format::R16G16_Float || f == d3d::Format::R16G16B16A16_Float)
            for (u32 i = 0; i < bytes / 2; ++i) {
                // The widest case, R16G16B16A16_Float, has 256 halves and ends at 0x3CFF, well
                // below 0x7C00 where infinity begins.
                const u16 half = u16(0x3C00 + i); // finite halves around 1.0
                std::memcpy(&data[i * 2], &half, 2);
            }
        const d3d::SubresourceData init{data.data(), gl::row_bytes(*gf, 8), 0};
        const u32 bind = gf->depth ? d3d::BindDepthStencil : d3d::BindShaderResource;
        d3d::Texture2D* t = make(f, 8, 8, bind, &init);
        // make() has already recorded the failure; going on lets the remaining formats be tried in
        // the same run.
        if (t == nullptr)
            continue;
        // Formats whose every bit is kept come back as they went in.
        const bool exact = gf->block_bytes == 0 && f != d3d::Format::B8G8R8X8_UNorm &&
                           f != d3d::Format::B8G8R8X8_UNorm_SRGB && f != d3d::Format::D24_UNorm_S8_UInt &&
                           f != d3d::Format::D16_UNorm;
        if (exact) {
            d3d::Texture2D* staging = staging_copy(device, t);
            ASSERT_NE(staging, nullptr);
            d3d::MappedSubresource m;
            ASSERT_FALSE(d3d::failed(context->map(staging, 0, d3d::MapType::Read, &m)));
            // The single memcmp below needs rows without padding; with a wider pitch it would
            // compare the wrong bytes.
            EXPECT_EQ(m.row_pitch, gl::row_bytes(*gf, 8));
            EXPECT_EQ(std::memcmp(m.data, data.data(), bytes), 0) << "format " << u32(f);
            context->unmap(staging, 0);
            staging->release();
        }
        t->release();
    }
}

TEST_F(GlDevice, cube_subresources_are_face_major)
{
    // Two levels of six faces: subresource face * 2 + level, each filled with its own index.
    std::vector<std::vector<u8>> levels;
    d3d::SubresourceData init[12];
    for (u32 i = 0; i < 12; ++i) {
        // Even indices are level 0 (4x4), odd ones level 1 (2x2). Index 5 is face 2, level 1: 2 *
        // 2 * 4 = 16 bytes of value 6.
        const u32 w = i % 2 == 0 ? 4 : 2;
        levels.emplace_back(size_t(w) * w * 4, u8(i + 1));
        // The pointer stays good while levels grows: moving the inner vectors to new storage keeps
        // their heap buffers where they are.
        init[i] = d3d::SubresourceData{levels.back().data(), w * 4, 0};
    }
    d3d::Texture2D* cube =
        make(d3d::Format::B8G8R8A8_UNorm, 4, 4, d3d::BindShaderResource, init, 2, 6, d3d::MiscTextureCube);
    ASSERT_NE(cube, nullptr);
    d3d::Texture2D* staging = staging_copy(device, cube);
    ASSERT_NE(staging, nullptr);
    // Both levels of face 0, one from the middle and the last. In level-major order index 1 would
    // be a 4x4 face with a pitch of 16, not 8.
    for (u32 sub : {0u, 1u, 5u, 11u}) {
        d3d::MappedSubresource m;
        ASSERT_FALSE(d3d::failed(context->map(staging, sub, d3d::MapType::Read, &m)));
        EXPECT_EQ(m.row_pitch, sub % 2 == 0 ? 16u : 8u);
        EXPECT_EQ(static_cast<u8*>(m.data)[0], u8(sub + 1));
        // depth_pitch is the size of the whole subresource, 64 or 16 bytes, so this is its last
        // byte: the image must belong to one face and level from end to end.
        EXPECT_EQ(static_cast<u8*>(m.data)[m.depth_pitch - 1], u8(sub + 1));
        context->unmap(staging, sub);
    }
    staging->release();
    cube->release();
}

TEST_F(GlDevice, a_command_list_carries_the_uploads_of_its_recording)
{
    Quad quad;
    ASSERT_TRUE(quad.init(device, kQuadColorProgram));
    d3d::Texture2D* target = make(d3d::Format::B8G8R8A8_UNorm, 4, 4, d3d::BindRenderTarget | d3d::BindShaderResource);
    d3d::RenderTargetView* rtv = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_render_target_view(target, nullptr, &rtv)));
    d3d::BufferDesc cbd;
    cbd.byte_width = 16;
    cbd.bind_flags = d3d::BindConstantBuffer;
    d3d::Buffer* cb = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_buffer(cbd, nullptr, &cb)));

    d3d::DeviceContext* deferred = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_deferred_context(&deferred)));
    f32 tint[4] = {0, 0, 1, 1}; // blue
    // The list has to keep its own copy of these 16 bytes, because the caller's array changes
    // before the list runs.
    deferred->update_subresource(cb, 0, nullptr, tint, 16, 0);
    tint[0] = 1; // changed after the recording: must not show
    // Grey gives neither 0 nor 255 in the colour bytes, so a draw that never happened cannot pass
    // for the expected blue.
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1};
    deferred->clear_render_target(rtv, grey);
    deferred->set_render_targets(1, &rtv, nullptr);
    deferred->set_ps_constant_buffers(0, 1, &cb);
    quad.draw(deferred, 4, 4, 2); // two instances of the same quad
    d3d::CommandList* list = nullptr;
    ASSERT_FALSE(d3d::failed(deferred->finish_command_list(false, &list)));
    context->execute_command_list(list, false);
    const std::vector<u8> px = read_back(device, target);
    // 4 * 4 pixels of 4 bytes; the loop below indexes up to 63, so a short read must stop here.
    ASSERT_EQ(px.size(), 64u);
    for (u32 i = 0; i < 16; ++i) {
        // Bytes are in B, G, R, A order, so the tint {0, 0, 1, 1} reads 255, 0, 0, 255. Had the
        // later write leaked in, byte 2 would be 255.
        EXPECT_EQ(px[i * 4 + 0], 255) << i; // blue
        EXPECT_EQ(px[i * 4 + 1], 0) << i;
        EXPECT_EQ(px[i * 4 + 2], 0) << i; // red stayed out
        EXPECT_EQ(px[i * 4 + 3], 255) << i;
    }
    list->release();
    deferred->release();
    cb->release();
    rtv->release();
    target->release();
    quad.release();
}

// A released list hands its blocks back: the list recorded after the next one is recorded into
// them and draws what it recorded, not what the blocks held. A list released after its context
// is gone is freed on its own.
TEST_F(GlDevice, a_released_list_lends_its_blocks_to_a_later_recording)
{
    d3d::Texture2D* target = make(d3d::Format::B8G8R8A8_UNorm, 4, 4, d3d::BindRenderTarget | d3d::BindShaderResource);
    d3d::RenderTargetView* rtv = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_render_target_view(target, nullptr, &rtv)));
    d3d::DeviceContext* deferred = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_deferred_context(&deferred)));
    // Each recording clears the target to its own colour; its first pixel tells which ran.
    auto record = [&](u8 red) {
        // Dividing by 255 makes the 8-bit target store the same integer again: 51 becomes 0.2 and
        // reads back as 51.
        const f32 colour[4] = {f32(red) / 255.0f, 0, 0, 1};
        deferred->clear_render_target(rtv, colour);
        d3d::CommandList* list = nullptr;
        EXPECT_FALSE(d3d::failed(deferred->finish_command_list(false, &list)));
        return static_cast<gl::GlCommandList*>(list);
    };
    auto red_drawn = [&](gl::GlCommandList* list) {
        context->execute_command_list(list, false);
        // Byte 2 of the first pixel is red. at() throws on an empty read-back instead of reading
        // past its end.
        return read_back(device, target).at(2);
    };
    gl::GlCommandList* first = record(51);
    ASSERT_NE(first, nullptr);
    // The addresses are noted while first is alive and afterwards only compared, never followed.
    const void* blocks[2] = {first->commands.data(), first->payload.data()};
    EXPECT_EQ(red_drawn(first), 51);
    first->release();
    // second is kept until third has been recorded, so the only blocks handed back by then are
    // those of first.
    gl::GlCommandList* second = record(102);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(red_drawn(second), 102);
    gl::GlCommandList* third = record(204);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->commands.data(), blocks[0]);
    EXPECT_EQ(third->payload.data(), blocks[1]);
    // One command, the clear. Had the old contents of the block been kept, the count would be
    // higher.
    EXPECT_EQ(third->commands.count(), 1u);
    EXPECT_EQ(red_drawn(third), 204);
    second->release();
    // The order is the point: second is released while its context lives, third after it has gone.
    deferred->release();
    third->release();
    rtv->release();
    target->release();
}

// A context keeps a record of the lists it finished that are not released yet, and tells them
// when it goes. A released list leaves the record whether it becomes the spare or is freed (a
// spare is held already), and the spare taken by the next list enters it again. A list still
// out when its context goes is freed on its own.
TEST_F(GlDevice, a_released_list_leaves_its_contexts_record_of_lists_out)
{
    d3d::DeviceContext* deferred = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_deferred_context(&deferred)));
    // Refers to the context itself, so lists_out() may be read only until deferred is released.
    const gl::GlDeferredContext& recorder = *static_cast<gl::GlDeferredContext*>(deferred);
    auto finish = [&] {
        d3d::CommandList* list = nullptr;
        EXPECT_FALSE(d3d::failed(deferred->finish_command_list(false, &list)));
        return list;
    };
    d3d::CommandList* a = finish();
    d3d::CommandList* b = finish();
    d3d::CommandList* c = finish();
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(recorder.lists_out(), 3u);
    b->release(); // the spare
    EXPECT_EQ(recorder.lists_out(), 2u);
    a->release(); // freed
    EXPECT_EQ(recorder.lists_out(), 1u);
    d3d::CommandList* d = finish(); // the spare again
    EXPECT_EQ(d, b);
    EXPECT_EQ(recorder.lists_out(), 2u);
    // d took the spare, so c can become the new one, and d, released next, finds the place filled
    // and is freed. Both leave the record, 2 to 0.
    c->release();
    d->release();
    EXPECT_EQ(recorder.lists_out(), 0u);
    d3d::CommandList* e = finish();
    EXPECT_EQ(recorder.lists_out(), 1u);
    deferred->release();
    // This release must not touch the context, which is already gone.
    e->release();
}

// A stage's constant buffers bound again as they are record nothing; another buffer, another
// slot, the other stage, a cleared state and a new list each record the call.
TEST_F(GlDevice, a_recording_leaves_out_constant_buffers_bound_as_they_are)
{
    d3d::BufferDesc cbd;
    cbd.byte_width = 16;
    cbd.bind_flags = d3d::BindConstantBuffer;
    d3d::Buffer* a = nullptr;
    d3d::Buffer* b = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_buffer(cbd, nullptr, &a)));
    ASSERT_FALSE(d3d::failed(device->create_buffer(cbd, nullptr, &b)));
    d3d::DeviceContext* deferred = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_deferred_context(&deferred)));
    // The buffer binds of a finished list, as (op, first slot, count).
    auto binds = [&] {
        // Finishing also starts the next recording, so each call of binds() sees only what was
        // bound since the one before.
        d3d::CommandList* list = nullptr;
        EXPECT_FALSE(d3d::failed(deferred->finish_command_list(false, &list)));
        std::vector<std::string> seen;
        for (const gl::Command& c : static_cast<gl::GlCommandList*>(list)->commands)
            if (c.op == gl::cmdVsBuffers || c.op == gl::cmdPsBuffers)
                seen.push_back(std::string(c.op == gl::cmdVsBuffers ? "vs" : "ps") + std::to_string(c.u[0]) + "x" +
                               std::to_string(c.u[1]));
        // The strings are built by now, so nothing in seen points into the released list.
        list->release();
        return seen;
    };
    d3d::Buffer* const ab[2] = {a, b};
    deferred->set_vs_constant_buffers(0, 1, &a);
    deferred->set_vs_constant_buffers(0, 1, &a);
    // Buffer a is already in slot 0 of the vertex stage, but the stages are tracked apart, so this
    // one is recorded.
    deferred->set_ps_constant_buffers(0, 1, &a);
    deferred->set_ps_constant_buffers(0, 1, &a);
    // Slot 0 already holds a, yet slot 1 is new, so the whole call is recorded as "vs0x2".
    deferred->set_vs_constant_buffers(0, 2, ab);
    // Slot 1 received b from the call above, so nothing is recorded even though first slot and
    // count differ from that call.
    deferred->set_vs_constant_buffers(1, 1, &b);
    // Slot 0 goes from a to b and is recorded. The same bind after clear_state() is recorded
    // again, hence two "vs0x1" at the end.
    deferred->set_vs_constant_buffers(0, 1, &b);
    deferred->clear_state();
    deferred->set_vs_constant_buffers(0, 1, &b);
    EXPECT_EQ(binds(), (std::vector<std::string>{"vs0x1", "ps0x1", "vs0x2", "vs0x1", "vs0x1"}));
    deferred->set_ps_constant_buffers(0, 1, &a);
    EXPECT_EQ(binds(), (std::vector<std::string>{"ps0x1"}));
    deferred->release();
    a->release();
    b->release();
}

TEST_F(GlDevice, input_layouts_skip_padding_and_refuse_unknown_semantics)
{
    d3d::InputElementDesc e[2];
    e[0].semantic = "POSITION";
    e[0].format = d3d::Format::R32G32B32_Float;
    e[1].semantic = "PAD";
    e[1].format = d3d::Format::R8G8B8A8_UNorm;
    // The three floats of POSITION fill bytes 0 to 11, so the padding starts at 12.
    e[1].aligned_byte_offset = 12;
    d3d::InputLayout* layout = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_input_layout(e, 2, "", 0, &layout)));
    layout->release();
    // Format and offset stay as they were accepted before, so the name alone causes the refusal.
    e[1].semantic = "FOG";
    EXPECT_TRUE(d3d::failed(device->create_input_layout(e, 2, "", 0, &layout)));
    // layout still held the released object's address before the call, so this shows that a
    // failing create writes null to its output.
    EXPECT_EQ(layout, nullptr);
    RecordingOutput::clear(); // the refusal's error line is expected
}

TEST_F(GlDevice, a_refused_resize_keeps_the_old_back_buffer)
{
    d3d::Texture2D* before = nullptr;
    ASSERT_FALSE(d3d::failed(chain->get_buffer(&before)));
    // 1 << 20 is 1048576 pixels, far beyond the 16384 that Direct3D 11 allows for a 2D texture.
    EXPECT_TRUE(d3d::failed(chain->resize_buffers(1u << 20, 8)));
    d3d::Texture2D* after = nullptr;
    ASSERT_FALSE(d3d::failed(chain->get_buffer(&after)));
    EXPECT_EQ(after, before);
    EXPECT_EQ(chain->desc().width, 64u);
    // A valid resize must still work after the refused one. It leaves the shared chain at 32 by 16
    // for the rest of the suite.
    ASSERT_FALSE(d3d::failed(chain->resize_buffers(32, 16)));
    ASSERT_FALSE(d3d::failed(chain->get_buffer(&after)));
    EXPECT_EQ(after->desc().width, 32u);
    EXPECT_EQ(after->desc().height, 16u);
    EXPECT_FALSE(d3d::failed(chain->present(0)));
}

namespace gl_device_fill {
// Matches one R32G32B32A32_Float texel: 16 bytes without padding, so mapped memory can be read as
// an array of these.
struct Texel {
    f32 c[4];
};
} // namespace gl_device_fill

// A 16-byte target is filled by a drawn triangle: the whole view (one level of one slice) takes
// the exact colour whatever the scissor, write mask and viewport say, the other subresources keep
// theirs, and the next draw runs with the bound state again.
TEST_F(GlDevice, a_wide_target_clears_whole_and_leaves_the_bound_state_to_the_next_draw)
{
    using gl_device_fill::Texel;
    // 32 texels fill level 0 (8x4) and more than cover level 1 (4x2), so all four subresources
    // start from this one array, with pitches of 128 and 64 bytes.
    const std::vector<Texel> zeros(32, Texel{{0, 0, 0, 0}});
    d3d::SubresourceData init[4];
    for (u32 i = 0; i < 4; ++i)
        init[i] = d3d::SubresourceData{zeros.data(), (i % 2 == 0 ? 8u : 4u) * 16u, 0};
    d3d::Texture2D* wide =
        make(d3d::Format::R32G32B32A32_Float, 8, 4, d3d::BindRenderTarget | d3d::BindShaderResource, init, 2, 2);
    d3d::Texture2D* target = make(d3d::Format::B8G8R8A8_UNorm, 4, 4, d3d::BindRenderTarget | d3d::BindShaderResource);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(target, nullptr);
    d3d::ViewDesc vd;
    vd.dimension = d3d::ViewDimension::Texture2DArray;
    // Level 1 of slice 1 is subresource 1 * 2 + 1 = 3, the only one expected to change.
    vd.most_detailed_mip = 1;
    vd.first_array_slice = 1;
    d3d::RenderTargetView* wide_rtv = nullptr;
    d3d::RenderTargetView* rtv = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_render_target_view(wide, &vd, &wide_rtv)));
    ASSERT_FALSE(d3d::failed(device->create_render_target_view(target, nullptr, &rtv)));
    Quad quad;
    ASSERT_TRUE(quad.init(device, kQuadColorProgram));
    d3d::BlendDesc bd;
    bd.target[0].write_mask = 1; // red only
    d3d::RasterizerDesc rd;
    rd.cull = d3d::CullMode::None;
    rd.scissor = true;
    d3d::BlendState* red_only = nullptr;
    d3d::RasterizerState* scissored = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_blend_state(bd, &red_only)));
    ASSERT_FALSE(d3d::failed(device->create_rasterizer_state(rd, &scissored)));
    d3d::BufferDesc cbd;
    cbd.byte_width = 16;
    cbd.bind_flags = d3d::BindConstantBuffer;
    const f32 white[4] = {1, 1, 1, 1};
    const d3d::SubresourceData cb_init{white, 16, 0};
    d3d::Buffer* cb = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_buffer(cbd, &cb_init, &cb)));

    // Right and bottom are exclusive, so only pixel (0, 0) is inside.
    const d3d::Rect corner{0, 0, 1, 1};
    context->set_render_targets(1, &rtv, nullptr);
    context->set_blend_state(red_only, nullptr, 0xFFFFFFFFu);
    context->set_rasterizer_state(scissored);
    context->set_scissor_rects(1, &corner);
    context->set_ps_constant_buffers(0, 1, &cb);
    const f32 black[4] = {0, 0, 0, 1};
    // Values that a detour would spoil: clamping to 0..1 changes the first three, and 1e30 is far
    // beyond the largest half float, 65504.
    const f32 colour[4] = {1.5f, -2.0f, 1e30f, 0.25f};
    // The clear has to ignore the scissor and the red-only mask already set; the alpha of 255
    // expected in every pixel below comes from here.
    context->clear_render_target(rtv, black);
    quad.draw(context, 1, 1); // hands the tiny viewport, the scissor and the mask to GL
    context->clear_render_target(wide_rtv, colour);
    // Scissor, mask, target and constant buffer are not set again here, so they must have survived
    // the clear of the wide target.
    quad.draw(context, 4, 4);

    d3d::Texture2D* staging = staging_copy(device, wide);
    ASSERT_NE(staging, nullptr);
    // Subresource slice * 2 + level: only level 1 of slice 1 is the view.
    for (u32 sub = 0; sub < 4; ++sub) {
        d3d::MappedSubresource m;
        ASSERT_FALSE(d3d::failed(context->map(staging, sub, d3d::MapType::Read, &m)));
        const auto* texels = static_cast<const Texel*>(m.data);
        // 8 * 4 texels on level 0, 4 * 2 on level 1. They are walked as one run, which relies on
        // rows without padding.
        const u32 count = sub % 2 == 0 ? 32 : 8;
        for (u32 i = 0; i < count; ++i)
            for (u32 k = 0; k < 4; ++k)
                EXPECT_EQ(texels[i].c[k], sub == 3 ? colour[k] : 0.0f) << "subresource " << sub << " texel " << i;
        context->unmap(staging, sub);
    }
    // The quad drew red into the scissor's corner only.
    const std::vector<u8> px = read_back(device, target);
    ASSERT_EQ(px.size(), 64u);
    // White through the red-only mask turns pixel 0 from 0, 0, 0, 255 into 0, 0, 255, 255. A lost
    // mask would raise its blue and green; a lost scissor would put red in the other pixels.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(px[i * 4 + 0], 0) << i;
        EXPECT_EQ(px[i * 4 + 1], 0) << i;
        EXPECT_EQ(px[i * 4 + 2], i == 0 ? 255 : 0) << i;
        EXPECT_EQ(px[i * 4 + 3], 255) << i;
    }
    staging->release();
    cb->release();
    scissored->release();
    red_only->release();
    quad.release();
    rtv->release();
    wide_rtv->release();
    target->release();
    wide->release();
}

} // namespace
} // namespace tarnel::test
