// Growable array that constructs and destroys its elements.
//
// Contract: as Array (Core/base/Array.h): storage from the allocator given at construction, nothing
// allocated before the first insert, -1 or false when memory is refused with the array left as
// it was, index errors reported ("i < _used") and refused. New elements are always constructed:
// copies of the source, or value-initialised (zero-filled for plain types). To grow, the array
// first asks its allocator whether the block already has room for the larger of the needed
// count and the capacity plus the step, and moves to a new block (the needed count rounded up
// to the step) only when it has not. No locking: one owner thread.
#pragma once
#include "Core/base/Array.h"

namespace tarnel {

template <typename T>
class DynArray : public core::ArrayStorage<T> {
    using Base = core::ArrayStorage<T>;

public:
    using Base::_alloc;
    using Base::_data;
    using Base::_total;
    using Base::_used;
    using Base::data;
    using Base::Raw;

    DynArray() : Base(mem::tmp_mem()) {}
    // The allocator of the storage; null is reported ("_alloc") and replaced by "TmpMem".
    explicit DynArray(mem::Allocator* alloc) : Base(alloc) { this->check_alloc(); }
    ~DynArray() = default;

    DynArray(const DynArray& other) : Base(other._alloc) { append(other._used, other.data(), 1); }
    DynArray(DynArray&& other) noexcept : Base(other._alloc) { this->take_block(other); }
    DynArray& operator=(const DynArray& other)
    {
        if (this != &other) {
            this->clear();
            append(other._used, other.data(), 1);
        }
        return *this;
    }
    DynArray& operator=(DynArray&& other) noexcept
    {
        if (this != &other)
            this->move_from(other);
        return *this;
    }

    // Appends count elements, copy-constructed from source or value-initialised when it is
    // null. Index of the first new element, or -1 (nothing constructed) without memory.
    i32 append(u32 count, const T* source = nullptr, u32 step = 8) { return insert(_used, count, source, step); }
    i32 push_back(const T& value, u32 step = 8) { return insert(_used, 1, &value, step); }

    // Inserts count elements at index at (beyond the count: at the end); growth as append.
    i32 insert(u32 at, u32 count, const T* source = nullptr, u32 step = 8)
    {
        if (at > _used)
            at = _used;
        if (count == 0)
            return i32(at);
        const u64 needed = u64(_used) + count;
        if (needed > 0x7fffffffu)
            return -1;
        if (this->source_aliases(source)) {
            // The source would move under the copy: copy it out first.
            DynArray copy(_alloc);
            if (copy.append(count, source, count) < 0)
                return -1;
            return insert(at, count, copy.data(), step);
        }
        if (needed > _total && !grow_in_place(needed, step)) {
            const u32 capacity = core::DynBuffer::stepped_capacity(needed, step);
            if (capacity == 0 || !this->relocate(capacity, at, 0))
                return -1;
        }
        // The block now has room for needed elements.
        if constexpr (Raw) {
            if (at < _used)
                std::memmove(static_cast<void*>(data() + at + count), data() + at, size_t(_used - at) * sizeof(T));
            _used += count;
        } else {
            this->open_gap(at, count, _total);
        }
        this->construct_n(data() + at, count, source);
        return i32(at);
    }

    // Sets the count to n: added elements are value-initialised, surplus ones destroyed. The
    // block grows to exactly n elements when it is too small. False without memory.
    bool resize(u32 n)
    {
        if (n <= _used) {
            this->destroy_range(n, _used);
            _used = n;
            return true;
        }
        if (!this->reserve(n))
            return false;
        const u32 old = _used;
        this->construct_n(data() + old, n - old, nullptr);
        _used = n;
        return true;
    }

    // Takes the last element off the count and answers its address (its bytes stay in the block
    // until overwritten), or null when empty. Elements that need destruction use erase instead.
    T* pop() requires std::is_trivially_destructible_v<T>
    {
        if (_used == 0)
            return nullptr;
        --_used;
        return data() + _used;
    }

private:
    // Asks the allocator whether the block already holds the larger of needed and total + step.
    bool grow_in_place(u64 needed, u32 step)
    {
        if (_data == nullptr)
            return false;
        u64 wanted = u64(_total) + step;
        if (wanted < needed)
            wanted = needed;
        if (wanted > 0xffffffffu)
            return false;
        size_t usable = 0;
        if (_alloc->expand(_data, size_t(wanted) * sizeof(T), &usable) == nullptr)
            return false;
        const u64 total = usable / sizeof(T);
        if (total < needed)
            return false;
        _total = total > 0xffffffffu ? 0xffffffffu : u32(total);
        return true;
    }
};

} // namespace tarnel
