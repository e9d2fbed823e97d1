// Fuzz target: "CollisionGeometry2" records (header and payload as a pool receives them); a loaded
// geometry is walked face by face through its indices. Seeds: records of
// phys::CollisionGeometry::write_record.
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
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
    phys::CollisionGeometry g("fuzz");
    if (g.load(&in) && g.face_count() != 0) {
        u32 sum = 0;
        for (u32 i = 0; i < 3 * g.face_count(); ++i)
            sum += u32(g.points()[3 * g.faces()[i]] != 0.0f);
        for (u32 i = 0; i < g.face_count(); ++i)
            sum += g.face_attributes()[i];
        (void)sum;
    }
    return 0;
}
