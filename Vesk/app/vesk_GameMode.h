// vesk::GameMode: what a run is, as the application keeps it and the developer configuration,
// the menus, the mission and its rules read it. The values are the design's numbers (the
// developer configuration's "mode" gives them). Also the display names of the modes and of the
// difficulty indices (the ranks).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::vesk {

// A campaign level of the world map, the survival run, or the tutorial.
enum class GameMode : i32 { Campaign = 0, Survival = 1, Tutorial = 2 };

// "Rookie", "Pilot", "Veteran", "Master"; "<unknown>" for another index.
const char* rank_name(i32 difficulty);
// "Campaign", "Survival", "Tutorial"; "<unknown>" for another index.
const char* mode_name(i32 mode);

// The names as the common services have long offered them.
namespace Common {
using vesk::mode_name;
using vesk::rank_name;
} // namespace Common

} // namespace tarnel::vesk
