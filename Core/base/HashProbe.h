// The probing core shared by HashTab and FixedHashTab: linear probing with wrap-around over a
// power-of-two number of buckets whose key 0 marks an empty bucket, and one bit per bucket that
// tells a removed bucket (lookups probe past it) from a never-used one (lookups stop there).
//
// Contract: capacity is a non-zero power of two; buckets have a member `key`; removed holds
// (capacity + 31) / 32 words. Nothing allocates; no locking. The functions are forced inline:
// they are the tables' lookup loops and must cost no call.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::core {

struct HashRemovedBits {
    static bool test(const u32* words, u32 i) { return (words[i >> 5] >> (i & 31)) & 1u; }
    static void set(u32* words, u32 i) { words[i >> 5] |= 1u << (i & 31); }
    static void clear(u32* words, u32 i) { words[i >> 5] &= ~(1u << (i & 31)); }
};

// The bucket holding key (not 0), or null; stops at the first never-used bucket.
template <class Bucket, class K>
[[gnu::always_inline]] inline const Bucket* hash_probe_find(const Bucket* buckets, const u32* removed, u32 capacity,
                                                            K key)
{
    const u32 mask = capacity - 1;
    u32 i = u32(key) & mask;
    for (u32 n = 0; n < capacity; ++n, i = (i + 1) & mask) {
        const Bucket& b = buckets[i];
        if (b.key == key)
            return &b;
        if (b.key == 0 && !HashRemovedBits::test(removed, i))
            return nullptr;
    }
    return nullptr;
}

// The index of key's bucket (found set), else of the first free bucket on its probe sequence
// (found clear; the key cannot lie beyond a never-used bucket), else -1 when none is free.
template <class Bucket, class K>
[[gnu::always_inline]] inline i32 hash_probe_slot(const Bucket* buckets, const u32* removed, u32 capacity, K key,
                                                  bool& found)
{
    const u32 mask = capacity - 1;
    i32 free_index = -1;
    u32 i = u32(key) & mask;
    found = false;
    for (u32 n = 0; n < capacity; ++n, i = (i + 1) & mask) {
        if (buckets[i].key == key) {
            found = true;
            return i32(i);
        }
        if (buckets[i].key == 0) {
            if (free_index < 0)
                free_index = i32(i);
            if (!HashRemovedBits::test(removed, i))
                break;
        }
    }
    return free_index;
}

// After bucket i lost its key: marks it removed, or, when the bucket after it was never used
// (nothing probes past i then), frees it and the run of removed buckets before it for good.
// Answers the change in the number of removed buckets.
template <class Bucket>
[[gnu::always_inline]] inline i32 hash_probe_release(const Bucket* buckets, u32* removed, u32 capacity, u32 i)
{
    const u32 mask = capacity - 1;
    if (buckets[(i + 1) & mask].key == 0 && !HashRemovedBits::test(removed, (i + 1) & mask)) {
        i32 freed = 0;
        for (u32 j = (i - 1) & mask; j != i && buckets[j].key == 0 && HashRemovedBits::test(removed, j);
             j = (j - 1) & mask) {
            HashRemovedBits::clear(removed, j);
            --freed;
        }
        return freed;
    }
    HashRemovedBits::set(removed, i);
    return 1;
}

} // namespace tarnel::core
