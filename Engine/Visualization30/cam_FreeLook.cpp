// The free-look camera: devices, tuning, input handlers and the per-step flight.
#include "Engine/Visualization30/cam_FreeLook.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Core/math/Matrix3.h"
#include "Driver/Input/input_System.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cmath>

namespace tarnel::cam {

// The descriptor's defaults are the tuning's initial values, so a loaded value that is not
// finite falls back to the value the controller starts with.
void FreeLook::Desc::da_describe(da::TypeOf<Desc>& t)
{
    const Desc d;
    t.add("velocity", &Desc::velocity, d.velocity);
    t.add("accelerate_changestep", &Desc::accelerate_changestep, d.accelerate_changestep);
    t.add("turbo", &Desc::turbo, d.turbo);
    t.add("threshold", &Desc::threshold, d.threshold);
    t.add("horz_sensitivity", &Desc::horz_sensitivity, d.horz_sensitivity);
    t.add("vert_sensitivity", &Desc::vert_sensitivity, d.vert_sensitivity);
    t.add("gamepad_x_mult", &Desc::gamepad_x_mult, d.gamepad_x_mult);
    t.add("gamepad_y_mult", &Desc::gamepad_y_mult, d.gamepad_y_mult);
    t.add("gamepad_deadzone", &Desc::gamepad_deadzone, d.gamepad_deadzone);
    t.add("keyboard_delta", &Desc::keyboard_delta, d.keyboard_delta);
}

namespace {

constexpr float kFreeLookPi = 3.141592f;
// These key codes reach system_key_down as u32 but are compared with the i32 key of the handlers,
// hence the cast in on_key_down.
constexpr u32 kKeyShift = 16, kKeyCtrl = 17, kKeyAlt = 18;
constexpr u32 kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// These index both _move and _target. move_forward_amount reads _move[0] directly, so MoveForward
// has to stay first.
enum { MoveForward, MoveBackward, MoveRight, MoveLeft };

input::Keyboard* g_system_keyboard = nullptr;
input::Mouse* g_system_mouse = nullptr;
// Shared by every FreeLook. The flag separates "no override" from "override with a null device":
// with only a keyboard set, system_mouse returns null and does not ask the input system.
bool g_system_devices_set = false;

// The amount moved toward target by at most step.
float freelook_approach(float amount, float target, float step)
{
    const float diff = target - amount;
    // Landing exactly on the target once the gap fits in one step prevents overshoot. With step
    // 0.016, 0.5 toward 1 gives 0.516, while 0.99 toward 1 gives 1.
    if (Mathf::abs(diff) - step <= 1e-6f)
        return target;
    return amount + (diff > 0.0f ? step : -step);
}

Vector3 freelook_rotated(const Vector3& axis, float angle, const Vector3& v)
{
    return Matrix3::transform(Matrix3::rotation_axis(axis, angle), v);
}

// The pitch of a forward axis in the look direction's sign: positive looks up.
float freelook_pitch_of(const Vector3& forward)
{
    const Vector3 f = Vector3::normalized_copy(forward);
    // Rounding can leave a unit vector's y slightly beyond 1, where asin gives NaN, so it is
    // clamped first.
    const float y = f.y < -1.0f ? -1.0f : (f.y > 1.0f ? 1.0f : f.y);
    const float p = std::asin(y);
    // The result is held within the limit because try_pitch refuses any pitch outside it. Starting
    // from 90°, a small turn back to 89.5° would be refused as well.
    return p < -FreeLook::PitchLimit ? -FreeLook::PitchLimit : (p > FreeLook::PitchLimit ? FreeLook::PitchLimit : p);
}

} // namespace

FreeLook::FreeLook()
{
    core::core().client_size(0, &_window_width, &_window_height);
}

void FreeLook::set_system_devices(input::Keyboard* keyboard, input::Mouse* mouse)
{
    g_system_keyboard = keyboard;
    g_system_mouse = mouse;
    g_system_devices_set = keyboard != nullptr || mouse != nullptr;
}

bool FreeLook::system_key_down(u32 key) const
{
    input::Keyboard* kb = g_system_devices_set ? g_system_keyboard : input::system().keyboard(0);
    return kb != nullptr && kb->is_key_down(key);
}

input::Mouse* FreeLook::system_mouse() const
{
    return g_system_devices_set ? g_system_mouse : input::system().mouse(0);
}

// ---- Devices.

void FreeLook::set_keyboard_mouse(input::Keyboard* keyboard, input::Mouse* mouse)
{
    TARNEL_ASSERT_MSG(keyboard, "keyboard");
    TARNEL_ASSERT_MSG(mouse, "mouse");
    // Must run before the members are reassigned, since it takes the listeners off through the old
    // pointers. It also keeps a device that is set again from being registered twice.
    unbind_devices();
    _keyboard = keyboard;
    _mouse = mouse;
    _gamepad = nullptr;
    bind_devices();
}

void FreeLook::set_gamepad(input::Gamepad* gamepad)
{
    TARNEL_ASSERT_MSG(gamepad, "gamepad");
    unbind_devices();
    _keyboard = nullptr;
    _mouse = nullptr;
    _gamepad = gamepad;
    bind_devices();
}

void FreeLook::bind_devices()
{
    if (_keyboard)
        _keyboard->listeners().add(static_cast<input::KeyboardListener*>(this));
    if (_mouse)
        _mouse->listeners().add(static_cast<input::MouseListener*>(this));
    if (_gamepad)
        _gamepad->listeners().add(static_cast<input::GamepadListener*>(this));
}

void FreeLook::unbind_devices()
{
    if (_keyboard)
        _keyboard->listeners().remove(static_cast<input::KeyboardListener*>(this));
    if (_mouse)
        _mouse->listeners().remove(static_cast<input::MouseListener*>(this));
    if (_gamepad)
        _gamepad->listeners().remove(static_cast<input::GamepadListener*>(this));
    // Cleared pointers make a second call do nothing, so the destructor can follow
    // release_devices.
    _keyboard = nullptr;
    _mouse = nullptr;
    _gamepad = nullptr;
}

// ---- Tuning.

void FreeLook::set_velocity(float v)
{
    // Negative and tiny values become 0, which stops movement by arrow keys and stick. The fly
    // mode has its own speed and is unaffected.
    _desc.velocity = v < 1e-6f ? 0.0f : v;
}
void FreeLook::set_accelerate_changestep(float v)
{
    // The fallback is 1 per millisecond, not 0: a zero rate would keep the eased amounts from ever
    // reaching their targets.
    _desc.accelerate_changestep = v < 1e-6f ? 1.0f : v;
}
void FreeLook::set_turbo(float v)
{
    _desc.turbo = v < 1e-6f ? 1.0f : v;
}
void FreeLook::set_threshold(float v)
{
    // Kept within one full turn because on_mouse_move compares it with turn angles in radians.
    _desc.threshold = Mathf::wrap(v, 0.0f, 2.0f * kFreeLookPi);
}
void FreeLook::set_horz_sensitivity(float v)
{
    _desc.horz_sensitivity = v < 1e-6f ? 0.0f : v;
}
void FreeLook::set_vert_sensitivity(float v)
{
    _desc.vert_sensitivity = v < 1e-6f ? 0.0f : v;
}

bool FreeLook::load_config(const da::Node* node)
{
    // Reading into a copy leaves the running tuning untouched when the read fails.
    Desc loaded = _desc;
    const bool ok = da::TypeOf<Desc>::get().read_from_node(node, &loaded);
    if (!ok)
        return false;
    // The reader gives a value that is not finite its default (with a warning); every value
    // with a setter then passes that setter's rule.
    _desc = loaded;
    // The gamepad values and keyboard_delta have no setter and arrive only through the whole
    // assignment above. The setters then correct the rest: a velocity of -1 ends as 0, a turbo of
    // 0 as 1.
    set_velocity(loaded.velocity);
    set_accelerate_changestep(loaded.accelerate_changestep);
    set_turbo(loaded.turbo);
    set_threshold(loaded.threshold);
    set_horz_sensitivity(loaded.horz_sensitivity);
    set_vert_sensitivity(loaded.vert_sensitivity);
    return true;
}

bool FreeLook::save_config(const char* path)
{
    if (!path)
        return false;
    return _desc.save_as_text(path);
}

// ---- Activation and sync.

bool FreeLook::sync()
{
    if (!camera())
        return false;
    sync_from_camera();
    return true;
}

void FreeLook::sync_from_camera()
{
    // Drops any turn gathered against the earlier pose. The caller must have checked that a camera
    // is set.
    _yaw_delta = 0.0f;
    _pitch_delta = 0.0f;
    // The pitch comes from the forward axis itself, in the sign look_direction builds it with.
    _pitch = freelook_pitch_of(camera()->get_direction());
}

void FreeLook::on_activate(bool on)
{
    // set_active calls this before it changes the active flag, so state_flag still gives the
    // previous state here.
    input::Mouse* mouse = system_mouse();
    if (on) {
        if (mouse) {
            input::set_capture(core::core().window(1));
            _captured = true;
            _saved_mouse_mode = mouse->mode();
            _mouse_mode_saved = true;
            mouse->set_mode(0);
        }
        // look_direction rebuilds the view from the absolute _pitch. Without this refresh, the
        // first turn after something else moved the camera would jump to the old pitch.
        if (camera())
            sync_from_camera();
        return;
    }
    if (mouse) {
        // step shares _captured with this code: leaving the fly mode releases the capture and
        // clears the flag, and then there is nothing left to release here.
        if (_captured) {
            input::release_capture();
            _captured = false;
        }
        if (_mouse_mode_saved) {
            mouse->set_mode(_saved_mouse_mode);
            _mouse_mode_saved = false;
        }
    }
}

// ---- Input.

void FreeLook::on_key_down(i32 key)
{
    if (!state_flag())
        return;
    if (key == (i32)kKeyShift)
        _turbo = true;
    _ctrl = system_key_down(kKeyCtrl);
    // With Ctrl down an arrow only turns the view and returns before any movement target is set.
    // Up gives a negative y, like a mouse moved up: at the default 10 pixels and a height of 480
    // the pitch rises by 10 / 480 × π, about 0.065 rad.
    if (_ctrl) {
        float x = 0.0f, y = 0.0f;
        switch (key) {
        case kKeyUp: y = -_desc.keyboard_delta; break;
        case kKeyDown: y = _desc.keyboard_delta; break;
        case kKeyRight: x = _desc.keyboard_delta; break;
        case kKeyLeft: x = -_desc.keyboard_delta; break;
        default: return;
        }
        on_mouse_move(x, y);
        return;
    }
    switch (key) {
    // Only the target changes here; step eases _move toward it. Opposite directions have separate
    // slots, so holding both cancels out in step.
    case kKeyUp: _target[MoveForward] = 1.0f; break;
    case kKeyDown: _target[MoveBackward] = 1.0f; break;
    case kKeyRight: _target[MoveRight] = 1.0f; break;
    case kKeyLeft: _target[MoveLeft] = 1.0f; break;
    default: break;
    }
}

void FreeLook::on_key_up(i32 key)
{
    if (!state_flag())
        return;
    // Ctrl is not consulted, so an arrow released while Ctrl is down still ends its movement.
    switch (key) {
    case kKeyUp: _target[MoveForward] = 0.0f; break;
    case kKeyDown: _target[MoveBackward] = 0.0f; break;
    case kKeyRight: _target[MoveRight] = 0.0f; break;
    case kKeyLeft: _target[MoveLeft] = 0.0f; break;
    case kKeyShift: _turbo = false; break;
    case kKeyCtrl: _ctrl = false; break;
    default: break;
    }
}

void FreeLook::on_button_down(i32 button, i32 pad_id)
{
    (void)pad_id;
    if (state_flag() && button == 1)
        _turbo = true;
}

void FreeLook::on_button_up(i32 button, i32 pad_id)
{
    (void)pad_id;
    if (state_flag() && button == 1)
        _turbo = false;
}

void FreeLook::on_mouse_wheel(float delta)
{
    // The speed is in units per second. One wheel step up from 10 gives 20; three steps down from
    // 20 would give -10 and stop at 1.
    if (_fly_mode)
        _fly_speed = Mathf::clamp(_fly_speed + 10.0f * delta, 1.0f, 100.0f);
}

void FreeLook::try_pitch(float delta)
{
    // A positive delta looks down. At 88°, a delta of -2° would give 90°, so the pitch stays at
    // 88° and does not move on to 89°.
    const float p = _pitch - delta;
    if (Mathf::in_range(p, -PitchLimit, PitchLimit))
        _pitch = p;
}

void FreeLook::on_mouse_move(float dx, float dy)
{
    if (!state_flag())
        return;
    if (_fly_mode) {
        // The fly mode turns the camera here and only here: a pending turn as well would turn
        // the view a second time in the next step.
        i32 w = 640, h = 480;
        core::core().client_size(1, &w, &h);
        if (w <= 0 || h <= 0)
            return;
        Camera* cam = camera();
        // The full window width is one whole turn here, twice the angle of the other mode at
        // sensitivity 1: 64 of 640 pixels turn by 36°.
        const float ax = dx / (float)w * 2.0f * kFreeLookPi;
        const float ay = dy / (float)h * 2.0f * kFreeLookPi;
        const Vector3 f1 = freelook_rotated(cam->get_up(), ax, cam->get_direction());
        const Vector3 f2 = freelook_rotated(cam->get_right(), ay, f1);
        // Rebuilding right from the world's up axis removes the roll that turning about the
        // camera's own axes brings in. The order of the factors matters: up (0,1,0) × forward
        // (0,0,1) gives right (1,0,0).
        const Vector3 side = Vector3::cross(Vector3(0.0f, 1.0f, 0.0f), f2);
        if (side.length() <= 1e-6f)
            return; // straight up or down: no heading to keep the horizon by
        const Vector3 right = Vector3::normalized(side);
        const Vector3 up = Vector3::normalized(Vector3::cross(f2, right));
        cam->set_axes(f2, up, right, cam->get_position());
        // Later turns outside the fly mode start from the pitch the camera now has.
        _pitch = freelook_pitch_of(f2);
        return;
    }
    // At sensitivity 1 the full width is half a turn, so 64 of 640 pixels give 0.314 rad. A
    // sensitivity of 0 makes the divisor infinite and the angle 0, which the test below rejects,
    // so that axis stops turning.
    const float a = dx / ((float)_window_width / _desc.horz_sensitivity) * kFreeLookPi;
    if (Mathf::abs(a) - _desc.threshold >= 1e-6f) {
        _yaw_delta = a;
        _rotation_pending = true;
    }
    const float b = dy / ((float)_window_height / _desc.vert_sensitivity) * kFreeLookPi;
    if (Mathf::abs(b) - _desc.threshold >= 1e-6f) {
        _pitch_delta = b;
        // The turn takes effect through _pitch, which is what look_direction reads; it does not
        // use _pitch_delta.
        try_pitch(b);
        _rotation_pending = true;
    }
}

void FreeLook::look_direction(Vector3& dir, Vector3& up) const
{
    const Vector3 f = camera()->get_direction();
    // Flattening the forward axis discards the camera's present pitch and keeps only its heading.
    // _pitch is then applied from the horizon, so repeated calls do not add it up.
    Vector3 h(f.x, 0.0f, f.z);
    Vector3 a(0.0f, 1.0f, 0.0f);
    // A vertical view leaves no horizontal part to normalise, so the forward axis itself is used
    // with an axis perpendicular to it.
    if (Mathf::abs(h.x) < 1e-6f && Mathf::abs(h.z) < 1e-6f) {
        h = f;
        a = Vector3(0.0f, 0.0f, -f.y);
    }
    // Yaw comes first, about a; the side axis is then taken from the turned heading, so the pitch
    // tilts about the new sideways direction. The same tilt is applied to a to keep up
    // perpendicular to dir.
    h = Vector3::normalized_copy(freelook_rotated(a, _yaw_delta, h));
    const Vector3 side = Vector3::normalized_copy(Vector3::cross(a, h));
    dir = Vector3::normalized_copy(freelook_rotated(side, -_pitch, h));
    up = Vector3::normalized_copy(freelook_rotated(side, -_pitch, a));
}

void FreeLook::step(float ms)
{
    if (!state_flag() || !camera())
        return;
    Camera* cam = camera();

    if (_gamepad) {
        float x = _gamepad->stick_axis(0, 0);
        float y = _gamepad->stick_axis(0, 1);
        if (Mathf::abs(x) <= MoveDeadZone)
            x = 0.0f;
        if (Mathf::abs(y) <= MoveDeadZone)
            y = 0.0f;
        // Only one slot of each pair is written below, so without clearing, the opposite direction
        // would keep its last amount when the stick crosses the centre.
        for (float& m : _move)
            m = 0.0f;
        if (x > 0.0f)
            _move[MoveRight] = x;
        else
            _move[MoveLeft] = -x;
        if (y < 0.0f)
            _move[MoveForward] = -y;
        else
            _move[MoveBackward] = y;
    } else {
        // At the default 0.001 per millisecond a 16 ms step moves each amount by 0.016, so full
        // speed takes one second. The stick above bypasses this easing.
        const float s = _desc.accelerate_changestep * ms;
        for (u32 i = 0; i < 4; ++i)
            _move[i] = freelook_approach(_move[i], _target[i], s);
    }

    const float speed = _turbo ? _desc.turbo : 1.0f;
    // velocity is in units per millisecond: at full amount, 0.01 × 16 ms moves 0.16 units, or 0.64
    // with the default turbo. This runs before the turn, along the axes the camera had when the
    // step began.
    cam->move_forward((_move[MoveForward] - _move[MoveBackward]) * _desc.velocity * speed * ms);
    cam->move_right((_move[MoveRight] - _move[MoveLeft]) * _desc.velocity * speed * ms);

    // The pad is polled, so the flag is decided anew each step; with a mouse, on_mouse_move sets
    // it between steps.
    if (_gamepad)
        _rotation_pending = _desc.gamepad_deadzone < Mathf::abs(_gamepad->stick_axis(1, 0)) ||
                            _desc.gamepad_deadzone < Mathf::abs(_gamepad->stick_axis(1, 1));
    if (_rotation_pending) {
        if (_gamepad) {
            _yaw_delta = _gamepad->stick_axis(1, 0) * _desc.gamepad_x_mult / kFreeLookPi;
            _pitch_delta = _gamepad->stick_axis(1, 1) * _desc.gamepad_y_mult / kFreeLookPi;
            try_pitch(_pitch_delta);
        }
        Vector3 dir, up;
        look_direction(dir, up);
        // The target lies one unit ahead of the camera. The main shake displaces that target and
        // not the position, so it swings the view.
        cam->look_at_with_up(up, cam->get_position() + dir + main_shake_offset());
        // The yaw is relative to the current heading, so a value left here would turn the camera
        // again at the next pending turn.
        _yaw_delta = 0.0f;
        _pitch_delta = 0.0f;
        _rotation_pending = false;
    }

    if (_mouse) {
        // Comparing the polled button with _fly_mode makes each branch run once per press or
        // release. The pending turn was already applied above, so none is carried into the fly
        // mode.
        const bool held = _mouse->button_state(1) != 0;
        if (held && !_fly_mode) {
            input::set_capture(core::core().window(1));
            input::set_cursor_visible(false);
            _fly_mode = true;
            _captured = true;
        } else if (!held && _fly_mode) {
            if (_captured) {
                input::release_capture();
                _captured = false;
            }
            input::set_cursor_visible(true);
            _fly_mode = false;
        }
    }

    if (_fly_mode) {
        // Returning here, as at the end of this branch, also skips the transient shakes added at
        // the end of the step.
        if (system_key_down(kKeyShift) || system_key_down(kKeyAlt) || system_key_down(kKeyCtrl))
            return;
        // x is forward, y right and z up. When both keys of a pair are down, W, A and Q win.
        Vector3 d(0.0f, 0.0f, 0.0f);
        if (system_key_down('W'))
            d.x = 1.0f;
        else if (system_key_down('S'))
            d.x = -1.0f;
        if (system_key_down('A'))
            d.y = -1.0f;
        else if (system_key_down('D'))
            d.y = 1.0f;
        if (system_key_down('Q'))
            d.z = 1.0f;
        else if (system_key_down('E'))
            d.z = -1.0f;
        const float s = 0.001f * ms;
        // The axes are flattened but not normalised again, so horizontal speed falls as the view
        // tilts: looking 60° up, W moves at half of _fly_speed.
        Vector3 f = cam->get_direction();
        f.y = 0.0f;
        Vector3 r = cam->get_right();
        r.y = 0.0f;
        const Vector3 u(0.0f, 1.0f, 0.0f);
        cam->set_position(cam->get_position() + f * (d.x * _fly_speed * s) + r * (d.y * _fly_speed * s) +
                          u * (d.z * _fly_speed * s));
        return;
    }
    // update advances the shakes before calling step, so the offset belongs to this sub-step.
    cam->set_position(cam->get_position() + shake_offset());
}

} // namespace tarnel::cam
