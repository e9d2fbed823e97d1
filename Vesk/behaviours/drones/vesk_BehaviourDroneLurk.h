// Drone_Lurk: advances along its spawn direction and dodges once when the player comes within its
// evade range ahead.
//
// Contract: without a Movement part it only arms and fires.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class Drone_Lurk final : public BehaviourOf<Drone_Lurk> {
public:
    static constexpr const char* RegistryName = "vesk.Drone_Lurk";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    static Random& class_random() { return quarn::class_random<Drone_Lurk>(); }

    drone::EvadingCourse _course;
    Vector3 _forward{0.0f, 0.0f, 1.0f};
    Random _random;
};

} // namespace tarnel::vesk
