/*
 * Hands out byte ranges of large GPU buffers, so that many small vertex or index blocks share a
 * few device objects. Each page pairs one device buffer with a remote heap that tracks its used
 * blocks by address, and alloc and free translate between those addresses and buffer offsets. A
 * range filled by alloc is written through upload and must come back to free on the same heap
 * object, since free recognises a page by its buffer pointer.
 */
#include "Driver/RHI-Common/rhi_PagedBufferHeap.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/mem_RemoteHeap.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Platform/d3d11/d3d_Device.h"

#include <new>

namespace tarnel::rhi {
namespace {

d3d::Buffer* rhi_create_page_buffer(u32 size, u32 bind_flag)
{
    d3d::Device* device = dx11::device();
    if (device == nullptr) {
        log::error("DX11", "FAILED to create buffer page:\n%s\n", "no device");
        return nullptr;
    }
    d3d::BufferDesc desc;
    desc.byte_width = size;
    desc.usage = d3d::Usage::Default;
    desc.bind_flags = bind_flag;
    d3d::Buffer* buffer = nullptr;
    const d3d::Result r = device->create_buffer(desc, nullptr, &buffer);
    if (d3d::failed(r)) {
        log::error("DX11", "FAILED to create buffer page:\n%s\n", dx11::error_text(r));
        return nullptr;
    }
    return buffer;
}

void rhi_release_page_buffer(d3d::Buffer* buffer)
{
    if (buffer != nullptr)
        buffer->release();
}

} // namespace

// The box is in bytes and its right edge is exclusive: offset 128 and size 100 cover bytes 128 to
// 227. Without a context or buffer the call does nothing.
void update_buffer_box(d3d::Buffer* buffer, u32 offset, u32 size, const void* data)
{
    d3d::DeviceContext* context = dx11::immediate_context();
    if (context == nullptr || buffer == nullptr)
        return;
    d3d::Box box;
    box.left = offset;
    box.right = offset + size;
    context->update_subresource(buffer, 0, &box, data, 0, 0);
}

void BufferRange::upload(const void* data) const
{
    update_buffer_box(buffer, offset, size, data);
}

// A granularity of 0 becomes 1, because alloc divides by it.
PagedBufferHeap::PagedBufferHeap(const char* name, u32 initial_page_size, u32 granularity, u32 bind_flag)
    : _pages(mem::tmp_mem()), _name(name), _initial_page_size(initial_page_size),
      _granularity(granularity > 0 ? granularity : 1), _bind_flag(bind_flag)
{}

PagedBufferHeap::~PagedBufferHeap()
{
    // Pages go away with the device at process end; only the record storage is ours to free.
    _pages.free_buffer();
}

// The page record takes over buffer and heap only once append succeeds; each earlier failure
// undoes what was made so far.
bool PagedBufferHeap::add_page(u32 size)
{
    d3d::Buffer* buffer = rhi_create_page_buffer(size, _bind_flag);
    if (buffer == nullptr)
        return false;
    auto* heap = new (std::nothrow) mem::RemoteHeap("<remote heap>");
    if (heap == nullptr) {
        rhi_release_page_buffer(buffer);
        return false;
    }
    // Addresses start at HeapBase rather than 0, so a block at offset 0 still differs from the
    // heap's failure value of 0.
    heap->init(HeapBase, size);
    const Page page{size, buffer, heap};
    if (_pages.append(1, &page, 8) < 0) {
        delete heap;
        rhi_release_page_buffer(buffer);
        return false;
    }
    log::print("\"%s\" allocated page (%u in total)\n", _name.c_str(), _pages.count());
    return true;
}

bool PagedBufferHeap::alloc(u32 size, u32 alignment, BufferRange& range)
{
    TARNEL_ASSERT(size > 0);
    if (size == 0)
        return false;
    // With a granularity of 64, 100 bytes occupy 128, while the range still reports 100. The
    // 64-bit sum keeps sizes near 4 GiB from wrapping.
    const u64 rounded64 = (u64(size) + _granularity - 1) / _granularity * _granularity;
    if (rounded64 > 0x80000000u) {
        log::error("RHI", "\"%s\" can't place %u bytes\n", _name.c_str(), size);
        return false;
    }
    const u32 rounded = u32(rounded64);
    for (Page& p : _pages) {
        if (const u32 address = p.heap->alloc(rounded, alignment); address != 0) {
            range = BufferRange{p.buffer, address - HeapBase, size};
            return true;
        }
    }
    // A 5 MiB request on 2 MiB pages doubles to 4, then 8 MiB. An initial size of 0 starts from
    // the rounded request.
    u64 page_size = _initial_page_size > 0 ? _initial_page_size : rounded;
    while (page_size < size)
        page_size *= 2;
    if (page_size > 0x80000000u || !add_page(u32(page_size)))
        return false;
    Page& p = *_pages.back();
    const u32 address = p.heap->alloc(rounded, alignment);
    if (address == 0)
        return false;
    range = BufferRange{p.buffer, address - HeapBase, size};
    return true;
}

bool PagedBufferHeap::free(const BufferRange& range)
{
    for (u32 i = 0; i < _pages.count(); ++i) {
        Page& p = _pages[i];
        if (p.buffer != range.buffer)
            continue;
        p.heap->free(range.offset + HeapBase);
        if (p.heap->has_used_blocks())
            return true;
        // Heap and buffer go before erase, which invalidates p.
        p.heap->clear();
        delete p.heap;
        rhi_release_page_buffer(p.buffer);
        _pages.erase(i);
        log::print("\"%s\" de-allocated page (%u in total)\n", _name.c_str(), _pages.count());
        return true;
    }
    return false;
}

PagedBufferHeap& vertex_buffer_heap()
{
    static PagedBufferHeap heap("VB", 0x200000, 64, d3d::BindVertexBuffer);
    return heap;
}

PagedBufferHeap& index_buffer_heap()
{
    static PagedBufferHeap heap("IB", 0x200000, 64, d3d::BindIndexBuffer);
    return heap;
}

} // namespace tarnel::rhi
