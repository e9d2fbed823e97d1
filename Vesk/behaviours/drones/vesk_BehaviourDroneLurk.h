// Drone_Lurk: advances along its spawn direction and dodges once when the player comes within its
// evade range ahead.
//
// Contract: without a Movement part it only arms and fires.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_Behaviours.h"

namespace tarnel::vesk {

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

} // namespace tarnel::vesk
