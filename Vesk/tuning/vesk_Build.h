// The game's build number: shown on screens, versions the save file, sent with the log upload.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::app {

constexpr i32 build_number()
{
    return 486;
}

} // namespace tarnel::app
