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
// Beside the buckets the block keeps one control byte a bucket (never used, removed, or in use
// with seven bits of its key), so that a probe compares sixteen buckets at once and touches a
// bucket only when its byte matches: placement and bucket order are those of plain linear
// probing, only the scan is shorter. A third byte a bucket keeps how far from it (as a home
// bucket) the furthest key that ever started there was placed, so that a lookup scans only that
// far: a miss in a well-filled table ends after a few buckets instead of at the end of its run.
// Removal leaves the bound as it is (it stays an upper bound); a rebuild makes it exact again.
// Not thread-safe; one owner thread.
#pragma once
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Types.h"
#include "Core/base/Allocator.h"

#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sixteen control bytes of a hash table: masks (bit k for byte k) of the bytes equal to a value
// and of the bytes below 0x80 (buckets without a key).
struct HashCtrlGroup {
    static constexpr u32 Width = 16;
#if defined(__SSE2__)
    __m128i bytes;
    explicit HashCtrlGroup(const u8* at) : bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))) {}
    u32 equal(u8 v) const
    {
        return u32(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(v)))));
    }
    u32 keyless() const
    {
        return ~u32(_mm_movemask_epi8(bytes)) & 0xFFFFu;
    }
#else
    const u8* bytes;
    explicit HashCtrlGroup(const u8* at) : bytes(at) {}
    u32 equal(u8 v) const
    {
        u32 m = 0;
        for (u32 k = 0; k < Width; ++k)
            m |= u32(bytes[k] == v) << k;
        return m;
    }
    u32 keyless() const
    {
        u32 m = 0;
        for (u32 k = 0; k < Width; ++k)
            m |= u32(bytes[k] < 0x80) << k;
        return m;
    }
#endif
};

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
            allocate_block(capacity, _buckets, _ctrl, _reach);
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
        const u32 mask = _capacity - 1;
        const u32 home = u32(key) & mask;
        // Only the first `reach` buckets from home can hold a key that started there. The reach
        // byte and the first group are read together, so a miss costs one memory wait.
        const u32 reach = _reach[home];
        const core::HashCtrlGroup first(_ctrl + home);
        if (reach == reachUnknown) {
            bool found = false;
            const i32 at = probe(key, found);
            return found ? _buckets + at : nullptr;
        }
        // The first group is decided without a branch on the reach (a table at half load has as many
        // home buckets with keys as without); only a reach past it walks on.
        constexpr u32 W = core::HashCtrlGroup::Width;
        const u8 tag = tag_of(key);
        const u32 first_valid = reach >= W ? 0xFFFFu : (1u << reach) - 1;
        for (u32 m = first.equal(tag) & first_valid; m != 0; m &= m - 1) {
            const u32 at = (home + u32(__builtin_ctz(m))) & mask;
            if (_buckets[at].key == key)
                return _buckets + at;
        }
        u32 i = (home + W) & mask;
        for (u32 n = W; n < reach; n += W, i = (i + W) & mask) {
            const u32 left = reach - n;
            const u32 valid = left >= W ? 0xFFFFu : (1u << left) - 1;
            for (u32 m = core::HashCtrlGroup(_ctrl + i).equal(tag) & valid; m != 0; m &= m - 1) {
                const u32 at = (i + u32(__builtin_ctz(m))) & mask;
                if (_buckets[at].key == key)
                    return _buckets + at;
            }
        }
        return nullptr;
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
        release(i);
        return b;
    }

    // Empties the table, keeping its capacity.
    void clear_keys()
    {
        for (u32 i = 0; i < _capacity; ++i)
            _buckets[i].key = 0;
        if (_ctrl) {
            std::memset(_ctrl, ctrlNeverUsed, ctrl_bytes(_capacity));
            std::memset(_reach, 0, _capacity);
        }
        _used = 0;
        _removed_count = 0;
    }

    Iterator begin() { return Iterator(_buckets, _buckets + _capacity); }
    Iterator end() { return Iterator(_buckets + _capacity, _buckets + _capacity); }
    Iterator end_iter() { return end(); }

    // Address of bucket i (i below capacity).
    Bucket* bucket_at(u32 i) { return i < _capacity ? _buckets + i : nullptr; }

private:
    // Control bytes: a bucket never used (lookups stop there), one whose key was removed (lookups
    // probe past it), or one in use (0x80 and seven bits of the key).
    enum : u8 { ctrlNeverUsed = 0x00, ctrlRemoved = 0x01, ctrlUsed = 0x80 };
    // Reach of a home bucket: 0 when no key started there, else the distance of the furthest one
    // plus one; a key placed further than the byte holds makes the bound unknown (a full probe).
    static constexpr u32 reachUnknown = 0xFF;

    void note_reach(u32 home, u32 at)
    {
        const u32 d = ((at - home) & (_capacity - 1)) + 1;
        const u8 r = d >= reachUnknown ? u8(reachUnknown) : u8(d);
        if (r > _reach[home])
            _reach[home] = r;
    }

    // One byte a bucket and, behind them, the first sixteen again (repeated in a smaller table),
    // so that a group read from any bucket needs no wrap.
    static size_t ctrl_bytes(u32 capacity) { return size_t(capacity) + core::HashCtrlGroup::Width; }

    // Bits of the key the home bucket does not use (as far as a table of 2^25 buckets).
    static u8 tag_of(K key)
    {
        u32 k = u32(key);
        if constexpr (sizeof(K) == 8)
            k ^= u32(u64(key) >> 32);
        return u8(ctrlUsed | (k >> 25));
    }

    void set_ctrl(u32 i, u8 v)
    {
        _ctrl[i] = v;
        for (u32 c = i + _capacity; c < _capacity + core::HashCtrlGroup::Width; c += _capacity)
            _ctrl[c] = v;
    }

    // One block: the buckets, then the control bytes, then the reach bytes.
    bool allocate_block(u32 capacity, Bucket*& buckets, u8*& ctrl, u8*& reach)
    {
        const size_t bucket_bytes = (size_t(capacity) * sizeof(Bucket) + 15) & ~size_t(15);
        const size_t bytes = bucket_bytes + ctrl_bytes(capacity) + capacity;
        void* block = _alloc->alloc(bytes);
        if (!block) {
            log::error("HashTab", "out of memory for %u buckets (%zu bytes)\n", capacity, bytes);
            return false;
        }
        std::memset(block, 0, bytes);
        buckets = static_cast<Bucket*>(block);
        ctrl = static_cast<u8*>(block) + bucket_bytes;
        reach = ctrl + ctrl_bytes(capacity);
        return true;
    }

    // Linear probing from the key's home bucket, sixteen control bytes at a time, up to the first
    // never-used bucket: the index of the key's bucket (found set), else of the first bucket
    // without a key on the way (found clear), else -1 when every bucket holds another key.
    [[gnu::always_inline]] i32 probe(K key, bool& found) const
    {
        const u32 mask = _capacity - 1;
        const u8 tag = tag_of(key);
        i32 free_index = -1;
        found = false;
        u32 i = u32(key) & mask;
        for (u32 n = 0; n < _capacity; n += core::HashCtrlGroup::Width, i = (i + core::HashCtrlGroup::Width) & mask) {
            const core::HashCtrlGroup g(_ctrl + i);
            u32 valid = 0xFFFFu;
            if (_capacity - n < core::HashCtrlGroup::Width)
                valid = (1u << (_capacity - n)) - 1;
            const u32 never = g.equal(ctrlNeverUsed) & valid;
            // Only the buckets before the first never-used one are on the key's probe sequence.
            if (never != 0)
                valid &= (never & (0u - never)) - 1;
            for (u32 m = g.equal(tag) & valid; m != 0; m &= m - 1) {
                const u32 at = (i + u32(__builtin_ctz(m))) & mask;
                if (_buckets[at].key == key) {
                    found = true;
                    return i32(at);
                }
            }
            if (free_index < 0) {
                const u32 keyless = g.keyless() & (valid | (never & (0u - never)));
                if (keyless != 0)
                    free_index = i32((i + u32(__builtin_ctz(keyless))) & mask);
            }
            if (never != 0)
                break;
        }
        return free_index;
    }

    // After bucket i lost its key: marks it removed, or, when the bucket after it was never used
    // (nothing probes past i then), frees it and the run of removed buckets before it for good.
    void release(u32 i)
    {
        const u32 mask = _capacity - 1;
        if (_ctrl[(i + 1) & mask] != ctrlNeverUsed) {
            set_ctrl(i, ctrlRemoved);
            ++_removed_count;
            return;
        }
        set_ctrl(i, ctrlNeverUsed);
        for (u32 j = (i - 1) & mask; j != i && _ctrl[j] == ctrlRemoved; j = (j - 1) & mask) {
            set_ctrl(j, ctrlNeverUsed);
            --_removed_count;
        }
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
            const i32 free_index = probe(key, found);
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
            if (_ctrl[at] == ctrlRemoved) {
                --_removed_count;
            } else if (_removed_count > 0 && (_used + _removed_count + 1) * 4 > _capacity * 3) {
                // Removed buckets would leave too few never-used ones to end misses early.
                if (!rebuild(_capacity))
                    return -1;
                continue;
            }
            _buckets[at].key = key;
            set_ctrl(at, tag_of(key));
            note_reach(home, at);
            ++_used;
            out = &_buckets[at];
            return i32(at);
        }
    }

    // Moves every entry, in bucket order, into a fresh block of the given capacity.
    bool rebuild(u32 capacity)
    {
        Bucket* buckets = nullptr;
        u8* ctrl = nullptr;
        u8* reach = nullptr;
        if (capacity == 0 || !allocate_block(capacity, buckets, ctrl, reach))
            return false;
        Bucket* old = _buckets;
        const u32 old_capacity = _capacity;
        _buckets = buckets;
        _ctrl = ctrl;
        _reach = reach;
        _capacity = capacity;
        _removed_count = 0;
        const u32 mask = capacity - 1;
        for (u32 j = 0; j < old_capacity; ++j) {
            const Bucket& src = old[j];
            if (src.key == 0)
                continue;
            const u32 home = u32(src.key) & mask;
            u32 i = home;
            while (buckets[i].key != 0)
                i = (i + 1) & mask;
            std::memcpy(&buckets[i], &src, sizeof(Bucket));
            set_ctrl(i, tag_of(src.key));
            note_reach(home, i);
        }
        if (old)
            _alloc->free(old);
        return true;
    }

    Bucket* _buckets = nullptr;
    u8* _ctrl = nullptr;
    u8* _reach = nullptr;
    u32 _capacity = 0;
    u32 _used = 0;
    u32 _removed_count = 0;
    mem::Allocator* _alloc;
};

} // namespace tarnel
