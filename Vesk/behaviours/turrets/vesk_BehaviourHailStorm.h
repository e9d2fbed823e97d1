// HailStorm: rises from its spot and rains projectiles in random directions, then kills its
// entity.
//
// Contract: hs_projectile_count 0 or less fires nothing; its cooldown carries its overshoot, so
// one long update fires every shot due in it (at most 16).
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class HailStorm final : public BehaviourOf<HailStorm> {
public:
    static constexpr const char* RegistryName = "vesk.HailStorm";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    Vector3 _spot{0.0f, 0.0f, 0.0f};
    Vector3 _launch_point{0.0f, 0.0f, 0.0f};
    ShortName _projectile_type;
    ShortName _shot_fx_type;
    f32 _projectile_interval = 0.5f;
    i32 _projectiles_left = 10;
    bool _firing = false;
    f32 _rise_time = 0.0f;
    Random _random;
    f32 _cooldown = 0.0f;
};

} // namespace tarnel::vesk
