/*
 * Turns SDL input events into Windows-style messages and hands them to a caller's sink.
 * handle_event unpacks an SDL event into a plain record and passes it to the matching feed
 * function, which updates the shared SdlInputState and emits through sdl_emit. Mouse events can
 * take three routes: the DirectInput device, a raw-input record and a legacy message. Raw-input
 * and touch data do not fit in a message, so they are stored in rings first and the message
 * carries a handle. Registrations in the shared state decide which of these routes are open.
 */
#include "Platform/sdl/input_SdlEvents.h"

#include "Core/log/Log.h"
#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "Platform/sdl/input_SdlGamepads.h"
#include "Platform/sdl/input_SdlOs.h"
#include "Platform/sdl/input_SdlState.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>

namespace tarnel::input::sdl {

// The header repeats these SDL values so that its users need not include SDL; the build stops here
// if they ever differ.
static_assert(ModShift == KMOD_SHIFT && ModCtrl == KMOD_CTRL && ModAlt == KMOD_ALT, "SDL modifier bits");
static_assert(ButtonLeft == SDL_BUTTON_LEFT && ButtonMiddle == SDL_BUTTON_MIDDLE && ButtonRight == SDL_BUTTON_RIGHT &&
                  ButtonX1 == SDL_BUTTON_X1 && ButtonX2 == SDL_BUTTON_X2,
              "SDL mouse buttons");
static_assert(TouchMouseId == SDL_TOUCH_MOUSEID, "SDL touch mouse id");
// The finger loops run to MaxFingers, so the table must have exactly that many entries.
static_assert(MaxFingers == sizeof(SdlInputState::fingers) / sizeof(SdlInputState::fingers[0]), "finger table");

namespace {

constexpr const char* kSdlInputChannel = "SdlInput";

struct SdlKeyMapEntry {
    SDL_Scancode scancode;
    u32 vk;
};

// The one scancode-to-VK table: modifiers by side; messages fold them to VK_SHIFT, VK_CONTROL
// and VK_MENU as Windows does.
const SdlKeyMapEntry kSdlKeyMap[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_NONUSHASH, VK_OEM_5}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL}, {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_HOME, VK_HOME}, {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE}, {SDL_SCANCODE_END, VK_END}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDL_SCANCODE_LEFT, VK_LEFT}, {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL}, {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1}, {SDL_SCANCODE_KP_2, VK_NUMPAD2}, {SDL_SCANCODE_KP_3, VK_NUMPAD3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4}, {SDL_SCANCODE_KP_5, VK_NUMPAD5}, {SDL_SCANCODE_KP_6, VK_NUMPAD6},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7}, {SDL_SCANCODE_KP_8, VK_NUMPAD8}, {SDL_SCANCODE_KP_9, VK_NUMPAD9},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102}, {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL}, {SDL_SCANCODE_LSHIFT, VK_LSHIFT}, {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_LGUI, VK_LWIN}, {SDL_SCANCODE_RCTRL, VK_RCONTROL}, {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_RALT, VK_RMENU}, {SDL_SCANCODE_RGUI, VK_RWIN}, {SDL_SCANCODE_MUTE, VK_VOLUME_MUTE},
    {SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP}, {SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN},
    {SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK}, {SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK},
    {SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP}, {SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE},
};

// Joins the left and right codes of a modifier into the one that key messages carry; other codes
// pass through unchanged.
u32 sdl_fold_modifier_vk(u32 vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// Delivers one message synchronously. The extra information is valid just while the sink runs, and
// the previous value is put back afterwards, so a sink that feeds another event gets its own value
// back when the inner call returns.
void sdl_emit(MessageSink sink, void* user, u32 message, u32 wparam, i32 lparam, u32 extra_info)
{
    if (sink == nullptr)
        return;
    SdlInputState& s = sdl_input_state();
    const u32 saved = s.extra_info;
    s.extra_info = extra_info;
    sink(message, wparam, lparam, user);
    s.extra_info = saved;
}

u32 sdl_mouse_key_state(u32 sdl_state)
{
    u32 mk = 0;
    if (sdl_state & SDL_BUTTON_LMASK) mk |= MK_LBUTTON;
    if (sdl_state & SDL_BUTTON_RMASK) mk |= MK_RBUTTON;
    if (sdl_state & SDL_BUTTON_MMASK) mk |= MK_MBUTTON;
    if (sdl_state & SDL_BUTTON_X1MASK) mk |= MK_XBUTTON1;
    if (sdl_state & SDL_BUTTON_X2MASK) mk |= MK_XBUTTON2;
    return mk;
}

u32 sdl_mouse_extra_info(u32 which)
{
    // The signature lets a receiver tell mouse events that SDL made from touch from those of a
    // real mouse.
    return which == SDL_TOUCH_MOUSEID ? MI_WP_SIGNATURE : 0;
}

// The legacy mouse messages are made only while neither the exclusive system mouse nor raw
// mouse input without legacy messages takes the mouse.
bool sdl_legacy_mouse_messages()
{
    const SdlInputState& s = sdl_input_state();
    if (s.raw_mouse_registered && s.raw_mouse_no_legacy)
        return false;
    // A system mouse acquired without exclusive access leaves the legacy messages on, as does raw
    // input registered without the no-legacy flag.
    return !(s.sys_mouse != nullptr && s.sys_mouse->is_acquired() && s.sys_mouse->is_exclusive());
}

void sdl_emit_raw_mouse(MessageSink sink, void* user, const RawMouse& m, u32 extra_info)
{
    SdlInputState& s = sdl_input_state();
    if (!s.raw_mouse_registered)
        return;
    // Handle 0 marks an empty ring slot, so the counter skips it: after 0xFFFFFFFF comes 1. Mouse
    // and controller records share this counter and ring.
    const u32 handle = s.next_raw_handle++;
    if (s.next_raw_handle == 0)
        s.next_raw_handle = 1;
    const u32 slot = handle % SdlInputState::RingSize;
    RawInput& r = s.raw[slot];
    r.header = RawInputHeader{RIM_TYPEMOUSE, u32(sizeof(RawInput)), SdlOs::MouseDevice, 0};
    r.mouse = m;
    // The full handle is kept beside the record because RingSize later records reuse the slot;
    // comparing it tells an overwritten record from a live one. Both are written before the
    // message goes out, so the sink can look the record up during the call.
    s.raw_handle[slot] = handle;
    sdl_emit(sink, user, WM_INPUT, 0, i32(handle), extra_info);
}

// The controller's current report as one WM_INPUT of its HID device.
void sdl_emit_pad_report(MessageSink sink, void* user, u64 device)
{
    SdlInputState& s = sdl_input_state();
    if (!s.raw_pads_registered)
        return;
    u8 report[PadReportSize];
    // With no report to send, the function leaves before taking a handle, so no slot is
    // overwritten.
    if (!pad_report(device, report))
        return;
    const u32 handle = s.next_raw_handle++;
    if (s.next_raw_handle == 0)
        s.next_raw_handle = 1;
    const u32 slot = handle % SdlInputState::RingSize;
    RawInput& r = s.raw[slot];
    // The size runs from the start of RawInput to the end of the report bytes, so it is worked out
    // from the offsets of the HID part and not from the size of the whole union.
    const u32 size = u32(offsetof(RawInput, hid) + offsetof(RawHid, raw_data)) + PadReportSize;
    r.header = RawInputHeader{RIM_TYPEHID, size, device, 0};
    r.hid.size_hid = PadReportSize;
    r.hid.count = 1;
    std::memcpy(r.hid.raw_data, report, PadReportSize);
    s.raw_handle[slot] = handle;
    sdl_emit(sink, user, WM_INPUT, 0, i32(handle), 0);
}

// Index of the button in the DirectInput mouse format (0 left, 1 right, 2 middle, 3 X1), or -1.
i32 sdl_di_button(u8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

// The small id of a finger: the one it holds, else the lowest free one; -1 when all are taken.
i32 sdl_finger_id(i64 touch_id, i64 finger_id, bool take)
{
    SdlInputState& s = sdl_input_state();
    // The search for a held id comes first, so a finger that is already known keeps its id through
    // motion and release, and a repeated down event does not take a second one.
    for (u32 i = 0; i < MaxFingers; ++i)
        if (s.fingers[i].used && s.fingers[i].touch_id == touch_id && s.fingers[i].finger_id == finger_id)
            return i32(i);
    if (!take)
        return -1;
    // Lowest free entry first: with ids 0 and 1 held, lifting 0 makes the next new finger 0 again.
    for (u32 i = 0; i < MaxFingers; ++i) {
        if (!s.fingers[i].used) {
            s.fingers[i] = SdlInputState::Finger{touch_id, finger_id, 1};
            return i32(i);
        }
    }
    return -1;
}

// Reads one code point and moves p past the bytes it used. The caller must check that p is not at
// the terminator. Malformed input gives the replacement character 0xFFFD and reading goes on from
// there.
u32 sdl_utf8_next(const u8*& p)
{
    const u32 c = *p++;
    if (c < 0x80)
        return c;
    u32 extra = 0, cp = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return 0xFFFD;
    // Each further byte adds six bits: C3 A9 starts with 3 and ends as (3 << 6) | 0x29 = 0xE9. A
    // byte that does not continue the sequence is left unread, so a text cut short never carries p
    // past its terminating zero.
    for (u32 i = 0; i < extra; ++i) {
        if ((*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

} // namespace

void attach_window(SDL_Window* window)
{
    sdl_input_state().window = window;
}

u32 vk_from_scancode(i32 scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return VK_A + u32(scancode - SDL_SCANCODE_A);
    // SDL places 0 after 9 while the virtual-key codes start at 0, so the digits 1 to 9 are
    // shifted as a group and 0 is handled alone. SDL_SCANCODE_5 gives VK_0 + 1 + 4.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return VK_0 + 1 + u32(scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0)
        return VK_0;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return VK_F1 + u32(scancode - SDL_SCANCODE_F1);
    // SDL's scancodes for F13 to F24 do not follow directly on F12, which is why the function keys
    // need two ranges.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return VK_F13 + u32(scancode - SDL_SCANCODE_F13);
    for (const SdlKeyMapEntry& e : kSdlKeyMap)
        if (e.scancode == scancode)
            return e.vk;
    return 0;
}

namespace {
bool g_scripted_keys[SDL_NUM_SCANCODES] = {};
}

void set_scripted_key(i32 scancode, bool down)
{
    // Scancode 0 is SDL's unknown key, so it is refused along with values past the end of the
    // table.
    if (scancode > 0 && scancode < SDL_NUM_SCANCODES)
        g_scripted_keys[scancode] = down;
}

void set_message_time(u32 ms) { sdl_input_state().message_time = ms; }

u32 message_time() { return sdl_input_state().message_time; }

bool scripted_key_down(i32 scancode) { return scancode > 0 && scancode < SDL_NUM_SCANCODES && g_scripted_keys[scancode]; }

// Reverses vk_from_scancode with the same ranges and table, so a change to one mapping must be
// made in both functions.
i32 scancode_from_vk(u32 vk)
{
    if (vk >= VK_A && vk <= VK_A + 25)
        return SDL_SCANCODE_A + i32(vk - VK_A);
    if (vk == VK_0)
        return SDL_SCANCODE_0;
    if (vk >= VK_0 + 1 && vk <= VK_0 + 9)
        return SDL_SCANCODE_1 + i32(vk - VK_0 - 1);
    if (vk >= VK_F1 && vk <= VK_F12)
        return SDL_SCANCODE_F1 + i32(vk - VK_F1);
    if (vk >= VK_F13 && vk <= VK_F24)
        return SDL_SCANCODE_F13 + i32(vk - VK_F13);
    // Two codes occur twice in the table and the first entry wins: VK_RETURN gives the main Enter
    // key, not the keypad's, and VK_OEM_5 gives the backslash key. The side-less modifier codes
    // are not in the table and give SDL_SCANCODE_UNKNOWN.
    for (const SdlKeyMapEntry& e : kSdlKeyMap)
        if (e.vk == vk)
            return e.scancode;
    return SDL_SCANCODE_UNKNOWN;
}

void feed_key(const KeyEvent& e, MessageSink sink, void* user)
{
    const u32 side_vk = vk_from_scancode(e.scancode);
    // A key without a virtual-key code produces no message.
    if (side_vk == 0)
        return;
    const u32 vk = sdl_fold_modifier_vk(side_vk);
    // The Alt key itself counts even when the modifier bits do not show it, as can happen on its
    // release.
    const bool alt = (e.mod & ModAlt) != 0 || vk == VK_MENU;
    const bool ctrl = (e.mod & ModCtrl) != 0;
    // Ctrl together with Alt makes an ordinary key message, though the context bit below is still
    // set. F10 is a system key with or without modifiers.
    const bool system_key = vk == VK_F10 || (alt && !ctrl);

    u32 lparam = 1; // repeat count
    if (alt)
        lparam |= 1u << 29;
    // A release reports both that the key was down and that it is going up; an auto-repeated press
    // reports just the former. A first press of F4 with Alt held gives 1 | 1 << 29 = 0x20000001.
    if (!e.down)
        lparam |= KEY_LPARAM_PREVIOUS_DOWN | KEY_LPARAM_TRANSITION_UP;
    else if (e.repeat)
        lparam |= KEY_LPARAM_PREVIOUS_DOWN;

    const u32 message = e.down ? (system_key ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system_key ? WM_SYSKEYUP : WM_KEYUP);
    sdl_emit(sink, user, message, vk, i32(lparam), 0);

    // The control characters a Windows keyboard types; text input brings the rest.
    if (e.down && !alt && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
        sdl_emit(sink, user, WM_CHAR, vk, i32(lparam), 0);
}

void feed_text(const char* utf8, MessageSink sink, void* user)
{
    if (utf8 == nullptr)
        return;
    const u8* p = reinterpret_cast<const u8*>(utf8);
    while (*p != 0) {
        u32 cp = sdl_utf8_next(p);
        // Code points above 0xFFFF need two UTF-16 units, sent high half first. For 0x1F600 the
        // remainder is 0xF600, which splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            sdl_emit(sink, user, WM_CHAR, 0xD800u + (cp >> 10), 1, 0);
            sdl_emit(sink, user, WM_CHAR, 0xDC00u + (cp & 0x3FFu), 1, 0);
        } else {
            sdl_emit(sink, user, WM_CHAR, cp, 1, 0);
        }
    }
}

void feed_mouse_motion(const MouseMotionEvent& e, MessageSink sink, void* user)
{
    SdlInputState& s = sdl_input_state();
    // Mouse events that SDL made from touch are kept from the DirectInput device. The movement is
    // recorded twice, as buffered records and as immediate state, because a host may read either.
    if (s.sys_mouse != nullptr && s.sys_mouse->is_acquired() && e.which != SDL_TOUCH_MOUSEID) {
        // Each axis that moved gets its own record with the event's timestamp, so a diagonal move
        // makes two. Negative steps are stored as their 32-bit pattern: -3 becomes 0xFFFFFFFD.
        if (e.xrel != 0)
            s.sys_mouse->add_record(DIMOFS_X, u32(e.xrel), e.timestamp);
        if (e.yrel != 0)
            s.sys_mouse->add_record(DIMOFS_Y, u32(e.yrel), e.timestamp);
        s.sys_mouse->add_motion(e.xrel, e.yrel, 0);
    }
    const u32 extra = sdl_mouse_extra_info(e.which);
    if (e.which != SDL_TOUCH_MOUSEID) {
        RawMouse m{};
        m.last_x = e.xrel;
        m.last_y = e.yrel;
        sdl_emit_raw_mouse(sink, user, m, extra);
    }
    // Touch-made motion can still arrive here as a legacy message, carrying the signature in its
    // extra information.
    if (sdl_legacy_mouse_messages())
        sdl_emit(sink, user, WM_MOUSEMOVE, sdl_mouse_key_state(e.state), MAKELPARAM(e.x, e.y), extra);
}

void feed_mouse_button(const MouseButtonEvent& e, MessageSink sink, void* user)
{
    SdlInputState& s = sdl_input_state();
    const i32 di_button = sdl_di_button(e.button);
    // Buttons with no place in the DirectInput format have index -1 and must not reach the
    // unsigned offset arithmetic below.
    if (s.sys_mouse != nullptr && s.sys_mouse->is_acquired() && e.which != SDL_TOUCH_MOUSEID && di_button >= 0) {
        s.sys_mouse->add_record(DIMOFS_BUTTON0 + u32(di_button), e.down ? 0x80u : 0u, e.timestamp);
        s.sys_mouse->set_button(u32(di_button), e.down);
    }
    const u32 extra = sdl_mouse_extra_info(e.which);
    u16 raw_flag = 0;
    u32 message = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        raw_flag = e.down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
        message = e.down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        raw_flag = e.down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
        message = e.down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        raw_flag = e.down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
        message = e.down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    default: return;
    }
    if (e.which != SDL_TOUCH_MOUSEID) {
        RawMouse m{};
        m.button_flags = raw_flag;
        sdl_emit_raw_mouse(sink, user, m, extra);
    }
    // Unlike a motion event, the button record carries no mask of held buttons, so SDL is asked
    // for the current one.
    if (sdl_legacy_mouse_messages())
        sdl_emit(sink, user, message, sdl_mouse_key_state(SDL_GetMouseState(nullptr, nullptr)), MAKELPARAM(e.x, e.y),
                 extra);
}

void feed_mouse_wheel(const MouseWheelEvent& e, MessageSink sink, void* user)
{
    // SDL reports a flipped wheel with the sign reversed; negating it restores the usual
    // direction. Purely horizontal scrolling has y at 0 and ends here.
    const i32 steps = e.flipped ? -e.y : e.y;
    if (steps == 0)
        return;
    SdlInputState& s = sdl_input_state();
    // One notch is WHEEL_DELTA, 120 on Windows, so two notches towards the user give -240.
    const i32 delta = steps * WHEEL_DELTA;
    if (s.sys_mouse != nullptr && s.sys_mouse->is_acquired() && e.which != SDL_TOUCH_MOUSEID) {
        s.sys_mouse->add_record(DIMOFS_Z, u32(delta), e.timestamp);
        s.sys_mouse->add_motion(0, 0, delta);
    }
    const u32 extra = sdl_mouse_extra_info(e.which);
    if (e.which != SDL_TOUCH_MOUSEID) {
        RawMouse m{};
        m.button_flags = RI_MOUSE_WHEEL;
        // The signed delta is carried in an unsigned 16-bit field: -120 is stored as 0xFF88.
        m.button_data = u16(i16(delta));
        sdl_emit_raw_mouse(sink, user, m, extra);
    }
    if (sdl_legacy_mouse_messages()) {
        i32 x = 0, y = 0;
        // Wheel messages carry screen coordinates, while the motion and button messages above use
        // the window coordinates from the event.
        SDL_GetGlobalMouseState(&x, &y);
        const u32 wparam = MAKEWPARAM(sdl_mouse_key_state(SDL_GetMouseState(nullptr, nullptr)), u32(delta));
        sdl_emit(sink, user, WM_MOUSEWHEEL, wparam, MAKELPARAM(x, y), extra);
    }
}

void feed_finger(const FingerEvent& e, MessageSink sink, void* user)
{
    SdlInputState& s = sdl_input_state();
    // Without a touch registration no id is taken and no record is written.
    if (!s.touch_registered)
        return;
    const i32 id = sdl_finger_id(e.touch_id, e.finger_id, true);
    if (id < 0) {
        log::warning(kSdlInputChannel, "more than %u fingers down, ignoring a finger\n", MaxFingers);
        return;
    }
    i32 width = 0, height = 0, left = 0, top = 0;
    SDL_Window* w = sdl_input_window();
    if (w != nullptr) {
        SDL_GetWindowSize(w, &width, &height);
        SDL_GetWindowPosition(w, &left, &top);
    }
    // Without a usable window size, a 640 by 480 area stands in, so the fractions still map to
    // pixels.
    if (width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
    TouchInput t{};
    // Touch positions are in hundredths of a screen pixel. A window at left 100 with width 800 and
    // e.x of 0.25 gives (100 + 200) * 100 = 30000.
    t.x = i32((float(left) + e.x * float(width)) * 100.0f);
    t.y = i32((float(top) + e.y * float(height)) * 100.0f);
    t.id = u32(id);
    t.flags = e.kind == FingerKind::down ? TOUCHEVENTF_DOWN : e.kind == FingerKind::up ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE;
    t.time = e.timestamp;
    // The record already holds the id, so it can be freed before the message goes out; the
    // receiver still sees which finger was lifted.
    if (e.kind == FingerKind::up)
        s.fingers[id].used = 0;

    // Touch records have a counter and ring of their own, with the same rules as raw input: 0 is
    // never issued, and the record is stored before the sink is called.
    const u32 handle = s.next_touch_handle++;
    if (s.next_touch_handle == 0)
        s.next_touch_handle = 1;
    const u32 slot = handle % SdlInputState::RingSize;
    s.touch[slot] = t;
    s.touch_handle[slot] = handle;
    // The wparam is the number of touch points, here one, and the lparam is the handle of the
    // stored record.
    sdl_emit(sink, user, WM_TOUCH, 1, i32(handle), 0);
}

void feed_pad_changed(u64 device, MessageSink sink, void* user)
{
    sdl_emit_pad_report(sink, user, device);
}

void feed_focus_lost()
{
    SdlInputState& s = sdl_input_state();
    // The device ignores the call when it is not acquired, so repeated focus losses do no harm.
    if (s.sys_mouse != nullptr)
        s.sys_mouse->lose();
}

// The result tells whether the event kind belongs to this layer, not whether a message came out:
// an unmapped key or an unregistered touch still returns true.
bool handle_event(const SDL_Event& event, MessageSink sink, void* user)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_KeyboardEvent& k = event.key;
        feed_key(KeyEvent{k.timestamp, k.state == SDL_PRESSED, k.repeat != 0, i32(k.keysym.scancode), k.keysym.mod}, sink,
                 user);
        return true;
    }
    case SDL_TEXTINPUT: feed_text(event.text.text, sink, user); return true;
    case SDL_MOUSEMOTION: {
        const SDL_MouseMotionEvent& m = event.motion;
        feed_mouse_motion(MouseMotionEvent{m.timestamp, m.which, m.state, m.x, m.y, m.xrel, m.yrel}, sink, user);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& b = event.button;
        feed_mouse_button(MouseButtonEvent{b.timestamp, b.which, b.button, b.state == SDL_PRESSED, b.x, b.y}, sink, user);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        const SDL_MouseWheelEvent& w = event.wheel;
        feed_mouse_wheel(MouseWheelEvent{w.timestamp, w.which, w.x, w.y, w.direction == SDL_MOUSEWHEEL_FLIPPED}, sink,
                         user);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        const SDL_TouchFingerEvent& f = event.tfinger;
        const FingerKind kind = event.type == SDL_FINGERDOWN ? FingerKind::down
                                : event.type == SDL_FINGERUP ? FingerKind::up
                                                             : FingerKind::motion;
        feed_finger(FingerEvent{kind, f.timestamp, i64(f.touchId), i64(f.fingerId), f.x, f.y}, sink, user);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // Adding PadDeviceBase to SDL's controller id gives the device id used in raw input. The
        // report is read afresh for each event, so the button or axis value in the event itself is
        // not needed.
        feed_pad_changed(u64(event.cbutton.which) + PadDeviceBase, sink, user);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        feed_pad_changed(u64(event.caxis.which) + PadDeviceBase, sink, user);
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            feed_focus_lost();
        // Focus loss is acted on but still returned as not handled, so the caller can process the
        // window event too.
        return false;
    default: return false;
    }
}

// Has the shape of a MessageSink so that it can be passed straight to handle_event or a feed
// function; it needs no user data.
void dispatch_to_hooks(u32 message, u32 wparam, i32 lparam, void* user)
{
    (void)user;
    core::dispatch_window_message(message, wparam, lparam);
}

void reset_layer()
{
    // Zero handles mark the ring slots as empty. The handle counters are left running, so a handle
    // kept from before the reset does not match the next new record. The attached window and the
    // system mouse also stay as they are.
    SdlInputState& s = sdl_input_state();
    for (u32 i = 0; i < SdlInputState::RingSize; ++i) {
        s.raw_handle[i] = 0;
        s.touch_handle[i] = 0;
    }
    for (SdlInputState::Finger& f : s.fingers)
        f.used = 0;
    s.raw_mouse_registered = false;
    s.raw_mouse_no_legacy = false;
    s.touch_registered = false;
    s.raw_pads_registered = false;
    s.extra_info = 0;
    s.message_time = 0;
}

} // namespace tarnel::input::sdl
