/*
 * Keeps number and string variables per entity slot in one process-wide table. The free functions
 * reduce a handle to its slot index and forward to that table, where slot and name hash together
 * make a 64-bit key. Numbers are stored as f32 whatever the caller passes, and the integer getters
 * convert on the way out. Names are kept apart from the values, so a variable works without
 * registration and only its printed form changes.
 */
#include "Engine/Game/g_EntityVar.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"

#include <cstring>

namespace tarnel::game {

EntityVarTable& EntityVarTable::instance()
{
    static EntityVarTable table;
    return table;
}

EntityVarTable::EntityVarTable()
    : _names(64, mem::tmp_mem()), _numbers(64, mem::tmp_mem()), _strings(64, mem::tmp_mem())
{}

u32 EntityVarTable::register_name(const char* name)
{
    // The hash is returned even when no text gets stored, so callers can use it as a key
    // regardless. The first text registered for a hash stays; a second name with the same hash
    // would share its variables and print under the first name. Hash 0 is never recorded.
    const u32 hash = core::hash_string(name ? name : "");
    if (hash != 0 && _names.find_value(hash) == nullptr) {
        const char* copy = _names_pool.add(name);
        if (copy != nullptr) {
            _names.insert(hash, copy);
            log::note_verbose("EntityVar", "\"%s\" number-var registered\n", copy);
        }
    }
    return hash;
}

const char* EntityVarTable::name_of(u32 name_hash) const
{
    const char* const* text = _names.find_value(name_hash);
    return text ? *text : nullptr;
}

void EntityVarTable::set_number(u32 slot, u32 name, f32 value)
{
    _numbers.insert(key(slot, name), value);
}

bool EntityVarTable::get_number(u32 slot, u32 name, f32* out) const
{
    const f32* v = _numbers.find_value(key(slot, name));
    if (v == nullptr)
        return false;
    if (out != nullptr)
        *out = *v;
    return true;
}

void EntityVarTable::set_string(u32 slot, u32 name, const char* text)
{
    // The cut copy is made first so that the warning can show what is really kept. A variable
    // whose name was not registered is reported as "?".
    const Text value(text);
    if (text != nullptr && std::strlen(text) > Text::Capacity) {
        const char* shown = name_of(name);
        log::warning("EntityVar", "text of variable \"%s\" cut to %u characters: \"%s\"\n", shown ? shown : "?",
                     Text::Capacity, value.c_str());
    }
    _strings.insert(key(slot, name), value);
}

bool EntityVarTable::get_string(u32 slot, u32 name, const char** out) const
{
    const Text* v = _strings.find_value(key(slot, name));
    if (v == nullptr)
        return false;
    if (out != nullptr)
        *out = v->c_str();
    return true;
}

void EntityVarTable::clear_entity(u32 slot)
{
    // The slot is the upper half of the key, so 0x0000000500001234 belongs to slot 5 and name hash
    // 0x1234. Nothing indexes variables by slot, so both tables are walked whole and the cost
    // grows with the variables of all entities.
    for (auto& b : _numbers)
        if (u32(b.key >> 32) == slot)
            _numbers.remove(b.key);
    for (auto& b : _strings)
        if (u32(b.key >> 32) == slot)
            _strings.remove(b.key);
}

u32 EntityVarTable::count(u32 slot) const
{
    // A name that holds both a number and a string counts twice. The const_cast serves only the
    // iteration; the loops change nothing.
    u32 n = 0;
    for (auto& b : const_cast<HashTab<f32, u64>&>(_numbers))
        n += u32(b.key >> 32) == slot;
    for (auto& b : const_cast<HashTab<Text, u64>&>(_strings))
        n += u32(b.key >> 32) == slot;
    return n;
}

void EntityVarTable::dump(u32 slot, u32 indent) const
{
    // Room for 32 spaces and the terminator; a deeper indent is clamped to 32.
    char ind[33];
    const u32 n = indent < 32 ? indent : 32;
    for (u32 i = 0; i < n; ++i)
        ind[i] = ' ';
    ind[n] = 0;
    for (auto& b : const_cast<HashTab<f32, u64>&>(_numbers)) {
        if (u32(b.key >> 32) != slot)
            continue;
        // Casting the key to u32 drops the slot and leaves the name hash, which is printed in hex
        // when no text is registered for it.
        if (const char* name = name_of(u32(b.key)))
            log::print_local("%s  %-12s = %3.2f\n", ind, name, double(b.value));
        else
            log::print_local("%s  [%08X] = %3.2f\n", ind, u32(b.key), double(b.value));
    }
    for (auto& b : const_cast<HashTab<Text, u64>&>(_strings)) {
        if (u32(b.key >> 32) != slot)
            continue;
        if (const char* name = name_of(u32(b.key)))
            log::print_local("%s  %-12s = \"%s\"\n", ind, name, b.value.c_str());
        else
            log::print_local("%s  [%08X] = \"%s\"\n", ind, u32(b.key), b.value.c_str());
    }
}

u32 RegisterEntityVarName(const char* name)
{
    return EntityVarTable::instance().register_name(name);
}

void SetEntityVarNumber(Handle entity, u32 name, f32 value)
{
    // Generation and type are dropped: 0x01300005 and 0x01400005 both address slot 5 and share its
    // variables.
    EntityVarTable::instance().set_number(handle_index(entity), name, value);
}

void SetEntityVarUInt(Handle entity, u32 name, u32 value)
{
    // An f32 holds whole numbers exactly only up to 2^24, so 16777217 is stored as 16777216.
    SetEntityVarNumber(entity, name, f32(value));
}

bool GetEntityVar(Handle entity, u32 name, f32* out)
{
    return EntityVarTable::instance().get_number(handle_index(entity), name, out);
}

namespace {

// Conversions that stay defined for every float: NaN gives 0, values beyond the range its bound.
u32 to_unsigned(f32 v)
{
    // NaN fails this comparison too, hence the test for it inside. Negative values go through i32
    // because casting -1 or less straight to unsigned is undefined: -2.5 becomes -2 and then
    // 0xFFFFFFFE.
    if (!(v > -1.0f))
        return v <= -2147483648.0f ? 0x80000000u : (v != v ? 0u : u32(i32(v)));
    // Values between -1 and 0 truncate to 0 here.
    return v >= 4294967296.0f ? 0xFFFFFFFFu : u32(v);
}

i32 to_signed(f32 v)
{
    // NaN must go first: both range tests below are false for it, and it would reach the cast.
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return 0x7FFFFFFF;
    if (v <= -2147483648.0f)
        return i32(0x80000000u);
    return i32(v);
}

// The number variable through a conversion; out is written only when the variable exists.
template <class T, class Convert>
bool get_converted(Handle entity, u32 name, T* out, Convert convert)
{
    // Reading into a local leaves the caller's value alone on a miss. A null out turns the call
    // into a plain existence test.
    f32 v = 0.0f;
    if (!GetEntityVar(entity, name, &v))
        return false;
    if (out != nullptr)
        *out = convert(v);
    return true;
}

} // namespace

bool GetEntityVarInt(Handle entity, u32 name, u32* out)
{
    return get_converted(entity, name, out, to_unsigned);
}

bool GetEntityVarIntTrunc(Handle entity, u32 name, i32* out)
{
    return get_converted(entity, name, out, to_signed);
}

void SetEntityVarString(Handle entity, u32 name, const char* text)
{
    EntityVarTable::instance().set_string(handle_index(entity), name, text);
}

bool GetEntityVarText(Handle entity, u32 name, const char** out)
{
    // Hands out a pointer into the table, not a copy; the two getters below build their own object
    // from it.
    return EntityVarTable::instance().get_string(handle_index(entity), name, out);
}

bool GetEntityVarBuffer(Handle entity, u32 name, CharBuffer<32>* out)
{
    const char* text = nullptr;
    if (!GetEntityVarText(entity, name, &text))
        return false;
    if (out != nullptr)
        *out = CharBuffer<32>(text);
    return true;
}

bool GetEntityVarString(Handle entity, u32 name, ShortName* out)
{
    const char* text = nullptr;
    if (!GetEntityVarText(entity, name, &text))
        return false;
    if (out != nullptr)
        *out = ShortName(text);
    return true;
}

} // namespace tarnel::game
