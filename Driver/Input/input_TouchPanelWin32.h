// The touch panel of the main window: WM_TOUCH messages from the window-message hooks become
// listener calls; six slots keep the points that are down.
//
// Contract: init fails (and logs why on "TouchPanel") without a touch digitizer or when the
// window cannot be registered for touch. A point going down takes the first free slot; a
// seventh simultaneous point gets none: its began and moved calls still reach the listeners
// (moved with 0, 0), its end is not reported. At most 16 points of one message are read. Every
// message passes on to later hooks. Main thread only.
#pragma once
#include "Core/base/WindowMessageListener.h"
#include "Driver/Input/input_TouchPanel.h"

namespace tarnel::input {

class TouchPanelWin32 : public TouchPanel {
public:
    static constexpr u32 SlotCount = 6;
    static constexpr u32 MaxPointsPerMessage = 16;

    TouchPanelWin32();
    ~TouchPanelWin32() override;

    bool init() override;
    void shutdown() override;
    u32 active_points(u32 max, TouchPoint* out) const override;
    bool find_point(u32 key, TouchPoint* out) const override;

    // The window-message handler; always passes the message on.
    bool on_touch(u32 message, u32 wparam, i32 lparam);

private:
    class Hook : public core::MessageListener {
    public:
        explicit Hook(TouchPanelWin32* owner) : _owner(owner) {}
        bool on_window_message(u32 message, u32 wparam, i32 lparam) override
        {
            return _owner->on_touch(message, wparam, lparam);
        }

    private:
        TouchPanelWin32* _owner;
    };

    Hook _hook;
    u8 _hooked = 0;
    TouchPoint _slots[SlotCount];
};

} // namespace tarnel::input
