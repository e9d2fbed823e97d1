// The visible list's sort.
#include "Engine/Visualization30/v3_VisualList.h"

#include <cstring>
#include <utility>

namespace tarnel::viz3 {

namespace {

// One 64-bit key per entry that orders entries as VisualList::before does: the order in the high
// half, the depth's bits made to grow with the depth in the low half. Entries before() cannot
// tell apart (equal in both, -0 and +0, NaN depths) get some fixed order, which the contract
// leaves open; entries equal in both have equal keys, so the steps (and the order they leave
// such entries in) are those of before(). One comparison of keys replaces its two in the scans.
u64 visual_key(const VisualEntry& e)
{
    u32 bits;
    std::memcpy(&bits, &e.depth, 4);
    bits ^= (bits & 0x80000000u) != 0 ? 0xffffffffu : 0x80000000u;
    return (u64(e.order) << 32) | bits;
}

// Sorts a[lo..hi] (inclusive): recursion into the left part, iteration over the right one. Each
// scan stops at an entry that itself fails the comparison, so the scans stay inside the range
// whatever the depths.
void visual_quicksort(VisualEntry* a, i32 lo, i32 hi)
{
    while (lo < hi) {
        const u64 pivot = visual_key(a[lo + (hi - lo) / 2]);
        i32 i = lo;
        i32 j = hi;
        while (i <= j) {
            while (visual_key(a[i]) > pivot)
                ++i;
            while (pivot > visual_key(a[j]))
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (lo < j)
            visual_quicksort(a, lo, j);
        lo = i;
    }
}

// The key whose ascending order is the drawing order.
u64 draw_key(const VisualEntry& e)
{
    return ~visual_key(e);
}

} // namespace

bool VisualList::sort_by_key_bytes()
{
    const u32 n = count();
    const u64 need = u64(n) * 2;
    if (need > 0xffffffffu)
        return false;
    if (_scratch.count() < need && _scratch.append(u32(need) - _scratch.count(), nullptr, ScratchGrowthStep) < 0)
        return false;
    const VisualEntry* from = data();
    // The bytes in which the keys differ: only those are sorted by.
    u64 all_or = 0;
    u64 all_and = ~u64(0);
    for (u32 i = 0; i < n; ++i) {
        const u64 k = draw_key(from[i]);
        all_or |= k;
        all_and &= k;
    }
    const u64 differ = all_or ^ all_and;
    u32 shifts[8];
    u32 digits = 0;
    for (u32 b = 0; b < 8; ++b)
        if (((differ >> (8 * b)) & 0xffu) != 0)
            shifts[digits++] = 8 * b;
    if (digits == 0)
        return false; // every key the same
    u32 counts[8][256] = {};
    for (u32 i = 0; i < n; ++i) {
        const u64 k = draw_key(from[i]);
        for (u32 d = 0; d < digits; ++d)
            ++counts[d][(k >> shifts[d]) & 0xffu];
    }
    VisualEntry* const scratch = _scratch.data();
    VisualEntry* to = scratch;
    for (u32 d = 0; d < digits; ++d) {
        u32 at = 0;
        for (u32& c : counts[d]) {
            const u32 here = c;
            c = at;
            at += here;
        }
        const u32 shift = shifts[d];
        for (u32 i = 0; i < n; ++i)
            to[counts[d][(draw_key(from[i]) >> shift) & 0xffu]++] = from[i];
        from = to;
        to = to == scratch ? scratch + n : scratch;
    }
    // Equal keys: the quicksort decides where those entries end.
    u64 last = draw_key(from[0]);
    for (u32 i = 1; i < n; ++i) {
        const u64 k = draw_key(from[i]);
        if (k == last)
            return false;
        last = k;
    }
    std::memcpy(static_cast<void*>(data()), from, sizeof(VisualEntry) * n);
    return true;
}

void VisualList::sort(VisualList& list)
{
    if (list.count() < 2)
        return;
    if (list.count() >= DigitSortMin) {
        if (list._quicksort_run != 0)
            --list._quicksort_run;
        else if (list.sort_by_key_bytes())
            return;
        else
            list._quicksort_run = QuicksortRunAfterTies;
    }
    visual_quicksort(list.data(), 0, i32(list.count()) - 1);
}

VisualList& VisualList::shared()
{
    static VisualList list;
    return list;
}

} // namespace tarnel::viz3
