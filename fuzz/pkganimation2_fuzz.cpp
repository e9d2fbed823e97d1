// Fuzz target: text clips of the "Animation2" writer (tools/pkg/), as the package builder reads them.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&tarnel::pkg::build_animation2, data, size, "clip.clip");
}
