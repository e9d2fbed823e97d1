// Inline name holders: a name id followed by a bounded copy of its text.
//
// Contract: ShortName16 (11 characters), ShortName (27) and core::FixedHString (123) are flat
// records copied as bytes; they never allocate. Assigning a text copies at most the capacity
// and sets the id to core::hash_string of the WHOLE given text, so a cut name keeps the id of
// its full text. A default-made holder, or one made from a null text, has id 0 and empty text;
// assigning a null text later gives the empty text and the id of the empty text (and so does
// making a FixedHString from null). Holders compare by id only. No locking; one owner thread.
#pragma once
#include "Core/base/Name.h"

namespace tarnel::core {

// The shared body of the inline holders: the u32 id, then Size - 4 bytes of text.
template <u32 Size>
class NameHolder {
public:
    static constexpr u32 Capacity = Size - 5;

    constexpr NameHolder() : _id(0), _text{} {}

    // Copies text cut to the capacity; the id is the hash of all of text. Null: empty text
    // and the id of the empty text.
    void assign(const char* text)
    {
        if (text == nullptr) {
            _text[0] = 0;
            _id = EmptyNameId;
            return;
        }
        const u32 full = static_cast<u32>(std::strlen(text));
        const u32 kept = full < Capacity ? full : Capacity;
        std::memcpy(_text, text, kept);
        _text[kept] = 0;
        _id = hash_bytes(text, full);
    }

    u32 id() const { return _id; }
    const char* c_str() const { return _text; }
    u32 length() const { return static_cast<u32>(std::strlen(_text)); }
    bool is_empty() const { return _text[0] == 0; }
    static constexpr u32 capacity() { return Capacity; }

    bool operator==(const NameHolder& other) const { return _id == other._id; }
    bool operator==(NameId other) const { return _id == other.id(); }

protected:
    // Null gives id 0 and empty text; anything else is assigned.
    void init_from(const char* text)
    {
        if (text != nullptr)
            assign(text);
    }

    u32 _id;
    char _text[Size - 4];
};

} // namespace tarnel::core

namespace tarnel {

// 16 bytes: the id and at most 11 characters.
class ShortName16 : public core::NameHolder<16> {
public:
    ShortName16() = default;
    ShortName16(const char* text) { init_from(text); }
};

// 32 bytes: the id and at most 27 characters; the usual name field of engine records.
class ShortName : public core::NameHolder<32> {
public:
    ShortName() = default;
    ShortName(const char* text) { init_from(text); }
};

static_assert(sizeof(ShortName16) == 16);
static_assert(sizeof(ShortName) == 32);

} // namespace tarnel

namespace tarnel::core {

// 128 bytes: the id and at most 123 characters. Made from null it carries the empty text's id.
class FixedHString : public NameHolder<128> {
public:
    FixedHString() = default;
    FixedHString(const char* text) { assign(text); }
};

static_assert(sizeof(FixedHString) == 128);

} // namespace tarnel::core
