// Growable arrays on a named allocator, and the dynamic text Array<char>.
//
// Contract: an array takes every block from the allocator it was made with (a value, not part
// of its type) and allocates nothing before its first insert. Every append names a growth step:
// when the storage must grow, the capacity becomes the needed count rounded up to a multiple of
// the step (more when the allocator hands out a larger block). Running out of memory is never
// fatal: append and insert answer -1, resize and reserve false, and the array keeps its block,
// counts and contents. Index errors are reported through the assertion reporter ("i < _used",
// "at + count < _used") and then refused. Trivially copyable elements move as raw bytes and new
// ones are left unwritten; other element types are constructed, moved and destroyed properly.
// Array<char> is a NUL-terminated text on "StrMem". No locking: one owner thread.
#pragma once
#include "Core/base/ArrayStorage.h"

namespace tarnel {

// Growable array of elements of type T on a named allocator ("TmpMem" by default, "StrMem" for
// the dynamic text Array<char>).
template <typename T>
class Array : public core::ArrayStorage<T> {
    using Base = core::ArrayStorage<T>;

public:
    using Base::_alloc;
    using Base::_data;
    using Base::_total;
    using Base::_used;
    using Base::data;
    using Base::Raw;

    Array() : Base(default_allocator()) {}
    // The allocator of the storage; null is reported ("_alloc") and replaced by "TmpMem".
    explicit Array(mem::Allocator* alloc) : Base(alloc) { this->check_alloc(); }
    ~Array() = default;

    Array(const Array& other) : Base(other._alloc) { copy_from(other); }
    Array(Array&& other) noexcept : Base(other._alloc) { this->take_block(other); }
    Array& operator=(const Array& other)
    {
        if (this != &other)
            copy_from(other);
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
            this->move_from(other);
        return *this;
    }

    // Appends count elements copied from source (unwritten for plain types, constructed for
    // others, when source is null). Index of the first new element, or -1 without memory.
    i32 append(u32 count, const T* source = nullptr, u32 step = 8)
    {
        if constexpr (Raw) {
            if (this->source_aliases(source))
                return append_aliased(count, source, step);
            return this->append_raw(count, source, sizeof(T), step);
        } else {
            return insert(_used, count, source, step);
        }
    }
    i32 push_back(const T& value, u32 step = 8) { return append(1, &value, step); }

    // Inserts count elements at index at (beyond the count: at the end). Index or -1.
    i32 insert(u32 at, u32 count, const T* source = nullptr, u32 step = 8)
    {
        if (this->source_aliases(source))
            return insert_aliased(at, count, source, step);
        if constexpr (Raw) {
            return this->insert_raw(at, count, source, sizeof(T), step);
        } else {
            if (at > _used)
                at = _used;
            const u32 capacity = core::DynBuffer::stepped_capacity(u64(_used) + count, step);
            if (capacity == 0 || !this->open_gap(at, count, capacity))
                return -1;
            this->construct_n(data() + at, count, source);
            return i32(at);
        }
    }

    // Sets the count to n, reallocating to exactly n elements when the block is too small. New
    // plain elements are left unwritten; others are constructed, and surplus ones destroyed.
    bool resize(u32 n)
    {
        if constexpr (Raw) {
            return this->resize_raw(n, sizeof(T));
        } else {
            if (n <= _used) {
                this->destroy_range(n, _used);
                _used = n;
                return true;
            }
            const u32 old = _used;
            if (n > _total && !this->relocate(n))
                return false;
            this->construct_n(data() + old, n - old, nullptr);
            _used = n;
            return true;
        }
    }

    // ---- Dynamic text (Array<char>): the characters and their NUL are the elements.

    // From a C text; null gives the empty text.
    Array(const char* text) requires std::is_same_v<T, char> : Base(default_allocator())
    {
        if (text != nullptr)
            assign_n(text, static_cast<u32>(std::strlen(text)));
    }
    Array& operator=(const char* text) requires std::is_same_v<T, char>
    {
        if (text == nullptr)
            assign_n(nullptr, 0);
        else
            assign_n(text, static_cast<u32>(std::strlen(text)));
        return *this;
    }
    // The first n characters of text and a NUL (null: the empty text). False without memory.
    bool assign_n(const char* text, u32 n) requires std::is_same_v<T, char>
    {
        if (text == nullptr)
            n = 0;
        if (text != nullptr && this->source_aliases(text)) {
            Array copy(_alloc);
            if (!copy.assign_n(text, n))
                return false;
            *this = std::move(copy);
            return true;
        }
        if (n == 0xffffffffu || !resize(n + 1))
            return false;
        if (n != 0)
            std::memcpy(data(), text, n);
        data()[n] = 0;
        return true;
    }
    // The text, or "" when the array holds nothing.
    const char* c_str() const requires std::is_same_v<T, char> { return _used > 0 ? data() : ""; }
    u32 length() const requires std::is_same_v<T, char> { return _used > 0 ? _used - 1 : 0; }
    // Appends one character, keeping the NUL last. False without memory.
    bool append_char(char c) requires std::is_same_v<T, char>
    {
        if (_used == 0) {
            const char pair[2] = {c, 0};
            return append(2, pair, 8) >= 0;
        }
        if (append(1, nullptr, 8) < 0)
            return false;
        data()[_used - 2] = c;
        data()[_used - 1] = 0;
        return true;
    }
    // Appends a C text (null: nothing), keeping the NUL last. False without memory.
    bool append_text(const char* text) requires std::is_same_v<T, char>
    {
        if (text == nullptr || text[0] == 0)
            return true;
        const u32 n = static_cast<u32>(std::strlen(text));
        if (this->source_aliases(text)) {
            Array copy(text);
            return append_text(copy.c_str());
        }
        const u32 at = _used > 0 ? _used - 1 : 0;
        if (append(_used > 0 ? n : n + 1, nullptr, 8) < 0)
            return false;
        std::memcpy(data() + at, text, n);
        data()[_used - 1] = 0;
        return true;
    }

private:
    static mem::Allocator* default_allocator()
    {
        if constexpr (std::is_same_v<T, char>)
            return mem::string_mem();
        else
            return mem::tmp_mem();
    }

    void copy_from(const Array& other)
    {
        this->clear();
        if constexpr (std::is_same_v<T, char>) {
            // A text copies as a text: an empty source still gives one NUL.
            if (other._used <= 1) {
                assign_n("", 0);
                return;
            }
        }
        if (other._used == 0)
            return;
        append(other._used, other.data(), 1);
    }

    // A source inside our own block would be freed or moved under the copy: copy it out first.
    i32 append_aliased(u32 count, const T* source, u32 step) { return insert_aliased(_used, count, source, step); }
    i32 insert_aliased(u32 at, u32 count, const T* source, u32 step)
    {
        Array copy(_alloc);
        if (copy.append(count, source, count ? count : 1) < 0)
            return -1;
        return insert(at, count, copy.data(), step);
    }
};

} // namespace tarnel
