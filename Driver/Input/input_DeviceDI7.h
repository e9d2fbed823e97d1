// One DirectInput 7 joystick-class device: exclusive foreground use with the standard joystick
// format, its properties, and a per-frame read as an immediate state and buffered records that
// the owner receives through the on_* operations.
//
// Contract: init runs the axis census, sets the cooperative level and format, and keeps a
// reference to the device; release gives it up (owners release before they die). poll
// re-acquires a device that was lost instead of reporting it. At most 256 buffered records are
// read per call; a failed read counts as no records. Axis ranges read back empty (maximum not
// above minimum) are reported as -range and +range. Logs on "DeviceDI7". Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Driver/Input/input_DirectInput.h"

namespace tarnel::input {

// The standard joystick state (80 bytes).
struct JoyState {
    i32 axis[6]; // X, Y, Z, Rx, Ry, Rz
    i32 slider[2];
    u32 pov[4]; // hundredths of a degree, low 16 bits all ones when centred
    u8 buttons[32];
};
static_assert(sizeof(JoyState) == 80);

class DeviceDI7 {
public:
    static constexpr u32 MaxRecords = 256;

    DeviceDI7() = default;
    virtual ~DeviceDI7() = default;
    DeviceDI7(const DeviceDI7&) = delete;
    DeviceDI7& operator=(const DeviceDI7&) = delete;

    virtual void on_state(const JoyState& state) { (void)state; }
    virtual void on_axes(const u8 changed[6], const i32 values[6], u32 timestamp)
    {
        (void)changed;
        (void)values;
        (void)timestamp;
    }
    virtual void on_sliders(const u8 changed[2], const i32 values[2], u32 timestamp)
    {
        (void)changed;
        (void)values;
        (void)timestamp;
    }
    virtual void on_pov(u32 hat, u32 value, u32 timestamp)
    {
        (void)hat;
        (void)value;
        (void)timestamp;
    }
    virtual void on_button(u32 button, u32 value, u32 timestamp)
    {
        (void)button;
        (void)value;
        (void)timestamp;
    }

    bool init(DirectInputDevice7* device);
    void release();
    bool acquire();
    DirectInputDevice7* device() const;
    bool is_open() const { return _device != nullptr; }

    bool set_auto_center(bool on);
    bool set_absolute_axes(bool absolute);
    bool set_buffer_size(u32 records);
    bool set_calibrated(bool calibrated);
    bool set_dead_zone(float fraction);
    // Ranges of the six axes after asking for [-range, +range].
    void set_axis_range(i32 range, i32 minimums[6], i32 maximums[6]);

    bool poll();
    bool read_buffered();

    bool is_dualshock4() const { return _dualshock4 != 0; }
    u32 buffer_size() const { return _buffer_size; }
    u32 axis_count() const { return _axis_count; }

private:
    bool set_device_property(u32 property, u32 value, const char* failure);

    u8 _dualshock4 = 0;
    u32 _buffer_size = 0;
    DirectInputDevice7* _device = nullptr;
    u32 _axis_count = 0;
};

} // namespace tarnel::input
