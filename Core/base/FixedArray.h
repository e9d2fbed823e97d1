// Heap array of a count fixed when it is allocated, owning its block or referring to one.
//
// Contract: the count word holds the element count with bit 27 as the "not owned" flag;
// count() is the word without it. An owned block comes from "TmpMem" (the global allocation
// functions) and goes back there on free_storage or destruction; a referred block is never
// freed. Counts are below 2^27. A refused allocation leaves the array empty. Element access
// outside the count is reported ("index < count()") and refused. No locking: one owner thread.
#pragma once
#include "Core/base/ArrayCheck.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/base/Allocator.h"
#include <new>
#include <type_traits>

namespace tarnel {

template <typename T>
class FixedArray {
public:
    static constexpr u32 NotOwned = 0x08000000u;
    static constexpr u32 CountMask = 0xf7ffffffu;
    static constexpr u32 MaxCount = NotOwned - 1;

    FixedArray() = default;
    ~FixedArray() { free_storage(); }
    FixedArray(const FixedArray&) = delete;
    FixedArray& operator=(const FixedArray&) = delete;
    FixedArray(FixedArray&& other) noexcept : _data(other._data), _count_word(other._count_word)
    {
        other._data = nullptr;
        other._count_word = 0;
    }
    FixedArray& operator=(FixedArray&& other) noexcept
    {
        if (this != &other) {
            free_storage();
            _data = other._data;
            _count_word = other._count_word;
            other._data = nullptr;
            other._count_word = 0;
        }
        return *this;
    }

    u32 count() const { return _count_word & CountMask; }
    bool owns_storage() const { return (_count_word & NotOwned) == 0; }
    bool is_empty() const { return count() == 0; }

    T* begin() { return _data; }
    T* end() { return _data + count(); }
    const T* begin() const { return _data; }
    const T* end() const { return _data + count(); }
    T* data() { return _data; }
    const T* data() const { return _data; }
    // The last element, or null when the count is 0.
    T* back() { return count() ? _data + count() - 1 : nullptr; }

    // Address of element index; null after reporting an index outside the count.
    T* at(u32 index)
    {
        if (!(index < count())) [[unlikely]] {
            core::report_bounds("index < count()", __FILE__, __LINE__);
            return nullptr;
        }
        return _data + index;
    }
    const T* at(u32 index) const { return const_cast<FixedArray&>(*this).at(index); }
    T& operator[](u32 index)
    {
        if (!(index < count())) [[unlikely]] {
            core::report_bounds("index < count()", __FILE__, __LINE__);
            return core::bounds_sink<T>(_data);
        }
        return _data[index];
    }
    const T& operator[](u32 index) const { return const_cast<FixedArray&>(*this)[index]; }

    // Releases the current storage, then takes an owned block of n default-constructed elements
    // (none for 0). False, with the array left empty, when the block is refused or n is too large.
    bool allocate(u32 n)
    {
        free_storage();
        if (n == 0)
            return true;
        if (n > MaxCount || u64(n) * sizeof(T) > 0xffffffffu) {
            log::error("FixedArray", "refusing an array of %u elements of %u bytes\n", n, u32(sizeof(T)));
            return false;
        }
        T* block = static_cast<T*>(mem::tmp_mem()->alloc(size_t(n) * sizeof(T)));
        if (block == nullptr)
            return false;
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            for (u32 i = 0; i < n; ++i)
                new (block + i) T;
        _data = block;
        _count_word = n;
        return true;
    }

    // Refers to n elements at data that the array does not own and will never free.
    void refer(T* data, u32 n)
    {
        free_storage();
        if (n > MaxCount) {
            log::error("FixedArray", "refusing a reference to %u elements\n", n);
            return;
        }
        _data = data;
        _count_word = data != nullptr ? (n | NotOwned) : 0;
    }

    // Frees an owned block (destroying its elements); in every case the array becomes empty.
    void free_storage()
    {
        if (_data != nullptr && owns_storage()) {
            if constexpr (!std::is_trivially_destructible_v<T>)
                for (u32 i = 0, n = count(); i < n; ++i)
                    _data[i].~T();
            mem::tmp_mem()->free(_data);
        }
        _data = nullptr;
        _count_word = 0;
    }

    // Allocates n elements and fills them with one raw read of n * sizeof(T) bytes. A count the
    // stream cannot hold or a short read is logged and answered with false and an empty array.
    bool read(u32 n, io::InputStream* stream)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain elements are read as raw bytes");
        free_storage();
        if (stream == nullptr)
            return false;
        const u32 left = stream->size() > stream->position() ? stream->size() - stream->position() : 0;
        if (u64(n) * sizeof(T) > left) {
            log::error("FixedArray", "%u elements of %u bytes do not fit the %u bytes left, ignoring\n", n,
                       u32(sizeof(T)), left);
            return false;
        }
        if (!allocate(n))
            return false;
        const u32 bytes = n * u32(sizeof(T));
        if (bytes != 0 && stream->read(bytes, _data) != bytes) {
            log::error("FixedArray", "short read of %u bytes, ignoring\n", bytes);
            free_storage();
            return false;
        }
        return true;
    }

private:
    T* _data = nullptr;
    u32 _count_word = 0;
};

} // namespace tarnel
