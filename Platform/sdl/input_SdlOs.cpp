/*
 * Answers the input host's calls from three sources: SDL itself for window, cursor, keys and
 * clock, the shared SdlInputState for raw input and touch records, and the pad table for
 * controllers and HID data. Listing the raw devices refreshes the pad table, and the handles it
 * returns are what the name, info and preparsed calls expect. Raw and touch records sit in rings
 * and are fetched by handle, so a handle works only while its slot still holds it. Many SDL calls
 * are made only once the video subsystem is up, and otherwise the method fails or returns an empty
 * result.
 */
#include "Platform/sdl/input_SdlOs.h"

#include "Core/base/WindowMessages.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "Platform/sdl/input_SdlGamepads.h"
#include "Platform/sdl/input_SdlState.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace tarnel::input {

// The host is built on the first call and shared by all callers until the program ends.
Os& platform_os()
{
    static sdl::SdlOs host;
    return host;
}

namespace sdl {

namespace {
// An array rather than a pointer, so that sizeof gives the length with its terminator;
// raw_input_device_name relies on that.
constexpr const char kSdlMouseName[] = "\\\\?\\SDL#MOUSE#0";

bool sdl_video_up()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

// Created on first use, so it is ready whichever source file asks for it first.
SdlInputState& sdl_input_state()
{
    static SdlInputState state;
    return state;
}

// A window stored in the state wins; otherwise the one with keyboard focus is used. With neither,
// the result is null and callers must handle it.
SDL_Window* sdl_input_window()
{
    SdlInputState& s = sdl_input_state();
    if (s.window != nullptr)
        return s.window;
    return sdl_video_up() ? SDL_GetKeyboardFocus() : nullptr;
}

// Cutting to 32 bits makes the clock wrap after about 49.7 days. Unsigned subtraction still gives
// correct intervals: from 0xFFFFFFF0 to 0x10 is 0x20 ms.
u32 SdlOs::tick_count()
{
    return u32(SDL_GetTicks64());
}

// SDL's mouse and keyboard states change when its events are pumped, so the answer is as fresh as
// the last pump.
bool SdlOs::async_key_down(u32 vk)
{
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2) {
        const u32 state = SDL_GetMouseState(nullptr, nullptr);
        // The last arm needs no test, as the condition above leaves only VK_XBUTTON2.
        const u32 mask = vk == VK_LBUTTON   ? SDL_BUTTON_LMASK
                         : vk == VK_RBUTTON ? SDL_BUTTON_RMASK
                         : vk == VK_MBUTTON ? SDL_BUTTON_MMASK
                         : vk == VK_XBUTTON1 ? SDL_BUTTON_X1MASK
                                             : SDL_BUTTON_X2MASK;
        return (state & mask) != 0;
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (keys == nullptr)
        return false;
    // Scancode 0 is SDL's unknown key and is not looked up, and count bounds the array. A scripted
    // key counts as down even when the keyboard shows it up.
    auto down = [keys, count](i32 sc) { return (sc > 0 && sc < count && keys[sc] != 0) || scripted_key_down(sc); };
    // These virtual keys do not name a side or a key block, so either of two physical keys
    // satisfies them.
    switch (vk) {
    case VK_SHIFT: return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
    case VK_CONTROL: return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
    case VK_MENU: return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
    case VK_RETURN: return down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER);
    default: return down(scancode_from_vk(vk));
    }
}

void* SdlOs::main_window()
{
    return sdl_input_window();
}

bool SdlOs::client_size(i32* width, i32* height)
{
    SDL_Window* w = sdl_input_window();
    if (w == nullptr)
        return false;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    if (width)
        *width = cw;
    if (height)
        *height = ch;
    // A size with a zero side counts as failure, although the outputs have been written by then.
    return cw > 0 && ch > 0;
}

// Moves a point by the window's position times sign (+1 client to screen, -1 the other way);
// without a window the point stays.
static bool sdl_os_shift_by_window(i32* x, i32* y, int sign)
{
    SDL_Window* w = sdl_input_window();
    if (w == nullptr)
        return true;
    int left = 0, top = 0;
    // With the window at (100, 50), screen point (130, 70) and sign -1 become client point (30,
    // 20).
    SDL_GetWindowPosition(w, &left, &top);
    *x += sign * left;
    *y += sign * top;
    return true;
}

bool SdlOs::screen_to_client(i32* x, i32* y) { return sdl_os_shift_by_window(x, y, -1); }

bool SdlOs::client_to_screen(i32* x, i32* y) { return sdl_os_shift_by_window(x, y, +1); }

// Right and bottom are position plus size, so they lie one past the last pixel: 800 wide at left
// 100 ends at 900.
bool SdlOs::window_rect(WindowRect* out)
{
    SDL_Window* w = sdl_input_window();
    if (w == nullptr || out == nullptr)
        return false;
    int left = 0, top = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w, &left, &top);
    SDL_GetWindowSize(w, &cw, &ch);
    *out = WindowRect{left, top, left + cw, top + ch};
    return true;
}

// Gives desktop coordinates, the kind screen_to_client takes.
bool SdlOs::cursor_pos(i32* x, i32* y)
{
    if (!sdl_video_up())
        return false;
    int cx = 0, cy = 0;
    SDL_GetGlobalMouseState(&cx, &cy);
    *x = cx;
    *y = cy;
    return true;
}

bool SdlOs::set_cursor_pos(i32 x, i32 y)
{
    if (!sdl_video_up())
        return false;
    return SDL_WarpMouseGlobal(x, y) == 0;
}

void SdlOs::show_cursor(bool show)
{
    if (sdl_video_up())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The window is remembered even without video, so that the previous holder can be returned. SDL's
// capture takes no window, so only null or not null matters to it.
void* SdlOs::set_capture(void* window)
{
    SdlInputState& s = sdl_input_state();
    void* previous = s.capture;
    s.capture = window;
    if (sdl_video_up())
        SDL_CaptureMouse(window != nullptr ? SDL_TRUE : SDL_FALSE);
    return previous;
}

void SdlOs::release_capture()
{
    sdl_input_state().capture = nullptr;
    if (sdl_video_up())
        SDL_CaptureMouse(SDL_FALSE);
}

// Stores the wish and lets the system mouse, if there is one, act on it. The flag is set before
// update_hold runs, and an unchanged wish does nothing. pointer_held asks SDL for the actual mode,
// which can differ from the wish.
void SdlOs::hold_pointer(bool hold)
{
    SdlInputState& s = sdl_input_state();
    if (s.pointer_hold == hold)
        return;
    s.pointer_hold = hold;
    if (s.sys_mouse != nullptr)
        s.sys_mouse->update_hold();
}

bool SdlOs::pointer_held()
{
    return sdl_video_up() && SDL_GetRelativeMouseMode() == SDL_TRUE;
}

bool SdlOs::key_name(u32 vk, char* out, u32 size)
{
    const i32 scancode = scancode_from_vk(vk);
    if (!sdl_video_up() || scancode == 0 || out == nullptr || size == 0)
        return false;
    // Goes from the key's position to its meaning in the current layout, so the name follows the
    // user's keyboard. A name longer than the buffer is cut by snprintf.
    const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    const char* name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : "";
    if (name == nullptr || name[0] == 0)
        return false;
    std::snprintf(out, size, "%s", name);
    return true;
}

u32 SdlOs::message_time()
{
    // A message handed to the hooks without the window layer (tests, the dispatch sink) is now.
    const u32 t = sdl_input_state().message_time;
    // Zero stands for no recorded time, so a message stamped exactly 0 also gets the current
    // clock.
    return t != 0 ? t : tick_count();
}

u32 SdlOs::message_extra_info()
{
    return sdl_input_state().extra_info;
}

// A null list asks for the count and returns 0. Pads are refreshed on both calls, so one plugged
// in between them can make the list too short; the call then stores the new total and returns -1,
// and the caller can retry.
i32 SdlOs::raw_input_device_list(RawInputDeviceEntry* list, u32* count)
{
    if (count == nullptr)
        return -1;
    refresh_pads();
    const u32 total = 1 + pad_count();
    if (list == nullptr) {
        *count = total;
        return 0;
    }
    if (*count < total) {
        *count = total;
        return -1;
    }
    // The mouse always comes first, so pad number i - 1 goes to entry i.
    list[0] = RawInputDeviceEntry{MouseDevice, RIM_TYPEMOUSE};
    for (u32 i = 1; i < total; ++i)
        list[i] = RawInputDeviceEntry{pad_device(i - 1), RIM_TYPEHID};
    return i32(total);
}

i32 SdlOs::raw_input_device_name(u64 device, char* name, u32 size)
{
    // The handle's range alone separates pads from the mouse.
    if (device >= PadDeviceBase)
        return pad_device_name(device, name, size);
    if (device != MouseDevice || name == nullptr || size < sizeof(kSdlMouseName))
        return -1;
    std::memcpy(name, kSdlMouseName, sizeof(kSdlMouseName));
    return i32(sizeof(kSdlMouseName));
}

bool SdlOs::register_raw_input_devices(const RawInputDevice* devices, u32 count)
{
    if (devices == nullptr)
        return false;
    SdlInputState& s = sdl_input_state();
    for (u32 i = 0; i < count; ++i) {
        // On the generic desktop page, usage 2 is a mouse, 4 a joystick and 5 a game pad. Other
        // usages are accepted without effect.
        if (devices[i].usage_page == 1 && devices[i].usage == 2) {
            s.raw_mouse_registered = true;
            // Overwritten by each mouse registration, so the last one decides.
            s.raw_mouse_no_legacy = (devices[i].flags & RIDEV_NOLEGACY) != 0;
        }
        if (devices[i].usage_page == 1 && (devices[i].usage == 4 || devices[i].usage == 5)) {
            s.raw_pads_registered = true;
            // Pads come from SDL's game controllers; they start with the window's event loop.
            // Without the subsystem there are no pads, as on a machine without any.
            if (sdl_video_up() && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
                (void)SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    return true;
}

i32 SdlOs::raw_input_data(u64 handle, u32 command, void* buffer, u32* size)
{
    SdlInputState& s = sdl_input_state();
    const u32 slot = u32(handle % SdlInputState::RingSize);
    // The slot must still hold this handle. Once another record has taken the slot, the old handle
    // fails instead of returning the wrong data.
    if (size == nullptr || handle == 0 || s.raw_handle[slot] != u32(handle))
        return -1;
    const RawInput& r = s.raw[slot];
    // RID_HEADER yields just the header, otherwise the record's own size counts. The cap below
    // keeps the copy from reading past the stored record.
    u32 available = command == RID_HEADER ? u32(sizeof(RawInputHeader)) : r.header.size;
    if (available > sizeof(RawInput))
        available = sizeof(RawInput);
    if (command != RID_HEADER && command != RID_INPUT)
        return -1;
    if (buffer == nullptr) {
        *size = available;
        return 0;
    }
    if (*size < available)
        return -1;
    std::memcpy(buffer, &r, available);
    return i32(available);
}

// Only pads have this information; the mouse's handle lies below the pad range and fails.
bool SdlOs::raw_input_device_info(u64 device, RawHidDeviceInfo* out)
{
    return pad_device_info(device, out);
}

i32 SdlOs::raw_input_preparsed_data(u64 device, void* buffer, u32* size)
{
    return pad_preparsed_data(device, buffer, size);
}

// This and the next four calls work from the preparsed data alone, so they need no device handle.
bool SdlOs::hid_caps(const void* preparsed, u32 size, HidCaps* out)
{
    return pad_hid_caps(preparsed, size, out);
}

bool SdlOs::hid_button_caps(const void* preparsed, u32 size, HidButtonCaps* out, u32* count)
{
    return pad_hid_button_caps(preparsed, size, out, count);
}

bool SdlOs::hid_value_caps(const void* preparsed, u32 size, HidValueCaps* out, u32* count)
{
    return pad_hid_value_caps(preparsed, size, out, count);
}

bool SdlOs::hid_usages(u16 page, const void* preparsed, u32 size, const u8* report, u32 length, u16* out, u32* count)
{
    return pad_hid_usages(page, preparsed, size, report, length, out, count);
}

bool SdlOs::hid_usage_value(u16 page, u16 usage, const void* preparsed, u32 size, const u8* report, u32 length,
                            u32* value)
{
    return pad_hid_usage_value(page, usage, preparsed, size, report, length, value);
}

i64 SdlOs::device_path_open(const char* path, bool share)
{
    (void)share;
    // Only pad names match, so the mouse's name gives -1.
    return pad_open(path);
}

bool SdlOs::device_path_write(i64 file, const void* data, u32 size, u32* written)
{
    return pad_write(file, data, size, written);
}

// Nothing to release: opening only looked up a position, and the controller stays open in the pad
// table.
void SdlOs::device_path_close(i64 file)
{
    (void)file;
}

u32 SdlOs::digitizer_flags()
{
    if (!sdl_video_up())
        return 0;
    u32 flags = 0;
    const int n = SDL_GetNumTouchDevices();
    for (int i = 0; i < n; ++i) {
        const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(SDL_GetTouchDevice(i));
        if (type == SDL_TOUCH_DEVICE_DIRECT)
            flags |= NID_INTEGRATED_TOUCH;
        else if (type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE)
            flags |= NID_EXTERNAL_TOUCH;
    }
    // The ready and multiple-input bits are added only when a touch device was found, so 0 keeps
    // meaning no touch. Relative touch pads set nothing.
    if (flags != 0)
        flags |= NID_MULTI_INPUT | NID_READY;
    return flags;
}

bool SdlOs::register_touch_window(void* window)
{
    (void)window;
    // One flag serves all windows, so the latest register or unregister call decides for every one
    // of them.
    sdl_input_state().touch_registered = true;
    return true;
}

bool SdlOs::unregister_touch_window(void* window)
{
    (void)window;
    sdl_input_state().touch_registered = false;
    return true;
}

bool SdlOs::touch_input_info(u32 handle, u32 count, TouchInput* out)
{
    SdlInputState& s = sdl_input_state();
    const u32 slot = handle % SdlInputState::RingSize;
    if (handle == 0 || s.touch_handle[slot] != handle || out == nullptr)
        return false;
    // Every message of the layer holds one point.
    if (count != 1)
        return false;
    // Copying leaves the slot in place; the record can be read again until
    // close_touch_input_handle or a newer touch takes it.
    out[0] = s.touch[slot];
    return true;
}

void SdlOs::close_touch_input_handle(u32 handle)
{
    SdlInputState& s = sdl_input_state();
    const u32 slot = handle % SdlInputState::RingSize;
    // The comparison keeps a late close from wiping a newer touch that now uses the same slot.
    // Zero marks the slot empty, which is why handle 0 is refused throughout.
    if (handle != 0 && s.touch_handle[slot] == handle)
        s.touch_handle[slot] = 0;
}

} // namespace sdl
} // namespace tarnel::input
