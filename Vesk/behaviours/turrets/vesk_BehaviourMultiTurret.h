// MultiTurret: floats 7 above the ground, bobs and spins and fires from one of its six barrels
// per rhythm cycle until the player has passed it.
//
// Contract: a multi-turret fires in the update in which its rhythm passes the end of its fade-in,
// so no shot is lost to a long update; its rhythm carries its overshoot, so one long update fires
// every shot due in it (at most 16).
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Blended.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

inline constexpr const char* MultiTurretBones[6] = {"shot1", "shot2", "shot3", "shot4", "shot5", "shot6"};

class MultiTurret final : public BehaviourOf<MultiTurret> {
public:
    static constexpr const char* RegistryName = "vesk.MultiTurret";
    // Placed on the ground, waiting for the player, firing its rhythm, done once the player passed.
    enum class State : i32 { Placing = 0, Waiting = 1, Firing = 2, Done = 3 };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    f32 _activation_time = 2.0f;
    ShortName _projectile_type;
    ShortName _launch_fx_type;
    f32 _projectile_interval = 0.5f;
    State _state = State::Placing;
    core::FadeEnvelope _rhythm;
    BlendedFloat _height{BlendedFloat::ModeSmoothStep};
    BlendedFloat _yaw{BlendedFloat::ModeSmoothStep};
    Random _random;

private:
    void set_rhythm();
    void fire();
};

} // namespace tarnel::vesk
