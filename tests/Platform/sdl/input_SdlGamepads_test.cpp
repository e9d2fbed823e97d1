/*
 * Plays SDL virtual game controllers through the SDL input layer and checks what the raw-pad
 * decoder, its listeners and an application's stage make of them. A test attaches a controller,
 * lets scan_one find its GamepadRaw, then changes virtual buttons or axes and calls pump, which
 * carries the changes as SDL events through the window hooks into the pad. Nothing a test sets
 * shows on the pad before that pump. The vendor and product passed to attach decide which profile
 * the pad gets, and so its button numbers. The decoder and the layer keep state outside the
 * fixture, so it is reset around each test.
 */
#include "Platform/sdl/input_SdlGamepads.h"

#include "Core/app/g_Application.h"
#include "Driver/Input/input_AppDevices.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "tests/Platform/sdl/SdlVirtualPad.h"
#include "tests/Driver/Input/InputTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel {
namespace {

using input::GamepadRaw;

struct Rumble {
    // The low and high motor strengths in the order SDL passed them on, so back() is the latest
    // request.
    std::vector<std::pair<u16, u16>> calls;
};

// SDL hands back the descriptor's userdata as user, here the fixture's Rumble; returning 0 tells
// SDL that the rumble worked.
int SDLCALL on_rumble(void* user, Uint16 low, Uint16 high)
{
    static_cast<Rumble*>(user)->calls.emplace_back(low, high);
    return 0;
}

// Writes each notification as text with its number, so that one vector comparison checks kind,
// number, order and count together. The second argument is ignored.
struct Recorder : input::GamepadListener {
    std::vector<std::string> calls;
    void on_button_down(i32 b, i32) override { calls.push_back("down " + std::to_string(b)); }
    void on_button_up(i32 b, i32) override { calls.push_back("up " + std::to_string(b)); }
    void on_direction_down(i32 d, i32) override { calls.push_back("dir down " + std::to_string(d)); }
    void on_direction_up(i32 d, i32) override { calls.push_back("dir up " + std::to_string(d)); }
};

// An SDL virtual game controller with the vendor and product given, attached for one test.
class SdlVirtualPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << SDL_GetError();
        input::sdl::reset_layer();
        const input::RawInputDevice rid[2] = {{1, 5, 0, nullptr}, {1, 4, 0, nullptr}};
        input::os().register_raw_input_devices(rid, 2);
        GamepadRaw::init_profiles();
    }
    // Takes down in the reverse of the set-up: the decoder first, then the layer's pads, then the
    // SDL device and the subsystem. googletest calls this after a skip in SetUp as well, when
    // joystick_index is still -1 and there is nothing to detach.
    void TearDown() override
    {
        GamepadRaw::close_hook();
        GamepadRaw::reset();
        input::sdl::close_pads();
        if (joystick_index >= 0)
            SDL_JoystickDetachVirtual(joystick_index);
        input::sdl::reset_layer();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Gives null when SDL cannot attach or cannot open the device. The index is stored before the
    // open, so TearDown detaches the device even if the open fails.
    SDL_Joystick* attach(u16 vendor, u16 product)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With as many axes and buttons as SDL's controller enumerations, the tests can pass
        // SDL_CONTROLLER_ values straight in as joystick axis and button numbers.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "virtual pad";
        // SDL keeps this pointer into the fixture while the device is attached; TearDown detaches
        // it before the member goes.
        desc.userdata = &rumble;
        desc.Rumble = &on_rumble;
        joystick_index = SDL_JoystickAttachVirtualEx(&desc);
        if (joystick_index < 0)
            return nullptr;
        SDL_Joystick* j = SDL_JoystickOpen(joystick_index);
        joystick = j;
        return j;
    }
    // Lets SDL turn the virtual changes into events and hands them to the window hooks.
    void pump()
    {
        // Values set on a virtual joystick wait until this update applies them; without it the
        // poll below would find no change to hand on.
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            input::sdl::handle_event(e, &test::to_hooks, nullptr);
    }
    // Pumps first, so that the layer has seen the controller's arrival before the decoder looks
    // for pads. Gives null unless there is exactly one pad, so a stray second controller fails the
    // test rather than being picked by chance.
    GamepadRaw* scan_one()
    {
        pump();
        GamepadRaw::scan();
        return GamepadRaw::count() == 1 ? GamepadRaw::at(0) : nullptr;
    }

    // -1 stands for no device, since 0 is a valid SDL index.
    int joystick_index = -1;
    SDL_Joystick* joystick = nullptr;
    Rumble rumble;
    Recorder rec;
    test::ScopedLogRecorder log_lines;
};

TEST_F(SdlVirtualPadTest, buttons_sticks_and_hat_reach_an_x360_pad)
{
    SDL_Joystick* j = attach(0x045E, 0x028E);
    ASSERT_NE(j, nullptr) << SDL_GetError();
    GamepadRaw* pad = scan_one();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->kind(), 2);
    pad->listeners().add(&rec);

    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    pump();
    EXPECT_TRUE(pad->is_button_down(input::vb_FaceDown));
    EXPECT_TRUE(pad->is_button_down(input::vb_Start));

    // The two ends of SDL's range, 32767 and -32768, must come out as 1 and -1 with the sign kept.
    // The tolerance of 0.001 is about 33 steps of 32767.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    pump();
    EXPECT_NEAR(pad->stick_axis(0, 0), 1.0f, 1e-3f);
    EXPECT_NEAR(pad->stick_axis(1, 1), -1.0f, 1e-3f);

    // The trigger is an axis in SDL but is read here as a button; R2 staying up shows that the two
    // triggers are told apart.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pump();
    EXPECT_TRUE(pad->is_button_down(input::vb_L2));
    EXPECT_FALSE(pad->is_button_down(input::vb_R2));

    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    pump();
    EXPECT_TRUE(pad->direction(1));
    EXPECT_FALSE(pad->direction(0));
}

// Each arrow of the direction pad is the profile's button of its virtual button, for the readers
// of the buttons, and the hat's direction, for the readers of the directions; each notifies once
// per press and release.
TEST_F(SdlVirtualPadTest, each_direction_pad_arrow_is_its_button_and_its_direction)
{
    SDL_Joystick* j = attach(0x054C, 0x05C4);
    ASSERT_NE(j, nullptr) << SDL_GetError();
    GamepadRaw* pad = scan_one();
    ASSERT_NE(pad, nullptr);
    pad->listeners().add(&rec);
    // The decoder skips a hat value equal to the last it read, which starts at 0 (up): begin
    // with a report of the centred hat, as any change of the pad sends.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 100);
    pump();
    for (const test::SdlPadDirection& d : test::kSdlPadDirections) {
        SCOPED_TRACE(d.name);
        // Listeners are told the profile's own button number, not the virtual button, so the
        // expected text is built from physical_button.
        const std::string button = std::to_string(pad->physical_button(d.vb));
        const std::string direction = std::to_string(d.direction);
        rec.calls.clear();
        SDL_JoystickSetVirtualButton(j, d.button, 1);
        pump();
        // Looks at all four arrows, so a press that also set a neighbour would fail: with right
        // held, only vb_Right and direction 1 may be down.
        for (const test::SdlPadDirection& other : test::kSdlPadDirections) {
            EXPECT_EQ(pad->is_button_down(other.vb), other.vb == d.vb) << other.name;
            EXPECT_EQ(pad->direction(other.direction), other.vb == d.vb) << other.name;
        }
        SDL_JoystickSetVirtualButton(j, d.button, 0);
        pump();
        EXPECT_FALSE(pad->is_button_down(d.vb));
        EXPECT_FALSE(pad->direction(d.direction));
        // The button comes before the direction on both press and release. For the right arrow,
        // with N its button number: down N, dir down 1, up N, dir up 1.
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"down " + button, "dir down " + direction, "up " + button,
                                                       "dir up " + direction}));
    }
    // Two arrows at once: both buttons and the hat's diagonal.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    pump();
    EXPECT_TRUE(pad->is_button_down(input::vb_Up) && pad->is_button_down(input::vb_Left));
    EXPECT_TRUE(pad->direction(0) && pad->direction(3));
    EXPECT_FALSE(pad->is_button_down(input::vb_Right) || pad->direction(1));
}

// The application's stage gets each arrow of an SDL pad's direction pad once a press, as the
// profile's button, though the pad reports it both as that button and as the hat.
TEST_F(SdlVirtualPadTest, each_arrow_reaches_the_applications_stage_once_a_press)
{
    SDL_Joystick* j = attach(0x054C, 0x05C4);
    ASSERT_NE(j, nullptr) << SDL_GetError();
    GamepadRaw* pad = scan_one();
    ASSERT_NE(pad, nullptr);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 100); // centres the hat (see above)
    pump();
    struct Stage : app::Stage {
        std::vector<std::string> calls;
        void button_down(u32, i32 b) override { calls.push_back("down " + std::to_string(b)); }
        void button_up(u32, i32 b) override { calls.push_back("up " + std::to_string(b)); }
    };
    struct App : app::Application {
        void init_game() override
        {
            // The test runs no frame between init and the first press, so stage 2 must already be
            // current when switch_to returns.
            add_stage(&stage, 2);
            set_deferred_switching(false);
            switch_to(2);
        }
        Stage stage;
    } a;
    input::SystemDevices devices;
    a.set_input_devices(&devices);
    a.init();
    ASSERT_EQ(a.known_gamepad_count(), 1u);
    for (const test::SdlPadDirection& d : test::kSdlPadDirections) {
        SCOPED_TRACE(d.name);
        const std::string button = std::to_string(pad->physical_button(d.vb));
        a.stage.calls.clear();
        SDL_JoystickSetVirtualButton(j, d.button, 1);
        pump();
        SDL_JoystickSetVirtualButton(j, d.button, 0);
        pump();
        // Exactly two entries: a hat report passed on as a second press would add more and fail
        // the comparison.
        EXPECT_EQ(a.stage.calls, (std::vector<std::string>{"down " + button, "up " + button}));
    }
    a.uninit();
}

TEST_F(SdlVirtualPadTest, a_dualshock_4_reports_its_own_button_numbers_and_rumbles)
{
    SDL_Joystick* j = attach(0x054C, 0x05C4);
    ASSERT_NE(j, nullptr) << SDL_GetError();
    GamepadRaw* pad = scan_one();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->kind(), 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump();
    EXPECT_TRUE(pad->button(2)); // FaceDown on this profile
    EXPECT_TRUE(pad->is_button_down(input::vb_R2));

    pad->set_vibration(0.5f, 1.0f);
    ASSERT_FALSE(rumble.calls.empty());
    // Each strength becomes a byte first and is then widened by 257: 0.5 * 255 = 127.5 is cut to
    // 127, giving 32639, and 1.0 gives 255 * 257 = 65535, the full range. Scaling 0.5 straight to
    // 16 bits would give 32767 and fail.
    EXPECT_EQ(rumble.calls.back(), (std::pair<u16, u16>(127 * 257, 255 * 257)));
}

TEST_F(SdlVirtualPadTest, a_pad_plugged_in_again_keeps_its_object)
{
    ASSERT_NE(attach(0x045E, 0x028E), nullptr) << SDL_GetError();
    GamepadRaw* pad = scan_one();
    ASSERT_NE(pad, nullptr);
    const u32 id = pad->id();
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(joystick_index);
    // Marks the device as gone, so that TearDown does not detach a stale index if the second
    // attach fails.
    joystick_index = -1;
    pump();
    GamepadRaw::scan();
    // The pad is still read through the old pointer here: unplugging marks the object as not
    // connected and does not destroy it.
    EXPECT_FALSE(pad->is_connected());
    ASSERT_NE(attach(0x045E, 0x028E), nullptr);
    pump();
    GamepadRaw::scan();
    // A count of 1 and the old id leading to the old pointer show that the returning controller
    // took over its object instead of adding a second one.
    EXPECT_EQ(GamepadRaw::count(), 1u);
    EXPECT_EQ(GamepadRaw::find(id), pad);
    EXPECT_TRUE(pad->is_connected());
}

} // namespace
} // namespace tarnel
