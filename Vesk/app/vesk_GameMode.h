// vesk::GameMode: what a run is, as the application keeps it and the developer configuration,
// the menus, the mission and its rules read it. The values are the design's numbers (the
// developer configuration's "mode" gives them).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::vesk {

// A campaign level of the world map, the survival run, or the tutorial.
enum class GameMode : i32 { Campaign = 0, Survival = 1, Tutorial = 2 };

} // namespace tarnel::vesk
