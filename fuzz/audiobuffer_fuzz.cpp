// Fuzz target of the "AudioBuffer" record reader: the input is a whole record stream (header and
// payload) handed to a buffer of a device on the library's null output. Seeds: records made by
// audio::write_buffer_payload behind a version-2 header.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"

#include <cstdlib>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static audio::DeviceAL* device = [] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        auto* d = new audio::DeviceAL();
        d->init(nullptr);
        return d;
    }();
    if (size > 0xFFFFFFFFu)
        return 0;
    audio::Buffer* buffer = device->create_buffer("fuzz");
    io::MemInputStream in(data, u32(size));
    buffer->load(&in);
    delete buffer;
    return 0;
}
