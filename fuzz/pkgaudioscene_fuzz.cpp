// Fuzz target: record lists of the "AudioScene" writer (tools/pkg/), as the package builder reads them.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&tarnel::pkg::build_audio_scene, data, size, "ambience.scene");
}
