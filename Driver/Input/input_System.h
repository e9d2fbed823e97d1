// The input system: the engine module "InputSystem" that owns the keyboard, up to four mice,
// the touch panel and the motion-sensor slot, creates devices by class name and keeps the
// raw-pad list fresh.
//
// Contract: input::system() is the singleton, created on first use and never deleted.
// initialize (from /config/module/InputSystem, or null) creates DirectInput, the keyboard, the
// mice ("mouse_class": "MouseRaw" for one raw mouse per physical mouse, another class name, or
// the default "MouseDX7"; "mouse_sensitivity" applied before each mouse's init), raw input for
// pads and the touch panel; without DirectInput only the keyboard and a "MouseWin32". It answers
// the keyboard's init result. update polls the initialised mice, the touch panel and the motion
// sensor, closes the keyboard's and the raw pads' frames of held times (their presses and
// releases timed by the messages, or untimed: set_timed_input), and rescans the raw pads every
// 1.5 seconds of frame time (the first update rescans at once). It runs while the game's clock
// stands too, and then polls the mice alone. uninitialize shuts everything down and deletes the devices. Accessors answer null for
// indices past their slots. Devices reach window messages through the window hooks, not through
// the system. Main thread only; nothing is locked.
#pragma once
#include "Core/base/Types.h"
#include "Core/app/g_Module.h"

namespace tarnel::input {

class Keyboard;
class Mouse;
class TouchPanel;
class MotionSensorWin32;
class Gamepad;
class SimpleGamepad;

using KeyboardFactory = Keyboard* (*)();
using MouseFactory = Mouse* (*)();
using GamepadFactory = Gamepad* (*)();
using SimpleGamepadFactory = SimpleGamepad* (*)();

// The raw-HID pad list as the system drives it; implemented by the raw-pad code.
class RawPadList {
public:
    virtual ~RawPadList() = default;
    // Builds the pad profiles and adds the raw-pad window hook.
    virtual void open() = 0;
    // Removes the raw-pad window hook.
    virtual void close() = 0;
    // Looks for pads that came or went.
    virtual void scan() = 0;
    virtual u32 count() const = 0;
    // The pad with that device id, the first pad for id -2, else null.
    virtual Gamepad* find(i32 id) = 0;
    // Copies at most capacity pad ids; answers how many.
    virtual u32 ids(u32* out, u32 capacity) const = 0;
};

// A device of the extra slots: updated every frame, shut down at stop.
class ExtraDevice {
public:
    virtual ~ExtraDevice() = default;
    virtual void update() = 0;
    virtual void shutdown() = 0;
};

// Reads the "gamepad_button_map" node (null when absent).
using ButtonMapReader = void (*)(const da::Node* node);

class System : public Module {
public:
    static constexpr u32 MaxMice = 4;
    static constexpr u32 MaxGamepads = 8;
    static constexpr u32 MaxExtraDevices = 8;
    static constexpr u32 MaxTouchPanels = 2;
    static constexpr u32 MaxRawDevices = 32;
    static constexpr float RescanInterval = 1.5f;

    System();
    ~System() override;

    const char* name() const override { return "InputSystem"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override;
    void update(float milliseconds) override;

    Keyboard* keyboard(u32 index) const { return index == 0 ? _keyboard : nullptr; }
    Mouse* mouse(u32 index) const { return index < MaxMice ? _mice[index] : nullptr; }
    TouchPanel* touch_panel(u32 index) const { return index == 0 ? _touch[0] : nullptr; }
    Gamepad* raw_gamepad(i32 id) const;
    // The key's state through keyboard 0 (its override table included); false without one.
    bool is_key_down(u32 key) const;
    // Fills ids with the connected raw pads' ids; answers how many.
    u32 raw_gamepads(u32* ids, u32 capacity) const;
    u32 mouse_count() const { return _mouse_count; }
    u32 gamepad_count() const { return _gamepad_count; }
    float rescan_countdown() const { return _rescan_countdown; }
    // The raw-input device handle of a mouse slot (0 when none).
    u64 raw_mouse_device(u32 slot) const { return slot < MaxMice ? _raw_mouse_devices[slot] : 0; }

    // Device-class registries: inserting an existing id replaces its factory.
    static void register_keyboard_class(u32 class_id, KeyboardFactory factory);
    static void register_mouse_class(u32 class_id, MouseFactory factory);
    static void register_gamepad_class(u32 class_id, GamepadFactory factory);
    static void register_simple_gamepad_class(u32 class_id, SimpleGamepadFactory factory);
    // A new pad of the class; null for an unknown class or a failed factory.
    static Gamepad* create_gamepad(const char* name);
    static SimpleGamepad* create_simple_gamepad(const char* name);
    // A new device of the class, its class id set; null for an unknown class or a failed factory.
    static Keyboard* create_keyboard(const char* name);
    static Keyboard* create_keyboard_by_id(u32 class_id);
    static Mouse* create_mouse(const char* name);
    static Mouse* create_mouse_by_id(u32 class_id);

    // The raw-pad list the rescans drive (not owned; null for none); the raw-HID pads' list
    // unless replaced.
    void set_raw_pads(RawPadList* pads) { _raw_pads = pads; }
    // The reader of "gamepad_button_map"; input::set_button_map unless replaced.
    void set_button_map_reader(ButtonMapReader reader) { _button_map_reader = reader; }
    // The motion sensor updated every frame (not owned; null for none).
    void set_motion_sensor(MotionSensorWin32* sensor) { _motion = sensor; }

    void rescan();
    // Whether a press counts for the time it was held within a frame (on) or for the frames whose
    // updates see it down (off: runs of fixed frames, which repeat whatever the real times).
    void set_timed_input(bool on) { _timed_input = on; }

private:
    struct StartConfig;

    bool start(const StartConfig& config);
    void create_raw_mice();
    void register_raw_gamepads();

    Keyboard* _keyboard = nullptr;
    Mouse* _mice[MaxMice] = {};
    u8 _mouse_ok[MaxMice] = {};
    u32 _mouse_count = 0;
    u32 _gamepad_count = 0;
    ExtraDevice* _extra[MaxExtraDevices] = {};
    u32 _extra_count = 0;
    TouchPanel* _touch[MaxTouchPanels] = {};
    u8 _touch_flag = 0;
    MotionSensorWin32* _motion = nullptr;
    float _rescan_countdown = 0.0f;
    u64 _raw_mouse_devices[MaxMice] = {};
    RawPadList* _raw_pads = nullptr;
    ButtonMapReader _button_map_reader = nullptr;
    bool _timed_input = true;
};

System& system();

// Cursor operations: the capture returns the previous capture window; visibility changes the
// system's display counter only when it differs from the remembered visibility.
void* set_capture(void* window);
void release_capture();
void set_cursor_visible(bool visible);

} // namespace tarnel::input
