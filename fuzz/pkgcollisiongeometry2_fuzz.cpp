// Fuzz target: text meshes of the "CollisionGeometry2" writer (tools/pkg/), as the package builder reads them.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&tarnel::pkg::build_collision_geometry2, data, size, "hull.hull");
}
