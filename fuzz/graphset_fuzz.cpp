// Fuzz target: "GraphSet" records of Logic3D (header and payload as a pool receives them); a loaded
// set is dumped, which follows every text and reference the loader made. Seeds: records of
// l3d::GraphSet::write_record.
#include "Core/io/io_MemStream.h"
#include "Engine/Logic3D/l3d_Graph.h"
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
    l3d::GraphSet s("fuzz");
    if (s.load(&in))
        s.dump(0);
    return 0;
}
