// The application base: organises the game into numbered stages, forwards keyboard, mouse and
// gamepad input to the current stage, keeps frame-time tracking and the default gamepad.
//
// Contract: the game's application class derives from Application and fills the game hooks
// (register_modules, init_game, uninit_game, step, frame_hook). Stages belong to the game; the
// application never deletes them. add_stage makes the application a stage's owner; switch_to
// calls the old stage's leave at once and the new stage's enter either at once or, while
// switching is deferred (during init, or when the game sets it), at the first update in which
// the current stage is not busy. The step updatable (priority 0, runs while frozen) calls step
// and the current stage's step on every core update, and takes every pad the devices list that
// it does not know yet (also at init). Input reaches the application through the devices given
// by set_input_devices before init. A pad's buttons reach the stage as its own button numbers,
// its directions as its buttons of vb_Up, vb_Right, vb_Down and vb_Left, except while the pad
// holds that button down (a pad that reports its direction pad both ways has forwarded the press
// as the button already). The debug overlays (the profiler text, the render counters, every
// statistics counter) draw through the installed OverlayDrawer in its small font, nothing without
// one. Logs on "Application". Main thread only.
#pragma once
#include "Core/base/AppFlags.h"
#include "Core/base/Array.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/ProfilerEx.h"
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"
#include "Core/app/app_InputListeners.h"
#include "Core/app/app_OverlayDrawer.h"
#include "Core/math/Vector2.h"

namespace tarnel::app {

class Application;

// A screen rectangle in window pixels, corners included.
struct OverlayRect {
    i32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Stage {
public:
    virtual ~Stage() = default;
    virtual void set_up() {}
    virtual void tear_down() {}
    virtual void enter() {}
    virtual void leave() {}
    virtual void update(float milliseconds) { (void)milliseconds; }
    virtual void step(float seconds) { (void)seconds; }
    virtual void draw() {}
    virtual void key_down(i32 key) { (void)key; }
    virtual void key_up(i32 key) { (void)key; }
    virtual void default_gamepad_changed(u32 device) { (void)device; }
    virtual void button_down(u32 device, i32 button)
    {
        (void)device;
        (void)button;
    }
    virtual void button_up(u32 device, i32 button)
    {
        (void)device;
        (void)button;
    }
    virtual void mouse_button_down(i32 button) { (void)button; }
    virtual void mouse_button_up(i32 button) { (void)button; }
    virtual void mouse_move(float x, float y, u32 elapsed)
    {
        (void)x;
        (void)y;
        (void)elapsed;
    }
    virtual void mouse_event(float value, u32 elapsed)
    {
        (void)value;
        (void)elapsed;
    }
    // The window lost the focus (the application forwards it to the current stage).
    virtual void focus_lost() {}

    Application* owner = nullptr;
    u8 busy = 0; // holds back a deferred switch while set
};

// What the application reads of a pad when it handles the pad's input.
struct GamepadReading {
    i32 buttons[input::vb_Count] = {}; // the pad's own button number of each virtual button
    u32 held = 0;                      // bit n: the pad's button n is down
    float sticks[2][2] = {};           // x and y of stick 0 and of stick 1
};

// Where the application finds the listener lists of its input devices (the input system's
// keyboard, mice and raw pads in the game); null for a device that is not there. A pad is named
// by its device id.
class InputDevices {
public:
    virtual ~InputDevices() = default;
    virtual input::KeyboardListeners* keyboard() = 0;
    virtual input::MouseListeners* mouse(u32 index) = 0;
    // Copies at most capacity device ids of the connected pads; answers how many.
    virtual u32 gamepads(u32* ids, u32 capacity)
    {
        (void)ids;
        (void)capacity;
        return 0;
    }
    virtual input::GamepadListeners* gamepad(u32 device)
    {
        (void)device;
        return nullptr;
    }
    // False, and out unchanged, when there is no pad of that id.
    virtual bool read_gamepad(u32 device, GamepadReading* out)
    {
        (void)device;
        (void)out;
        return false;
    }
};

class Application : public App,
                    public input::KeyboardListener,
                    public input::MouseListener,
                    public input::GamepadListener {
public:
    static constexpr u32 StageSlots = 64;
    static constexpr u8 SwitchDeferred = 0x1;
    static constexpr u8 SwitchPending = 0x2;
    static constexpr u8 SticksAsButtons = 0x4;
    static constexpr u32 MaxGamepads = 64;
    static constexpr float StickPress = 0.8f;
    enum InputKind : u32 { InputKeyboard = 0, InputGamepad = 1, InputMouse = 2 };

    Application();
    ~Application() override;

    // App operations with the stage-based defaults.
    void pre_init() override;
    void init() override;
    void uninit() override;
    void update(float milliseconds) override;
    void visualize() override;
    void end_frame() override;
    void on_focus_lost() override;

    // Game hooks.
    virtual void step(float seconds) { (void)seconds; }
    virtual void register_modules() {}
    virtual void init_game() {}
    virtual void uninit_game() {}
    virtual void on_default_gamepad_changed(u32 device) { (void)device; }
    virtual void frame_hook() {}

    // A taken id is refused with a warning; a full table stores nothing.
    void add_stage(Stage* stage, u32 id);
    void switch_to(u32 id);
    Stage* current_stage() const { return _current; }
    Stage* pending_stage() const { return _pending; }
    void set_deferred_switching(bool on);
    bool is_switch_pending() const { return (_switch_flags & SwitchPending) != 0; }

    void set_default_gamepad(u32 device);
    void set_default_gamepad_slot(u32 device) { set_default_gamepad(device); }
    u32 default_gamepad() const { return _default_gamepad; }
    void set_auto_default_gamepad(bool on) { _auto_default_gamepad = on; }
    // A stick pushed past StickPress presses the pad's button of that direction (down only).
    void set_sticks_as_buttons(bool on);
    // Takes the connected pads not known yet: installs the listener on each, and with the
    // automatic default gamepad on makes the first of them the default when there is none.
    void rescan_gamepads();
    u32 known_gamepad_count() const { return _pads.count(); }
    // 0 keyboard, 1 gamepad, 2 mouse: the kind of the latest input (keyboard when none came).
    u32 last_input_device() const;
    u32 elapsed_ms() const { return _elapsed; }

    void begin_perf_tracking();
    void end_perf_tracking() { _perf_tracking = false; }
    void print_perf_summary() const;
    // 0 green (up to 16.665 ms), 1 yellow (up to 33.333 ms), 2 red, by whole microseconds.
    static u32 perf_band(float frame_ms);
    u32 tracked_frame_count() const { return _frame_times.count(); }
    const Array<profiler::ReportRow>& profiler_report() const { return _report; }

    // Debug overlays. The profiler report from (x, y), rows 14 pixels apart over one dark
    // backing, each row coloured by its share of the report's largest time (grey to orange up to
    // a tenth, orange to red above).
    void draw_profiler_text(i32 x, i32 y) const;
    // The same for given rows, whose times are ticks of ticks_per_second.
    static void draw_profiler_rows(const profiler::ReportRow* rows, u32 count, i64 ticks_per_second, i32 x, i32 y);
    // The render interface's six per-frame counters at the main window's top right, rows 13
    // pixels apart on alternating backings, values grouped by "'"; the block's rectangle into
    // rect when given.
    void print_watch_vars(OverlayRect* rect = nullptr);
    // Every statistics counter, listed afresh, from (x, y), rows 13 pixels apart; a negative x or
    // y counts from the right or bottom edge of the main window's client area.
    void print_counters(i32 x, i32 y);
    static constexpr i32 WatchRowHeight = 13;
    static constexpr i32 ProfilerRowHeight = 14;
    static constexpr u32 WatchCounterCount = 6;
    static const char* const WatchCounters[WatchCounterCount];

    // The devices init attaches to (not owned; null for none).
    void set_input_devices(InputDevices* devices) { _devices = devices; }

    // Keyboard and mouse listeners: forward to the current stage.
    void on_key_down(i32 key) override;
    void on_key_up(i32 key) override;
    void on_button_down(i32 button) override;
    void on_button_up(i32 button) override;
    void on_move(const Vector2& delta, u32 elapsed) override;
    void on_wheel(float steps, u32 elapsed) override;

    // Gamepad listener: forwards to the current stage as button down/up (device id, button).
    void on_button_down(i32 button, i32 pad_id) override;
    void on_button_up(i32 button, i32 pad_id) override;
    void on_stick(i32 stick, const Vector2& change, u32 elapsed, i32 pad_id) override;
    void on_direction_down(i32 direction, i32 pad_id) override;
    void on_direction_up(i32 direction, i32 pad_id) override;

    Updatable& step_updatable() { return _step; }

private:
    class StepUpdatable : public Updatable {
    public:
        explicit StepUpdatable(Application* owner) : _owner(owner) {}
        void update(float milliseconds) override;

    private:
        Application* _owner;
    };

    // A pad whose listener is installed, with the directions forwarded as presses and not yet
    // as releases (bit d: direction d).
    struct KnownPad {
        u32 device;
        u8 forwarded;
    };

    static u32 stage_key(u32 id) { return id == 0 ? 1u : id; }
    void enter_pending();
    KnownPad* known_pad(u32 device);
    bool read_gamepad(u32 device, GamepadReading* out) const;
    void remove_gamepad_listeners();
    // The id of watch counter index, ~0u while the render interface has not registered it.
    u32 watch_counter(u32 index);

    StepUpdatable _step;
    FixedHashTab<Stage*, StageSlots> _stages;
    Stage* _current = nullptr;
    Stage* _pending = nullptr;
    u8 _switch_flags = 0;
    u32 _elapsed = 0;
    u32 _last_input[3] = {};
    u32 _default_gamepad = 0;
    Array<KnownPad> _pads;
    float _previous_sticks[2][2] = {};
    bool _auto_default_gamepad = false;
    bool _perf_tracking = false;
    InputDevices* _devices = nullptr;
    input::KeyboardListeners* _keyboard = nullptr;
    input::MouseListeners* _mouse = nullptr;
    Array<profiler::ReportRow> _report;
    Array<float> _frame_times;
    Array<u32> _listed_counters; // print_counters' list, kept to spare a frame's allocation
    u32 _watch_ids[WatchCounterCount] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
};

} // namespace tarnel::app
