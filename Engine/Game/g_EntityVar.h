// Entity variables: small named numbers and strings kept per entity without declared fields.
//
// Contract: one table ("EntityVar", also its log channel) holds every variable of every entity,
// keyed by (entity slot index << 32) | name hash; numbers and strings are separate, so a name can
// hold one of each and setting one leaves the other alone. Strings keep 27 characters (a longer
// one is cut with a warning). The
// entity operations use only the handle's slot index and never check that the entity lives; a
// slot's variables last until an entity in that slot is killed. Getters write their out value
// only when the variable exists. Registered names (prototype reading registers every name it
// meets) print by name in the dump, others as their hash. Main thread only, no lock.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Core/mem/StringPool.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::game {

class EntityVarTable {
public:
    using Text = CharBuffer<32>;

    static EntityVarTable& instance();

    u32 register_name(const char* name);
    // The registered text of a name hash, or null.
    const char* name_of(u32 name_hash) const;

    void set_number(u32 slot, u32 name, f32 value);
    bool get_number(u32 slot, u32 name, f32* out) const;
    void set_string(u32 slot, u32 name, const char* text);
    // The stored copy, valid until the variable is set again or erased.
    bool get_string(u32 slot, u32 name, const char** out) const;

    void clear_entity(u32 slot);
    u32 count(u32 slot) const;
    void dump(u32 slot, u32 indent) const;

private:
    EntityVarTable();
    static u64 key(u32 slot, u32 name) { return u64(slot) << 32 | name; }

    core::StringPool _names_pool{1024};
    HashTab<const char*> _names;
    HashTab<f32, u64> _numbers;
    HashTab<Text, u64> _strings;
};

u32 RegisterEntityVarName(const char* name);
void SetEntityVarNumber(Handle entity, u32 name, f32 value);
void SetEntityVarUInt(Handle entity, u32 name, u32 value);
bool GetEntityVar(Handle entity, u32 name, f32* out);
// The number converted to unsigned, truncating; values of 2^31 and above included.
bool GetEntityVarInt(Handle entity, u32 name, u32* out);
// The number truncated towards zero.
bool GetEntityVarIntTrunc(Handle entity, u32 name, i32* out);
void SetEntityVarString(Handle entity, u32 name, const char* text);
bool GetEntityVarText(Handle entity, u32 name, const char** out);
bool GetEntityVarBuffer(Handle entity, u32 name, CharBuffer<32>* out);
bool GetEntityVarString(Handle entity, u32 name, ShortName* out);

} // namespace tarnel::game
