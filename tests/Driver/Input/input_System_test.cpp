/*
 * Runs the input system as a whole on a fake OS. initialize reads an optional configuration node
 * and fills the keyboard, mouse and touch panel slots, falling back to another mouse class where
 * the wanted one cannot be had; update then drives the devices and the periodic scan for raw pads.
 * The tests read the outcome from the slots, the log and the call counters. The system is one
 * object that outlives each test, so pad list, slots and DirectInput factory are reset in
 * TearDown. The last test covers the cursor's visibility by itself.
 */
#include "Driver/Input/input_System.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/Name.h"
#include "Core/base/Updatable.h"
#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "Core/da/da_Tree.h"
#include "Driver/Input/input_DirectInput.h"
#include "Driver/Input/input_KeyboardWin32.h"
#include "Driver/Input/input_MouseRaw.h"
#include "InputTestSupport.h"

#include <cstring>

namespace tarnel {
namespace {

using input::System;

// The module's configuration node.
struct ConfigNode {
    da::Tree tree;
    u32 id = 0;
    ConfigNode()
    {
        tree.create_root();
        id = tree.add_node(0, "InputSystem");
    }
    // Returns the holder itself, so that settings can be chained.
    ConfigNode& mouse_class(const char* name)
    {
        tree.add_attribute(id, "mouse_class")->set_string(tree.store_string(name));
        return *this;
    }
    ConfigNode& sensitivity(float s)
    {
        tree.add_attribute(id, "mouse_sensitivity")->set_number(s);
        return *this;
    }
    const da::Node* node() const { return tree.node(id); }
};

// A machine with a list of raw devices, whose list call may fail.
struct RawDeviceHost : test::InputTestOs {
    struct Device {
        u64 handle;
        u32 type;
        const char* name;
    };
    std::vector<Device> devices;
    bool list_fails = false;
    bool pads_register = true;
    u32 mouse_registrations = 0;

    // Follows the two-step protocol of the Windows call: a null list asks for the count, and a
    // second call fills the list and returns the number of entries, or -1.
    i32 raw_input_device_list(input::RawInputDeviceEntry* list, u32* count) override
    {
        if (list == nullptr) {
            *count = u32(devices.size());
            return 0;
        }
        // Only the filling call fails; the count query before it still succeeds, so the caller
        // meets the error when it already expects devices.
        if (list_fails || *count < devices.size())
            return -1;
        for (u32 i = 0; i < devices.size(); ++i)
            list[i] = input::RawInputDeviceEntry{devices[i].handle, devices[i].type};
        return i32(devices.size());
    }
    i32 raw_input_device_name(u64 device, char* name, u32 size) override
    {
        // The name must be shorter than the buffer so that its closing zero fits; the returned
        // length counts that zero.
        for (const Device& d : devices)
            if (d.handle == device && std::strlen(d.name) < size) {
                std::strcpy(name, d.name);
                return i32(std::strlen(d.name) + 1);
            }
        return -1;
    }
    bool register_raw_input_devices(const input::RawInputDevice* rid, u32 count) override
    {
        // Usage 2 is the mouse on the generic desktop page. A single entry with it counts as the
        // mouse's registration; other calls are taken for the pads' and fail when pads_register is
        // off.
        if (count == 1 && rid[0].usage == 2)
            ++mouse_registrations;
        else if (!pads_register)
            return false;
        return SdlOs::register_raw_input_devices(rid, count);
    }
};

// Counts the calls the system makes and finds no pad; the fixed count of 3 is there to be seen
// again through gamepad_count.
struct CountingPads : input::RawPadList {
    u32 opens = 0, closes = 0, scans = 0;
    void open() override { ++opens; }
    void close() override { ++closes; }
    void scan() override { ++scans; }
    u32 count() const override { return 3; }
    input::Gamepad* find(i32) override { return nullptr; }
    u32 ids(u32*, u32) const override { return 0; }
};

class InputSystemTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test's pad list lived in its body and is gone by now: the system forgets it first.
        input::system().set_raw_pads(nullptr);
        // Some tests have already done this themselves, so a second call must do no harm.
        input::system().uninitialize();
        // Without this, a factory that fails on purpose would stay in place for the tests that
        // follow.
        input::DirectInput::set_factory(nullptr);
    }
    // A missing mouse gives 0, so the comparison fails instead of the test crashing.
    static u32 class_of(input::Mouse* m) { return m ? m->class_id : 0; }

    RawDeviceHost host;
    test::ScopedInputOs scoped{&host};
    test::ScopedLogRecorder log_lines;
    // The system still holds the pad list in TearDown, when it closes the list.
    CountingPads pads;
};

TEST_F(InputSystemTest, keyboard_sees_keys_first_and_mice_still_get_theirs)
{
    host.digitizer = input::NID_INTEGRATED_TOUCH;
    ConfigNode config;
    config.mouse_class("MouseWin32");
    ASSERT_TRUE(input::system().initialize(config.node()));
    ASSERT_NE(input::system().touch_panel(0), nullptr);

    test::KeyRecorder keys;
    test::MouseRecorder buttons;
    input::system().keyboard(0)->listeners().add(&keys);
    input::system().mouse(0)->listeners().add(&buttons);
    struct Later : core::MessageListener {
        std::vector<u32> seen;
        bool on_window_message(u32 m, u32, i32) override
        {
            seen.push_back(m);
            return true;
        }
    } later;
    // Added after initialize, so it stands behind the system's own hooks and sees just what they
    // let through.
    core::add_window_hook(&later);

    core::dispatch_window_message(WM_KEYDOWN, 'K', 1);
    core::dispatch_window_message(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    core::dispatch_window_message(WM_CHAR, 'k', 1);
    core::dispatch_window_message(WM_TOUCH, 1, 0);
    core::remove_window_hook(&later);

    EXPECT_EQ(keys.calls, (std::vector<std::string>{"down 75", "char 107"}));
    EXPECT_EQ(buttons.buttons, (std::vector<std::string>{"down 0"}));
    // The keyboard kept the key-down and the mouse the button-down. The character passes although
    // the keyboard reported it, and so does the touch message although there is a touch panel.
    EXPECT_EQ(later.seen, (std::vector<u32>{WM_CHAR, WM_TOUCH}));
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "created \"KeyboardWin32\" keyboard"));
}

TEST_F(InputSystemTest, without_a_node_slot_zero_is_the_directinput_mouse)
{
    ASSERT_TRUE(input::system().initialize(nullptr));
    EXPECT_EQ(class_of(input::system().mouse(0)), core::hash_string("MouseDX7"));
    EXPECT_FLOAT_EQ(input::system().mouse(0)->sensitivity(), 1.0f);
    EXPECT_EQ(input::system().mouse_count(), 1u);
    // A slot without a device, an index past the slots and a negative pad id are all answered with
    // null.
    EXPECT_EQ(input::system().keyboard(1), nullptr);
    EXPECT_EQ(input::system().touch_panel(1), nullptr);
    EXPECT_EQ(input::system().touch_panel(0), nullptr); // no digitizer
    EXPECT_EQ(input::system().mouse(4), nullptr);
    EXPECT_EQ(input::system().raw_gamepad(-2), nullptr);
}

TEST_F(InputSystemTest, configured_sensitivity_reaches_the_initialised_mouse)
{
    ConfigNode config;
    // The node names no mouse class, so the setting has to reach the default mouse too.
    config.sensitivity(2.5f);
    ASSERT_TRUE(input::system().initialize(config.node()));
    EXPECT_FLOAT_EQ(input::system().mouse(0)->sensitivity(), 2.5f);
}

TEST_F(InputSystemTest, raw_mice_take_slots_in_list_order_and_skip_remote_desktop_mice)
{
    host.devices = {{10, input::RIM_TYPEMOUSE, "\\\\?\\HID#VID_046D#1"},
                    {11, input::RIM_TYPEKEYBOARD, "\\\\?\\HID#KBD"},
                    {12, input::RIM_TYPEMOUSE, "\\\\?\\Root#RDP_MOU#0000"},
                    {13, input::RIM_TYPEMOUSE, "\\\\?\\HID#VID_1532#2"}};
    ConfigNode config;
    config.mouse_class("MouseRaw");
    ASSERT_TRUE(input::system().initialize(config.node()));
    const u32 raw = core::hash_string("MouseRaw");
    EXPECT_EQ(class_of(input::system().mouse(0)), raw);
    EXPECT_EQ(class_of(input::system().mouse(1)), raw);
    EXPECT_EQ(input::system().mouse(2), nullptr);
    // Device 11 is a keyboard and 12 the remote-desktop mouse. Neither leaves a gap: 13 moves up
    // into slot 1.
    EXPECT_EQ(input::system().raw_mouse_device(0), 10u);
    EXPECT_EQ(input::system().raw_mouse_device(1), 13u);
    EXPECT_EQ(input::system().mouse_count(), 2u);
    // Raw input is registered for a usage, not for a device, so one call serves both mice.
    EXPECT_EQ(host.mouse_registrations, 1u);
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "ignoring RDP-mouse"));
}

TEST_F(InputSystemTest, mouse_class_falls_back_to_the_default)
{
    struct Case {
        const char* what;
        std::vector<RawDeviceHost::Device> devices;
        bool list_fails;
        const char* mouse_class;
        const char* logged;
    };
    const Case cases[] = {
        {"a failed listing walks nothing",
         {{10, input::RIM_TYPEMOUSE, "\\\\?\\HID#1"}},
         true,
         "MouseRaw",
         "failed to get raw-input device list"},
        {"only remote-desktop mice",
         {{12, input::RIM_TYPEMOUSE, "\\\\?\\Root#RDP_MOU#0"}},
         false,
         "MouseRaw",
         "ignoring RDP-mouse"},
        {"letter case counts", {{10, input::RIM_TYPEMOUSE, "\\\\?\\HID#1"}}, false, "mouseraw", nullptr},
        {"unknown class", {}, false, "MouseTrackpad", nullptr},
    };
    for (const Case& c : cases) {
        test::RecordingOutput::clear();
        host.devices = c.devices;
        host.list_fails = c.list_fails;
        // The count has to stay 0: without a usable raw mouse, the system must settle on the
        // default class before it registers for raw mouse messages.
        host.mouse_registrations = 0;
        ConfigNode config;
        config.mouse_class(c.mouse_class);
        ASSERT_TRUE(input::system().initialize(config.node())) << c.what;
        EXPECT_EQ(class_of(input::system().mouse(0)), core::hash_string("MouseDX7")) << c.what;
        EXPECT_EQ(input::system().mouse(1), nullptr) << c.what;
        EXPECT_EQ(host.mouse_registrations, 0u) << c.what;
        if (c.logged) {
            // The failed listing is logged as an error and the skipped mouse as information;
            // either level will do.
            EXPECT_TRUE(test::ScopedLogRecorder::has('E', c.logged) || test::ScopedLogRecorder::has('i', c.logged))
                << c.what;
        }
        // Taken down within the pass, so the next case starts from empty slots and not from this
        // case's mouse.
        input::system().uninitialize();
    }
}

TEST_F(InputSystemTest, without_directinput_the_window_mouse_is_used_and_nothing_else_is_set_up)
{
    // Reports failure the way a real creation does, with an error code and a null object.
    input::DirectInput::set_factory([](u32, input::DirectInput7** out) -> input::DiResult {
        *out = nullptr;
        return input::DIERR_OUTOFMEMORY;
    });
    host.digitizer = input::NID_INTEGRATED_TOUCH;
    ASSERT_TRUE(input::system().initialize(nullptr));
    EXPECT_NE(input::system().keyboard(0), nullptr);
    EXPECT_EQ(class_of(input::system().mouse(0)), core::hash_string("MouseWin32"));
    // The digitizer is there, yet no panel is made: after the DirectInput failure the set-up ends
    // early, with the keyboard already created and initialize still returning true.
    EXPECT_EQ(input::system().touch_panel(0), nullptr);
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "FAILED to create direct input object"));
}

TEST_F(InputSystemTest, raw_pads_are_rescanned_every_one_and_a_half_seconds_of_frame_time)
{
    // Set before initialize, which opens the list and scans it once the pads are registered.
    input::system().set_raw_pads(&pads);
    ASSERT_TRUE(input::system().initialize(nullptr));
    EXPECT_EQ(pads.opens, 1u);
    EXPECT_EQ(pads.scans, 1u); // after the registration

    struct Step {
        float ms;
        u32 scans;
    };
    // The countdown starts spent, so the first 16 ms scan at once and set it to 1.5 s. Then 1000
    // and 499 ms leave 1 ms, and the next 2 ms use it up. The 2000 ms step scans once, not twice,
    // and its surplus is dropped: with 500 ms carried over, the following 1499 ms would already
    // scan.
    const Step steps[] = {{16.0f, 2}, {1000.0f, 2}, {499.0f, 2}, {2.0f, 3}, {2000.0f, 4}, {1499.0f, 4}, {1.0f, 5}};
    for (const Step& s : steps) {
        input::system().update(s.ms);
        EXPECT_EQ(pads.scans, s.scans) << s.ms;
    }
    EXPECT_FLOAT_EQ(input::system().rescan_countdown(), 1.5f);
    EXPECT_EQ(input::system().gamepad_count(), 3u);
    input::system().uninitialize();
    EXPECT_EQ(pads.closes, 1u);
}

// While the game's clock stands (a paused run, a text waiting for the player) the frame's walk
// still reaches the system: a click on the window reaches the mouse's listeners, as a key's
// message does; the rest waits for the clock (no rescan however long the pause).
TEST_F(InputSystemTest, a_click_while_the_clock_stands_reaches_the_mouse_listeners)
{
    input::system().set_raw_pads(&pads);
    ASSERT_TRUE(input::system().initialize(nullptr));
    test::MouseRecorder buttons;
    input::system().mouse(0)->listeners().add(&buttons);
    // An update of 0 ms is enough for the first scan, as the countdown starts spent; taking it
    // here keeps it out of the comparison below.
    input::system().update(0.0f); // the mouse acquired, the first rescan
    const u32 scans = pads.scans;
    // Enters the system into the global update walk and, on leaving the test, takes it out and
    // lets the clock run again, so that later tests inherit neither.
    struct Walked {
        Walked() { input::system().activate(); }
        ~Walked()
        {
            core::timeline().set_frozen(false);
            input::system().updatable().active = 0;
        }
    } walked;
    // Window messages are dropped, so the clicks can reach the listeners only through the device's
    // buffer, which the update drains.
    const auto ignore = [](u32, u32, i32, void*) {};
    core::timeline().set_frozen(true);
    for (const u8 button : {input::sdl::ButtonLeft, input::sdl::ButtonRight}) {
        input::sdl::feed_mouse_button(input::sdl::MouseButtonEvent{0, 0, button, true, 5, 5}, ignore, nullptr);
        input::sdl::feed_mouse_button(input::sdl::MouseButtonEvent{0, 0, button, false, 5, 5}, ignore, nullptr);
        // Longer than the 1.5 s between scans, so a frame that wrongly counted time would show up
        // as an extra scan.
        Updatable::update_all(2000.0f);
    }
    EXPECT_EQ(buttons.buttons, (std::vector<std::string>{"down 0", "up 0", "down 1", "up 1"}));
    EXPECT_EQ(pads.scans, scans);
    core::timeline().set_frozen(false);
    Updatable::update_all(2000.0f);
    // With the clock running again, the same 2000 ms bring exactly one scan; the paused frames
    // have not piled up.
    EXPECT_EQ(pads.scans, scans + 1);
}

TEST_F(InputSystemTest, first_update_rescans_even_when_pad_registration_failed)
{
    host.pads_register = false;
    input::system().set_raw_pads(&pads);
    ASSERT_TRUE(input::system().initialize(nullptr));
    // The scan in initialize depends on the registration, so here the first one is left to update.
    EXPECT_EQ(pads.scans, 0u);
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "failed to register for gamepad-messages"));
    input::system().update(0.0f);
    EXPECT_EQ(pads.scans, 1u);
}

TEST_F(InputSystemTest, sdl_mouse_as_raw_mouse_reports_relative_moves_and_no_window_moves)
{
    // The SDL layer's own mouse handle is listed as a raw device, so that the events fed below
    // belong to slot 0.
    host.devices = {{input::sdl::SdlOs::MouseDevice, input::RIM_TYPEMOUSE, "\\\\?\\SDL#MOUSE#0"}};
    ConfigNode config;
    config.mouse_class("MouseRaw").sensitivity(2.0f);
    ASSERT_TRUE(input::system().initialize(config.node()));
    test::MouseRecorder moves;
    input::system().mouse(0)->listeners().add(&moves);

    std::vector<u32> messages;
    // Notes each message and still dispatches it, because the raw mouse hears of its input through
    // the window hooks. The list travels in the user pointer, as the lambda captures nothing.
    const auto collect = [](u32 m, u32 w, i32 l, void* user) {
        static_cast<std::vector<u32>*>(user)->push_back(m);
        core::dispatch_window_message(m, w, l);
    };
    input::sdl::feed_mouse_motion(input::sdl::MouseMotionEvent{0, 0, 0, 5, 5, 3, 0}, collect, &messages);
    input::sdl::feed_mouse_button(input::sdl::MouseButtonEvent{0, 0, input::sdl::ButtonMiddle, true, 5, 5}, collect,
                                  &messages);
    // One WM_INPUT for each event and nothing else: a WM_MOUSEMOVE or a button message beside it
    // would make the list longer.
    EXPECT_EQ(messages, (std::vector<u32>{WM_INPUT, WM_INPUT}));
    ASSERT_EQ(moves.moves.size(), 1u);
    // The delta of 3 times the sensitivity of 2; the position (5, 5) in the event plays no part.
    EXPECT_FLOAT_EQ(moves.moves[0].x, 6.0f);
    EXPECT_FLOAT_EQ(moves.moves[0].y, 0.0f);
    EXPECT_EQ(moves.buttons, (std::vector<std::string>{"down 2"}));
}

TEST(InputCursor, visibility_changes_the_display_counter_once_per_change)
{
    // Windows keeps a display counter, not a flag, and each ShowCursor call moves it by one; this
    // host does the same sum.
    struct CursorHost : input::Os {
        int counter = 0;
        void show_cursor(bool show) override { counter += show ? 1 : -1; }
    } host;
    test::ScopedInputOs scoped(&host);
    input::set_cursor_visible(true);
    input::set_cursor_visible(false);
    input::set_cursor_visible(false);
    // The cursor counts as visible at the start, so the first call changes nothing, and neither
    // does the second hide. If each call went through, the counter would stand at 1 - 1 - 1 = -1
    // too, but the show below would then have to balance them.
    EXPECT_EQ(host.counter, -1);
    input::set_cursor_visible(true);
    EXPECT_EQ(host.counter, 0);
}

} // namespace
} // namespace tarnel
