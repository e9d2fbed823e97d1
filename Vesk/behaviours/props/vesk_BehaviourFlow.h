// Flow: a particle flow bent toward the player.
//
// Contract: Flow keeps its entity at most 8 units behind the player along z (never moves it back)
// and aims effector 0 of effect part 0 of its "VisualFX" part, an "Attract" effector, at the
// player; without the part or the effector (reported) it only trails.
#pragma once
#include "Core/math/Blended.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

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

} // namespace tarnel::vesk
