// Camera controllers: the base of the objects that drive a camera over time.
//
// Contract: a controller is an Updatable that keeps running while the clock is frozen and is
// walked only while active (set_active enables it). Each update cuts the frame time into
// sub-steps of at most 1/15 s (held in 32-bit floats, no remainder carried to the next frame; a
// step that is not finite runs none, one above a minute runs a minute's worth);
// per sub-step the shakes advance, the derived step moves the camera, finished shakes leave the
// list and, with a camera set, the pose pass runs the modifiers in order and writes the pose
// back through the camera's quaternion (re-orthonormalising its axes). When the modifiers stop
// changing the pose, the camera returns from the last modified position toward the pose the
// controller gives it, 8 × h of the distance per sub-step of h seconds, and the modified state
// ends once that distance is below 0.01.
// The camera and the modifiers are not owned. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Updatable.h"
#include "Core/math/Quaternion.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::cam {

class Camera;

// One damped sine oscillation along a direction.
struct CameraShake {
    float elapsed = 0.0f;
    bool active = false;
    Vector3 offset{0.0f, 0.0f, 0.0f};
    float period = 0.0f;
    float duration = 0.0f;
    Vector3 direction{0.0f, 0.0f, 1.0f};
    float amplitude = 0.0f;

    // Starts the oscillation from elapsed 0.
    void start(float period_s, float duration_s, float amplitude_value, const Vector3& dir);
    // Advances an active shake by h seconds; past its duration it ends with a zero offset.
    void advance(float h);
};

class CameraModifier {
public:
    virtual ~CameraModifier() = default;
    // True when it changed the position or the rotation.
    virtual bool modify(Vector3* position, Quaternion* rotation) = 0;
};

// The listener through which a configuration node reaches a controller.
class ConfigListener {
public:
    virtual ~ConfigListener() = default;
    virtual void on_config(const da::Node* node) = 0;
};

class CameraBase : public Updatable, public ConfigListener {
public:
    static constexpr u32 MaxShakes = 4;
    static constexpr float MaxSubStep = 0.06666667f; // seconds
    static constexpr float MaxFrameTime = 60.0f;     // seconds of sub-steps one update runs at most

    CameraBase();
    ~CameraBase() override = default;

    void update(float step) override;
    void on_config(const da::Node* node) override { load_config(node); }

    virtual bool sync() = 0;
    virtual bool load_config(const da::Node* node) = 0;
    virtual bool save_config(const char* path) = 0;
    virtual void on_activate(bool on) = 0;
    virtual void step(float milliseconds) { (void)milliseconds; }
    virtual void set_target(void* target) = 0;
    virtual void clear_targets() = 0;
    virtual void add_target(void* target) { (void)target; }
    virtual void remove_target(void* target) { (void)target; }
    virtual void drop_targets() {}

    void set_camera(Camera* camera) { _camera = camera; }
    Camera* camera() const { return _camera; }
    // on_activate, then the Updatable's enabled flag, then the active flag.
    void set_active(bool on);
    bool state_flag() const { return _active; }

    // The sum of the active shakes' offsets.
    Vector3 shake_offset() const;
    Vector3 main_shake_offset() const { return _main_shake.offset; }
    float roll_shake() const { return _roll_shake.offset.x; }

    // Starts a transient shake; false when the list is full.
    bool add_shake(float period, float duration, float amplitude, const Vector3& direction);
    u32 shake_count() const { return _shake_count; }
    CameraShake& main_shake() { return _main_shake; }
    CameraShake& roll_shake_record() { return _roll_shake; }
    // Modifiers run in the order added; a modifier is added once.
    void add_modifier(CameraModifier* modifier);
    void remove_modifier(CameraModifier* modifier);
    bool is_modified() const { return _modified; }
    bool is_returning() const { return _returning; }

private:
    void pose_pass(float h);

    Camera* _camera = nullptr;
    CameraShake _shakes[MaxShakes];
    u32 _shake_count = 0;
    CameraShake _main_shake;
    CameraShake _roll_shake;
    Array<CameraModifier*> _modifiers;
    Vector3 _remembered{0.0f, 0.0f, 0.0f};
    bool _active = false;
    bool _modified = false;
    bool _returning = false;
};

} // namespace tarnel::cam
