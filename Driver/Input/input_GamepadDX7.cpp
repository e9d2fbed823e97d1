/*
 * Drives full gamepads and simple one-stick pads through DirectInput 7 and translates raw device
 * data into unit stick values, button states and listener events. Each update first saves the old
 * stick positions in device units and then polls; the nested Device handlers write new state into
 * the owning pad and report changes measured against that saved copy. Opening a pad fixes its axis
 * ranges, which all later conversions rely on, so init has to come before update.
 */
#include "Driver/Input/input_GamepadDX7.h"

#include "Core/log/Log.h"

namespace tarnel::input {

namespace {

constexpr const char* kDx7PadChannel = "GamepadDX7";

// Physical button per virtual button, in the order of the vb_ enum. The values 100 to 103 are up,
// right, down and left, which is_button_down answers from the direction pad rather than from
// _button.
constexpr u32 kFiveAxisMap[vb_Count] = {0, 2, 3, 1, 4, 5, 103, 101, 100, 102, 6, 7, NoButton, NoButton, 8, 9};
constexpr u32 kDualShock4Map[vb_Count] = {1, 0, 3, 2, 4, 5, 103, 101, 100, 102, 9, 13, 6, 7, 10, 11};

// Steps 4 to 6 of opening a pad: ranges, buffer, axis mode, calibration, dead zone, centring.
bool gamepad_dx7_set_up(DeviceDI7& device, i32 minimums[6], i32 maximums[6])
{
    // Fills both arrays, which the callers pass in uninitialised and then keep as the basis of
    // their stick conversions.
    device.set_axis_range(10000, minimums, maximums);
    device.set_buffer_size(256);
    // On failure the device is left open; both init methods release it when this function returns
    // false.
    if (!device.set_absolute_axes(true)) {
        log::error(kDx7PadChannel, "FATAL: cannot set absolute axis-mode\n");
        return false;
    }
    if (!device.set_calibrated(true)) {
        log::error(kDx7PadChannel, "FATAL: cannot set data-calibration\n");
        return false;
    }
    log::note(kDx7PadChannel, "switched to absolute mode, calibrated data\n");
    device.set_dead_zone(0.05f);
    device.set_auto_center(false);
    return true;
}

float axis_change(i32 value, i32 previous, i32 minimum, i32 maximum)
{
    // Widened to 64 bits because the difference of two i32 limits can overflow. The factor 2 is
    // the width of the range from -1 to +1: with limits of -10000 and 10000, a move from 0 to 5000
    // is 5000 / 20000 * 2 = 0.5.
    const i64 span = i64(maximum) - i64(minimum);
    return span > 0 ? float(double(i64(value) - i64(previous)) / double(span) * 2.0) : 0.0f;
}

} // namespace

float to_unit(i32 value, i32 minimum, i32 maximum)
{
    const i64 span = i64(maximum) - i64(minimum);
    // An empty or inverted range reads as a centred stick and avoids a division by zero.
    if (span <= 0)
        return 0.0f;
    return float(-1.0 + double(i64(value) - i64(minimum)) * 2.0 / double(span));
}

i32 to_device(float unit, i32 minimum, i32 maximum)
{
    const double span = double(i64(maximum) - i64(minimum));
    // Inverse of to_unit: with limits of -10000 and 10000, 0.5 becomes -10000 + 1.5 * 20000 / 2 =
    // 5000.
    return i32(double(minimum) + (double(unit) + 1.0) * span / 2.0);
}

void hat_directions(u32 value, u8 out[4])
{
    // A low word of 0xFFFF means the hat is centred. It has to be caught first, as 65535 would
    // otherwise pass the tests for up and left.
    if ((value & 0xFFFF) == 0xFFFF) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The angle is in hundredths of a degree, clockwise from up. The strict comparisons keep the
    // four main positions single and let the angles between them set two directions: 9000 is right
    // alone, 4500 is up and right.
    out[0] = (value < 9000 || value > 27000) ? 1 : 0;
    out[1] = (value > 0 && value < 18000) ? 1 : 0;
    out[2] = (value > 9000 && value < 27000) ? 1 : 0;
    out[3] = value > 18000 ? 1 : 0;
}

// --- GamepadDX7

GamepadDX7::GamepadDX7() : _device(this) {}

i32 GamepadDX7::kind()
{
    if (_device.is_dualshock4())
        return 1;
    return _five_axis ? 2 : 0;
}

bool GamepadDX7::init(u32 index)
{
    const u32 count = DirectInput::device_count(DI_LIST_GAMEPADS);
    if (index >= count) {
        log::error(kDx7PadChannel, "%u gamepads exists, but no.%u is queried\n", count, index);
        return false;
    }
    if (!_device.init(DirectInput::device_at(DI_LIST_GAMEPADS, index)))
        return false;
    // With five axes the second stick is read from device axes 3 and 4.
    if (_device.axis_count() == 5) {
        _axis_index[2] = 3;
        _axis_index[3] = 4;
        _five_axis = 1;
    }
    i32 minimums[6], maximums[6];
    if (!gamepad_dx7_set_up(_device, minimums, maximums)) {
        _device.release();
        return false;
    }
    for (u32 i = 0; i < 4; ++i) {
        // Ranges are stored by stick slot, not by device axis: slot stick * 2 + axis, which the
        // handlers and snapshot index the same way.
        _min[i] = minimums[_axis_index[i]];
        _max[i] = maximums[_axis_index[i]];
    }
    _index = i32(index);
    const u32* map = _five_axis ? kFiveAxisMap : _device.is_dualshock4() ? kDualShock4Map : configured_button_map();
    // The map is copied, so a later change to the configured map doesn't affect a pad that is
    // already open.
    for (u32 vb = 0; vb < vb_Count; ++vb)
        _map[vb] = map[vb];
    return has_force_feedback();
}

void GamepadDX7::shutdown()
{
    force_feedback_ready();
    _device.release();
}

void GamepadDX7::update(float elapsed)
{
    (void)elapsed;
    // Has to precede the poll; afterwards the old positions would be overwritten and changes would
    // come out as zero.
    snapshot();
    if (_device.is_open())
        _device.poll();
}

bool GamepadDX7::is_button_down(u32 vb)
{
    // Directions are accepted both as virtual buttons and as the codes 100 to 103, and bypass the
    // pad's map.
    if (vb == vb_Up || vb == 100)
        return _direction[0] != 0;
    if (vb == vb_Right || vb == 101)
        return _direction[1] != 0;
    if (vb == vb_Down || vb == 102)
        return _direction[2] != 0;
    if (vb == vb_Left || vb == 103)
        return _direction[3] != 0;
    const i32 b = physical_button(vb);
    // Mapped numbers can lie outside the 32 buttons, as the direction codes do; those read as not
    // pressed.
    return b >= 0 && b < 32 && _button[b] != 0;
}

void GamepadDX7::snapshot()
{
    for (u32 s = 0; s < 2; ++s)
        for (u32 a = 0; a < 2; ++a)
            _previous_raw[s][a] = to_device(_stick[s][a], _min[s * 2 + a], _max[s * 2 + a]);
    for (u32 d = 0; d < 4; ++d)
        _previous_direction[d] = _direction[d];
}

void GamepadDX7::Device::on_state(const JoyState& state)
{
    GamepadDX7& p = *_owner;
    // The top bit of a button byte marks it as pressed.
    for (u32 b = 0; b < 32; ++b)
        p._button[b] = (state.buttons[b] & 0x80) ? 1 : 0;
    hat_directions(state.pov[0], p._direction);
    // Slots 0 and 1 are the first stick's x and y, 2 and 3 the second's.
    for (u32 i = 0; i < 4; ++i)
        p._stick[i / 2][i % 2] = to_unit(state.axis[p._axis_index[i]], p._min[i], p._max[i]);
}

void GamepadDX7::Device::on_axes(const u8 changed[6], const i32 values[6], u32 timestamp)
{
    GamepadDX7& p = *_owner;
    for (u32 s = 0; s < 2; ++s) {
        const u32 ax = p._axis_index[s * 2], ay = p._axis_index[s * 2 + 1];
        if (!changed[ax] && !changed[ay])
            continue;
        // Unsigned subtraction stays correct when the millisecond counter wraps between two
        // events.
        const u32 elapsed = timestamp - p._last_stick_time;
        // An axis that did not change contributes 0, so its entry in values is not used.
        const Vector2 change(
            changed[ax] ? axis_change(values[ax], p._previous_raw[s][0], p._min[s * 2], p._max[s * 2]) : 0.0f,
            changed[ay] ? axis_change(values[ay], p._previous_raw[s][1], p._min[s * 2 + 1], p._max[s * 2 + 1]) : 0.0f);
        p.notify_stick(i32(s), change, elapsed, p._index);
        p._last_stick_time = timestamp;
    }
}

void GamepadDX7::Device::on_pov(u32 hat, u32 value, u32 timestamp)
{
    (void)timestamp;
    if (hat != 0)
        return;
    GamepadDX7& p = *_owner;
    u8 now[4];
    hat_directions(value, now);
    for (u32 d = 0; d < 4; ++d) {
        // Only directions that differ are reported: turning from up to up-right sends a press for
        // right and nothing for up.
        if (now[d] == p._previous_direction[d])
            continue;
        if (now[d]) {
            p.notify_button_down(i32(HatButtonBase + d), p._index);
            p.notify_direction_down(i32(d), p._index);
        } else {
            p.notify_button_up(i32(HatButtonBase + d), p._index);
            p.notify_direction_up(i32(d), p._index);
        }
        // Updated at once, so a second hat event before the next snapshot is compared with this
        // one and does not repeat its presses.
        p._previous_direction[d] = now[d];
    }
}

void GamepadDX7::Device::on_button(u32 button, u32 value, u32 timestamp)
{
    (void)timestamp;
    // Only notifies; the stored button state is written by on_state.
    if (value & 0x80)
        _owner->notify_button_down(i32(button), _owner->_index);
    else
        _owner->notify_button_up(i32(button), _owner->_index);
}

// --- SimpleGamepad

SimpleGamepad::SimpleGamepad()
{
    for (u8& b : _button)
        b = 0;
    _stick[0] = _stick[1] = 0.0f;
}

SimpleGamepadDX7::SimpleGamepadDX7() : _device(this) {}

bool SimpleGamepadDX7::init(u32 index)
{
    const u32 count = DirectInput::device_count(DI_LIST_SIMPLE);
    if (index >= count) {
        log::error(kDx7PadChannel, "%u simple gamepads exists, but no.%u is queried\n", count, index);
        return false;
    }
    if (!_device.init(DirectInput::device_at(DI_LIST_SIMPLE, index)))
        return false;
    i32 minimums[6], maximums[6];
    if (!gamepad_dx7_set_up(_device, minimums, maximums)) {
        _device.release();
        return false;
    }
    // A simple pad reads device axes 0 and 1 directly, without the index table of the full
    // gamepad.
    for (u32 i = 0; i < 2; ++i) {
        _min[i] = minimums[i];
        _max[i] = maximums[i];
    }
    _index = i32(index);
    return true;
}

void SimpleGamepadDX7::update(float elapsed)
{
    (void)elapsed;
    // Saved before the poll because on_state overwrites _stick, while on_axes needs the old
    // position.
    for (u32 a = 0; a < 2; ++a)
        _previous_raw[a] = to_device(_stick[a], _min[a], _max[a]);
    if (_device.is_open())
        _device.poll();
}

void SimpleGamepadDX7::Device::on_state(const JoyState& state)
{
    SimpleGamepadDX7& p = *_owner;
    for (u32 b = 0; b < 32; ++b)
        p._button[b] = (state.buttons[b] & 0x80) ? 1 : 0;
    for (u32 a = 0; a < 2; ++a)
        p._stick[a] = to_unit(state.axis[a], p._min[a], p._max[a]);
}

void SimpleGamepadDX7::Device::on_axes(const u8 changed[6], const i32 values[6], u32 timestamp)
{
    SimpleGamepadDX7& p = *_owner;
    // Events for the other axes neither reach the listeners nor restart the elapsed time.
    if (!changed[0] && !changed[1])
        return;
    const u32 elapsed = timestamp - p._last_stick_time;
    const Vector2 change(changed[0] ? axis_change(values[0], p._previous_raw[0], p._min[0], p._max[0]) : 0.0f,
                         changed[1] ? axis_change(values[1], p._previous_raw[1], p._min[1], p._max[1]) : 0.0f);
    // Copied to a local so that the lambda can capture it without the pad itself.
    const i32 id = p._index;
    p._listeners.for_each([&change, elapsed, id](SimpleGamepadListener* l) { l->on_stick(change, elapsed, id); });
    p._last_stick_time = timestamp;
}

void SimpleGamepadDX7::Device::on_button(u32 button, u32 value, u32 timestamp)
{
    (void)timestamp;
    SimpleGamepadDX7& p = *_owner;
    const i32 b = i32(button), id = p._index;
    if (value & 0x80)
        p._listeners.for_each([b, id](SimpleGamepadListener* l) { l->on_button_down(b, id); });
    else
        p._listeners.for_each([b, id](SimpleGamepadListener* l) { l->on_button_up(b, id); });
}

} // namespace tarnel::input
