/*
 * Creates, fills, maps, binds and destroys Direct3D 11 vertex and index buffers behind pool
 * handles. A dynamic buffer owns a device buffer, while the other usages take a range inside a
 * page of a shared heap. Whether the object's buffer pointer is null tells the two apart, and
 * destroying, mapping, writing and binding branch on it. Both kinds run through the same
 * templates, which differ by pool, heap, bind flag and statistic. Mapping and unmapping must come
 * in pairs, tracked by is_mapped.
 */
#include "Driver/RHI-Common/rhi_Buffer.h"

#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Platform/d3d11/d3d_Device.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

ResourcePool<VertexBufferDX11, kindVertexBuffer>& rhi_vb_pool()
{
    return lasting<ResourcePool<VertexBufferDX11, kindVertexBuffer>>();
}

ResourcePool<IndexBufferDX11, kindIndexBuffer>& rhi_ib_pool()
{
    return lasting<ResourcePool<IndexBufferDX11, kindIndexBuffer>>();
}

// A dynamic device buffer of the given bind flag, or null (logged with the kind's text).
d3d::Buffer* rhi_create_dynamic_buffer(const BufferDesc& desc, u32 bind_flag, const char* what)
{
    d3d::Device* device = dx11::device();
    if (device == nullptr) {
        log::error("DX11", "FAILED to create %s:\n%s\n", what, "no device");
        return nullptr;
    }
    d3d::BufferDesc d;
    d.byte_width = desc.size;
    d.usage = d3d::Usage::Dynamic;
    d.bind_flags = bind_flag;
    d.cpu_access = d3d::CpuAccessWrite;
    // Direct3D ignores the row pitch for buffers; the byte width alone sets how much initial data
    // is read, so the source must hold desc.size bytes.
    d3d::SubresourceData init{desc.initial_data, desc.size, 0};
    d3d::Buffer* buffer = nullptr;
    const d3d::Result r = device->create_buffer(d, desc.initial_data ? &init : nullptr, &buffer);
    if (d3d::failed(r)) {
        log::error("DX11", "FAILED to create %s:\n%s\n", what, dx11::error_text(r));
        return nullptr;
    }
    // The caller owns this reference and has to release it.
    return buffer;
}

// WriteDiscard gives fresh memory while the GPU may go on reading the old contents. Whatever the
// caller does not write afterwards is undefined, so earlier data cannot be relied on after a map.
void* rhi_map_discard(d3d::Buffer* buffer)
{
    d3d::DeviceContext* context = dx11::immediate_context();
    if (context == nullptr || buffer == nullptr)
        return nullptr;
    d3d::MappedSubresource mapped;
    if (d3d::failed(context->map(buffer, 0, d3d::MapType::WriteDiscard, &mapped)))
        return nullptr;
    return mapped.data;
}

void rhi_unmap(d3d::Buffer* buffer)
{
    d3d::DeviceContext* context = dx11::immediate_context();
    if (context != nullptr && buffer != nullptr)
        context->unmap(buffer, 0);
}

// Shared creation of both kinds; Obj is the pool object, Pool its pool.
template <typename Obj, typename Pool>
Handle rhi_create_buffer(Pool& pool, const BufferDesc& desc, u32 bind_flag, const char* what, PagedBufferHeap& heap,
                         RenderStat stat, bool log_heap_failure, u32 format)
{
    // A handle comes back only when the storage and the pool slot both exist; each failing path
    // gives back what it had already taken.
    TARNEL_ASSERT(desc.size);
    if (desc.size == 0)
        return InvalidHandle;
    Handle h = InvalidHandle;
    if (desc.usage == usageDynamic) {
        d3d::Buffer* buffer = rhi_create_dynamic_buffer(desc, bind_flag, what);
        if (buffer == nullptr)
            return InvalidHandle;
        h = pool.alloc();
        Obj* self = pool.get(h);
        if (self == nullptr) {
            // The device buffer was made before the slot, so with no slot to hold it this is its
            // last reference.
            buffer->release();
            return InvalidHandle;
        }
        *self = Obj{};
        self->size = desc.size;
        self->buffer = buffer;
        self->usage = desc.usage;
        // Compiled only for objects that have a format member; bind_index_buffer reads it back.
        if constexpr (requires { self->format; })
            self->format = format;
    } else {
        h = pool.alloc();
        Obj* self = pool.get(h);
        if (self == nullptr)
            return InvalidHandle;
        BufferRange range;
        if (!heap.alloc(desc.size, 8, range)) {
            // Here the slot was taken first, so a heap failure has to return it to the pool.
            pool.free(h);
            if (log_heap_failure)
                log::error("DX11", "FAILED to create static vertex-buffer:\n%s\n", "no buffer page could be made");
            return InvalidHandle;
        }
        *self = Obj{};
        self->size = desc.size;
        self->usage = desc.usage;
        self->range = range;
        if constexpr (requires { self->format; })
            self->format = format;
        // upload is given no size and copies the whole range, so initial data must cover all of
        // desc.size.
        if (desc.initial_data != nullptr)
            range.upload(desc.initial_data);
    }
    // Counted only after success and taken off once in rhi_destroy_buffer, so failed creations do
    // not disturb the count.
    render_stat_add(stat);
    return h;
}

template <typename Obj, typename Pool>
void rhi_destroy_buffer(Pool& pool, Handle h, PagedBufferHeap& heap, RenderStat stat)
{
    Obj* self = pool.get(h);
    if (self == nullptr)
        return;
    // A buffer still mapped is reported, then unmapped so that the release below does not act on a
    // mapped resource.
    TARNEL_ASSERT(!self->is_mapped);
    if (self->is_mapped) {
        rhi_unmap(self->buffer);
        self->is_mapped = false;
    }
    // A device buffer is released, whereas a heap buffer returns only its range, since the page's
    // device buffer may serve other ranges.
    if (self->buffer != nullptr)
        self->buffer->release();
    else
        heap.free(self->range);
    *self = Obj{};
    pool.free(h);
    render_stat_sub(stat);
}

template <typename Obj>
void* rhi_map_buffer(Obj* self, u32 offset)
{
    // Answers a write pointer already moved by offset, or null. The whole buffer is discarded
    // whatever the offset, so bytes before it are lost too. For a size of 256, offset 255 still
    // maps and 256 does not.
    if (self == nullptr)
        return nullptr;
    TARNEL_ASSERT(self->usage != usageStatic);
    TARNEL_ASSERT(self->usage != usageDefault);
    TARNEL_ASSERT(!self->is_mapped);
    // Heap buffers have no device buffer of their own to map.
    if (self->buffer == nullptr || self->is_mapped || offset >= self->size)
        return nullptr;
    u8* base = static_cast<u8*>(rhi_map_discard(self->buffer));
    if (base == nullptr)
        return nullptr;
    // Set only after the map succeeded, so a failed map needs no unmap.
    self->is_mapped = true;
    return base + offset;
}

template <typename Obj>
void rhi_unmap_buffer(Obj* self)
{
    if (self == nullptr)
        return;
    TARNEL_ASSERT(self->usage != usageStatic);
    TARNEL_ASSERT(self->usage != usageDefault);
    TARNEL_ASSERT(self->is_mapped);
    // Without a successful map before it, the call ends here and the context is not touched.
    if (self->buffer == nullptr || !self->is_mapped)
        return;
    rhi_unmap(self->buffer);
    self->is_mapped = false;
}

} // namespace

Handle create_vertex_buffer(const BufferDesc& desc)
{
    return rhi_create_buffer<VertexBufferDX11>(rhi_vb_pool(), desc, d3d::BindVertexBuffer, "vertex-buffer",
                                               vertex_buffer_heap(), statVertexBufferCount, true, 0);
}

Handle create_index_buffer(const BufferDesc& desc)
{
    // Only a stride of 4 selects 32-bit indices; any other value, 0 included, gives 16-bit ones.
    const u32 format = u32(desc.stride == 4 ? d3d::Format::R32_UInt : d3d::Format::R16_UInt);
    return rhi_create_buffer<IndexBufferDX11>(rhi_ib_pool(), desc, d3d::BindIndexBuffer, "index-buffer",
                                              index_buffer_heap(), statIndexBufferCount, false, format);
}

void destroy_vertex_buffer(Handle h)
{
    rhi_destroy_buffer<VertexBufferDX11>(rhi_vb_pool(), h, vertex_buffer_heap(), statVertexBufferCount);
}

void destroy_index_buffer(Handle h)
{
    rhi_destroy_buffer<IndexBufferDX11>(rhi_ib_pool(), h, index_buffer_heap(), statIndexBufferCount);
}

void write_vertex_buffer(Handle h, const void* data, u32 offset, u32 size)
{
    VertexBufferDX11* self = rhi_vb_pool().get(h);
    if (self == nullptr || data == nullptr)
        return;
    TARNEL_ASSERT(self->usage != usageStatic);
    TARNEL_ASSERT(!self->is_mapped);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass the test.
    if (self->is_mapped || u64(offset) + size > self->size)
        return;
    // The map opens and closes within this call, so is_mapped stays false throughout.
    if (self->buffer != nullptr) {
        u8* base = static_cast<u8*>(rhi_map_discard(self->buffer));
        if (base == nullptr)
            return;
        std::memcpy(base + offset, data, size);
        rhi_unmap(self->buffer);
        return;
    }
    TARNEL_ASSERT(offset == 0);
    TARNEL_ASSERT(size == self->size);
    // A heap range is rewritten whole: uploading the full size from a shorter source would read
    // past the caller's data, so anything but a whole write is refused after the report.
    if (offset != 0 || size != self->size)
        return;
    self->range.upload(data);
}

void* map_vertex_buffer(Handle h, u32 offset)
{
    return rhi_map_buffer(rhi_vb_pool().get(h), offset);
}
void* map_index_buffer(Handle h, u32 offset)
{
    return rhi_map_buffer(rhi_ib_pool().get(h), offset);
}
void unmap_vertex_buffer(Handle h)
{
    rhi_unmap_buffer(rhi_vb_pool().get(h));
}
void unmap_index_buffer(Handle h)
{
    rhi_unmap_buffer(rhi_ib_pool().get(h));
}

// Destroying the buffer resets this object in place, so the pointer should not be kept beyond
// that.
VertexBufferDX11* vertex_buffer(Handle h)
{
    return rhi_vb_pool().get(h);
}
IndexBufferDX11* index_buffer(Handle h)
{
    return rhi_ib_pool().get(h);
}
void set_vertex_buffer_capacity(u32 count)
{
    rhi_vb_pool().set_capacity(count);
}
void set_index_buffer_capacity(u32 count)
{
    rhi_ib_pool().set_capacity(count);
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

void bind_vertex_buffer(Handle h, u32 input_slot, u32 offset, u32 stride, d3d::DeviceContext* context)
{
    VertexBufferDX11* self = rhi_vb_pool().get(h);
    if (self == nullptr || context == nullptr)
        return;
    d3d::Buffer* buffer = self->buffer != nullptr ? self->buffer : self->range.buffer;
    // A heap buffer begins partway into its page, so the range's start is added: a range at 4096
    // with offset 256 binds at 4352. A dynamic buffer starts at 0 of its own device buffer.
    const u32 at = self->buffer != nullptr ? offset : self->range.offset + offset;
    context->set_vertex_buffers(input_slot, 1, &buffer, &stride, &at);
}

void bind_index_buffer(Handle h, u32 offset, d3d::DeviceContext* context)
{
    IndexBufferDX11* self = rhi_ib_pool().get(h);
    if (self == nullptr || context == nullptr)
        return;
    d3d::Buffer* buffer = self->buffer != nullptr ? self->buffer : self->range.buffer;
    const u32 at = self->buffer != nullptr ? offset : self->range.offset + offset;
    // The index width is the one fixed at creation, so the caller passes no format, unlike the
    // vertex stride, which comes with each bind.
    context->set_index_buffer(buffer, d3d::Format(self->format), at);
}

} // namespace tarnel::rhi::dx11
