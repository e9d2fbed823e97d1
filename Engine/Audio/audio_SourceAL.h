// A sound source over one OpenAL source; errors on the channel "AudioSourceAL".
//
// Contract: see Engine/Audio/audio_GainSource.h. The AL source lives from create to destroy
// (its name is all ones after a successful destroy). The fade runs in the wrapper: its level
// follows the device's output clock (44,100 samples a second whatever the device rate) and is
// multiplied into every gain the wrapper sends, so a fade moves as often as the gain is sent
// (the sound layers send it every frame); fade_in, fade_out, reset_fade and stop send the
// current gain at the new level at once. Every AL call runs under the device lock (see
// audio_AL.h), so the source may be used from the main thread and the music worker.
#pragma once
#include "Engine/Audio/audio_GainSource.h"

namespace tarnel::audio {

class DeviceAL;

class SourceAL final : public GainSource {
public:
    static constexpr const char* Channel = "AudioSourceAL";
    static constexpr u32 FadeRate = 44100;

    explicit SourceAL(DeviceAL* device) : _device(device) {}
    ~SourceAL() override = default;

    void reset_fade() override;
    float pitch() override;
    bool set_pitch(float value) override;
    float gain() override;
    float min_gain() override;
    bool set_min_gain(float value) override;
    float max_gain() override;
    bool set_max_gain(float value) override;
    float reference_distance() override;
    bool set_reference_distance(float value) override;
    float max_distance() override;
    bool set_max_distance(float value) override;
    void position(Vector3* out) override;
    bool set_position(const Vector3& value) override;
    void velocity(Vector3* out) override;
    bool set_velocity(const Vector3& value) override;
    void direction(Vector3* out) override;
    bool set_direction(const Vector3& value) override;
    float rolloff_factor() override;
    bool set_rolloff_factor(float value) override;
    bool cone_angles(float* inner, float* outer) override;
    bool set_cone_angles(float inner, float outer) override;
    float cone_outer_gain() override;
    bool set_cone_outer_gain(float value) override;
    bool set_looping(bool on) override;
    bool is_looping() override;
    u32 source_type() override;
    u32 state() override;
    bool is_valid() override;
    bool is_playing() override;
    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;
    void fade_in(float seconds) override;
    void fade_out(float seconds) override;
    bool is_fade_done() override;
    bool has_buffer() override { return _attached; }
    bool attach_buffer(Handle buffer) override;
    bool attach_buffer(Buffer* buffer) override;
    bool detach_buffer() override;
    u32 queued_count() override;
    u32 processed_count() override;
    bool queue_buffer(Handle buffer) override;
    bool queue_buffer(Buffer* buffer) override;
    bool unqueue_buffer(Handle buffer) override;
    bool unqueue_buffer(Buffer* buffer) override;
    bool unqueue_all() override;
    bool create() override { return create_al_source(); }
    bool destroy() override;
    bool set_gain(float value) override;
    bool set_gain_pair(float a, float b) override;
    bool set_gain_pair_in_refresh(float a, float b) override;

    bool set_sample_offset(i32 offset);
    i32 sample_offset();
    void dump();
    bool create_al_source();

    u32 al_name() const { return _al_name; }
    // The fade level now (1.0 without a fade; the target once a fade has ended).
    float fade_level();

private:
    struct Fade {
        bool running = false;
        bool done = true;
        u64 start_clock = 0; // output clock when the fade began
        u64 duration = 0;    // in output samples
        float start = 1.0f;
        float target = 1.0f;
    };

    void begin_fade(float seconds, float target);
    // Sends the gain last asked for at the current fade level.
    bool send_gain(const char* fmt);
    u64 clock();

    DeviceAL* _device;
    u32 _al_name = 0;
    bool _attached = false;
    float _asked_gain = 1.0f; // clamped, before the fade
    Fade _fade;
};

} // namespace tarnel::audio
