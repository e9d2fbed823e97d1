// The keyboard of the main window: key messages from the window-message hooks become listener
// calls, key states come from the platform's asynchronous key state.
//
// Contract: between init and shutdown the keyboard is a window hook. WM_KEYDOWN and WM_KEYUP
// are hidden from later hooks (except the mouse-button codes 1, 2 and 4), WM_CHAR and other
// messages pass on. Auto-repeated key-downs (lparam bit 30) reach no listener. System keys
// (WM_SYSKEYDOWN, WM_SYSKEYUP) are not key messages here. A double press is four records of one
// tracked key, down-up-down-up, within the double-press time. init cannot fail (a full hook
// table leaves the keyboard without messages). Main thread only.
#pragma once
#include "Core/base/SortedMap.h"
#include "Core/base/WindowMessageListener.h"
#include "Driver/Input/input_Keyboard.h"

namespace tarnel::input {

class KeyboardWin32 : public Keyboard {
public:
    struct KeyEvent {
        u32 kind; // 0 down, 1 up
        u32 tick;
        u32 key;
    };
    static constexpr u32 HistorySize = 4;

    KeyboardWin32();
    ~KeyboardWin32() override;

    bool init(u32 index) override;
    bool shutdown() override;
    void set_double_press_time(u32 milliseconds) override { _double_press_time = milliseconds; }
    bool device_key_down(u32 key) override;

    // The window-message handler: true passes the message on to later hooks.
    bool on_message(u32 message, u32 wparam, i32 lparam);

    u32 history_count() const { return _history_count; }
    const KeyEvent& history_at(u32 i) const { return _history[i < HistorySize ? i : HistorySize - 1]; }
    bool is_initialized() const { return _initialized != 0; }

private:
    class Hook : public core::MessageListener {
    public:
        explicit Hook(KeyboardWin32* owner) : _owner(owner) {}
        bool on_window_message(u32 message, u32 wparam, i32 lparam) override
        {
            return _owner->on_message(message, wparam, lparam);
        }

    private:
        KeyboardWin32* _owner;
    };

    void record(u32 kind, u32 key);
    void test_double_press();

    Hook _hook;
    u8 _initialized = 0;
    SortedMap<u8> _tracked;
    u32 _double_press_time = 500;
    KeyEvent _history[HistorySize] = {};
    u32 _history_count = 0;
};

} // namespace tarnel::input
