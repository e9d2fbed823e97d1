// The SDL side of the input devices: SDL input events become the Windows-shaped messages the
// devices read (key, character, mouse, raw-input and touch messages), relative motion feeds the
// DirectInput system mouse, and finger ids become small touch-point ids.
//
// Contract: handle_event takes one SDL event; the feed_* functions take the same events in the
// SDL-shaped records below (field meanings and constants as SDL's), so they can be driven
// without SDL or a window. Each message goes to the sink; while the sink runs, the input host's
// message_extra_info answers the message's extra information (the pen-and-touch signature for
// mouse events SDL made from touch). Key messages carry the VK code in wparam and the repeat,
// context and transition bits in lparam; keys typed with Alt (without Ctrl), Alt itself and F10
// are system keys (WM_SYSKEYDOWN / WM_SYSKEYUP). Text becomes one WM_CHAR per UTF-16 unit;
// Backspace, Tab, Enter and Escape also give their control character. While the DirectInput
// system mouse is acquired, or raw mouse input is registered, no WM_MOUSEMOVE and button or
// wheel messages are made (the latter gives WM_INPUT instead). Finger ids are mapped to the
// lowest free id from 0 while the finger is down; each finger event is one WM_TOUCH message of
// one point. Controller button and axis events give one WM_INPUT of the controller's HID report
// each. Main thread only.
#pragma once
#include "Core/base/Types.h"

union SDL_Event;
struct SDL_Window;

namespace tarnel::input::sdl {

using MessageSink = void (*)(u32 message, u32 wparam, i32 lparam, void* user);

// SDL's modifier bits, mouse buttons and the id of mice made from touch.
inline constexpr u16 ModShift = 0x0001 | 0x0002;
inline constexpr u16 ModCtrl = 0x0040 | 0x0080;
inline constexpr u16 ModAlt = 0x0100 | 0x0200;
inline constexpr u8 ButtonLeft = 1, ButtonMiddle = 2, ButtonRight = 3, ButtonX1 = 4, ButtonX2 = 5;
inline constexpr u32 TouchMouseId = 0xFFFFFFFFu;
// Most fingers down at once; further fingers are dropped.
inline constexpr u32 MaxFingers = 32;

struct KeyEvent {
    u32 timestamp;
    bool down;
    bool repeat;
    i32 scancode; // SDL_Scancode
    u16 mod;      // SDL_Keymod
};
struct MouseMotionEvent {
    u32 timestamp;
    u32 which;
    u32 state; // SDL_BUTTON_*MASK bits
    i32 x, y;
    i32 xrel, yrel;
};
struct MouseButtonEvent {
    u32 timestamp;
    u32 which;
    u8 button;
    bool down;
    i32 x, y;
};
struct MouseWheelEvent {
    u32 timestamp;
    u32 which;
    i32 x, y;
    bool flipped;
};
enum class FingerKind : u8 { down, up, motion };
struct FingerEvent {
    FingerKind kind;
    u32 timestamp;
    i64 touch_id;
    i64 finger_id;
    float x, y; // 0 to 1 across the window
};

// The window whose events these are (null: the window with the keyboard focus).
void attach_window(SDL_Window* window);

// true when the event was an input event the layer handled.
bool handle_event(const SDL_Event& event, MessageSink sink, void* user);

void feed_key(const KeyEvent& e, MessageSink sink, void* user);
void feed_text(const char* utf8, MessageSink sink, void* user);
void feed_mouse_motion(const MouseMotionEvent& e, MessageSink sink, void* user);
void feed_mouse_button(const MouseButtonEvent& e, MessageSink sink, void* user);
void feed_mouse_wheel(const MouseWheelEvent& e, MessageSink sink, void* user);
void feed_finger(const FingerEvent& e, MessageSink sink, void* user);
// A game controller's state changed: its current report becomes one WM_INPUT while raw input
// of pads is registered.
void feed_pad_changed(u64 device, MessageSink sink, void* user);
// The window lost the focus: the exclusive system mouse is given up until it is acquired again.
void feed_focus_lost();

// Virtual-key code of an SDL scancode (0 when none); messages use the side-less modifier codes.
u32 vk_from_scancode(i32 scancode);
// An SDL scancode of a virtual-key code (0 when none).
i32 scancode_from_vk(u32 vk);

// Keys held by scripted input (window::push_key): SDL's key state knows only the devices' keys,
// so the async key query reads these too. Scancodes outside SDL's range are ignored.
void set_scripted_key(i32 scancode, bool down);
bool scripted_key_down(i32 scancode);

// The time of the message being dispatched (os().message_time()); the window layer sets it as it
// hands each message out.
void set_message_time(u32 ms);
u32 message_time();

// A sink that hands every message to the window-message hooks.
void dispatch_to_hooks(u32 message, u32 wparam, i32 lparam, void* user);

// Forgets raw-input and touch records, finger ids and registrations (tests, restarts).
void reset_layer();

} // namespace tarnel::input::sdl
