/*
 * Turns the WM_INPUT messages of one raw-input device into the movement and button notifications
 * of Mouse. init ties the object to the device handle stored for its slot and hooks the window
 * messages; from then on on_message does the work and update has nothing to do. The last absolute
 * position and its flag carry over from one message to the next, so that absolute reports can be
 * turned into differences.
 */
#include "Driver/Input/input_MouseRaw.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_Os.h"
#include "Driver/Input/input_System.h"

#include <cstring>

namespace tarnel::input {

namespace {
constexpr const char* kMouseRawChannel = "MouseRaw";
constexpr float kMouseRawEpsilon = 1e-6f;
} // namespace

MouseRaw::MouseRaw() : _hook(this) {}

MouseRaw::~MouseRaw()
{
    if (_initialized)
        core::remove_window_hook(&_hook);
}

bool MouseRaw::init(u32 index)
{
    // A repeated init keeps the hook and the device handle and only clears the buttons.
    if (!_initialized) {
        core::add_window_hook(&_hook);
        _device = system().raw_mouse_device(index);
        _has_position = 0;
        _initialized = 1;
        log::note(kMouseRawChannel, "initialized\n");
    }
    _buttons[0] = _buttons[1] = _buttons[2] = 0;
    return true;
}

void MouseRaw::shutdown()
{
    if (!_initialized)
        return;
    core::remove_window_hook(&_hook);
    log::note(kMouseRawChannel, "un-initialized\n");
    _initialized = 0;
}

void MouseRaw::set_mode(i32 mode)
{
    _mode = mode;
    // The next absolute report then only sets a new reference, so no jump is reported.
    _has_position = 0;
}

bool MouseRaw::on_message(u32 message, u32 wparam, i32 lparam)
{
    (void)wparam;
    if (message != WM_INPUT)
        return true;
    // Going through u32 prevents sign extension: 0x80010001 stays 0x0000000080010001.
    const u64 handle = u64(u32(lparam));
    Os& host = os();
    u32 size = 0;
    if (host.raw_input_data(handle, RID_INPUT, nullptr, &size) != 0 || size >= MaxInputSize)
        return true;
    RawInputHeader header{};
    u32 header_size = sizeof(header);
    if (host.raw_input_data(handle, RID_HEADER, &header, &header_size) != i32(sizeof(header)))
        return true;
    if (header.type != RIM_TYPEMOUSE || header.device != _device)
        return true;
    alignas(8) u8 buffer[MaxInputSize];
    u32 read_size = size;
    // The memcpy below takes sizeof(RawInput) bytes, so a shorter record would leave part of them
    // unfilled.
    if (size < sizeof(RawInput) || host.raw_input_data(handle, RID_INPUT, buffer, &read_size) != i32(size))
        return true;
    RawInput input;
    std::memcpy(&input, buffer, sizeof(input));
    const RawMouse& m = input.mouse;
    if (m.flags & MOUSE_ATTRIBUTES_CHANGED)
        return true;

    if (m.flags & MOUSE_MOVE_ABSOLUTE) {
        const Vector2 p(float(m.last_x), float(m.last_y));
        const Vector2 d = p - _last_absolute;
        // From (100, 50) to (103, 50) d is (3, 0), and a sensitivity of 2 reports (6, 0). The
        // first position has no predecessor and reports nothing.
        if (_has_position && (Mathf::abs(d.x) > kMouseRawEpsilon || Mathf::abs(d.y) > kMouseRawEpsilon))
            notify_move(_sensitivity * d, 0);
        _mode = 1;
        _last_absolute = p;
        _has_position = 1;
    } else {
        _mode = 0;
        const Vector2 d(float(m.last_x), float(m.last_y));
        if (Mathf::abs(d.x) > kMouseRawEpsilon || Mathf::abs(d.y) > kMouseRawEpsilon)
            notify_move(_sensitivity * d, 0);
    }

    static const struct {
        u16 flag;
        i32 button;
        bool down;
    } kRawButtons[] = {
        {RI_MOUSE_LEFT_BUTTON_DOWN, 0, true},   {RI_MOUSE_LEFT_BUTTON_UP, 0, false},
        {RI_MOUSE_RIGHT_BUTTON_DOWN, 1, true},  {RI_MOUSE_RIGHT_BUTTON_UP, 1, false},
        {RI_MOUSE_MIDDLE_BUTTON_DOWN, 2, true}, {RI_MOUSE_MIDDLE_BUTTON_UP, 2, false},
    };
    for (const auto& b : kRawButtons) {
        if (m.button_flags & b.flag) {
            // The state changes before the listeners run, so they already see the new one.
            _buttons[b.button] = b.down ? 1 : 0;
            if (b.down)
                notify_button_down(b.button);
            else
                notify_button_up(b.button);
            break;
        }
    }
    return true;
}

} // namespace tarnel::input
