// 16-bit PCM WAV files, read by the package builder and written by tonegen.
//
// Contract: read_wav takes a whole file in memory and accepts only uncompressed 16-bit PCM of
// one or two channels, in the plain or the extensible (WAVE_FORMAT_EXTENSIBLE) format chunk; it
// walks the chunks within the file's bytes, checks the format and the data size against what
// the file holds and answers false otherwise, with a reason that names what it found (format
// tag, bits, channels). A data chunk whose length is a streaming value (0, 0xFFFFFFFF, or
// 0x7FFFF000 as some writers leave it on a pipe) runs to the end of the file, in whole frames.
// write_wav writes the canonical 44-byte header and the samples through the tools' checked writer
// (whole or not at all, see OutputFile.h). One thread.
#pragma once
#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tarnel::tool {

struct Wav {
    u32 sample_rate = 44100;
    u32 channels = 1;
    std::vector<i16> samples; // interleaved
};

bool read_wav(const u8* bytes, size_t size, Wav* out, std::string* why);
bool write_wav(const std::string& path, const Wav& wav, std::string* why);

} // namespace tarnel::tool
