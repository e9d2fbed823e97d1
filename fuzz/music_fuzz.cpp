// Fuzz target of the music decoder: the input is a whole OGG file handed to a stream's decoder
// over an engine memory stream, decoded block after block (with one rewind) to its end.
// Seeds: files made by tools/OggEncode (stereo, and mono for the refusal).
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    io::MemInputStream in(data, u32(size));
    audio::OggStream decoder;
    if (!decoder.setup(&in, audio::MusicStreamOGG::BufferBytes))
        return 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int block = 0; block < 64 && decoder.decode(); ++block) {
        }
        if (!decoder.rewind())
            break;
    }
    return 0;
}
