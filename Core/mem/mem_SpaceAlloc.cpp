// Space allocator over an mspace in a caller's block.
#include "Core/mem/mem_SpaceAlloc.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Heap.h"

namespace tarnel::mem {

// Serves blocks from an mspace built inside the caller's memory and holds them to a byte budget.
// Both allocation paths meet in take(), which checks the budget, asks the space for the block,
// then books its usable size; free and realloc book the same way, so stats.current stays
// comparable in fits(). A null _space is the off state, after a failed creation or a reset:
// take(), free and realloc then refuse or do nothing. SpacePool pairs one such allocator with a
// block of its own.
SpaceAlloc::SpaceAlloc(const char* name, void* block, u32 size, u32 default_alignment)
    : Allocator(name), _default_alignment(default_alignment), _space(nullptr), _check_capacity(true), _capacity(size),
      _base(block), _total_free_space(0)
{
    {
        AllocatorLockGuard guard;
        _space = mspace_create(block, size);
    }
    if (!_space)
        log::error("SpaceAlloc", "%s: a block of %u bytes cannot hold a space, nothing will be served\n", this->name(),
                   size);
    _total_free_space = u32(mspace_free_bytes(_space));
    stats.current = i32(size - _total_free_space);
    stats.peak = stats.current;
}

SpaceAlloc::~SpaceAlloc()
{
    reset();
}

size_t SpaceAlloc::reset()
{
    AllocatorLockGuard guard;
    if (!_space)
        return 0;
    size_t free_now = mspace_free_bytes(_space);
    // The free bytes noted at creation mark the empty space, so a different figure now means that
    // blocks are still live. The space is destroyed all the same.
    if (_check_capacity && free_now != _total_free_space) {
        log::error("SpaceAlloc", "attempt to reset non-empty allocator %s (%i != %u)\n", name(), int(free_now),
                   _total_free_space);
        core::report_assertion("info.fordblks == _total_free_space", "", "mem_SpaceAlloc", 115, false);
    }
    mspace_destroy(_space);
    _space = nullptr;
    // Bytes the live blocks still held: 4000 free at creation and 3952 now gives 48. A second
    // call, such as the destructor's after an explicit reset, returns 0 at the null check.
    return _total_free_space - free_now;
}

size_t SpaceAlloc::usable_size(const void* ptr) const
{
    return heap_usable_size(ptr);
}

size_t SpaceAlloc::free_space() const
{
    AllocatorLockGuard guard;
    return mspace_free_bytes(_space);
}

// Signed 64-bit sums keep a large request from wrapping. The comparison is strict: with a capacity
// of 1024, 100 bytes in use and 16 of overhead, 907 bytes fit and 908 do not. Rounding is not
// counted, so the space itself may still refuse a request that passes.
bool SpaceAlloc::fits(size_t size) const
{
    return !_check_capacity || i64(stats.current) + i64(size) + i64(HeapChunkOverhead) < i64(_capacity);
}

void* SpaceAlloc::take(size_t size, size_t alignment, size_t* out_size)
{
    if (!_space)
        return nullptr;
    if (!fits(size)) {
        log::error("SpaceAlloc", "%s: %zu bytes refused, over budget (%i of %u bytes in use)\n", name(), size,
                   stats.current, _capacity);
        return nullptr;
    }
    void* p = mspace_memalign(_space, alignment, size);
    if (!p) {
        log::error("SpaceAlloc", "%s: %zu bytes refused, no room in the space\n", name(), size);
        return nullptr;
    }
    size_t u = heap_usable_size(p);
    if (out_size)
        *out_size = u;
    count_block_added(u + HeapChunkOverhead);
    stats.allocs++;
    return p;
}

void* SpaceAlloc::do_alloc(size_t size, size_t* out_size)
{
    return take(size, _default_alignment, out_size);
}

void* SpaceAlloc::do_alloc_aligned(size_t size, size_t alignment, size_t* out_size)
{
    return take(size, alignment > _default_alignment ? alignment : _default_alignment, out_size);
}

void SpaceAlloc::do_free(void* ptr)
{
    if (!ptr || !_space)
        return;
    // Read before the free, since the block's header may not be relied on afterwards.
    size_t u = heap_usable_size(ptr);
    mspace_free(_space, ptr);
    count_block_removed(u + HeapChunkOverhead);
    stats.frees++;
}

void* SpaceAlloc::do_realloc(void* ptr, size_t size, size_t* out_size)
{
    if (!_space)
        return nullptr;
    // The whole new size must fit, also when the block shrinks.
    if (!fits(size)) {
        log::error("SpaceAlloc", "%s: realloc to %zu bytes refused, over budget (%i of %u bytes in use)\n", name(),
                   size, stats.current, _capacity);
        return nullptr;
    }
    size_t old = heap_usable_size(ptr);
    void* p = mspace_realloc(_space, ptr, size);
    stats.reallocs++;
    if (!p) {
        log::error("SpaceAlloc", "%s: realloc to %zu bytes refused, no room in the space\n", name(), size);
        return nullptr;
    }
    size_t u = heap_usable_size(p);
    if (out_size)
        *out_size = u;
    count_bytes(i64(u) - i64(old));
    // A null ptr makes this a first allocation, so the chunk overhead that take() books for a new
    // block is added here.
    if (!ptr) {
        count_bytes(i64(HeapChunkOverhead));
        stats.live++;
    }
    return p;
}

void SpaceAlloc::do_shrink(void* ptr, size_t size, size_t* out_size)
{
    stats.shrinks++;
    if (!ptr || !_space) {
        if (out_size)
            *out_size = 0;
        return;
    }
    size_t old = heap_usable_size(ptr);
    if (size < old)
        mspace_realloc(_space, ptr, size); // in place: a block made smaller never moves
    size_t u = heap_usable_size(ptr);
    if (out_size)
        *out_size = u;
    count_bytes(i64(u) - i64(old));
}

// Never grows anything: it succeeds only when the block's slack already covers the request. A
// block of 32 usable bytes expands to 30 but not to 40; out_size gets the present size either way.
void* SpaceAlloc::do_expand(void* ptr, size_t size, size_t* out_size)
{
    stats.expands++;
    size_t u = heap_usable_size(ptr);
    if (out_size)
        *out_size = u;
    return ptr && u >= size ? ptr : nullptr;
}

void* SpaceAlloc::do_resize(void* ptr, size_t size, size_t* out_size)
{
    return resize_in_place(ptr, size, out_size);
}

// ---- SpacePool

bool SpacePool::reset(const char* name, u32 bytes)
{
    release();
    if (bytes == 0)
        return true;
    _block = std_mem()->alloc(bytes);
    if (_block == nullptr)
        return false;
    _alloc = new SpaceAlloc(name, _block, bytes, 8);
    _size = bytes;
    return true;
}

void SpacePool::release()
{
    // The allocator goes first, because destroying its space still works inside the block freed
    // below.
    delete _alloc;
    _alloc = nullptr;
    if (_block != nullptr)
        std_mem()->free(_block);
    _block = nullptr;
    _size = 0;
}

} // namespace tarnel::mem
