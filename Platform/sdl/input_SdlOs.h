// The input host on SDL: window geometry, cursor, key state and clock from SDL, raw input and
// touch records from the SDL event layer (input_SdlEvents.h).
//
// Contract: without a window the geometry calls fail (callers fall back as they document) and
// screen and client coordinates are the same. The one raw mouse is SDL's mouse, named
// "\\?\SDL#MOUSE#0"; game controllers are HID game pads (input_SdlGamepads.h). digitizer_flags reports integrated touch for a direct touch device and
// external touch for an absolute indirect one. Derive from it to replace single calls in tests.
// Main thread only.
#pragma once
#include "Driver/Input/input_Os.h"

namespace tarnel::input::sdl {

class SdlOs : public Os {
public:
    static constexpr u64 MouseDevice = 1;

    u32 tick_count() override;
    bool async_key_down(u32 vk) override;
    void* main_window() override;
    bool client_size(i32* width, i32* height) override;
    bool screen_to_client(i32* x, i32* y) override;
    bool client_to_screen(i32* x, i32* y) override;
    bool window_rect(WindowRect* out) override;
    bool cursor_pos(i32* x, i32* y) override;
    bool set_cursor_pos(i32 x, i32 y) override;
    void show_cursor(bool show) override;
    void* set_capture(void* window) override;
    void release_capture() override;
    void hold_pointer(bool hold) override;
    bool pointer_held() override;
    bool key_name(u32 vk, char* out, u32 size) override;
    u32 message_extra_info() override;
    u32 message_time() override;
    i32 raw_input_device_list(RawInputDeviceEntry* list, u32* count) override;
    i32 raw_input_device_name(u64 device, char* name, u32 size) override;
    bool register_raw_input_devices(const RawInputDevice* devices, u32 count) override;
    i32 raw_input_data(u64 handle, u32 command, void* buffer, u32* size) override;
    bool raw_input_device_info(u64 device, RawHidDeviceInfo* out) override;
    i32 raw_input_preparsed_data(u64 device, void* buffer, u32* size) override;
    bool hid_caps(const void* preparsed, u32 size, HidCaps* out) override;
    bool hid_button_caps(const void* preparsed, u32 size, HidButtonCaps* out, u32* count) override;
    bool hid_value_caps(const void* preparsed, u32 size, HidValueCaps* out, u32* count) override;
    bool hid_usages(u16 page, const void* preparsed, u32 size, const u8* report, u32 length, u16* out, u32* count) override;
    bool hid_usage_value(u16 page, u16 usage, const void* preparsed, u32 size, const u8* report, u32 length, u32* value) override;
    i64 device_path_open(const char* path, bool share) override;
    bool device_path_write(i64 file, const void* data, u32 size, u32* written) override;
    void device_path_close(i64 file) override;
    u32 digitizer_flags() override;
    bool register_touch_window(void* window) override;
    bool unregister_touch_window(void* window) override;
    bool touch_input_info(u32 handle, u32 count, TouchInput* out) override;
    void close_touch_input_handle(u32 handle) override;
};

} // namespace tarnel::input::sdl
