// Fuzz target of the "AudioBuffer" record reader: the input is a whole record stream (header and
// payload) handed to a buffer of a device on the library's null output. Seeds: records made by
// audio::write_buffer_payload behind a version-2 header.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"

#include <cstdlib>

using namespace tarnel;

namespace {

audio::DeviceAL* g_device = nullptr;

// The device is shut down at exit, before OpenAL's own clean-up: its buffer probe may still run on
// a pool worker, and a device left open races that clean-up.
void close_device()
{
    g_device->shutdown();
    delete g_device;
    g_device = nullptr;
}

audio::DeviceAL* device_on_null_output()
{
    if (g_device == nullptr) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        g_device = new audio::DeviceAL();
        g_device->init(nullptr);
        std::atexit(close_device);
    }
    return g_device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audio::DeviceAL* device = device_on_null_output();
    if (size > 0xFFFFFFFFu)
        return 0;
    audio::Buffer* buffer = device->create_buffer("fuzz");
    io::MemInputStream in(data, u32(size));
    buffer->load(&in);
    delete buffer;
    return 0;
}
