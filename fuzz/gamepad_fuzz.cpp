// Fuzz target of the raw-HID pad report decoder: the input is one WM_INPUT record (header, HID
// sizes and report bytes) of a connected X360-profile pad whose report layout is the SDL
// controller adapter's. The first input byte also picks the pad's value capabilities: bit 0 adds
// a signed 12-bit stick, bit 1 a zero-width input. Seeds: records as the SDL adapter makes them
// (input_SdlEvents.cpp, sdl_emit_pad_report).
#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Platform/sdl/input_SdlGamepads.h"
#include "Platform/sdl/input_SdlOs.h"

#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

struct FuzzHost : input::sdl::SdlOs {
    const uint8_t* data = nullptr;
    u32 size = 0;
    u8 mode = 0;
    u32 preparsed[2] = {0x50504453, 1};

    i32 raw_input_device_list(input::RawInputDeviceEntry* list, u32* count) override
    {
        if (list == nullptr) {
            *count = 1;
            return 0;
        }
        list[0] = input::RawInputDeviceEntry{0x1000, input::RIM_TYPEHID};
        return 1;
    }
    i32 raw_input_device_name(u64, char*, u32) override { return -1; }
    bool raw_input_device_info(u64, input::RawHidDeviceInfo* out) override
    {
        *out = input::RawHidDeviceInfo{0x045E, 0x028E, 0, 1, 5};
        return true;
    }
    i32 raw_input_preparsed_data(u64, void* buffer, u32* sz) override
    {
        if (buffer == nullptr) {
            *sz = sizeof(preparsed);
            return 0;
        }
        std::memcpy(buffer, preparsed, sizeof(preparsed));
        return sizeof(preparsed);
    }
    bool hid_value_caps(const void* pp, u32 sz, input::HidValueCaps* out, u32* count) override
    {
        const u32 room = *count;
        if (!input::sdl::SdlOs::hid_value_caps(pp, sz, out, count))
            return false;
        if ((mode & 1) && *count < room)
            out[(*count)++] = input::HidValueCaps{1, 0x36, 12, 1, -2048, 2047};
        if ((mode & 2) && *count < room)
            out[(*count)++] = input::HidValueCaps{1, 0x37, 8, 1, 3, 3};
        return true;
    }
    i32 raw_input_data(u64, u32 command, void* buffer, u32* sz) override
    {
        if (command != input::RID_INPUT)
            return -1;
        if (buffer == nullptr) {
            *sz = size;
            return 0;
        }
        std::memcpy(buffer, data, size < *sz ? size : *sz);
        return i32(size);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzHost host;
    if (size == 0 || size > 4096)
        return 0;
    input::set_os(&host);
    host.mode = data[0];
    host.data = data;
    host.size = u32(size);
    input::GamepadRaw::scan();
    input::GamepadRaw::on_message(WM_INPUT, 0, 1);
    input::GamepadRaw::on_message(WM_INPUT, 0, 1);
    // Every input starts without pads, and none outlives the last one.
    input::GamepadRaw::reset();
    input::set_os(nullptr);
    return 0;
}
