// One physical mouse through raw input (WM_INPUT).
//
// Contract: init takes the device handle of its slot from the input system's raw-mouse table
// and becomes a window hook until shutdown. Only inputs of that device are read; inputs of 1024
// bytes or more are ignored. Relative reports are scaled by the sensitivity, absolute ones
// report the scaled change of position. Of several button transitions in one input only the
// first (left down, left up, right down, right up, middle down, middle up) is reported. No
// wheel. Every message passes on to later hooks. init cannot fail. Main thread only.
#pragma once
#include "Core/base/WindowMessageListener.h"
#include "Driver/Input/input_Mouse.h"

namespace tarnel::input {

class MouseRaw : public Mouse {
public:
    static constexpr u32 MaxInputSize = 1024;

    MouseRaw();
    ~MouseRaw() override;

    bool init(u32 index) override;
    void shutdown() override;
    void set_mode(i32 mode) override;
    void set_sensitivity(float sensitivity) override { _sensitivity = sensitivity; }
    void update() override {}
    Vector2 cursor_position() override { return _last_absolute; }
    float sensitivity() const override { return _sensitivity; }

    // The window-message handler; always passes the message on.
    bool on_message(u32 message, u32 wparam, i32 lparam);

private:
    class Hook : public core::MessageListener {
    public:
        explicit Hook(MouseRaw* owner) : _owner(owner) {}
        bool on_window_message(u32 message, u32 wparam, i32 lparam) override
        {
            return _owner->on_message(message, wparam, lparam);
        }

    private:
        MouseRaw* _owner;
    };

    Hook _hook;
    u8 _initialized = 0;
    u64 _device = 0;
    float _sensitivity = 1.0f;
    u8 _has_position = 0;
    Vector2 _last_absolute;
};

} // namespace tarnel::input
