// Tag-set registry and tag-set values.
#include "Core/da/da_TagSet.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"

#include <cstring>

namespace tarnel::da {

namespace {

// Static storage, sized and aligned for the table, so making the registry needs no heap block. The
// registry below is constinit, so it can be reached before this file's own dynamic initialisers
// would have run.
alignas(detail::TypeRegistry::Table) unsigned char s_tagset_storage[sizeof(detail::TypeRegistry::Table)];
constinit detail::TypeRegistry s_tagset_types("TagSet", s_tagset_storage);

// The work buffer a tag list is split in, and the most names read from one list.
constexpr u32 TagListBufferSize = 380;
constexpr u32 TagListMaxNames = 32;
constexpr u32 TagTextSize = 256;

// Holds the last answer of TagSetValue::to_string; the next call, on any value, overwrites it, so
// a caller that needs two texts must copy the first.
char s_tagset_text[TagTextSize];

detail::TypeRegistry& tagset_types()
{
    // Each access but the one in parse() comes through here, so the table exists before the first
    // look-up or insertion.
    s_tagset_types.ensure();
    return s_tagset_types;
}

} // namespace

// ==== Tag-set registry

void TagSet::register_type(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return;
    tagset_types().add(type_name);
}

void TagSet::register_tag(const char* type_name, const char* tag_name)
{
    TARNEL_ASSERT(type_name);
    TARNEL_ASSERT(tag_name);
    if (type_name == nullptr || tag_name == nullptr)
        return;
    EnumEntry* entry = tagset_types().find(core::hash_string(type_name));
    if (entry == nullptr) {
        log::error("TagSet", "unknown tag-set \"%s\", ignoring tag \"%s\" registration\n", type_name, tag_name);
        return;
    }
    const u32 key = core::hash_string(tag_name);
    auto* known = entry->items.find(key);
    // A known tag keeps its bit: only the warning is added, and the verbose line below then shows
    // the old bit.
    if (known != nullptr) {
        log::warning("TagSet", "re-definition of \"%s\" in \"%s\"\n", tag_name, type_name);
    } else {
        // Past 32 tags the bits would repeat and two tags would read as one.
        if (entry->items.count() >= MaxTags) {
            log::error("TagSet", "\"%s\" already holds %u tags, ignoring tag \"%s\" registration\n", type_name, MaxTags,
                       tag_name);
            return;
        }
        // The count before insertion is the bit index: the first tag gets 1, the third 1u << 2 =
        // 4, the 32nd 0x80000000. Tags leave a set only all together, so no bit is given twice.
        const u32 bit = 1u << entry->items.count();
        // Stores the pointer to the tag name, not a copy. A negative slot means the table refused
        // the entry.
        const i32 slot = entry->items.insert(key, EnumItem{bit, tag_name});
        if (slot < 0)
            return;
        known = entry->items.bucket_at(u32(slot));
    }
    log::note_verbose("TagSet", "registered tag \"%s\" (%08X) in \"%s\"\n", tag_name, known->value.value, type_name);
}

void TagSet::unregister_tags(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return;
    EnumEntry* entry = tagset_types().find(core::hash_string(type_name));
    if (entry == nullptr) {
        log::error("TagSet", "unknown tag-set \"%s\", ignoring tags un-registration\n", type_name);
        return;
    }
    // Masks held by TagSetValue objects are not touched: the next tag registered takes bit 0
    // again, and an old mask of 1 then reads as that tag.
    entry->items.clear();
    log::note_verbose("TagSet", "un-registered tags in \"%s\"\n", type_name);
}

bool TagSet::is_registered(const char* type_name)
{
    TARNEL_ASSERT(type_name);
    if (type_name == nullptr)
        return false;
    return tagset_types().find(core::hash_string(type_name)) != nullptr;
}

bool TagSet::has_tag(const char* type_name, const char* tag_name)
{
    TARNEL_ASSERT(type_name);
    TARNEL_ASSERT(tag_name);
    if (type_name == nullptr || tag_name == nullptr)
        return false;
    const EnumEntry* entry = tagset_types().find(core::hash_string(type_name));
    if (entry == nullptr)
        return false;
    return std::strcmp(tag_name, "*") == 0 || entry->items.find(core::hash_string(tag_name)) != nullptr;
}

u32 TagSet::parse(const char* type_name, const char* tag_name_list)
{
    TARNEL_ASSERT(type_name);
    TARNEL_ASSERT(tag_name_list);
    // Asks the registry directly instead of through tagset_types(), which would create it; before
    // its first use a list gives 0.
    if (type_name == nullptr || tag_name_list == nullptr || !s_tagset_types.exists())
        return 0;
    return mask_of(s_tagset_types.find(core::hash_string(type_name)), tag_name_list);
}

const EnumEntry* TagSet::find_type(u32 type_hash)
{
    return tagset_types().find(type_hash);
}

const EnumEntry* TagSet::default_type()
{
    return tagset_types().default_entry();
}

u32 TagSet::mask_of(const EnumEntry* type, const char* tag_name_list)
{
    TARNEL_ASSERT(tag_name_list);
    if (type == nullptr || tag_name_list == nullptr)
        return 0;
    // Only the whole text "*" means all bits; in a list such as "a,*" the star is looked up like
    // any other name.
    if (std::strcmp(tag_name_list, "*") == 0)
        return 0xFFFFFFFFu;
    core::TokenArray<TagListMaxNames, TagListBufferSize> names(tag_name_list, ",;|");
    u32 mask = 0;
    // Names the set does not know add nothing and are not logged. With tags a = 1, b = 2, c = 4,
    // the list "a;c;x" gives 1 | 4 = 5.
    for (u32 i = 0; i < names.count; ++i)
        if (const auto* tag = type->items.find(core::hash_string(names.tokens[i])))
            mask |= tag->value.value;
    return mask;
}

// ==== Tag-set values

TagSetValue::TagSetValue() : _type(TagSet::default_type()) {}

TagSetValue::TagSetValue(u32 type_hash, u32 mask) : _mask(mask)
{
    bind_type(type_hash);
}

void TagSetValue::bind_type(u32 type_hash)
{
    // A rebind leaves the mask alone, so its bits are then read with the names of the new set.
    _type = TagSet::find_type(type_hash);
    if (_type == nullptr) {
        log::error("TagSet", "unknown type [%08X], using Default\n", type_hash);
        _type = TagSet::default_type();
    }
}

void TagSetValue::set_from_string(const char* tag_name_list)
{
    _mask = TagSet::mask_of(_type, tag_name_list);
}

void TagSetValue::add_from_string(const char* tag_name_list)
{
    _mask |= TagSet::mask_of(_type, tag_name_list);
}

const char* TagSetValue::to_string() const
{
    char* text = s_tagset_text;
    text[0] = 0;
    if (_type == nullptr)
        return text;
    // Every bit reads back from "*" alone, whatever the number and length of the names.
    if (_mask == 0xFFFFFFFFu) {
        text[0] = '*';
        text[1] = 0;
        return text;
    }
    u32 length = 0;
    bool dropped = false;
    for (u32 i = 0; i < EnumEntry::MaxItems; ++i) {
        const auto* b = _type->items.bucket_at(i);
        // Key 0 marks an empty bucket.
        if (b->key == 0 || (b->value.value & _mask) == 0)
            continue;
        // Whole names only: a cut name would read back as another tag or none.
        const size_t n = std::strlen(b->value.text);
        const size_t sep = length ? 1 : 0;
        // The >= keeps a byte for the closing NUL: at length 250 a separator and 4 letters end at
        // 255 and fit, while 5 letters would need 256 and are dropped. A later, shorter name may
        // still fit, so the loop goes on.
        if (length + sep + n >= TagTextSize) {
            dropped = true;
            continue;
        }
        if (sep)
            text[length++] = ',';
        std::memcpy(text + length, b->value.text, n);
        length += u32(n);
        text[length] = 0;
    }
    if (dropped)
        log::warning("TagSet", "tags of \"%s\" left out of a text longer than %u characters\n", _type->name.c_str(),
                     TagTextSize - 1);
    return text;
}

} // namespace tarnel::da
