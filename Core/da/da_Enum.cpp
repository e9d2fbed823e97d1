// Enumeration registry and enum values; also the registry class shared with the tag sets.
#include "Core/da/da_Enum.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"

#include <new>

namespace tarnel::da {

// ==== Registry shared by enumerations and tag sets

namespace detail {

// Callers reach the table only after this has run, since add() uses _table without a null test.
// The result is also false when "Default" is missing but add() fails, so nobody then fills a
// record that does not exist.
bool TypeRegistry::ensure()
{
    // Building in static storage allocates nothing, and the table is never destroyed, so record
    // pointers held by values stay readable until exit.
    if (_table == nullptr)
        _table = new (_storage) Table();
    // Looked up on each call, not only at creation, because remove() can take "Default" out; the
    // next access then puts it back.
    if (_table->find(DefaultHash) != nullptr)
        return false;
    return add("Default") != nullptr;
}

EnumEntry* TypeRegistry::find(u32 type_hash) const
{
    if (_table == nullptr)
        return nullptr;
    Table::Bucket* b = _table->find(type_hash);
    return b ? &b->value : nullptr;
}

EnumEntry* TypeRegistry::add(const char* type_name)
{
    const u32 hash = core::hash_string(type_name);
    // Only hashes are compared. The refusal comes before insert, so the items of the type
    // registered first stay untouched.
    if (_table->find(hash) != nullptr) {
        log::warning(_channel, "\"%s\" already registered, ignoring registration\n", type_name);
        return nullptr;
    }
    EnumEntry* entry = _table->insert(hash);
    if (entry == nullptr) {
        log::error(_channel, "no room for \"%s\" (%u types), ignoring registration\n", type_name, Table::Size);
        return nullptr;
    }
    // A slot freed by an earlier removal still holds that type's record bytes.
    entry->name.assign(type_name);
    entry->items.clear();
    entry->ordered = 0;
    log::note_verbose(_channel, "\"%s\" registered (%08X)\n", type_name, hash);
    return entry;
}

bool TypeRegistry::remove(u32 type_hash)
{
    if (_table == nullptr)
        return false;
    Table::Bucket* b = _table->remove(type_hash);
    if (b == nullptr)
        return false;
    // The removed bucket's record is still readable, and values may still point to it. With its
    // items gone, name() on such a value answers "<unknown>" instead of a removed item's text.
    b->value.items.clear();
    b->value.ordered = 0;
    return true;
}

} // namespace detail

namespace {

alignas(detail::TypeRegistry::Table) unsigned char s_enum_storage[sizeof(detail::TypeRegistry::Table)];
// Constant initialization lets static constructors elsewhere register types, whatever order they
// run in.
constinit detail::TypeRegistry s_enum_types("Enum", s_enum_storage);

constexpr u32 EnumKeyLength = 31;

// Item key: the hash of the name lower-cased ('A'-'Z') and cut to 31 characters.
u32 enum_item_key(const char* item_name)
{
    char lowered[EnumKeyLength + 1];
    // The buffer size does the cutting: 31 characters plus the terminator. "Red" and "RED" give
    // one key, and so do two long names that differ only from character 32 on.
    core::StringUtil::to_lower(lowered, item_name, sizeof(lowered));
    return core::hash_string(lowered);
}

// Every access to the registry in this file goes through here, so "Default" is restored with its
// item before a lookup or registration runs.
detail::TypeRegistry& enum_types()
{
    if (s_enum_types.ensure()) {
        EnumEntry* def = s_enum_types.default_entry();
        if (def != nullptr) {
            const i32 slot = def->items.insert(enum_item_key("defaultDefault"), EnumItem{0, "defaultDefault"});
            // The order list must be filled here as in register_item, otherwise
            // item_count("Default") would be 0 although the item can be found by name.
            if (slot >= 0)
                def->order[def->ordered++] = u8(slot);
        }
    }
    return s_enum_types;
}

} // namespace

// ==== Enumeration registry

void Enum::register_type(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return;
    enum_types().add(type_name);
}

void Enum::register_item(const char* type_name, u32 value, const char* item_name)
{
    TARNEL_ASSERT(type_name);
    TARNEL_ASSERT(item_name);
    if (type_name == nullptr || item_name == nullptr)
        return;
    EnumEntry* entry = enum_types().find(core::hash_string(type_name));
    if (entry == nullptr) {
        log::error("Enum", "unknown enum \"%s\", ignoring item \"%s\" registration\n", type_name, item_name);
        return;
    }
    const u32 key = enum_item_key(item_name);
    // Only names must be unique within a type; two items may share a value. Repeating a name with
    // the same value also ends here with the warning.
    if (const auto* known = entry->items.find(key)) {
        log::warning("Enum", "ignoring re-definition of \"%s\" in \"%s\" (from %u to %u)\n", item_name, type_name,
                     known->value.value, value);
        return;
    }
    const i32 slot = entry->items.insert(key, EnumItem{value, item_name});
    if (slot < 0) {
        log::error("Enum", "failed to register %u as \"%s\" in \"%s\"\n", value, item_name, type_name);
        return;
    }
    // A slot is a bucket index below 64, so it fits a u8. The list records the registration order,
    // which the hash table itself does not keep.
    if (entry->ordered < EnumEntry::MaxItems)
        entry->order[entry->ordered++] = u8(slot);
    log::note_verbose("Enum", "registered %u as \"%s\" in \"%s\"\n", value, item_name, type_name);
}

void Enum::unregister_type(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return;
    if (!enum_types().remove(core::hash_string(type_name))) {
        log::warning("Enum", "\"%s\" not registered, ignoring un-registration\n", type_name);
        return;
    }
    log::note_verbose("Enum", "\"%s\" un-registered\n", type_name);
}

void Enum::unregister_items(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return;
    // A type has to be registered before this finds it; the record stays in place and only its
    // contents go.
    EnumEntry* entry = enum_types().find(core::hash_string(type_name));
    if (entry == nullptr) {
        log::error("Enum", "unknown enum \"%s\", ignoring items un-registration\n", type_name);
        return;
    }
    entry->items.clear();
    // Must be reset together with the items, or item_count would still report the old number and
    // item_at would look into emptied buckets.
    entry->ordered = 0;
    log::note_verbose("Enum", "un-registered items in \"%s\"\n", type_name);
}

bool Enum::is_registered(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return false;
    return enum_types().find(core::hash_string(type_name)) != nullptr;
}

const EnumEntry* Enum::find_type(u32 type_hash)
{
    return enum_types().find(type_hash);
}

const EnumEntry* Enum::default_type()
{
    return enum_types().default_entry();
}

u32 Enum::item_count(const char* type_name)
{
    const EnumEntry* entry = type_name ? enum_types().find(core::hash_string(type_name)) : nullptr;
    return entry ? entry->ordered : 0;
}

const EnumItem* Enum::item_at(const char* type_name, u32 i)
{
    const EnumEntry* entry = type_name ? enum_types().find(core::hash_string(type_name)) : nullptr;
    if (!entry || i >= entry->ordered)
        return nullptr;
    // If A was registered first into bucket 40 and B second into bucket 7, order is {40, 7} and
    // item 1 is B. The key test rejects an empty bucket.
    const auto* b = entry->items.bucket_at(entry->order[i]);
    return b && b->key != 0 ? &b->value : nullptr;
}

// ==== Enum values

EnumValue::EnumValue() : _type(Enum::default_type()) {}

EnumValue::EnumValue(u32 type_hash)
{
    bind_type(type_hash);
}

// Leaves _value alone, so a rebound value keeps its number and name() looks it up among the new
// type's items.
void EnumValue::bind_type(u32 type_hash)
{
    _type = Enum::find_type(type_hash);
    if (_type == nullptr) {
        log::error("Enum", "unknown type [%08X], using Default\n", type_hash);
        _type = Enum::default_type();
    }
}

bool EnumValue::set_by_name(const char* item_name)
{
    TARNEL_ASSERT(item_name);
    if (item_name == nullptr || _type == nullptr)
        return false;
    const auto* item = _type->items.find(enum_item_key(item_name));
    if (item == nullptr) {
        log::error("Enum", "unknown item \"%s\" of \"%s\", ignoring assignment\n", item_name, _type->name.c_str());
        return false;
    }
    _value = item->value.value;
    return true;
}

// Scans buckets rather than the order list. With A in bucket 40 and B in bucket 7 sharing a value,
// the answer is B even if A was registered first.
const char* EnumValue::name() const
{
    if (_type == nullptr)
        return "<unknown>";
    for (u32 i = 0; i < EnumEntry::MaxItems; ++i) {
        const auto* b = _type->items.bucket_at(i);
        if (b->key != 0 && b->value.value == _value)
            return b->value.text;
    }
    return "<unknown>";
}

} // namespace tarnel::da
