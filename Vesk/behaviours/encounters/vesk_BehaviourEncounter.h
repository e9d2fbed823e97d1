// The encounters: invisible entities that stage a small fight. Each waits for the player, spawns
// its enemies facing -z, takes them over (their own Behaviour parts removed), brings them in with
// an entrance whose end a behaviour-event token reports, then releases them with a motion and a
// fire mode, and kills its own entity once no enemy is left for it to watch.
//
// Contract: every encounter draws from its own generator, seeded with its entity handle's value,
// so one handle value stages the same fight.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourProbes.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

namespace tarnel::vesk {

// What every encounter shares: its entity, its start position, its generator and the steps of
// the common pattern. Waking: by distance (`player_within`) or by the time the player needs to
// reach it (`arm_by_time`, `wakes_now`). Spawning, taking over and the entrance: `bring_in`.
// Release: `follow`, which hands each arrival to T::release and each released enemy it keeps to
// T::fight. Ending: `end`. RowEncounter stages the whole fight of an encounter that brings in
// one row of enemies at once; the others run their own stages from the same steps.
template <class T>
class Encounter : public BehaviourOf<T> {
public:
    game::Handle _entity = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    Random _random;
    ActivationTrigger _trigger;
    bool _never_wakes = false;

protected:
    void begin(game::Handle entity)
    {
        _entity = entity;
        _position = entity_position(entity);
        _random.seed(u32(entity));
    }
    void end() { game::KillEntity(_entity); }

    bool player_within(f32 range) const { return (Behaviours::player_position() - _position).length() < range; }
    void arm_by_time(game::Handle entity) { _never_wakes = !encounter_arm(_trigger, entity); }
    bool asleep() const { return !_trigger.fired(); }
    // True in the update in which the player comes within the activation time.
    bool wakes_now() { return !_never_wakes && _trigger.check(); }

    // Spawns, takes over and lets in one enemy; `arm` (when given) works on the slot between
    // the take-over and the entrance. The duration's draw comes after a successful spawn.
    template <class Arm>
    bool bring_in(EncounterSlot& slot, const char* type, const Vector3& at, const EncounterEntrance& entrance,
                  const Arm& arm)
    {
        if (!encounter_spawn(slot, type, at))
            return false;
        arm(slot);
        return encounter_enter(slot, at, entrance, entrance_duration(entrance));
    }
    bool bring_in(EncounterSlot& slot, const char* type, const Vector3& at, const EncounterEntrance& entrance)
    {
        return bring_in(slot, type, at, entrance, [](EncounterSlot&) {});
    }
    f32 entrance_duration(const EncounterEntrance& e)
    {
        return e.spread > 0.0f ? e.duration + _random.next_float(e.spread) : e.duration;
    }

    // Forgets every enemy that `present` no longer holds; true while one is left.
    static bool watch(EncounterSlot* slots, u32 count, bool (*present)(game::Handle))
    {
        bool any = false;
        for (u32 i = 0; i < count; ++i) {
            if (present(slots[i].enemy))
                any = true;
            else
                slots[i].clear();
        }
        return any;
    }

    // Hands each arrival to T::release, which keeps watching it (true) or lets it go, and each
    // kept one to T::fight in every later update; true while a slot is still watched.
    bool follow(EncounterSlot* slots, u32 count)
    {
        T& self = static_cast<T&>(*this);
        bool watching = false;
        for (u32 i = 0; i < count; ++i) {
            EncounterSlot& s = slots[i];
            if (s.enemy == game::InvalidHandle)
                continue;
            if (s.released) {
                self.fight(s);
            } else if (s.arrived()) {
                s.released = true;
                if (!self.release(s))
                    s.clear();
            }
            watching = watching || s.enemy != game::InvalidHandle;
        }
        return watching;
    }
    void fight(EncounterSlot&) {}
};

} // namespace tarnel::vesk
