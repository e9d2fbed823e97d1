// The audio device on OpenAL; errors on the channel "AudioDeviceAL".
//
// Contract: see Engine/Audio/audio_Device.h. init tries the output devices in the order
// "Generic Hardware", "DirectSound3D" (only with "hardware" set), then "DirectSound", "Generic
// Software", "MMSYSTEM" and the implementation's default; on Linux only the default opens, a
// software device, so at most 64 mono and 8 stereo voices are given. The device opener is the
// seam through which tests put a loopback device in place of the output (it must be set before
// init). Every AL and ALC call runs under the device lock of audio_AL.h. Main thread, except
// that sources and buffers are also used by the music worker.
//
// The buffer probe (up to 1,024 one-second buffers) is off the path to the game's first frame:
// init makes the first buffer itself (no buffer at all still fails init) and leaves the rest of
// the probe, and then the info dump, to a worker of the core thread pool, taking the device lock
// once a trial so the main thread's calls go between. max_buffers waits for that worker, as do
// shutdown and a later init; the count it ends with is the one-shot probe's.
#pragma once
#include "Engine/Audio/audio_AL.h"
#include "Engine/Audio/audio_Device.h"
#include "Core/mt/mt_Activity.h"

#include <atomic>

namespace tarnel::audio {

class ListenerAL;

// How init reaches OpenAL's output devices.
struct DeviceOpener {
    // Opens an output device by name (null: the default); alcOpenDevice when unset.
    ALCdevice* (*open)(const char* name) = nullptr;
    // Further (name, value) pairs for the context attributes, ended by 0, or null.
    const ALCint* extra_attributes = nullptr;
};

class DeviceAL final : public Device {
public:
    static constexpr const char* Channel = "AudioDeviceAL";
    static constexpr const char* ClassName = "AudioDeviceAL";
    static constexpr u32 MaxMonoTrials = 64;
    static constexpr u32 MaxStereoTrials = 32;
    static constexpr u32 MaxBufferTrials = 1024;
    static constexpr u32 SoftwareMonoCap = 64;
    static constexpr u32 SoftwareStereoCap = 8;

    DeviceAL() = default;
    ~DeviceAL() override = default;

    // The device factory's function: a new device.
    static Device* create();

    bool init(const da::Node* node) override;
    bool shutdown() override;

    Buffer* create_buffer(const char* name) override;
    Listener* listener() override;
    GainSource* create_source() override;
    bool destroy_source(GainSource* source) override;
    MusicStream* create_music_stream() override;
    bool destroy_music_stream(MusicStream* stream, io::InputStream* in) override;

    float doppler_factor() override;
    bool set_doppler_factor(float value) override;
    float doppler_velocity() override;
    bool set_doppler_velocity(float value) override;
    float speed_of_sound() override;
    bool set_speed_of_sound(float value) override;
    bool distance_model_enabled() override;
    bool enable_distance_model(bool on) override;
    u32 distance_model() override;
    bool set_distance_model(u32 kind) override;
    bool process_context() override;
    bool suspend_context() override;

    bool is_hardware() const override { return _hardware; }
    u32 sample_rate() const override { return _sample_rate; }
    u32 bitrate() const override { return _bitrate; }
    u32 max_mono_voices() const override { return _mono_voices; }
    u32 max_stereo_voices() const override { return _stereo_voices; }
    u32 max_buffers() const override;
    u32 refresh_rate() const override { return _refresh; }
    u32 listener_count() const override { return 1; }
    float depth_constant() const override { return _depth_constant; }

    void dump_info();

    void set_opener(const DeviceOpener& opener) { _opener = opener; }
    ALCdevice* al_device() const { return _al_device; }
    ALCcontext* al_context() const { return _al_context; }
    bool is_initialized() const { return _initialized; }
    u32 buffer_count() const { return _buffer_count; }
    u32 source_count() const { return _source_count; }
    // Output samples played so far (44,100 a second), for the fades of the sources.
    u64 clock_samples();
    // Waits for the worker's buffer probe (and the info dump it ends with) when one is under way.
    void wait_for_buffer_probe() const;

private:
    bool _is_valid();
    bool is_hardware_device() const;
    bool probe_voices();
    u32 probe_buffers();
    // The worker's part: the rest of the buffer probe, then the info dump.
    void finish_buffer_probe();
    float calc_depth_constant() const;
    ALCdevice* open_device(const char* name);

    ListenerAL* _listener = nullptr;
    ALCdevice* _al_device = nullptr;
    ALCcontext* _al_context = nullptr;
    u32 _buffer_count = 0;
    u32 _source_count = 0;
    u32 _sample_rate = 44100;
    u32 _bitrate = 16;
    u32 _refresh = 60;
    u32 _mono_voices = 64;
    u32 _stereo_voices = 8;
    std::atomic<u32> _max_buffers{4096};
    bool _initialized = false;
    bool _hardware = true;
    float _depth_constant = 44.0f;
    bool _has_clock = false; // the device reports its output clock
    // The probe between init and its worker: the block every trial fills and the first buffer.
    void* _probe_block = nullptr;
    u32 _probe_size = 0;
    ALenum _probe_format = 0;
    ALuint _probe_first = 0;
    DeviceOpener _opener;
    // Nothing of the start-up waits for it: it runs below the threads that start the game.
    mutable mt::Activity<DeviceAL> _buffer_probe{this, &DeviceAL::finish_buffer_probe,
                                                 mt::Activity<DeviceAL>::Runs::InBackground};
};

} // namespace tarnel::audio
