// The audio device: the one object through which the engine reaches the sound hardware.
//
// Contract: the audio system creates the device, calls init with the "audio" node of its
// configuration and shutdown at its stop; the destructor releases nothing of the hardware.
// Everything that makes sound asks the device for its objects: buffers (named resources, the
// AL buffer comes with their format), sources (null when the hardware has none left) and the
// one listener. Failures are logged on the implementation's channel and answered by false,
// null or 0; nothing stops the program. Buffers and sources may be used from the music
// worker as well as from the main thread; all other operations belong to the main thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::io {
class InputStream;
}

namespace tarnel::audio {

class Buffer;
class GainSource;
class Listener;
class MusicStream;

// Distance-model kinds: 0 none (and anything unknown), 1 inverse, 2 inverse clamped, 3 linear,
// 4 linear clamped, 5 exponent, 6 exponent clamped.
enum DistanceModel : u32 {
    DistanceNone = 0,
    DistanceInverse = 1,
    DistanceInverseClamped = 2,
    DistanceLinear = 3,
    DistanceLinearClamped = 4,
    DistanceExponent = 5,
    DistanceExponentClamped = 6,
};

class Device {
public:
    virtual ~Device() = default;

    // Opens the output, creates the context and the listener and measures the voices and
    // buffers the implementation gives. node may be null (the defaults stay).
    virtual bool init(const da::Node* node) = 0;
    virtual bool shutdown() = 0;
    virtual void reserved_op() {}

    // A new buffer object of that resource name, without an AL buffer yet.
    virtual Buffer* create_buffer(const char* name) = 0;
    // The listener, or null on an invalid device.
    virtual Listener* listener() = 0;
    // A new source with its defaults, or null when none can be created.
    virtual GainSource* create_source() = 0;
    // False (the source kept) when its AL source cannot be deleted.
    virtual bool destroy_source(GainSource* source) = 0;
    // A new music stream, driven by the music worker.
    virtual MusicStream* create_music_stream() = 0;
    // Hands the stream to the music worker, which stops and deletes it and closes in (through the
    // file system of slot 0) when given; the stream must not be used afterwards. True.
    virtual bool destroy_music_stream(MusicStream* stream, io::InputStream* in) = 0;

    virtual float doppler_factor() = 0;
    virtual bool set_doppler_factor(float value) = 0;
    virtual float doppler_velocity() = 0;
    virtual bool set_doppler_velocity(float value) = 0;
    virtual float speed_of_sound() = 0;
    virtual bool set_speed_of_sound(float value) = 0;
    virtual bool distance_model_enabled() = 0;
    virtual bool enable_distance_model(bool on) = 0;
    virtual u32 distance_model() = 0;
    virtual bool set_distance_model(u32 kind) = 0;
    virtual bool process_context() = 0;
    virtual bool suspend_context() = 0;

    virtual bool is_hardware() const = 0;
    virtual u32 sample_rate() const = 0;
    virtual u32 bitrate() const = 0;
    virtual u32 max_mono_voices() const = 0;
    virtual u32 max_stereo_voices() const = 0;
    virtual u32 max_buffers() const = 0;
    virtual u32 refresh_rate() const = 0;
    virtual u32 listener_count() const = 0;
    virtual float depth_constant() const = 0;

    // Hash of the class name the device factory made the object under (0 otherwise).
    u32 class_hash = 0;
};

} // namespace tarnel::audio
