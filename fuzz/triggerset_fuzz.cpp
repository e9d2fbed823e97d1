// Fuzz target: "TriggerSet" records of Logic3D (header and payload as a pool receives them); a loaded
// set is dumped, which follows every text and reference the loader made. Seeds: records of
// l3d::TriggerSet::write_record.
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::load_and_dump<tarnel::l3d::TriggerSet>(data, size);
}
