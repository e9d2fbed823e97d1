// EncounterSlide5: sends a file of three to six enemies along a lane measured by two sweeps.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounter.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourRowEncounter.h"
#include "Vesk/behaviours/vesk_BehaviourProbes.h"

namespace tarnel::vesk {

class EncounterSlide5 final : public Encounter<EncounterSlide5> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterSlide5";
    static constexpr u32 SlotCount = 7;

    EncounterSlide5() = default;
    ~EncounterSlide5() override;

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    // The coin that picks the lane's direction, shared by every slide encounter.
    static Random& lane_random() { return quarn::class_random<EncounterSlide5>(); }

    Vector3 _lane_start{0.0f, 0.0f, 0.0f};
    Vector3 _lane_end{0.0f, 0.0f, 0.0f};
    f32 _encounter_range = 200.0f;
    u32 _planned_count = 3;
    f32 _spawn_timer = 0.0f;
    f32 _interval = 7.0f;
    // The slots sent so far: a slot is done once its enemy has been released or found dead.
    u32 _spawned_count = 0;
    EncounterSlot _enemy[SlotCount];
    CollisionProbe _left_probe;
    CollisionProbe _right_probe;
    EncounterState _state = EncounterState::Waiting;
    f32 _speed = 20.0f;
    EncounterText _enemy_type;

    bool release(EncounterSlot& s);

private:
    void slide(f32 dt);
};

} // namespace tarnel::vesk
