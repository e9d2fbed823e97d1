// The tree's build number: the game shows it on its screens, versions the save file with it and
// sends it with the log upload; the content tools print it in their version line. It stands in
// Core so that the game and the tools both sit above it.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::app {

constexpr i32 build_number()
{
    return 486;
}

} // namespace tarnel::app
