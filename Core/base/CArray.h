// Fixed-capacity array held in place: a u32 count, then MaxSize elements.
//
// Contract: every one of the MaxSize slots exists from construction (default-constructed; plain
// elements keep whatever bytes they had) and keeps what it last held whatever the count, so a
// record made of CArrays is one flat block that reflection can describe by offsets. Nothing
// allocates. A full array, an index at or beyond the count and a count above MaxSize are
// reported ("_size < MaxSize", "i<_size", "count <= MaxSize") and the operation is refused (a
// count is clamped to MaxSize). No locking: one owner thread.
#pragma once
#include "Core/base/ArrayCheck.h"
#include "Core/log/Assert.h"
#include <cstring>
#include <type_traits>
#include <utility>

namespace tarnel {

template <typename T, u32 MaxSize>
class CArray {
    static_assert(MaxSize > 0, "a CArray holds at least one element");

public:
    CArray() : _size(0) {}

    u32 count() const { return _size; }
    static constexpr u32 max_size() { return MaxSize; }
    bool is_empty() const { return _size == 0; }
    bool is_full() const { return _size >= MaxSize; }

    T* begin() { return _items; }
    T* end() { return _items + _size; }
    const T* begin() const { return _items; }
    const T* end() const { return _items + _size; }
    T* data() { return _items; }
    const T* data() const { return _items; }
    // The last element, or null when empty.
    T* back() { return _size ? _items + _size - 1 : nullptr; }
    const T* back() const { return _size ? _items + _size - 1 : nullptr; }

    // Address of element i; null after reporting an index at or beyond the count.
    T* at(u32 i)
    {
        if (!(i < _size)) [[unlikely]] {
            core::report_bounds("i<_size", __FILE__, __LINE__);
            return nullptr;
        }
        return _items + i;
    }
    const T* at(u32 i) const { return const_cast<CArray&>(*this).at(i); }
    T& operator[](u32 i)
    {
        if (!(i < _size)) [[unlikely]] {
            core::report_bounds("i<_size", __FILE__, __LINE__);
            return core::bounds_sink<T>(_items);
        }
        return _items[i];
    }
    const T& operator[](u32 i) const { return const_cast<CArray&>(*this)[i]; }

    // Sets the count; no slot is constructed, cleared or destroyed. Above MaxSize is reported and
    // clamped.
    void set_count(u32 count)
    {
        TARNEL_ASSERT(count <= MaxSize);
        _size = count <= MaxSize ? count : MaxSize;
    }
    void clear() { _size = 0; }

    // Copies value behind the last element; the new count, or the old one when full.
    u32 push_back(const T& value)
    {
        if (!(_size < MaxSize)) [[unlikely]] {
            core::report_bounds("_size < MaxSize", __FILE__, __LINE__);
            return _size;
        }
        _items[_size] = value;
        return ++_size;
    }

    // Opens slot i (i <= count) by moving the elements from i on up by one and answers it; the
    // slot keeps what it held and the caller fills it. Null when i is beyond the count or the
    // array is full (reported).
    T* insert(u32 i)
    {
        if (!(_size < MaxSize)) [[unlikely]] {
            core::report_bounds("_size < MaxSize", __FILE__, __LINE__);
            return nullptr;
        }
        if (i > _size)
            return nullptr;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(_items + i + 1), _items + i, size_t(_size - i) * sizeof(T));
        } else {
            for (u32 k = _size; k > i; --k)
                _items[k] = std::move(_items[k - 1]);
        }
        ++_size;
        return _items + i;
    }

    // Removes element i, moving the later ones down; the new count. An index at or beyond the
    // count is reported and nothing changes.
    u32 erase(u32 i)
    {
        if (!(i < _size)) [[unlikely]] {
            core::report_bounds("i<_size", __FILE__, __LINE__);
            return _size;
        }
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(_items + i), _items + i + 1, size_t(_size - i - 1) * sizeof(T));
        } else {
            for (u32 k = i; k + 1 < _size; ++k)
                _items[k] = std::move(_items[k + 1]);
        }
        return --_size;
    }

private:
    u32 _size;
    T _items[MaxSize];
};

} // namespace tarnel
