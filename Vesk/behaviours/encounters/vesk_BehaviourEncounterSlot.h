// An encounter's slot and the steps every encounter shares: spawning an enemy facing -z, taking it
// over (its own Behaviour parts removed), bringing it in with an entrance whose end a
// behaviour-event token reports, arming it with weapons and fire modes, waking, announcing.
//
// Contract: an enemy whose spawn failed, or that lacks its Movement or Attack part, is reported
// and its slot counts as done, so the encounter still ends; one that was spawned is killed, so
// none is left hanging where it spawned without orders. A slot holds one reference of its
// entrance token: clearing the slot, answering the token and destroying the encounter each
// release it, so no token outlives its encounter. Texts of more than 31 characters are cut with
// a warning.
#pragma once
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/vesk_BehaviourProbes.h"

namespace tarnel::vesk {

// One enemy an encounter watches: its entity, Movement and Attack parts and the token of its
// entrance (all invalid when unused), and whether it has been released and is still watched.
// The slot owns one reference of the token.
struct EncounterSlot {
    game::Handle enemy = game::InvalidHandle;
    game::Handle movement = game::InvalidHandle;
    game::Handle attack = game::InvalidHandle;
    game::Handle finish = game::InvalidHandle;
    bool released = false;

    EncounterSlot() = default;
    ~EncounterSlot() { drop_finish(); }
    EncounterSlot(const EncounterSlot&) = delete;
    EncounterSlot& operator=(const EncounterSlot&) = delete;

    // Releases the token's reference.
    void drop_finish();
    // Releases the token and forgets every handle.
    void clear();
    // Kills the enemy (spawned but unusable) and clears the slot.
    void discard();
    // True once, when the entrance is over: the token is then released.
    bool arrived();
};

// How an encounter brings an enemy in: a rise from below or a drop from above onto the point,
// from `height` away, lasting `duration` plus a draw of [0, spread) when the spread is not 0.
struct EncounterEntrance {
    bool rises = false;
    f32 height = 100.0f;
    f32 duration = 1.0f;
    f32 spread = 0.0f;
};

// Spawns the type at the point facing -z and takes it over: checks its Movement and Attack
// parts, then removes its own Behaviour parts. False (reported) when the spawn failed or a part
// is missing; an enemy without its parts is killed, and the slot is cleared either way.
bool encounter_spawn(EncounterSlot& slot, const char* type, const Vector3& at);
// Removes every Behaviour part of the enemy, so its own behaviour never runs.
void encounter_take_over(game::Handle enemy);
// Starts the slot's entrance onto the point with its finish event; an entrance that gets no
// event could never end: reported, and the enemy is discarded. False then.
bool encounter_enter(EncounterSlot& slot, const Vector3& at, const EncounterEntrance& entrance, f32 duration);
// Arms the trigger with activation_time (default 2 s); one that is not above 0 leaves the
// encounter asleep for good, said once: false then.
bool encounter_arm(ActivationTrigger& trigger, game::Handle entity);
// Broadcasts the event with "entity".
void encounter_announce(const char* name, game::Handle entity);

// Text of an encounter variable (at most 31 characters).
struct EncounterText {
    char text[32] = {};
    void set(game::Handle entity, const char* name, const char* fallback);
};

namespace encounter {

// An encounter's frame: its enemies spawn facing -z, up +y.
inline const Vector3 Up(0.0f, 1.0f, 0.0f);
inline const Vector3 Ahead(0.0f, 0.0f, -1.0f);

// Adds a weapon part of the prototype to the entity; the part or the invalid handle.
game::Handle add_weapon(game::Handle entity, const char* prototype);
// The Attack part's fire modes with the default timing, both bounds of the active and pause
// ranges set where named.
void fire_auto(game::Handle attack, f32 active, f32 pause);
void fire_single(game::Handle attack, f32 active, f32 pause);
void fire_burst(game::Handle attack, f32 pause);

} // namespace encounter

} // namespace tarnel::vesk
