// The firing emplacements: Turret stands on the ground and fires a fixed number of projectiles
// (optionally aimed at the player) once the player is about to reach it; MultiTurret floats 7
// above the ground, bobs and spins and fires from one of its six barrels per rhythm cycle until
// the player has passed it; HailStorm rises from its spot and rains projectiles in random
// directions, then kills its entity; LightningTurret shoots a permanent red bolt into the sky and
// reports "vesk.LightningHitPlayer" (broadcast at once) at most once a second while the player is
// inside its column. The lightning turret's crackle (its "Sound3D" part) plays while its bolt is
// up: started with the bolt, stopped by "die".
//
// Contract: counts are truncated (turret_projectile_count 0 means 1000, hs_projectile_count 0 or
// less fires nothing); a type text longer than 27 characters is cut with a warning; a number that
// is not finite keeps its default. A multi-turret fires in the update in which its rhythm passes
// the end of its fade-in, so no shot is lost to a long update; the turret's, the hail storm's
// cooldowns and the multi-turret's rhythm carry their overshoot, so one long update fires every
// shot due in it (at most 16) and the rate does not follow the frame time. A lightning bolt keeps opacity 1
// while the camera's far distance is not above 20. Destroying a lightning turret cancels its
// queued column test and takes its bolt out of the shared scene.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Blended.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_Behaviours.h"

namespace tarnel::viz3 {
class SegmentBillboard;
class Scene3D;
} // namespace tarnel::viz3

namespace tarnel::vesk {

inline constexpr const char* MultiTurretBones[6] = {"shot1", "shot2", "shot3", "shot4", "shot5", "shot6"};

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

class MultiTurret final : public BehaviourOf<MultiTurret> {
public:
    static constexpr const char* RegistryName = "vesk.MultiTurret";
    enum State : i32 { Placing = 0, Waiting = 1, Firing = 2, Done = 3 };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    f32 _activation_time = 2.0f;
    ShortName _projectile_type;
    ShortName _launch_fx_type;
    f32 _projectile_interval = 0.5f;
    i32 _state = Placing;
    core::FadeEnvelope _rhythm;
    BlendedFloat _height{BlendedFloat::ModeSmoothStep};
    BlendedFloat _yaw{BlendedFloat::ModeSmoothStep};
    Random _random;

private:
    void set_rhythm();
    void fire();
};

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

class LightningTurret final : public BehaviourOf<LightningTurret> {
public:
    static constexpr const char* RegistryName = "vesk.LightningTurret";

    LightningTurret() = default;
    ~LightningTurret() override;

    void start(game::Handle entity) override;
    void shutdown() override;
    void update(f32 dt) override;
    void on_event(const game::Event& event) override;

    // The scene every bolt goes into, made on first use; forgotten when the visual world stops.
    static viz3::Scene3D* shared_scene();

    game::Handle _entity = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    game::Handle _effect = game::InvalidHandle;
    game::Handle _crackle = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    viz3::SegmentBillboard* _bolt = nullptr;
    bool _bolt_shown = false;
    Random _random;
    f32 _test_cooldown = 1.0f;
    quarn::CollisionRequests::Request _column;
    bool _test_pending = false;

private:
    void hide_bolt();
    void cancel_test();
};

} // namespace tarnel::vesk
