// Raw-HID gamepads: every HID game pad or joystick the raw-input layer lists, read from its
// WM_INPUT reports through the HID parser, with a button profile chosen by vendor and product.
//
// Contract: the hot-plug scan (GamepadRaw::scan) keeps one pad per physical device id for the
// whole run; a device that comes back gets its old pad with states reset. The id is the hash of
// the device name, else the device handle (the scan and read_caps use the same). One window hook
// decodes reports into button, stick and direction states and notifies the listeners (buttons
// first, then directions, then sticks; a direction's listeners see every button of the report
// stored, a stick's its new position); it passes every message on. Caps beyond 8 button or 16
// value records are dropped, inputs of zero width are skipped, data of 1024 bytes or more and
// button usages from 32 are ignored. An axis with a negative logical minimum is signed: limits
// and values are sign-extended at their bit size. Vibration is written as the DualShock 4 or X360
// output report to the device path. Decoding allocates nothing. Main thread only.
#pragma once
#include "Core/base/WindowMessageListener.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_System.h"

namespace tarnel::input {

class GamepadRaw : public Gamepad {
public:
    static constexpr u64 InvalidHandle = ~u64(0);
    static constexpr u32 MaxValueInputs = 16;
    static constexpr u32 MaxButtonCaps = 8;
    static constexpr u32 MaxInputSize = 1024;
    static constexpr u32 MaxUsages = 64;
    static constexpr u32 MaxDevices = 64;
    static constexpr u32 DirectionButtonBase = 21;

    struct Profile {
        u32 words[42];
        u32 button(u32 vb) const { return vb < vb_Count ? words[vb] : 0; }
        u32 left_x() const { return words[32]; }
        u32 left_y() const { return words[33]; }
        u32 right_x() const { return words[34]; }
        u32 right_y() const { return words[35]; }
        u32 trigger() const { return words[36]; }
        u32 hat() const { return words[37]; }
        u32 vibration() const { return words[40]; }
        u32 kind() const { return words[41]; }
    };
    enum ProfileId : u32 { ProfileX360, ProfileDualShock4, ProfileDualShock3, ProfileC216, ProfileCount };

    struct ValueInput {
        u32 usage_page;
        u32 usage;
        u32 minimum;
        u32 maximum;
        u32 last_raw;
        u16 bit_size;
        u8 is_signed; // the logical minimum was negative
    };

    GamepadRaw();
    ~GamepadRaw() override;

    i32 kind() override { return _profile ? i32(_profile->kind()) : 0; }
    bool init(u32 index) override
    {
        (void)index;
        return false;
    }
    void shutdown() override {}
    void update(float elapsed) override { (void)elapsed; }
    void set_vibration(float left, float right) override;
    i32 physical_button(u32 vb) override { return _profile ? i32(_profile->button(vb)) : 0; }
    bool has_force_feedback() override { return false; }
    bool force_feedback_ready() override { return false; }
    ForceFeedbackEffect* create_effect(u32 type) override
    {
        (void)type;
        return nullptr;
    }

    // Connects the pad to the device; a failed step leaves it as it was (see read_caps's steps).
    void read_caps(u64 device);
    void disconnect();
    bool is_connected() const { return _connected != 0; }
    void set_connected(bool c) { _connected = c ? 1 : 0; }
    u32 id() const { return _id; }
    u64 device_handle() const { return _device; }
    const char* device_path() const { return _path; }
    const Profile* profile() const { return _profile; }
    u32 value_input_count() const { return _value_count; }
    const ValueInput& value_input(u32 i) const { return _inputs[i < MaxValueInputs ? i : 0]; }

    // Decodes one raw-input report of this pad's device.
    void decode(const u8* report, u32 length);

    // Module functions.
    static void init_profiles();
    static void scan();
    static u32 count();
    static void connected_ids(const u32** ids, u32* count);
    static GamepadRaw* find(u32 id);
    static GamepadRaw* at(u32 index);
    static void close_hook();
    // The window-message handler of the hook; always true.
    static bool on_message(u32 message, u32 wparam, i32 lparam);
    // The profile of a vendor and product (unknown ids: X360, with the warning when warn).
    static const Profile& choose_profile(u32 vendor, u32 product, bool warn);
    static const Profile& profile_table(ProfileId id);
    // The list the input system drives.
    static RawPadList& pad_list();
    // Deletes every pad and forgets the connected ids (tests, restarts).
    static void reset();

    // t = 2 (value - minimum) / (maximum - minimum) - 1, signed inputs sign-extended.
    static float to_unit(const ValueInput& in, u32 value);

private:
    u64 _device = InvalidHandle;
    u8* _preparsed = nullptr;
    u32 _preparsed_size = 0;
    char _path[256] = {};
    u32 _id = 0;
    const Profile* _profile = nullptr;
    ValueInput _inputs[MaxValueInputs] = {};
    u32 _value_count = 0;
    u8 _connected = 0;
};

} // namespace tarnel::input
