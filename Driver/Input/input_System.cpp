/*
 * Creates, updates and shuts down the input devices behind one System object. initialize reads the
 * settings from a configuration node and hands them to start, which registers the class factories,
 * creates the devices and inits the mice slot by slot. Classes are found by the hash of their name
 * in sorted tables, which the register functions extend. update drives the devices, closes the
 * frame of held times and rescans the raw gamepads at intervals.
 */
#include "Driver/Input/input_System.h"

#include "Core/app/g_TimeLine.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/base/SortedMap.h"
#include "Core/da/da_Tree.h"
#include "Core/mt/mt_StaticLockGuard.h"
#include "Driver/Input/input_DirectInput.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_GamepadDX7.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Driver/Input/input_KeyboardWin32.h"
#include "Driver/Input/input_MotionSensorWin32.h"
#include "Driver/Input/input_MouseDX7.h"
#include "Driver/Input/input_MouseRaw.h"
#include "Driver/Input/input_MouseWin32.h"
#include "Driver/Input/input_Os.h"
#include "Driver/Input/input_TouchPanelWin32.h"

#include <cstring>
#include <new>

namespace tarnel::input {

namespace {

constexpr const char* kSystemChannel = "InputSystem";
constexpr const char* kDefaultKeyboardClass = "KeyboardWin32";
constexpr const char* kDefaultMouseClass = "MouseDX7";

// The table is built on first use, so a class can be registered during static initialisation
// whatever the order of the source files. The other three tables work the same way.
SortedMap<KeyboardFactory>& system_keyboard_classes()
{
    static SortedMap<KeyboardFactory> table;
    return table;
}
SortedMap<MouseFactory>& system_mouse_classes()
{
    static SortedMap<MouseFactory> table;
    return table;
}
SortedMap<GamepadFactory>& system_gamepad_classes()
{
    static SortedMap<GamepadFactory> table;
    return table;
}
SortedMap<SimpleGamepadFactory>& system_simple_gamepad_classes()
{
    static SortedMap<SimpleGamepadFactory> table;
    return table;
}

// Like the factories below, this returns null instead of throwing when memory runs out; start
// tests for null before it uses a device.
Keyboard* system_new_keyboard_win32()
{
    return new (std::nothrow) KeyboardWin32;
}
Mouse* system_new_mouse_dx7()
{
    return new (std::nothrow) MouseDX7;
}
Mouse* system_new_mouse_win32()
{
    return new (std::nothrow) MouseWin32;
}
Mouse* system_new_mouse_raw()
{
    return new (std::nothrow) MouseRaw;
}
Gamepad* system_new_gamepad_dx7()
{
    return new (std::nothrow) GamepadDX7;
}
SimpleGamepad* system_new_simple_gamepad_dx7()
{
    return new (std::nothrow) SimpleGamepadDX7;
}

// The state last passed to the system by set_cursor_visible.
bool g_cursor_visible = true;

} // namespace

// Settings that initialize gathers for start. mouse_class is a borrowed pointer, so its string
// must live until start returns. has_sensitivity tells a missing setting from an explicit 1.0;
// without it the mice keep their own value.
struct System::StartConfig {
    const char* mouse_class = nullptr;
    bool has_sensitivity = false;
    float sensitivity = 1.0f;
    const da::Node* button_map = nullptr;
};

System::System() : _raw_pads(&GamepadRaw::pad_list()), _button_map_reader(&set_button_map)
{
    // The mice are read while the game's clock stands too (update).
    updatable().runs_while_frozen = 1;
}
System::~System() = default;

System& system()
{
    mt::StaticLockGuard guard;
    // The object is never deleted, so references to it stay valid while static objects are
    // destroyed at exit. The guard keeps two threads from racing to create it.
    static System* instance = new System;
    return *instance;
}

void System::register_keyboard_class(u32 class_id, KeyboardFactory factory)
{
    system_keyboard_classes().insert(class_id, factory);
}
void System::register_mouse_class(u32 class_id, MouseFactory factory)
{
    system_mouse_classes().insert(class_id, factory);
}
void System::register_gamepad_class(u32 class_id, GamepadFactory factory)
{
    system_gamepad_classes().insert(class_id, factory);
}
void System::register_simple_gamepad_class(u32 class_id, SimpleGamepadFactory factory)
{
    system_simple_gamepad_classes().insert(class_id, factory);
}

// The caller gets null for a null name, an unknown class or a null factory.
Gamepad* System::create_gamepad(const char* name)
{
    const GamepadFactory* f = name ? system_gamepad_classes().find_value(core::hash_string(name)) : nullptr;
    return (f && *f) ? (*f)() : nullptr;
}

SimpleGamepad* System::create_simple_gamepad(const char* name)
{
    const SimpleGamepadFactory* f =
        name ? system_simple_gamepad_classes().find_value(core::hash_string(name)) : nullptr;
    return (f && *f) ? (*f)() : nullptr;
}

Keyboard* System::create_keyboard(const char* name)
{
    return name ? create_keyboard_by_id(core::hash_string(name)) : nullptr;
}

Keyboard* System::create_keyboard_by_id(u32 class_id)
{
    const KeyboardFactory* f = system_keyboard_classes().find_value(class_id);
    Keyboard* k = (f && *f) ? (*f)() : nullptr;
    // The factory takes no arguments and cannot know its id, so the id that found it is written
    // into the object here.
    if (k)
        k->class_id = class_id;
    return k;
}

Mouse* System::create_mouse(const char* name)
{
    return name ? create_mouse_by_id(core::hash_string(name)) : nullptr;
}

Mouse* System::create_mouse_by_id(u32 class_id)
{
    const MouseFactory* f = system_mouse_classes().find_value(class_id);
    Mouse* m = (f && *f) ? (*f)() : nullptr;
    if (m)
        m->class_id = class_id;
    return m;
}

bool System::initialize(const da::Node* node)
{
    StartConfig config;
    if (node != nullptr) {
        // A setting of the wrong type costs a warning and leaves the default in place; it does not
        // stop the start.
        if (const da::Attribute* a = node->find_attribute("mouse_class")) {
            if (a->type() == da::typeString && a->as_string() != nullptr)
                config.mouse_class = a->as_string();
            else
                log::warning(kSystemChannel, "\"mouse_class\" is not a string, ignoring it\n");
        }
        if (const da::Attribute* a = node->find_attribute("mouse_sensitivity")) {
            if (a->type() == da::typeNumber || a->type() == da::typeBinaryFloat) {
                config.has_sensitivity = true;
                config.sensitivity = a->as_number();
            } else {
                log::warning(kSystemChannel, "\"mouse_sensitivity\" is not a number, ignoring it\n");
            }
        }
        config.button_map = node->find_child("gamepad_button_map");
    }
    // The reader also runs without a map, with null, and before start, so that it has run by the
    // time the raw gamepads are first scanned.
    if (_button_map_reader)
        _button_map_reader(config.button_map);
    return start(config);
}

bool System::start(const StartConfig& config)
{
    // Registration has to come before the create calls below, which find classes only through
    // these tables.
    register_keyboard_class(core::hash_string("KeyboardWin32"), &system_new_keyboard_win32);
    register_mouse_class(core::hash_string("MouseDX7"), &system_new_mouse_dx7);
    register_mouse_class(core::hash_string("MouseWin32"), &system_new_mouse_win32);
    register_mouse_class(core::hash_string("MouseRaw"), &system_new_mouse_raw);
    register_gamepad_class(core::hash_string("GamepadDX7"), &system_new_gamepad_dx7);
    register_simple_gamepad_class(core::hash_string("SimpleGamepadDX7"), &system_new_simple_gamepad_dx7);

    // The first update after a start rescans at once.
    _rescan_countdown = 0.0f;
    const bool have_di = DirectInput::create();
    bool result = true;
    // Without DirectInput the other branch creates just the keyboard and MouseWin32: the
    // configured mouse class, the gamepad registration and the touch panel belong to this branch
    // alone.
    if (have_di) {
        _keyboard = create_keyboard(kDefaultKeyboardClass);
        if (_keyboard) {
            log::note(kSystemChannel, "created \"%s\" keyboard\n", kDefaultKeyboardClass);
            // Only the keyboard's init decides the result of start. A failing mouse or touch panel
            // leaves it true, and so does a keyboard that could not be created.
            result = _keyboard->init(0);
        }
        if (config.mouse_class != nullptr) {
            if (std::strcmp(config.mouse_class, "MouseRaw") == 0)
                create_raw_mice();
            else
                _mice[0] = create_mouse(config.mouse_class);
        }
        // Catches three cases: no class configured, a configured class that could not be created,
        // and MouseRaw without a usable raw mouse.
        if (_mice[0] == nullptr)
            _mice[0] = create_mouse(kDefaultMouseClass);
        register_raw_gamepads();

        TouchPanelWin32* touch = new (std::nothrow) TouchPanelWin32;
        if (touch != nullptr && touch->init()) {
            _touch[0] = touch;
            _touch_flag = 1;
        } else {
            // Reached after a failed allocation too; delete on null does nothing.
            delete touch;
            _touch[0] = nullptr;
            _touch_flag = 0;
        }
        _touch[1] = nullptr;
    } else {
        _keyboard = create_keyboard(kDefaultKeyboardClass);
        _mice[0] = create_mouse("MouseWin32");
        if (_keyboard) {
            log::note(kSystemChannel, "created \"%s\" keyboard\n", kDefaultKeyboardClass);
            result = _keyboard->init(0);
        }
    }

    _mouse_count = 0;
    // The walk ends at the first empty slot. Sensitivity is set before init, so it already holds
    // when the first message arrives.
    for (u32 i = 0; i < MaxMice && _mice[i] != nullptr; ++i) {
        if (config.has_sensitivity)
            _mice[i]->set_sensitivity(config.sensitivity);
        // MouseRaw fetches its device handle by this slot number, so create_raw_mice must have
        // filled _raw_mouse_devices before. A mouse whose init fails keeps its slot but is neither
        // counted nor updated.
        _mouse_ok[i] = _mice[i]->init(i) ? 1 : 0;
        if (_mouse_ok[i])
            ++_mouse_count;
    }
    return result;
}

void System::create_raw_mice()
{
    Os& host = os();
    u32 count = 0;
    // With a null list the call only answers the number of devices.
    if (host.raw_input_device_list(nullptr, &count) != 0) {
        log::error(kSystemChannel, "failed to get raw-input device count\n");
        return;
    }
    log::note(kSystemChannel, "%u raw-input device found\n", count);
    // The list below has a fixed size, so no more than MaxRawDevices entries are asked for.
    if (count > MaxRawDevices)
        count = MaxRawDevices;

    RawInputDeviceEntry list[MaxRawDevices];
    u32 capacity = count;
    const i32 listed = count > 0 ? host.raw_input_device_list(list, &capacity) : 0;
    if (listed < 0) {
        // Nothing was written into the list: there is nothing to walk.
        log::error(kSystemChannel, "failed to get raw-input device list\n");
        count = 0;
    } else if (u32(listed) < count) {
        // Devices can vanish between the two calls. If 5 were counted and 4 listed, the fifth
        // entry was never filled and must not be read.
        count = u32(listed);
    }

    u32 taken = 0;
    for (u32 i = 0; i < count; ++i) {
        if (list[i].type != RIM_TYPEMOUSE)
            continue;
        char name[1024];
        const i32 n = host.raw_input_device_name(list[i].device, name, sizeof(name));
        if (n <= 0) {
            log::error(kSystemChannel, "failed to get device#%u info\n", i);
            continue;
        }
        // strstr needs a terminator, and a name that fills the whole buffer might come without
        // one.
        name[sizeof(name) - 1] = '\0';
        // The mouse of a Remote Desktop session would otherwise take up a slot.
        if (std::strstr(name, "#RDP_MOU") != nullptr) {
            log::note(kSystemChannel, "ignoring RDP-mouse (\"%s\")\n", name);
            continue;
        }
        // The loop goes on when the slots are full, so that each further mouse is still named in
        // the log.
        if (taken == MaxMice) {
            log::note(kSystemChannel, "ignoring raw-input mouse \"%s\", all mouse slots are taken\n", name);
            continue;
        }
        // Handle and mouse share one index, and taken counts accepted mice rather than list
        // entries: if entries 1 and 3 are the mice, they land in slots 0 and 1.
        _raw_mouse_devices[taken] = list[i].device;
        _mice[taken] = create_mouse("MouseRaw");
        log::note(kSystemChannel, "created raw-input mouse #%u  \"%s\"\n", taken, name);
        ++taken;
    }
    // Registering with RIDEV_NOLEGACY stops the ordinary mouse messages. Without a raw mouse that
    // must not happen, because start then falls back to the default mouse class.
    if (taken == 0)
        return;
    const RawInputDevice rid{1, 2, RIDEV_CAPTUREMOUSE | RIDEV_NOLEGACY, host.main_window()};
    if (host.register_raw_input_devices(&rid, 1))
        log::note(kSystemChannel, "registered for mouse-messages from WM_INPUT\n");
    else
        log::error(kSystemChannel, "failed to register for mouse-messages from WM_INPUT\n");
}

void System::register_raw_gamepads()
{
    const RawInputDevice rid[2] = {{1, 5, 0, nullptr}, {1, 4, 0, nullptr}};
    if (!os().register_raw_input_devices(rid, 2)) {
        log::error(kSystemChannel, "failed to register for gamepad-messages from WM_INPUT :\n%s\n",
                   core::last_error_text());
        return;
    }
    log::note(kSystemChannel, "registered for gamepad-messages from WM_INPUT\n");
    // The pad list is opened only once the registration has succeeded, and the scan that follows
    // sets _gamepad_count before the first update.
    if (_raw_pads)
        _raw_pads->open();
    rescan();
}

void System::rescan()
{
    if (_raw_pads) {
        _raw_pads->scan();
        _gamepad_count = _raw_pads->count();
    } else {
        _gamepad_count = 0;
    }
}

bool System::is_key_down(u32 key) const
{
    return _keyboard != nullptr && _keyboard->is_key_down(key);
}

Gamepad* System::raw_gamepad(i32 id) const
{
    return _raw_pads ? _raw_pads->find(id) : nullptr;
}

u32 System::raw_gamepads(u32* ids, u32 capacity) const
{
    // A null array answers 0, the same as having no pad list.
    return (_raw_pads && ids) ? _raw_pads->ids(ids, capacity) : 0;
}

void System::update(float milliseconds)
{
    // All slots are visited here, empty ones and mice whose init failed being skipped.
    for (u32 i = 0; i < MaxMice; ++i)
        if (_mice[i] != nullptr && _mouse_ok[i])
            _mice[i]->update();
    // While the game's clock stands (a paused run, a text that waits for the player) only the
    // mice are read: their buttons reach their listeners as the keys' messages do. The other
    // devices, the frames of held times and the rescan wait for the clock.
    if (core::timeline().is_frozen())
        return;
    // The second bound keeps the walk inside the array whatever _extra_count says.
    for (u32 i = 0; i < _extra_count && i < MaxExtraDevices; ++i)
        if (_extra[i] != nullptr)
            _extra[i]->update();
    if (_touch_flag && _touch[0] != nullptr)
        _touch[0]->update();
    if (_motion != nullptr)
        _motion->update();

    // The frame the update that follows runs ends now: the keys' and buttons' held times are
    // taken over it.
    const u32 now = os().tick_count();
    if (_keyboard != nullptr) {
        // The timing mode is set before the frame is closed, so a change of _timed_input already
        // applies to this frame. The pads below get the same tick value, so their frames end at
        // the same moment as the keyboard's.
        _keyboard->held_times().set_timed(_timed_input);
        _keyboard->held_times().close_frame(now);
    }
    if (_raw_pads != nullptr) {
        u32 ids[MaxGamepads];
        const u32 n = _raw_pads->ids(ids, MaxGamepads);
        // The ids are copied first and each pad is looked up again, so an id without a pad is
        // skipped.
        for (u32 i = 0; i < n && i < MaxGamepads; ++i)
            if (Gamepad* pad = _raw_pads->find(i32(ids[i]))) {
                pad->held_times().set_timed(_timed_input);
                pad->held_times().close_frame(now);
            }
    }

    // The countdown runs in seconds: an update of 16 milliseconds takes 0.016 off. Updates during
    // a freeze return earlier and do not count.
    _rescan_countdown -= 0.001f * milliseconds;
    if (_rescan_countdown < 1e-6f) {
        rescan();
        // The interval starts afresh, so a long frame leads to one rescan and not to several in a
        // row.
        _rescan_countdown = RescanInterval;
    }
}

bool System::uninitialize()
{
    // The pad list is only closed, not deleted: System did not allocate it.
    if (_raw_pads)
        _raw_pads->close();
    if (_touch_flag) {
        if (_touch[0] != nullptr) {
            _touch[0]->shutdown();
            delete _touch[0];
        }
        _touch[0] = nullptr;
        _touch_flag = 0;
    }
    if (_keyboard != nullptr) {
        _keyboard->shutdown();
        delete _keyboard;
        _keyboard = nullptr;
    }
    // Every created mouse is deleted; only those whose init succeeded are shut down.
    for (u32 m = 0; m < MaxMice; ++m) {
        // Unlike the loop in start, this one goes on past an empty slot, so mice behind a gap are
        // deleted too.
        if (_mice[m] == nullptr)
            continue;
        if (_mouse_ok[m])
            _mice[m]->shutdown();
        delete _mice[m];
        _mice[m] = nullptr;
        _mouse_ok[m] = 0;
        // Clearing the handle keeps a later start from giving a mouse the device of an earlier
        // run.
        _raw_mouse_devices[m] = 0;
    }
    _mouse_count = 0;
    for (u32 i = 0; i < _extra_count && i < MaxExtraDevices; ++i)
        if (_extra[i] != nullptr)
            _extra[i]->shutdown();
    // DirectInput goes last, after the devices that may depend on it have been shut down.
    DirectInput::release_devices();
    DirectInput::destroy();
    return true;
}

void* set_capture(void* window)
{
    return os().set_capture(window);
}

void release_capture()
{
    os().release_capture();
}

void set_cursor_visible(bool visible)
{
    // ShowCursor counts its calls, so two hides would need two shows. Passing on only changes
    // keeps the counter within one step: hide, hide, show reaches the system as hide, show.
    if (visible == g_cursor_visible)
        return;
    os().show_cursor(visible);
    g_cursor_visible = visible;
}

} // namespace tarnel::input
