// Fuzz target: "WorldSegment" records (header and payload as a pool receives them); a loaded
// segment is dumped, which walks every spawner's variable run. Seeds: records of
// game::WorldSegmentData::write_record.
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_WorldSegment.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    game::WorldSegmentData s("fuzz");
    if (s.load(&in))
        s.dump(0);
    return 0;
}
