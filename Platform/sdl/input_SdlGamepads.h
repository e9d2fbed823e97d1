// Game controllers on SDL as raw-HID pads: each open SDL game controller is a HID game pad of the
// raw-input layer whose input report the HID calls of the input host read, and whose output
// reports become SDL rumble.
//
// Contract: refresh opens the controllers SDL lists and drops the ones gone (needs SDL's
// game-controller subsystem; without it there are none). A pad is named by SDL's device path,
// else by its GUID and serial, so a pad plugged in again keeps its name. Its report carries the
// buttons as the HID button numbers of the profile the raw-pad decoder picks for its vendor and
// product, the direction pad both as those buttons of vb_Left..vb_Down and as the hat (0x39 over
// 0..7, 8 when centred), the sticks as usages 0x30-0x35 over 0..65535 and, on the X360 profile,
// LT - RT as 0x32. The preparsed data is the layout's own description. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Driver/Input/input_Os.h"

namespace tarnel::input::sdl {

// Handles of controller devices start here (the instance id is added).
inline constexpr u64 PadDeviceBase = 0x1000;
// Bytes of a pad's input report.
inline constexpr u32 PadReportSize = 17;

void refresh_pads();
// Forgets (closes) every pad.
void close_pads();
u32 pad_count();
u64 pad_device(u32 index);

bool pad_device_info(u64 device, RawHidDeviceInfo* out);
// The pad's device name; -1 when the device is no pad or size is too small.
i32 pad_device_name(u64 device, char* name, u32 size);
i32 pad_preparsed_data(u64 device, void* buffer, u32* size);
// Builds the pad's current input report; false for no pad.
bool pad_report(u64 device, u8 report[PadReportSize]);

bool pad_hid_caps(const void* preparsed, u32 size, HidCaps* out);
bool pad_hid_button_caps(const void* preparsed, u32 size, HidButtonCaps* out, u32* count);
bool pad_hid_value_caps(const void* preparsed, u32 size, HidValueCaps* out, u32* count);
bool pad_hid_usages(u16 page, const void* preparsed, u32 size, const u8* report, u32 length, u16* out, u32* count);
bool pad_hid_usage_value(u16 page, u16 usage, const void* preparsed, u32 size, const u8* report, u32 length,
                         u32* value);

// Output by device name: the file is the pad's position + 1, or -1.
i64 pad_open(const char* path);
// Turns a DualShock 4 (report 0x05, strengths at bytes 4 and 5) or X360 (bytes 3 and 4) output
// report into rumble; other reports are refused.
bool pad_write(i64 file, const void* data, u32 size, u32* written);

} // namespace tarnel::input::sdl
