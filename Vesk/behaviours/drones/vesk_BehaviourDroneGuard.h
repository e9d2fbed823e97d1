// Drone_Guard: patrols between its spot and a point beside it until the player comes within its
// look-at range, then evades and faces the player.
//
// Contract: the guard requires a Movement part ("_movement"). Its arrival token is released when
// it is answered, when the guard starts evading and when the guard is destroyed, so a guard that
// dies on patrol leaves none.
#pragma once
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class Drone_Guard final : public BehaviourOf<Drone_Guard> {
public:
    static constexpr const char* RegistryName = "vesk.Drone_Guard";
    // The patrol's legs and waits, then evading the player and passed for good.
    enum class State : i32 { PatrolOut = 0, WaitOut = 1, PatrolBack = 2, WaitBack = 3, Evading = 20, Passed = 21 };

    Drone_Guard() = default;
    ~Drone_Guard() override;

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    drone::DroneTuning _tuning; // its range: "drone_lookat_range"
    game::Handle _movement = game::InvalidHandle;
    Vector3 _home{0.0f, 0.0f, 0.0f};
    State _state = State::PatrolOut;
    game::Handle _arrival = game::InvalidHandle;

private:
    void release_arrival();
};

} // namespace tarnel::vesk
