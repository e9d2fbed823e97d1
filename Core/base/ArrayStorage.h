// Storage shared by the growable arrays: the four-word header (capacity, count, block,
// allocator), its raw byte operations, and the typed element moves of ArrayStorage.
//
// Contract: see Core/base/Array.h. The raw operations copy bytes and serve trivially copyable
// elements; ArrayStorage constructs, moves and destroys the others. No locking: one owner thread.
#pragma once
#include "Core/base/ArrayCheck.h"
#include "Core/log/Assert.h"
#include "Core/base/Allocator.h"
#include "Core/base/Types.h"
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace tarnel::core {

// The untyped header every growable array shares: capacity, count, storage, allocator. Its raw
// operations copy bytes and so serve trivially copyable elements only.
struct DynBuffer {
    u32 _total = 0;
    u32 _used = 0;
    void* _data = nullptr;
    mem::Allocator* _alloc = nullptr;

    DynBuffer() = default;
    explicit DynBuffer(mem::Allocator* alloc) : _alloc(alloc) {}

    // Frees the block and zeroes the counts; the array stays usable. Elements are not destroyed.
    void clear();

    // Capacity for needed elements grown in steps of step (at least 1); 0 when it would not fit.
    static u32 stepped_capacity(u64 needed, u32 step);

    // Inserts count elements of size elem at index at (beyond the count: at the end), copied from
    // source unless it is null. Grows into a fresh block when full. Index, or -1 without memory.
    i32 insert_raw(u32 at, u32 count, const void* source, u32 elem, u32 step);
    // Appends, growing the block through the allocator's reallocation. Index, or -1. In line
    // while the block has room, as it has for most appends of an array that grows in steps.
    i32 append_raw(u32 count, const void* source, u32 elem, u32 step)
    {
        const u64 needed = u64(_used) + count;
        if (needed > _total || needed > 0x7fffffffu) [[unlikely]]
            return append_raw_grown(count, source, elem, step);
        const u32 at = _used;
        if (source != nullptr)
            std::memcpy(static_cast<char*>(_data) + size_t(at) * elem, source, size_t(count) * elem);
        _used = u32(needed);
        return i32(at);
    }
    // append_raw out of line, growing the block when it is full.
    i32 append_raw_grown(u32 count, const void* source, u32 elem, u32 step);
    // Sets the count to n, reallocating to exactly n elements when needed. False without memory.
    bool resize_raw(u32 n, u32 elem);
    // Makes room for n elements without changing the count. False without memory.
    bool reserve_raw(u32 n, u32 elem);
    // Removes count elements at index at, closing the gap; an erase past the end is reported and
    // shortened. Returns the number removed.
    u32 erase_raw(u32 at, u32 count, u32 elem);

    // Shortens an erase of count elements at at to the live ones, reporting an overrun.
    u32 clamp_erase(u32 at, u32 count) const;
    // Reports a null allocator given at construction and falls back to "TmpMem".
    void check_alloc();
};

// Element operations shared by Array and DynArray: typed access, erase and storage moves that
// run constructors and destructors for types that are not trivially copyable.
template <typename T>
class ArrayStorage : public DynBuffer {
public:
    static constexpr bool Raw = std::is_trivially_copyable_v<T>;

    u32 count() const { return _used; }
    u32 capacity() const { return _total; }
    bool is_empty() const { return _used == 0; }
    mem::Allocator* allocator() const { return _alloc; }

    T* data() { return static_cast<T*>(_data); }
    const T* data() const { return static_cast<const T*>(_data); }
    T* begin() { return data(); }
    T* end() { return data() + _used; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + _used; }

    // The last element, or null when empty.
    T* back() { return _used ? data() + _used - 1 : nullptr; }
    const T* back() const { return _used ? data() + _used - 1 : nullptr; }
    // _used - 1, or 0 when empty.
    u32 last_index() const { return _used ? _used - 1 : 0; }
    std::span<T> as_slice() { return std::span<T>(data(), _used); }
    std::span<const T> as_slice() const { return std::span<const T>(data(), _used); }

    T& operator[](u32 i)
    {
        if (!(i < _used)) [[unlikely]]
            return out_of_range(__FILE__, __LINE__);
        return data()[i];
    }
    const T& operator[](u32 i) const { return const_cast<ArrayStorage&>(*this)[i]; }
    // Address of element i; null after reporting an index out of range.
    T* at(u32 i)
    {
        if (!(i < _used)) [[unlikely]] {
            core::report_bounds("i < _used", __FILE__, __LINE__);
            return nullptr;
        }
        return data() + i;
    }
    const T* at(u32 i) const { return const_cast<ArrayStorage&>(*this).at(i); }

    // Makes room for n elements without changing the count. False without memory.
    bool reserve(u32 n)
    {
        if (n <= _total)
            return true;
        if constexpr (Raw)
            return reserve_raw(n, sizeof(T));
        else
            return relocate(n);
    }

    // First element equal to value, or end() when there is none.
    T* find(const T& value)
    {
        T* p = data();
        for (u32 i = 0; i < _used; ++i)
            if (p[i] == value)
                return p + i;
        return end();
    }
    const T* find(const T& value) const { return const_cast<ArrayStorage*>(this)->find(value); }

    // Removes count elements at index at; running past the end is reported ("at + count < _used")
    // and shortened.
    void erase(u32 at, u32 count = 1)
    {
        if constexpr (Raw) {
            erase_raw(at, count, sizeof(T));
        } else {
            count = clamp_erase(at, count);
            if (count == 0)
                return;
            T* p = data();
            for (u32 i = at; i + count < _used; ++i)
                p[i] = std::move(p[i + count]);
            for (u32 i = _used - count; i < _used; ++i)
                p[i].~T();
            _used -= count;
        }
    }
    // The same by element address.
    void erase(const T* element, u32 count = 1)
    {
        const T* first = data();
        if (element < first || element >= first + _used) {
            erase(_used, count);
            return;
        }
        erase(static_cast<u32>(element - first), count);
    }

    // Destroys the elements and sets the count to 0; the block stays for reuse.
    void clear()
    {
        destroy_range(0, _used);
        _used = 0;
    }
    // Destroys the elements and returns the block to the allocator.
    void free_buffer()
    {
        destroy_range(0, _used);
        DynBuffer::clear();
    }

protected:
    ArrayStorage() = default;
    explicit ArrayStorage(mem::Allocator* alloc) : DynBuffer(alloc) {}
    ~ArrayStorage()
    {
        destroy_range(0, _used);
        if (_data != nullptr)
            _alloc->free(_data);
    }

    // Drops our elements and block, then takes other's allocator, block and counts; other is
    // left empty.
    void move_from(ArrayStorage& other)
    {
        free_buffer();
        _alloc = other._alloc;
        take_block(other);
    }
    // Takes other's block and counts (our allocator is kept); other is left empty.
    void take_block(ArrayStorage& other)
    {
        _total = other._total;
        _used = other._used;
        _data = other._data;
        other._total = 0;
        other._used = 0;
        other._data = nullptr;
    }

    void destroy_range(u32 first, u32 last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            T* p = data();
            for (u32 i = first; i < last; ++i)
                p[i].~T();
        } else {
            (void)first;
            (void)last;
        }
    }

    // Constructs count elements at p: copies of source, or value-initialised (zero for plain
    // types) when source is null.
    static void construct_n(T* p, u32 count, const T* source)
    {
        if constexpr (Raw) {
            if (source != nullptr)
                std::memcpy(static_cast<void*>(p), source, size_t(count) * sizeof(T));
            else
                for (u32 i = 0; i < count; ++i)
                    new (p + i) T();
        } else {
            for (u32 i = 0; i < count; ++i) {
                if (source != nullptr)
                    new (p + i) T(source[i]);
                else
                    new (p + i) T();
            }
        }
    }

    T& out_of_range(const char* file, int line)
    {
        core::report_bounds("i < _used", file, line);
        return core::bounds_sink<T>(data());
    }

    bool source_aliases(const T* source) const
    {
        return source != nullptr && source >= data() && source < data() + _total;
    }

    // Moves the elements into a new block of capacity elements (at least _used), leaving a gap
    // of gap raw slots at index at. False, with nothing changed, when the block is refused.
    bool relocate(u32 capacity, u32 at = 0, u32 gap = 0)
    {
        size_t usable = size_t(capacity) * sizeof(T);
        T* block = static_cast<T*>(_alloc->alloc(size_t(capacity) * sizeof(T), &usable));
        if (block == nullptr)
            return false;
        T* old = data();
        if constexpr (Raw) {
            if (at > _used)
                at = _used;
            if (at > 0)
                std::memcpy(static_cast<void*>(block), old, size_t(at) * sizeof(T));
            if (at < _used)
                std::memcpy(static_cast<void*>(block + at + gap), old + at, size_t(_used - at) * sizeof(T));
        } else {
            for (u32 i = 0; i < _used; ++i) {
                new (block + (i < at ? i : i + gap)) T(std::move(old[i]));
                old[i].~T();
            }
        }
        if (old != nullptr)
            _alloc->free(old);
        _data = block;
        const u64 total = usable / sizeof(T);
        _total = total > 0xffffffffu ? 0xffffffffu : u32(total);
        return true;
    }

    // Opens a gap of count raw slots at index at (at <= _used), in place when the block has room,
    // else in a new block of capacity elements; counts the gap in _used. False, with nothing
    // changed, when the new block is refused.
    bool open_gap(u32 at, u32 count, u32 capacity)
    {
        if (u64(_used) + count > _total) {
            if (!relocate(capacity, at, count))
                return false;
            _used += count;
            return true;
        }
        T* p = data();
        for (u32 i = _used; i-- > at;) {
            if (i + count >= _used)
                new (p + i + count) T(std::move(p[i]));
            else
                p[i + count] = std::move(p[i]);
        }
        const u32 live_end = at + count < _used ? at + count : _used;
        destroy_range(at, live_end);
        _used += count;
        return true;
    }
};

} // namespace tarnel::core
