// The abstract audio buffer: 16-bit PCM of one or two channels, a resource of the class
// "AudioBuffer" (record version 2).
//
// Contract: a buffer is made by the device's create_buffer with its resource name, then gets
// its format (create_empty) and its samples (fill), either directly or from a package record
// (load). fill takes exactly the announced data size, at least 12,288 bytes and below 4 MiB.
// The record reader checks the format, the data size and the bytes the record holds before it
// allocates anything. Failures are logged on the implementation's channel and answered false.
// Buffers are used on the main thread and, for music, on the music worker.
#pragma once
#include "Core/base/Handle.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::audio {

inline constexpr const char* BufferClassName = "AudioBuffer";
inline constexpr u32 BufferRecordVersion = 2;
// The one sample type of a record.
inline constexpr u32 BufferTypePCM = 1;
// Bounds of the PCM data of a buffer: at least MinDataSize bytes, less than MaxDataSize.
inline constexpr u32 BufferMinDataSize = 12288;
inline constexpr u32 BufferMaxDataSize = 4194304;

class Buffer : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = BufferClassName;

    explicit Buffer(const char* name) : rc::Resource(name) {}
    ~Buffer() override = default;

    virtual u32 channels() const = 0;
    virtual u32 bitrate() const = 0;
    virtual u32 data_size() const = 0;
    virtual u32 sample_rate() const = 0;
    virtual bool fill(const void* bytes, u32 length) = 0;
    virtual bool create_empty(u32 sample_rate, u32 bitrate, u32 channels, u32 data_size) = 0;
    virtual bool is_valid() = 0;

    // The buffer behind a registered-object reference, or null.
    static Buffer* resolve(Handle ref);
};

// Writes the payload of an "AudioBuffer" record (everything after the record header) for
// interleaved 16-bit samples; false for a format or size the reader would refuse.
bool write_buffer_payload(u32 sample_rate, u32 channels, const void* pcm, u32 size, io::OutputStream* out);

} // namespace tarnel::audio
