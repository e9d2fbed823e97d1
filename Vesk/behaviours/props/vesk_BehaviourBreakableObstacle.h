// BreakableObstacle: an obstacle that breaks once, on "TakeHit" (fragments thrown along +z, its
// Collider removed, its break effect and one or two "FuelSmall" spawned) or "BreakApart"
// (fragments scattered from a point when break_impulse is set, its Collider disabled,
// "BreakStone" spawned); without a "BreakableMesh" part it breaks all the same and only the
// fragment operations are left out.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Random.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class BreakableObstacle final : public BehaviourOf<BreakableObstacle> {
public:
    static constexpr const char* RegistryName = "vesk.BreakableObstacle";

    void start(game::Handle entity) override;
    void on_event(const game::Event& event) override;

    // Shared by every obstacle, unseeded until their first draw.
    static Random& turn_random() { return quarn::class_random<BreakableObstacle, 0>(); }
    static Random& lift_random() { return quarn::class_random<BreakableObstacle, 1>(); }
    static Random& drop_random() { return quarn::class_random<BreakableObstacle, 2>(); }

    game::Handle _entity = game::InvalidHandle;
    game::Handle _breakable = game::InvalidHandle;
    game::Handle _collider = game::InvalidHandle;
    bool _broken = false;
    ShortName _break_fx;

private:
    void break_bodies();
};

} // namespace tarnel::vesk
