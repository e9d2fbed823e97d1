// The immediate context of the GL device: bindings kept as device objects and handed to GL
// before each draw, uploads, reads and copies, clears and the replay of command lists.
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Platform/gl/gl_Objects.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace tarnel::gl {
namespace {

// Turns Direct3D-style calls into OpenGL calls. The setters store pointers and values in _state
// and raise bits of _dirty; flush, run by the draws, sends the raised groups to GL and skips much
// of what the applied records say GL already holds. A constant-buffer write may go to a mapped
// ring instead of the buffer itself, and such a buffer must be settled into its own storage before
// its slice is reused or that storage is used directly. Clears, fills and window blits change GL
// state outside _state, so they raise the matching bits for the next flush.
GLenum gl_ctx_blend(d3d::Blend b)
{
    switch (b) {
    case d3d::Blend::Zero: return GL_ZERO;
    case d3d::Blend::One: return GL_ONE;
    case d3d::Blend::SrcColor: return GL_SRC_COLOR;
    case d3d::Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case d3d::Blend::SrcAlpha: return GL_SRC_ALPHA;
    case d3d::Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case d3d::Blend::DestAlpha: return GL_DST_ALPHA;
    case d3d::Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case d3d::Blend::DestColor: return GL_DST_COLOR;
    case d3d::Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    }
    // A value that matches no case blends as One, so the caller still hands GL a valid factor.
    return GL_ONE;
}

GLenum gl_ctx_blend_op(d3d::BlendOp op)
{
    switch (op) {
    case d3d::BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case d3d::BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case d3d::BlendOp::Min: return GL_MIN;
    case d3d::BlendOp::Max: return GL_MAX;
    // Add and any unlisted value share this branch.
    default: return GL_FUNC_ADD;
    }
}

// The names cross over between the two APIs: Direct3D's saturating IncrSat is GL_INCR, which stays
// at 255 in an 8-bit stencil, while its plain Incr is GL_INCR_WRAP, which goes from 255 to 0. The
// decrements pair up the same way at 0.
GLenum gl_ctx_stencil_op(d3d::StencilOp op)
{
    switch (op) {
    case d3d::StencilOp::Zero: return GL_ZERO;
    case d3d::StencilOp::Replace: return GL_REPLACE;
    case d3d::StencilOp::IncrSat: return GL_INCR;
    case d3d::StencilOp::DecrSat: return GL_DECR;
    case d3d::StencilOp::Invert: return GL_INVERT;
    case d3d::StencilOp::Incr: return GL_INCR_WRAP;
    case d3d::StencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// The result goes straight into the draw call, which is why the topology has no dirty bit.
// Triangle lists and unlisted values both come out as GL_TRIANGLES.
GLenum gl_ctx_topology(d3d::PrimitiveTopology t)
{
    switch (t) {
    case d3d::PrimitiveTopology::PointList: return GL_POINTS;
    case d3d::PrimitiveTopology::LineList: return GL_LINES;
    case d3d::PrimitiveTopology::LineStrip: return GL_LINE_STRIP;
    case d3d::PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;
    }
}

// The level and slice of a subresource of a texture.
struct GlSub {
    u32 level;
    u32 layer;
};

// Subresources are numbered mip by mip within a slice, then slice by slice. With 5 mip levels,
// subresource 7 is level 7 % 5 = 2 of layer 7 / 5 = 1. The texture's mip_levels must not be 0, and
// the result is not checked against the array size, so callers compare with subresource_count()
// first.
GlSub gl_ctx_sub(const GlTexture* t, u32 subresource)
{
    return GlSub{subresource % t->_desc.mip_levels, subresource / t->_desc.mip_levels};
}

// A format with stencil has to sit on the combined attachment point, or its stencil part would not
// be attached. Callers detach the combined point first, so a stencil left by the previous view
// does not stay behind a depth-only one.
GLenum gl_ctx_depth_attachment(const GlTexture* t)
{
    return t->format->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// A null texture detaches whatever is there, and level and layer are then ignored. A layer of 0 or
// more attaches that single slice; a negative layer attaches the level as a whole.
void gl_ctx_attach(GLuint fbo, GLenum attachment, const GlTexture* t, u32 level, i32 layer)
{
    if (t == nullptr)
        api.NamedFramebufferTexture(fbo, attachment, 0, 0);
    else if (layer >= 0)
        api.NamedFramebufferTextureLayer(fbo, attachment, t->name, GLint(level), layer);
    else
        api.NamedFramebufferTexture(fbo, attachment, t->name, GLint(level));
}

// Stores count bindings from first_slot on (null when src is null), dropping slots past N.
template <typename T, typename Src, u32 N>
bool gl_ctx_bind_slots(T* (&slots)[N], u32 first_slot, u32 count, Src* const* src)
{
    // The result tells the setter whether to raise its dirty bit, so each slot is compared before
    // it is overwritten. With N = 4, first_slot = 3 and count = 3, slot 3 is stored and the other
    // two are dropped.
    bool changed = false;
    for (u32 i = 0; i < count && first_slot + i < N; ++i) {
        T* want = src != nullptr ? static_cast<T*>(src[i]) : nullptr;
        changed |= slots[first_slot + i] != want;
        slots[first_slot + i] = want;
    }
    return changed;
}

// The fill of a wide colour target: one triangle over the whole viewport in the colour of a
// uniform block bound past the stages' constant buffers, so no binding of theirs is disturbed.
constexpr u32 FillColourBinding = FragmentCbBindingBase + MaxStageCbs;

// The std140 block is a single vec4, so it matches the 16 bytes of colour that fill_target
// uploads. Output location 0 is the one colour attachment of _clear_fbo. The program reads no
// input from the vertex stage.
const char kFillFragmentProgram[] = R"(#version 450
layout(std140, binding = 16) uniform FillColour { vec4 colour; };
layout(location = 0) out vec4 target;
void main() { target = colour; }
)";
static_assert(FillColourBinding == 16, "the fill program names its uniform block's binding");

// The buffer's contents are changed by other than a CPU write: its CPU copy no longer holds them.
void gl_ctx_forget_cpu_copy(GlBuffer* b)
{
    // Deleting a null pointer does nothing, so callers need not test for a copy. The pointer is
    // cleared because ring_write and update_subresource take a non-null one as proof that the copy
    // is current.
    delete[] b->cpu_copy;
    b->cpu_copy = nullptr;
}

} // namespace

// Counts the bytes an update reads from the caller's memory. The last row is counted without its
// padding, so a source that ends right after its last texel is not overrun: two rows of 12 bytes
// at a pitch of 16 need (2 - 1) * 16 + 12 = 28 bytes, not 32. Zero rows give 0, which also keeps
// rows - 1 from wrapping around.
u32 texture_update_bytes(const GlTexture* texture, u32 subresource, const d3d::Box* box, u32 row_pitch)
{
    const GlSub sub = gl_ctx_sub(texture, subresource);
    const u32 height = box != nullptr ? box->bottom - box->top : texture->level_height(sub.level);
    const u32 rows = row_count(*texture->format, height);
    const u32 width = box != nullptr ? box->right - box->left : texture->level_width(sub.level);
    const u32 tight = row_bytes(*texture->format, width);
    return rows == 0 ? 0 : (rows - 1) * row_pitch + tight;
}

GlImmediateContext::GlImmediateContext() = default;

// Each name is tested because init can stop part way and because the ring and the fill objects
// exist only in some configurations. The context's GL must still be usable while this runs.
GlImmediateContext::~GlImmediateContext()
{
    if (_draw_fbo != 0)
        api.DeleteFramebuffers(1, &_draw_fbo);
    if (_clear_fbo != 0)
        api.DeleteFramebuffers(1, &_clear_fbo);
    if (_read_fbo != 0)
        api.DeleteFramebuffers(1, &_read_fbo);
    if (_pipeline != 0)
        api.DeleteProgramPipelines(1, &_pipeline);
    if (_empty_vao != 0)
        api.DeleteVertexArrays(1, &_empty_vao);
    if (_fill_vs != 0)
        api.DeleteProgram(_fill_vs);
    if (_fill_fs != 0)
        api.DeleteProgram(_fill_fs);
    if (_fill_colour != 0)
        api.DeleteBuffers(1, &_fill_colour);
    // The pending fences lie in a circular array, so the walk starts at the oldest one and wraps.
    // With 4 slots, first = 3 and count = 2, slots 3 and 0 are deleted.
    for (u32 i = 0; i < _ring_fence_count; ++i)
        api.DeleteSync(_ring_fences[(_ring_fence_first + i) % RingFenceSlots].sync);
    if (_ring != 0) {
        api.UnmapNamedBuffer(_ring);
        api.DeleteBuffers(1, &_ring);
    }
}

// Must succeed before anything else is called. It creates the objects the other methods use, sets
// the GL state that stays the same for the context's life, and chooses how constant buffers are
// written. It ends with every group dirty, so the first draw sends the whole state. A missing ring
// is not a failure, but a GL error still recorded at the end is.
bool GlImmediateContext::init(ConstantWrites writes)
{
    api.CreateFramebuffers(1, &_draw_fbo);
    api.CreateFramebuffers(1, &_clear_fbo);
    api.CreateFramebuffers(1, &_read_fbo);
    api.CreateProgramPipelines(1, &_pipeline);
    api.CreateVertexArrays(1, &_empty_vao);
    if (_draw_fbo == 0 || _clear_fbo == 0 || _read_fbo == 0 || _pipeline == 0 || _empty_vao == 0)
        return false;
    // Direct3D's conventions: top-left origin, depth 0..1, clockwise front faces.
    api.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    api.FrontFace(GL_CW);
    // Rows are uploaded and read back tightly packed. GL's default alignment of 4 would expect
    // padding after a row of, for example, 3 one-byte texels and would read from the wrong place.
    api.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    api.PixelStorei(GL_PACK_ALIGNMENT, 1);
    api.Enable(GL_FRAMEBUFFER_SRGB);
    api.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    api.BindProgramPipeline(_pipeline);
    // Only a software rasterizer fills wide targets texel by texel; a GPU clears them faster than
    // it draws over them, so there the clear stays GL's.
    const char* renderer = reinterpret_cast<const char*>(api.GetString(GL_RENDERER));
    const bool software = d3d::is_software_adapter(renderer);
    // Its programs are built at the first such fill: the driver's first compile in a process sets
    // up its compiler (some 10 ms), which a start that reads every other program from the program
    // cache would otherwise pay before its first frame.
    _fill_wanted = software;
    // The constant-buffer ring; without it every write goes to the buffer's own storage. A
    // software rasterizer runs each draw's vertex stage and copies its fragment constants while
    // the draw call runs, so a buffer rewritten in place is read by no earlier draw; there a
    // binding changed at every draw costs more (each stage's constants are set again and the
    // fragment state is stored anew per draw) than the write in place (gl_Device.h).
    if (writes == ConstantWrites::InPlace || (writes == ConstantWrites::Auto && software)) {
        _dirty = DirtyAll;
        return api.GetError() == GL_NO_ERROR;
    }
    GLint align = 0;
    api.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // The offset of a slice is rounded up with a bit mask, which works only for powers of two: 256
    // & 255 is 0 and passes, 48 & 47 is 32 and does not. A rejected value leaves _ring_align as it
    // was.
    if (align > 0 && (align & (align - 1)) == 0 && u32(align) <= 4096)
        _ring_align = u32(align);
    api.CreateBuffers(1, &_ring);
    if (_ring != 0) {
        // The persistent bit lets the ring stay mapped while GL reads from it. The mapping is not
        // coherent, so every write has to be flushed explicitly before a draw may read it, which
        // ring_write does.
        api.NamedBufferStorage(_ring, RingBytes, nullptr, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT);
        _ring_data = static_cast<u8*>(api.MapNamedBufferRange(
            _ring, 0, RingBytes, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
        if (_ring_data == nullptr) {
            log::warning("rhi.GL", "no persistently mapped constant ring: constant buffers are written in place\n");
            // With _ring back at 0 the rest of the class treats the ring as absent, and the
            // destructor does not unmap it.
            api.DeleteBuffers(1, &_ring);
            _ring = 0;
        }
    }
    _dirty = DirtyAll;
    return api.GetError() == GL_NO_ERROR;
}

// ---- the constant-buffer ring

void GlImmediateContext::ring_wait_oldest()
{
    // Needs at least one pending fence, since the slot is read without a test. Callers check
    // _ring_fence_count or know that the slots are full.
    RingFence& f = _ring_fences[_ring_fence_first];
    // Waits as long as the device needs: a slice still read must not be written.
    while (true) {
        // The timeout is in nanoseconds, so each try waits up to one second and a timeout simply
        // tries again. The flush bit submits the fence itself if it is still queued; without it
        // the wait might never end.
        const GLenum r = api.ClientWaitSync(f.sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED)
            break;
        // Anything but a timeout here means the wait itself failed. Finishing all GL work gives
        // the same guarantee, so the slice can still be released.
        if (r != GL_TIMEOUT_EXPIRED) {
            api.Finish();
            break;
        }
    }
    api.DeleteSync(f.sync);
    // All ring positions below the fence's end have now been read, so ring_reserve may hand them
    // out again. This has to be taken from f before the slot is reset.
    _ring_free_from = f.end;
    f = RingFence{};
    _ring_fence_first = (_ring_fence_first + 1) % RingFenceSlots;
    --_ring_fence_count;
}

// Finds room for one slice and returns its position in at. Positions are 64-bit and only grow; the
// place in memory is the position modulo RingBytes. This makes full and empty easy to tell apart,
// because the distance between _ring_free_from and the end of the slice is a plain subtraction. On
// false, _ring_head has not moved and the caller writes to the buffer's own storage.
bool GlImmediateContext::ring_reserve(u32 bytes, u64* at)
{
    // A single slice may take at most a quarter of the ring, so one large buffer cannot push out
    // nearly everything else.
    if (bytes == 0 || bytes > RingBytes / 4)
        return false;
    // Rounds up to the uniform offset alignment, which glBindBufferRange demands. With an
    // alignment of 256, a head of 100 becomes (100 + 255) & ~255 = 256, and a head of 256 stays.
    // The mask is widened to 64 bits so that it does not clear the upper half of the position.
    u64 p = (_ring_head + _ring_align - 1) & ~u64(_ring_align - 1);
    if (p % RingBytes + bytes > RingBytes)
        p += RingBytes - p % RingBytes; // a slice never wraps
    // The slice would reach into bytes from one lap earlier that the device may still read. Each
    // pass releases the oldest fenced stretch until the slice fits.
    while (p + bytes > _ring_free_from + RingBytes) {
        if (_ring_fence_count == 0) {
            // One frame wrote more than the ring holds: everything before now is fenced and waited for.
            fence_ring();
            // No fence could be made, so there is nothing to wait for, and the write falls back to
            // the buffer's own storage.
            if (_ring_fence_count == 0)
                return false;
        }
        ring_wait_oldest();
    }
    // The head moves past the skipped bytes as well, so alignment gaps and the unused end of a lap
    // are released together with the slices around them.
    _ring_head = p + bytes;
    *at = p;
    return true;
}

// Closes the stretch of the ring written since the last fence. It first moves every held buffer
// back to its own storage, then fences, so that waiting for the fence covers both the draws and
// those copies. ring_reserve calls it too when the ring runs full, so a buffer's ring_offset can
// change during a reservation.
void GlImmediateContext::fence_ring()
{
    // The copies are ordered before the fence, so no slice is reused before its buffer has its
    // values in its own storage.
    for (GlBuffer* b : _ring_held)
        ring_settle(b, false);
    _ring_held.clear();
    // Nothing was written since the newest fence, or since the free position when no fence is
    // pending. A further fence would use up a slot without releasing anything.
    if (_ring == 0 ||
        _ring_head == (_ring_fence_count > 0
                           ? _ring_fences[(_ring_fence_first + _ring_fence_count - 1) % RingFenceSlots].end
                           : _ring_free_from))
        return;
    // Waiting frees one slot and lowers the count, so the index of the new fence is worked out
    // after this and not before.
    if (_ring_fence_count == RingFenceSlots)
        ring_wait_oldest();
    GLsync sync = api.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (sync == nullptr) {
        // Without a sync object the only proof that the slices have been read is to finish all GL
        // work. The fences still pending keep their slots.
        api.Finish();
        _ring_free_from = _ring_head;
        return;
    }
    _ring_fences[(_ring_fence_first + _ring_fence_count) % RingFenceSlots] = RingFence{sync, _ring_head};
    ++_ring_fence_count;
}

// A constant buffer binds as its ring slice while its last write sits there. Only a binding
// that changed reaches GL: Mesa sets every stage's constant buffers again at each one.
void GlImmediateContext::bind_cb(u32 binding, const GlBuffer* b)
{
    // Three forms of binding are compared here: a slice of the ring with its offset and size, the
    // whole buffer with size 0, and no buffer. The size therefore also decides between the range
    // call and the base call below.
    BoundCb want;
    if (b != nullptr && b->ring_offset != GlBuffer::NoRing)
        want = BoundCb{_ring, b->ring_offset, b->_desc.byte_width};
    else if (b != nullptr)
        want = BoundCb{b->name, 0, 0};
    BoundCb& have = _bound_cb[binding];
    // A cleared valid flag forces the call even for equal values. forget clears it because a
    // deleted buffer's name can come back for a new buffer, which would look like the old binding.
    if (have.name == want.name && have.offset == want.offset && have.size == want.size && have.valid)
        return;
    if (want.size != 0)
        api.BindBufferRange(GL_UNIFORM_BUFFER, binding, want.name, GLintptr(want.offset), GLsizeiptr(want.size));
    else
        api.BindBufferBase(GL_UNIFORM_BUFFER, binding, want.name);
    want.valid = true;
    have = want;
}

// Moving a buffer into, within or out of the ring changes what must be bound although the pointers
// in _state stay equal, so the setters would not notice. Raising the bit here makes the next flush
// run bind_cb again.
void GlImmediateContext::mark_bound_buffer(const GlBuffer* b)
{
    for (u32 i = 0; i < MaxStageCbs; ++i)
        if (_state.vs_cb[i] == b || _state.ps_cb[i] == b)
            _dirty |= DirtyBuffers;
}

// A slice holds the whole buffer: a write of a part goes there only while the CPU copy of the
// buffer, made at its first whole write, holds the rest.
bool GlImmediateContext::ring_write(GlBuffer* b, u32 left, u32 right, const void* data)
{
    const u32 width = b->_desc.byte_width;
    if (!ring_takes(b, left, right))
        return false;
    if (b->cpu_copy == nullptr)
        b->cpu_copy = new (std::nothrow) u8[width];
    // From here data means the whole buffer, not just the changed part. Writing bytes 16 to 32 of
    // a 64-byte buffer updates those 16 in the copy, and all 64 go into the slice.
    if (b->cpu_copy != nullptr) {
        std::memcpy(b->cpu_copy + left, data, right - left);
        data = b->cpu_copy;
    }
    u64 at = 0;
    // The CPU copy already holds the new bytes if this fails. update_subresource then stores the
    // same bytes again, which changes nothing.
    if (!ring_reserve(width, &at))
        return false;
    const u32 offset = u32(at % RingBytes);
    std::memcpy(_ring_data + offset, data, width);
    // Needed because the ring is mapped with explicit flushing: the device is sure to see only
    // ranges that were flushed before the draw was issued.
    api.FlushMappedNamedBufferRange(_ring, GLintptr(offset), GLsizeiptr(width));
    // The test has to follow ring_reserve, which may have settled every held buffer, this one
    // included, and emptied the list. A buffer that still has a slice is already in the list and
    // must not enter it twice.
    if (b->ring_offset == GlBuffer::NoRing && _ring_held.push_back(b) < 0) {
        // Not held, it could not be settled before its slice is reused: its own storage takes it.
        api.NamedBufferSubData(b->name, 0, GLsizeiptr(width), data);
        return true;
    }
    b->ring_offset = offset;
    mark_bound_buffer(b);
    return true;
}

// Brings the last ring write into the buffer's own storage and ends the buffer's use of the ring.
// The copy runs on the GL side in command order, so draws issued earlier still read the slice
// while later ones bind the buffer itself. A buffer without a slice is left alone, so the call can
// be repeated. Pass drop as false when the caller clears _ring_held itself.
void GlImmediateContext::ring_settle(GlBuffer* b, bool drop)
{
    if (b->ring_offset == GlBuffer::NoRing)
        return;
    api.CopyNamedBufferSubData(_ring, b->name, GLintptr(b->ring_offset), 0, GLsizeiptr(b->_desc.byte_width));
    b->ring_offset = GlBuffer::NoRing;
    mark_bound_buffer(b);
    if (drop)
        ring_drop(b);
}

// Takes the object out of the list so that fence_ring does not touch it later. The last entry
// fills the gap, since the order of the list does not matter. The search can stop at the first hit
// because a buffer is entered only when it has no slice. An object that is not in the list changes
// nothing.
void GlImmediateContext::ring_drop(const d3d::Object* o)
{
    for (u32 i = 0; i < _ring_held.count(); ++i) {
        if (static_cast<const d3d::Object*>(_ring_held[i]) == o) {
            _ring_held[i] = _ring_held[_ring_held.count() - 1];
            _ring_held.resize(_ring_held.count() - 1);
            return;
        }
    }
}

// ---- resources

d3d::Result GlImmediateContext::map(d3d::Resource* resource, u32 subresource, d3d::MapType type,
                                    d3d::MappedSubresource* out)
{
    // Cleared before any check, so a failed map leaves a null pointer and not the values of an
    // earlier call.
    if (out != nullptr)
        *out = d3d::MappedSubresource{};
    if (resource == nullptr || out == nullptr)
        return d3d::ErrInvalidArg;
    if (resource->kind() == d3d::ResourceKind::Buffer) {
        auto* b = static_cast<GlBuffer*>(resource);
        // Both write modes that promise not to read old contents are limited to dynamic buffers.
        const bool discard = type == d3d::MapType::WriteDiscard || type == d3d::MapType::WriteNoOverwrite;
        if (subresource != 0 || b->mapped || (discard && b->_desc.usage != d3d::Usage::Dynamic))
            return d3d::ErrInvalidArg;
        if (b->_desc.usage != d3d::Usage::Dynamic && b->_desc.usage != d3d::Usage::Staging)
            return d3d::ErrInvalidArg;
        // The mapping shows the buffer's own storage, so a newer value in the ring has to arrive
        // there first. It also ends the slice's use, or later draws would keep binding it and miss
        // what is written through the pointer.
        ring_settle(b);
        // Writes through the pointer bypass the CPU copy. If it were kept, a later partial write
        // through the ring would bring old bytes back.
        if (type != d3d::MapType::Read)
            gl_ctx_forget_cpu_copy(b);
        GLbitfield access = 0;
        switch (type) {
        case d3d::MapType::Read: access = GL_MAP_READ_BIT; break;
        case d3d::MapType::Write: access = GL_MAP_WRITE_BIT; break;
        case d3d::MapType::ReadWrite: access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT; break;
        // Invalidating lets the driver hand out fresh memory instead of waiting for draws that
        // still read the old contents.
        case d3d::MapType::WriteDiscard: access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT; break;
        // GL does no waiting here, so the caller must keep away from the bytes that draws in
        // flight still read.
        case d3d::MapType::WriteNoOverwrite: access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT; break;
        }
        void* p = api.MapNamedBufferRange(b->name, 0, GLsizeiptr(b->_desc.byte_width), access);
        if (p == nullptr)
            return d3d::ErrFail;
        // While this is set, further maps, updates and copies of the buffer are refused. It is
        // raised after GL has returned a pointer, so a failed map leaves the buffer usable.
        b->mapped = true;
        out->data = p;
        out->row_pitch = b->_desc.byte_width;
        out->depth_pitch = b->_desc.byte_width;
        return d3d::Ok;
    }
    // A texture map makes no GL call. It returns a pointer into the texture's CPU memory, which
    // has tight rows, and the map type is not looked at. The mapped flag covers the whole texture,
    // so one subresource can be mapped at a time.
    auto* t = static_cast<GlTexture*>(resource);
    // Only staging textures live where the CPU can reach them.
    if (t->cpu == nullptr || t->mapped || subresource >= t->subresource_count())
        return d3d::ErrInvalidArg;
    const GlSub sub = gl_ctx_sub(t, subresource);
    t->mapped = true;
    out->data = t->cpu + t->subresource_offset(subresource);
    out->row_pitch = row_bytes(*t->format, t->level_width(sub.level));
    out->depth_pitch = t->level_bytes(sub.level);
    return d3d::Ok;
}

void GlImmediateContext::unmap(d3d::Resource* resource, u32 subresource)
{
    (void)subresource;
    if (resource == nullptr)
        return;
    if (resource->kind() == d3d::ResourceKind::Buffer) {
        auto* b = static_cast<GlBuffer*>(resource);
        // An unmap without a matching map makes no GL call and is harmless.
        if (b->mapped)
            api.UnmapNamedBuffer(b->name);
        b->mapped = false;
        return;
    }
    static_cast<GlTexture*>(resource)->mapped = false;
}

// For a buffer the box is a byte range from left to right; for a texture it is a rectangle of one
// subresource, and a null box means all of it. Invalid ranges are dropped silently, as there is no
// result to return. The caller's memory must hold texture_update_bytes bytes for a texture; it may
// be reused as soon as this returns.
void GlImmediateContext::update_subresource(d3d::Resource* resource, u32 subresource, const d3d::Box* box,
                                            const void* data, u32 row_pitch, u32 depth_pitch)
{
    (void)depth_pitch;
    if (resource == nullptr || data == nullptr)
        return;
    if (resource->kind() == d3d::ResourceKind::Buffer) {
        auto* b = static_cast<GlBuffer*>(resource);
        const u32 left = box != nullptr ? box->left : 0;
        const u32 right = box != nullptr ? box->right : b->_desc.byte_width;
        if (subresource != 0 || left >= right || right > b->_desc.byte_width || b->mapped)
            return;
        // Asked in line first: most writes the ring does not take are parts of per-draw buffers.
        if ((b->_desc.bind_flags & d3d::BindConstantBuffer) != 0 && ring_takes(b, left, right) &&
            ring_write(b, left, right, data))
            return;
        // The older contents have to reach the buffer's storage before the new bytes do. In the
        // other order the copy from the ring would overwrite them, and without it draws would go
        // on binding the old slice.
        if (b->ring_offset != GlBuffer::NoRing)
            ring_settle(b);
        // An existing copy must follow writes that miss the ring as well, because the next ring
        // write sends the whole copy.
        if (b->cpu_copy != nullptr)
            std::memcpy(b->cpu_copy + left, data, right - left);
        api.NamedBufferSubData(b->name, GLintptr(left), GLsizeiptr(right - left), data);
        return;
    }
    auto* t = static_cast<GlTexture*>(resource);
    if (subresource >= t->subresource_count())
        return;
    const GlSub sub = gl_ctx_sub(t, subresource);
    const u32 lw = t->level_width(sub.level), lh = t->level_height(sub.level);
    u32 x = 0, y = 0, w = lw, h = lh;
    if (box != nullptr) {
        if (box->left >= box->right || box->top >= box->bottom || box->right > lw || box->bottom > lh)
            return;
        x = box->left;
        y = box->top;
        w = box->right - box->left;
        h = box->bottom - box->top;
    }
    const TextureFormat& f = *t->format;
    // A box must start on a 4-texel boundary and may end off one only at the edge of the level.
    // For a level 10 texels wide, left 8 and right 10 pass because 8 + 2 is the level's width,
    // while left 4 and right 6 are refused.
    if (f.block_bytes != 0 && ((x | y) % 4 != 0 || (w % 4 != 0 && x + w != lw) || (h % 4 != 0 && y + h != lh)))
        return; // block-compressed updates cover whole blocks
    const u32 tight = row_bytes(f, w);
    const u32 rows = row_count(f, h);
    // A pitch shorter than a row would make rows overlap, so the update is dropped, even one with
    // a single row.
    if (row_pitch < tight)
        return;
    if (t->cpu != nullptr) {
        // A staging texture keeps tight rows of whole levels.
        const u32 level_pitch = row_bytes(f, lw);
        u8* dst = t->cpu + t->subresource_offset(subresource);
        // Finds the first byte of the box, counting in blocks for compressed formats. With 16-byte
        // blocks and a level pitch of 128, x = 8 and y = 4 give 1 * 128 + 2 * 16 = 160.
        dst +=
            f.block_bytes != 0 ? (y / 4) * level_pitch + (x / 4) * f.block_bytes : y * level_pitch + x * f.texel_bytes;
        for (u32 r = 0; r < rows; ++r)
            std::memcpy(dst + r * level_pitch, static_cast<const u8*>(data) + size_t(r) * row_pitch, tight);
        return;
    }
    // GL reads tight rows here; longer source rows are packed first.
    const void* src = data;
    u8* packed = nullptr;
    // A single row has no padding in front of a next one, so it can be passed as it is whatever
    // its pitch.
    if (row_pitch != tight && rows > 1) {
        packed = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(tight) * rows));
        // Without temporary memory the update is dropped and the texture keeps its old contents.
        if (packed == nullptr)
            return;
        for (u32 r = 0; r < rows; ++r)
            std::memcpy(packed + size_t(r) * tight, static_cast<const u8*>(data) + size_t(r) * row_pitch, tight);
        src = packed;
    }
    // Array and cube targets take the slice as the z offset of a 3D upload with a depth of 1. A
    // plain 2D texture needs the 2D call.
    const bool layered = t->target != GL_TEXTURE_2D;
    const GLsizei bytes = GLsizei(tight * rows);
    // Compressed uploads name the internal format and the exact byte count, where GL expects whole
    // blocks. Other formats are described by pixel format and type, and GL works out the size from
    // the unpack alignment of 1.
    if (f.block_bytes != 0) {
        if (layered)
            api.CompressedTextureSubImage3D(t->name, GLint(sub.level), GLint(x), GLint(y), GLint(sub.layer), GLsizei(w),
                                            GLsizei(h), 1, f.internal_format, bytes, src);
        else
            api.CompressedTextureSubImage2D(t->name, GLint(sub.level), GLint(x), GLint(y), GLsizei(w), GLsizei(h),
                                            f.internal_format, bytes, src);
    } else {
        if (layered)
            api.TextureSubImage3D(t->name, GLint(sub.level), GLint(x), GLint(y), GLint(sub.layer), GLsizei(w),
                                  GLsizei(h), 1, f.pixel_format, f.pixel_type, src);
        else
            api.TextureSubImage2D(t->name, GLint(sub.level), GLint(x), GLint(y), GLsizei(w), GLsizei(h), f.pixel_format,
                                  f.pixel_type, src);
    }
    // GL has taken the bytes out of client memory by the time the upload call returns, so the
    // packed rows can go at once.
    if (packed != nullptr)
        mem::tmp_mem()->free(packed);
}

// Reads one whole subresource into out as tight rows. It needs a texture with a GL name and a
// destination of at least level_bytes; otherwise it returns false and writes nothing. The call
// returns once the data has arrived, so it waits for the drawing that produces it.
bool GlImmediateContext::read_subresource(GlTexture* t, u32 subresource, void* out, u32 size)
{
    if (t == nullptr || t->name == 0 || subresource >= t->subresource_count())
        return false;
    const GlSub sub = gl_ctx_sub(t, subresource);
    if (size < t->level_bytes(sub.level))
        return false;
    const GLsizei w = GLsizei(t->level_width(sub.level)), h = GLsizei(t->level_height(sub.level));
    const TextureFormat& f = *t->format;
    if (f.block_bytes != 0)
        api.GetCompressedTextureSubImage(t->name, GLint(sub.level), 0, 0, GLint(sub.layer), w, h, 1, GLsizei(size),
                                         out);
    else
        api.GetTextureSubImage(t->name, GLint(sub.level), 0, 0, GLint(sub.layer), w, h, 1, f.pixel_format, f.pixel_type,
                               GLsizei(size), out);
    return api.GetError() == GL_NO_ERROR;
}

// Copies a whole resource and does nothing when the two do not match in kind, size or layout.
// Textures can live in GL or, for staging ones, in CPU memory, so there are four paths depending
// on which side has a cpu pointer.
void GlImmediateContext::copy_resource(d3d::Resource* dst, d3d::Resource* src)
{
    if (dst == nullptr || src == nullptr || dst == src || dst->kind() != src->kind())
        return;
    if (dst->kind() == d3d::ResourceKind::Buffer) {
        auto* d = static_cast<GlBuffer*>(dst);
        auto* s = static_cast<GlBuffer*>(src);
        if (d->_desc.byte_width != s->_desc.byte_width || d->mapped || s->mapped)
            return;
        // The source's newest contents may still be in the ring, and the copy reads its own
        // storage. The destination is settled as well, since otherwise draws would keep binding
        // its old slice and a later settle would write that slice over the copied bytes.
        ring_settle(s);
        ring_settle(d);
        gl_ctx_forget_cpu_copy(d);
        api.CopyNamedBufferSubData(s->name, d->name, 0, 0, GLsizeiptr(s->_desc.byte_width));
        return;
    }
    auto* d = static_cast<GlTexture*>(dst);
    auto* s = static_cast<GlTexture*>(src);
    // The check below compares the bytes of a 4-texel row, a width that is also one block, so
    // compressed and plain formats can be measured alike. Texels of 4 bytes give 16 and texels of
    // 2 bytes give 8, so those two do not copy.
    const d3d::Texture2DDesc& dd = d->_desc;
    const d3d::Texture2DDesc& sd = s->_desc;
    // Direct3D copies only between textures of one shape and format class.
    if (dd.width != sd.width || dd.height != sd.height || dd.mip_levels != sd.mip_levels ||
        dd.array_size != sd.array_size || d->format->internal_format == 0 ||
        row_bytes(*d->format, 4) != row_bytes(*s->format, 4) || d->mapped || s->mapped)
        return;
    const u32 n = d->subresource_count();
    if (d->cpu != nullptr && s->cpu != nullptr) {
        std::memcpy(d->cpu, s->cpu, d->cpu_size);
    } else if (d->cpu != nullptr) {
        // The destination's offsets and level sizes describe the tight layout read_subresource
        // produces, so each subresource lands where map will later point.
        for (u32 i = 0; i < n; ++i)
            read_subresource(s, i, d->cpu + d->subresource_offset(i), d->level_bytes(gl_ctx_sub(d, i).level));
    } else if (s->cpu != nullptr) {
        for (u32 i = 0; i < n; ++i) {
            const GlSub sub = gl_ctx_sub(s, i);
            update_subresource(d, i, nullptr, s->cpu + s->subresource_offset(i),
                               row_bytes(*s->format, s->level_width(sub.level)), 0);
        }
    } else {
        // One call per level moves every array slice, because the copy's depth is the array size.
        for (u32 l = 0; l < dd.mip_levels; ++l)
            api.CopyImageSubData(s->name, s->target, GLint(l), 0, 0, 0, d->name, d->target, GLint(l), 0, 0, 0,
                                 GLsizei(s->level_width(l)), GLsizei(s->level_height(l)), GLsizei(sd.array_size));
    }
}

// ---- bindings

// A setter marks its group dirty only when a binding changes: what a group holds in _state is
// what GL holds while the group is clean, and a packet sets mostly what the one before it did.
void GlImmediateContext::set_input_layout(d3d::InputLayout* layout)
{
    if (_state.layout == static_cast<GlInputLayout*>(layout))
        return;
    _state.layout = static_cast<GlInputLayout*>(layout);
    _dirty |= DirtyVertex;
}

void GlImmediateContext::set_primitive_topology(d3d::PrimitiveTopology topology)
{
    // No dirty bit is needed, as each draw passes the stored topology to GL itself.
    _state.topology = topology;
}

// Missing arrays count as null buffers and zero strides and offsets, so a call with three null
// pointers unbinds the range. Slots outside the range keep their bindings and slots past
// MaxVertexSlots are ignored.
void GlImmediateContext::set_vertex_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers, const u32* strides,
                                            const u32* offsets)
{
    bool changed = false;
    for (u32 i = 0; i < count && first_slot + i < MaxVertexSlots; ++i) {
        ContextState::VertexBinding& v = _state.vertex[first_slot + i];
        const ContextState::VertexBinding want{buffers != nullptr ? static_cast<GlBuffer*>(buffers[i]) : nullptr,
                                               strides != nullptr ? strides[i] : 0,
                                               offsets != nullptr ? offsets[i] : 0};
        changed |= v.buffer != want.buffer || v.stride != want.stride || v.offset != want.offset;
        v = want;
    }
    if (changed)
        _dirty |= DirtyVertex;
}

// Shares its dirty bit with the vertex buffers because GL keeps the element buffer in the vertex
// array object. Format and offset are used only when an indexed draw computes its start.
void GlImmediateContext::set_index_buffer(d3d::Buffer* buffer, d3d::Format format, u32 offset)
{
    if (_state.index_buffer == static_cast<GlBuffer*>(buffer) && _state.index_format == format &&
        _state.index_offset == offset)
        return;
    _state.index_buffer = static_cast<GlBuffer*>(buffer);
    _state.index_format = format;
    _state.index_offset = offset;
    _dirty |= DirtyVertex;
}

void GlImmediateContext::set_vertex_shader(d3d::VertexShader* shader)
{
    if (_state.vs == static_cast<GlVertexShader*>(shader))
        return;
    _state.vs = static_cast<GlVertexShader*>(shader);
    _dirty |= DirtyProgram;
}

void GlImmediateContext::set_pixel_shader(d3d::PixelShader* shader)
{
    if (_state.ps == static_cast<GlPixelShader*>(shader))
        return;
    _state.ps = static_cast<GlPixelShader*>(shader);
    _dirty |= DirtyProgram;
}

void GlImmediateContext::set_vs_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers)
{
    if (gl_ctx_bind_slots(_state.vs_cb, first_slot, count, buffers))
        _dirty |= DirtyBuffers;
}

void GlImmediateContext::set_ps_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers)
{
    if (gl_ctx_bind_slots(_state.ps_cb, first_slot, count, buffers))
        _dirty |= DirtyBuffers;
}

void GlImmediateContext::set_ps_shader_resources(u32 first_slot, u32 count, d3d::ShaderResourceView* const* views)
{
    if (gl_ctx_bind_slots(_state.ps_srv, first_slot, count, views))
        _dirty |= DirtyTextures;
}

void GlImmediateContext::set_ps_samplers(u32 first_slot, u32 count, d3d::SamplerState* const* samplers)
{
    if (gl_ctx_bind_slots(_state.ps_sampler, first_slot, count, samplers))
        _dirty |= DirtyTextures;
}

// Replaces the whole set: slots from count upwards become null, unlike the range setters above,
// which leave other slots alone. The bit is raised without a comparison, so every call has the
// framebuffer attached anew.
void GlImmediateContext::set_render_targets(u32 count, d3d::RenderTargetView* const* targets,
                                            d3d::DepthStencilView* depth)
{
    if (count > MaxTargets)
        count = MaxTargets;
    for (u32 i = 0; i < MaxTargets; ++i)
        _state.rtv[i] = i < count && targets != nullptr ? static_cast<GlRenderTargetView*>(targets[i]) : nullptr;
    _state.rtv_count = count;
    _state.dsv = static_cast<GlDepthStencilView*>(depth);
    _dirty |= DirtyTargets;
}

void GlImmediateContext::set_blend_state(d3d::BlendState* state, const f32 factor[4], u32 sample_mask)
{
    (void)sample_mask;
    bool changed = _state.blend != static_cast<GlBlendState*>(state);
    _state.blend = static_cast<GlBlendState*>(state);
    for (u32 i = 0; i < 4; ++i) {
        // A null factor means 1 for all four components. The factor is compared along with the
        // state object, since either can change alone.
        const f32 want = factor != nullptr ? factor[i] : 1.0f;
        changed |= _state.blend_factor[i] != want;
        _state.blend_factor[i] = want;
    }
    if (changed)
        _dirty |= DirtyBlend;
}

void GlImmediateContext::set_depth_stencil_state(d3d::DepthStencilState* state, u32 stencil_ref)
{
    if (_state.depth == static_cast<GlDepthStencilState*>(state) && _state.stencil_ref == stencil_ref)
        return;
    _state.depth = static_cast<GlDepthStencilState*>(state);
    _state.stencil_ref = stencil_ref;
    _dirty |= DirtyDepth;
}

void GlImmediateContext::set_rasterizer_state(d3d::RasterizerState* state)
{
    if (_state.raster == static_cast<GlRasterizerState*>(state))
        return;
    _state.raster = static_cast<GlRasterizerState*>(state);
    _dirty |= DirtyRaster;
}

// Extra viewports beyond MaxViewports are dropped. The array is read only for the ones that are
// kept, so a count of 0 needs no array.
void GlImmediateContext::set_viewports(u32 count, const d3d::Viewport* viewports)
{
    _state.viewport_count = count < MaxViewports ? count : MaxViewports;
    for (u32 i = 0; i < _state.viewport_count; ++i)
        _state.viewport[i] = viewports[i];
    _dirty |= DirtyViewports;
}

// Scissor rectangles share the viewports' bit, so changing either list has both sent again.
// Whether they take effect depends on the rasterizer state, which turns the scissor test on or
// off.
void GlImmediateContext::set_scissor_rects(u32 count, const d3d::Rect* rects)
{
    _state.scissor_count = count < MaxViewports ? count : MaxViewports;
    for (u32 i = 0; i < _state.scissor_count; ++i)
        _state.scissor[i] = rects[i];
    _dirty |= DirtyViewports;
}

// Has to be called when an object goes away, or _state and the ring list would keep pointers to
// it. Clearing the valid flags makes the next flush of those groups send its bindings even when
// names look equal, because a new object may carry the old name.
void GlImmediateContext::forget(const d3d::Object* o)
{
    // GL drops a deleted object's bindings and may hand its name out again.
    for (BoundCb& b : _bound_cb)
        b.valid = false;
    _applied_vertex.valid = false;
    for (AppliedUnit& u : _applied_unit)
        u.valid = false;
    ring_drop(o);
    ContextState& s = _state;
    // Compares as d3d::Object, the type in which the dying object arrives, and clears the slot
    // only on a match. The dirty bit makes the next flush send the empty binding.
    auto drop = [o, this](auto*& slot, u32 dirty) {
        if (slot != nullptr && static_cast<const d3d::Object*>(slot) == o) {
            slot = nullptr;
            _dirty |= dirty;
        }
    };
    drop(s.layout, DirtyVertex);
    for (ContextState::VertexBinding& v : s.vertex)
        drop(v.buffer, DirtyVertex);
    drop(s.index_buffer, DirtyVertex);
    drop(s.vs, DirtyProgram);
    drop(s.ps, DirtyProgram);
    for (u32 i = 0; i < MaxStageCbs; ++i) {
        drop(s.vs_cb[i], DirtyBuffers);
        drop(s.ps_cb[i], DirtyBuffers);
    }
    for (u32 i = 0; i < MaxStageViews; ++i) {
        drop(s.ps_srv[i], DirtyTextures);
        drop(s.ps_sampler[i], DirtyTextures);
    }
    for (u32 i = 0; i < MaxTargets; ++i)
        drop(s.rtv[i], DirtyTargets);
    drop(s.dsv, DirtyTargets);
    drop(s.blend, DirtyBlend);
    drop(s.depth, DirtyDepth);
    drop(s.raster, DirtyRaster);
}

// ---- applying the bindings

void GlImmediateContext::apply_targets()
{
    // All slots are visited, including the empty ones, so a target of an earlier pass does not
    // stay attached.
    for (u32 i = 0; i < MaxTargets; ++i) {
        const GlRenderTargetView* v = _state.rtv[i];
        gl_ctx_attach(_draw_fbo, GL_COLOR_ATTACHMENT0 + i, v ? v->texture : nullptr, v ? v->level : 0,
                      v ? v->layer : -1);
    }
    // The combined point is cleared before the new view is attached. Going from a depth-stencil
    // view to a depth-only one would otherwise leave the old stencil in place.
    api.NamedFramebufferTexture(_draw_fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    if (const GlDepthStencilView* d = _state.dsv)
        gl_ctx_attach(_draw_fbo, gl_ctx_depth_attachment(d->texture), d->texture, d->level, d->layer);
    GLenum buffers[MaxTargets];
    // Shader output i goes to colour attachment i, and an output without a target is discarded, so
    // gaps between targets are allowed.
    for (u32 i = 0; i < MaxTargets; ++i)
        buffers[i] = _state.rtv[i] != nullptr ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    api.NamedFramebufferDrawBuffers(_draw_fbo, MaxTargets, buffers);
    api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, _draw_fbo);
}

// Without a state object the values of a default BlendDesc apply, so a cleared context still has
// defined blending. The same holds for the depth and rasterizer states below.
void GlImmediateContext::apply_blend()
{
    static const d3d::BlendDesc defaults;
    const d3d::BlendDesc& d = _state.blend != nullptr ? _state.blend->desc : defaults;
    if (d.alpha_to_coverage)
        api.Enable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        api.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    for (u32 i = 0; i < MaxTargets; ++i) {
        // Unless blending is independent, target 0's settings are used for every target, and what
        // the other entries hold does not matter.
        const d3d::RenderTargetBlendDesc& t = d.independent_blend ? d.target[i] : d.target[0];
        if (t.blend_enable)
            api.Enablei(GL_BLEND, i);
        else
            api.Disablei(GL_BLEND, i);
        api.BlendFuncSeparatei(i, gl_ctx_blend(t.src), gl_ctx_blend(t.dest), gl_ctx_blend(t.src_alpha),
                               gl_ctx_blend(t.dest_alpha));
        api.BlendEquationSeparatei(i, gl_ctx_blend_op(t.op), gl_ctx_blend_op(t.op_alpha));
        // The write mask has one bit per channel from red at 1 to alpha at 8. A mask of 7 writes
        // the colour and keeps the alpha.
        api.ColorMaski(i, (t.write_mask & 1) != 0, (t.write_mask & 2) != 0, (t.write_mask & 4) != 0,
                       (t.write_mask & 8) != 0);
    }
    api.BlendColor(_state.blend_factor[0], _state.blend_factor[1], _state.blend_factor[2], _state.blend_factor[3]);
}

void GlImmediateContext::apply_depth()
{
    static const d3d::DepthStencilDesc defaults;
    const d3d::DepthStencilDesc& d = _state.depth != nullptr ? _state.depth->desc : defaults;
    if (d.depth_enable)
        api.Enable(GL_DEPTH_TEST);
    else
        api.Disable(GL_DEPTH_TEST);
    api.DepthMask(d.depth_write_mask == d3d::DepthWriteMask::All ? GL_TRUE : GL_FALSE);
    api.DepthFunc(compare_func(d.depth_func));
    if (d.stencil_enable)
        api.Enable(GL_STENCIL_TEST);
    else
        api.Disable(GL_STENCIL_TEST);
    // Only the low 8 bits count, matching an 8-bit stencil: a reference of 0x1FF is used as 0xFF.
    const GLint ref = GLint(_state.stencil_ref & 0xFF);
    // Direct3D's front face is the one GL calls front under glFrontFace(GL_CW).
    api.StencilFuncSeparate(GL_FRONT, compare_func(d.front.func), ref, d.stencil_read_mask);
    api.StencilFuncSeparate(GL_BACK, compare_func(d.back.func), ref, d.stencil_read_mask);
    api.StencilOpSeparate(GL_FRONT, gl_ctx_stencil_op(d.front.fail), gl_ctx_stencil_op(d.front.depth_fail),
                          gl_ctx_stencil_op(d.front.pass));
    api.StencilOpSeparate(GL_BACK, gl_ctx_stencil_op(d.back.fail), gl_ctx_stencil_op(d.back.depth_fail),
                          gl_ctx_stencil_op(d.back.pass));
    api.StencilMaskSeparate(GL_FRONT_AND_BACK, d.stencil_write_mask);
}

void GlImmediateContext::apply_raster()
{
    static const d3d::RasterizerDesc defaults;
    const d3d::RasterizerDesc& d = _state.raster != nullptr ? _state.raster->desc : defaults;
    if (d.cull == d3d::CullMode::None) {
        api.Disable(GL_CULL_FACE);
    } else {
        api.Enable(GL_CULL_FACE);
        api.CullFace(d.cull == d3d::CullMode::Front ? GL_FRONT : GL_BACK);
    }
    api.FrontFace(d.front_counter_clockwise ? GL_CCW : GL_CW);
    api.PolygonMode(GL_FRONT_AND_BACK, d.fill == d3d::FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (d.depth_bias != 0 || d.slope_scaled_depth_bias != 0.0f) {
        api.Enable(GL_POLYGON_OFFSET_FILL);
        // GL takes the slope factor first and the constant bias second.
        api.PolygonOffset(d.slope_scaled_depth_bias, f32(d.depth_bias));
    } else {
        api.Disable(GL_POLYGON_OFFSET_FILL);
    }
    // The two switches are opposites: turning depth clipping off means GL must clamp depth, so
    // geometry beyond the near or far plane is kept.
    if (d.depth_clip)
        api.Disable(GL_DEPTH_CLAMP);
    else
        api.Enable(GL_DEPTH_CLAMP);
    if (d.scissor)
        api.Enable(GL_SCISSOR_TEST);
    else
        api.Disable(GL_SCISSOR_TEST);
}

void GlImmediateContext::apply_viewports()
{
    for (u32 i = 0; i < _state.viewport_count; ++i) {
        const d3d::Viewport& v = _state.viewport[i];
        api.ViewportIndexedf(i, v.x, v.y, v.width, v.height);
        api.DepthRangeIndexed(i, v.min_depth, v.max_depth);
    }
    for (u32 i = 0; i < _state.scissor_count; ++i) {
        const d3d::Rect& r = _state.scissor[i];
        // GL wants a size where Direct3D stores the far edges: left 10 and right 110 become x = 10
        // and a width of 100.
        api.ScissorIndexed(i, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

// Sends the groups whose bit is raised and then clears all bits, which makes _state and GL agree.
// It returns false when no vertex shader is bound, and the caller must then skip the draw; the
// state has been applied all the same, so nothing is lost for the next one.
bool GlImmediateContext::flush()
{
    if (_dirty & DirtyTargets)
        apply_targets();
    if (_dirty & DirtyProgram) {
        api.BindProgramPipeline(_pipeline);
        // A program of 0 empties the stage, so a null pixel shader takes out the one of an earlier
        // draw, as in a depth-only pass.
        api.UseProgramStages(_pipeline, GL_VERTEX_SHADER_BIT, _state.vs != nullptr ? _state.vs->program : 0);
        api.UseProgramStages(_pipeline, GL_FRAGMENT_SHADER_BIT, _state.ps != nullptr ? _state.ps->program : 0);
    }
    if (_dirty & DirtyVertex) {
        // Only what differs from what the bound vertex array holds (all of it for another one).
        const GLuint vao = _state.layout != nullptr ? _state.layout->vao : _empty_vao;
        AppliedVertex& a = _applied_vertex;
        // A different vertex array has its own buffer bindings, about which the record says
        // nothing, so the record starts again. An invalid record is treated the same way even if
        // the name matches.
        if (!a.valid || a.vao != vao) {
            api.BindVertexArray(vao);
            a = AppliedVertex{};
            a.vao = vao;
        }
        for (u32 i = 0; i < MaxVertexSlots; ++i) {
            const ContextState::VertexBinding& v = _state.vertex[i];
            const AppliedVertex::Slot want{v.buffer != nullptr ? v.buffer->name : 0, v.offset, v.stride};
            AppliedVertex::Slot& have = a.slot[i];
            if (a.valid && have.name == want.name && have.offset == want.offset && have.stride == want.stride)
                continue;
            api.VertexArrayVertexBuffer(vao, i, want.name, GLintptr(want.offset), GLsizei(want.stride));
            have = want;
        }
        const GLuint element = _state.index_buffer != nullptr ? _state.index_buffer->name : 0;
        if (!a.valid || a.element != element)
            api.VertexArrayElementBuffer(vao, element);
        a.element = element;
        // Set last, because the slot loop and the element buffer test read it to decide whether
        // everything has to be sent.
        a.valid = true;
    }
    if (_dirty & DirtyBuffers) {
        for (u32 i = 0; i < MaxStageCbs; ++i) {
            // The two stages use separate ranges of GL's uniform bindings, the fragment stage's
            // starting at FragmentCbBindingBase. bind_cb leaves out the bindings that have not
            // changed, so visiting all slots costs little.
            bind_cb(i, _state.vs_cb[i]);
            bind_cb(FragmentCbBindingBase + i, _state.ps_cb[i]);
        }
    }
    // View and sampler of a unit are compared apart, as a change of one is often not a change of
    // the other.
    if (_dirty & DirtyTextures) {
        for (u32 i = 0; i < MaxStageViews; ++i) {
            const GLuint view = _state.ps_srv[i] != nullptr ? _state.ps_srv[i]->name : 0;
            const GLuint sampler = _state.ps_sampler[i] != nullptr ? _state.ps_sampler[i]->name : 0;
            AppliedUnit& have = _applied_unit[i];
            if (!have.valid || have.view != view)
                api.BindTextureUnit(i, view);
            if (!have.valid || have.sampler != sampler)
                api.BindSampler(i, sampler);
            have = AppliedUnit{view, sampler, true};
        }
    }
    if (_dirty & DirtyBlend)
        apply_blend();
    if (_dirty & DirtyDepth)
        apply_depth();
    if (_dirty & DirtyRaster)
        apply_raster();
    if (_dirty & DirtyViewports)
        apply_viewports();
    _dirty = 0;
    return _state.vs != nullptr;
}

// ---- clears and draws

void GlImmediateContext::clear_render_target(d3d::RenderTargetView* target, const f32 color[4])
{
    auto* v = static_cast<GlRenderTargetView*>(target);
    if (v == nullptr || color == nullptr)
        return;
    // Direct3D clears the whole view whatever the scissor and write masks say.
    gl_ctx_attach(_clear_fbo, GL_COLOR_ATTACHMENT0, v->texture, v->level, v->layer);
    // The clear framebuffer is shared with clear_depth_stencil, whose depth view may still be
    // attached. With another size or layout it could make the framebuffer incomplete.
    api.NamedFramebufferTexture(_clear_fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    api.NamedFramebufferDrawBuffers(_clear_fbo, 1, &buffer);
    // fill_target relies on _clear_fbo being set up with this view, so it has to come after the
    // attachment. When it declines, GL's own clear follows.
    if (fill_target(v, color))
        return;
    // GL's clears obey the scissor test and the colour mask, so both are opened here and given
    // back through the dirty bits. The draw framebuffer binding is not touched, so the targets
    // stay clean.
    api.Disable(GL_SCISSOR_TEST);
    api.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    api.ClearNamedFramebufferfv(_clear_fbo, GL_COLOR, 0, color);
    _dirty |= DirtyRaster | DirtyBlend;
}

// Mesa's software rasterizer clears float targets of 16-byte texels one texel-sized copy at a time, the
// slowest part of a frame with a wide shadow target; its drawn triangles write whole rows. The
// fill leaves every pipeline state it touches to be applied again before the next draw.
bool GlImmediateContext::fill_target(const GlRenderTargetView* v, const f32 color[4])
{
    // Only targets of four 32-bit floats qualify: 16 bytes per texel with GL_FLOAT as the type.
    if (v->texture->format->texel_bytes != 16 || v->texture->format->pixel_type != GL_FLOAT)
        return false;
    if (_fill_wanted) {
        // Lowered before the build, so a failed build is tried just once and later clears go
        // straight to GL.
        _fill_wanted = false;
        _fill_vs = build_stage_program(GL_VERTEX_SHADER, kFullViewTriangleProgram);
        _fill_fs = build_stage_program(GL_FRAGMENT_SHADER, kFillFragmentProgram);
        if (_fill_vs == 0 || _fill_fs == 0)
            log::warning("rhi.GL", "the fill program does not build: wide targets are cleared by GL\n");
        api.CreateBuffers(1, &_fill_colour);
        if (_fill_colour != 0)
            api.NamedBufferStorage(_fill_colour, 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
    }
    // This is also the way out on renderers where the fill was never wanted, because the programs
    // are never built there.
    if (_fill_vs == 0 || _fill_fs == 0 || _fill_colour == 0)
        return false;
    // Four floats make 16 bytes. The storage was created with the dynamic bit, without which GL
    // would refuse this write.
    api.NamedBufferSubData(_fill_colour, 0, 16, color);
    api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, _clear_fbo);
    api.BindProgramPipeline(_pipeline);
    api.UseProgramStages(_pipeline, GL_VERTEX_SHADER_BIT, _fill_vs);
    api.UseProgramStages(_pipeline, GL_FRAGMENT_SHADER_BIT, _fill_fs);
    api.BindVertexArray(_empty_vao);
    // The bound vertex array is no longer the recorded one. Without this the next flush could take
    // the old record as current and leave out the bind.
    _applied_vertex.valid = false;
    // This binding lies past those recorded in _bound_cb by flush, so no constant buffer has to be
    // bound again afterwards.
    api.BindBufferBase(GL_UNIFORM_BUFFER, FillColourBinding, _fill_colour);
    api.Disable(GL_SCISSOR_TEST);
    api.Disable(GL_CULL_FACE);
    api.Disable(GL_DEPTH_TEST);
    api.Disable(GL_STENCIL_TEST);
    api.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    // The clear framebuffer has a single draw buffer, so opening blend and mask for index 0 is
    // enough.
    api.Disablei(GL_BLEND, 0);
    api.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    api.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The viewport is the size of the attached level, not of the whole texture: level 2 of a 1024
    // texel wide texture is 256 wide.
    api.ViewportIndexedf(0, 0.0f, 0.0f, f32(v->texture->level_width(v->level)),
                         f32(v->texture->level_height(v->level)));
    api.DrawArrays(GL_TRIANGLES, 0, 3);
    // Constant buffers and textures are missing from this list because the fill does not change
    // their bindings. Every other group has had something altered.
    _dirty |= DirtyTargets | DirtyProgram | DirtyVertex | DirtyBlend | DirtyDepth | DirtyRaster | DirtyViewports;
    return true;
}

void GlImmediateContext::clear_depth_stencil(d3d::DepthStencilView* depth, u32 clear_flags, f32 depth_value, u8 stencil)
{
    auto* v = static_cast<GlDepthStencilView*>(depth);
    if (v == nullptr)
        return;
    // Removes the colour target that the last colour clear left attached, since its size need not
    // fit the depth view.
    gl_ctx_attach(_clear_fbo, GL_COLOR_ATTACHMENT0, nullptr, 0, -1);
    api.NamedFramebufferTexture(_clear_fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    gl_ctx_attach(_clear_fbo, gl_ctx_depth_attachment(v->texture), v->texture, v->level, v->layer);
    const GLenum none = GL_NONE;
    api.NamedFramebufferDrawBuffers(_clear_fbo, 1, &none);
    api.Disable(GL_SCISSOR_TEST);
    // The depth and stencil write masks limit clears as well, so a state that forbids writing
    // would otherwise keep the old contents. DirtyDepth brings the bound state's masks back.
    api.DepthMask(GL_TRUE);
    api.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
    const bool d = (clear_flags & u32(d3d::ClearFlag::Depth)) != 0;
    // A request to clear stencil is ignored for a format without it, and a depth clear asked for
    // in the same call still takes place.
    const bool s = (clear_flags & u32(d3d::ClearFlag::Stencil)) != 0 && v->texture->format->stencil;
    // Both parts are cleared in one call when both are asked for, so a packed depth-stencil texel
    // is written once.
    if (d && s)
        api.ClearNamedFramebufferfi(_clear_fbo, GL_DEPTH_STENCIL, 0, depth_value, stencil);
    else if (d)
        api.ClearNamedFramebufferfv(_clear_fbo, GL_DEPTH, 0, &depth_value);
    else if (s) {
        const GLint value = stencil;
        api.ClearNamedFramebufferiv(_clear_fbo, GL_STENCIL, 0, &value);
    }
    _dirty |= DirtyRaster | DirtyDepth;
}

void GlImmediateContext::draw(u32 vertex_count, u32 first_vertex)
{
    if (flush())
        api.DrawArrays(gl_ctx_topology(_state.topology), GLint(first_vertex), GLsizei(vertex_count));
}

void GlImmediateContext::draw_instanced(u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance)
{
    if (flush())
        api.DrawArraysInstancedBaseInstance(gl_ctx_topology(_state.topology), GLint(first_vertex),
                                            GLsizei(vertex_count), GLsizei(instance_count), first_instance);
}

void GlImmediateContext::draw_indexed(u32 index_count, u32 first_index, i32 base_vertex)
{
    draw_indexed_instanced(index_count, 1, first_index, base_vertex, 0);
}

void GlImmediateContext::draw_indexed_instanced(u32 index_count, u32 instance_count, u32 first_index, i32 base_vertex,
                                                u32 first_instance)
{
    // The index buffer is tested first, so without one the pending state stays dirty for the next
    // draw.
    if (_state.index_buffer == nullptr || !flush())
        return;
    const bool wide = _state.index_format == d3d::Format::R32_UInt;
    // GL takes the start as a byte offset into the bound element buffer, dressed as a pointer.
    // With an index offset of 64 and first_index 10 it is 64 + 10 * 2 = 84 for 16-bit indices and
    // 104 for 32-bit ones. Any format but R32_UInt counts as 16-bit.
    const uintptr_t at = _state.index_offset + uintptr_t(first_index) * (wide ? 4 : 2);
    api.DrawElementsInstancedBaseVertexBaseInstance(
        gl_ctx_topology(_state.topology), GLsizei(index_count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(at), GLsizei(instance_count), base_vertex, first_instance);
}

void GlImmediateContext::generate_mips(d3d::ShaderResourceView* view)
{
    auto* v = static_cast<GlShaderResourceView*>(view);
    // Block-compressed and depth formats are skipped. GL gets the name of the view, not the name
    // of the texture behind it.
    if (v != nullptr && v->texture != nullptr && v->texture->format->block_bytes == 0 && !v->texture->format->depth)
        api.GenerateTextureMipmap(v->name);
}

void GlImmediateContext::clear_state()
{
    // This replaces _state without calling the setters, so no comparison has raised any bit;
    // DirtyAll makes up for that. The records of what GL holds stay valid and still save calls at
    // the next flush.
    _state = ContextState{};
    _dirty = DirtyAll;
}

// An immediate context records nothing, so there is no list to hand out. The output is set to null
// so that the caller does not use an old pointer.
d3d::Result GlImmediateContext::finish_command_list(bool restore_state, d3d::CommandList** out)
{
    (void)restore_state;
    if (out != nullptr)
        *out = nullptr;
    return d3d::ErrInvalidArg;
}

void GlImmediateContext::execute_command_list(d3d::CommandList* list, bool restore_state)
{
    if (list == nullptr)
        return;
    // A list starts from a fresh context and leaves it fresh, unless asked to keep what was bound.
    ContextState saved;
    // The copy has to be taken before clear_state wipes the bindings. It holds pointers and plain
    // values, so restoring it is an assignment followed by a full flush at the next draw.
    if (restore_state)
        saved = _state;
    clear_state();
    replay(*static_cast<GlCommandList*>(list));
    if (restore_state) {
        _state = saved;
        _dirty = DirtyAll;
    } else {
        clear_state();
    }
}

void GlImmediateContext::blit_to_window(GlTexture* texture, u32 window_width, u32 window_height)
{
    if (texture == nullptr || texture->name == 0)
        return;
    const u32 w = texture->_desc.width, h = texture->_desc.height;
    // draw_flipped is tried only for equal sizes, since the test stops at the first mismatch. If
    // it returns false, the blit below does the work for equal sizes too.
    if (w == window_width && h == window_height && draw_flipped(&_flip, texture->name, w, h)) {
        api.Enable(GL_FRAMEBUFFER_SRGB);
        // The draw bound its own vertex array, program and texture: what the context knows GL
        // holds is bound again at the next draw.
        _applied_vertex.valid = false;
        for (AppliedUnit& unit : _applied_unit)
            unit.valid = false;
        _dirty = DirtyAll;
        return;
    }
    gl_ctx_attach(_read_fbo, GL_COLOR_ATTACHMENT0, texture, 0, -1);
    api.NamedFramebufferReadBuffer(_read_fbo, GL_COLOR_ATTACHMENT0);
    // A blit obeys the scissor test, which may still be on from the last draw. DirtyRaster puts it
    // back later.
    api.Disable(GL_SCISSOR_TEST);
    // With sRGB conversion off the stored values are copied unchanged. It is enabled again right
    // after the blit, because the rest of the class counts on the setting made in init.
    api.Disable(GL_FRAMEBUFFER_SRGB);
    // Row 0 is the top of the picture; the window's row 0 is its bottom.
    api.BlitNamedFramebuffer(_read_fbo, 0, 0, 0, GLint(w), GLint(h), 0, GLint(window_height), GLint(window_width), 0,
                             GL_COLOR_BUFFER_BIT, w == window_width && h == window_height ? GL_NEAREST : GL_LINEAR);
    api.Enable(GL_FRAMEBUFFER_SRGB);
    // Detached so that the read framebuffer does not keep hold of the texture between frames.
    gl_ctx_attach(_read_fbo, GL_COLOR_ATTACHMENT0, nullptr, 0, -1);
    _dirty |= DirtyRaster | DirtyTargets;
}

// ---- replay

void GlImmediateContext::replay(const GlCommandList& list)
{
    const u8* payload = list.payload.data();
    // The list was recorded long before (the frame's drawing since has pushed it from the
    // nearer caches) and each command's GL call runs in between: the records and their
    // values are asked for some commands ahead.
    constexpr u32 RecordsAhead = 8, ValuesAhead = 4;
    const Command* const commands = list.commands.data();
    const u32 count = list.commands.count();
    for (u32 i = 0; i < count; ++i) {
        if (i + RecordsAhead < count)
            __builtin_prefetch(&commands[i + RecordsAhead]);
        // A command with no payload has no address worth fetching. Records are fetched further
        // ahead than values because the value's address is read from the record itself.
        if (i + ValuesAhead < count && commands[i + ValuesAhead].size != 0)
            __builtin_prefetch(payload + commands[i + ValuesAhead].data);
        const Command& c = commands[i];
        // An empty payload becomes a null pointer, which the range setters read as unbinding and
        // update_subresource as nothing to do.
        const void* data = c.size != 0 ? payload + c.data : nullptr;
        auto* object = const_cast<void*>(c.p0);
        switch (c.op) {
        case cmdUpdate: {
            // Slots 1 to 4 hold left, top, right and bottom, with the depth range fixed at 0 to 1.
            // Slot 5 says whether there was a box at all, since a null box means the whole
            // subresource, and slot 6 is the row pitch.
            const d3d::Box box{c.u[1], c.u[2], 0, c.u[3], c.u[4], 1};
            update_subresource(static_cast<d3d::Resource*>(object), c.u[0], c.u[5] ? &box : nullptr, data, c.u[6], 0);
            break;
        }
        case cmdCopy:
            copy_resource(static_cast<d3d::Resource*>(object), static_cast<d3d::Resource*>(const_cast<void*>(c.p1)));
            break;
        case cmdLayout: set_input_layout(static_cast<d3d::InputLayout*>(object)); break;
        case cmdTopology: set_primitive_topology(d3d::PrimitiveTopology(c.u[0])); break;
        case cmdVertexBuffers: {
            const auto* buffers = static_cast<d3d::Buffer* const*>(data);
            // Three arrays lie one after the other: pointers, strides, offsets. For 2 buffers and
            // 8-byte pointers the strides start at byte 16 and the offsets at byte 24. The
            // pointers come first, so they keep the strictest alignment.
            const auto* strides = reinterpret_cast<const u32*>(static_cast<const u8*>(data) + c.u[1] * sizeof(void*));
            set_vertex_buffers(c.u[0], c.u[1], buffers, strides, strides + c.u[1]);
            break;
        }
        case cmdIndexBuffer: set_index_buffer(static_cast<d3d::Buffer*>(object), d3d::Format(c.u[0]), c.u[1]); break;
        case cmdVertexShader: set_vertex_shader(static_cast<d3d::VertexShader*>(object)); break;
        case cmdPixelShader: set_pixel_shader(static_cast<d3d::PixelShader*>(object)); break;
        case cmdVsBuffers: set_vs_constant_buffers(c.u[0], c.u[1], static_cast<d3d::Buffer* const*>(data)); break;
        case cmdPsBuffers: set_ps_constant_buffers(c.u[0], c.u[1], static_cast<d3d::Buffer* const*>(data)); break;
        case cmdViews:
            set_ps_shader_resources(c.u[0], c.u[1], static_cast<d3d::ShaderResourceView* const*>(data));
            break;
        case cmdSamplers: set_ps_samplers(c.u[0], c.u[1], static_cast<d3d::SamplerState* const*>(data)); break;
        case cmdTargets:
            set_render_targets(c.u[0], static_cast<d3d::RenderTargetView* const*>(data),
                               static_cast<d3d::DepthStencilView*>(object));
            break;
        case cmdBlend: set_blend_state(static_cast<d3d::BlendState*>(object), c.f, c.u[0]); break;
        case cmdDepth: set_depth_stencil_state(static_cast<d3d::DepthStencilState*>(object), c.u[0]); break;
        case cmdRaster: set_rasterizer_state(static_cast<d3d::RasterizerState*>(object)); break;
        case cmdViewports: set_viewports(c.u[0], static_cast<const d3d::Viewport*>(data)); break;
        case cmdScissors: set_scissor_rects(c.u[0], static_cast<const d3d::Rect*>(data)); break;
        case cmdClearTarget: clear_render_target(static_cast<d3d::RenderTargetView*>(object), c.f); break;
        case cmdClearDepth:
            clear_depth_stencil(static_cast<d3d::DepthStencilView*>(object), c.u[0], c.f[0], u8(c.u[1]));
            break;
        case cmdDraw: draw(c.u[0], c.u[1]); break;
        case cmdDrawInstanced: draw_instanced(c.u[0], c.u[1], c.u[2], c.u[3]); break;
        // The base vertex travels as unsigned and is cast back here, so a negative one such as -1
        // comes out unchanged. Plain indexed draws need no opcode of their own, being instanced
        // draws with one instance.
        case cmdDrawIndexed: draw_indexed_instanced(c.u[0], c.u[1], c.u[2], i32(c.u[3]), c.u[4]); break;
        case cmdGenerateMips: generate_mips(static_cast<d3d::ShaderResourceView*>(object)); break;
        case cmdClearState: clear_state(); break;
        default: break;
        }
    }
}

} // namespace tarnel::gl
