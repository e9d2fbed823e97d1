// EncounterAmbush3: drops a row of one to five enemies of one of three types, armed and sent by
// the row's size.
//
// Contract: the count from the level file is clamped to 1..5 with a warning.
#pragma once
#include "Vesk/behaviours/encounters/vesk_BehaviourRowEncounter.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"

namespace tarnel::vesk {

class EncounterAmbush3 final : public RowEncounter<EncounterAmbush3, 5> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterAmbush3";
    static constexpr bool (*present)(game::Handle) = &Behaviours::is_entity_active;

    void read_settings(game::Handle entity);
    bool woken() const { return player_within(_encounter_range); }
    u32 spawn_row();
    bool release(EncounterSlot& s);

    f32 _encounter_range = 200.0f;
    u32 _min_count = 1;
    u32 _max_count = 5;
};

} // namespace tarnel::vesk
