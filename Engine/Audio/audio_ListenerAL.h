// The listener of the OpenAL context; errors on the channel "AudioListenerAL".
#pragma once
#include "Engine/Audio/audio_Listener.h"

namespace tarnel::audio {

class ListenerAL final : public Listener {
public:
    static constexpr const char* Channel = "AudioListenerAL";

    float gain() override;
    bool set_gain(float value) override;
    void position(Vector3* out) override;
    bool set_position(const Vector3& value) override;
    void velocity(Vector3* out) override;
    bool set_velocity(const Vector3& value) override;
    bool orientation(Vector3* forward, Vector3* up) override;
    bool set_orientation(const Vector3& forward, const Vector3& up) override;

    void dump();
    // Gain 1, still at the origin, looking down +z with +y up; true when all four took.
    bool init();
    bool reserved_op() { return true; }
};

} // namespace tarnel::audio
