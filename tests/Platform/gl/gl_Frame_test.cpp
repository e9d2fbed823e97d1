// Whole frames on the OpenGL device: GLSL programs from the shader cache, pipeline states,
// scenes and packets, present, and the pixels a screenshot reads back.
#include "Core/LogRecorder.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Driver/RHI-Common/FrameTestSupport.h"
#include "GlTestSupport.h"

#include <string>
#include <type_traits>

namespace tarnel::test {
namespace {

const char kFrameTintProgram[] = R"(#version 450
layout(std140, binding = 8) uniform Params { vec4 tint; };
layout(location = 0) out vec4 color;
void main() { color = tint; }
)";
const u8 kNoRegisters[8] = {};
const u8 kOneRegister[8] = {1}; // the tint's one register in fragment slot 0

class GlFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        rhi::dx11::set_main_window(nullptr, 64, 48, false);
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
        store_program(rhi::programVertex, "frame/quad.vp", kQuadVertexProgram, kNoRegisters);
        store_program(rhi::programFragment, "frame/tint.fp", kFrameTintProgram, kOneRegister);
        store_program(rhi::programFragment, "frame/texture.fp", kQuadTextureProgram, kNoRegisters);
    }
    static void TearDownTestSuite()
    {
        rhi::Module::instance().stop();
        log::session_close();
    }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        layout.add_stream(rhi::VertexLayout::VertexData);
        layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 2);
        layout.add_element(rhi::VertexLayout::TexCoord, 0, rhi::VertexLayout::Float, 2);
        // A full-target quad of two clockwise triangles: position y up, texture v down.
        const f32 v[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1};
        rhi::BufferDesc bd(sizeof(v), 16);
        bd.initial_data = v;
        quad = rhi::create_vertex_buffer(bd);
        ASSERT_NE(quad, rhi::InvalidHandle);
    }
    void TearDown() override
    {
        if (quad != rhi::InvalidHandle)
            rhi::destroy_vertex_buffer(quad);
        EXPECT_EQ(rhi::render_scene_count(), 0u);
        EXPECT_EQ(rhi::command_list_count(), 0u);
        EXPECT_EQ(rhi::packet_list_count(), 0u);
    }
    rhi::Handle pipeline(const char* fragment)
    {
        rhi::PipelineDesc d;
        d.vertex_layout = layout;
        d.vertex_program = "frame/quad.vp";
        d.fragment_program = fragment;
        return rhi::create_pipeline_state(d);
    }
    rhi::Packet packet(rhi::Handle ps, u32 triangles)
    {
        rhi::Packet p;
        p.pipeline_state = ps;
        p.stream_count = 1;
        p.streams[0] = quad;
        p.primitive_count = triangles;
        p.cull_mode = 0;
        return p;
    }
    // Records the packets into one scene on the back buffer cleared to blue, presents with a
    // screenshot request and answers the screenshot.
    std::vector<u8> frame(const rhi::Packet* packets, u32 count)
    {
        rhi::Handle scene = rhi::InvalidHandle;
        const rhi::Handle list = begin_blue_frame(&scene);
        rhi::submit_packets(list, packets, count);
        return end_frame_with_screenshot(scene, list, 64, 48);
    }
    // Blue, green, red, alpha of pixel (x, y), row 0 at the top.
    static std::vector<int> px(const std::vector<u8>& img, u32 x, u32 y) { return pixel_at(img, 64, x, y); }

    static inline bool started = false;
    rhi::VertexLayout layout;
    rhi::Handle quad = rhi::InvalidHandle;
};

const std::vector<int> kRed = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255}, kBlue = {255, 0, 0, 255};

TEST_F(GlFrame, a_triangle_draws_over_the_cleared_back_buffer)
{
    const rhi::Handle ps = pipeline("frame/tint.fp");
    ASSERT_NE(ps, rhi::InvalidHandle);
    const rhi::Handle cb = rhi::create_fragment_const_buffer(ps, 0);
    ASSERT_NE(cb, rhi::InvalidHandle);
    const f32 red[4] = {1, 0, 0, 1};
    rhi::update_const_buffer(cb, 0, 1, red);
    rhi::Packet p = packet(ps, 1); // the quad's first triangle: top-left half
    p.fragment_const_buffer_count = 1;
    p.fragment_const_buffers[0] = cb;
    const std::vector<u8> img = frame(&p, 1);
    EXPECT_EQ(px(img, 2, 2), kRed);
    EXPECT_EQ(px(img, 61, 45), kBlue);
    rhi::destroy_const_buffer(cb);
}

TEST_F(GlFrame, each_draw_sees_the_const_buffer_values_set_before_it)
{
    const rhi::Handle ps = pipeline("frame/tint.fp");
    ASSERT_NE(ps, rhi::InvalidHandle);
    const rhi::Handle cb = rhi::create_fragment_const_buffer(ps, 0);
    ASSERT_NE(cb, rhi::InvalidHandle);
    rhi::PacketListDesc desc;
    rhi::Handle scene, list;
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(list, nullptr);
    rhi::Packet left = packet(ps, 2);
    left.fragment_const_buffer_count = 1;
    left.fragment_const_buffers[0] = cb;
    left.flags = rhi::packetScissor;
    left.scissor[2] = 32;
    left.scissor[3] = 48;
    rhi::Packet right = left;
    right.scissor[0] = 32;
    const f32 red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    rhi::update_const_buffer(cb, 0, 1, red);
    rhi::submit_packet(list, left);
    rhi::update_const_buffer(cb, 0, 1, green);
    rhi::submit_packet(list, right);
    const std::vector<u8> img = end_frame_with_screenshot(scene, list, 64, 48);
    EXPECT_EQ(px(img, 10, 20), kRed);
    EXPECT_EQ(px(img, 50, 20), kGreen);
    rhi::destroy_const_buffer(cb);
}

TEST_F(GlFrame, a_textured_quad_shows_its_texels)
{
    const rhi::Handle ps = pipeline("frame/texture.fp");
    ASSERT_NE(ps, rhi::InvalidHandle);
    u8 texels[2 * 2 * 4] = {
        0,   0, 255, 255, 0,   255, 0,   255, // top: red, green
        255, 0, 0,   255, 255, 255, 255, 255  // bottom: blue, white
    };
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = td.height = 2;
    td.init_data[0] = texels;
    const rhi::Handle tex = rhi::create_texture(td);
    ASSERT_NE(tex, rhi::InvalidHandle);
    rhi::TextureSetDesc sd;
    sd.count = 1;
    sd.texture[0] = tex;
    const rhi::Handle set = rhi::acquire_texture_set(sd);
    rhi::Packet p = packet(ps, 2);
    p.texture_set = set;
    const std::vector<u8> img = frame(&p, 1);
    EXPECT_EQ(px(img, 10, 10), kRed);
    EXPECT_EQ(px(img, 50, 10), kGreen);
    EXPECT_EQ(px(img, 10, 40), kBlue);
    EXPECT_EQ(px(img, 50, 40), (std::vector<int>{255, 255, 255, 255}));
    rhi::release_texture_set(set);
    rhi::destroy_texture(tex);
}

// Per-draw blocks of one size share one device buffer: two draws of one frame, each with its own
// block, show each its own colour.
TEST_F(GlFrame, each_draw_sees_its_own_per_draw_values_through_the_shared_buffer)
{
    const rhi::Handle ps = pipeline("frame/tint.fp");
    ASSERT_NE(ps, rhi::InvalidHandle);
    const rhi::Handle red_block = rhi::create_stage_draw_const_buffer(ps, rhi::stageFragment, 0);
    const rhi::Handle green_block = rhi::create_stage_draw_const_buffer(ps, rhi::stageFragment, 0);
    ASSERT_NE(green_block, rhi::InvalidHandle);
    const f32 red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    rhi::update_const_buffer(red_block, 0, 1, red);
    rhi::update_const_buffer(green_block, 0, 1, green);
    rhi::Packet left = packet(ps, 2);
    left.fragment_const_buffer_count = 1;
    left.fragment_const_buffers[0] = red_block;
    left.flags = rhi::packetScissor;
    left.scissor[2] = 32;
    left.scissor[3] = 48;
    rhi::Packet right = left;
    right.fragment_const_buffers[0] = green_block;
    right.scissor[0] = 32;
    const rhi::Packet both[] = {left, right};
    for (u32 frame = 0; frame < 2; ++frame) {
        const std::vector<u8> img = this->frame(both, 2);
        EXPECT_EQ(px(img, 10, 20), kRed) << frame;
        EXPECT_EQ(px(img, 50, 20), kGreen) << frame;
    }
    rhi::destroy_const_buffer(red_block);
    rhi::destroy_const_buffer(green_block);
}

// A texture set outliving a texture destroyed under it (a render target made again): the next
// texture takes the freed slot, and a draw with the old set must not reach the pool with the
// old handle (no "e->generation() == gen" report) nor show the new texture in its place.
TEST_F(GlFrame, a_texture_set_lets_go_of_a_texture_destroyed_under_it)
{
    const rhi::Handle ps = pipeline("frame/texture.fp");
    ASSERT_NE(ps, rhi::InvalidHandle);
    u32 white = 0xFFFFFFFFu, black = 0xFF000000u;
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = td.height = 1;
    td.init_data[0] = &white;
    const rhi::Handle old_target = rhi::create_texture(td);
    ASSERT_NE(old_target, rhi::InvalidHandle);
    rhi::TextureSetDesc sd;
    sd.count = 1;
    sd.texture[0] = old_target;
    sd.name[0] = "Depth";
    const rhi::Handle set = rhi::acquire_texture_set(sd);
    ASSERT_NE(set, rhi::InvalidHandle);
    rhi::destroy_texture(old_target);
    td.init_data[0] = &black;
    const rhi::Handle new_target = rhi::create_texture(td);
    ASSERT_EQ(rhi::handle_index(new_target), rhi::handle_index(old_target));
    RecordingOutput::clear();
    rhi::Packet p = packet(ps, 2);
    p.texture_set = set;
    frame(&p, 1);
    std::string printed;
    for (const LogLine& l : RecordingOutput::lines())
        printed += l.text;
    EXPECT_EQ(printed.find("e->generation() == gen"), std::string::npos) << printed;
    ASSERT_NE(rhi::texture_set(set), nullptr);
    EXPECT_NE(rhi::texture_set(set)->texture[0], old_target);
    EXPECT_NE(rhi::texture_set(set)->texture[0], new_target);
    rhi::release_texture_set(set);
    rhi::destroy_texture(new_target);
}


// Per-draw values by either way the device takes constant-buffer writes: slices of its per-frame
// ring, and the buffers' own storage. The mesh is the quad at half width, placed by a vertex
// block; its colour is a fragment block's two registers, scaled by a buffer of the pipeline's.
const char kFramePlaceProgram[] = R"(#version 450
layout(std140, binding = 0) uniform Place { vec4 place; vec4 spare; vec4 more; };
layout(location = 0) in vec2 in_pos;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(in_pos.x * 0.5 + place.x + spare.x + more.x, in_pos.y, 0.5, 1.0); }
)";
const char kFrameTwoTintProgram[] = R"(#version 450
layout(std140, binding = 8) uniform Scale { vec4 scale; };
layout(std140, binding = 9) uniform Tint { vec4 tint; vec4 extra; vec4 more; };
layout(location = 0) out vec4 color;
void main() { color = (tint + extra + more) * scale.x; }
)";
const u8 kPlaceRegisters[8] = {3};
const u8 kTwoTintRegisters[8] = {1, 3};

template <typename Writes>
class GlFrameWrites : public GlFrame {
protected:
    static void SetUpTestSuite()
    {
        gl::set_constant_writes(Writes::value);
        GlFrame::SetUpTestSuite();
        gl::set_constant_writes(gl::ConstantWrites::Auto);
        store_program(rhi::programVertex, "frame/place.vp", kFramePlaceProgram, kPlaceRegisters);
        store_program(rhi::programFragment, "frame/two-tint.fp", kFrameTwoTintProgram, kTwoTintRegisters);
    }
};
template <gl::ConstantWrites W>
using Writes = std::integral_constant<gl::ConstantWrites, W>;
using WriteWays = ::testing::Types<Writes<gl::ConstantWrites::Ring>, Writes<gl::ConstantWrites::InPlace>>;
struct WriteWayName {
    template <typename T>
    static std::string GetName(int)
    {
        return T::value == gl::ConstantWrites::Ring ? "ring" : "in_place";
    }
};
TYPED_TEST_SUITE(GlFrameWrites, WriteWays, WriteWayName);

// The left draw writes two registers of each block, the right one only the first: its others
// must read zero, though the left one's went to the same device buffers just before. The scale
// is written before the first frame only, and must hold in the later ones.
TYPED_TEST(GlFrameWrites, two_draws_of_one_mesh_with_their_own_constants_draw_apart_in_every_frame)
{
    const rhi::Handle ps = make_pipeline("frame/place.vp", "frame/two-tint.fp", this->layout);
    ASSERT_NE(ps, rhi::InvalidHandle);
    const rhi::Handle scale = rhi::create_fragment_const_buffer(ps, 0);
    rhi::Handle place[2], tint[2];
    for (u32 i = 0; i < 2; ++i) {
        place[i] = rhi::create_stage_draw_const_buffer(ps, rhi::stageVertex, 0);
        tint[i] = rhi::create_stage_draw_const_buffer(ps, rhi::stageFragment, 1);
        ASSERT_NE(place[i], rhi::InvalidHandle);
        ASSERT_NE(tint[i], rhi::InvalidHandle);
    }
    ASSERT_NE(scale, rhi::InvalidHandle);
    const f32 one[4] = {1, 0, 0, 0};
    const f32 left_place[8] = {-0.25f, 0, 0, 0, -0.25f, 0, 0, 0}, right_place[4] = {0.5f, 0, 0, 0};
    const f32 magenta[8] = {1, 0, 0, 1, 0, 0, 1, 0}, green[4] = {0, 1, 0, 1};
    rhi::update_const_buffer(scale, 0, 1, one);
    rhi::update_const_buffer(place[0], 0, 2, left_place);
    rhi::update_const_buffer(place[1], 0, 1, right_place);
    rhi::update_const_buffer(tint[0], 0, 2, magenta);
    rhi::update_const_buffer(tint[1], 0, 1, green);
    rhi::Packet draws[2];
    for (u32 i = 0; i < 2; ++i) {
        draws[i] = this->packet(ps, 2);
        draws[i].vertex_const_buffer_count = 1;
        draws[i].vertex_const_buffers[0] = place[i];
        draws[i].fragment_const_buffer_count = 2;
        draws[i].fragment_const_buffers[0] = scale;
        draws[i].fragment_const_buffers[1] = tint[i];
    }
    const std::vector<int> kMagenta = {255, 0, 255, 255};
    for (u32 frame = 0; frame < 3; ++frame) {
        const std::vector<u8> img = this->frame(draws, 2);
        for (u32 x : {2u, 29u})
            EXPECT_EQ(this->px(img, x, 24), kMagenta) << "frame " << frame << ", x " << x;
        for (u32 x : {34u, 61u})
            EXPECT_EQ(this->px(img, x, 24), kGreen) << "frame " << frame << ", x " << x;
    }
    for (u32 i = 0; i < 2; ++i) {
        rhi::destroy_const_buffer(place[i]);
        rhi::destroy_const_buffer(tint[i]);
    }
    rhi::destroy_const_buffer(scale);
    for (const LogLine& l : RecordingOutput::of_level('W'))
        EXPECT_EQ(std::string(l.text).find("constant ring"), std::string::npos) << l.text;
}

} // namespace
} // namespace tarnel::test
