// EncounterSwarm: drives up to 127 enemies itself along Bézier paths once the player comes
// within its activation time.
//
// Contract: the count from the level file is clamped to 1..127 with a warning.
#pragma once
#include "Core/math/Curve.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounter.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"

namespace tarnel::vesk {

class EncounterSwarm final : public Encounter<EncounterSwarm> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterSwarm";
    static constexpr u32 SlotCount = 128;

    struct Enemy {
        game::Handle enemy = game::InvalidHandle;
        Curve path;
        f32 distance = 0.0f;
        Vector3 position{0.0f, 0.0f, 0.0f};
    };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    EncounterText _enemy_type;
    u32 _enemy_count = 1;
    f32 _enemy_speed = 20.0f;
    f32 _swarm_radius = 15.0f;
    f32 _swarm_length = 100.0f;
    Enemy _enemy[SlotCount];

private:
    void build_swarm();
};

} // namespace tarnel::vesk
