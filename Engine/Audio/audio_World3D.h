// The 3D audio world: the engine module "AudioWorld3D", started right after "AudioSystem".
//
// Contract: start registers the "AudioScene" class, makes the source manager, takes the
// AudioSystem device's listener, reads "master_gain" (clamped to 0..1, 1.0 without it) and,
// with a listener, sets the listener up (at the origin, still, facing +z with +y up until the
// first camera update), the doppler and distance settings, the volume-type enums and the
// "AudioBufferSet" class; without a listener start fails and only "AudioScene" stays
// registered. update drives the 3D sounds, then the 2D sounds and the pool. stop unregisters
// both classes, destroys the pooled sounds and releases the sources. Main thread.
#pragma once
#include "Core/math/Vector3.h"
#include "Core/app/g_Module.h"

namespace tarnel::audio {

class Listener;

// What the listener follows: the game camera's position and axes.
struct ListenerView {
    Vector3 position;
    Vector3 forward{0.0f, 0.0f, 1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
};

class World3D final : public Module {
public:
    static constexpr const char* Channel = "AudioWorld3D";
    static World3D& instance();
    const char* name() const override { return Channel; }
    bool initialize(const da::Node* node) override { return start(node); }
    bool uninitialize() override { return stop(); }
    void update(float milliseconds) override;

    bool start(const da::Node* node);
    bool stop();

    // Moves the listener with the camera (null: nothing); now is the core's running time.
    bool update_listener(const ListenerView* camera);
    bool update_listener(const ListenerView* camera, float now_seconds);

    bool set_master_gain(float gain);
    float master_gain() const { return _master_gain; }
    bool set_listener_position(const Vector3& position);
    bool set_listener_velocity(const Vector3& velocity);
    bool set_listener_orientation(const Vector3& forward, const Vector3& up);

private:
    World3D() = default;
    Listener* listener() const;

    float _master_gain = 1.0f;
    Vector3 _last_position;
    bool _tracked = false;
    float _last_time = 0.0f;
};

} // namespace tarnel::audio
