// The module state that the sources of vesk::Common share (not for other users).
#pragma once
#include "Core/math/Random.h"
#include "Vesk/save/vesk_SaveData.h"

#include <string>

namespace tarnel::vesk::Common::detail {

struct State {
    SaveData save;
    SaveData saved; // what the save file holds (as last read or written) or owes (a save put off)
    Random material[SaveData::MaxProfiles];
    Random chip[SaveData::MaxProfiles];
    bool text_save = true;
    bool cheat_room = false;
    std::string path;   // the save file's, once resolved
    std::string folder; // the data folder it lies in, claimed for the run
};

State& state();
// The checks of freshly read save data (vesk_CommonProfiles.cpp).
void check_loaded(SaveData& save);
// The zone list and the active zone back to none (vesk_CommonZones.cpp).
void reset_zones();
// The shared generator back to unseeded (vesk_CommonProfiles.cpp).
void reset_shared_rng();

} // namespace tarnel::vesk::Common::detail
