// SortedMap: (u32 key, value) pairs kept in strictly increasing unsigned key order in an Array
// and searched by bisection; for small tables read far more often than written.
//
// Contract: an insert under an existing key replaces its value; a new key goes to its sorted
// position (growth step 8). When memory fails, insert answers the end address and nothing
// changes. Entry addresses stay valid until the next insert. Not thread-safe.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel {

template <typename V = u32>
class SortedMap {
public:
    struct Entry {
        u32 key;
        V value;
    };

    SortedMap() : _entries(mem::tmp_mem()) {}
    explicit SortedMap(mem::Allocator* alloc) : _entries(alloc) {}

    u32 count() const { return _entries.count(); }
    Entry* begin() { return _entries.begin(); }
    Entry* end() { return _entries.end(); }
    const Entry* begin() const { return _entries.begin(); }
    const Entry* end() const { return _entries.end(); }

    // The entry of key or null; out_index (when given) is where the key is or would be inserted.
    Entry* find(u32 key, u32* out_index = nullptr)
    {
        const u32 n = _entries.count();
        const Entry* e = _entries.data();
        i64 low = -1, high = n;
        while (high - low > 1) {
            const i64 mid = (low + high) / 2;
            if (e[mid].key < key)
                low = mid;
            else
                high = mid;
        }
        if (out_index)
            *out_index = u32(high);
        return (u32(high) < n && e[high].key == key) ? _entries.data() + high : nullptr;
    }
    const Entry* find(u32 key, u32* out_index = nullptr) const
    {
        return const_cast<SortedMap*>(this)->find(key, out_index);
    }

    V* find_value(u32 key)
    {
        Entry* e = find(key);
        return e ? &e->value : nullptr;
    }
    const V* find_value(u32 key) const
    {
        const Entry* e = find(key);
        return e ? &e->value : nullptr;
    }

    // The entry now holding (key, value), or end() when memory failed.
    Entry* insert(u32 key, const V& value)
    {
        u32 at = 0;
        if (Entry* e = find(key, &at)) {
            e->value = value;
            return e;
        }
        const Entry entry{key, value};
        const i32 index = at == _entries.count() ? _entries.append(1, &entry, 8) : _entries.insert(at, 1, &entry, 8);
        return index < 0 ? _entries.end() : _entries.data() + index;
    }

private:
    Array<Entry> _entries;
};

} // namespace tarnel
