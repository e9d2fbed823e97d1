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
inline constexpr DiResult DIERR_NOTFOUND = i32(0x80070002u);
inline constexpr DiResult DIERR_UNSUPPORTED = i32(0x80004001u);
inline constexpr bool di_failed(DiResult r)
{
    return r < 0;
}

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
inline constexpr u32 DIPROP_RANGE = 4;
inline constexpr u32 DIPROP_DEADZONE = 5;
inline constexpr u32 DIPROP_AUTOCENTER = 9;
inline constexpr u32 DIPH_DEVICE = 0;
inline constexpr u32 DIPH_BYOFFSET = 1;
inline constexpr u32 DIPROPAUTOCENTER_OFF = 0;
inline constexpr u32 DIPROPAUTOCENTER_ON = 1;
inline constexpr u32 DIPROPCALIBRATIONMODE_RAW = 1;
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

// Offsets of the standard joystick data format.
inline constexpr u32 DIJOFS_X = 0;
inline constexpr u32 DIJOFS_Y = 4;
inline constexpr u32 DIJOFS_Z = 8;
inline constexpr u32 DIJOFS_RX = 12;
inline constexpr u32 DIJOFS_RY = 16;
inline constexpr u32 DIJOFS_RZ = 20;
inline constexpr u32 DIJOFS_SLIDER0 = 24;
inline constexpr u32 DIJOFS_POV0 = 32;
inline constexpr u32 DIJOFS_BUTTON0 = 48;

// Object types and flags of the object enumeration.
inline constexpr u32 DIDFT_RELAXIS = 0x1;
inline constexpr u32 DIDFT_ABSAXIS = 0x2;
inline constexpr u32 DIDFT_AXIS = DIDFT_RELAXIS | DIDFT_ABSAXIS;
inline constexpr u32 DIDOI_FFACTUATOR = 0x1;
inline constexpr u32 DIDC_FORCEFEEDBACK = 0x100;
inline constexpr u32 DIEP_NODOWNLOAD = 0x80000000u;
inline constexpr u32 DIES_NODOWNLOAD = 0x80000000u;
inline constexpr u32 DIEFT_FFATTACK = 0x200;
inline constexpr u32 DIEFT_FFFADE = 0x400;
inline constexpr u32 DIEFT_ALL = 0;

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
// Axis kinds of the object enumeration.
inline constexpr Guid GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Effect identifiers, constant force to sawtooth down (consecutive first words).
inline constexpr Guid GUID_ConstantForce = {
    0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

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
    Guid guid_instance;
    Guid guid_product; // vendor-and-product form for USB devices
};
// The vendor-and-product form of a product identifier.
inline Guid product_guid(u16 vendor, u16 product)
{
    return Guid{(u32(product) << 16) | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

// One object of the object enumeration.
struct DeviceObjectInstance {
    Guid guid_type; // GUID_XAxis ...
    u32 offset;     // in the data format
    u32 type;       // DIDFT_* bits
    u32 flags;      // DIDOI_* bits
};
// Answers true to go on.
using EnumObjectsCallback = bool (*)(const DeviceObjectInstance* object, void* ref);

struct DeviceCaps {
    u32 flags; // DIDC_*
    u32 dev_type;
    u32 axes;
    u32 buttons;
    u32 povs;
};

// One effect the device lists.
struct EffectInfo {
    Guid guid;
    u32 type; // DIEFT_* bits
};
using EnumEffectsCallback = bool (*)(const EffectInfo* effect, void* ref);

struct DiEnvelope {
    u32 size;
    u32 attack_level;
    u32 attack_time;
    u32 fade_level;
    u32 fade_time;
};
struct DiConstantForce {
    i32 magnitude;
};
struct DiRampForce {
    i32 start;
    i32 end;
};
struct DiPeriodic {
    u32 magnitude;
    i32 offset;
    u32 phase;
    u32 period;
};
struct DiEffect {
    u32 size;
    u32 flags;
    u32 duration;
    u32 sample_period;
    u32 gain;
    u32 trigger_button;
    u32 trigger_repeat_interval;
    u32 axis_count;
    u32* axes;
    i32* direction;
    DiEnvelope* envelope;
    u32 type_params_size;
    void* type_params;
    u32 start_delay;
};

class DirectInputEffect {
public:
    virtual ~DirectInputEffect() = default;
    virtual DiResult set_parameters(const DiEffect* effect, u32 flags) = 0;
    virtual DiResult download() = 0;
    virtual DiResult unload() = 0;
    virtual DiResult start(u32 iterations, u32 flags) = 0;
    virtual DiResult stop() = 0;
    virtual void release() = 0;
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
    // Drops the caller's reference; the device is gone when the last one is dropped.
    virtual void release() = 0;

    // Joystick-class calls; devices without them answer DIERR_UNSUPPORTED.
    virtual void add_ref() {}
    virtual DiResult poll() { return DI_OK; }
    virtual DiResult enum_objects(EnumObjectsCallback callback, void* ref, u32 types)
    {
        (void)callback;
        (void)ref;
        (void)types;
        return DIERR_UNSUPPORTED;
    }
    // The range property of the object at the data-format offset.
    virtual DiResult set_range(u32 offset, i32 minimum, i32 maximum)
    {
        (void)offset;
        (void)minimum;
        (void)maximum;
        return DIERR_UNSUPPORTED;
    }
    virtual DiResult get_range(u32 offset, i32* minimum, i32* maximum)
    {
        (void)offset;
        (void)minimum;
        (void)maximum;
        return DIERR_UNSUPPORTED;
    }
    virtual DiResult get_capabilities(DeviceCaps* out)
    {
        (void)out;
        return DIERR_UNSUPPORTED;
    }
    virtual DiResult enum_effects(EnumEffectsCallback callback, void* ref, u32 type)
    {
        (void)callback;
        (void)ref;
        (void)type;
        return DIERR_UNSUPPORTED;
    }
    virtual DiResult create_effect(const Guid& guid, const DiEffect* effect, DirectInputEffect** out)
    {
        (void)guid;
        (void)effect;
        if (out)
            *out = nullptr;
        return DIERR_UNSUPPORTED;
    }
};

// Answers true to go on.
using EnumDevicesCallback = bool (*)(const DeviceInstance* device, void* ref);
// The two controller lists: game controllers and simple controllers.
inline constexpr u32 DI_LIST_GAMEPADS = 0;
inline constexpr u32 DI_LIST_SIMPLE = 1;

class DirectInput7 {
public:
    virtual ~DirectInput7() = default;
    virtual DiResult create_device(const Guid& guid, DirectInputDevice7** out) = 0;
    virtual void release() = 0;
    // Lists the attached controllers of one list (DI_LIST_*).
    virtual DiResult enum_devices(u32 list, EnumDevicesCallback callback, void* ref)
    {
        (void)list;
        (void)callback;
        (void)ref;
        return DI_OK;
    }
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
    // Object-enumeration callback of the axis census: census points at 8 flags (X, Y, Z, Rx,
    // Ry, Rz, slider, unused); a null census stops the enumeration.
    static bool count_axes(const DeviceObjectInstance* object, void* census);

    // Game-controller lists of the DirectInput pads: 0 game controllers, 1 simple controllers.
    static u32 device_count(u32 list);
    static DirectInputDevice7* device_at(u32 list, u32 index);
    // Releases every device of both lists and nulls the entries.
    static void release_devices();

    // Replaces the factory create uses (tests); null brings back the platform's.
    static void set_factory(DirectInputFactory factory);
};

} // namespace tarnel::input
