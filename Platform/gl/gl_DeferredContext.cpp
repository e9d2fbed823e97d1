// Deferred contexts of the GL device: every call becomes a command of the list being recorded;
// uploads and slot arrays are copied into the list's payload at the call.
#include "Platform/gl/gl_Objects.h"

#include <cstring>
#include <new>

namespace tarnel::gl {

// Records device calls as commands for later replay and hands the finished recording over as a
// command list. Setters and draws go through add, which appends one cleared command; bulk data
// goes first through keep, and the command stores the byte offset it returns. Finishing moves both
// arrays into a list and gives the context the arrays of a spare one, so memory circulates between
// recordings. A released list returns to its context through take_back, or deletes itself once
// that context is gone. Commands hold bare pointers and no reference is counted here, so recorded
// objects must stay alive until the replay.
Command& GlDeferredContext::add(u32 op, const void* p0, const void* p1)
{
    // A list that has begun and has room takes the command in line; the first one and those
    // that find the list full go through add_grown.
    const u32 held = _commands.count();
    // An empty list goes to add_grown even when it has capacity, because that is where the size of
    // the previous recording is applied.
    const i32 at = held != 0 && held < _commands.capacity() ? _commands.append(1) : add_grown();
    // A failed append still has to return a reference, so callers fill in this shared command
    // without checking, and what they write never reaches the list.
    static Command lost;
    if (at < 0)
        return lost;
    // The reference is good only until the next add, since growing the array can move the
    // commands.
    Command& c = _commands.data()[at];
    c = Command{};
    c.op = op;
    c.p0 = p0;
    c.p1 = p1;
    return c;
}

i32 GlDeferredContext::add_grown()
{
    // The list grows by half again of what it holds: a frame of many draws records many commands.
    // A new list starts as large as the last one was, which the next frame's mostly is.
    const u32 held = _commands.count();
    // A failed reserve is not fatal: the append below still tries to get a smaller block.
    if (held == 0 && _commands.capacity() < _last_commands)
        _commands.reserve(_last_commands);
    // Holding 1000 commands gives a step of 500; holding 400 gives 256, because half would be only
    // 200. A negative result means no room could be had, which add tests for.
    return _commands.append(1, nullptr, held / 2 > 256 ? held / 2 : 256);
}

u32 GlDeferredContext::keep(const void* data, u32 size)
{
    // Payload entries start on 8-byte boundaries, so pointer arrays can be read in place.
    const u32 held = _payload.count();
    // Rounds up to a multiple of 8: 13 bytes held gives (13 + 7) & ~7 = 16. A 10-byte entry then
    // appends 16 + 10 - 13 = 13 bytes, three of padding and ten of data. The sum with size is done
    // in 64 bits so that a huge size cannot wrap and seem to fit.
    const u32 start = (held + 7u) & ~7u;
    // In line while the payload has room.
    if (u64(start) + size <= _payload.capacity() && _payload.append(start + size - held) >= 0) {
        // With null data the room is only set aside, and the caller writes its entry at the
        // returned offset.
        if (data != nullptr && size != 0)
            std::memcpy(_payload.data() + start, data, size);
        // An offset is returned, not a pointer, because later entries may move the payload.
        return start;
    }
    return keep_grown(data, size);
}

u32 GlDeferredContext::keep_grown(const void* data, u32 size)
{
    const u32 start = (_payload.count() + 7u) & ~7u;
    // The payload grows by half again too, not by each entry: a frame uploads once per draw.
    const u64 need = u64(start) + size;
    // Only the first entry of a recording gets here with a count of 0, so the size of the last
    // recording is reserved at most once per list.
    if (need > _payload.capacity() && _payload.count() == 0 && _last_payload > need)
        _payload.reserve(_last_payload);
    if (need > _payload.capacity()) {
        const u64 grown = u64(_payload.capacity()) + _payload.capacity() / 2;
        // The larger of the grown size and the needed size wins. From a capacity of 1000, a need
        // of 1200 reserves 1500, while a need of 1800 reserves 1800. Sizes are 32-bit, so a need
        // beyond that range is refused, and a growth beyond it falls back to the exact need.
        if (need > 0xFFFFFFFFu || !_payload.reserve(u32(grown > need && grown <= 0xFFFFFFFFu ? grown : need)))
            return 0;
    }
    if (!_payload.resize(u32(need)))
        return 0;
    if (data != nullptr && size != 0)
        std::memcpy(_payload.data() + start, data, size);
    return start;
}

// Mapping always fails on a deferred context, and the output is cleared so that no stale pointer
// is left in it. Data has to come in through update_subresource, which copies it at the call;
// unmap therefore has nothing to do.
d3d::Result GlDeferredContext::map(d3d::Resource* resource, u32 subresource, d3d::MapType type,
                                   d3d::MappedSubresource* out)
{
    (void)resource;
    (void)subresource;
    (void)type;
    if (out != nullptr)
        *out = d3d::MappedSubresource{};
    return d3d::ErrInvalidArg;
}

void GlDeferredContext::unmap(d3d::Resource* resource, u32 subresource)
{
    (void)resource;
    (void)subresource;
}

void GlDeferredContext::update_subresource(d3d::Resource* resource, u32 subresource, const d3d::Box* box,
                                           const void* data, u32 row_pitch, u32 depth_pitch)
{
    (void)depth_pitch;
    if (resource == nullptr || data == nullptr)
        return;
    // The size decides how many bytes are read from the caller's memory now, so it must be known
    // before anything is recorded.
    u32 size = 0;
    if (resource->kind() == d3d::ResourceKind::Buffer) {
        const u32 width = static_cast<GlBuffer*>(resource)->_desc.byte_width;
        // Buffers use only the left and right of the box, as byte positions. In a 256-byte buffer,
        // left 64 and right 128 copy 64 bytes; an empty, reversed or overlong range records
        // nothing.
        const u32 left = box != nullptr ? box->left : 0, right = box != nullptr ? box->right : width;
        if (left >= right || right > width)
            return;
        size = right - left;
    } else {
        auto* t = static_cast<GlTexture*>(resource);
        if (subresource >= t->subresource_count())
            return;
        // For textures the byte count depends on the row pitch, so data must be laid out with the
        // same pitch that is recorded in u[6].
        size = texture_update_bytes(t, subresource, box, row_pitch);
    }
    const u32 at = keep(data, size);
    Command& c = add(cmdUpdate, resource);
    c.u[0] = subresource;
    if (box != nullptr) {
        c.u[1] = box->left;
        c.u[2] = box->top;
        c.u[3] = box->right;
        c.u[4] = box->bottom;
        // Marks that u[1] to u[4] hold a box; without one this stays as the cleared command left
        // it.
        c.u[5] = 1;
    }
    c.u[6] = row_pitch;
    c.data = at;
    c.size = size;
}

void GlDeferredContext::copy_resource(d3d::Resource* dst, d3d::Resource* src)
{
    add(cmdCopy, dst, src);
}

void GlDeferredContext::set_input_layout(d3d::InputLayout* layout)
{
    add(cmdLayout, layout);
}

void GlDeferredContext::set_primitive_topology(d3d::PrimitiveTopology topology)
{
    add(cmdTopology).u[0] = u32(topology);
}

void GlDeferredContext::set_vertex_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers, const u32* strides,
                                           const u32* offsets)
{
    if (count > MaxVertexSlots)
        count = MaxVertexSlots;
    // Layout: count pointers, count strides, count offsets.
    const u32 at = keep(nullptr, count * u32(sizeof(void*) + 8));
    // Taken only after keep has returned, because keep may move the payload.
    u8* p = _payload.data() + at;
    // With two buffers and 8-byte pointers, the pointers lie at 0 and 8, the strides at 16 and 20
    // and the offsets at 24 and 28, 32 bytes in all. A missing array is recorded as nulls or
    // zeros.
    for (u32 i = 0; i < count; ++i) {
        d3d::Buffer* b = buffers != nullptr ? buffers[i] : nullptr;
        const u32 stride = strides != nullptr ? strides[i] : 0;
        const u32 offset = offsets != nullptr ? offsets[i] : 0;
        std::memcpy(p + i * sizeof(void*), &b, sizeof(void*));
        std::memcpy(p + count * sizeof(void*) + i * 4, &stride, 4);
        std::memcpy(p + count * (sizeof(void*) + 4) + i * 4, &offset, 4);
    }
    Command& c = add(cmdVertexBuffers);
    c.u[0] = first_slot;
    c.u[1] = count;
    c.data = at;
    c.size = count * u32(sizeof(void*) + 8);
}

void GlDeferredContext::set_index_buffer(d3d::Buffer* buffer, d3d::Format format, u32 offset)
{
    Command& c = add(cmdIndexBuffer, buffer);
    c.u[0] = u32(format);
    c.u[1] = offset;
}

void GlDeferredContext::set_vertex_shader(d3d::VertexShader* shader)
{
    add(cmdVertexShader, shader);
}
void GlDeferredContext::set_pixel_shader(d3d::PixelShader* shader)
{
    add(cmdPixelShader, shader);
}

// Records a call that takes a slot range and an array of count object pointers.
#define TARNEL_GL_RECORD_SLOTS(op, first, count, array, limit)                        \
    do {                                                                              \
        const u32 n = (count) < (limit) ? (count) : (limit);                          \
        const u32 bytes = n * u32(sizeof(void*));                                     \
        const u32 at = keep(nullptr, bytes);                                          \
        for (u32 i = 0; i < n; ++i) {                                                 \
            const void* o = (array) != nullptr ? (array)[i] : nullptr;                \
            std::memcpy(_payload.data() + at + i * sizeof(void*), &o, sizeof(void*)); \
        }                                                                             \
        Command& c = add(op);                                                         \
        c.u[0] = (first);                                                             \
        c.u[1] = n;                                                                   \
        c.data = at;                                                                  \
        c.size = bytes;                                                               \
    } while (0)

// Notes a stage's constant buffers as the replay will hold them; false when it holds them
// already, so the call need not be recorded (the replay would change nothing).
bool GlDeferredContext::note_buffers(d3d::Buffer* (&held)[MaxStageCbs], u32 first_slot, u32 count,
                                     d3d::Buffer* const* buffers)
{
    const u32 n = count < MaxStageCbs ? count : MaxStageCbs;
    bool changed = false;
    // The loop has no early exit, since each slot in range must be noted even after a difference
    // is found. With A and B held in slots 0 and 1, setting A and C returns true and the whole
    // range is recorded; setting A and C again returns false. Pointers are compared, not contents,
    // and slots past the limit are ignored.
    for (u32 i = 0; i < n && first_slot + i < MaxStageCbs; ++i) {
        d3d::Buffer* want = buffers != nullptr ? buffers[i] : nullptr;
        changed |= held[first_slot + i] != want;
        held[first_slot + i] = want;
    }
    return changed;
}

void GlDeferredContext::forget_buffers()
{
    // Null stands for an unbound slot, so binding null to a slot right after this counts as no
    // change and is not recorded.
    for (u32 i = 0; i < MaxStageCbs; ++i) {
        _vs_buffers[i] = nullptr;
        _ps_buffers[i] = nullptr;
    }
}

void GlDeferredContext::set_vs_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers)
{
    if (note_buffers(_vs_buffers, first_slot, count, buffers))
        TARNEL_GL_RECORD_SLOTS(cmdVsBuffers, first_slot, count, buffers, MaxStageCbs);
}

void GlDeferredContext::set_ps_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers)
{
    if (note_buffers(_ps_buffers, first_slot, count, buffers))
        TARNEL_GL_RECORD_SLOTS(cmdPsBuffers, first_slot, count, buffers, MaxStageCbs);
}

void GlDeferredContext::set_ps_shader_resources(u32 first_slot, u32 count, d3d::ShaderResourceView* const* views)
{
    // Views and samplers are not compared with earlier calls, so each call records a command.
    TARNEL_GL_RECORD_SLOTS(cmdViews, first_slot, count, views, MaxStageViews);
}

void GlDeferredContext::set_ps_samplers(u32 first_slot, u32 count, d3d::SamplerState* const* samplers)
{
    TARNEL_GL_RECORD_SLOTS(cmdSamplers, first_slot, count, samplers, MaxStageViews);
}

void GlDeferredContext::set_render_targets(u32 count, d3d::RenderTargetView* const* targets,
                                           d3d::DepthStencilView* depth)
{
    // The macro puts its second argument in u[0], here the count as the caller gave it, while u[1]
    // gets the count limited to MaxTargets.
    TARNEL_GL_RECORD_SLOTS(cmdTargets, count, count, targets, MaxTargets);
    _commands.back()->p0 = depth;
    // Replaces the unlimited count, so that u[0] agrees with the number of pointers stored in the
    // payload.
    _commands.back()->u[0] = _commands.back()->u[1];
}

#undef TARNEL_GL_RECORD_SLOTS

void GlDeferredContext::set_blend_state(d3d::BlendState* state, const f32 factor[4], u32 sample_mask)
{
    Command& c = add(cmdBlend, state);
    // No factor given means 1.0 in all four channels.
    for (u32 i = 0; i < 4; ++i)
        c.f[i] = factor != nullptr ? factor[i] : 1.0f;
    c.u[0] = sample_mask;
}

void GlDeferredContext::set_depth_stencil_state(d3d::DepthStencilState* state, u32 stencil_ref)
{
    add(cmdDepth, state).u[0] = stencil_ref;
}

void GlDeferredContext::set_rasterizer_state(d3d::RasterizerState* state)
{
    add(cmdRaster, state);
}

void GlDeferredContext::add_rects(u32 op, u32 count, const void* items, u32 item_size)
{
    // A null array is recorded as a count of zero with no payload bytes; a count that is too large
    // is cut to MaxViewports. Both viewports and scissor rectangles share this limit.
    if (count > MaxViewports || items == nullptr)
        count = items == nullptr ? 0 : MaxViewports;
    const u32 bytes = count * item_size;
    const u32 at = keep(items, bytes);
    Command& c = add(op);
    c.u[0] = count;
    c.data = at;
    c.size = bytes;
}

void GlDeferredContext::set_viewports(u32 count, const d3d::Viewport* viewports)
{
    add_rects(cmdViewports, count, viewports, u32(sizeof(d3d::Viewport)));
}

void GlDeferredContext::set_scissor_rects(u32 count, const d3d::Rect* rects)
{
    add_rects(cmdScissors, count, rects, u32(sizeof(d3d::Rect)));
}

void GlDeferredContext::clear_render_target(d3d::RenderTargetView* target, const f32 color[4])
{
    Command& c = add(cmdClearTarget, target);
    for (u32 i = 0; i < 4; ++i)
        c.f[i] = color != nullptr ? color[i] : 0.0f;
}

void GlDeferredContext::clear_depth_stencil(d3d::DepthStencilView* depth, u32 clear_flags, f32 depth_value, u8 stencil)
{
    Command& c = add(cmdClearDepth, depth);
    c.u[0] = clear_flags;
    c.u[1] = stencil;
    c.f[0] = depth_value;
}

void GlDeferredContext::draw(u32 vertex_count, u32 first_vertex)
{
    Command& c = add(cmdDraw);
    c.u[0] = vertex_count;
    c.u[1] = first_vertex;
}

void GlDeferredContext::draw_instanced(u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance)
{
    Command& c = add(cmdDrawInstanced);
    c.u[0] = vertex_count;
    c.u[1] = instance_count;
    c.u[2] = first_vertex;
    c.u[3] = first_instance;
}

void GlDeferredContext::draw_indexed(u32 index_count, u32 first_index, i32 base_vertex)
{
    // Recorded as one instance starting at instance 0, so both indexed draws share a single
    // command kind.
    draw_indexed_instanced(index_count, 1, first_index, base_vertex, 0);
}

void GlDeferredContext::draw_indexed_instanced(u32 index_count, u32 instance_count, u32 first_index, i32 base_vertex,
                                               u32 first_instance)
{
    Command& c = add(cmdDrawIndexed);
    c.u[0] = index_count;
    c.u[1] = instance_count;
    c.u[2] = first_index;
    // The sign survives the cast as a bit pattern: -4 is stored as 0xFFFFFFFC and gives -4 again
    // when converted back to i32.
    c.u[3] = u32(base_vertex);
    c.u[4] = first_instance;
}

void GlDeferredContext::generate_mips(d3d::ShaderResourceView* view)
{
    add(cmdGenerateMips, view);
}

void GlDeferredContext::clear_state()
{
    add(cmdClearState);
    // Without this, binding the same constant buffer again after the clear would look unchanged
    // and be skipped, leaving the slot empty in the replay.
    forget_buffers();
}

d3d::Result GlDeferredContext::finish_command_list(bool restore_state, d3d::CommandList** out)
{
    (void)restore_state; // recording keeps no bindings to restore
    if (out == nullptr)
        return d3d::ErrInvalidArg;
    *out = nullptr;
    GlCommandList* list = _spare;
    // Cleared at once, because the list now belongs to this call and may be deleted below; the
    // destructor would otherwise delete it a second time.
    _spare = nullptr;
    if (list == nullptr)
        list = new (std::nothrow) GlCommandList;
    // Lists handed out are tracked in _out so that the destructor can detach them. On failure the
    // recorded commands and payload stay in the context, as nothing has been moved yet.
    if (list == nullptr || _out.push_back(list, 4) < 0) {
        delete list;
        return d3d::ErrOutOfMemory;
    }
    // Read before the arrays are moved out below; add_grown and keep_grown size the next recording
    // by these counts.
    _last_commands = _commands.count();
    _last_payload = _payload.count();
    // The spare's blocks (empty, or none for a new list) take the next recording.
    Array<Command> commands = static_cast<Array<Command>&&>(list->commands);
    Array<u8> payload = static_cast<Array<u8>&&>(list->payload);
    list->commands = static_cast<Array<Command>&&>(_commands);
    list->payload = static_cast<Array<u8>&&>(_payload);
    // Lets release find its way back to this context.
    list->origin = this;
    _commands = static_cast<Array<Command>&&>(commands);
    _payload = static_cast<Array<u8>&&>(payload);
    _commands.clear();
    _payload.clear();
    // A list's replay starts with nothing bound.
    forget_buffers();
    *out = list;
    return d3d::Ok;
}

void GlDeferredContext::take_back(GlCommandList* list)
{
    // The list leaves _out first, whether it is kept or deleted, so the destructor never touches a
    // deleted list. No lock is taken here, so releasing a list must not overlap with finishing one
    // on the same context.
    GlCommandList** at = _out.find(list);
    if (at != _out.end())
        _out.erase(at);
    list->origin = nullptr;
    // One spare is enough for a list that is finished and released in turn. If two lists are out,
    // the first one released becomes the spare and the second is deleted.
    if (_spare != nullptr) {
        delete list;
        return;
    }
    list->commands.clear();
    list->payload.clear();
    _spare = list;
}

GlDeferredContext::~GlDeferredContext()
{
    // Lists may outlive the context; with no origin, their release deletes them and does not call
    // into a destroyed object.
    for (GlCommandList* list : _out)
        list->origin = nullptr;
    delete _spare;
}

void GlCommandList::release()
{
    // Either way the caller must not use the list afterwards: it may be deleted, or emptied and
    // filled again by a later recording.
    if (origin != nullptr)
        origin->take_back(this);
    else
        delete this;
}

void GlDeferredContext::execute_command_list(d3d::CommandList* list, bool restore_state)
{
    (void)list;
    (void)restore_state; // lists run on the immediate context only
}

} // namespace tarnel::gl
