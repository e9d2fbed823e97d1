// EncounterAmbush1: drops one enemy of a randomly chosen type (of up to four in "enemy_type")
// once the player is within "encounter_range", zigzags it ahead and holds its fire once it is
// less than 5 units ahead of the player.
#pragma once
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourRowEncounter.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"

namespace tarnel::vesk {

class EncounterAmbush1 final : public RowEncounter<EncounterAmbush1, 1> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterAmbush1";
    static constexpr bool (*present)(game::Handle) = &Behaviours::is_entity_active;

    void read_settings(game::Handle entity);
    bool woken() const { return player_within(_encounter_range); }
    u32 spawn_row();
    bool release(EncounterSlot& s);
    void fight(EncounterSlot& s);

    f32 _encounter_range = 200.0f;
    EncounterText _enemy_types;
};

} // namespace tarnel::vesk
