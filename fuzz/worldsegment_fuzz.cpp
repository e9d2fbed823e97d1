// Fuzz target: "WorldSegment" records (header and payload as a pool receives them); a loaded
// segment is dumped, which walks every spawner's variable run. Seeds: records of
// game::WorldSegmentData::write_record.
#include "Engine/Game/g_WorldSegment.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::load_and_dump<tarnel::game::WorldSegmentData>(data, size);
}
