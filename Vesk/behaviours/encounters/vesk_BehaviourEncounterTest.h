// EncounterTest: rises one "Squid-1" from below once the player is within 200, then lets it
// follow the player and fire.
#pragma once
#include "Vesk/behaviours/encounters/vesk_BehaviourRowEncounter.h"

namespace tarnel::vesk {

class EncounterTest final : public RowEncounter<EncounterTest, 8> {
public:
    static constexpr const char* RegistryName = "vesk.EncounterTest";
    static constexpr bool (*present)(game::Handle) = &game::IsEntityAlive;

    bool woken() const { return player_within(200.0f); }
    u32 spawn_row();
    bool release(EncounterSlot& s);
};

} // namespace tarnel::vesk
