// Drone_Hover: lurks about its spot and dodges once when the player comes within its evade range
// ahead.
//
// Contract: without a Movement part it only arms and fires.
#pragma once
#include "Core/math/Random.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class Drone_Hover final : public BehaviourOf<Drone_Hover> {
public:
    static constexpr const char* RegistryName = "vesk.Drone_Hover";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    static Random& class_random() { return quarn::class_random<Drone_Hover>(); }

    drone::EvadingCourse _course;
};

} // namespace tarnel::vesk
