// Drone_Hover: lurks about its spot and dodges once when the player comes within its evade range
// ahead.
//
// Contract: without a Movement part it only arms and fires.
#pragma once
#include "Vesk/behaviours/vesk_Behaviours.h"

namespace tarnel::vesk {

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

} // namespace tarnel::vesk
