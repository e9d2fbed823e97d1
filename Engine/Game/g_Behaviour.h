// Behaviours: game logic attached to entities. A behaviour class derives from game::Behaviour
// and is registered by name; a Behaviour part hosts one instance, created from its desc's
// class_id, started when the part is added to its entity, updated every frame from the frame
// after the one in which the class update first met it, handed events directly, and deleted
// when the part is destroyed. Behaviour-event tokens are reference-counted records that stand
// for a request in progress.
//
// Contract: the behaviour class registry is a fixed table of 128 names (registering a name
// again replaces it; a full table drops the entry silently). An unknown class_id logs "can't
// create behaviour of unknown class \"%s\"\n" on "game.Behaviour", reports "cls" and leaves the
// part without a behaviour, which then does nothing. The shared "{Dummy}" behaviour is never
// deleted by a part. A behaviour may destroy its own part from its start, update or on_event:
// its shutdown runs at once and its deletion waits until that call has returned. The part
// pool (type 61) and the token pool (type 62, 1024 tokens) take their own locks; everything
// else is main thread only.
#pragma once
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Game/g_PropSet.h"

namespace tarnel::game {

class Behaviour {
public:
    // A list a behaviour class may expose: its first element and its count.
    struct ListView {
        const void* data = nullptr;
        u32 count = 0;
    };

    Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;
    virtual ~Behaviour() = default;

    // The Behaviour part hosting this behaviour; InvalidHandle until the part is added.
    Handle owner() const { return _owner; }
    // The game's name for owner().
    Handle part_handle() const { return _owner; }

    virtual const char* class_name() const { return ""; }
    virtual void start(Handle entity) { (void)entity; }
    virtual void shutdown() {}
    // dt in seconds.
    virtual void update(f32 dt) { (void)dt; }
    virtual void on_event(const Event& event) { (void)event; }
    virtual Handle extra_handle() { return InvalidHandle; }
    virtual ListView extra_list_1() { return {}; }
    virtual ListView extra_list_2() { return {}; }
    virtual ListView extra_list_3() { return {}; }

private:
    friend struct BehaviourPart;
    Handle _owner = InvalidHandle;
};

// The shared behaviour "{Dummy}", which does nothing.
class DummyBehaviour final : public Behaviour {
public:
    static DummyBehaviour& instance();
    const char* class_name() const override { return "{Dummy}"; }
};

using BehaviourCreateFunction = Behaviour* (*)();
using BehaviourDestroyFunction = void (*)(Behaviour*);

class BehaviourClassRegistry {
public:
    struct Entry {
        ShortName name;
        BehaviourCreateFunction create;
        BehaviourDestroyFunction destroy;
    };

    static BehaviourClassRegistry& instance();
    void add(const char* name, BehaviourCreateFunction create, BehaviourDestroyFunction destroy);
    const Entry* find(u32 name_hash) const;

private:
    FixedHashTab<Entry, 128> _table;
};

void RegisterBehaviourClass(const char* name, BehaviourCreateFunction create, BehaviourDestroyFunction destroy);

// The record of a Behaviour part.
struct BehaviourPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_Behaviour", "game.EntityPart.Behaviour.Desc")
        {
            t.add("class_id", &Desc::class_id, "", "DynList", "", "dynlist_type=bhv_class;");
        }
        ShortName class_id;
    };

    static constexpr u32 TypeCode = BehaviourTypeCode;
    static constexpr const char* ClassName = "Behaviour";
    static constexpr u8 FirstFrameSeen = 1u << 1;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);
    void on_part_added(Handle entity, Handle part);
    void dump(u32 indent);
    void send(const Event& event);

    Behaviour* behaviour = nullptr;
    // Released while one of its calls ran: deleted when the outermost call returns.
    Behaviour* doomed = nullptr;
    u8 flags = 0;
    u8 call_depth = 0;

private:
    template <class F>
    void call(F&& f);
};

class BehaviourPartClass final : public EntityImpl<BehaviourPart> {
public:
    static constexpr i32 UpdatePriority = DefaultPartClassPriority - 100;
    static BehaviourPartClass& instance();
};

using BehaviourPool = BehaviourPartClass::Pool;

// Hands the event to the behaviour of a Behaviour part at once; a part without one ignores it.
void SendBehaviourEvent(Handle part, const Event& event);

// The record of a behaviour-event token.
struct BehaviourEventToken {
    static constexpr u8 Handled = 1u << 0;
    u16 ref_count = 0;
    u8 flags = 0;
};

using BehaviourEventPool = ObjectPool<BehaviourEventToken, BehaviourEventTypeCode>;

// A new token with the low 16 bits of the count as its references, written to out (InvalidHandle
// when the pool is full); answers out. A count of 0 is reported and the token made all the same.
Handle* BehaviourEvent(Handle* out, u32 initial_ref_count);
// Drops one reference; the last one frees the token at once.
void ReleaseBehaviourEvent(Handle token);
void MarkBehaviourEventHandled(Handle token);
// True when the token is marked handled.
bool ReleaseBehaviourEventRefCheck(Handle token);

} // namespace tarnel::game
