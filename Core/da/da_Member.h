// Member records of reflected types: the member kinds, the record a descriptor keeps per member,
// the record list_members hands out, and the value range a member or tree attribute may carry.
//
// Contract: records are plain data owned by their da::Type; every text they point to is static
// (literals) and outlives the type. A kind-13 record owns its member accessor and a kind-14
// record its array accessor; the type deletes them. Ranges are read-only after set-up.
#pragma once
#include "Core/base/Types.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Tree.h"

namespace tarnel::da {

class MemberAccessor;
class ArrayAccessor;

enum MemberKind : u32 {
    kindInt = 0,
    kindFloat = 1,
    kindBool = 2,
    kindColor = 3, // packed: byte 0 red ... byte 3 alpha
    kindString64 = 4,
    kindDate = 5,
    kindTimespan = 6,
    kindString256 = 7,
    kindWString128 = 8,
    kindWString1024 = 9,
    kindName32 = 10,
    kindEnum = 11,
    kindTagSet = 12,
    kindStruct = 13,
    kindArray = 14,
    kindCount = 15,
};

// The short name of a kind ("int", "float", ... "array"), "?" outside the table.
const char* kind_name(u32 kind);

// A value range: mode 0 none, 1 minimum and maximum, 2 one of a list. Refusals write their
// reason into the caller's buffer (and, through the attribute interface, range_message()).
struct Range final : AttributeRange {
    static constexpr u32 MaxValues = 64;
    union Slot {
        f32 number;
        const char* text;
    };

    u32 _mode = 0;
    u32 _count = 0;
    Slot _values[MaxValues] = {};

    bool check_number(f32 value, u32 size, char* buffer) const;
    // Only a one-of list of texts takes a text; a number range refuses it, no range accepts it.
    bool check_text(const char* text, u32 size, char* buffer) const;

    bool accept_number(f32 value) const override;
    bool accept_string(const char* text) const override;
};

struct Member {
    union Default {
        i32 integer;
        f32 number;
        u8 flag;
        u32 color;
        const char* text;
        const utf16_t* wide;
        u64 bits;
    };

    // The name used in trees, files and paths (kind 13: the accessor's when none is stored;
    // kind 14: always the array's element type name).
    const char* name() const;

    const char* _name = nullptr;
    u32 _kind = kindInt;
    u32 _name_id = 0;                 // core::hash_string of name(), for attribute look-ups
    const char* _type_name = nullptr; // enum / tag-set type of kinds 11 and 12
    const char* _semantics = "";
    const char* _comment = "";
    const char* _hints = "";
    const Range* _range = nullptr; // owned by the type; checked when reading from a tree
    u32 _offset = 0;               // byte offset in the declaring type's instance (all kinds)
    union {
        MemberAccessor* _accessor = nullptr; // kind 13
        ArrayAccessor* _array;               // kind 14
    };
    Default _default{};

    // Kind 1 only: the semantics ask for the exact bit pattern in trees and text.
    bool is_binary_float() const;
};

// What da::Type::list_members writes per member.
struct MemberInfo {
    const char* name;
    u32 kind;
    const char* type_name; // enum or tag-set type name, else null
    const char* semantics;
    const char* comment;
    const char* hints;
};

} // namespace tarnel::da
