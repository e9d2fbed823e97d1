// The pass record of a drawable: where the render packets of one named pass lie in its packet
// array. The packets of a pass are contiguous, opaque ones first; names compare by hash.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"

namespace tarnel::viz3 {

struct PassRange {
    ShortName name;
    u32 first = 0;
    u32 count = 0;
    // The first opaque_count packets of the pass are opaque, the rest blended.
    u32 opaque_count = 0;
};

} // namespace tarnel::viz3
