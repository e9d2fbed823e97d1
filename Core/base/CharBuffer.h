// Bounded in-place texts: CharBuffer<S> (8-bit), core::WideBuffer<N> (UTF-16), core::NameValue,
// and the heap-backed core::HeapCharBuffer.
//
// Contract: a CharBuffer of S bytes is a u32 length and at most S - 5 characters with a NUL; it
// never allocates, is copied as raw bytes, and every write is cut silently to the capacity. The
// invariant length <= capacity and text[length] == NUL holds after every operation. A
// WideBuffer<N> holds at most N - 5 UTF-16 units (char16_t) and its terminator, with the unit
// count and the byte size (count + 1) * 2. No locking: one owner thread.
#pragma once
#include "Core/base/Types.h"
#include <cstdarg>
#include <cstring>

namespace tarnel::mem {
class Allocator;
}

namespace tarnel::core {

// Prints into dst with room bytes (room - 1 characters at most, then a NUL) through the bounded
// formatter; returns the number of characters stored (0 for a null format or no room).
u32 format_bounded(char* dst, u32 room, const char* fmt, va_list args);

} // namespace tarnel::core

namespace tarnel {

template <u32 S>
class CharBuffer {
    static_assert(S >= 8, "a CharBuffer needs room for its length and a few characters");

public:
    static constexpr u32 Capacity = S - 5;

    CharBuffer() : _length(0) { _text[0] = 0; }
    // Null or empty gives the empty text; anything else is assigned (cut to the capacity).
    CharBuffer(const char* text) : _length(0)
    {
        _text[0] = 0;
        if (text != nullptr && text[0] != 0)
            assign(text);
    }

    // Copies text from character index start on, cut to the capacity. Null changes nothing and
    // answers null; otherwise the buffer.
    CharBuffer* assign(const char* text, u32 start = 0)
    {
        if (text == nullptr)
            return nullptr;
        const char* from = text;
        for (u32 i = 0; i < start && *from != 0; ++i)
            ++from;
        // One forward pass: safe also when the source is this buffer's own text.
        u32 n = 0;
        while (n < Capacity && from[n] != 0) {
            _text[n] = from[n];
            ++n;
        }
        _text[n] = 0;
        _length = n;
        return this;
    }
    CharBuffer* assign_str(const char* text) { return assign(text, 0); }
    CharBuffer& operator=(const char* text)
    {
        assign(text, 0);
        return *this;
    }

    // Appends as much of text as fits (null: nothing).
    void append(const char* text)
    {
        if (text == nullptr)
            return;
        // Counted before copying: the source may be this buffer's own text.
        const u32 n = bounded_length(text, Capacity - _length);
        char* to = _text + _length;
        for (u32 i = 0; i < n; ++i)
            to[i] = text[i];
        _length += n;
        _text[_length] = 0;
    }

    // Appends one character unless the buffer is full; the length after it.
    u32 push_char(char c)
    {
        if (_length >= Capacity)
            return _length;
        _text[_length++] = c;
        _text[_length] = 0;
        return _length;
    }

    // Empties the buffer and prints into it: at most capacity - 1 characters. A null format
    // leaves it empty. Answers the text.
    const char* format(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        _length = 0;
        _text[0] = 0;
        va_list args;
        va_start(args, fmt);
        _length = core::format_bounded(_text, Capacity, fmt, args);
        va_end(args);
        return _text;
    }
    const char* vformat(const char* fmt, va_list args)
    {
        _length = 0;
        _text[0] = 0;
        _length = core::format_bounded(_text, Capacity, fmt, args);
        return _text;
    }

    // Prints behind the current text in the room left (capacity - length, counting the NUL);
    // a full buffer or a null format is left unchanged. Answers the text.
    const char* append_format(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        const u32 room = Capacity - _length;
        if (room == 0 || fmt == nullptr)
            return _text;
        va_list args;
        va_start(args, fmt);
        _length += core::format_bounded(_text + _length, room, fmt, args);
        va_end(args);
        return _text;
    }

    // Replaces the occurrences of pattern, left to right, for as long as the text stays below
    // capacity characters (the room format leaves); the occurrence whose replacement would not
    // fit and all after it stay. Answers whether anything was replaced. An empty or null pattern
    // replaces nothing; a null replacement removes.
    bool replace_all(const char* pattern, const char* replacement)
    {
        if (pattern == nullptr || pattern[0] == 0)
            return false;
        const u32 pl = static_cast<u32>(std::strlen(pattern));
        // Copied first: the replacement may lie in this buffer's own text.
        char with[S - 4];
        const u32 rl = replacement != nullptr ? bounded_length(replacement, Capacity) : 0;
        if (rl != 0)
            std::memcpy(with, replacement, rl);
        bool replaced = false;
        u32 at = 0;
        while (at + pl <= _length) {
            if (std::memcmp(_text + at, pattern, pl) != 0) {
                ++at;
                continue;
            }
            const u32 after = _length - pl + rl;
            if (after >= Capacity)
                break;
            std::memmove(_text + at + rl, _text + at + pl, _length - at - pl + 1);
            if (rl != 0)
                std::memcpy(_text + at, with, rl);
            _length = after;
            at += rl;
            replaced = true;
        }
        return replaced;
    }

    void clear()
    {
        _length = 0;
        _text[0] = 0;
    }

    static constexpr u32 capacity() { return Capacity; }
    bool is_empty() const { return _text[0] == 0; }
    u32 length() const { return _length; }
    const char* c_str() const { return _text; }
    char* text() { return _text; }

    // Sets the length after the caller wrote into text() directly: the text up to its NUL or the
    // capacity, terminated there.
    void update_length()
    {
        _text[Capacity] = 0;
        _length = static_cast<u32>(std::strlen(_text));
    }

    bool operator==(const CharBuffer& other) const
    {
        return _length == other._length && std::memcmp(_text, other._text, _length) == 0;
    }

private:
    static u32 bounded_length(const char* text, u32 limit)
    {
        u32 n = 0;
        while (n < limit && text[n] != 0)
            ++n;
        return n;
    }

    u32 _length;
    char _text[S - 4];
};

static_assert(sizeof(CharBuffer<16>) == 16 && sizeof(CharBuffer<512>) == 512);

} // namespace tarnel

namespace tarnel::core {

// A name (not owned: a literal or a reflected member's name) with a bounded value text.
struct NameValue {
    NameValue() = default;
    NameValue(const char* name_text, const char* value_text) : name(name_text), value(value_text) {}

    const char* name = nullptr;
    CharBuffer<64> value;
};

// UTF-16 text in place: u16 unit count, u16 byte size ((count + 1) * 2), then N - 4 units of
// room, of which N - 5 hold text and one the terminator.
template <u32 N>
class WideBuffer {
    static_assert(N >= 8 && N <= 32768, "the counts of a WideBuffer are 16-bit");

public:
    static constexpr u32 Room = N - 4;
    static constexpr u32 Capacity = Room - 1;

    WideBuffer() : _count(0), _byte_size(2) { _text[0] = 0; }
    WideBuffer(const char16_t* text) : WideBuffer() { assign(text); }

    // Copies text cut to Capacity units (null gives the empty text).
    void assign(const char16_t* text)
    {
        u32 n = 0;
        if (text != nullptr) {
            while (n < Capacity && text[n] != 0) {
                _text[n] = text[n];
                ++n;
            }
        }
        set_count(n);
    }

    // Appends at most n units of text, stopping at a terminator and at the capacity.
    void append(const char16_t* text, u32 n)
    {
        if (text == nullptr)
            return;
        u32 k = 0;
        const u32 limit = Capacity - _count;
        while (k < n && k < limit && text[k] != 0)
            ++k;
        char16_t* to = _text + _count;
        for (u32 i = 0; i < k; ++i)
            to[i] = text[i];
        set_count(_count + k);
    }

    void clear() { set_count(0); }

    u32 count() const { return _count; }
    u32 byte_size() const { return _byte_size; }
    bool is_empty() const { return _count == 0; }
    const char16_t* c_str() const { return _text; }
    static constexpr u32 capacity() { return Capacity; }

private:
    void set_count(u32 n)
    {
        _text[n] = 0;
        _count = static_cast<u16>(n);
        _byte_size = static_cast<u16>((n + 1) * 2);
    }

    u16 _count;
    u16 _byte_size;
    char16_t _text[Room];
};

static_assert(sizeof(WideBuffer<2048>) == 4092);

// A growable character block on a named allocator. Bytes past the used part are kept zero.
class HeapCharBuffer {
public:
    // A zero-filled block of initial_size bytes; a null allocator is reported ("_alloc") and
    // replaced by "StrMem"; a refused block leaves the size 0.
    HeapCharBuffer(u32 initial_size, u32 growth_step, mem::Allocator* alloc);
    virtual ~HeapCharBuffer();
    HeapCharBuffer(const HeapCharBuffer&) = delete;
    HeapCharBuffer& operator=(const HeapCharBuffer&) = delete;

    // Makes sure n more bytes fit behind the used part: when used + n reaches the size the block
    // grows to size + n + step (step 0: half the size), zero-filled behind the used part. A
    // refused block keeps the old one; false then. Marks the buffer changed in every case.
    bool reserve(u32 n);
    // Appends n bytes (and keeps a NUL behind them). False when the block cannot grow.
    bool append(const char* bytes, u32 n);

    const char* data() const { return _text != nullptr ? _text : ""; }
    u32 used() const { return _used; }
    u32 size() const { return _size; }
    bool changed() const { return _changed != 0; }
    void set_changed(bool changed) { _changed = changed ? 1 : 0; }

private:
    char* _text = nullptr;
    u32 _used = 0;
    u32 _size = 0;
    u32 _step = 0;
    mem::Allocator* _alloc = nullptr;
    [[maybe_unused]] u32 _reserved = 0;
    u8 _changed = 0;
};

} // namespace tarnel::core
