// The encounters: invisible entities that stage a small fight. Each waits for the player, spawns
// its enemies facing -z, takes them over (their own Behaviour parts removed), brings them in with
// an entrance whose end a behaviour-event token reports, then releases them with a motion and a
// fire mode, and kills its own entity once no enemy is left for it to watch. EncounterTest rises
// one enemy from below; Ambush1 drops one enemy of a randomly chosen type; Ambush3 drops a row of
// one to five; the swarm drives up to 127 enemies itself along Bézier paths; the guardian
// encounter drops up to three guardians and commands them for their whole life; Slide5 sends a
// file of three to six enemies along a lane measured by two sweeps.
//
// Contract: every encounter draws from its own generator, seeded with its entity handle's value,
// so one handle value stages the same fight. An enemy whose spawn failed, or that lacks its
// Movement or Attack part (the guardian: Movement or Health, or its arms), is reported and its
// slot counts as done, so the encounter still ends; one that was spawned is killed, so none is
// left hanging where it spawned without orders. A slot holds one reference of its entrance token: clearing
// the slot, answering the token and destroying the encounter each release it, so no token outlives
// its encounter. Counts from level files are clamped to the slots with a warning (Ambush3 1..5,
// swarm 1..127, guardians 0..3); texts of more than 31 characters are cut with a warning.
#pragma once
#include "Core/math/Curve.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/vesk_Behaviours.h"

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

// The states of the row and slide encounters, in their order: waiting for the player, bringing
// the enemies in (a row, or a slide's lane measured), following them.
enum class EncounterState : i32 { Waiting = 0, Entering = 1, Following = 2 };

// An encounter that brings in one row of up to N enemies at once: Waiting for T::woken, Entering
// brings the row in (T::spawn_row gives the number of slots it used), Following follows it. It ends
// once none of the row is left to watch; T::present tells the enemies it still counts.
template <class T, u32 N>
class RowEncounter : public Encounter<T> {
public:
    static constexpr u32 SlotCount = N;

    void start(game::Handle entity) override
    {
        this->begin(entity);
        _enemy_count = 0;
        for (EncounterSlot& s : _enemy)
            s.clear();
        _state = EncounterState::Waiting;
        static_cast<T&>(*this).read_settings(entity);
    }
    void update(f32 dt) override
    {
        (void)dt;
        T& self = static_cast<T&>(*this);
        if (_enemy_count != 0 && !this->watch(_enemy, _enemy_count, T::present)) {
            this->end();
            return;
        }
        switch (_state) {
        case EncounterState::Waiting:
            if (self.woken())
                _state = EncounterState::Entering;
            break;
        case EncounterState::Entering:
            _enemy_count = self.spawn_row();
            _state = EncounterState::Following;
            if (!this->watch(_enemy, _enemy_count, T::present))
                this->end();
            break;
        default:
            if (!this->follow(_enemy, _enemy_count))
                this->end();
            break;
        }
    }

    u32 _enemy_count = 0;
    EncounterSlot _enemy[N];
    EncounterState _state = EncounterState::Waiting;

protected:
    void read_settings(game::Handle) {}
};

class EncounterTest final : public RowEncounter<EncounterTest, 8> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterTest";
    static constexpr bool (*present)(game::Handle) = &game::IsEntityAlive;

    bool woken() const { return player_within(200.0f); }
    u32 spawn_row();
    bool release(EncounterSlot& s);
};

class EncounterAmbush1 final : public RowEncounter<EncounterAmbush1, 1> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterAmbush1";
    static constexpr bool (*present)(game::Handle) = &Behaviours::is_entity_active;

    void read_settings(game::Handle entity);
    bool woken() const { return player_within(_encounter_range); }
    u32 spawn_row();
    bool release(EncounterSlot& s);
    void fight(EncounterSlot& s);

    f32 _encounter_range = 200.0f;
    EncounterText _enemy_types;
};

class EncounterAmbush3 final : public RowEncounter<EncounterAmbush3, 5> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterAmbush3";
    static constexpr bool (*present)(game::Handle) = &Behaviours::is_entity_active;

    void read_settings(game::Handle entity);
    bool woken() const { return player_within(_encounter_range); }
    u32 spawn_row();
    bool release(EncounterSlot& s);

    f32 _encounter_range = 200.0f;
    u32 _min_count = 1;
    u32 _max_count = 5;
};

class EncounterSwarm final : public Encounter<EncounterSwarm> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterSwarm";
    static constexpr u32 SlotCount = 128;

    struct Enemy {
        game::Handle enemy = game::InvalidHandle;
        Curve path;
        f32 distance = 0.0f;
        Vector3 position{0.0f, 0.0f, 0.0f};
    };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    EncounterText _enemy_type;
    u32 _enemy_count = 1;
    f32 _enemy_speed = 20.0f;
    f32 _swarm_radius = 15.0f;
    f32 _swarm_length = 100.0f;
    Enemy _enemy[SlotCount];

private:
    void build_swarm();
};

class EncounterGuardian final : public Encounter<EncounterGuardian> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterGuardian";
    static constexpr u32 SlotCount = 4;
    enum Mode : i32 { None = 0, Near = 1, Far = 2 };

    struct Guardian {
        Vector3 slot_position{0.0f, 0.0f, 0.0f};
        i32 state = 0; // 0 spawn, 1 descending, 2 fighting
        i32 attack_mode = None;
        bool spawned = false;
        EncounterSlot unit; // guardian, movement, fast attack (attack), entrance token
        game::Handle strong_attack = game::InvalidHandle;
    };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    f32 _drop_height = 200.0f;
    f32 _height_min = 0.0f;
    f32 _height_max = 0.0f;
    ShortName _guardian_type;
    u32 _guardian_count = 2;
    u32 _guardian_hp = 10;
    Guardian _guardian[SlotCount];
    u32 _spawned_count = 0;

private:
    void spawn_guardian(u32 i);
    bool arm_guardian(Guardian& g);
    void command(Guardian& g);
};

class EncounterSlide5 final : public Encounter<EncounterSlide5> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterSlide5";
    static constexpr u32 SlotCount = 7;

    EncounterSlide5() = default;
    ~EncounterSlide5() override;

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    // The coin that picks the lane's direction, shared by every slide encounter.
    static Random& lane_random();

    Vector3 _lane_start{0.0f, 0.0f, 0.0f};
    Vector3 _lane_end{0.0f, 0.0f, 0.0f};
    f32 _encounter_range = 200.0f;
    u32 _planned_count = 3;
    f32 _spawn_timer = 0.0f;
    f32 _interval = 7.0f;
    // The slots sent so far: a slot is done once its enemy has been released or found dead.
    u32 _spawned_count = 0;
    EncounterSlot _enemy[SlotCount];
    CollisionProbe _left_probe;
    CollisionProbe _right_probe;
    EncounterState _state = EncounterState::Waiting;
    f32 _speed = 20.0f;
    EncounterText _enemy_type;

    bool release(EncounterSlot& s);

private:
    void slide(f32 dt);
};

} // namespace tarnel::vesk
