/*
 * Reports the pointer in one of two ways, chosen by _mode. In mode 1 on_message turns WM_MOUSEMOVE
 * into a difference from the previous client position; in mode 0 update polls the system cursor
 * against _reference, and park_cursor puts it back in the middle of the window. Buttons and wheel
 * come from messages in both modes. A placement asked for by a movement listener is only stored,
 * and update carries it out.
 */
#include "Driver/Input/input_MouseWin32.h"

#include "Core/log/Log.h"
#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_Os.h"

namespace tarnel::input {

namespace {
constexpr const char* kMouseWin32Channel = "MouseWin32";
} // namespace

MouseWin32::MouseWin32() : _hook(this)
{
    _mode = 1;
}

MouseWin32::~MouseWin32()
{
    if (_initialized)
        core::remove_window_hook(&_hook);
}

bool MouseWin32::init(u32 index)
{
    (void)index;
    if (_initialized)
        return true;
    core::add_window_hook(&_hook);
    _has_position = 0;
    _notifying = 0;
    _pending = 0;
    _initialized = 1;
    // Mode 0 may have been set before init; parking now gives the first update a fresh reference.
    if (_mode == 0)
        park_cursor();
    log::note(kMouseWin32Channel, "initialized\n");
    return true;
}

void MouseWin32::shutdown()
{
    if (!_initialized)
        return;
    core::remove_window_hook(&_hook);
    log::note(kMouseWin32Channel, "un-initialized\n");
    _initialized = 0;
}

void MouseWin32::set_mode(i32 mode)
{
    _mode = mode;
    if (mode == 0)
        park_cursor();
    // The next WM_MOUSEMOVE only records its position, since a difference across the switch would
    // be a jump.
    _has_position = 0;
}

void MouseWin32::place_cursor(const Vector2& position)
{
    i32 x = i32(position.x), y = i32(position.y);
    if (os().client_to_screen(&x, &y))
        os().set_cursor_pos(x, y);
    // The stored position follows the cursor, so the WM_MOUSEMOVE caused by the placement does not
    // count as a movement by the player.
    _position = position;
}

void MouseWin32::set_cursor_position(const Vector2& position)
{
    // on_message writes _position once its listeners return, which would overwrite a position
    // placed now.
    if (_notifying) {
        _pending_position = position;
        _pending = 1;
        return;
    }
    place_cursor(position);
}

void MouseWin32::park_cursor()
{
    // The centre of the main window: the cursor comes back there every frame and the point read
    // back is the next frame's reference.
    WindowRect r{};
    if (!os().window_rect(&r))
        return;
    // A window from left 100 to right 901 gives x = 100 + 801 / 2 = 500.
    os().set_cursor_pos(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
    i32 x = 0, y = 0;
    if (os().cursor_pos(&x, &y)) {
        _reference[0] = x;
        _reference[1] = y;
    }
}

void MouseWin32::update()
{
    if (_mode == 0) {
        i32 x = 0, y = 0;
        if (os().cursor_pos(&x, &y) && (x != _reference[0] || y != _reference[1])) {
            const Vector2 delta(float(x - _reference[0]), float(y - _reference[1]));
            notify_move(_sensitivity * delta, 0);
        }
        park_cursor();
    }
    if (_pending) {
        place_cursor(_pending_position);
        _pending = 0;
    }
}

bool MouseWin32::on_message(u32 message, u32 wparam, i32 lparam)
{
    if ((os().message_extra_info() & MI_WP_SIGNATURE_MASK) == MI_WP_SIGNATURE)
        return true;
    switch (message) {
    case WM_MOUSEMOVE: {
        _buttons[0] = (wparam & MK_LBUTTON) ? 1 : 0;
        _buttons[1] = (wparam & MK_RBUTTON) ? 1 : 0;
        _buttons[2] = (wparam & MK_MBUTTON) ? 1 : 0;
        if (_mode != 1)
            return true;
        const Vector2 p(float(GET_X_LPARAM(lparam)), float(GET_Y_LPARAM(lparam)));
        if (_has_position) {
            _notifying = 1;
            notify_move(p - _position, 0);
            _notifying = 0;
        }
        _position = p;
        _has_position = 1;
        return false;
    }
    case WM_LBUTTONDOWN:
        notify_button_down(0);
        // Listeners run first, so during the call _buttons still holds its value from before the
        // message.
        _buttons[0] = 1;
        return false;
    case WM_RBUTTONDOWN:
        notify_button_down(1);
        _buttons[1] = 1;
        return false;
    case WM_MBUTTONDOWN:
        notify_button_down(2);
        _buttons[2] = 1;
        return false;
    case WM_LBUTTONUP:
        notify_button_up(0);
        _buttons[0] = 0;
        return false;
    case WM_RBUTTONUP:
        notify_button_up(1);
        _buttons[1] = 0;
        return false;
    case WM_MBUTTONUP:
        notify_button_up(2);
        _buttons[2] = 0;
        return false;
    // One notch is WHEEL_DELTA (120), so a delta of -60 reports -0.5.
    case WM_MOUSEWHEEL: notify_wheel(float(GET_WHEEL_DELTA_WPARAM(wparam)) / float(WHEEL_DELTA), 0); return false;
    default: return true;
    }
}

} // namespace tarnel::input
