// EncounterGuardian: drops up to three guardians and commands them for their whole life.
//
// Contract: a guardian that lacks its Movement or Health part, or its arms, is reported and its
// slot counts as done; the count from the level file is clamped to 0..3 with a warning.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounter.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"

namespace tarnel::vesk {

class EncounterGuardian final : public Encounter<EncounterGuardian> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterGuardian";
    static constexpr u32 SlotCount = 4;
    // A guardian's attack by the player's distance across: none yet, the fast gun near, rockets far.
    enum class Mode : i32 { None = 0, Near = 1, Far = 2 };
    // A guardian's life: to be spawned, descending onto its slot, fighting.
    enum class Step : i32 { Spawn = 0, Descending = 1, Fighting = 2 };

    struct Guardian {
        Vector3 slot_position{0.0f, 0.0f, 0.0f};
        Step step = Step::Spawn;
        Mode attack_mode = Mode::None;
        bool spawned = false;
        EncounterSlot unit; // guardian, movement, fast attack (attack), entrance token
        game::Handle strong_attack = game::InvalidHandle;
    };

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    f32 _drop_height = 200.0f;
    f32 _height_min = 0.0f;
    f32 _height_max = 0.0f;
    ShortName _guardian_type;
    u32 _guardian_count = 2;
    u32 _guardian_hp = 10;
    Guardian _guardian[SlotCount];
    u32 _spawned_count = 0;

private:
    void spawn_guardian(u32 i);
    bool arm_guardian(Guardian& g);
    void command(Guardian& g);
};

} // namespace tarnel::vesk
