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
// Movement or Attack part (the guardian: Movement or Health), is reported and its slot counts as
// done, so the encounter still ends. A slot holds one reference of its entrance token: clearing
// the slot, answering the token and destroying the encounter each release it, so no token outlives
// its encounter. Counts from level files are clamped to the slots with a warning (Ambush3 1..5,
// swarm 1..127, guardians 0..3); texts of more than 31 characters are cut with a warning.
#pragma once
#include "Core/math/Curve.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/vesk_Behaviours.h"

namespace tarnel::vesk {

// One enemy an encounter watches: its entity, Movement and Attack parts and the token of its
// entrance (all invalid when unused). The slot owns one reference of the token.
struct EncounterSlot {
    game::Handle enemy = game::InvalidHandle;
    game::Handle movement = game::InvalidHandle;
    game::Handle attack = game::InvalidHandle;
    game::Handle finish = game::InvalidHandle;

    EncounterSlot() = default;
    ~EncounterSlot() { drop_finish(); }
    EncounterSlot(const EncounterSlot&) = delete;
    EncounterSlot& operator=(const EncounterSlot&) = delete;

    // Releases the token's reference.
    void drop_finish();
    // Releases the token and forgets every handle.
    void clear();
    // True once, when the entrance is over: the token is then released.
    bool arrived();
};

// Spawns the type at the point facing -z, removes its Behaviour part and looks its parts up.
// False (reported) when the spawn failed or a part is missing; the slot is then cleared.
bool encounter_spawn(EncounterSlot& slot, const char* type, const Vector3& at);

// Text of an encounter variable (at most 31 characters).
struct EncounterText {
    char text[32] = {};
    void set(game::Handle entity, const char* name, const char* fallback);
};

// What every encounter shares: its entity, its start position and its generator.
template <class T>
class Encounter : public BehaviourOf<T> {
public:
    game::Handle _entity = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    Random _random;

protected:
    void begin(game::Handle entity)
    {
        _entity = entity;
        _position = entity_position(entity);
        _random.seed(u32(entity));
    }
    void end() { game::KillEntity(_entity); }
    f32 player_distance() const { return (Behaviours::player_position() - _position).length(); }
};

class EncounterTest final : public Encounter<EncounterTest> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterTest";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    u32 _enemy_count = 0;
    EncounterSlot _enemy[8];
    i32 _state = 0;
};

class EncounterAmbush1 final : public Encounter<EncounterAmbush1> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterAmbush1";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    f32 _encounter_range = 200.0f;
    EncounterText _enemy_types;
    EncounterSlot _enemy;
    i32 _state = 0;
};

class EncounterAmbush3 final : public Encounter<EncounterAmbush3> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterAmbush3";
    static constexpr u32 SlotCount = 5;

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    f32 _encounter_range = 200.0f;
    u32 _min_count = 1;
    u32 _max_count = 5;
    u32 _enemy_count = 0;
    EncounterSlot _enemy[SlotCount];
    i32 _state = 0;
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

    ActivationTrigger _trigger;
    bool _never_wakes = false;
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

    f32 _activation_time = 2.0f;
    f32 _drop_height = 200.0f;
    f32 _height_min = 0.0f;
    f32 _height_max = 0.0f;
    ShortName _guardian_type;
    u32 _guardian_count = 2;
    u32 _guardian_hp = 10;
    Guardian _guardian[SlotCount];
    bool _active = false;
    bool _never_wakes = false;
    u32 _spawned_count = 0;

private:
    void spawn_guardian(u32 i);
    void fight(Guardian& g);
};

class EncounterSlide5 final : public Encounter<EncounterSlide5> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterSlide5";
    static constexpr u32 SlotCount = 7;

    struct Enemy {
        EncounterSlot unit;
        i32 stage = 0; // 0 not spawned, 1 descending, 2 released
        bool spawned = false;
        bool done = false;
    };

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
    u32 _spawned_count = 0;
    Enemy _enemy[SlotCount];
    CollisionProbe _left_probe;
    CollisionProbe _right_probe;
    i32 _state = 0;
    f32 _speed = 20.0f;
    EncounterText _enemy_type;

private:
    void slide(f32 dt);
};

} // namespace tarnel::vesk
