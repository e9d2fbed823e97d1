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

// Sorts a[lo..hi] (inclusive) by descending key: recursion into the left part, iteration over
// the right one. Each scan stops at an entry that itself fails the comparison, so the scans stay
// inside the range whatever the keys.
template <typename T, typename KeyOf>
void quicksort_by(T* a, i32 lo, i32 hi, KeyOf key_of)
{
    while (lo < hi) {
        const u64 pivot = key_of(a[lo + (hi - lo) / 2]);
        i32 i = lo;
        i32 j = hi;
        while (i <= j) {
            while (key_of(a[i]) > pivot)
                ++i;
            while (pivot > key_of(a[j]))
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (lo < j)
            quicksort_by(a, lo, j, key_of);
        lo = i;
    }
}

// An entry as its key and node: sorted as the entries would be, with the keys made once rather
// than at every comparison.
struct KeyedEntry {
    u64 key;
    Node3D* node;
};

// The entry of a key: visual_key turned back, bit for bit.
void set_from_key(VisualEntry& e, const KeyedEntry& k)
{
    const u32 low = u32(k.key);
    const u32 bits = (low & 0x80000000u) != 0 ? low ^ 0x80000000u : ~low;
    e.node = k.node;
    std::memcpy(&e.depth, &bits, 4);
    e.order = u32(k.key >> 32);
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
    if (!scratch_room(u32(need)))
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

bool VisualList::scratch_room(u32 entries)
{
    return _scratch.count() >= entries || _scratch.append(entries - _scratch.count(), nullptr, ScratchGrowthStep) >= 0;
}

void VisualList::sort(VisualList& list)
{
    const u32 n = list.count();
    if (n < 2)
        return;
    if (n < DigitSortMin || n > RememberMax) {
        list.sort_entries();
        return;
    }
    if (list.recall())
        return;
    // The entries as given kept in the oldest record, then the result beside them; a record
    // that cannot hold both is left empty.
    Remembered& r = list._remembered[list._next_remembered];
    list._next_remembered = (list._next_remembered + 1) % RememberedSorts;
    r.sorted.clear();
    r.given.clear();
    const bool kept = r.given.append(n, list.data(), ScratchGrowthStep) >= 0;
    list.sort_entries();
    if (kept && r.sorted.append(n, list.data(), ScratchGrowthStep) < 0)
        r.given.clear();
}

bool VisualList::recall()
{
    const u32 n = count();
    const size_t bytes = sizeof(VisualEntry) * n;
    for (const Remembered& r : _remembered) {
        if (r.given.count() != n || r.sorted.count() != n || std::memcmp(r.given.data(), data(), bytes) != 0)
            continue;
        std::memcpy(static_cast<void*>(data()), r.sorted.data(), bytes);
        return true;
    }
    return false;
}

void VisualList::sort_entries()
{
    if (count() >= DigitSortMin) {
        if (_quicksort_run != 0)
            --_quicksort_run;
        else if (sort_by_key_bytes())
            return;
        else
            _quicksort_run = QuicksortRunAfterTies;
    }
    quicksort();
}

void VisualList::quicksort()
{
    const u32 n = count();
    // The keys made once, not at every comparison; with no room for them, the entries sorted
    // as they are.
    static_assert(sizeof(KeyedEntry) == sizeof(VisualEntry), "a keyed entry takes an entry's room");
    if (!scratch_room(n)) {
        quicksort_by(data(), 0, i32(n) - 1, visual_key);
        return;
    }
    KeyedEntry* const keyed = reinterpret_cast<KeyedEntry*>(static_cast<void*>(_scratch.data()));
    VisualEntry* const entries = data();
    for (u32 i = 0; i < n; ++i)
        keyed[i] = KeyedEntry{visual_key(entries[i]), entries[i].node};
    quicksort_by(keyed, 0, i32(n) - 1, [](const KeyedEntry& e) { return e.key; });
    for (u32 i = 0; i < n; ++i)
        set_from_key(entries[i], keyed[i]);
}

VisualList& VisualList::shared()
{
    static VisualList list;
    return list;
}

} // namespace tarnel::viz3
