// FixedHashTab: open-addressing table of N inline buckets (a power of two, 256 by default) that
// never grows and never allocates in use.
//
// Contract: u32 keys, key 0 marks an empty bucket and may not be inserted ("key != 0"); the home
// bucket is key & (N - 1) and probing is linear with wrap-around. An insert finds an existing key
// anywhere on its probe sequence before it takes a free bucket; a full table refuses a new key
// (-1 or null, nothing stored) but still replaces the value of a key it holds. Removal clears the
// key (the value bytes stay) and marks the bucket so that lookups probe past it; lookups stop at
// the first never-used bucket. Entries never move, so a bucket address stays valid until its key
// is removed. Values are plain data. Not thread-safe.
#pragma once
#include "Core/log/Assert.h"
#include "Core/base/HashProbe.h"
#include "Core/base/Types.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace tarnel {

template <typename V, u32 N = 256>
class FixedHashTab {
    static_assert(N > 0 && (N & (N - 1)) == 0, "FixedHashTab size must be a power of two");
    static_assert(std::is_trivially_copyable_v<V>, "FixedHashTab values are moved as raw bytes");

public:
    struct Bucket {
        u32 key;
        V value;
    };

    static constexpr u32 Size = N;

    FixedHashTab() { clear(); }

    // Stores value under key; the bucket index 0..N-1, or -1 for key 0 or a full table.
    i32 insert(u32 key, const V& value)
    {
        const i32 i = claim(key);
        if (i >= 0)
            std::memcpy(&_buckets[i].value, &value, sizeof(V));
        return i;
    }

    // Takes the key's bucket and answers its value for the caller to fill (an existing key keeps
    // its value), or null for key 0 or a full table.
    V* insert(u32 key)
    {
        const i32 i = claim(key);
        return i >= 0 ? &_buckets[i].value : nullptr;
    }

    Bucket* find(u32 key) { return const_cast<Bucket*>(std::as_const(*this).find(key)); }
    const Bucket* find(u32 key) const
    {
        if (key == 0)
            return nullptr;
        return core::hash_probe_find(_buckets, _removed, N, key);
    }

    V* find_override_value(u32 key)
    {
        Bucket* b = find(key);
        return b ? &b->value : nullptr;
    }
    const V* find_override_value(u32 key) const
    {
        const Bucket* b = find(key);
        return b ? &b->value : nullptr;
    }

    // Clears the key's bucket and answers it (value bytes kept), or null when absent.
    Bucket* remove(u32 key)
    {
        Bucket* b = find(key);
        if (!b)
            return nullptr;
        const u32 i = u32(b - _buckets);
        b->key = 0;
        --_used;
        _removed_count = u32(i32(_removed_count) + core::hash_probe_release(_buckets, _removed, N, i));
        return b;
    }

    u32 count() const { return _used; }

    // Empties every bucket (keys and values zeroed).
    void clear()
    {
        std::memset(static_cast<void*>(_buckets), 0, sizeof(_buckets));
        std::memset(_removed, 0, sizeof(_removed));
        _used = 0;
        _removed_count = 0;
    }

    Bucket* bucket_at(u32 i) { return i < N ? _buckets + i : nullptr; }
    const Bucket* bucket_at(u32 i) const { return i < N ? _buckets + i : nullptr; }

private:
    i32 claim(u32 key)
    {
        TARNEL_ASSERT(key != 0);
        if (key == 0)
            return -1;
        bool found = false;
        const i32 slot = core::hash_probe_slot(_buckets, _removed, N, key, found);
        if (found || slot < 0)
            return slot;
        const u32 at = u32(slot);
        if (core::HashRemovedBits::test(_removed, at)) {
            core::HashRemovedBits::clear(_removed, at);
            --_removed_count;
        }
        _buckets[at].key = key;
        ++_used;
        return slot;
    }

    Bucket _buckets[N];
    u32 _removed[(N + 31) / 32];
    u32 _used = 0;
    u32 _removed_count = 0;
};

} // namespace tarnel
