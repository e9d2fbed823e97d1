// The listener interfaces of the keyboard and the mice, below the input devices that call them,
// so that the application base can listen without depending on the devices.
//
// Contract: keys are Windows virtual-key codes, characters UTF-16 units of WM_CHAR; mouse buttons
// are 0 left, 1 right, 2 middle, and on_move/on_wheel carry the milliseconds the report covers (0
// from classes that do not know it). The devices (Driver/Input/input_Keyboard.h, input_Mouse.h)
// own the lists and call them in descending priority. Main thread only.
#pragma once
#include "Core/base/ListenerList.h"
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"

namespace tarnel::input {

class KeyboardListener {
public:
    virtual ~KeyboardListener() = default;
    virtual void on_key_down(i32 key) { (void)key; }
    virtual void on_key_up(i32 key) { (void)key; }
    virtual void on_double_press(i32 key) { (void)key; }
    virtual void on_char(u16 character) { (void)character; }
};

class MouseListener {
public:
    virtual ~MouseListener() = default;
    virtual void on_button_down(i32 button) { (void)button; }
    virtual void on_button_up(i32 button) { (void)button; }
    virtual void on_move(const Vector2& delta, u32 elapsed)
    {
        (void)delta;
        (void)elapsed;
    }
    virtual void on_wheel(float steps, u32 elapsed)
    {
        (void)steps;
        (void)elapsed;
    }
};

using KeyboardListeners = core::ListenerList<KeyboardListener>;
using MouseListeners = core::ListenerList<MouseListener>;

} // namespace tarnel::input
