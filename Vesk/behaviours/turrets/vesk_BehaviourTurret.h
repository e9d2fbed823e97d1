// Turret: stands on the ground and fires a fixed number of projectiles (optionally aimed at the
// player) once the player is about to reach it.
//
// Contract: the count is truncated (turret_projectile_count 0 means 1000); a number that is not
// finite keeps its default. Its cooldown carries its overshoot, so one long update fires every
// shot due in it (at most 16) and the rate does not follow the frame time.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class Turret final : public BehaviourOf<Turret> {
public:
    static constexpr const char* RegistryName = "vesk.Turret";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    game::Handle _look_at = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    f32 _activation_time = 2.0f;
    ShortName _projectile_type;
    ShortName _launch_fx_type;
    u32 _projectile_count = 1;
    f32 _projectile_interval = 0.5f;
    f32 _projectile_delay = 0.15f;
    bool _activated = false;
    bool _lock_on_player = false;
    Random _random;
    u32 _shots_fired = 0;
    f32 _cooldown = 0.0f;
    i32 _last_socket = -1;

private:
    void fire();
};

} // namespace tarnel::vesk
