// PickupSpawn: a pickup rising out of its spawn point.
//
// Contract: the rising pickup is "Invincible" only while it rises, then drops its own Behaviour
// part and restarts its "XformAnimation" part (when it has one). Missing parts are logged by the
// entity system; the spawner carries on.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class PickupSpawn final : public BehaviourOf<PickupSpawn> {
public:
    static constexpr const char* RegistryName = "vesk.PickupSpawn";

    void start(game::Handle entity) override;
    void update(f32 dt) override;
    void on_event(const game::Event& event) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _xform_animation = game::InvalidHandle;
    Vector3 _rise_start{0.0f, 0.0f, 0.0f};
    Vector3 _rise_target{0.0f, 0.0f, 0.0f};
    f32 _rise_duration = 0.0f;
    f32 _elapsed = 0.0f;

    // Shared by every pickup: the rise at start and the "set_offset" command.
    static Random& start_random() { return quarn::class_random<PickupSpawn, 0>(); }
    static Random& offset_random() { return quarn::class_random<PickupSpawn, 1>(); }
};

} // namespace tarnel::vesk
