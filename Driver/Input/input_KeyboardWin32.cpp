/*
 * Turns window messages into listener calls and, side by side, feeds two records: the held times
 * of the base class and a four-entry history used to find double presses. init hooks the object
 * into the message stream and fills the table of tracked keys; on_message then does the rest. Only
 * tracked keys enter the history, while listeners and held times receive the others too.
 */
#include "Driver/Input/input_KeyboardWin32.h"

#include "Core/log/Log.h"
#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_Os.h"

namespace tarnel::input {

namespace {
constexpr const char* kKeyboardChannel = "KeyboardWin32";

bool keyboard_is_mouse_button_code(u32 key)
{
    return key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON;
}
} // namespace

KeyboardWin32::KeyboardWin32() : _hook(this) {}

KeyboardWin32::~KeyboardWin32()
{
    // The hook points back at this object, so it has to be unregistered before the object goes.
    // The flag in shutdown makes a second call harmless after an explicit one.
    shutdown();
}

bool KeyboardWin32::init(u32 index)
{
    (void)index;
    if (_initialized)
        return true;
    core::add_window_hook(&_hook);
    log::note(kKeyboardChannel, "initialized\n");

    static const u8 kTracked[] = {VK_ESCAPE, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_INSERT, VK_HOME, VK_PRIOR,
                                  VK_DELETE, VK_END, VK_NEXT, VK_SHIFT, VK_CONTROL, VK_MENU, VK_BACK,
                                  VK_RETURN, VK_TAB, VK_OEM_3};
    for (u8 key : kTracked)
        _tracked.insert(key, 0);
    for (u32 key = VK_F1; key <= VK_F12; ++key)
        _tracked.insert(key, 0);
    // Virtual-key codes from the digit 0 through the letters to numeric keypad 9.
    for (u32 key = 48; key <= 105; ++key)
        _tracked.insert(key, 0);
    _initialized = 1;
    return true;
}

bool KeyboardWin32::shutdown()
{
    if (_initialized) {
        core::remove_window_hook(&_hook);
        _initialized = 0;
    }
    return true;
}

bool KeyboardWin32::device_key_down(u32 key)
{
    return os().async_key_down(key);
}

void KeyboardWin32::record(u32 kind, u32 key)
{
    // When full, the oldest entry is shifted out, so index 0 stays the oldest and index 3 the
    // newest, the order test_double_press relies on.
    if (_history_count == HistorySize) {
        for (u32 i = 1; i < HistorySize; ++i)
            _history[i - 1] = _history[i];
        --_history_count;
    }
    _history[_history_count++] = KeyEvent{kind, os().tick_count(), key};
}

void KeyboardWin32::test_double_press()
{
    if (_history_count != HistorySize)
        return;
    const u32 key = _history[0].key;
    static const u32 kPattern[HistorySize] = {0, 1, 0, 1};
    for (u32 i = 0; i < HistorySize; ++i)
        if (_history[i].key != key || _history[i].kind != kPattern[i])
            return;
    // Measured from first press to second release: downs at 1000 and 1200 with the last up at 1290
    // span 290 ticks, under the default 500. The unsigned difference holds across a wrap of the
    // tick counter.
    if (_history[3].tick - _history[0].tick < _double_press_time)
        _listeners.for_each([key](KeyboardListener* l) { l->on_double_press(i32(key)); });
}

bool KeyboardWin32::on_message(u32 message, u32 wparam, i32 lparam)
{
    const u32 key = wparam;
    switch (message) {
    case WM_KEYDOWN: {
        if (keyboard_is_mouse_button_code(key))
            return true;
        // The stored state lets one down into the history per press; without it, auto-repeat would
        // push out the earlier press and release.
        if (u8* state = _tracked.find_value(key); state != nullptr && *state == 0) {
            record(0, key);
            *state = 1;
        }
        if ((u32(lparam) & KEY_LPARAM_PREVIOUS_DOWN) == 0) {
            _held.change(key, true, os().message_time());
            _listeners.for_each([key](KeyboardListener* l) { l->on_key_down(i32(key)); });
        }
        return false;
    }
    case WM_KEYUP: {
        if (keyboard_is_mouse_button_code(key))
            return true;
        // The release is recorded only when the key also reads up, from the override table if that
        // is in use. Otherwise the state stays 1 and the next down is not recorded either.
        if (u8* state = _tracked.find_value(key); state != nullptr && *state == 1 && !is_key_down(key)) {
            record(1, key);
            *state = 0;
        }
        _held.change(key, false, os().message_time());
        _listeners.for_each([key](KeyboardListener* l) { l->on_key_up(i32(key)); });
        test_double_press();
        return false;
    }
    case WM_CHAR: {
        const u16 character = u16(wparam & 0xFFFFu);
        _listeners.for_each([character](KeyboardListener* l) { l->on_char(character); });
        return true;
    }
    default:
        return true;
    }
}

} // namespace tarnel::input
