// A raw-input host with HID devices whose reports the test writes (buttons as bits, values in
// capability order), for the raw-pad decoder and what reads the pads through the input system.
#pragma once
#include "Driver/Input/input_GamepadRaw.h"
#include "tests/Driver/Input/InputTestSupport.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace tarnel::test {

using input::HidValueCaps;

// A HID device of the fake host. Its report is: 4 bytes of button bits (bit n = usage n), then
// one u32 per value capability in capability order.
struct FakeHid {
    std::string name; // empty: the name cannot be read
    u16 vendor = 0x045E, product = 0x028E;
    u16 usage = 5;
    // The position in this vector fixes where a value sits in the report: entry i lies at byte 4 +
    // 4 * i.
    std::vector<HidValueCaps> values;
    // The number of button capabilities reported; 0 makes a device without buttons.
    u32 button_caps = 1;
};

// Answers the raw-input and HID calls from the devices map, whose keys serve as device handles.
// Calls that return a list follow the Windows pattern of asking for the size first and fetching
// the data second.
class FakeHidHost : public test::InputTestOs {
public:
    // An ordered map, so devices are listed by ascending handle.
    std::map<u64, FakeHid> devices;
    // One entry for each write to a device path, in the order they were made.
    std::vector<std::vector<u8>> writes;
    std::string opened;
    bool opened_shared = false;
    std::vector<u8> record; // the next WM_INPUT's data
    u32 claimed_size = 0;   // 0: the record's size

    i32 raw_input_device_list(input::RawInputDeviceEntry* list, u32* count) override
    {
        // A null list asks only for the number of devices.
        if (list == nullptr) {
            *count = u32(devices.size());
            return 0;
        }
        u32 n = 0;
        for (auto& [handle, d] : devices)
            if (n < *count)
                list[n++] = input::RawInputDeviceEntry{handle, input::RIM_TYPEHID};
        return i32(n);
    }
    i32 raw_input_device_name(u64 device, char* name, u32 size) override
    {
        auto it = devices.find(device);
        // An unknown device, an empty name and a buffer without room for the terminator all fail
        // alike. On success the returned length includes the terminator.
        if (it == devices.end() || it->second.name.empty() || it->second.name.size() + 1 > size)
            return -1;
        std::memcpy(name, it->second.name.c_str(), it->second.name.size() + 1);
        return i32(it->second.name.size() + 1);
    }
    bool raw_input_device_info(u64 device, input::RawHidDeviceInfo* out) override
    {
        auto it = devices.find(device);
        if (it == devices.end())
            return false;
        *out = input::RawHidDeviceInfo{it->second.vendor, it->second.product, 0, 1, it->second.usage};
        return true;
    }
    // The preparsed data is the device handle.
    i32 raw_input_preparsed_data(u64 device, void* buffer, u32* size) override
    {
        if (devices.count(device) == 0)
            return -1;
        // A null buffer asks for the size, which is that of one handle.
        if (buffer == nullptr) {
            *size = sizeof(u64);
            return 0;
        }
        std::memcpy(buffer, &device, sizeof(u64));
        return sizeof(u64);
    }
    const FakeHid* of(const void* preparsed)
    {
        u64 handle = 0;
        // Copied out bytewise because the caller's buffer need not be aligned for a u64.
        std::memcpy(&handle, preparsed, sizeof(handle));
        auto it = devices.find(handle);
        return it == devices.end() ? nullptr : &it->second;
    }
    // The comma expression clears the capabilities and yields true, but only for a device that is
    // known.
    bool hid_caps(const void* pp, u32, input::HidCaps* out) override { return of(pp) && (*out = {}, true); }
    bool hid_button_caps(const void* pp, u32, input::HidButtonCaps* out, u32* count) override
    {
        const FakeHid* d = of(pp);
        // Writes no more than the caller has room for, yet reports the device's full number in
        // count.
        for (u32 i = 0; i < d->button_caps && i < *count; ++i)
            out[i] = input::HidButtonCaps{9, 1, 32};
        *count = d->button_caps;
        return true;
    }
    bool hid_value_caps(const void* pp, u32, HidValueCaps* out, u32* count) override
    {
        const FakeHid* d = of(pp);
        for (u32 i = 0; i < d->values.size() && i < *count; ++i)
            out[i] = d->values[i];
        *count = u32(d->values.size());
        return true;
    }
    bool hid_usages(u16 page, const void*, u32, const u8* report, u32 length, u16* out, u32* count) override
    {
        // Only page 9, the one given in the button capabilities, is answered, and the report must
        // hold the 4 button bytes.
        if (page != 9 || length < 4)
            return false;
        u32 bits = 0;
        std::memcpy(&bits, report, 4);
        u32 n = 0;
        // Bit b becomes usage b, so bits 0x6 give usages 1 and 2. The loop stops early when the
        // output is full.
        for (u32 b = 0; b < 32 && n < *count; ++b)
            if (bits & (1u << b))
                out[n++] = u16(b);
        *count = n;
        return true;
    }
    bool hid_usage_value(u16, u16 usage, const void* pp, u32, const u8* report, u32 length, u32* value) override
    {
        const FakeHid* d = of(pp);
        // The first capability with the usage wins, and its index gives the place in the report.
        // The usage page is not compared.
        for (u32 i = 0; i < d->values.size(); ++i) {
            if (d->values[i].usage != usage)
                continue;
            // Value i ends at byte 8 + 4 * i, so the third one (i = 2) occupies bytes 12 to 15 and
            // needs a report of at least 16.
            if (length < 8 + 4 * i)
                return false;
            std::memcpy(value, report + 4 + 4 * i, 4);
            return true;
        }
        return false;
    }
    i64 device_path_open(const char* path, bool share) override
    {
        opened = path;
        opened_shared = share;
        // A fixed handle; device_path_write accepts any handle and does not look at it.
        return 5;
    }
    bool device_path_write(i64, const void* data, u32 size, u32* written) override
    {
        const u8* p = static_cast<const u8*>(data);
        writes.emplace_back(p, p + size);
        *written = size;
        return true;
    }
    i32 raw_input_data(u64 handle, u32 command, void* buffer, u32* size) override
    {
        // A test must use 77 as its input handle, as every other one fails.
        if (handle != 77 || command != input::RID_INPUT)
            return -1;
        // Lets a record lie about its length. With 40 bytes of data and a claimed size of 100, the
        // query and the read both answer 100 while only 40 bytes are copied.
        const u32 n = claimed_size ? claimed_size : u32(record.size());
        if (buffer == nullptr) {
            *size = n;
            return 0;
        }
        std::memcpy(buffer, record.data(), record.size() < *size ? record.size() : *size);
        return i32(n);
    }
};

// The bit width appears only in the capability; in the fake report each value takes a full 4
// bytes.
inline HidValueCaps axis(u16 usage, i32 lo = 0, i32 hi = 65535, u16 bits = 16)
{
    return HidValueCaps{1, usage, bits, 1, lo, hi};
}

// A report: pressed buttons, then the values in capability order.
inline std::vector<u8> report(u32 buttons, std::initializer_list<u32> values)
{
    // Six values make a report of 4 + 4 * 6 = 28 bytes.
    std::vector<u8> r(4 + 4 * values.size());
    std::memcpy(r.data(), &buttons, 4);
    u32 i = 0;
    for (u32 v : values)
        std::memcpy(r.data() + 4 + 4 * i++, &v, 4);
    return r;
}

// Reports for this pad list their values in the order given here. Usage 0x39 comes last, with a
// range of 0 to 7 in 4 bits, and so lies at byte 4 + 4 * 5 = 24.
inline FakeHid x360_pad()
{
    FakeHid d;
    d.name = "\\\\?\\HID#VID_045E&PID_028E";
    d.values = {axis(0x30), axis(0x31), axis(0x32), axis(0x33), axis(0x34), axis(0x39, 0, 7, 4)};
    return d;
}

} // namespace tarnel::test
