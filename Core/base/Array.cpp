// Raw storage operations of the growable arrays (elements copied as bytes).
#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include <cstring>

namespace tarnel::core {

void report_bounds(const char* expression, const char* file, int line)
{
    if (report_assertion(expression, "", file, line, false))
        TARNEL_DEBUG_BREAK();
}

void DynBuffer::check_alloc()
{
    TARNEL_ASSERT(_alloc);
    if (_alloc == nullptr)
        _alloc = mem::tmp_mem();
}

// The allocator is kept, so the array can grow again afterwards.
void DynBuffer::clear()
{
    if (_data != nullptr)
        _alloc->free(_data);
    _data = nullptr;
    _total = 0;
    _used = 0;
}

// Rounds up in 64 bits, so the sum can't wrap: 9 needed with step 8 gives 16. Callers take 0, the
// answer for a capacity beyond 32 bits, as failure.
u32 DynBuffer::stepped_capacity(u64 needed, u32 step)
{
    if (step == 0)
        step = 1;
    const u64 capacity = (needed + step - 1) / step * step;
    return capacity > 0xffffffffu ? 0 : u32(capacity);
}

// Counts whole elements only: 100 usable bytes hold 4 elements of 24.
static u32 array_total_of(size_t usable, u32 elem)
{
    const u64 total = usable / elem;
    return total > 0xffffffffu ? 0xffffffffu : u32(total);
}

// Shifts the tail within the block when there is room, otherwise builds a new block around the
// gap. The source must not lie in this array's own block, which is moved or freed here; Array
// copies such a source out first.
i32 DynBuffer::insert_raw(u32 at, u32 count, const void* source, u32 elem, u32 step)
{
    if (at > _used)
        at = _used;
    const u64 needed = u64(_used) + count;
    // Keeps each index within i32, leaving -1 free to mean failure.
    if (needed > 0x7fffffffu)
        return -1;
    char* base = static_cast<char*>(_data);
    if (needed <= _total) {
        // The ranges may overlap, hence memmove. With 5 used, inserting 3 at 2 moves elements 2..4
        // to 5..7.
        if (at < _used)
            std::memmove(base + size_t(at + count) * elem, base + size_t(at) * elem, size_t(_used - at) * elem);
        if (source != nullptr)
            std::memcpy(base + size_t(at) * elem, source, size_t(count) * elem);
    } else {
        const u32 capacity = stepped_capacity(needed, step);
        if (capacity == 0)
            return -1;
        size_t usable = size_t(capacity) * elem;
        char* block = static_cast<char*>(_alloc->alloc(size_t(capacity) * elem, &usable));
        if (block == nullptr)
            return -1;
        if (at > 0)
            std::memcpy(block, base, size_t(at) * elem);
        if (source != nullptr)
            std::memcpy(block + size_t(at) * elem, source, size_t(count) * elem);
        if (at < _used)
            std::memcpy(block + size_t(at + count) * elem, base + size_t(at) * elem, size_t(_used - at) * elem);
        // Freed only after everything is copied, so the failure returns above leave the array
        // unchanged.
        if (_data != nullptr)
            _alloc->free(_data);
        _data = block;
        _total = array_total_of(usable, elem);
    }
    _used += count;
    return i32(at);
}

i32 DynBuffer::append_raw_grown(u32 count, const void* source, u32 elem, u32 step)
{
    const u64 needed = u64(_used) + count;
    if (needed > 0x7fffffffu)
        return -1;
    if (needed > _total) {
        const u32 capacity = stepped_capacity(needed, step);
        if (capacity == 0)
            return -1;
        size_t usable = size_t(capacity) * elem;
        void* block = _alloc->realloc(_data, size_t(capacity) * elem, &usable);
        // Falls back to a fresh block and a copy, which relies on a failed realloc leaving the old
        // block intact.
        if (block == nullptr)
            return insert_raw(_used, count, source, elem, step);
        _data = block;
        _total = array_total_of(usable, elem);
        TARNEL_ASSERT(_total >= _used);
    }
    const u32 at = _used;
    if (source != nullptr)
        std::memcpy(static_cast<char*>(_data) + size_t(at) * elem, source, size_t(count) * elem);
    _used += count;
    return i32(at);
}

// Asks for exactly n elements, with no growth step, and leaves the used count alone.
bool DynBuffer::reserve_raw(u32 n, u32 elem)
{
    if (n <= _total)
        return true;
    size_t usable = size_t(n) * elem;
    void* block = _alloc->realloc(_data, size_t(n) * elem, &usable);
    if (block == nullptr)
        return false;
    _data = block;
    _total = array_total_of(usable, elem);
    return true;
}

bool DynBuffer::resize_raw(u32 n, u32 elem)
{
    if (n > _total) {
        if (!reserve_raw(n, elem))
            return false;
        _used = n;
        TARNEL_ASSERT(_total >= _used);
        return true;
    }
    // Shrinking keeps the block and its capacity.
    _used = n;
    return true;
}

u32 DynBuffer::clamp_erase(u32 at, u32 count) const
{
    // Summed in 64 bits so a huge count can't wrap past the check. With 10 used, erasing 5 at 7 is
    // cut to 3.
    if (u64(at) + count > _used) {
        report_bounds("at + count < _used", __FILE__, __LINE__);
        count = at >= _used ? 0 : _used - at;
    }
    return count;
}

u32 DynBuffer::erase_raw(u32 at, u32 count, u32 elem)
{
    count = clamp_erase(at, count);
    if (count == 0)
        return 0;
    if (at + count < _used) {
        char* base = static_cast<char*>(_data);
        // With 10 used, erasing 3 at 2 moves elements 5..9 down to 2..6, leaving 7.
        std::memmove(base + size_t(at) * elem, base + size_t(at + count) * elem, size_t(_used - at - count) * elem);
    }
    _used -= count;
    return count;
}

} // namespace tarnel::core
