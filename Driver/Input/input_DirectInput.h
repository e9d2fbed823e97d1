// The process-wide DirectInput 7 object and the DirectInput 7 shaped interfaces the devices
// talk to.
//
// Contract: DirectInput::create makes the one object through the installed factory (the
// platform layer's by default: its system mouse runs on the platform's relative mouse mode) and
// DirectInput::destroy releases it; both log on "Input-DX7". Results are DirectInput result
// codes (negative for failures); error_text turns one into its text (an unknown code is
// formatted into a static buffer that the next call overwrites). Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mt {
class Event;
}

namespace tarnel::input {

using DiResult = i32;

inline constexpr DiResult DI_OK = 0;
inline constexpr DiResult DI_BUFFEROVERFLOW = 1;
inline constexpr DiResult DIERR_GENERIC = i32(0x80004005u);
inline constexpr DiResult DIERR_INPUTLOST = i32(0x8007001Eu);
inline constexpr DiResult DIERR_INVALIDPARAM = i32(0x80070057u);
inline constexpr DiResult DIERR_NOTACQUIRED = i32(0x8007000Cu);
inline constexpr DiResult DIERR_NOTINITIALIZED = i32(0x80070015u);
inline constexpr DiResult DIERR_DEVICENOTREG = i32(0x80040154u);
inline constexpr DiResult DIERR_NOTBUFFERED = i32(0x80040207u);
inline constexpr DiResult DIERR_OUTOFMEMORY = i32(0x8007000Eu);
inline constexpr bool di_failed(DiResult r) { return r < 0; }

inline constexpr u32 DIRECTINPUT_VERSION = 0x0700;

// Cooperative levels.
inline constexpr u32 DISCL_EXCLUSIVE = 0x1;
inline constexpr u32 DISCL_NONEXCLUSIVE = 0x2;
inline constexpr u32 DISCL_FOREGROUND = 0x4;
inline constexpr u32 DISCL_BACKGROUND = 0x8;

// Properties, set as one DWORD of the whole device (DIPH_DEVICE).
inline constexpr u32 DIPROP_BUFFERSIZE = 1;
inline constexpr u32 DIPROP_AXISMODE = 2;
inline constexpr u32 DIPROP_CALIBRATIONMODE = 10;
inline constexpr u32 DIPH_DEVICE = 0;
inline constexpr u32 DIPROPAXISMODE_ABS = 0;
inline constexpr u32 DIPROPAXISMODE_REL = 1;
inline constexpr u32 DIPROPCALIBRATIONMODE_COOKED = 0;

// Offsets of the standard mouse data format.
inline constexpr u32 DIMOFS_X = 0;
inline constexpr u32 DIMOFS_Y = 4;
inline constexpr u32 DIMOFS_Z = 8;
inline constexpr u32 DIMOFS_BUTTON0 = 12;
inline constexpr u32 DIMOFS_BUTTON1 = 13;
inline constexpr u32 DIMOFS_BUTTON2 = 14;
inline constexpr u32 DIMOFS_BUTTON3 = 15;

// Device types: the low byte is the kind, the second byte the subtype.
inline constexpr u32 DIDEVTYPE_MOUSE = 2;
inline constexpr u32 DIDEVTYPEMOUSE_TRADITIONAL = 2;

struct Guid {
    u32 data1;
    u16 data2;
    u16 data3;
    u8 data4[8];
};
inline constexpr Guid GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The two identifiers are equal byte for byte.
inline bool guid_equal(const Guid& a, const Guid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (u32 i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

enum class DataFormat : u32 { mouse, keyboard, joystick };

// One buffered record (16 bytes).
struct DeviceObjectData {
    u32 offset;
    u32 data;
    u32 timestamp; // milliseconds of the tick clock
    u32 sequence;
};
struct MouseState {
    i32 x, y, z;
    u8 buttons[4];
};
struct DeviceInstance {
    u32 dev_type;
    char product_name[260];
};

class DirectInputDevice7 {
public:
    virtual ~DirectInputDevice7() = default;
    virtual DiResult set_cooperative_level(void* window, u32 flags) = 0;
    virtual DiResult set_data_format(DataFormat format) = 0;
    virtual DiResult set_event_notification(mt::Event* event) = 0;
    virtual DiResult set_property(u32 property, u32 how, u32 value) = 0;
    virtual DiResult get_device_info(DeviceInstance* out) = 0;
    virtual DiResult acquire() = 0;
    virtual DiResult unacquire() = 0;
    // Fills size bytes of the current state (a MouseState for the mouse format).
    virtual DiResult get_device_state(u32 size, void* out) = 0;
    // Takes at most *count buffered records out of the buffer; *count becomes the number taken.
    virtual DiResult get_device_data(DeviceObjectData* out, u32* count) = 0;
    // Drops the caller's reference; the device is gone afterwards.
    virtual void release() = 0;
};

class DirectInput7 {
public:
    virtual ~DirectInput7() = default;
    virtual DiResult create_device(const Guid& guid, DirectInputDevice7** out) = 0;
    virtual void release() = 0;
};

using DirectInputFactory = DiResult (*)(u32 version, DirectInput7** out);
// The platform layer's DirectInput (Platform/).
DiResult platform_direct_input_create(u32 version, DirectInput7** out);

class DirectInput {
public:
    // true when the object exists or could be created.
    static bool create();
    // Releases the object; always true.
    static bool destroy();
    // The object, null before create and after destroy.
    static DirectInput7* object();
    static const char* error_text(DiResult code);

    // Game-controller lists of the DirectInput pads: 0 game controllers, 1 simple controllers.
    static u32 device_count(u32 list);
    static DirectInputDevice7* device_at(u32 list, u32 index);
    // Releases every device of both lists and nulls the entries.
    static void release_devices();

    // Replaces the factory create uses (tests); null brings back the platform's.
    static void set_factory(DirectInputFactory factory);
};

} // namespace tarnel::input
