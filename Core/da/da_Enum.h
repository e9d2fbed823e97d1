// Enumeration types: the process-wide registry of named item sets and the value record that
// reflected enum members hold.
//
// Contract: types are keyed by core::hash_string of their name exactly as given (case matters);
// item names are matched ignoring 'A'-'Z' case and only on their first 31 characters. The
// registry keeps the callers' item texts by pointer, so they must live as long as the
// registration (literals, pooled strings). It comes into being on first use with the type
// "Default" (one item "defaultDefault" = 0) and lives until exit; type records never move, so
// values refer to them directly. Limits: 256 types (Default included), 64 items per type.
// Nothing allocates and nothing is locked: register during start-up or configuration loading on
// the main thread. Refused requests are logged on channel "Enum" and ignored.
#pragma once
#include "Core/base/FixedHashTab.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"

namespace tarnel::da {

// One item of an enumeration, or one tag of a tag set (value = its bit).
struct EnumItem {
    u32 value;
    const char* text; // the registering caller's text, not a copy
};

// The record of one registered enumeration or tag-set type.
struct EnumEntry {
    static constexpr u32 MaxItems = 64;

    core::FixedHString name;
    FixedHashTab<EnumItem, MaxItems> items;
    // Bucket indices of the items in registration order (enumerations only).
    u8 order[MaxItems] = {};
    u32 ordered = 0;
};

namespace detail {

// One registry of types (the enumerations, or the tag sets): a fixed table of type records
// in static storage, made on first use together with its type "Default".
class TypeRegistry {
public:
    using Table = FixedHashTab<EnumEntry, 256>;

    // storage: zeroed static memory of sizeof(Table) bytes aligned for Table.
    constexpr TypeRegistry(const char* channel, void* storage) : _channel(channel), _storage(storage) {}
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // Makes the table and the "Default" type when missing; true when "Default" was just added.
    bool ensure();
    bool exists() const { return _table != nullptr; }
    // The record of a type hash, or null (also before first use).
    EnumEntry* find(u32 type_hash) const;
    // Adds a type with empty items and logs it; null (logged) for a known name or a full table.
    EnumEntry* add(const char* type_name);
    // Takes a type out; false when it is not registered.
    bool remove(u32 type_hash);
    EnumEntry* default_entry() const { return find(DefaultHash); }
    const char* channel() const { return _channel; }

    static constexpr u32 DefaultHash = core::hash_string("Default");

private:
    const char* _channel;
    void* _storage;
    Table* _table = nullptr;
};

} // namespace detail

namespace Enum {

static constexpr u32 MaxTypes = 256;

// Adds an empty type; a name already registered is refused with a warning.
void register_type(const char* type_name);
// Adds an item; a re-definition keeps the first value; a full type is refused with an error.
void register_item(const char* type_name, u32 value, const char* item_name);
// Removes the type and all its items.
void unregister_type(const char* type_name);
// Removes all items of a registered type and keeps its record, so that values bound to it stay
// bound (to the items registered next); an unknown type is logged and ignored.
void unregister_items(const char* type_name);
bool is_registered(const char* type_name);
// The record of a type name hash, or null.
const EnumEntry* find_type(u32 type_hash);
// The record of the type "Default".
const EnumEntry* default_type();
// The items of a type in registration order: how many (0 for an unknown type), and item i
// (null past the count or for an unknown type).
u32 item_count(const char* type_name);
const EnumItem* item_at(const char* type_name, u32 i);

} // namespace Enum

// A reflected enum member's value: the raw item value and the type it is bound to.
class EnumValue {
public:
    // Bound to "Default", value 0.
    EnumValue();
    // Bound as bind_type does, value 0.
    explicit EnumValue(u32 type_hash);

    // Binds the registered type of the hash, else "Default" with an error.
    void bind_type(u32 type_hash);
    void set_value(u32 value) { _value = value; }
    // Takes the value of the bound type's item of that name (any letter case); false, logged and
    // value kept for a name the type lacks.
    bool set_by_name(const char* item_name);
    // The registered text of the first item (in table order) with the value, or "<unknown>".
    const char* name() const;

    u32 value() const { return _value; }
    const EnumEntry* type() const { return _type; }

private:
    u32 _value = 0;
    const EnumEntry* _type = nullptr;
};

} // namespace tarnel::da
