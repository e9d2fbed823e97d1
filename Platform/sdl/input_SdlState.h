// State shared by the SDL input layer's files: the attached window, the records behind the
// raw-input and touch handles of the messages made, finger ids and the system mouse that takes
// relative motion. Private to Platform/sdl. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Driver/Input/input_DirectInput.h"
#include "Driver/Input/input_Os.h"

struct SDL_Window;

namespace tarnel::input::sdl {

// The DirectInput system mouse as the event layer feeds it.
class SysMouseSink {
public:
    virtual ~SysMouseSink() = default;
    virtual bool is_acquired() const = 0;
    virtual bool is_exclusive() const = 0;
    virtual void add_record(u32 offset, u32 data, u32 timestamp) = 0;
    virtual void add_motion(i32 dx, i32 dy, i32 dz) = 0;
    virtual void set_button(u32 button, bool down) = 0;
    virtual void lose() = 0;
    // The hold of the pointer was asked for or given up: relative mode follows.
    virtual void update_hold() = 0;
};

struct SdlInputState {
    static constexpr u32 RingSize = 64;

    SDL_Window* window = nullptr;

    // Records behind the handles of WM_INPUT and WM_TOUCH; a handle is a running number, its
    // record the ring entry handle % RingSize while that entry still holds it.
    RawInput raw[RingSize] = {};
    u32 raw_handle[RingSize] = {};
    u32 next_raw_handle = 1;
    TouchInput touch[RingSize] = {};
    u32 touch_handle[RingSize] = {};
    u32 next_touch_handle = 1;

    struct Finger {
        i64 touch_id;
        i64 finger_id;
        u8 used;
    };
    Finger fingers[32] = {};

    bool raw_mouse_registered = false;
    bool raw_mouse_no_legacy = false;
    bool raw_pads_registered = false;
    bool touch_registered = false;
    u32 extra_info = 0;
    u32 message_time = 0;
    void* capture = nullptr;

    SysMouseSink* sys_mouse = nullptr;
    bool pointer_hold = false; // the exclusive system mouse may hold the pointer
};

SdlInputState& sdl_input_state();

// The attached window, else the one with the keyboard focus (null without SDL video).
SDL_Window* sdl_input_window();

} // namespace tarnel::input::sdl
