// Window messages in the shape the engine consumes them: message ids, virtual-key codes and
// the packing of wparam and lparam, with the numeric values of the Windows API.
//
// Contract: the platform layer translates its own events into these (message, wparam, lparam)
// triples; every other part of the program reads them only through the names below. Pointer
// positions travel as lparam = x | y << 16 (signed 16-bit halves); key messages carry the VK
// code in wparam and the repeat count, scan code and transition bits in lparam; WM_CHAR carries
// one UTF-16 unit in wparam. Constants only; any thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel {

// ---- Message ids
inline constexpr u32 WM_NULL = 0x0000;
inline constexpr u32 WM_CREATE = 0x0001;
inline constexpr u32 WM_DESTROY = 0x0002;
inline constexpr u32 WM_MOVE = 0x0003;
inline constexpr u32 WM_SIZE = 0x0005;
inline constexpr u32 WM_ACTIVATE = 0x0006;
inline constexpr u32 WM_SETFOCUS = 0x0007;
inline constexpr u32 WM_KILLFOCUS = 0x0008;
inline constexpr u32 WM_ENABLE = 0x000A;
inline constexpr u32 WM_SETTEXT = 0x000C;
inline constexpr u32 WM_PAINT = 0x000F;
inline constexpr u32 WM_CLOSE = 0x0010;
inline constexpr u32 WM_QUIT = 0x0012;
inline constexpr u32 WM_ERASEBKGND = 0x0014;
inline constexpr u32 WM_SHOWWINDOW = 0x0018;
inline constexpr u32 WM_ACTIVATEAPP = 0x001C;
inline constexpr u32 WM_SETCURSOR = 0x0020;
inline constexpr u32 WM_GETMINMAXINFO = 0x0024;
inline constexpr u32 WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr u32 WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr u32 WM_DISPLAYCHANGE = 0x007E;
inline constexpr u32 WM_NCDESTROY = 0x0082;
inline constexpr u32 WM_INPUT = 0x00FF;
inline constexpr u32 WM_KEYDOWN = 0x0100;
inline constexpr u32 WM_KEYUP = 0x0101;
inline constexpr u32 WM_CHAR = 0x0102;
inline constexpr u32 WM_DEADCHAR = 0x0103;
inline constexpr u32 WM_SYSKEYDOWN = 0x0104;
inline constexpr u32 WM_SYSKEYUP = 0x0105;
inline constexpr u32 WM_SYSCHAR = 0x0106;
inline constexpr u32 WM_UNICHAR = 0x0109;
inline constexpr u32 WM_COMMAND = 0x0111;
inline constexpr u32 WM_SYSCOMMAND = 0x0112;
inline constexpr u32 WM_TIMER = 0x0113;
inline constexpr u32 WM_MOUSEMOVE = 0x0200;
inline constexpr u32 WM_LBUTTONDOWN = 0x0201;
inline constexpr u32 WM_LBUTTONUP = 0x0202;
inline constexpr u32 WM_LBUTTONDBLCLK = 0x0203;
inline constexpr u32 WM_RBUTTONDOWN = 0x0204;
inline constexpr u32 WM_RBUTTONUP = 0x0205;
inline constexpr u32 WM_RBUTTONDBLCLK = 0x0206;
inline constexpr u32 WM_MBUTTONDOWN = 0x0207;
inline constexpr u32 WM_MBUTTONUP = 0x0208;
inline constexpr u32 WM_MBUTTONDBLCLK = 0x0209;
inline constexpr u32 WM_MOUSEWHEEL = 0x020A;
inline constexpr u32 WM_XBUTTONDOWN = 0x020B;
inline constexpr u32 WM_XBUTTONUP = 0x020C;
inline constexpr u32 WM_XBUTTONDBLCLK = 0x020D;
inline constexpr u32 WM_MOUSEHWHEEL = 0x020E;
inline constexpr u32 WM_SIZING = 0x0214;
inline constexpr u32 WM_CAPTURECHANGED = 0x0215;
inline constexpr u32 WM_MOVING = 0x0216;
inline constexpr u32 WM_ENTERSIZEMOVE = 0x0231;
inline constexpr u32 WM_EXITSIZEMOVE = 0x0232;
inline constexpr u32 WM_TOUCH = 0x0240;
inline constexpr u32 WM_MOUSELEAVE = 0x02A3;
inline constexpr u32 WM_DPICHANGED = 0x02E0;
inline constexpr u32 WM_USER = 0x0400;
inline constexpr u32 WM_APP = 0x8000;

// ---- wparam of WM_ACTIVATE (low word) and WM_SIZE
inline constexpr u32 WA_INACTIVE = 0;
inline constexpr u32 WA_ACTIVE = 1;
inline constexpr u32 WA_CLICKACTIVE = 2;
inline constexpr u32 SIZE_RESTORED = 0;
inline constexpr u32 SIZE_MINIMIZED = 1;
inline constexpr u32 SIZE_MAXIMIZED = 2;

// ---- wparam of the mouse messages: buttons and modifier keys held
inline constexpr u32 MK_LBUTTON = 0x0001;
inline constexpr u32 MK_RBUTTON = 0x0002;
inline constexpr u32 MK_SHIFT = 0x0004;
inline constexpr u32 MK_CONTROL = 0x0008;
inline constexpr u32 MK_MBUTTON = 0x0010;
inline constexpr u32 MK_XBUTTON1 = 0x0020;
inline constexpr u32 MK_XBUTTON2 = 0x0040;
// One notch of a wheel, in the high word of WM_MOUSEWHEEL's wparam.
inline constexpr i32 WHEEL_DELTA = 120;

// ---- lparam of WM_KEYDOWN / WM_KEYUP
inline constexpr u32 KEY_LPARAM_REPEAT_MASK = 0x0000FFFFu; // repeat count
inline constexpr u32 KEY_LPARAM_SCANCODE_SHIFT = 16;       // bits 16-23
inline constexpr u32 KEY_LPARAM_EXTENDED = 1u << 24;
inline constexpr u32 KEY_LPARAM_PREVIOUS_DOWN = 1u << 30; // the key was down before (a repeat)
inline constexpr u32 KEY_LPARAM_TRANSITION_UP = 1u << 31; // set for a release

// ---- Touch input flags
inline constexpr u32 TOUCHEVENTF_MOVE = 0x0001;
inline constexpr u32 TOUCHEVENTF_DOWN = 0x0002;
inline constexpr u32 TOUCHEVENTF_UP = 0x0004;
inline constexpr u32 TOUCHEVENTF_PRIMARY = 0x0010;

// ---- Packing
constexpr u32 LOWORD(u32 v)
{
    return v & 0xFFFFu;
}
constexpr u32 HIWORD(u32 v)
{
    return (v >> 16) & 0xFFFFu;
}
constexpr i32 MAKELPARAM(i32 lo, i32 hi)
{
    return i32((u32(lo) & 0xFFFFu) | (u32(hi) & 0xFFFFu) << 16);
}
constexpr u32 MAKEWPARAM(u32 lo, u32 hi)
{
    return (lo & 0xFFFFu) | (hi & 0xFFFFu) << 16;
}
// Signed client coordinates of a pointer message.
constexpr i32 GET_X_LPARAM(i32 lp)
{
    return i32(i16(u32(lp) & 0xFFFFu));
}
constexpr i32 GET_Y_LPARAM(i32 lp)
{
    return i32(i16((u32(lp) >> 16) & 0xFFFFu));
}
// Signed wheel movement of WM_MOUSEWHEEL, in multiples of WHEEL_DELTA.
constexpr i32 GET_WHEEL_DELTA_WPARAM(u32 wp)
{
    return i32(i16(HIWORD(wp)));
}
constexpr u32 GET_KEYSTATE_WPARAM(u32 wp)
{
    return LOWORD(wp);
}

// ---- Virtual-key codes (letters and digits are their upper-case ASCII codes)
inline constexpr u32 VK_LBUTTON = 0x01;
inline constexpr u32 VK_RBUTTON = 0x02;
inline constexpr u32 VK_CANCEL = 0x03;
inline constexpr u32 VK_MBUTTON = 0x04;
inline constexpr u32 VK_XBUTTON1 = 0x05;
inline constexpr u32 VK_XBUTTON2 = 0x06;
inline constexpr u32 VK_BACK = 0x08;
inline constexpr u32 VK_TAB = 0x09;
inline constexpr u32 VK_CLEAR = 0x0C;
inline constexpr u32 VK_RETURN = 0x0D;
inline constexpr u32 VK_SHIFT = 0x10;
inline constexpr u32 VK_CONTROL = 0x11;
inline constexpr u32 VK_MENU = 0x12;
inline constexpr u32 VK_PAUSE = 0x13;
inline constexpr u32 VK_CAPITAL = 0x14;
inline constexpr u32 VK_ESCAPE = 0x1B;
inline constexpr u32 VK_SPACE = 0x20;
inline constexpr u32 VK_PRIOR = 0x21;
inline constexpr u32 VK_NEXT = 0x22;
inline constexpr u32 VK_END = 0x23;
inline constexpr u32 VK_HOME = 0x24;
inline constexpr u32 VK_LEFT = 0x25;
inline constexpr u32 VK_UP = 0x26;
inline constexpr u32 VK_RIGHT = 0x27;
inline constexpr u32 VK_DOWN = 0x28;
inline constexpr u32 VK_SELECT = 0x29;
inline constexpr u32 VK_PRINT = 0x2A;
inline constexpr u32 VK_EXECUTE = 0x2B;
inline constexpr u32 VK_SNAPSHOT = 0x2C;
inline constexpr u32 VK_INSERT = 0x2D;
inline constexpr u32 VK_DELETE = 0x2E;
inline constexpr u32 VK_HELP = 0x2F;
inline constexpr u32 VK_0 = 0x30; // '0' .. '9' = 0x30 .. 0x39
inline constexpr u32 VK_A = 0x41; // 'A' .. 'Z' = 0x41 .. 0x5A
inline constexpr u32 VK_LWIN = 0x5B;
inline constexpr u32 VK_RWIN = 0x5C;
inline constexpr u32 VK_APPS = 0x5D;
inline constexpr u32 VK_SLEEP = 0x5F;
inline constexpr u32 VK_NUMPAD0 = 0x60; // .. VK_NUMPAD9 = 0x69
inline constexpr u32 VK_NUMPAD1 = 0x61;
inline constexpr u32 VK_NUMPAD2 = 0x62;
inline constexpr u32 VK_NUMPAD3 = 0x63;
inline constexpr u32 VK_NUMPAD4 = 0x64;
inline constexpr u32 VK_NUMPAD5 = 0x65;
inline constexpr u32 VK_NUMPAD6 = 0x66;
inline constexpr u32 VK_NUMPAD7 = 0x67;
inline constexpr u32 VK_NUMPAD8 = 0x68;
inline constexpr u32 VK_NUMPAD9 = 0x69;
inline constexpr u32 VK_MULTIPLY = 0x6A;
inline constexpr u32 VK_ADD = 0x6B;
inline constexpr u32 VK_SEPARATOR = 0x6C;
inline constexpr u32 VK_SUBTRACT = 0x6D;
inline constexpr u32 VK_DECIMAL = 0x6E;
inline constexpr u32 VK_DIVIDE = 0x6F;
inline constexpr u32 VK_F1 = 0x70; // .. VK_F24 = 0x87
inline constexpr u32 VK_F2 = 0x71;
inline constexpr u32 VK_F3 = 0x72;
inline constexpr u32 VK_F4 = 0x73;
inline constexpr u32 VK_F5 = 0x74;
inline constexpr u32 VK_F6 = 0x75;
inline constexpr u32 VK_F7 = 0x76;
inline constexpr u32 VK_F8 = 0x77;
inline constexpr u32 VK_F9 = 0x78;
inline constexpr u32 VK_F10 = 0x79;
inline constexpr u32 VK_F11 = 0x7A;
inline constexpr u32 VK_F12 = 0x7B;
inline constexpr u32 VK_F13 = 0x7C;
inline constexpr u32 VK_F14 = 0x7D;
inline constexpr u32 VK_F15 = 0x7E;
inline constexpr u32 VK_F16 = 0x7F;
inline constexpr u32 VK_F17 = 0x80;
inline constexpr u32 VK_F18 = 0x81;
inline constexpr u32 VK_F19 = 0x82;
inline constexpr u32 VK_F20 = 0x83;
inline constexpr u32 VK_F21 = 0x84;
inline constexpr u32 VK_F22 = 0x85;
inline constexpr u32 VK_F23 = 0x86;
inline constexpr u32 VK_F24 = 0x87;
inline constexpr u32 VK_NUMLOCK = 0x90;
inline constexpr u32 VK_SCROLL = 0x91;
inline constexpr u32 VK_LSHIFT = 0xA0;
inline constexpr u32 VK_RSHIFT = 0xA1;
inline constexpr u32 VK_LCONTROL = 0xA2;
inline constexpr u32 VK_RCONTROL = 0xA3;
inline constexpr u32 VK_LMENU = 0xA4;
inline constexpr u32 VK_RMENU = 0xA5;
inline constexpr u32 VK_VOLUME_MUTE = 0xAD;
inline constexpr u32 VK_VOLUME_DOWN = 0xAE;
inline constexpr u32 VK_VOLUME_UP = 0xAF;
inline constexpr u32 VK_MEDIA_NEXT_TRACK = 0xB0;
inline constexpr u32 VK_MEDIA_PREV_TRACK = 0xB1;
inline constexpr u32 VK_MEDIA_STOP = 0xB2;
inline constexpr u32 VK_MEDIA_PLAY_PAUSE = 0xB3;
inline constexpr u32 VK_OEM_1 = 0xBA;      // ';:' on a US keyboard
inline constexpr u32 VK_OEM_PLUS = 0xBB;   // '=+'
inline constexpr u32 VK_OEM_COMMA = 0xBC;  // ',<'
inline constexpr u32 VK_OEM_MINUS = 0xBD;  // '-_'
inline constexpr u32 VK_OEM_PERIOD = 0xBE; // '.>'
inline constexpr u32 VK_OEM_2 = 0xBF;      // '/?'
inline constexpr u32 VK_OEM_3 = 0xC0;      // '`~'
inline constexpr u32 VK_OEM_4 = 0xDB;      // '[{'
inline constexpr u32 VK_OEM_5 = 0xDC;      // '\|'
inline constexpr u32 VK_OEM_6 = 0xDD;      // ']}'
inline constexpr u32 VK_OEM_7 = 0xDE;      // quote
inline constexpr u32 VK_OEM_8 = 0xDF;
inline constexpr u32 VK_OEM_102 = 0xE2; // the extra key beside left shift

} // namespace tarnel
