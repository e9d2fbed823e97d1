// Fuzz target: WAV files of the "AudioBuffer" writer (tools/pkg/, read by tools/WavFile.cpp),
// as the package builder reads them.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&tarnel::pkg::build_audio_buffer, data, size, "sound.wav");
}
