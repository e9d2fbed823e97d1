/*
 * Wraps one DirectInput device from setup to its per-frame read. After init has configured the
 * device and taken a reference, poll acquires it, hands the immediate state to on_state and then
 * lets read_buffered deliver the records gathered since the last read. Failures are logged and
 * mostly turned into a false result. Properties belong between init and the first poll, since
 * DirectInput refuses to change several of them, the buffer size among them, while a device is
 * acquired.
 */
#include "Driver/Input/input_DeviceDI7.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Driver/Input/input_Os.h"

#include <cstring>

namespace tarnel::input {

namespace {
constexpr const char* kDeviceChannel = "DeviceDI7";
} // namespace

bool DeviceDI7::init(DirectInputDevice7* device)
{
    if (device == nullptr)
        return false;
    // count_axes sets one flag per kind of axis, so the sum counts kinds and not objects: X, Y and
    // two sliders give 3. A device that cannot enumerate its objects ends up with 0.
    u32 census[8] = {};
    device->enum_objects(&DirectInput::count_axes, census, DIDFT_AXIS);
    _axis_count = 0;
    for (u32 f : census)
        _axis_count += f ? 1 : 0;

    // Cooperative level and data format must both be in place before the device is first acquired.
    DiResult r = device->set_cooperative_level(os().main_window(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (di_failed(r)) {
        log::error(kDeviceChannel, "FAILED to set cooperative level:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    r = device->set_data_format(DataFormat::joystick);
    if (di_failed(r)) {
        log::error(kDeviceChannel, "FAILED to set data-format:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    DeviceInstance info{};
    r = device->get_device_info(&info);
    if (di_failed(r)) {
        // Missing device info is not fatal. The device still opens, only without its name in the
        // log and without the product check below.
        log::warning(kDeviceChannel, "FAILED to get device info:\n%s\n", DirectInput::error_text(r));
    } else {
        info.product_name[sizeof(info.product_name) - 1] = 0;
        log::note(kDeviceChannel, "device initialized, using \"%s\"\n", info.product_name);
    }
    // The reference is taken only after the last step that can fail, so a failed init leaves
    // nothing to release. The caller's own reference is untouched.
    _device = device;
    device->add_ref();
    // r still holds the result of get_device_info, so an unfilled info is never compared. The
    // product sits in the high word: 0x054C and 0x05C4 make a first word of 0x05C4054C.
    _dualshock4 = (!di_failed(r) && (guid_equal(info.guid_product, product_guid(0x054C, 0x05C4)) ||
                                     guid_equal(info.guid_product, product_guid(0x054C, 0x0BA0))))
                      ? 1
                      : 0;
    return true;
}

void DeviceDI7::release()
{
    if (_device == nullptr)
        return;
    _device->unacquire();
    _device->release();
    // Clearing the pointer makes a second release do nothing and lets is_open answer false.
    _device = nullptr;
}

bool DeviceDI7::acquire()
{
    // DirectInput answers a non-negative code for a device that is already acquired, so repeated
    // calls count as success.
    return _device != nullptr && !di_failed(_device->acquire());
}

DirectInputDevice7* DeviceDI7::device() const
{
    TARNEL_ASSERT(_device);
    return _device;
}

// Shared path of the property setters. A closed device gives false without a log line; a refused
// property logs the DirectInput text and then the caller's message.
bool DeviceDI7::set_device_property(u32 property, u32 value, const char* failure)
{
    if (_device == nullptr)
        return false;
    const DiResult r = _device->set_property(property, DIPH_DEVICE, value);
    if (di_failed(r)) {
        log::error(kDeviceChannel, "%s\n", DirectInput::error_text(r));
        log::error(kDeviceChannel, "%s", failure);
        return false;
    }
    return true;
}

bool DeviceDI7::set_auto_center(bool on)
{
    return set_device_property(DIPROP_AUTOCENTER, on ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF,
                               "FAILED to set auto-center property\n");
}

bool DeviceDI7::set_absolute_axes(bool absolute)
{
    return set_device_property(DIPROP_AXISMODE, absolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL,
                               "FAILED to set axis-mode property\n");
}

bool DeviceDI7::set_buffer_size(u32 records)
{
    // read_buffered collects into an array of MaxRecords, so a request for 1000 is lowered to 256.
    // The stored size changes only once the device has accepted it.
    const u32 n = records > MaxRecords ? MaxRecords : records;
    if (!set_device_property(DIPROP_BUFFERSIZE, n, "FAILED to set buffer size property\n"))
        return false;
    _buffer_size = n;
    return true;
}

bool DeviceDI7::set_calibrated(bool calibrated)
{
    return set_device_property(DIPROP_CALIBRATIONMODE,
                               calibrated ? DIPROPCALIBRATIONMODE_COOKED : DIPROPCALIBRATIONMODE_RAW,
                               "FAILED to set calibration property\n");
}

bool DeviceDI7::set_dead_zone(float fraction)
{
    const u32 value = u32(Mathf::clamp(fraction, 0.0f, 100.0f) * 10000.0f);
    return set_device_property(DIPROP_DEADZONE, value, "FAILED to set dead-zone property\n");
}

void DeviceDI7::set_axis_range(i32 range, i32 minimums[6], i32 maximums[6])
{
    for (u32 i = 0; i < 6; ++i) {
        // The requested range is written first and stays in place when the device is closed, lacks
        // the axis or cannot report its range.
        minimums[i] = -range;
        maximums[i] = range;
        if (_device == nullptr)
            continue;
        // Axes are four bytes apart in the joystick format, so Rz (i = 5) is at offset 20.
        const u32 offset = i * 4;
        DiResult r = _device->set_range(offset, -range, range);
        // DIERR_NOTFOUND just means the device has no such axis, so it is not logged. After any
        // failure to set, the range is still read back, since the device may keep one of its own.
        if (di_failed(r) && r != DIERR_NOTFOUND)
            log::warning(kDeviceChannel, "FAILED to set axis range:\n%s\n", DirectInput::error_text(r));
        i32 lo = 0, hi = 0;
        r = _device->get_range(offset, &lo, &hi);
        if (di_failed(r)) {
            if (r != DIERR_NOTFOUND)
                log::error(kDeviceChannel, "FAILED to get axis range:\n%s\n", DirectInput::error_text(r));
            continue;
        }
        // A range of no width cannot scale a stick.
        if (hi > lo) {
            minimums[i] = lo;
            maximums[i] = hi;
        }
    }
}

bool DeviceDI7::poll()
{
    if (!acquire())
        return false;
    DiResult r = _device->poll();
    if (di_failed(r)) {
        log::warning(kDeviceChannel, "FAILED to poll device:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    JoyState state;
    std::memset(&state, 0, sizeof(state));
    r = _device->get_device_state(sizeof(state), &state);
    if (!di_failed(r)) {
        on_state(state);
        return read_buffered();
    }
    // The device was lost between acquire and read. Getting it back counts as success, although no
    // on_* operation runs for this call.
    if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED)
        return acquire();
    log::warning(kDeviceChannel, "FAILED to get device state:\n%s\n", DirectInput::error_text(r));
    return false;
}

// Acquires and polls for itself because it can also be called without poll(). A failed poll is
// only logged, and the records already buffered are still fetched.
bool DeviceDI7::read_buffered()
{
    if (!acquire())
        return false;
    DiResult r = _device->poll();
    if (di_failed(r))
        log::warning(kDeviceChannel, "FAILED to poll device:\n%s\n", DirectInput::error_text(r));
    DeviceObjectData records[MaxRecords];
    // Goes in as the room available and comes back as the number of records taken. With a buffer
    // size of 0, no records are asked for.
    u32 count = _buffer_size > MaxRecords ? MaxRecords : _buffer_size;
    r = _device->get_device_data(records, &count);
    if (di_failed(r)) {
        log::error(kDeviceChannel, "FAILED to get device data:\n%s\n", DirectInput::error_text(r));
        count = 0;
    }
    if (count > MaxRecords)
        count = MaxRecords;

    // These arrays are shared by every DeviceDI7 and cleared on each call. An on_* override must
    // therefore not start another read, and must copy the values it wants to keep.
    static i32 axes[6];
    static u8 axis_changed[6];
    static i32 sliders[2];
    static u8 slider_changed[2];
    std::memset(axes, 0, sizeof(axes));
    std::memset(axis_changed, 0, sizeof(axis_changed));
    std::memset(sliders, 0, sizeof(sliders));
    std::memset(slider_changed, 0, sizeof(slider_changed));
    u32 axis_time = 0, slider_time = 0;
    // Hat and button records are passed on one by one in order, while axis and slider records are
    // merged and the last value wins. X records of 100 and then 250 yield a single on_axes with
    // 250.
    for (u32 i = 0; i < count; ++i) {
        const DeviceObjectData& d = records[i];
        if (d.offset <= DIJOFS_RZ + 3) {
            const u32 a = d.offset / 4;
            axes[a] = i32(d.data);
            axis_changed[a] = 1;
            axis_time = d.timestamp;
        } else if (d.offset >= DIJOFS_SLIDER0 && d.offset < DIJOFS_POV0) {
            // Offset 28 is slider 1: (28 - 24) / 4. Hats are found the same way from 32, while
            // buttons take one byte each, so offset 50 is button 2.
            const u32 s = (d.offset - DIJOFS_SLIDER0) / 4;
            sliders[s] = i32(d.data);
            slider_changed[s] = 1;
            slider_time = d.timestamp;
        } else if (d.offset >= DIJOFS_POV0 && d.offset < DIJOFS_BUTTON0) {
            on_pov((d.offset - DIJOFS_POV0) / 4, d.data, d.timestamp);
        } else if (d.offset >= DIJOFS_BUTTON0 && d.offset < DIJOFS_BUTTON0 + 32) {
            on_button(d.offset - DIJOFS_BUTTON0, d.data, d.timestamp);
        }
    }
    // Both calls are made even when nothing moved, with all flags 0 and a time of 0, so overrides
    // must check the flags. They also come after the hat and button calls of the same read.
    on_axes(axis_changed, axes, axis_time);
    on_sliders(slider_changed, sliders, slider_time);
    return true;
}

} // namespace tarnel::input
