// Game controllers through DirectInput 7: GamepadDX7, a full pad with force feedback, and
// SimpleGamepadDX7, one stick and 32 buttons on the SimpleGamepad interface.
//
// Contract: init (index) opens the controller at that index of DirectInput's game-controller
// (or simple-controller) list; the stick axes are scaled over the ranges read back from the
// device. Five-axis controllers read the right stick from Rx and Ry and use the five-axis
// button map, DualShock 4 controllers their own map, others the configured map. The hat's four
// directions are the physical buttons 100-103. Pad ids passed to listeners are the list index.
// Logs on "GamepadDX7". Main thread only.
#pragma once
#include "Driver/Input/input_ForceFeedbackDeviceDI7.h"
#include "Driver/Input/input_Gamepad.h"

namespace tarnel::input {

inline constexpr u32 NoButton = 1111;
inline constexpr u32 HatButtonBase = 100;

// -1 + (value - minimum) * 2 / (maximum - minimum), and back.
float to_unit(i32 value, i32 minimum, i32 maximum);
i32 to_device(float unit, i32 minimum, i32 maximum);
// The four directions (up, right, down, left) of a hat value in hundredths of a degree.
void hat_directions(u32 value, u8 out[4]);

class GamepadDX7 final : public Gamepad {
public:
    GamepadDX7();
    ~GamepadDX7() override = default;

    i32 kind() override;
    bool init(u32 index) override;
    void shutdown() override;
    void update(float elapsed) override;
    i32 physical_button(u32 vb) override { return vb < vb_Count ? i32(_map[vb]) : 0; }
    bool is_button_down(u32 vb) override;
    bool has_force_feedback() override { return true; }
    bool force_feedback_ready() override { return true; }
    ForceFeedbackEffect* create_effect(u32 type) override { return _device.create_effect(type); }

    ForceFeedbackDeviceDI7& device() { return _device; }
    i32 index() const { return _index; }
    bool is_five_axis() const { return _five_axis != 0; }

private:
    class Device final : public ForceFeedbackDeviceDI7 {
    public:
        explicit Device(GamepadDX7* owner) : _owner(owner) {}
        void on_state(const JoyState& state) override;
        void on_axes(const u8 changed[6], const i32 values[6], u32 timestamp) override;
        void on_pov(u32 hat, u32 value, u32 timestamp) override;
        void on_button(u32 button, u32 value, u32 timestamp) override;

    private:
        GamepadDX7* _owner;
    };

    void snapshot();

    Device _device;
    i32 _index = -1;
    u32 _last_stick_time = 0;
    u32 _axis_index[4] = {0, 1, 2, 5};
    i32 _min[4] = {};
    i32 _max[4] = {};
    i32 _previous_raw[2][2] = {};
    u8 _previous_direction[4] = {};
    u8 _five_axis = 0;
    u32 _map[vb_Count] = {};
};

class SimpleGamepadListener {
public:
    virtual ~SimpleGamepadListener() = default;
    virtual void on_button_down(i32 button, i32 pad_id)
    {
        (void)button;
        (void)pad_id;
    }
    virtual void on_button_up(i32 button, i32 pad_id)
    {
        (void)button;
        (void)pad_id;
    }
    virtual void on_stick(const Vector2& change, u32 elapsed, i32 pad_id)
    {
        (void)change;
        (void)elapsed;
        (void)pad_id;
    }
};

class SimpleGamepad {
public:
    SimpleGamepad();
    virtual ~SimpleGamepad() = default;
    virtual bool init(u32 index) = 0;
    virtual void shutdown() = 0;
    virtual void update(float elapsed) = 0;

    bool button(u32 i) const { return i < 32 && _button[i] != 0; }
    float stick_axis(u32 axis) const { return axis < 2 ? _stick[axis] : 0.0f; }
    core::ListenerList<SimpleGamepadListener>& listeners() { return _listeners; }

protected:
    u32 _base_word = 0;
    core::ListenerList<SimpleGamepadListener> _listeners;
    u8 _button[32];
    float _stick[2];
    u32 _tail_word = 0;
};

class SimpleGamepadDX7 final : public SimpleGamepad {
public:
    SimpleGamepadDX7();
    bool init(u32 index) override;
    void shutdown() override { _device.release(); }
    void update(float elapsed) override;

    DeviceDI7& device() { return _device; }

private:
    class Device final : public DeviceDI7 {
    public:
        explicit Device(SimpleGamepadDX7* owner) : _owner(owner) {}
        void on_state(const JoyState& state) override;
        void on_axes(const u8 changed[6], const i32 values[6], u32 timestamp) override;
        void on_button(u32 button, u32 value, u32 timestamp) override;

    private:
        SimpleGamepadDX7* _owner;
    };

    Device _device;
    i32 _index = -1;
    u32 _last_stick_time = 0;
    i32 _min[2] = {};
    i32 _max[2] = {};
    i32 _previous_raw[2] = {};
};

} // namespace tarnel::input
