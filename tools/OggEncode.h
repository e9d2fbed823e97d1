// Encoding 16-bit samples to OGG Vorbis with libvorbisenc, for the music tool and the tests.
//
// Contract: encode_ogg writes a whole OGG Vorbis file of the samples (interleaved, channels 1
// or 2, any rate the encoder takes) at a quality of 0..1 into out; false when the encoder
// refuses the format. One thread.
#pragma once
#include "Core/base/Types.h"

#include <vector>

namespace tarnel::tool {

// serial numbers the logical stream: the links of a chained file (files written one after the
// other) each need their own.
bool encode_ogg(const i16* samples, size_t frames, u32 channels, u32 rate, float quality, std::vector<u8>* out,
                u32 serial = 0x7A7E1);

} // namespace tarnel::tool
