// The mouse of the main window's messages and the system cursor.
//
// Contract: between init and shutdown the mouse is a window hook. In absolute mode (the start)
// WM_MOUSEMOVE reports the unscaled change of the client position; in relative mode update
// reports the cursor's offset from a parking point times the sensitivity and parks the cursor
// again. Button and wheel messages are reported and hidden from later hooks; messages the
// system synthesised from pen or touch input are ignored and passed on. A cursor placement that
// a listener requests while a movement is being reported happens in the next update. init
// cannot fail. Main thread only.
#pragma once
#include "Core/base/WindowMessageListener.h"
#include "Driver/Input/input_Mouse.h"

namespace tarnel::input {

class MouseWin32 : public Mouse {
public:
    MouseWin32();
    ~MouseWin32() override;

    bool init(u32 index) override;
    void shutdown() override;
    void set_mode(i32 mode) override;
    void set_sensitivity(float sensitivity) override { _sensitivity = sensitivity; }
    void set_cursor_position(const Vector2& position) override;
    void update() override;
    Vector2 cursor_position() override { return _position; }
    float sensitivity() const override { return _sensitivity; }

    // The window-message handler: true passes the message on to later hooks.
    bool on_message(u32 message, u32 wparam, i32 lparam);

private:
    class Hook : public core::MessageListener {
    public:
        explicit Hook(MouseWin32* owner) : _owner(owner) {}
        bool on_window_message(u32 message, u32 wparam, i32 lparam) override
        {
            return _owner->on_message(message, wparam, lparam);
        }

    private:
        MouseWin32* _owner;
    };

    void park_cursor();
    void place_cursor(const Vector2& position);

    Hook _hook;
    u8 _initialized = 0;
    float _sensitivity = 1.0f;
    u8 _has_position = 0;
    Vector2 _position;
    i32 _reference[2] = {0, 0};
    u8 _notifying = 0;
    Vector2 _pending_position;
    u8 _pending = 0;
};

} // namespace tarnel::input
