// The free-look camera: a controller that flies a camera with the keyboard and a mouse or with
// a gamepad.
//
// Contract: arrow keys (or the first stick, dead zone 0.2) move along the camera's forward and
// right axes, easing toward full speed by accelerate_changestep per millisecond; Shift (or pad
// button 1) multiplies the speed by turbo. Mouse motion (or the second stick beyond
// gamepad_deadzone) turns the view: the yaw is relative to the current heading, the pitch is
// absolute and a change that would leave ±89° is refused whole; Ctrl+arrow acts as a mouse
// motion of keyboard_delta pixels. Holding the right mouse button enters the fly mode: the
// mouse is captured and the cursor hidden, a mouse motion turns the camera at once, W/S, A/D
// and Q/E move (not while Shift, Alt or Ctrl is down) at a speed the wheel sets within 1..100.
// Input is ignored while the controller is not active. Activation captures the system's first
// mouse and puts it in relative mode, deactivation gives both back. The tuning is the reflected
// description "freelook-camera"; load_config passes every value through its setter's rule and
// gives a value that is not finite its default. The devices are not owned and must outlive
// the binding: release_devices (or the destructor) takes the listeners off them. Main thread.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Engine/Visualization30/cam_CameraBase.h"

namespace tarnel::cam {

class FreeLook : public CameraBase,
                 public input::KeyboardListener,
                 public input::MouseListener,
                 public input::GamepadListener {
public:
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "freelook-camera", nullptr);

        f32 velocity = 0.01f;
        f32 accelerate_changestep = 0.001f;
        f32 turbo = 4.0f;
        f32 threshold = 0.0f;
        f32 horz_sensitivity = 1.0f;
        f32 vert_sensitivity = 1.0f;
        f32 gamepad_x_mult = 0.05f;
        f32 gamepad_y_mult = 0.05f;
        f32 gamepad_deadzone = 0.15f;
        f32 keyboard_delta = 10.0f;
    };

    static constexpr float PitchLimit = 89.0f * 3.141592f / 180.0f;
    static constexpr float MoveDeadZone = 0.2f;

    FreeLook();
    // Leaves the devices it listens to.
    ~FreeLook() override { unbind_devices(); }

    // Devices: a free look listens to a keyboard and a mouse or to a gamepad, never to both.
    void set_keyboard_mouse(input::Keyboard* keyboard, input::Mouse* mouse);
    void set_gamepad(input::Gamepad* gamepad);
    void release_devices() { unbind_devices(); }

    // The devices asked for modifier keys and for the activation's capture and mouse mode; null
    // (the default) asks the input system's keyboard and first mouse.
    static void set_system_devices(input::Keyboard* keyboard, input::Mouse* mouse);

    // The tuning setters, each with its rule.
    void set_velocity(float v);
    void set_accelerate_changestep(float v);
    void set_turbo(float v);
    void set_threshold(float v);
    void set_horz_sensitivity(float v);
    void set_vert_sensitivity(float v);
    const Desc& desc() const { return _desc; }

    // CameraBase.
    bool sync() override;
    bool load_config(const da::Node* node) override;
    bool save_config(const char* path) override;
    void on_activate(bool on) override;
    void step(float milliseconds) override;
    void set_target(void* target) override { (void)target; }
    void clear_targets() override {}

    // Keyboard.
    void on_key_down(i32 key) override;
    void on_key_up(i32 key) override;
    // Mouse.
    void on_move(const Vector2& delta, u32 elapsed) override
    {
        (void)elapsed;
        on_mouse_move(delta.x, delta.y);
    }
    void on_wheel(float steps, u32 elapsed) override
    {
        (void)elapsed;
        on_mouse_wheel(steps);
    }
    void on_mouse_move(float dx, float dy);
    void on_mouse_wheel(float delta);
    // Gamepad (the mouse's button calls keep their defaults).
    using input::MouseListener::on_button_down;
    using input::MouseListener::on_button_up;
    void on_button_down(i32 button, i32 pad_id) override;
    void on_button_up(i32 button, i32 pad_id) override;

    // State, for owners and tests.
    float pitch() const { return _pitch; }
    float yaw_delta() const { return _yaw_delta; }
    bool rotation_pending() const { return _rotation_pending; }
    float move_forward_amount() const { return _move[0]; }
    float fly_speed() const { return _fly_speed; }
    bool fly_mode() const { return _fly_mode; }
    bool captured() const { return _captured; }

private:
    void bind_devices();
    void unbind_devices();
    void sync_from_camera();
    void look_direction(Vector3& dir, Vector3& up) const;
    void try_pitch(float delta);
    bool system_key_down(u32 key) const;
    input::Mouse* system_mouse() const;

    input::Gamepad* _gamepad = nullptr;
    input::Mouse* _mouse = nullptr;
    input::Keyboard* _keyboard = nullptr;
    float _pitch = 0.0f;
    float _yaw_delta = 0.0f;
    float _pitch_delta = 0.0f;
    i32 _window_width = 640;
    i32 _window_height = 480;
    bool _rotation_pending = false;
    float _move[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // forward, backward, right, left
    float _target[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // the same order
    bool _turbo = false;
    bool _ctrl = false;
    Desc _desc;
    i32 _saved_mouse_mode = 0;
    bool _mouse_mode_saved = false;
    float _fly_speed = 10.0f;
    bool _fly_mode = false;
    bool _captured = false;
};

} // namespace tarnel::cam
