// Fuzz target of the "AudioBufferSet" record reader: the input is a whole record stream (header
// and payload); a loaded set is dumped and picked from. Seeds: records made by
// audio::write_buffer_set_payload behind a version-1 header.
#include "Core/base/ShortName.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_BufferSet.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    audio::AudioBufferSet set("fuzz");
    io::MemInputStream in(data, u32(size));
    if (set.load(&in)) {
        audio::AudioBufferSet::State* state = set.create_state();
        for (const char* semantic : {"impact", "engine", "step"})
            for (int i = 0; i < 4; ++i)
                set.pick(state, ShortName(semantic));
        audio::AudioBufferSet::destroy_state(state);
    }
    return 0;
}
