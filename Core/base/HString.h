// Heap-backed hashed string: a name id with its own copy of the text on "HStrMem".
//
// Contract: the id is core::hash_string of the stored text (0 while there is none). The text
// block belongs to the object when owns_text() is set and goes back to "HStrMem" on release or
// destruction; a text that the object only refers to is never freed. Copies make their own
// block. An allocation that fails is reported ("_text") and leaves the string empty with id 0.
// No locking; one owner thread (the allocator itself may be used from any thread).
#pragma once
#include "Core/base/Name.h"

namespace tarnel {

class HString {
public:
    HString() = default;
    // Copies text (null: no text, id 0).
    HString(const char* text);
    HString(const HString& other);
    HString(HString&& other) noexcept;
    HString& operator=(const HString& other);
    HString& operator=(HString&& other) noexcept;
    ~HString() { release(); }

    // Stores a copy of the first length characters of text (0: all of it) and their id. The copy
    // stops at a NUL of the source and pads with NULs. A null text sets the id to 0 and keeps
    // the current text.
    void assign(const char* text, u32 length = 0);
    // Refers to text without copying it; the object never frees it. Null: no text, id 0.
    void refer(const char* text);
    // The same with the id already known: id must be core::hash_string(text) (0 for a null text).
    // For holders that keep a text together with its hash, so that it is not hashed again.
    void refer(const char* text, u32 id)
    {
        if (_owns_text)
            release();
        _text = const_cast<char*>(text);
        _id = text != nullptr ? id : 0;
    }
    // Frees an owned text block; leaves the string without text and with id 0.
    void release();

    u32 id() const { return _id; }
    // The text, or "" when there is none.
    const char* c_str() const { return _text != nullptr ? _text : ""; }
    bool owns_text() const { return _owns_text != 0; }
    bool is_empty() const { return _text == nullptr || _text[0] == 0; }

    bool operator==(const HString& other) const { return _id == other._id; }
    bool operator==(NameId other) const { return _id == other.id(); }

private:
    u32 _id = 0;
    char* _text = nullptr;
    u8 _owns_text = 0;
};

} // namespace tarnel
