// Fuzz target of the "AudioScene" record reader: the input is a whole record stream (header and
// payload); a loaded scene is dumped. Seeds: records made by audio::write_scene_payload behind a
// version-2 header.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_Scene.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    audio::AudioScene scene("fuzz");
    io::MemInputStream in(data, u32(size));
    if (scene.load(&in))
        scene.dump(0);
    return 0;
}
