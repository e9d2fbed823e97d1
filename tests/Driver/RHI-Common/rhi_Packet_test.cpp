// Render packets on the null device: what the packet list filters, what the command list binds
// at the draw, culling in mirrored lists, scissor sequences, vertex and triangle counts, caller
// counts kept inside their arrays, where const-buffer uploads are recorded, and the per-draw
// blocks that share one device buffer.
#include "Core/base/CoreObject.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "FrameTestSupport.h"

#include <array>
#include <iterator>

namespace tarnel::test {
namespace {

using Op = d3d::NullDevice::Op;

class Packets : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        pipeline = make_pipeline("test/quad.vp", "test/quad.fp", quad_layout());
        ASSERT_NE(pipeline, rhi::InvalidHandle) << "no pipeline state from the stored programs";
        rhi::BufferDesc bd(16 * 6, 16);
        vb = rhi::create_vertex_buffer(bd);
        ASSERT_NE(vb, rhi::InvalidHandle);
    }
    void TearDown() override
    {
        end();
        FrameTest::TearDown();
        rhi::destroy_vertex_buffer(vb);
    }
    // One scene of one list, begun, with the list's contexts replaced by counting ones.
    void begin(u8 flags = 0)
    {
        rhi::PacketListDesc desc;
        desc.flags = flags;
        ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
        cl = rhi::command_list(rhi::packet_list(list)->command_list);
        main = new CountingContext(cl->context);
        updater = new CountingContext(cl->updater_context);
        cl->context = main;
        cl->updater_context = updater;
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, nullptr);
        device->clear_calls();
    }
    void end()
    {
        if (main == nullptr)
            return;
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
        rhi::present();
        delete main;
        delete updater;
        main = updater = nullptr;
    }
    rhi::Packet packet(u32 triangles = 2)
    {
        rhi::Packet p;
        p.pipeline_state = pipeline;
        p.stream_count = 1;
        p.streams[0] = vb;
        p.primitive_count = triangles;
        return p;
    }
    u32 stat(rhi::RenderStat s) { return rhi::render_stat_value(s); }

    rhi::Handle pipeline = rhi::InvalidHandle;
    rhi::Handle vb = rhi::InvalidHandle;
    rhi::Handle scene = rhi::InvalidHandle;
    rhi::Handle list = rhi::InvalidHandle;
    rhi::CommandList* cl = nullptr;
    CountingContext* main = nullptr;
    CountingContext* updater = nullptr;
};

TEST_F(Packets, a_second_identical_packet_records_only_its_draw)
{
    begin();
    const u32 set_ps = stat(rhi::statSetPipelineState);
    const rhi::Packet p = packet();
    rhi::submit_packet(list, p);
    const size_t first = device->calls().count();
    rhi::submit_packet(list, p);
    std::vector<Op> second;
    for (u32 i = u32(first); i < device->calls().count(); ++i)
        second.push_back(device->calls()[i].op);
    const std::vector<Op> expected = {Op::Draw};
    EXPECT_EQ(second, expected);
    EXPECT_EQ(device->count(Op::SetVertexBuffers), 1u);
    EXPECT_EQ(device->count(Op::Draw), 2u);
    EXPECT_EQ(stat(rhi::statSetPipelineState), set_ps + 1);
    for (const d3d::NullDevice::Call& c : calls_of(Op::Draw)) {
        EXPECT_EQ(c.a, 6u);
        EXPECT_TRUE(c.deferred);
    }
}

TEST_F(Packets, depth_stencil_sampler_and_layout_changes_rebind_only_what_changed)
{
    begin();
    rhi::DepthStencilStateDesc dd;
    dd.depth_write = 0;
    const rhi::Handle ds = rhi::create_depth_stencil_state(dd);
    rhi::Packet p = packet();
    p.depth_stencil_state = ds;
    rhi::submit_packet(list, p);
    p.depth_stencil_state = rhi::InvalidHandle; // back to the list's default
    rhi::submit_packet(list, p);
    const std::vector<d3d::NullDevice::Call> binds = calls_of(Op::SetDepthStencilState);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].object, rhi::depth_stencil_state(ds)->state);
    EXPECT_NE(binds[1].object, binds[0].object);

    // A layout override of its own re-binds the pipeline state.
    const u32 set_ps = stat(rhi::statSetPipelineState);
    rhi::VertexLayout wide = quad_layout();
    wide.add_element(rhi::VertexLayout::Color, 0, rhi::VertexLayout::Uint8n, 4);
    p.layout_override = rhi::register_vertex_layout(wide);
    rhi::submit_packet(list, p);
    EXPECT_EQ(stat(rhi::statSetPipelineState), set_ps + 1);
    EXPECT_EQ(cl->strides[0], 20u); // the override's stride
    end();
    rhi::destroy_depth_stencil_state(ds);
}

TEST_F(Packets, mirrored_lists_swap_front_and_back_culling)
{
    struct Case {
        u8 flags;
        u32 cull;
        u8 key;
    } cases[] = {
        {0, 1, 1},
        {0, 2, 2},
        {0, 0, 0},
        {rhi::PacketListDesc::flagMirrored, 1, 2},
        {rhi::PacketListDesc::flagMirrored, 2, 1},
        {rhi::PacketListDesc::flagMirrored, 0, 0},
    };
    for (const Case& c : cases) {
        begin(c.flags);
        rhi::Packet p = packet();
        p.cull_mode = c.cull;
        rhi::submit_packet(list, p);
        EXPECT_EQ(cl->raster_key & 7, c.key) << int(c.flags) << " " << c.cull;
        bool bound = false;
        for (const d3d::NullDevice::Call& call : device->calls())
            bound = bound || (call.op == Op::SetOther && call.object == rhi::dx11::get_raster_state(c.key));
        EXPECT_TRUE(bound);
        end();
    }
}

TEST_F(Packets, scissor_is_set_per_packet_and_turned_off_once)
{
    begin();
    rhi::Packet on = packet();
    on.flags = rhi::packetScissor;
    on.scissor[0] = 4;
    on.scissor[1] = 6;
    on.scissor[2] = 10;
    on.scissor[3] = 20;
    const rhi::Packet off = packet();
    const u8 keys_expected[] = {8, 8, 0, 0};
    const rhi::Packet* sequence[] = {&on, &on, &off, &off};
    for (u32 i = 0; i < 4; ++i) {
        rhi::submit_packet(list, *sequence[i]);
        EXPECT_EQ(cl->raster_key & 8, keys_expected[i]) << i;
    }
    ASSERT_EQ(main->scissors.size(), 2u);
    EXPECT_EQ(main->scissors[0].left, 4);
    EXPECT_EQ(main->scissors[0].top, 6);
    EXPECT_EQ(main->scissors[0].right, 14);
    EXPECT_EQ(main->scissors[0].bottom, 26);
    // The wireframe flag works the same way on the key's bit 4.
    rhi::Packet wire = packet();
    wire.flags = rhi::packetWireframe;
    rhi::submit_packet(list, wire);
    EXPECT_EQ(cl->raster_key & 0x10, 0x10);
    rhi::submit_packet(list, off);
    EXPECT_EQ(cl->raster_key & 0x10, 0);
}

TEST_F(Packets, vertex_and_triangle_counts_follow_the_primitive_type)
{
    begin();
    struct Case {
        u32 type, count, instances;
        u32 vertices, triangles;
        Op op;
    } cases[] = {
        {rhi::primTriangleList, 10, 0, 30, 10, Op::Draw},
        {rhi::primTriangleStrip, 10, 0, 12, 10, Op::Draw},
        {rhi::primLineList, 10, 0, 20, 0, Op::Draw},
        {rhi::primUndrawable, 10, 0, 0, 10, Op::Draw},
        {99, 10, 0, 0, 0, Op::Draw},
        {rhi::primTriangleList, 10, 4, 30, 10, Op::Draw}, // one draw of four instances
        {rhi::primTriangleList, 0, 0, 0, 0, Op::Draw},    // skipped entirely
    };
    for (const Case& c : cases) {
        device->clear_calls();
        const u32 tris = stat(rhi::statTriangles);
        const u32 dp = stat(rhi::statDraw);
        rhi::Packet p = packet(c.count);
        p.primitive_type = c.type;
        p.instance_count = c.instances;
        rhi::submit_packet(list, p);
        EXPECT_EQ(stat(rhi::statTriangles) - tris, c.triangles) << c.type;
        const std::vector<d3d::NullDevice::Call> draws = calls_of(c.op);
        if (c.count == 0) {
            EXPECT_TRUE(device->calls().is_empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << c.type;
        EXPECT_EQ(draws[0].a, c.vertices) << c.type;
        EXPECT_EQ(stat(rhi::statDraw) - dp, 1u);
        if (c.instances > 0) {
            EXPECT_EQ(draws[0].d, c.instances);
        }
    }
}

TEST_F(Packets, an_invalid_texture_set_keeps_the_bound_textures)
{
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = td.height = 4;
    const rhi::Handle tex = rhi::create_texture(td);
    rhi::TextureSetDesc sd;
    sd.count = 1;
    sd.texture[0] = tex;
    const rhi::Handle set = rhi::acquire_texture_set(sd);
    begin();
    const u32 set_tex = stat(rhi::statSetTexture);
    rhi::Packet p = packet();
    p.texture_set = set;
    rhi::submit_packet(list, p);
    p.texture_set = rhi::InvalidHandle;
    rhi::submit_packet(list, p);
    p.texture_set = set;
    rhi::submit_packet(list, p);
    EXPECT_EQ(stat(rhi::statSetTexture) - set_tex, 1u);
    EXPECT_EQ(device->count(Op::SetShaderResources), 1u);
    end();
    rhi::release_texture_set(set);
    rhi::destroy_texture(tex);
}

TEST_F(Packets, caller_counts_are_clamped_and_packets_without_pipeline_are_skipped)
{
    begin();
    rhi::Packet p = packet();
    p.stream_count = 9;
    p.vertex_const_buffer_count = 20;
    p.fragment_const_buffer_count = 0xFFFFFFFFu;
    p.cull_mode = 7;
    rhi::submit_packet(list, p);
    EXPECT_FALSE(asserts.expressions.empty());
    EXPECT_EQ(device->count(Op::Draw), 1u);
    EXPECT_EQ(cl->raster_key & 7, 1); // an unknown cull mode culls back faces
    asserts.reset();
    rhi::Packet none = packet();
    none.pipeline_state = rhi::InvalidHandle;
    rhi::submit_packet(list, none);
    EXPECT_FALSE(asserts.expressions.empty());
    EXPECT_EQ(device->count(Op::Draw), 1u);
    rhi::submit_packets(list, nullptr, 3); // nothing to read
}

TEST_F(Packets, a_stream_without_pipeline_and_instancing_below_level_9_2_are_reported)
{
    begin();
    asserts.reset();
    // A fresh list has no pipeline state yet.
    rhi::dx11::set_vertex_stream(rhi::packet_list(list)->command_list, vb, 0);
    EXPECT_TRUE(asserts.saw("cl->cur_pipelinestate != InvalidHandle"));
    // Resolve the rasterizer state on the real device first; only the level check sees the other.
    rhi::submit_packet(list, packet());
    struct Case {
        d3d::FeatureLevel level;
        bool reported;
    } cases[] = {{d3d::FeatureLevel::L9_1, true}, {d3d::FeatureLevel::L9_2, false}, {d3d::FeatureLevel::L11_0, false}};
    for (const Case& c : cases) {
        asserts.reset();
        d3d::NullDevice leveled(c.level);
        rhi::dx11::set_device(&leveled);
        rhi::Packet p = packet();
        p.instance_count = 4;
        rhi::submit_packet(list, p);
        rhi::dx11::set_device(device);
        EXPECT_EQ(asserts.saw("_D3D11_FeatureLevel >= D3D_FEATURE_LEVEL_9_2"), c.reported) << u32(c.level);
    }
    u32 instanced = 0;
    for (const d3d::NullDevice::Call& c : calls_of(Op::Draw))
        instanced += c.d == 4 ? 1 : 0;
    EXPECT_EQ(instanced, 3u); // reported, then drawn all the same
}

// Keeps the const buffers that the calls it forwards leave bound, as a context holds them, and
// at each draw what it held and what the command list's slot arrays held.
class SlotWatchingContext final : public ForwardingContext {
public:
    SlotWatchingContext(d3d::DeviceContext* inner, const rhi::CommandList* list) : ForwardingContext(inner), _list(list)
    {}
    using Slots = std::array<d3d::Buffer*, 16>; // the vertex stage's eight, then the fragment stage's
    void set_vs_constant_buffers(u32 f, u32 n, d3d::Buffer* const* b) override
    {
        hold(0, f, n, b);
        _in->set_vs_constant_buffers(f, n, b);
    }
    void set_ps_constant_buffers(u32 f, u32 n, d3d::Buffer* const* b) override
    {
        hold(8, f, n, b);
        _in->set_ps_constant_buffers(f, n, b);
    }
    void clear_state() override
    {
        held.fill(nullptr);
        _in->clear_state();
    }
    void draw(u32 n, u32 f) override
    {
        note();
        _in->draw(n, f);
    }
    void draw_indexed(u32 n, u32 f, i32 b) override
    {
        note();
        _in->draw_indexed(n, f, b);
    }

    Slots held{};
    std::vector<Slots> held_at_draw, listed_at_draw;

private:
    void hold(u32 base, u32 first, u32 count, d3d::Buffer* const* buffers)
    {
        for (u32 i = 0; i < count && first + i < 8; ++i)
            held[base + first + i] = buffers != nullptr ? buffers[i] : nullptr;
    }
    void note()
    {
        held_at_draw.push_back(held);
        Slots listed{};
        for (u32 i = 0; i < 8; ++i) {
            listed[i] = _list->vertex_buffers[i];
            listed[8 + i] = _list->fragment_buffers[i];
        }
        listed_at_draw.push_back(listed);
    }
    const rhi::CommandList* _list;
};

// A draw need not give the context slot arrays it holds already, but whatever changed them since
// (a bind to another buffer in either stage, of either kind, through a packet or the command-list
// operation) must reach it before the draw; the device's own context, which is also cleared
// outside the list, is given them at every draw.
TEST_F(Packets, every_draw_finds_the_lists_const_buffers_bound)
{
    const rhi::Handle a = rhi::create_fragment_const_buffer(pipeline, 0);
    const rhi::Handle b = rhi::create_fragment_const_buffer(pipeline, 0);
    const rhi::Handle block = rhi::create_draw_const_buffer(rhi::stageFragment, 0, 1);
    const rhi::Handle vertex = rhi::create_draw_const_buffer(rhi::stageVertex, 0, 1);
    for (rhi::Handle h : {a, b, block, vertex})
        ASSERT_NE(h, rhi::InvalidHandle);
    struct Step {
        rhi::Handle vertex, fragment;
        bool by_operation; // bound with set_*_const_buffer and drawn with draw, not as a packet
    };
    const rhi::Handle none = rhi::InvalidHandle;
    const Step steps[] = {{none, a, false},    {none, a, false},      {none, b, false},
                          {none, none, false}, {none, block, false},  {vertex, a, false},
                          {none, b, true},     {vertex, block, true}, {none, a, false}};
    for (const u8 flags : {u8(0), u8(rhi::PacketListDesc::flagImmediate)}) {
        SCOPED_TRACE(flags);
        begin(flags);
        SlotWatchingContext watch(main, cl);
        cl->context = &watch;
        const rhi::Handle ch = rhi::packet_list(list)->command_list;
        for (const Step& s : steps) {
            if (s.by_operation) {
                if (s.vertex != none)
                    rhi::dx11::set_vertex_const_buffer(ch, 0, s.vertex);
                rhi::dx11::set_fragment_const_buffer(ch, 0, s.fragment);
                rhi::dx11::set_pipeline_state(ch, pipeline, 0);
                rhi::dx11::set_vertex_stream(ch, vb, 0);
                rhi::dx11::draw(ch, rhi::primTriangleList, 2, 0);
                continue;
            }
            rhi::Packet p = packet();
            p.vertex_const_buffer_count = s.vertex != none ? 1 : 0;
            p.vertex_const_buffers[0] = s.vertex;
            p.fragment_const_buffer_count = s.fragment != none ? 1 : 0;
            p.fragment_const_buffers[0] = s.fragment;
            rhi::submit_packet(list, p);
            if (flags != 0)
                watch.clear_state(); // as a resize of the swap chain does to the device's context
        }
        ASSERT_EQ(watch.held_at_draw.size(), std::size(steps));
        for (size_t i = 0; i < std::size(steps); ++i)
            EXPECT_EQ(watch.held_at_draw[i], watch.listed_at_draw[i]) << "draw " << i;
        // The arrays themselves followed the binds: a's buffer, then b's, then the shared one.
        EXPECT_NE(watch.listed_at_draw[0][8], nullptr);
        EXPECT_NE(watch.listed_at_draw[2][8], watch.listed_at_draw[0][8]);
        EXPECT_EQ(watch.listed_at_draw[3][8], watch.listed_at_draw[2][8]);
        EXPECT_NE(watch.listed_at_draw[4][8], watch.listed_at_draw[2][8]);
        EXPECT_NE(watch.listed_at_draw[5][0], nullptr);
        EXPECT_EQ(watch.listed_at_draw[6][8], watch.listed_at_draw[2][8]);
        cl->context = main;
        end();
    }
    for (rhi::Handle h : {a, b, block, vertex})
        rhi::destroy_const_buffer(h);
}

TEST_F(Packets, a_const_buffer_rebound_in_one_frame_uploads_into_the_main_list)
{
    const rhi::Handle cb = rhi::create_fragment_const_buffer(pipeline, 0);
    ASSERT_NE(cb, rhi::InvalidHandle);
    for (u32 frame = 0; frame < 2; ++frame) {
        begin();
        rhi::Packet p = packet();
        p.fragment_const_buffer_count = 1;
        p.fragment_const_buffers[0] = cb;
        const f32 red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
        rhi::update_const_buffer(cb, 0, 1, red);
        rhi::submit_packet(list, p);
        EXPECT_EQ(updater->updates, 1u); // first upload of the frame: before every draw
        EXPECT_EQ(main->updates, 0u);
        rhi::submit_packet(list, p); // clean: no upload
        rhi::update_const_buffer(cb, 0, 1, blue);
        rhi::submit_packet(list, p);
        EXPECT_EQ(updater->updates, 1u);
        EXPECT_EQ(main->updates, 1u); // after the first draw, in its order
        end();
    }
    rhi::destroy_const_buffer(cb);
}

// Per-draw blocks take no const buffer of the pool: blocks of one stage, slot and size share one
// device buffer, which each draw binds holding that draw's values, uploaded in the order of the
// draws (the first of a frame before every draw); a block drawn again while the buffer holds it
// uploads nothing, in this frame or the next; one draw's blocks are in buffers of their own.
TEST_F(Packets, per_draw_blocks_share_one_device_buffer_and_each_draw_sees_its_own_values)
{
    const u32 pool = stat(rhi::statConstBufferCount);
    rhi::Handle blocks[3];
    const f32 values[3][4] = {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    for (u32 i = 0; i < 3; ++i) {
        blocks[i] = rhi::create_stage_draw_const_buffer(pipeline, rhi::stageFragment, 0);
        ASSERT_NE(blocks[i], rhi::InvalidHandle);
        EXPECT_EQ(rhi::handle_kind(blocks[i]), u32(rhi::kindDrawConstBuffer));
        EXPECT_TRUE(rhi::update_const_buffer(blocks[i], 0, 1, values[i]));
    }
    EXPECT_EQ(stat(rhi::statConstBufferCount), pool);
    EXPECT_EQ(rhi::draw_const_buffer_count(), 3u);

    begin();
    const u32 order[] = {0, 1, 1, 2, 0};
    d3d::Buffer* bound = nullptr;
    for (u32 i : order) {
        rhi::Packet p = packet();
        p.fragment_const_buffer_count = 1;
        p.fragment_const_buffers[0] = blocks[i];
        rhi::submit_packet(list, p);
        ASSERT_NE(cl->fragment_buffers[0], nullptr);
        if (bound != nullptr) {
            EXPECT_EQ(cl->fragment_buffers[0], bound) << i;
        }
        bound = cl->fragment_buffers[0];
    }
    EXPECT_EQ(device->count(Op::Draw), 5u);
    EXPECT_EQ(updater->first_floats, (std::vector<f32>{1}));
    EXPECT_EQ(main->first_floats, (std::vector<f32>{2, 3, 1}));
    end();

    begin();
    rhi::Packet again = packet();
    again.fragment_const_buffer_count = 1;
    again.fragment_const_buffers[0] = blocks[0];
    rhi::submit_packet(list, again);
    EXPECT_EQ(updater->updates + main->updates, 0u);
    rhi::update_const_buffer(blocks[0], 0, 1, values[2]);
    rhi::submit_packet(list, again);
    EXPECT_EQ(main->first_floats, (std::vector<f32>{3}));
    end();
    // A draw's blocks of one size in two stages (or slots) are each in a buffer of their own.
    const rhi::Handle vertex = rhi::create_draw_const_buffer(rhi::stageVertex, 0, 1);
    const rhi::Handle fragment = rhi::create_draw_const_buffer(rhi::stageFragment, 0, 1);
    const rhi::Handle second = rhi::create_draw_const_buffer(rhi::stageFragment, 1, 1);
    begin();
    rhi::Packet both = packet();
    both.vertex_const_buffer_count = 1;
    both.vertex_const_buffers[0] = vertex;
    both.fragment_const_buffer_count = 2;
    both.fragment_const_buffers[0] = fragment;
    both.fragment_const_buffers[1] = second;
    rhi::submit_packet(list, both);
    ASSERT_NE(cl->vertex_buffers[0], nullptr);
    EXPECT_NE(cl->vertex_buffers[0], cl->fragment_buffers[0]);
    EXPECT_NE(cl->fragment_buffers[1], cl->fragment_buffers[0]);
    end();
    for (rhi::Handle h : {vertex, fragment, second})
        rhi::destroy_const_buffer(h);
    for (rhi::Handle h : blocks)
        rhi::destroy_const_buffer(h);
    EXPECT_EQ(rhi::draw_const_buffer_count(), 0u);
    EXPECT_TRUE(asserts.expressions.empty());
}

// A block whose values the shared buffer holds already, from another block, uploads nothing;
// what the buffer holds is what went up, not what the last block holds since.
TEST_F(Packets, a_per_draw_block_with_the_values_its_buffer_holds_uploads_nothing)
{
    const f32 values[][4] = {{7, 0, 0, 1}, {7, 0, 0, 1}, {8, 0, 0, 1}, {9, 0, 0, 1}};
    rhi::Handle blocks[4];
    for (u32 i = 0; i < 4; ++i) {
        blocks[i] = rhi::create_draw_const_buffer(rhi::stageFragment, 2, 1);
        ASSERT_NE(blocks[i], rhi::InvalidHandle);
        EXPECT_TRUE(rhi::update_const_buffer(blocks[i], 0, 1, values[i]));
    }
    const auto draw = [&](u32 i) {
        rhi::Packet p = packet();
        p.fragment_const_buffer_count = 3;
        p.fragment_const_buffers[2] = blocks[i];
        rhi::submit_packet(list, p);
    };
    begin();
    for (u32 i : {0u, 1u, 2u, 1u})
        draw(i);
    EXPECT_EQ(updater->first_floats, (std::vector<f32>{7}));
    EXPECT_EQ(main->first_floats, (std::vector<f32>{8, 7}));
    end();
    begin();
    // Block 0 changes after its upload, and block 3 takes the values that went up: the buffer
    // holds those, whatever block 0 holds now.
    rhi::update_const_buffer(blocks[2], 0, 1, values[3]);
    draw(2);
    draw(0);
    rhi::update_const_buffer(blocks[0], 0, 1, values[2]);
    rhi::update_const_buffer(blocks[3], 0, 1, values[1]);
    draw(3);
    draw(0);
    EXPECT_EQ(updater->first_floats, (std::vector<f32>{9}));
    EXPECT_EQ(main->first_floats, (std::vector<f32>{7, 8}));
    end();
    for (rhi::Handle h : blocks)
        rhi::destroy_const_buffer(h);
}

// A full per-draw pool answers no block; the packet that could not have one is marked and draws
// nothing, and however many such packets a frame has, the pool's warning is said once in it.
TEST_F(Packets, a_full_per_draw_pool_skips_the_draws_it_refused_with_one_warning_a_frame)
{
    // Content that asks for more blocks than the pool holds.
    std::vector<rhi::Handle> held;
    for (rhi::Handle h = 0; h != rhi::InvalidHandle && held.size() <= 65536;) {
        h = rhi::create_stage_draw_const_buffer(pipeline, rhi::stageFragment, 0);
        if (h != rhi::InvalidHandle)
            held.push_back(h);
    }
    ASSERT_EQ(held.size(), 65536u);
    const rhi::Handle a = held[0];
    for (u32 frame = 0; frame < 3; ++frame) {
        core::core().frame_end();
        RecordingOutput::clear();
        begin();
        rhi::Packet good = packet();
        good.fragment_const_buffer_count = 1;
        good.fragment_const_buffers[0] = a;
        rhi::Packet refused = packet();
        refused.fragment_const_buffer_count = 1;
        refused.flags |= rhi::packetIncomplete;
        const rhi::Packet packets[] = {refused, good, refused, refused};
        rhi::submit_packets(list, packets, 4);
        EXPECT_EQ(device->count(Op::Draw), 1u) << frame;
        u32 warned = 0;
        for (const LogLine& l : RecordingOutput::lines())
            warned += l.level == 'W' && l.text == "can't alloc more than 65536 DrawConstBuffers\n";
        EXPECT_EQ(warned, 1u) << frame;
        end();
    }
    for (rhi::Handle h : held)
        rhi::destroy_const_buffer(h);
    EXPECT_EQ(rhi::draw_const_buffer_count(), 0u);
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace
} // namespace tarnel::test
