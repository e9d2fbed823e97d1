// The listener interfaces of the keyboard, the mice and the gamepads, and the gamepads' virtual
// buttons, below the input devices that call them, so that the application base can listen
// without depending on the devices.
//
// Contract: keys are Windows virtual-key codes, characters UTF-16 units of WM_CHAR; mouse buttons
// are 0 left, 1 right, 2 middle, and on_move/on_wheel carry the milliseconds the report covers (0
// from classes that do not know it). A gamepad notification carries the pad's own button number
// (0-31) or direction (0 up, 1 right, 2 down, 3 left) and, last, the pad's id; a pad maps each
// virtual button to one of its own numbers. The devices (Driver/Input/input_Keyboard.h,
// input_Mouse.h, input_Gamepad.h) own the lists and call them in descending priority. Main thread
// only.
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

enum VirtualButton : u32 {
    vb_FaceDown = 0,
    vb_FaceLeft,
    vb_FaceUp,
    vb_FaceRight,
    vb_L1,
    vb_R1,
    vb_Left,
    vb_Right,
    vb_Up,
    vb_Down,
    vb_Select,
    vb_Start,
    vb_L2,
    vb_R2,
    vb_L3,
    vb_R3,
    vb_Count
};

class GamepadListener {
public:
    virtual ~GamepadListener() = default;
    virtual void on_button_down(i32 button, i32 pad_id)
    {
        (void)button;
        (void)pad_id;
    }
    virtual void on_button_up(i32 button, i32 pad_id)
    {
        (void)button;
        (void)pad_id;
    }
    virtual void on_stick(i32 stick, const Vector2& change, u32 elapsed, i32 pad_id)
    {
        (void)stick;
        (void)change;
        (void)elapsed;
        (void)pad_id;
    }
    virtual void on_direction_down(i32 direction, i32 pad_id)
    {
        (void)direction;
        (void)pad_id;
    }
    virtual void on_direction_up(i32 direction, i32 pad_id)
    {
        (void)direction;
        (void)pad_id;
    }
};

using KeyboardListeners = core::ListenerList<KeyboardListener>;
using MouseListeners = core::ListenerList<MouseListener>;
using GamepadListeners = core::ListenerList<GamepadListener>;

} // namespace tarnel::input
