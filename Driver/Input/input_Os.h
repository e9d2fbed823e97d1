// The platform's side of the input devices: the window, cursor, raw-input, touch and clock
// calls the devices make, in the shape of the Windows functions they stand for.
//
// Contract: input::os() answers the installed host, or the platform layer's own (SDL) when none
// is installed; tests install hosts of their own with set_os and remove them with set_os(null).
// The defaults of this base describe a machine without a window, cursor, raw devices or touch
// digitizer, so a host overrides only what it offers. Every call fails softly (false, 0 or -1);
// none logs. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::input {

// Digitizer capability bits (the SM_DIGITIZER metric).
inline constexpr u32 NID_INTEGRATED_TOUCH = 0x01;
inline constexpr u32 NID_EXTERNAL_TOUCH = 0x02;
inline constexpr u32 NID_INTEGRATED_PEN = 0x04;
inline constexpr u32 NID_EXTERNAL_PEN = 0x08;
inline constexpr u32 NID_MULTI_INPUT = 0x40;
inline constexpr u32 NID_READY = 0x80;

// The extra information of mouse messages that the system synthesises from pen or touch input.
inline constexpr u32 MI_WP_SIGNATURE = 0xFF515700;
inline constexpr u32 MI_WP_SIGNATURE_MASK = 0xFFFFFF00;

// One touch point of a WM_TOUCH message: position in hundredths of a screen pixel.
struct TouchInput {
    i32 x;
    i32 y;
    u32 id;
    u32 flags; // TOUCHEVENTF_*
    u32 time;
};

// Raw input.
inline constexpr u32 RIM_TYPEMOUSE = 0;
inline constexpr u32 RIM_TYPEKEYBOARD = 1;
inline constexpr u32 RIM_TYPEHID = 2;
inline constexpr u32 RID_HEADER = 0x10000005;
inline constexpr u32 RID_INPUT = 0x10000003;
inline constexpr u32 RIDI_DEVICENAME = 0x20000007;
inline constexpr u32 RIDEV_NOLEGACY = 0x00000030;
inline constexpr u32 RIDEV_CAPTUREMOUSE = 0x00000200;
inline constexpr u16 MOUSE_MOVE_ABSOLUTE = 0x01;
inline constexpr u16 MOUSE_ATTRIBUTES_CHANGED = 0x04;
inline constexpr u16 RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
inline constexpr u16 RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
inline constexpr u16 RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
inline constexpr u16 RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
inline constexpr u16 RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
inline constexpr u16 RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
inline constexpr u16 RI_MOUSE_WHEEL = 0x0400;

struct RawInputHeader {
    u32 type;   // RIM_TYPE*
    u32 size;   // bytes of the whole input
    u64 device; // the device handle
    u64 wparam;
};
struct RawMouse {
    u16 flags;        // MOUSE_MOVE_ABSOLUTE, MOUSE_ATTRIBUTES_CHANGED
    u16 button_flags; // RI_MOUSE_*
    u16 button_data;  // wheel movement with RI_MOUSE_WHEEL
    u16 reserved;
    u32 raw_buttons;
    i32 last_x;
    i32 last_y;
    u32 extra;
};
// The HID form: count reports of size_hid bytes each, packed from raw_data on (the record's
// header size says how many bytes really follow).
struct RawHid {
    static constexpr u32 Capacity = 64;
    u32 size_hid;
    u32 count;
    u8 raw_data[Capacity];
};
struct RawInput {
    RawInputHeader header;
    union {
        RawMouse mouse;
        RawHid hid;
    };
};
// What the device-information call answers for a HID device.
struct RawHidDeviceInfo {
    u32 vendor_id;
    u32 product_id;
    u32 version;
    u16 usage_page; // of the top-level collection
    u16 usage;
};

// HID parsing (HidP_GetCaps, HidP_GetButtonCaps, HidP_GetValueCaps, HidP_GetUsages,
// HidP_GetUsageValue) over a device's preparsed data, input reports only.
struct HidCaps {
    u16 usage;
    u16 usage_page;
    u16 input_report_length;
    u16 input_button_caps;
    u16 input_value_caps;
};
struct HidButtonCaps {
    u16 usage_page;
    u16 usage_min;
    u16 usage_max;
};
struct HidValueCaps {
    u16 usage_page;
    u16 usage; // the first usage of the capability
    u16 bit_size;
    u16 report_count;
    i32 logical_min;
    i32 logical_max;
};
struct RawInputDeviceEntry {
    u64 device;
    u32 type; // RIM_TYPE*
};
struct RawInputDevice {
    u16 usage_page;
    u16 usage;
    u32 flags; // RIDEV_*
    void* target;
};

struct WindowRect {
    i32 left, top, right, bottom;
};

class Os {
public:
    virtual ~Os() = default;

    // Milliseconds of a wrapping 32-bit clock (GetTickCount).
    virtual u32 tick_count() { return 0; }
    // The key is down at the moment of the call (GetAsyncKeyState's high bit); vk 1, 2, 4 are
    // the mouse buttons.
    virtual bool async_key_down(u32 vk) { (void)vk; return false; }

    // The program's main window, null when there is none.
    virtual void* main_window() { return nullptr; }
    // Client width and height of the main window; false when it cannot be read.
    virtual bool client_size(i32* width, i32* height) { (void)width; (void)height; return false; }
    // Conversions between the main window's client coordinates and the screen.
    virtual bool screen_to_client(i32* x, i32* y) { (void)x; (void)y; return false; }
    virtual bool client_to_screen(i32* x, i32* y) { (void)x; (void)y; return false; }
    // The main window's rectangle in screen coordinates.
    virtual bool window_rect(WindowRect* out) { (void)out; return false; }

    // The system cursor, in screen coordinates.
    virtual bool cursor_pos(i32* x, i32* y) { (void)x; (void)y; return false; }
    virtual bool set_cursor_pos(i32 x, i32 y) { (void)x; (void)y; return false; }
    // Changes the cursor's display counter by one (ShowCursor).
    virtual void show_cursor(bool show) { (void)show; }
    // Captures the mouse to the window; the window that had the capture before, or null.
    virtual void* set_capture(void* window) { (void)window; return nullptr; }
    virtual void release_capture() {}
    // Whether the exclusive system mouse may hold the pointer in the main window (hidden, its
    // motion relative) while it is acquired; off, the pointer stays free over the window and the
    // device still reports motion. The game holds it only while the player flies.
    virtual void hold_pointer(bool hold) { (void)hold; }
    virtual bool pointer_held() { return false; }
    // The name the player's keyboard layout gives the key at the position of the virtual key
    // (GetKeyNameText: the keys are read by position, so a hint names what the player's keycap
    // shows there); false when there is none.
    virtual bool key_name(u32 vk, char* out, u32 size) { (void)vk; (void)out; (void)size; return false; }
    // The extra information of the message being dispatched (GetMessageExtraInfo).
    virtual u32 message_extra_info() { return 0; }
    // When the message being dispatched happened, on tick_count's clock (GetMessageTime).
    virtual u32 message_time() { return tick_count(); }

    // Raw input (GetRawInputDeviceList, GetRawInputDeviceInfoA, RegisterRawInputDevices,
    // GetRawInputData). The list call with a null array answers the device count in *count;
    // with an array it fills at most *count entries and answers how many, or -1 (then *count
    // holds the number needed). Name and data calls answer the bytes copied, or -1.
    virtual i32 raw_input_device_list(RawInputDeviceEntry* list, u32* count) { (void)list; if (count) *count = 0; return 0; }
    virtual i32 raw_input_device_name(u64 device, char* name, u32 size) { (void)device; (void)name; (void)size; return -1; }
    virtual bool register_raw_input_devices(const RawInputDevice* devices, u32 count) { (void)devices; (void)count; return false; }
    // With a null buffer *size becomes the bytes available and 0 is answered.
    virtual i32 raw_input_data(u64 handle, u32 command, void* buffer, u32* size) { (void)handle; (void)command; (void)buffer; (void)size; return -1; }

    // HID devices. The device information answers false for a device that is no HID device.
    // The preparsed-data call works like raw_input_data: a null buffer puts the size into *size.
    virtual bool raw_input_device_info(u64 device, RawHidDeviceInfo* out) { (void)device; (void)out; return false; }
    virtual i32 raw_input_preparsed_data(u64 device, void* buffer, u32* size) { (void)device; (void)buffer; (void)size; return -1; }
    virtual bool hid_caps(const void* preparsed, u32 size, HidCaps* out) { (void)preparsed; (void)size; (void)out; return false; }
    // *count holds the room of out and becomes the number of records the device has; at most
    // the room is written.
    virtual bool hid_button_caps(const void* preparsed, u32 size, HidButtonCaps* out, u32* count) { (void)preparsed; (void)size; (void)out; (void)count; return false; }
    virtual bool hid_value_caps(const void* preparsed, u32 size, HidValueCaps* out, u32* count) { (void)preparsed; (void)size; (void)out; (void)count; return false; }
    // The usages of the page that are on in the report; *count as for the caps calls.
    virtual bool hid_usages(u16 page, const void* preparsed, u32 size, const u8* report, u32 length, u16* out, u32* count) { (void)page; (void)preparsed; (void)size; (void)report; (void)length; (void)out; (void)count; return false; }
    // The raw value of the usage in the report (the low bit-size bits).
    virtual bool hid_usage_value(u16 page, u16 usage, const void* preparsed, u32 size, const u8* report, u32 length, u32* value) { (void)page; (void)usage; (void)preparsed; (void)size; (void)report; (void)length; (void)value; return false; }

    // Output to a device by its raw-input name (CreateFile, WriteFile, CloseHandle): open
    // answers a file handle or -1; write answers false on failure with *written bytes written.
    virtual i64 device_path_open(const char* path, bool share) { (void)path; (void)share; return -1; }
    virtual bool device_path_write(i64 file, const void* data, u32 size, u32* written) { (void)file; (void)data; (void)size; if (written) *written = 0; return false; }
    virtual void device_path_close(i64 file) { (void)file; }

    // Touch input (GetSystemMetrics(SM_DIGITIZER), RegisterTouchWindow, GetTouchInputInfo ...).
    virtual u32 digitizer_flags() { return 0; }
    virtual bool register_touch_window(void* window) { (void)window; return false; }
    virtual bool unregister_touch_window(void* window) { (void)window; return false; }
    // Copies count points of the message's touch handle; false when the handle is unknown.
    virtual bool touch_input_info(u32 handle, u32 count, TouchInput* out) { (void)handle; (void)count; (void)out; return false; }
    virtual void close_touch_input_handle(u32 handle) { (void)handle; }
    // Turns off the system's visual feedback of touch and pen contacts; false when the system
    // has no such setting.
    virtual bool disable_touch_feedback(void* window) { (void)window; return false; }
};

// The installed host, or the platform layer's.
Os& os();
// Installs a host (not owned); null brings back the platform layer's.
void set_os(Os* host);
// The platform layer's host, implemented in Platform/.
Os& platform_os();

} // namespace tarnel::input
