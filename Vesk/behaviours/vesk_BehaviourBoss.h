// The level boss: stays at its spawn point, hovers, keeps turning toward the player and rolls
// about its facing axis. When the player comes within 1.5 boss-fight ranges along the track it
// broadcasts "vesk.BossAppearing", turns toward the player for 1.8 s and broadcasts
// "vesk.BossAppeared" (both at once, with its "entity"); then it alternates bursts of beams
// ("R-Beam-S4" with the muzzle effect "Shot-R-S4", from its mesh socket "shot") with short
// pauses while the mission is active. Once the mission is no longer active it removes its
// Behaviour part.
//
// Contract: without "SkeletalMesh" ("_mesh.is_valid()") it hovers, turns, rolls and announces
// but fires nothing; without "KeyframedMotion" ("_motion.is_valid()") it plays no idle clip; a
// beam spawned without a "Projectile" part ("prj.is_valid()") is killed at once. A listener that
// kills the boss inside a broadcast ends its update there. Its x and z never change.
#pragma once
#include "Core/math/Blended.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_Shaker.h"

namespace tarnel::vesk {

class Cubex final : public BehaviourOf<Cubex> {
public:
    static constexpr const char* RegistryName = "vesk.Cubex";
    // The fight's steps: set up, waiting for the player, appearing, then pauses and bursts in turn.
    enum class State : i32 { SetUp = 0, Waiting = 1, Appearing = 2, Pause = 3, Burst = 4 };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    // The roll speeds the states head for, by the player's x offset from the base.
    static f32 pause_roll_target(f32 dx) { return 40.0f * (dx / 50.0f + 0.3f); }
    static f32 burst_roll_target(f32 dx, f32 fire_rate);

    game::Handle _entity = game::InvalidHandle;
    game::Handle _motion = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    Vector3 _base{0.0f, 0.0f, 0.0f};
    f32 _range = 50.0f;
    BlendedVector3 _facing;
    BlendedFloat _roll_speed{BlendedFloat::ModeSmoothStep};
    f32 _roll_angle = 0.0f;
    Shaker _shaker;
    State _state = State::SetUp;
    f32 _timer = 0.0f;
    bool _play_idle = false;
    Random _random;
    f32 _fire_timer = 0.0f;
    f32 _fire_rate = 3.0f;

private:
    Vector3 toward_player() const;
    bool announce(const char* name);
    void fire();
};

} // namespace tarnel::vesk
