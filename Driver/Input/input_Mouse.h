// The mouse interface shared by the mouse classes, and the listeners that receive buttons,
// movement and wheel.
//
// Contract: buttons are 0 left, 1 right, 2 middle. on_move and on_wheel carry the milliseconds
// the report covers, 0 from classes that do not know it. Mode 0 is relative, 1 absolute.
// Listeners are called in descending priority. Created by the input system, which owns it.
// Main thread only.
#pragma once
#include "Core/app/app_InputListeners.h"
#include "Core/base/ListenerList.h"
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"

namespace tarnel::input {

class Mouse {
public:
    virtual ~Mouse() = default;
    virtual bool init(u32 index) = 0;
    virtual void shutdown() = 0;
    virtual void set_mode(i32 mode) { (void)mode; }
    virtual void set_sensitivity(float sensitivity) = 0;
    virtual void set_cursor_position(const Vector2& position) { (void)position; }
    virtual void update() = 0;
    virtual Vector2 cursor_position() { return Vector2(0.0f, 0.0f); }
    virtual float sensitivity() const = 0;

    core::ListenerList<MouseListener>& listeners() { return _listeners; }
    i32 mode() const { return _mode; }
    // 1 while the button (0 left, 1 right, 2 middle) is down.
    u8 button_state(u32 button) const { return button < 3 ? _buttons[button] : 0; }
    i32 axis(u32 index) const { return index < 3 ? _axis[index] : 0; }

    u32 class_id = 0;

protected:
    void notify_button_down(i32 button)
    {
        _listeners.for_each([button](MouseListener* l) { l->on_button_down(button); });
    }
    void notify_button_up(i32 button)
    {
        _listeners.for_each([button](MouseListener* l) { l->on_button_up(button); });
    }
    void notify_move(const Vector2& delta, u32 elapsed)
    {
        _listeners.for_each([&delta, elapsed](MouseListener* l) { l->on_move(delta, elapsed); });
    }
    void notify_wheel(float steps, u32 elapsed)
    {
        _listeners.for_each([steps, elapsed](MouseListener* l) { l->on_wheel(steps, elapsed); });
    }

    core::ListenerList<MouseListener> _listeners;
    i32 _mode = 0;
    u8 _buttons[3] = {0, 0, 0};
    i32 _axis[3] = {0, 0, 0};
};

} // namespace tarnel::input
