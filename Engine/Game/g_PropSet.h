// Property sets and game events: small heap-free bags of named, typed values.
//
// Contract: a game::PropSet holds at most 15 properties, each addressed by the hash of its name
// (core::hash_string of the whole name, given by the caller); the stored name text is cut to 15
// characters and serves printing only. A setter overwrites the type and value of an existing
// name; a 16th distinct name is refused with "cant add't more than %u props, ignoring \"%s\"\n" on
// channel "game.PropSet" and the set stays as it was. Getters of an absent name answer the
// neutral value (0, null, the zero vector); a getter of the wrong type reports the mismatch
// through the assertion reporter and reads the value area as the asked type, never converting.
// Strings keep 33 characters and the hash of the whole text. A game::Event is a set plus its
// name (a ShortName; a null text gives id 0, the empty text the empty text's id). Both are plain
// records, copied byte-wise; no locking.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::game {

enum PropType : u32 {
    propFloat = 1,
    propInt = 2,
    propString = 3,
    propVector3f = 4,
    propHandle = 5,
    propUserData = 6,
};

struct Prop {
    static constexpr u32 NameCapacity = 15;
    static constexpr u32 StringCapacity = 33;

    u32 name;
    char name_text[NameCapacity + 1];
    u32 type;
    union {
        f32 f;
        i32 i;
        struct {
            u32 hash;
            char text[StringCapacity + 1];
        } s;
        f32 v[3];
        Handle h;
        void* p;
    };
};

class PropSet {
public:
    static constexpr u32 MaxProps = 15;

    PropSet() : _count(0) {}
    void clear() { _count = 0; }
    u32 count() const { return _count; }
    const Prop* prop(u32 i) const { return i < _count ? &_props[i] : nullptr; }

    Prop* find(u32 name);
    const Prop* find(u32 name) const;
    bool has(u32 name) const { return find(name) != nullptr; }
    // The record of the name, added when absent; null when the set is full.
    Prop* add(u32 name, const char* text);

    PropSet& set_float(u32 name, const char* text, f32 value);
    PropSet& set_int(u32 name, const char* text, i32 value);
    PropSet& set_int_wrap(u32 name, const char* text, i32 value) { return set_int(name, text, value); }
    PropSet& set_vector3(u32 name, const char* text, f32 x, f32 y, f32 z);
    PropSet& set_handle(u32 name, const char* text, Handle value);
    PropSet& set_string(u32 name, const char* text, const char* value);
    PropSet& set_userdata(u32 name, const char* text, void* value);
    PropSet& set_float_by_name(const char* text, f32 value);
    PropSet& set_string_by_name(const char* text, const char* value);

    f32 get_float(u32 name) const;
    i32 get_int(u32 name) const;
    Vector3 get_vector3(u32 name) const;
    const char* get_string(u32 name) const;
    Handle get_handle(u32 name) const;
    void* get_userdata(u32 name) const;

    // Sizes both arrays to the property count and fills them with the names and types in
    // record order; answers the count.
    u32 list(Array<u32>& names, Array<u32>& types) const;

private:
    // The record of the name when it has the type; a mismatch is reported with expression.
    const Prop* typed(u32 name, u32 type, const char* expression) const;

    Prop _props[MaxProps + 1];
    u32 _count;
};

class Event : public PropSet {
public:
    Event() : id("") {}
    explicit Event(const char* name) : id(name) {}
    explicit Event(const ShortName& name) : id(name) {}

    Event& add_vector3_prop(u32 name, const char* text, const Vector3& v)
    {
        set_vector3(name, text, v.x, v.y, v.z);
        return *this;
    }
    Event& add_object_prop(u32 name, const char* text, Handle h)
    {
        set_handle(name, text, h);
        return *this;
    }

    ShortName id;
};

} // namespace tarnel::game
