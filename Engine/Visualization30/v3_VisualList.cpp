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

} // namespace

void VisualList::sort(VisualList& list)
{
    if (list.count() < 2)
        return;
    visual_quicksort(list.data(), 0, i32(list.count()) - 1);
}

VisualList& VisualList::shared()
{
    static VisualList list;
    return list;
}

} // namespace tarnel::viz3
