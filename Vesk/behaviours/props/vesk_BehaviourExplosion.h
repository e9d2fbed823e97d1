// Explosion: a growing blast volume. It scales its Collider from 0.1 to its ranges on t² over its
// duration, then kills its entity; without a Collider (reported) it only ends on time.
#pragma once
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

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
