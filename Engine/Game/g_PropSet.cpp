/*
 * Keeps named, typed values in a fixed array that is searched linearly by name hash. Every setter
 * goes through add, which finds or appends the entry, and then writes type and value, so setting a
 * name again replaces both. Every getter goes through typed, which checks the stored type, and
 * answers zero or null for a name that is not there.
 */
#include "Engine/Game/g_PropSet.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"

#include <cstring>

namespace tarnel::game {

namespace {

// Copies at most capacity characters of text and a NUL.
void copy_cut(char* out, const char* text, u32 capacity)
{
    // The capacity leaves out the NUL, so out needs capacity + 1 characters: with capacity 3,
    // "abcd" stops at n = 3 and the NUL goes to out[3]. Null text gives an empty string.
    u32 n = 0;
    if (text != nullptr)
        while (n < capacity && text[n] != 0)
            ++n;
    if (n != 0)
        std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

Prop* PropSet::find(u32 name)
{
    return const_cast<Prop*>(static_cast<const PropSet*>(this)->find(name));
}

const Prop* PropSet::find(u32 name) const
{
    for (u32 i = 0; i < _count; ++i)
        if (_props[i].name == name)
            return &_props[i];
    return nullptr;
}

Prop* PropSet::add(u32 name, const char* text)
{
    // Looked up before the room is checked, so a full set can still update its entries. The entry
    // keeps the name text of its first add.
    if (Prop* found = find(name))
        return found;
    if (_count >= MaxProps) {
        log::error("game.PropSet", "cant add't more than %u props, ignoring \"%s\"\n", MaxProps, text ? text : "");
        return nullptr;
    }
    // Type and value are left to the caller, which must write both before the entry is read.
    Prop& p = _props[_count++];
    p.name = name;
    copy_cut(p.name_text, text, Prop::NameCapacity);
    return &p;
}

PropSet& PropSet::set_float(u32 name, const char* text, f32 value)
{
    if (Prop* p = add(name, text)) {
        p->type = propFloat;
        p->f = value;
    }
    return *this;
}

PropSet& PropSet::set_int(u32 name, const char* text, i32 value)
{
    if (Prop* p = add(name, text)) {
        p->type = propInt;
        p->i = value;
    }
    return *this;
}

PropSet& PropSet::set_vector3(u32 name, const char* text, f32 x, f32 y, f32 z)
{
    if (Prop* p = add(name, text)) {
        p->type = propVector3f;
        p->v[0] = x;
        p->v[1] = y;
        p->v[2] = z;
    }
    return *this;
}

PropSet& PropSet::set_handle(u32 name, const char* text, Handle value)
{
    if (Prop* p = add(name, text)) {
        p->type = propHandle;
        p->h = value;
    }
    return *this;
}

PropSet& PropSet::set_string(u32 name, const char* text, const char* value)
{
    if (Prop* p = add(name, text)) {
        p->type = propString;
        // The hash is taken from the uncut value, so it need not match a hash of the stored text
        // once that was shortened.
        p->s.hash = core::hash_string(value ? value : "");
        copy_cut(p->s.text, value, Prop::StringCapacity);
    }
    return *this;
}

PropSet& PropSet::set_userdata(u32 name, const char* text, void* value)
{
    if (Prop* p = add(name, text)) {
        p->type = propUserData;
        p->p = value;
    }
    return *this;
}

PropSet& PropSet::set_float_by_name(const char* text, f32 value)
{
    // A null name is treated as the empty name, so both reach the same entry.
    return set_float(core::hash_string(text ? text : ""), text, value);
}

PropSet& PropSet::set_string_by_name(const char* text, const char* value)
{
    return set_string(core::hash_string(text ? text : ""), text, value);
}

const Prop* PropSet::typed(u32 name, u32 type, const char* expression) const
{
    const Prop* p = find(name);
    // Only a type mismatch is reported, not a missing name. The break depends on the answer of
    // report_assertion, and the entry is returned either way.
    if (p != nullptr && p->type != type && core::report_assertion(expression, "", __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
    return p;
}

f32 PropSet::get_float(u32 name) const
{
    const Prop* p = typed(name, propFloat, "prop->type == propFloat");
    return p ? p->f : 0.0f;
}

i32 PropSet::get_int(u32 name) const
{
    const Prop* p = typed(name, propInt, "prop->type == propInt");
    return p ? p->i : 0;
}

Vector3 PropSet::get_vector3(u32 name) const
{
    const Prop* p = typed(name, propVector3f, "prop->type == propVector3f");
    return p ? Vector3(p->v[0], p->v[1], p->v[2]) : Vector3();
}

const char* PropSet::get_string(u32 name) const
{
    const Prop* p = typed(name, propString, "prop->type == propString");
    // This points at the entry's own text, not a copy, so a later set_string of the same name
    // changes what the caller reads.
    return p ? p->s.text : nullptr;
}

Handle PropSet::get_handle(u32 name) const
{
    const Prop* p = typed(name, propHandle, "prop->type == propHandle");
    return p ? p->h : 0;
}

void* PropSet::get_userdata(u32 name) const
{
    const Prop* p = typed(name, propUserData, "prop->type == propUserData");
    return p ? p->p : nullptr;
}

u32 PropSet::list(Array<u32>& names, Array<u32>& types) const
{
    // Both arrays get their size before either is filled, so names[i] and types[i] describe the
    // same entry. A failed resize answers 0, just as an empty set does.
    if (!names.resize(_count) || !types.resize(_count))
        return 0;
    for (u32 i = 0; i < _count; ++i) {
        names[i] = _props[i].name;
        types[i] = _props[i].type;
    }
    return _count;
}

} // namespace tarnel::game
