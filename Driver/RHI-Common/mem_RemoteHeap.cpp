/*
 * Hands out address ranges from a rising top and keeps a record of each block, without touching
 * the memory itself. alloc trims, then tries find_free, then alloc_top; free only clears the
 * in-use bit, so space returns through reuse or a later trim.
 */
#include "Driver/RHI-Common/mem_RemoteHeap.h"

#include "Core/log/Assert.h"

namespace tarnel::mem {
namespace {

// Rounds v up to a multiple of a power-of-two alignment, in 64 bits so that nothing wraps.
u64 remote_heap_round(u64 v, u32 alignment)
{
    // With v 100 and alignment 64 this is 163 with the low six bits cleared, so 128; alignment 0
    // counts as 1 and leaves v unchanged.
    const u64 a = alignment > 1 ? alignment : 1;
    return (v + a - 1) & ~(a - 1);
}

} // namespace

void RemoteHeap::init(u32 base, u32 total_size)
{
    _base = base;
    _top = base;
    _total_size = total_size;
}

void RemoteHeap::clear()
{
    _base = 0;
    _top = 0;
    _total_size = 0;
}

bool RemoteHeap::has_used_blocks() const
{
    for (const Block& b : _blocks)
        if (b.in_use())
            return true;
    return false;
}

void RemoteHeap::trim()
{
    // Blocks are cut at a rising top and only the highest is ever removed, so the records stay
    // sorted by start and the last one is the highest.
    while (!_blocks.is_empty()) {
        const Block& last = *_blocks.back();
        // A block that starts at the base is kept even when free, and find_free can still reuse
        // it.
        if (!(last.start > _base) || last.in_use())
            return;
        // size includes the padding before the user address, so the top returns exactly to the
        // block's start.
        _top -= last.size;
        _blocks.erase(_blocks.count() - 1);
    }
}

u32 RemoteHeap::find_free(u32 size, u32 alignment)
{
    const u64 rounded = remote_heap_round(size, alignment);
    Block* best = nullptr;
    u32 best_waste = 0;
    for (Block& b : _blocks) {
        if (b.in_use() || b.capacity < rounded)
            continue;
        // This cannot go below zero, as capacity is at least the rounded size. A request of 100
        // may take a block of 199 but not one of 200, whose waste equals the request.
        const u32 waste = b.capacity - size;
        if (waste >= size)
            continue;
        if (best == nullptr || waste < best_waste) {
            best = &b;
            best_waste = waste;
        }
    }
    if (best == nullptr)
        return 0;
    best->slack = best_waste;
    best->flags |= 1u;
    return best->usr_ptr;
}

u32 RemoteHeap::alloc_top(u32 size, u32 alignment)
{
    const u64 rounded = remote_heap_round(size, alignment);
    const u64 user = remote_heap_round(_top, alignment);
    const u64 end = user + rounded;
    // The sums are 64-bit, so a huge request fails here instead of wrapping; address 0 is refused
    // because it means failure.
    if (end > u64(_base) + _total_size || _blocks.is_full() || user == 0)
        return 0;
    Block b;
    b.start = _top;
    // With top 356, size 128 and alignment 64, user is 384 and end 512, so size is 156: 28 bytes
    // of padding plus the request.
    b.size = u32(end - _top);
    b.alignment = alignment;
    b.usr_ptr = u32(user);
    b.capacity = size;
    b.slack = 0;
    b.flags = 1u;
    _blocks.push_back(b);
    _top = u32(end);
    return b.usr_ptr;
}

u32 RemoteHeap::alloc(u32 size, u32 alignment)
{
    trim();
    if (const u32 p = find_free(size, alignment); p != 0)
        return p;
    return alloc_top(size, alignment);
}

void RemoteHeap::free(u32 usr_ptr)
{
    TARNEL_ASSERT(usr_ptr >= _base && usr_ptr < _base + _total_size);
    if (!(usr_ptr >= _base && u64(usr_ptr) < u64(_base) + _total_size))
        return;
    for (Block& b : _blocks) {
        if (b.usr_ptr == usr_ptr) {
            b.flags &= ~1u;
            b.slack = 0;
            return;
        }
    }
}

} // namespace tarnel::mem
