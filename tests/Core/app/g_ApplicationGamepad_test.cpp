// The application base and the pads: raw pads of the input system (reports written through the
// fake HID host) into an application whose stage records what reaches it.
#include "Core/app/g_Application.h"
#include "Driver/Input/input_AppDevices.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Driver/Input/input_System.h"
#include "tests/Driver/Input/FakeHidHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarnel {
namespace {

using test::FakeHidHost;
using test::report;
using test::x360_pad;

// The x360 profile's buttons.
constexpr i32 PadFaceDown = 1, PadL1 = 5, PadStart = 8;
// Button numbers are bit positions in the report's button word: PadUp, 23, is sent as 1u << 23.
constexpr i32 PadLeft = 21, PadRight = 22, PadUp = 23, PadDown = 24;
// The hat counts eight directions clockwise from up, 0 to 7, so 8 stands for none pressed.
constexpr u32 Centre = 32768, HatCentred = 8;

// A report of the x360 fake: buttons, left stick, trigger, right stick, hat.
std::vector<u8> pad_report(u32 buttons, u32 hat = HatCentred, u32 lx = Centre, u32 ly = Centre, u32 rx = Centre,
                           u32 ry = Centre)
{
    return report(buttons, {lx, ly, Centre, rx, ry, hat});
}

// An axis value that to_unit reads as t.
u32 axis_at(float t)
{
    // The last 0.5 rounds to the nearest step: -1 gives 0, 0 gives 32768, the same as Centre, and
    // 1 gives 65535.
    return u32((t + 1.0f) * 0.5f * 65535.0f + 0.5f);
}

// Writes every kind of call into one list as text, so that a case checks the order between kinds
// as well as their content. The fixture builds its expected texts with the same id().
class RecordingStage : public app::Stage {
public:
    void default_gamepad_changed(u32 device) override { calls.push_back("default " + id(device)); }
    void button_down(u32 device, i32 button) override
    {
        calls.push_back("down " + id(device) + " " + std::to_string(button));
    }
    void button_up(u32 device, i32 button) override
    {
        calls.push_back("up " + id(device) + " " + std::to_string(button));
    }
    static std::string id(u32 device)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", device);
        return text;
    }
    std::vector<std::string> calls;
};

class PadApp : public app::Application {
public:
    void init_game() override
    {
        add_stage(&stage, 2);
        // With deferred switching off the stage is current when init returns; cases tap a button
        // right after init, with no update between.
        set_deferred_switching(false);
        switch_to(2);
    }
    RecordingStage stage;
};

class ApplicationGamepadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.devices[10] = x360_pad();
        // The input system and the raw pads are shared by the process, so whatever an earlier case
        // left is taken down before this host's pad is found.
        input::system().uninitialize();
        input::GamepadRaw::reset();
        input::system().set_raw_pads(&input::GamepadRaw::pad_list());
        ASSERT_TRUE(input::system().initialize(nullptr));
        pad = find_pad(10);
        ASSERT_NE(pad, nullptr);
        // A neutral report puts the pad in a known state, nothing held and sticks centred, before
        // an application looks at it.
        send(pad, pad_report(0));
        app.set_input_devices(&devices);
    }
    // Runs before the fixture's members are destroyed, so the fake host is still there while the
    // input system shuts down.
    void TearDown() override
    {
        input::system().uninitialize();
        input::GamepadRaw::close_hook();
        input::GamepadRaw::reset();
    }

    // Looks a pad up by the key it has in host.devices; null when no scan has found it.
    static input::GamepadRaw* find_pad(u64 handle)
    {
        for (u32 i = 0; i < input::GamepadRaw::count(); ++i)
            if (input::GamepadRaw::at(i)->device_handle() == handle)
                return input::GamepadRaw::at(i);
        return nullptr;
    }
    static void send(input::GamepadRaw* p, const std::vector<u8>& r) { p->decode(r.data(), u32(r.size())); }
    // Presses and releases the pad's button.
    static void tap(input::GamepadRaw* p, i32 button)
    {
        send(p, pad_report(1u << button));
        send(p, pad_report(0));
    }
    // The list of the fixture's own app. Cases that build a PadApp of their own read a.stage.calls
    // instead.
    std::vector<std::string>& calls() { return app.stage.calls; }
    std::string id(const input::GamepadRaw* p) const { return RecordingStage::id(p->id()); }
    // Matches the whole log line for this pad. Lines stay recorded until cleared, so a case with
    // several rounds clears them first, or an earlier round's line would answer for the present
    // one.
    bool noted_default(const input::GamepadRaw* p) const
    {
        for (const test::LogLine& l : test::RecordingOutput::lines())
            if (l.channel == "game.Application" && l.text == "default-gamepad set to {" + id(p) + "}\n")
                return true;
        return false;
    }

    FakeHidHost host;
    // Declared after host, whose address it takes, so that it is destroyed first. In the same way
    // app goes before devices.
    test::ScopedInputOs scoped{&host};
    test::ScopedLogRecorder log_lines;
    input::SystemDevices devices;
    PadApp app;
    input::GamepadRaw* pad = nullptr;
};

TEST_F(ApplicationGamepadTest, rescans_take_each_pad_once_and_its_buttons_reach_the_stage)
{
    app.init();
    EXPECT_EQ(app.known_gamepad_count(), 1u);
    // Two more steps with the same pad attached: the count must stay at 1, and the tap below must
    // arrive once, not once per rescan.
    app.step_updatable().update(16.0f);
    app.step_updatable().update(16.0f);
    EXPECT_EQ(app.known_gamepad_count(), 1u);
    tap(pad, PadL1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"down " + id(pad) + " 5", "up " + id(pad) + " 5"}));
    EXPECT_EQ(app.last_input_device(), u32(app::Application::InputKeyboard)); // no time has passed

    // A pad plugged in later is taken at the next step.
    host.devices[11] = x360_pad();
    // Both devices come from x360_pad(), so the second gets a name of its own.
    host.devices[11].name = "\\\\?\\HID#VID_045E&PID_028E#second";
    input::system().rescan();
    input::GamepadRaw* second = find_pad(11);
    ASSERT_NE(second, nullptr);
    send(second, pad_report(0));
    // The step updates before the first tap did not count as passing time for last_input_device;
    // this update does, so the next tap turns the answer from keyboard to gamepad.
    app.update(16.0f);
    app.step_updatable().update(16.0f);
    EXPECT_EQ(app.known_gamepad_count(), 2u);
    calls().clear();
    tap(second, PadL1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"down " + id(second) + " 5", "up " + id(second) + " 5"}));
    EXPECT_EQ(app.last_input_device(), u32(app::Application::InputGamepad));
    EXPECT_EQ(app.default_gamepad(), 0u);

    // After uninit no pad reaches the stage.
    app.uninit();
    calls().clear();
    tap(pad, PadL1);
    // In a running application Start would also bring a default change, so the empty list rules
    // out that call as well as the presses.
    tap(second, PadStart);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(app.known_gamepad_count(), 0u);
}

TEST_F(ApplicationGamepadTest, start_or_face_down_makes_the_first_pad_pressing_it_the_default)
{
    struct Case {
        i32 button;
        bool makes_default;
    };
    for (const Case c : {Case{PadL1, false}, Case{PadStart, true}, Case{PadFaceDown, true}}) {
        SCOPED_TRACE(c.button);
        test::RecordingOutput::clear();
        // A new application for each round, so the default starts at 0 again. The fixture's app is
        // never initialised here.
        PadApp a;
        a.set_input_devices(&devices);
        a.init();
        tap(pad, c.button);
        EXPECT_EQ(a.default_gamepad(), c.makes_default ? pad->id() : 0u);
        EXPECT_EQ(noted_default(pad), c.makes_default);
        const std::string down = "down " + id(pad) + " " + std::to_string(c.button);
        const std::string up = "up " + id(pad) + " " + std::to_string(c.button);
        // The default changes while the press is being handled and before the button is passed on,
        // so the stage hears of the device first and then gets the same press.
        if (c.makes_default)
            EXPECT_EQ(a.stage.calls, (std::vector<std::string>{"default " + id(pad), down, up}));
        else
            EXPECT_EQ(a.stage.calls, (std::vector<std::string>{down, up}));
        // After uninit the pad no longer reaches this application, which ends with the round while
        // the pad lives on.
        a.uninit();
    }
}

TEST_F(ApplicationGamepadTest, the_automatic_default_takes_the_first_pad_a_rescan_finds)
{
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        test::RecordingOutput::clear();
        PadApp a;
        a.set_input_devices(&devices);
        a.set_auto_default_gamepad(automatic);
        a.init();
        // No update and no press come between init and this check, so init itself has already
        // taken the pad.
        EXPECT_EQ(a.default_gamepad(), automatic ? pad->id() : 0u);
        EXPECT_EQ(noted_default(pad), automatic);
        a.uninit();
    }
}

// A pad that reports its direction pad both as the profile's buttons and as the hat (as the SDL
// layer's pads do), and one that reports the hat alone: each press reaches the stage once, as
// the profile's button of the direction.
TEST_F(ApplicationGamepadTest, a_direction_press_reaches_the_stage_once_as_the_profiles_button)
{
    app.init();
    const i32 buttons[4] = {PadUp, PadRight, PadDown, PadLeft};
    for (const bool as_buttons : {true, false}) {
        for (u32 d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << (as_buttons ? "buttons and hat" : "hat alone") << ", direction " << d);
            calls().clear();
            const u32 bits = as_buttons ? 1u << buttons[d] : 0u;
            // The straight directions are the even hat values: d = 1 sends 2, right, and d = 3
            // sends 6, left.
            send(pad, pad_report(bits, 2 * d));
            send(pad, pad_report(0));
            const std::string b = std::to_string(buttons[d]);
            EXPECT_EQ(calls(), (std::vector<std::string>{"down " + id(pad) + " " + b, "up " + id(pad) + " " + b}));
        }
    }
    // Another direction while one is held: each one press and one release.
    calls().clear();
    send(pad, pad_report(0, 0));
    send(pad, pad_report(0, 1)); // up and right
    send(pad, pad_report(0));
    // Going from up to up-right keeps up held, so only right is new, with no second press of up.
    // Centring the hat then releases both, up first.
    EXPECT_EQ(calls(), (std::vector<std::string>{"down " + id(pad) + " 23", "down " + id(pad) + " 22",
                                                 "up " + id(pad) + " 23", "up " + id(pad) + " 22"}));
}

TEST_F(ApplicationGamepadTest, sticks_past_the_threshold_press_their_direction_once_a_crossing)
{
    app.init();
    const std::string dev = id(pad);
    // Without the setting sticks press nothing.
    send(pad, pad_report(0, HatCentred, Centre, axis_at(-0.9f)));
    send(pad, pad_report(0));
    EXPECT_TRUE(calls().empty());

    app.set_sticks_as_buttons(true);
    struct Step {
        float lx, ly, rx, ry;
        std::vector<std::string> want;
    };
    // The steps build on each other, so their order matters. -0.9 presses up, -0.95 is still past
    // the threshold and adds nothing, -0.5 ends the crossing, and the next -0.9 presses again.
    // Both sticks give the same four direction buttons, with negative y as up. The limit lies
    // between 0.7, which presses nothing, and 0.9. Coming back brings no button_up: the wanted
    // lists hold presses alone.
    const Step steps[] = {
        {0.0f, -0.9f, 0.0f, 0.0f, {"down " + dev + " " + std::to_string(PadUp)}},
        {0.1f, -0.95f, 0.0f, 0.0f, {}}, // still past: nothing more
        {0.0f, -0.5f, 0.0f, 0.0f, {}},
        {0.0f, -0.9f, 0.0f, 0.0f, {"down " + dev + " " + std::to_string(PadUp)}},
        {0.9f, 0.0f, 0.0f, 0.0f, {"down " + dev + " " + std::to_string(PadRight)}},
        {0.0f, 0.0f, 0.0f, 0.9f, {"down " + dev + " " + std::to_string(PadDown)}},
        {0.0f, 0.0f, -0.9f, 0.5f, {"down " + dev + " " + std::to_string(PadLeft)}},
        {0.0f, 0.7f, 0.0f, 0.0f, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.lx << " " << s.ly << " " << s.rx << " " << s.ry);
        calls().clear();
        send(pad, pad_report(0, HatCentred, axis_at(s.lx), axis_at(s.ly), axis_at(s.rx), axis_at(s.ry)));
        EXPECT_EQ(calls(), s.want);
    }
}

} // namespace
} // namespace tarnel
