// The visible list's sort.
#include "Engine/Visualization30/v3_VisualList.h"

#include <utility>

namespace tarnel::viz3 {

namespace {

// Sorts a[lo..hi] (inclusive): recursion into the left part, iteration over the right one. Each
// scan stops at an entry that itself fails the comparison, so the scans stay inside the range
// even when depths are not comparable (NaN).
void visual_quicksort(VisualEntry* a, i32 lo, i32 hi)
{
    while (lo < hi) {
        const VisualEntry pivot = a[lo + (hi - lo) / 2];
        i32 i = lo;
        i32 j = hi;
        while (i <= j) {
            while (VisualList::before(a[i], pivot))
                ++i;
            while (VisualList::before(pivot, a[j]))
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
