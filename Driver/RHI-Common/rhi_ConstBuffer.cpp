#include "Driver/RHI-Common/rhi_ConstBuffer.h"

#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "Platform/d3d11/d3d_Device.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

ResourcePool<ConstBufferDX11, kindConstBuffer>& rhi_cb_pool()
{
    return lasting<ResourcePool<ConstBufferDX11, kindConstBuffer>>();
}

// Per-draw blocks number what the scene draws: a mesh takes one to a few per pass, so the pool
// holds some thousands of meshes (its table is 3 MB, made at the first block). The device's
// configuration sets it again ("max_draw_const_buffer_count", the same by default).
constexpr u32 DrawConstBufferCapacity = 65536;

// The per-draw pool takes its capacity when it is made, so asking for it is a pointer read.
struct DrawConstBufferPool : ResourcePool<ConstBufferDX11, kindDrawConstBuffer> {
    DrawConstBufferPool() { set_capacity(DrawConstBufferCapacity); }
};

ResourcePool<ConstBufferDX11, kindDrawConstBuffer>& rhi_dcb_pool()
{
    return lasting<DrawConstBufferPool>();
}

// The device buffer that every per-draw block of one stage, slot and size shares (the blocks of
// one draw are each in a buffer of their own), and the block it holds now.
struct SharedDrawBuffer {
    u32 stage = 0;
    u32 slot = 0;
    u32 reg_cnt = 0;
    d3d::Buffer* buffer = nullptr;
    Handle holds = InvalidHandle;
    u32 bound_frame = 0;
    // The registers from 0 that may be other than zero in the device buffer (all of them until
    // the first upload, which writes the whole block).
    u32 live_regs = 0;
    // What the device buffer holds once the uploads recorded so far have run: the registers
    // below live_regs as uploaded, zero past them; null until the first upload.
    u8* kept = nullptr;
};
constexpr u32 SharedDrawBufferCount = 256;
SharedDrawBuffer rhi_shared_draw[SharedDrawBufferCount];

ConstRingBuffer rhi_const_ring;
u32 rhi_cb_frame = 1;
bool rhi_cb_unset = false;

// A new shadow copy's contents: zero, or with the tests' seam the same leftover-like bytes in
// every run (a fixed pseudo-random sequence, as a reused heap block would hold).
void rhi_cb_start_values(u8* values, size_t bytes)
{
    if (!rhi_cb_unset) {
        std::memset(values, 0, bytes);
        return;
    }
    u32 x = 0x9E3779B9u;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1664525u + 1013904223u;
        values[i] = u8(x >> 24);
    }
}

// A write reached register end (exclusive).
void rhi_cb_reach(ConstBufferDX11& self, u32 end)
{
    if (end > self.written_regs)
        self.written_regs = end;
}

// Either kind's entry: the pool's const buffers and the per-draw blocks take the same writes.
ConstBufferDX11* rhi_cb_get(Handle h)
{
    if (handle_kind(h) == kindDrawConstBuffer)
        return rhi_dcb_pool().get(h);
    return rhi_cb_pool().get(h);
}

// The shared device buffer of a block's stage, slot and size, made on first use; null when there
// is no room or the device refuses it (tried again next time).
[[gnu::noinline]] SharedDrawBuffer* rhi_find_shared_draw_buffer(ConstBufferDX11& block)
{
    for (SharedDrawBuffer& s : rhi_shared_draw) {
        if (s.buffer != nullptr && s.reg_cnt == block.reg_cnt && s.stage == block.stage && s.slot == block.buf_i) {
            block.shared = u32(&s - rhi_shared_draw);
            return &s;
        }
        if (s.buffer != nullptr)
            continue;
        d3d::Device* device = dx11::device();
        if (device == nullptr)
            return nullptr;
        d3d::BufferDesc desc;
        desc.byte_width = block.reg_cnt * 16;
        desc.usage = d3d::Usage::Default;
        desc.bind_flags = d3d::BindConstantBuffer;
        const d3d::Result r = device->create_buffer(desc, nullptr, &s.buffer);
        if (d3d::failed(r)) {
            s.buffer = nullptr;
            log::error("DX11", "FAILED to create const-buffer:\n%s\n", dx11::error_text(r));
            return nullptr;
        }
        s.stage = block.stage;
        s.slot = block.buf_i;
        s.reg_cnt = block.reg_cnt;
        s.kept = nullptr;
        s.holds = InvalidHandle;
        s.bound_frame = 0;
        s.live_regs = block.reg_cnt;
        block.shared = u32(&s - rhi_shared_draw);
        return &s;
    }
    static bool said = false;
    if (!said)
        log::error("DX11", "no room for the shared buffer of %u registers, its per-draw blocks draw unbound\n",
                   block.reg_cnt);
    said = true;
    return nullptr;
}

// The same, first where the block's last bind found it: the table only ever fills from its start
// (or empties whole), so that entry stays the one the search would find while it still matches.
inline SharedDrawBuffer* rhi_shared_draw_buffer(ConstBufferDX11& block)
{
    if (block.shared < SharedDrawBufferCount) {
        SharedDrawBuffer& s = rhi_shared_draw[block.shared];
        if (s.buffer != nullptr && s.reg_cnt == block.reg_cnt && s.stage == block.stage && s.slot == block.buf_i)
            return &s;
    }
    return rhi_find_shared_draw_buffer(block);
}

bool rhi_cb_write(Handle h, u32 reg, u32 component, const f32* values, u32 n)
{
    ConstBufferDX11* self = rhi_cb_get(h);
    if (self == nullptr || self->_value == nullptr)
        return false;
    TARNEL_ASSERT(n<4);
    if (reg >= self->reg_cnt || component > 3 || n > 3)
        return false;
    const u32 at = reg * 16 + component * 4;
    if (at + n * 4 > self->reg_cnt * 16)
        return false;
    std::memcpy(self->_value + at, values, n * 4);
    self->dirty = true;
    rhi_cb_reach(*self, (at + n * 4 + 15) / 16);
    return true;
}

} // namespace

Handle create_const_buffer(u32 stage, u32 slot, u32 reg_cnt)
{
    if (slot >= ConstBufferSlots) {
        log::error("PipelineStateDX11", "%s const-buffer#%u is no const-buffer slot, ignoring\n",
                   stage == stageVertex ? "vertex" : "fragment", slot);
        return InvalidHandle;
    }
    Handle h = rhi_cb_pool().alloc();
    ConstBufferDX11* self = rhi_cb_pool().get(h);
    if (self == nullptr)
        return InvalidHandle;
    TARNEL_ASSERT(!self->_value);
    TARNEL_ASSERT(self->buf_i == InvalidIndex);
    if (reg_cnt == 0) {
        log::error("PipelineStateDX11",
                   "%s const-buffer#%u has zero reg.count,, probably was optimized-out due to unused variables in "
                   "shader\n",
                   stage == stageVertex ? "vertex" : "fragment", slot);
        TARNEL_ASSERT(reg_cnt);
    }
    d3d::Device* device = dx11::device();
    d3d::BufferDesc desc;
    desc.byte_width = reg_cnt * 16;
    desc.usage = d3d::Usage::Default;
    desc.bind_flags = d3d::BindConstantBuffer;
    d3d::Buffer* buffer = nullptr;
    const d3d::Result r =
        device != nullptr && reg_cnt <= 4096 ? device->create_buffer(desc, nullptr, &buffer) : d3d::ErrInvalidArg;
    u8* shadow = d3d::failed(r) ? nullptr : static_cast<u8*>(vid_mem()->alloc(size_t(reg_cnt) * 16));
    if (d3d::failed(r) || shadow == nullptr) {
        log::error("DX11", "FAILED to create const-buffer:\n%s\n",
                   dx11::error_text(d3d::failed(r) ? r : d3d::ErrOutOfMemory));
        if (buffer != nullptr)
            buffer->release();
        // The entry goes back at once: a handle without buffer or slot must not reach a bind.
        *self = ConstBufferDX11{};
        rhi_cb_pool().free(h);
        return InvalidHandle;
    }
    // The device takes the whole copy at the first bind: a register nothing wrote reads zero
    // (a block from the heap holds what its last owner left there, and a sanitizer's heap a fill
    // of its own, so an unset constant would draw differently from build to build and run to run).
    rhi_cb_start_values(shadow, size_t(reg_cnt) * 16);
    self->stage = stage;
    self->buffer = buffer;
    self->_value = shadow;
    self->buf_i = slot;
    self->reg_cnt = reg_cnt;
    self->dirty = true;
    render_stat_add(statConstBufferCount);
    return h;
}

Handle create_draw_const_buffer(u32 stage, u32 slot, u32 reg_cnt)
{
    if (slot >= ConstBufferSlots || reg_cnt == 0 || reg_cnt > 4096) {
        log::error("PipelineStateDX11", "%s per-draw const-buffer#%u of %u registers refused\n",
                   stage == stageVertex ? "vertex" : "fragment", slot, reg_cnt);
        return InvalidHandle;
    }
    const Handle h = rhi_dcb_pool().alloc();
    ConstBufferDX11* self = rhi_dcb_pool().get(h);
    if (self == nullptr)
        return InvalidHandle;
    u8* values = static_cast<u8*>(vid_mem()->alloc(size_t(reg_cnt) * 16));
    if (values == nullptr) {
        log::error("DX11", "FAILED to create const-buffer:\n%s\n", dx11::error_text(d3d::ErrOutOfMemory));
        *self = ConstBufferDX11{};
        rhi_dcb_pool().free(h);
        return InvalidHandle;
    }
    std::memset(values, 0, size_t(reg_cnt) * 16);
    self->stage = stage;
    self->_value = values;
    self->buf_i = slot;
    self->reg_cnt = reg_cnt;
    self->dirty = true;
    return h;
}

void leave_const_buffers_unset(bool unset)
{
    rhi_cb_unset = unset;
}
bool const_buffers_left_unset()
{
    return rhi_cb_unset;
}

u32 draw_const_buffer_count()
{
    return rhi_dcb_pool().used_count();
}
void say_draw_const_buffers_full()
{
    rhi_dcb_pool().say_full();
}

void release_shared_draw_buffers()
{
    for (SharedDrawBuffer& s : rhi_shared_draw) {
        if (s.buffer != nullptr)
            s.buffer->release();
        vid_mem()->free(s.kept);
        s = SharedDrawBuffer{};
    }
}

bool update_const_buffer(Handle h, u32 first_register, u32 register_count, const void* data)
{
    ConstBufferDX11* self = rhi_cb_get(h);
    if (self == nullptr || self->_value == nullptr || data == nullptr)
        return false;
    if (u64(first_register) + register_count > self->reg_cnt)
        return false;
    std::memcpy(self->_value + first_register * 16, data, size_t(register_count) * 16);
    self->dirty = true;
    rhi_cb_reach(*self, first_register + register_count);
    return true;
}

bool set_const_float(Handle h, u32 reg, u32 component, f32 value)
{
    return rhi_cb_write(h, reg, component, &value, 1);
}

bool set_const_float2(Handle h, u32 reg, u32 component, const f32* values)
{
    return rhi_cb_write(h, reg, component, values, 2);
}

bool set_const_float3(Handle h, u32 reg, u32 component, const f32* values)
{
    return rhi_cb_write(h, reg, component, values, 3);
}

void destroy_const_buffer(Handle h)
{
    if (handle_kind(h) == kindDrawConstBuffer) {
        ConstBufferDX11* self = rhi_dcb_pool().get(h);
        if (self == nullptr)
            return;
        vid_mem()->free(self->_value);
        for (SharedDrawBuffer& s : rhi_shared_draw)
            if (s.holds == h)
                s.holds = InvalidHandle;
        *self = ConstBufferDX11{};
        rhi_dcb_pool().free(h);
        return;
    }
    ConstBufferDX11* self = rhi_cb_pool().get(h);
    if (self == nullptr)
        return;
    if (self->buffer != nullptr) {
        self->buffer->release();
        vid_mem()->free(self->_value);
        render_stat_sub(statConstBufferCount);
    }
    *self = ConstBufferDX11{};
    rhi_cb_pool().free(h);
}

ConstBufferDX11* const_buffer(Handle h)
{
    return rhi_cb_get(h);
}
ResourcePool<ConstBufferDX11, kindConstBuffer>& const_buffer_pool()
{
    return rhi_cb_pool();
}
ResourcePool<ConstBufferDX11, kindDrawConstBuffer>& draw_const_buffer_pool()
{
    return rhi_dcb_pool();
}
const ConstRingBuffer& const_ring_buffer()
{
    return rhi_const_ring;
}
void set_const_buffer_capacity(u32 count)
{
    rhi_cb_pool().set_capacity(count);
}
void set_draw_const_buffer_capacity(u32 count)
{
    rhi_dcb_pool().set_capacity(count);
}
u32 const_buffer_frame()
{
    return rhi_cb_frame;
}

void advance_const_buffer_frame()
{
    // 0 stays the mark of a buffer never bound.
    rhi_cb_frame = rhi_cb_frame + 1 != 0 ? rhi_cb_frame + 1 : 1;
}

bool reserve_const_ring(u32 size)
{
    if (rhi_const_ring.inited)
        return true;
    u8* block = size > 0 ? static_cast<u8*>(vid_mem()->alloc_aligned(size, 64)) : nullptr;
    if (size > 0 && block == nullptr) {
        log::error("RHI", "can't reserve %u bytes of const-buffer ring\n", size);
        return false;
    }
    rhi_const_ring.size = size;
    rhi_const_ring.base = block;
    rhi_const_ring.cursor = block;
    rhi_const_ring.inited = true;
    return true;
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
namespace {

// A const buffer's bind past the checks of the contexts and the slot array; true when its slot
// took another device buffer.
inline bool cb_bind(ConstBufferDX11& self, d3d::DeviceContext* updater, d3d::DeviceContext* recording,
                    d3d::Buffer** slots)
{
    TARNEL_ASSERT(self.buf_i < ConstBufferSlots);
    if (self.buffer == nullptr || self.buf_i >= ConstBufferSlots)
        return false;
    if (self.dirty) {
        // A draw of this frame has seen the old contents: the new ones must follow it.
        d3d::DeviceContext* context = self.bound_frame == rhi_cb_frame ? recording : updater;
        context->update_subresource(self.buffer, 0, nullptr, self._value, self.reg_cnt * 16, 0);
        self.dirty = false;
    }
    self.bound_frame = rhi_cb_frame;
    d3d::Buffer*& slot = slots[self.buf_i];
    const bool changed = slot != self.buffer;
    slot = self.buffer;
    return changed;
}

// A per-draw block's bind past the same checks; false when the block or its device buffer cannot
// be had. *changed tells whether its slot took another device buffer.
inline bool dcb_bind(Handle h, ConstBufferDX11& self, d3d::DeviceContext* updater, d3d::DeviceContext* recording,
                     d3d::Buffer** slots, bool* changed)
{
    if (self._value == nullptr || self.buf_i >= ConstBufferSlots)
        return false;
    SharedDrawBuffer* shared = rhi_shared_draw_buffer(self);
    if (shared == nullptr)
        return false;
    // The shared buffer takes this block's values unless it holds them already; within a frame
    // after its first upload they follow the draws recorded before (rhi_ConstBuffer.h).
    if (shared->holds != h || self.dirty) {
        // Past the registers the block's writes reached it is zero, as is the device buffer past
        // what earlier blocks wrote there: only the registers that differ from zero in either go.
        const u32 regs = self.written_regs > shared->live_regs ? self.written_regs : shared->live_regs;
        // Blocks of many meshes often carry the same values (a material's tint, a light's
        // colour): the device buffer that holds them already takes no upload.
        const bool held = shared->kept != nullptr && std::memcmp(shared->kept, self._value, regs * 16) == 0;
        if (regs > 0 && !held) {
            d3d::DeviceContext* context = shared->bound_frame == rhi_cb_frame ? recording : updater;
            const d3d::Box box{0, 0, 0, regs * 16, 1, 1};
            context->update_subresource(shared->buffer, 0, regs < self.reg_cnt ? &box : nullptr, self._value, regs * 16,
                                        0);
            if (shared->kept == nullptr) {
                shared->kept = static_cast<u8*>(vid_mem()->alloc(size_t(shared->reg_cnt) * 16));
                if (shared->kept != nullptr)
                    std::memset(shared->kept, 0, size_t(shared->reg_cnt) * 16);
            }
            if (shared->kept != nullptr)
                std::memcpy(shared->kept, self._value, size_t(regs) * 16);
        }
        shared->live_regs = self.written_regs;
        shared->holds = h;
        self.dirty = false;
    }
    shared->bound_frame = rhi_cb_frame;
    self.bound_frame = rhi_cb_frame;
    d3d::Buffer*& slot = slots[self.buf_i];
    *changed = slot != shared->buffer;
    slot = shared->buffer;
    return true;
}

} // namespace

void bind_const_buffer(Handle h, d3d::DeviceContext* context, d3d::Buffer** slots)
{
    bind_const_buffer(h, context, context, slots);
}

void bind_const_buffer(Handle h, d3d::DeviceContext* updater, d3d::DeviceContext* recording, d3d::Buffer** slots)
{
    if (handle_kind(h) == kindDrawConstBuffer) {
        bind_draw_const_buffer(h, updater, recording, slots);
        return;
    }
    ConstBufferDX11* self = rhi_cb_pool().get(h);
    if (self == nullptr || updater == nullptr || recording == nullptr || slots == nullptr)
        return;
    cb_bind(*self, updater, recording, slots);
}

bool bind_draw_const_buffer(Handle h, d3d::DeviceContext* updater, d3d::DeviceContext* recording, d3d::Buffer** slots)
{
    ConstBufferDX11* self = rhi_dcb_pool().get(h);
    if (self == nullptr || updater == nullptr || recording == nullptr || slots == nullptr)
        return false;
    bool changed = false;
    return dcb_bind(h, *self, updater, recording, slots, &changed);
}

bool bind_const_buffers(const Handle* handles, u32 count, d3d::DeviceContext* updater, d3d::DeviceContext* recording,
                        d3d::Buffer** slots)
{
    if (updater == nullptr || recording == nullptr || slots == nullptr) {
        // Nothing binds; the handles are still looked up, as each bind would.
        for (u32 i = 0; i < count; ++i)
            if (handles[i] != InvalidHandle)
                bind_const_buffer(handles[i], updater, recording, slots);
        return false;
    }
    auto& pool = rhi_cb_pool();
    auto& draw_pool = rhi_dcb_pool();
    bool changed = false;
    for (u32 i = 0; i < count; ++i) {
        const Handle h = handles[i];
        if (h == InvalidHandle)
            continue;
        if (handle_kind(h) == kindDrawConstBuffer) {
            bool slot_changed = false;
            if (ConstBufferDX11* self = draw_pool.get(h))
                if (dcb_bind(h, *self, updater, recording, slots, &slot_changed))
                    changed |= slot_changed;
        } else if (ConstBufferDX11* self = pool.get(h)) {
            changed |= cb_bind(*self, updater, recording, slots);
        }
    }
    return changed;
}


} // namespace tarnel::rhi::dx11
