// HashTab: open-addressing hash table with linear probing over a power-of-two number of buckets.
//
// Contract: keys are 32-bit (or 64-bit) integers, usually name ids, used directly (key & (C - 1))
// without further hashing; key 0 marks an empty bucket and is never a valid key ("key != 0").
// Values are plain data (trivially copyable); the bucket block comes from the allocator given at
// construction and is zeroed. Removal clears the key and leaves the value bytes, marking the
// bucket as removed so that lookups keep probing past it; a lookup stops at the first bucket that
// was never used, so misses in sparse tables stay short, and an insert always finds an existing
// key before it takes a free bucket. The table doubles when a probe that runs to the last bucket
// finds the table more than three quarters full, or when no free bucket is left. Growth that
// cannot get memory logs an error and the insert answers -1 (the table is unchanged).
// Not thread-safe; one owner thread.
#pragma once
#include "Core/log/Assert.h"
#include "Core/base/HashProbe.h"
#include "Core/log/Log.h"
#include "Core/base/Types.h"
#include "Core/base/Allocator.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace tarnel::core {

// Smallest power of two >= v (0 gives 0, 8 stays 8, 9 becomes 16).
constexpr u32 next_pow2(u32 v)
{
    if (v == 0)
        return 0;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

} // namespace tarnel::core

namespace tarnel {

template <typename V, typename K = u32>
class HashTab {
    static_assert(std::is_trivially_copyable_v<V>, "HashTab values are moved as raw bytes");
    static_assert(std::is_same_v<K, u32> || std::is_same_v<K, u64>, "HashTab keys are 32 or 64 bits");

public:
    struct Bucket {
        K key;
        V value;
    };

    // Walks the occupied buckets in bucket order.
    class Iterator {
    public:
        Iterator(Bucket* at, Bucket* end) : _at(at), _end(end) { skip_empty(); }
        Bucket& operator*() const { return *_at; }
        Bucket* operator->() const { return _at; }
        Iterator& operator++()
        {
            ++_at;
            skip_empty();
            return *this;
        }
        bool operator==(const Iterator& other) const { return _at == other._at; }
        bool operator!=(const Iterator& other) const { return _at != other._at; }

    private:
        void skip_empty()
        {
            while (_at != _end && _at->key == 0)
                ++_at;
        }
        Bucket* _at;
        Bucket* _end;
    };

    // Capacity is reserve rounded up to a power of two.
    HashTab(u32 reserve, mem::Allocator* alloc) : _alloc(alloc)
    {
        TARNEL_ASSERT(_alloc);
        TARNEL_ASSERT(reserve>0);
        const u32 capacity = core::next_pow2(reserve);
        if (_alloc && capacity > 0)
            allocate_block(capacity, _buckets, _removed);
        if (_buckets)
            _capacity = capacity;
    }
    ~HashTab()
    {
        if (_buckets)
            _alloc->free(_buckets);
    }
    HashTab(const HashTab&) = delete;
    HashTab& operator=(const HashTab&) = delete;

    u32 capacity() const { return _capacity; }

    // Makes room for count entries at three quarters load or less (growing the capacity to the
    // power of two that gives it; a table that already has the room stays as it is), so that a
    // caller who knows its size keeps lookups short. False when the block cannot be had (the
    // table is unchanged).
    bool reserve(u32 count)
    {
        if (count == 0)
            return true;
        if (count > (1u << 30))
            return false;
        u32 want = core::next_pow2(count + (count + 2) / 3);
        if (want < 8)
            want = 8;
        return want <= _capacity || rebuild(want);
    }

    // Number of buckets holding a key.
    u32 count() const { return _used; }

    // Stores value under key (an existing key gets the new value); the bucket index, or -1 for
    // key 0 or when the table cannot grow.
    i32 insert(K key, const V& value)
    {
        Bucket* bucket = nullptr;
        const i32 index = claim(key, bucket);
        if (index >= 0)
            std::memcpy(&bucket->value, &value, sizeof(V));
        return index;
    }

    // Like insert, but answers the bucket for the caller to fill; an existing key keeps its value
    // bytes. Null for key 0 or when the table cannot grow.
    Bucket* insert_key(K key)
    {
        Bucket* bucket = nullptr;
        return claim(key, bucket) >= 0 ? bucket : nullptr;
    }

    Bucket* find(K key) { return const_cast<Bucket*>(std::as_const(*this).find(key)); }
    const Bucket* find(K key) const
    {
        if (key == 0 || _capacity == 0)
            return nullptr;
        return core::hash_probe_find(_buckets, _removed, _capacity, key);
    }

    V* find_value(K key)
    {
        Bucket* b = find(key);
        return b ? &b->value : nullptr;
    }
    const V* find_value(K key) const
    {
        const Bucket* b = find(key);
        return b ? &b->value : nullptr;
    }

    // Clears the key's bucket and answers it (its value bytes stay until the next insert), or null.
    Bucket* remove(K key)
    {
        Bucket* b = find(key);
        if (!b)
            return nullptr;
        const u32 i = u32(b - _buckets);
        b->key = 0;
        --_used;
        _removed_count = u32(i32(_removed_count) + core::hash_probe_release(_buckets, _removed, _capacity, i));
        return b;
    }

    // Empties the table, keeping its capacity.
    void clear_keys()
    {
        for (u32 i = 0; i < _capacity; ++i)
            _buckets[i].key = 0;
        if (_removed)
            std::memset(_removed, 0, removed_words(_capacity) * sizeof(u32));
        _used = 0;
        _removed_count = 0;
    }

    Iterator begin() { return Iterator(_buckets, _buckets + _capacity); }
    Iterator end() { return Iterator(_buckets + _capacity, _buckets + _capacity); }
    Iterator end_iter() { return end(); }

    // Address of bucket i (i below capacity).
    Bucket* bucket_at(u32 i) { return i < _capacity ? _buckets + i : nullptr; }

private:
    static u32 removed_words(u32 capacity) { return (capacity + 31) / 32; }

    // One block: the buckets, then one bit per bucket telling a removed bucket from a never-used one.
    bool allocate_block(u32 capacity, Bucket*& buckets, u32*& removed)
    {
        const size_t bucket_bytes = (size_t(capacity) * sizeof(Bucket) + 3) & ~size_t(3);
        const size_t bytes = bucket_bytes + removed_words(capacity) * sizeof(u32);
        void* block = _alloc->alloc(bytes);
        if (!block) {
            log::error("HashTab", "out of memory for %u buckets (%zu bytes)\n", capacity, bytes);
            return false;
        }
        std::memset(block, 0, bytes);
        buckets = static_cast<Bucket*>(block);
        removed = reinterpret_cast<u32*>(static_cast<char*>(block) + bucket_bytes);
        return true;
    }

    // Finds the key's bucket or claims a free one for it (writing the key); its index or -1.
    i32 claim(K key, Bucket*& out)
    {
        TARNEL_ASSERT(key != 0);
        if (key == 0)
            return -1;
        for (;;) {
            if (_capacity == 0) {
                if (!rebuild(8))
                    return -1;
                continue;
            }
            const u32 home = u32(key) & (_capacity - 1);
            bool found = false;
            const i32 free_index = core::hash_probe_slot(_buckets, _removed, _capacity, key, found);
            if (found) {
                out = &_buckets[free_index];
                return free_index;
            }
            const bool wraps = free_index >= 0 && u32(free_index) < home;
            if (free_index < 0 || (wraps && float(_used) / float(_capacity) > 0.75f)) {
                if (!rebuild(_capacity * 2))
                    return -1;
                continue;
            }
            const u32 at = u32(free_index);
            if (core::HashRemovedBits::test(_removed, at)) {
                core::HashRemovedBits::clear(_removed, at);
                --_removed_count;
            } else if (_removed_count > 0 && (_used + _removed_count + 1) * 4 > _capacity * 3) {
                // Removed buckets would leave too few never-used ones to end misses early.
                if (!rebuild(_capacity))
                    return -1;
                continue;
            }
            _buckets[at].key = key;
            ++_used;
            out = &_buckets[at];
            return i32(at);
        }
    }

    // Moves every entry, in bucket order, into a fresh block of the given capacity.
    bool rebuild(u32 capacity)
    {
        Bucket* buckets = nullptr;
        u32* removed = nullptr;
        if (capacity == 0 || !allocate_block(capacity, buckets, removed))
            return false;
        const u32 mask = capacity - 1;
        for (u32 j = 0; j < _capacity; ++j) {
            const Bucket& src = _buckets[j];
            if (src.key == 0)
                continue;
            u32 i = u32(src.key) & mask;
            while (buckets[i].key != 0)
                i = (i + 1) & mask;
            std::memcpy(&buckets[i], &src, sizeof(Bucket));
        }
        if (_buckets)
            _alloc->free(_buckets);
        _buckets = buckets;
        _removed = removed;
        _capacity = capacity;
        _removed_count = 0;
        return true;
    }

    Bucket* _buckets = nullptr;
    u32* _removed = nullptr;
    u32 _capacity = 0;
    u32 _used = 0;
    u32 _removed_count = 0;
    mem::Allocator* _alloc;
};

} // namespace tarnel
