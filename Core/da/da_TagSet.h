// Tag-set types: the process-wide registry of named bit sets and the value record that
// reflected tag-set members hold.
//
// Contract: sets are keyed by core::hash_string of their name exactly as given; tags by the hash
// of their name exactly as given (case matters, no cut). The n-th tag of a set gets bit n - 1,
// at most 32 tags a set; removing a set's tags starts the count again. Tag texts are kept by
// pointer and must outlive the registration. The registry comes into being on first use (except
// through TagSet::parse) with an empty set "Default", holds at most 256 sets and lives until
// exit; records never move. A tag list is a text of names separated by ',', ';' or '|' (blanks
// before a name are skipped, blanks after it belong to it); "*" alone means all 32 bits.
// Nothing allocates or locks; TagSetValue::to_string answers one buffer shared by every caller.
// Refused requests are logged on channel "TagSet" and ignored.
#pragma once
#include "Core/da/da_Enum.h"

namespace tarnel::da {

namespace TagSet {

static constexpr u32 MaxTypes = 256;
static constexpr u32 MaxTags = 32;

// Adds a set without tags; a name already registered is refused with a warning.
void register_type(const char* type_name);
// Gives the tag the next free bit; a re-definition keeps its bit; a 33rd tag is refused.
void register_tag(const char* type_name, const char* tag_name);
// Removes every tag of the set; the set stays registered.
void unregister_tags(const char* type_name);
bool is_registered(const char* type_name);
// True when the set is registered and tag_name is "*" or one of its tags.
bool has_tag(const char* type_name, const char* tag_name);
// The mask of a tag list for the set; 0 for an unknown set (never creates the registry).
u32 parse(const char* type_name, const char* tag_name_list);
// The record of a set name hash, or null.
const EnumEntry* find_type(u32 type_hash);
// The record of the set "Default".
const EnumEntry* default_type();
// The mask of a tag list for a set record (null: 0).
u32 mask_of(const EnumEntry* type, const char* tag_name_list);

} // namespace TagSet

// A reflected tag-set member's value: a mask of tag bits and the set it is bound to.
class TagSetValue {
public:
    // Mask 0, bound to "Default".
    TagSetValue();
    // Bound as bind_type does.
    explicit TagSetValue(u32 type_hash, u32 mask = 0);

    // Binds the registered set of the hash, else "Default" with an error.
    void bind_type(u32 type_hash);
    void set_from_string(const char* tag_name_list);
    void add_from_string(const char* tag_name_list);
    void set_bits(u32 bits) { _mask |= bits; }
    void clear_bits(u32 bits) { _mask &= ~bits; }
    bool has(u32 bits) const { return (_mask & bits) != 0; }
    // The names of the tags in the mask, in table order, joined by ','; "*" when all 32 bits are
    // set. The text lives in one buffer of 256 bytes shared by all calls; names that do not fit
    // whole are left out.
    const char* to_string() const;

    u32 mask() const { return _mask; }
    const EnumEntry* type() const { return _type; }

private:
    u32 _mask = 0;
    const EnumEntry* _type = nullptr;
};

} // namespace tarnel::da
