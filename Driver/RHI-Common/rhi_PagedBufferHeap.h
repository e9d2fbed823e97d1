// rhi::PagedBufferHeap: vertex and index buffers of static and default usage cut out of large
// shared GPU buffers (pages), one mem::RemoteHeap per page keeping the block records.
//
// Contract: alloc rounds the size up to the granularity and asks each page in creation order;
// when none has room it makes a page of the initial page size doubled until the request fits,
// logs "\"%s\" allocated page (%u in total)\n" as a raw print, and places the block there. The
// allocation fails (false, logged) only for a size of 0, when the device refuses the page buffer
// or when no page record or heap can be had. free finds the page by its buffer (false when none
// holds it), frees the block and drops a page left without a block in use, printing
// "\"%s\" de-allocated page (%u in total)\n". Pages are not charged to "VidMem". Pages are made
// on the attached device (rhi_Device.h) and uploads go through its immediate context. Main
// thread only; no locking.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"

namespace tarnel::d3d {
class Buffer;
}
namespace tarnel::mem {
class RemoteHeap;
}

namespace tarnel::rhi {

// A block of a page: the page buffer, the byte offset in it and the size asked for.
struct BufferRange {
    d3d::Buffer* buffer = nullptr;
    u32 offset = 0;
    u32 size = 0;

    // Copies size bytes from data into the page buffer at the range's offset.
    void upload(const void* data) const;
};

class PagedBufferHeap {
public:
    static constexpr u32 HeapBase = 0x20000;

    struct Page {
        u32 size;
        d3d::Buffer* buffer;
        mem::RemoteHeap* heap;
    };

    // bind_flag: the device bind flag of the page buffers (vertex or index buffer).
    PagedBufferHeap(const char* name, u32 initial_page_size, u32 granularity, u32 bind_flag);
    ~PagedBufferHeap();
    PagedBufferHeap(const PagedBufferHeap&) = delete;
    PagedBufferHeap& operator=(const PagedBufferHeap&) = delete;

    bool alloc(u32 size, u32 alignment, BufferRange& range);
    bool free(const BufferRange& range);

    const char* name() const { return _name.c_str(); }
    u32 page_count() const { return _pages.count(); }
    const Page& page(u32 i) const { return _pages[i]; }

private:
    bool add_page(u32 size);

    Array<Page> _pages;
    CharBuffer<32> _name;
    u32 _initial_page_size;
    u32 _granularity;
    u32 _bind_flag;
};

// The "VB" and "IB" heaps (2 MiB pages, 64-byte granules).
PagedBufferHeap& vertex_buffer_heap();
PagedBufferHeap& index_buffer_heap();

// Immediate-context update of a buffer's byte range [offset, offset + size).
void update_buffer_box(d3d::Buffer* buffer, u32 offset, u32 size, const void* data);

} // namespace tarnel::rhi
