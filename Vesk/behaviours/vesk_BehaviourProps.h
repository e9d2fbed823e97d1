// Behaviours of level props: a particle flow bent toward the player, a breakable obstacle and a
// growing blast volume.
//
// Contract: Flow keeps its entity at most 8 units behind the player along z (never moves it back)
// and aims effector 0 of effect part 0 of its "VisualFX" part, an "Attract" effector, at the
// player; without the part or the effector (reported) it only trails. BreakableObstacle breaks
// once, on "TakeHit" (fragments thrown along +z, its Collider removed, its break effect and one
// or two "FuelSmall" spawned) or "BreakApart" (fragments scattered from a point when
// break_impulse is set, its Collider disabled, "BreakStone" spawned); without a "BreakableMesh"
// part it breaks all the same and only the fragment operations are left out. Explosion scales
// its Collider from 0.1 to its ranges on t² over its duration, then kills its entity; without a
// Collider (reported) it only ends on time.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Blended.h"
#include "Core/math/Random.h"
#include "Vesk/behaviours/vesk_Behaviours.h"

namespace tarnel::vfx {
class AttractEffector;
}

namespace tarnel::vesk {

class Flow final : public BehaviourOf<Flow> {
public:
    static constexpr const char* RegistryName = "vesk.Flow";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    vfx::AttractEffector* _attractor = nullptr;
    BlendedVector3 _midpoint_direction;
    bool _initialised = false;

private:
    void aim();
};

class BreakableObstacle final : public BehaviourOf<BreakableObstacle> {
public:
    static constexpr const char* RegistryName = "vesk.BreakableObstacle";

    void start(game::Handle entity) override;
    void on_event(const game::Event& event) override;

    // Shared by every obstacle, unseeded until their first draw.
    static Random& turn_random();
    static Random& lift_random();
    static Random& drop_random();

    game::Handle _entity = game::InvalidHandle;
    game::Handle _breakable = game::InvalidHandle;
    game::Handle _collider = game::InvalidHandle;
    bool _broken = false;
    ShortName _break_fx;

private:
    void break_bodies();
};

class Explosion final : public BehaviourOf<Explosion> {
public:
    static constexpr const char* RegistryName = "vesk.Explosion";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _collider = game::InvalidHandle;
    f32 _duration = 0.5f;
    f32 _horz_range = 10.0f;
    f32 _vert_range = 10.0f;
    f32 _elapsed = 0.0f;
};

} // namespace tarnel::vesk
