// The flying drones: they steer through the entity's "vesk.Movement" part and fire through its
// "vesk.Attack" part, arming both once on their first update. Drone_Hover lurks about its spot and
// dodges once when the player comes within its evade range ahead; Drone_Lurk advances along its
// spawn direction and dodges likewise; Drone_Guard patrols between its spot and a point beside it
// until the player comes within its look-at range, then evades and faces the player.
//
// Contract: a Hover or Lurk drone without a Movement part only arms and fires; the guard requires
// one ("_movement"). The guard's arrival token is released when it is answered, when the guard
// starts evading and when the guard is destroyed, so a guard that dies on patrol leaves none.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_Behaviours.h"

namespace tarnel::vesk {

// Applies "drone_shot_mode" with the fixed timings of the hover and lurk drones; the generator
// picks the mode when the variable is absent or empty.
void apply_fixed_shot_mode(game::Handle entity, game::Handle attack, Random& random);

class Drone_Hover final : public BehaviourOf<Drone_Hover> {
public:
    static constexpr const char* RegistryName = "vesk.Drone_Hover";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    static Random& class_random();

    game::Handle _entity = game::InvalidHandle;
    game::Handle _attack = game::InvalidHandle;
    game::Handle _movement = game::InvalidHandle;
    f32 _movement_range = 5.0f;
    f32 _movement_speed = 5.0f;
    f32 _evade_range = 50.0f;
    bool _setup_pending = false;
};

class Drone_Lurk final : public BehaviourOf<Drone_Lurk> {
public:
    static constexpr const char* RegistryName = "vesk.Drone_Lurk";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    static Random& class_random();

    game::Handle _entity = game::InvalidHandle;
    game::Handle _attack = game::InvalidHandle;
    game::Handle _movement = game::InvalidHandle;
    Vector3 _forward{0.0f, 0.0f, 1.0f};
    f32 _movement_range = 5.0f;
    f32 _movement_speed = 5.0f;
    f32 _evade_range = 50.0f;
    bool _setup_pending = false;
    Random _random;
};

class Drone_Guard final : public BehaviourOf<Drone_Guard> {
public:
    static constexpr const char* RegistryName = "vesk.Drone_Guard";
    enum State : i32 { PatrolOut = 0, WaitOut = 1, PatrolBack = 2, WaitBack = 3, Evading = 20, Passed = 21 };

    Drone_Guard() = default;
    ~Drone_Guard() override;

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _attack = game::InvalidHandle;
    game::Handle _movement = game::InvalidHandle;
    Vector3 _home{0.0f, 0.0f, 0.0f};
    f32 _movement_range = 5.0f;
    f32 _movement_speed = 5.0f;
    f32 _lookat_range = 50.0f;
    bool _setup_pending = false;
    i32 _state = PatrolOut;
    game::Handle _arrival = game::InvalidHandle;

private:
    void release_arrival();
};

} // namespace tarnel::vesk
