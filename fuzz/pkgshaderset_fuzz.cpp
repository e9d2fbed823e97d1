// Fuzz target: program lists of the "ShaderSet" writer (tools/pkg/), as the package builder reads them.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&tarnel::pkg::build_shader_set, data, size, "programs.shaders");
}
