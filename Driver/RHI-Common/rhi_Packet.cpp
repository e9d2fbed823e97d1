// Render packets and the command-list operations: packet-list filtering of unchanged state,
// deferred binds at the draw, the rasterizer-state cache and the draws themselves.
#include "Driver/RHI-Common/rhi_Packet.h"

#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Driver/RHI-Common/rhi_VertexLayout.h"
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::rhi::dx11 {
namespace {

// Turns render packets into device-context calls through two layers of filtering. submit_packets
// compares a packet with what its PacketList last recorded and hands the differences to the pk_
// helpers, which mostly store the wanted state in the CommandList. pk_prepare_draw then compares
// wanted with bound state just before a draw and issues what differs. The handle-taking functions
// resolve their list through pk_list and reach the same helpers without touching the PacketList
// record. The pipeline state has to be set before the vertex streams, because stream strides are
// derived from it.
constexpr u8 pkCullBits = 0x07;
constexpr u8 pkScissorBit = 0x08;
// The three masks fill five bits, which is why the cache has 32 entries. Front-face culling (2)
// with scissor (0x08) and wireframe (0x10) gives key 0x1A, entry 26.
constexpr u8 pkWireframeBit = 0x10;

// Indexed by raster key and shared by all command lists. Each non-null entry holds the reference
// that creation returned, given back in release_draw_objects.
d3d::RasterizerState* pk_raster_cache[32] = {};

d3d::PrimitiveTopology pk_topology(u32 type)
{
    switch (type) {
    case primTriangleStrip: return d3d::PrimitiveTopology::TriangleStrip;
    case primLineList: return d3d::PrimitiveTopology::LineList;
    // Also takes primUndrawable and unknown types. primitive_vertex_count gives those 0 vertices,
    // so the topology picked for them has no effect.
    default: return d3d::PrimitiveTopology::TriangleList;
    }
}

// Applies the pipeline only when it or the layout override differs, but works out the stream count
// and strides on every call. A stride of 0 means "not known yet" and is filled in by
// pk_set_vertex_stream, so streams must be set again after this call.
void pk_set_pipeline_state(CommandList* c, Handle ps, u32 layout_id)
{
    // Layout id 0 means no override. An id that finds no layout leaves all strides at 0, so they
    // come from the pipeline instead.
    const VertexLayout* layout = layout_id != 0 ? find_vertex_layout(layout_id) : nullptr;
    if (ps != c->cur_pipelinestate || layout_id != c->layout_override) {
        apply_pipeline_state(ps, layout_id, c->context);
        render_stat_add(statSetPipelineState);
    }
    c->cur_pipelinestate = ps;
    c->layout_override = layout_id;
    u32 n = pipeline_stream_count(ps);
    TARNEL_ASSERT(n <= MaxPacketStreams);
    // The clamp keeps the stride loop here and the stream loop in pk_prepare_draw inside their
    // arrays even when the assertion lets execution continue.
    n = n <= MaxPacketStreams ? n : MaxPacketStreams;
    c->cur_vstream_count = n;
    for (u32 s = 0; s < n; ++s)
        c->strides[s] = layout != nullptr && s < layout->stream_count() ? layout->stream_stride(s) : 0;
}

// Only records the stream; the bind waits for pk_prepare_draw, so setting a stream twice before a
// draw costs one bind at most.
void pk_set_vertex_stream(CommandList* cl, Handle vb, u32 stream)
{
    TARNEL_ASSERT(cl->cur_pipelinestate != InvalidHandle);
    TARNEL_ASSERT(stream < MaxPacketStreams);
    if (stream >= MaxPacketStreams)
        return;
    cl->streams[stream] = vb;
    // A non-zero stride came from the layout override or from an earlier call under the same
    // pipeline state, and is kept. Only an unknown one is asked of the pipeline.
    if (cl->strides[stream] == 0)
        cl->strides[stream] = pipeline_stream_stride(cl->cur_pipelinestate, stream);
}

void pk_set_cull_mode(CommandList* c, u32 mode)
{
    TARNEL_ASSERT(mode <= 2);
    if (mode > 2)
        return;
    // Replaces the cull bits and leaves the others: key 0x0A (scissor, front) with mode 1 becomes
    // 0x09.
    c->raster_key = u8((c->raster_key & ~pkCullBits) | mode);
    // Clearing the pointer makes the next draw look the state up by the new key. Without it the
    // draw would go on using the state of the old key.
    c->raster_state = nullptr;
}

void pk_set_fill_mode(CommandList* c, u32 mode)
{
    // Mode 2 sets the wireframe bit; any other value means solid.
    c->raster_key = mode == 2 ? u8(c->raster_key | pkWireframeBit) : u8(c->raster_key & ~pkWireframeBit);
    c->raster_state = nullptr;
}

// The on/off bit takes effect at the next draw through the raster key, while the rectangle itself
// goes to the context at once.
void pk_set_scissor(CommandList* c, const u32 rect[4])
{
    c->raster_state = nullptr;
    // Only four zeros turn scissoring off. A rectangle of zero size at a non-zero position keeps
    // it on and lets no pixel through.
    if (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0) {
        c->raster_key = u8(c->raster_key & ~pkScissorBit);
        return;
    }
    c->raster_key = u8(c->raster_key | pkScissorBit);
    d3d::Rect r;
    r.left = i32(rect[0]);
    r.top = i32(rect[1]);
    // Converts from position and size to edges: {10, 20, 100, 50} becomes left 10, top 20, right
    // 110, bottom 70.
    r.right = i32(rect[0] + rect[2]);
    r.bottom = i32(rect[1] + rect[3]);
    c->context->set_scissor_rects(1, &r);
}

// Everything a draw binds before it is issued: topology, rasterizer state, index buffer,
// streams and both stages' const buffers. Answers the vertex or index count.
u32 pk_prepare_draw(CommandList* c, u32 type, u32 count, bool indexed)
{
    const u32 n = primitive_vertex_count(type, count);
    const u32 topology = u32(pk_topology(type));
    if (topology != c->topology) {
        c->context->set_primitive_topology(pk_topology(type));
        c->topology = topology;
    }
    // Null means the key changed or the last creation failed, so a failed state is tried again at
    // each draw. If it fails again, null differs from a previously bound state and is sent to the
    // context.
    if (c->raster_state == nullptr)
        c->raster_state = get_raster_state(c->raster_key);
    // A key that changes and changes back between draws yields the same cached pointer, so nothing
    // is sent.
    if (c->raster_state != c->bound_raster_state) {
        c->context->set_rasterizer_state(c->raster_state);
        c->bound_raster_state = c->raster_state;
    }
    // A draw without indices leaves a new index buffer pending; the comparison catches it at the
    // next indexed draw.
    if (indexed && c->index_buffer != c->bound_index_buffer) {
        bind_index_buffer(c->index_buffer, 0, c->context);
        c->bound_index_buffer = c->index_buffer;
    }
    TARNEL_ASSERT(c->cur_vstream_count);
    // Only the streams the pipeline reads are compared. The stride takes part because two
    // pipelines can read the same buffer with different vertex sizes. Slots above the count keep
    // what they had bound.
    for (u32 s = 0; s < c->cur_vstream_count; ++s) {
        if (c->streams[s] != c->bound_streams[s] || c->strides[s] != c->bound_strides[s]) {
            bind_vertex_buffer(c->streams[s], s, 0, c->strides[s], c->context);
            c->bound_streams[s] = c->streams[s];
            c->bound_strides[s] = c->strides[s];
        }
    }
    // A deferred context records a call that changes nothing as nothing, so one is made only
    // when a slot may have changed. The immediate context is the device's own, which is cleared
    // outside the list: it is told at every draw.
    if (c->const_buffers_changed) {
        c->context->set_vs_constant_buffers(0, 8, c->vertex_buffers);
        c->context->set_ps_constant_buffers(0, 8, c->fragment_buffers);
        // Stays true on an immediate list, so both stages are set at each of its draws, and
        // becomes false on a deferred list until a bind reports a change.
        c->const_buffers_changed = (c->desc.flags & PacketListDesc::flagImmediate) != 0;
    }
    return n;
}

// The draws and triangles of draws, counted into the render statistics together.
struct PkDrawCounts {
    u32 draws = 0;
    u32 indexed = 0;
    u32 triangles = 0;

    void count(u32 type, u32 primitives, bool is_indexed)
    {
        // The conditional yields the counter itself, not a copy, so exactly one of the two members
        // is incremented.
        ++(is_indexed ? indexed : draws);
        // Line lists add no triangles. The instance count is not passed in, so an instanced draw
        // adds its primitives once.
        if (type == primTriangleList || type == primUndrawable || type == primTriangleStrip)
            triangles += primitives;
    }
    void add_to_stats() const
    {
        if (draws != 0)
            render_stat_add(statDraw, draws);
        if (indexed != 0)
            render_stat_add(statDrawIndexed, indexed);
        if (triangles != 0)
            render_stat_add(statTriangles, triangles);
    }
};

// Counting for a single draw, used by the handle-taking draw functions; submit_packets keeps its
// own batch totals instead.
void pk_count_draw(u32 type, u32 count, bool indexed)
{
    PkDrawCounts counts;
    counts.count(type, count, indexed);
    counts.add_to_stats();
}

void pk_draw(CommandList* c, u32 type, u32 count, u32 first_vertex)
{
    const u32 n = pk_prepare_draw(c, type, count, false);
    c->context->draw(n, first_vertex);
}

void pk_draw_indexed(CommandList* c, u32 type, u32 count, u32 base_vertex, u32 first_index)
{
    const u32 n = pk_prepare_draw(c, type, count, true);
    // The context takes the first index before the base vertex, the reverse of this function's
    // parameters. The cast makes offsets signed, so 0xFFFFFFFF moves the vertices by -1.
    c->context->draw_indexed(n, first_index, i32(base_vertex));
}

void pk_draw_instanced(CommandList* c, u32 type, u32 instances, u32 count, u32 first_vertex)
{
    // The qualifier is needed: the local variable hides the function of the same name from its own
    // initializer.
    const d3d::Device* device = dx11::device();
    // The null test comes first so that the feature level is not asked of a missing device. A
    // failed check is only reported, and the draw below is still recorded.
    if (device == nullptr || u32(device->feature_level()) < u32(d3d::FeatureLevel::L9_2))
        core::report_assertion("_D3D11_FeatureLevel >= D3D_FEATURE_LEVEL_9_2", "", __FILE__, __LINE__, false);
    const u32 n = pk_prepare_draw(c, type, count, false);
    c->context->draw_instanced(n, instances, first_vertex, 0);
}

void pk_draw_indexed_instanced(CommandList* c, u32 type, u32 instances, u32 count, u32 base_vertex, u32 first_index)
{
    const u32 n = pk_prepare_draw(c, type, count, true);
    c->context->draw_indexed_instanced(n, instances, first_index, i32(base_vertex), 0);
}

// A command list that can record: resolves and has its context.
CommandList* pk_list(Handle cl)
{
    CommandList* c = command_list(cl);
    return c != nullptr && c->context != nullptr ? c : nullptr;
}

u32 pk_clamped(u32 n, u32 max)
{
    TARNEL_ASSERT(n <= max);
    return n <= max ? n : max;
}

} // namespace

// Five primitives need 15 vertices as a triangle list, 7 as a strip and 10 as a line list. Results
// that would not fit 32 bits become 0xFFFFFFFF instead of wrapping to a small count.
u32 primitive_vertex_count(u32 type, u32 count)
{
    switch (type) {
    // 0x55555555 * 3 is exactly 0xFFFFFFFF, so this is the largest count that can be multiplied
    // without wrapping.
    case primTriangleList: return count <= 0x55555555u ? count * 3 : 0xFFFFFFFFu;
    case primTriangleStrip: return count <= 0xFFFFFFFDu ? count + 2 : 0xFFFFFFFFu;
    case primLineList: return count <= 0x7FFFFFFFu ? count * 2 : 0xFFFFFFFFu;
    default: return 0;
    }
}

d3d::RasterizerState* get_raster_state(u8 key)
{
    // The mask keeps the index inside the 32 entries whatever the upper three bits of the key
    // hold.
    const u32 k = key & 0x1Fu;
    if (pk_raster_cache[k] != nullptr)
        return pk_raster_cache[k];
    d3d::Device* device = dx11::device();
    if (device == nullptr)
        return nullptr;
    d3d::RasterizerDesc d;
    d.fill = (k & pkWireframeBit) ? d3d::FillMode::Wireframe : d3d::FillMode::Solid;
    const u32 cull = k & pkCullBits;
    // Cull values 3 to 7 fit the mask but are not produced by pk_set_cull_mode; they would be
    // taken as back-face culling.
    d.cull = cull == 0 ? d3d::CullMode::None : cull == 2 ? d3d::CullMode::Front : d3d::CullMode::Back;
    d.front_counter_clockwise = false;
    d.depth_clip = true;
    d.scissor = (k & pkScissorBit) != 0;
    d.multisample = false;
    d3d::RasterizerState* state = nullptr;
    // A failure is not stored, so the entry stays null and the next request for this key asks the
    // device again.
    if (d3d::failed(device->create_rasterizer_state(d, &state)))
        return nullptr;
    pk_raster_cache[k] = state;
    return state;
}

// Clearing each entry makes a second call harmless and lets later requests build the states anew.
// Command lists keep plain pointers to these states that are not reset here, so a list that has
// resolved its state must not draw with it afterwards.
void release_draw_objects()
{
    for (d3d::RasterizerState*& s : pk_raster_cache) {
        if (s != nullptr)
            s->release();
        s = nullptr;
    }
}

// Changes made through these functions are not seen by a PacketList on the same command list. Its
// record still names the older state, so a following packet that matches the record would not
// restore it.
void set_pipeline_state(Handle cl, Handle pipeline_state, u32 layout_override)
{
    if (CommandList* c = pk_list(cl))
        pk_set_pipeline_state(c, pipeline_state, layout_override);
}

void set_vertex_stream(Handle cl, Handle vertex_buffer, u32 stream)
{
    if (CommandList* c = pk_list(cl))
        pk_set_vertex_stream(c, vertex_buffer, stream);
}

void set_index_buffer(Handle cl, Handle index_buffer)
{
    if (CommandList* c = pk_list(cl))
        c->index_buffer = index_buffer;
}

void set_sampler_state(Handle cl, Handle sampler_state)
{
    if (CommandList* c = pk_list(cl))
        bind_sampler_state(sampler_state, c->context);
}

void set_depth_stencil_state(Handle cl, Handle depth_stencil_state)
{
    if (CommandList* c = pk_list(cl))
        bind_depth_stencil_state(depth_stencil_state, c->context);
}

void set_cull_mode(Handle cl, u32 mode)
{
    if (CommandList* c = pk_list(cl))
        pk_set_cull_mode(c, mode);
}

void set_fill_mode(Handle cl, u32 mode)
{
    if (CommandList* c = pk_list(cl))
        pk_set_fill_mode(c, mode);
}

void set_scissor(Handle cl, const u32 rect[4])
{
    if (CommandList* c = pk_list(cl))
        pk_set_scissor(c, rect);
}

void set_vertex_const_buffer(Handle cl, u32 index, Handle const_buffer)
{
    (void)index; // the buffer knows its slot
    CommandList* c = pk_list(cl);
    // An invalid handle is ignored, so the slot keeps its former buffer.
    if (c != nullptr && const_buffer != InvalidHandle) {
        bind_const_buffer(const_buffer, c->updater_context, c->context, c->vertex_buffers);
        // Raised at every call, without comparing slots, so the next draw sets all eight slots of
        // both stages.
        c->const_buffers_changed = true;
    }
}

void set_fragment_const_buffer(Handle cl, u32 index, Handle const_buffer)
{
    (void)index;
    CommandList* c = pk_list(cl);
    if (c != nullptr && const_buffer != InvalidHandle) {
        bind_const_buffer(const_buffer, c->updater_context, c->context, c->fragment_buffers);
        c->const_buffers_changed = true;
    }
}

void set_texture(Handle cl, u32 slot, Handle texture)
{
    CommandList* c = pk_list(cl);
    // An invalid handle leaves the slot as it is, so this function cannot unbind a texture;
    // submit_packets clears such slots on the context itself.
    if (c == nullptr || texture == InvalidHandle)
        return;
    bind_texture(texture, slot, c->context);
    render_stat_add(statSetTexture);
}

void draw(Handle cl, u32 primitive_type, u32 count, u32 first_vertex)
{
    if (CommandList* c = pk_list(cl)) {
        pk_draw(c, primitive_type, count, first_vertex);
        // Counts the requested primitives rather than the vertices, whose number pk_prepare_draw
        // works out.
        pk_count_draw(primitive_type, count, false);
    }
}

void draw_indexed(Handle cl, u32 primitive_type, u32 count, u32 base_vertex, u32 first_index)
{
    if (CommandList* c = pk_list(cl)) {
        pk_draw_indexed(c, primitive_type, count, base_vertex, first_index);
        pk_count_draw(primitive_type, count, true);
    }
}

void draw_instanced(Handle cl, u32 primitive_type, u32 instances, u32 count, u32 first_vertex)
{
    if (CommandList* c = pk_list(cl)) {
        pk_draw_instanced(c, primitive_type, instances, count, first_vertex);
        pk_count_draw(primitive_type, count, false);
    }
}

void draw_indexed_instanced(Handle cl, u32 primitive_type, u32 instances, u32 count, u32 base_vertex, u32 first_index)
{
    if (CommandList* c = pk_list(cl)) {
        pk_draw_indexed_instanced(c, primitive_type, instances, count, base_vertex, first_index);
        pk_count_draw(primitive_type, count, true);
    }
}

void begin_marker(Handle cl, const char* format, ...)
{
    // Debug events need an annotation interface, which the device seam does not offer.
    (void)cl;
    (void)format;
}

void end_marker(Handle cl)
{
    (void)cl;
}

} // namespace tarnel::rhi::dx11

namespace tarnel::rhi {

namespace {

// The const-buffer counts of a packet, clamped to its arrays.
u32 pk_vertex_cb_count(const Packet& p)
{
    return dx11::pk_clamped(p.vertex_const_buffer_count, MaxPacketConstBuffers);
}
u32 pk_fragment_cb_count(const Packet& p)
{
    return dx11::pk_clamped(p.fragment_const_buffer_count, MaxPacketConstBuffers);
}

// Cache hints for the binds of packets some draws ahead, in two steps: the const buffers'
// entries, then (those entries read by now) the values of the per-draw blocks, which their binds
// upload. They change nothing. In line by force: a call of a function that only hints would be
// taken for one that does nothing, and dropped.
struct PkPrefetch {
    // Both pools are looked up once per batch, not once per handle.
    const ResourcePool<ConstBufferDX11, kindConstBuffer>& pool = const_buffer_pool();
    const ResourcePool<ConstBufferDX11, kindDrawConstBuffer>& draw_pool = draw_const_buffer_pool();

    [[gnu::always_inline]] void entries(const Handle* handles, u32 count) const
    {
        for (u32 i = 0; i < count; ++i) {
            const Handle h = handles[i];
            if (h == InvalidHandle)
                continue;
            if (handle_kind(h) == kindDrawConstBuffer)
                draw_pool.prefetch(h);
            else
                pool.prefetch(h);
        }
    }
    [[gnu::always_inline]] void values(const Handle* handles, u32 count) const
    {
        for (u32 i = 0; i < count; ++i)
            if (handle_kind(handles[i]) == kindDrawConstBuffer)
                if (const ConstBufferDX11* self = draw_pool.peek(handles[i]))
                    __builtin_prefetch(self->_value);
    }
    [[gnu::always_inline]] void entries(const Packet& p) const
    {
        entries(p.vertex_const_buffers, pk_vertex_cb_count(p));
        entries(p.fragment_const_buffers, pk_fragment_cb_count(p));
    }
    [[gnu::always_inline]] void values(const Packet& p) const
    {
        values(p.vertex_const_buffers, pk_vertex_cb_count(p));
        values(p.fragment_const_buffers, pk_fragment_cb_count(p));
    }
};

} // namespace

// Skipped packets leave both the bound state and the record in the packet list untouched, so the
// next packet is compared with the last one that was drawn.
void submit_packets(Handle list, const Packet* packets, u32 count)
{
    PacketList* L = packet_list(list);
    if (L == nullptr || packets == nullptr)
        return;
    const Handle ch = L->command_list;
    CommandList* C = dx11::pk_list(ch);
    if (C == nullptr)
        return;
    // Every draw reads its constant buffers' entries and uploads the values of its own: both
    // are asked for some draws ahead, the values once their entry has come in.
    constexpr u32 EntriesAhead = 16, ValuesAhead = 6;
    const PkPrefetch prefetch;
    dx11::PkDrawCounts counts;
    for (u32 i = 0; i < count; ++i) {
        // The test keeps the look-ahead inside the array. With 20 packets, entries are hinted for
        // packets 16 to 19 and values for 6 to 19; a batch of six or fewer hints nothing.
        if (i + EntriesAhead < count)
            prefetch.entries(packets[i + EntriesAhead]);
        if (i + ValuesAhead < count)
            prefetch.values(packets[i + ValuesAhead]);
        const Packet& p = packets[i];
        // Comes before the checks, so an empty packet is not reported even when it lacks a
        // pipeline state.
        if (p.primitive_count == 0)
            continue;
        TARNEL_ASSERT_MSG(p.pipeline_state != InvalidHandle, "a packet must carry a pipeline state");
        if (p.pipeline_state == InvalidHandle)
            continue;
        if (p.flags & packetIncomplete) {
            say_draw_const_buffers_full();
            continue;
        }
        const Handle ds =
            p.depth_stencil_state != InvalidHandle ? p.depth_stencil_state : L->default_depth_stencil_state;
        const Handle ss = p.sampler_state != InvalidHandle ? p.sampler_state : L->default_sampler_state;
        if (p.marker != nullptr)
            dx11::begin_marker(ch, "%s", p.marker); // caller text is never a format
        // Skipping the call also keeps the strides found earlier. A change resets them, and the
        // stream loop further down fills them in again, so the two must stay in this order.
        if (p.pipeline_state != L->pipeline_state || p.layout_override != L->layout_override) {
            dx11::pk_set_pipeline_state(C, p.pipeline_state, p.layout_override);
            L->pipeline_state = p.pipeline_state;
            L->layout_override = p.layout_override;
        }
        if (ds != L->depth_stencil_state) {
            dx11::bind_depth_stencil_state(ds, C->context);
            L->depth_stencil_state = ds;
        }
        u32 cull = p.cull_mode;
        TARNEL_ASSERT(cull <= 2);
        if (cull > 2)
            cull = 1;
        if (cull != L->cull_mode) {
            // On a mirrored list front and back swap while "none" stays. The record keeps the
            // packet's own mode: a request for 1 sends 2 and stores 1, so the next packet with 1
            // sends nothing.
            u32 sent = cull;
            if (L->flags & PacketList::flagMirrored)
                sent = cull == 1 ? 2 : cull == 2 ? 1 : cull;
            dx11::pk_set_cull_mode(C, sent);
            L->cull_mode = cull;
        }
        if (ss != L->sampler_state) {
            dx11::bind_sampler_state(ss, C->context);
            L->sampler_state = ss;
        }
        const u32 streams = dx11::pk_clamped(p.stream_count, MaxPacketStreams);
        // Streams beyond the packet's count keep the buffers of earlier packets, and the draw
        // still binds as many as the pipeline reads.
        for (u32 s = 0; s < streams; ++s)
            dx11::pk_set_vertex_stream(C, p.streams[s], s);
        // A packet without indices leaves the previous index buffer in place, so a later indexed
        // packet with the same buffer needs no new bind.
        if (p.index_buffer != InvalidHandle)
            C->index_buffer = p.index_buffer;
        // The flag is only ever raised here, never lowered, so a change reported for one stage is
        // not lost when the other reports none.
        if (dx11::bind_const_buffers(p.vertex_const_buffers, pk_vertex_cb_count(p), C->updater_context, C->context,
                                     C->vertex_buffers))
            C->const_buffers_changed = true;
        if (dx11::bind_const_buffers(p.fragment_const_buffers, pk_fragment_cb_count(p), C->updater_context, C->context,
                                     C->fragment_buffers))
            C->const_buffers_changed = true;
        // A packet without a texture set draws with the textures already bound. Slots beyond a
        // set's count also keep their earlier textures.
        if (p.texture_set != L->texture_set && p.texture_set != InvalidHandle) {
            if (const TextureSet* set = texture_set(p.texture_set)) {
                const u32 n = dx11::pk_clamped(set->count, MaxTextureSetSlots);
                for (u32 t = 0; t < n; ++t) {
                    // A slot whose texture was destroyed under the set draws with none.
                    d3d::ShaderResourceView* none = nullptr;
                    // Cleared directly because set_texture ignores invalid handles and would leave
                    // the previous texture in the slot.
                    if (set->texture[t] == InvalidHandle)
                        C->context->set_ps_shader_resources(t, 1, &none);
                    else
                        dx11::set_texture(ch, t, set->texture[t]);
                }
                // Recorded only once the set was found, so one that does not resolve is looked up
                // again by the next packet that names it.
                L->texture_set = p.texture_set;
            }
        }
        // The rectangle is sent for every scissored packet without comparing it. The list flag
        // serves only to switch scissoring off once, at the first packet that does not want it.
        if (p.flags & packetScissor) {
            dx11::pk_set_scissor(C, p.scissor);
            L->flags |= PacketList::flagScissor;
        } else if (L->flags & PacketList::flagScissor) {
            const u32 none[4] = {0, 0, 0, 0};
            dx11::pk_set_scissor(C, none);
            L->flags &= u8(~PacketList::flagScissor);
        }
        if (p.flags & packetWireframe) {
            dx11::pk_set_fill_mode(C, 2);
            L->flags |= PacketList::flagWireframe;
        } else if (L->flags & PacketList::flagWireframe) {
            dx11::pk_set_fill_mode(C, 1);
            L->flags &= u8(~PacketList::flagWireframe);
        }
        // Decided by the packet and not by the command list, whose index buffer may be left over
        // from an earlier packet.
        const bool indexed = p.index_buffer != InvalidHandle;
        counts.count(p.primitive_type, p.primitive_count, indexed);
        // Zero instances means an ordinary draw; a count of 1 already takes the instanced path.
        if (p.instance_count == 0) {
            if (indexed)
                dx11::pk_draw_indexed(C, p.primitive_type, p.primitive_count, p.base_vertex, p.first_index);
            else
                dx11::pk_draw(C, p.primitive_type, p.primitive_count, p.base_vertex);
        } else if (indexed) {
            dx11::pk_draw_indexed_instanced(C, p.primitive_type, p.instance_count, p.primitive_count, p.base_vertex,
                                            p.first_index);
        } else {
            // Without indices the base vertex serves as the first vertex, and first_index is not
            // used.
            dx11::pk_draw_instanced(C, p.primitive_type, p.instance_count, p.primitive_count, p.base_vertex);
        }
        if (p.marker != nullptr)
            dx11::end_marker(ch);
    }
    counts.add_to_stats();
}

// A batch of one gets no look-ahead hints and updates the statistics on each call, so many packets
// are cheaper to submit together.
void submit_packet(Handle list, const Packet& packet)
{
    submit_packets(list, &packet, 1);
}

} // namespace tarnel::rhi
