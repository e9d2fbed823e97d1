// The application base: stages, switching (immediate and deferred), the step updatable,
// input forwarding and the perf summary.
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/LogRecorder.h"
#include "Core/base/Updatable.h"
#include "Core/app/g_Application.h"
#include "Driver/Input/input_Keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnel;
using test::RecordingOutput;

namespace {

// One string shared by the TraceStage objects of a test, so the order of calls across several
// stages can be compared as a single text: "-M+X" means that M was left before X was entered. It
// outlives the tests, hence the clear in SetUp().
std::string& trace()
{
    static std::string t;
    return t;
}

// Writes set-up, tear-down, enter and leave to the shared trace as a sign plus the tag. Updates,
// steps and input go to the stage's own fields instead, so they do not disturb the comparisons of
// the trace.
class TraceStage : public app::Stage {
public:
    explicit TraceStage(char tag) : tag(tag) {}
    void set_up() override { trace() += std::string("S") + tag; }
    void tear_down() override { trace() += std::string("T") + tag; }
    void enter() override { trace() += std::string("+") + tag; }
    void leave() override { trace() += std::string("-") + tag; }
    void update(float) override { ++updates; }
    void step(float s) override { steps.push_back(s); }
    void key_down(i32 key) override { keys.push_back(key); }
    void mouse_button_down(i32 b) override { buttons.push_back(b); }

    char tag;
    int updates = 0;
    std::vector<float> steps;
    std::vector<i32> keys;
    std::vector<i32> buttons;
};

class TestApp : public app::Application {
public:
    // Adds both stages before it asks for one, because switch_to() ignores an id that was not
    // added.
    void init_game() override
    {
        add_stage(&menu, 2);
        add_stage(&mission, 3);
        switch_to(2);
    }
    void step(float seconds) override { app_steps.push_back(seconds); }

    TraceStage menu{'M'};
    TraceStage mission{'X'};
    std::vector<float> app_steps;
};

// A keyboard without a device: keys read as up, and the tests feed input by calling the registered
// listeners themselves.
class KeyboardStub : public input::Keyboard {
public:
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32) override { return false; }
};

// Offers the stub's listener list as the keyboard and null for the mouse, so the application has
// to cope with an absent device.
class Devices : public app::InputDevices {
public:
    input::KeyboardListeners* keyboard() override { return &kb.listeners(); }
    input::MouseListeners* mouse(u32) override { return nullptr; }
    KeyboardStub kb;
};

class ApplicationTest : public ::testing::Test {
protected:
    // The recorder is cleared after the session opens, so lines logged by the opening are not
    // taken for lines of the test.
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        RecordingOutput::clear();
        trace().clear();
    }
    void TearDown() override { log::session_close(); }

    // Looks for at least one warning on the application's channel. The text has to match in full,
    // including the line end.
    bool warned(const std::string& text) const
    {
        for (const auto& l : RecordingOutput::lines())
            if (l.level == 'W' && l.channel == "Application" && l.text == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(ApplicationTest, init_sets_up_stages_and_enters_the_first_at_the_first_update)
{
    TestApp a;
    a.init();
    // Switching is deferred during init: set-up of both, no enter yet.
    EXPECT_EQ(a.current_stage(), nullptr);
    // Searched for rather than compared as a whole, which leaves the order of the two set-ups
    // open.
    EXPECT_NE(trace().find("SM"), std::string::npos);
    EXPECT_NE(trace().find("SX"), std::string::npos);
    EXPECT_EQ(trace().find("+M"), std::string::npos);
    // The pending switch is carried out before the stage is updated, so the first update already
    // counts for the menu.
    a.update(16.0f);
    EXPECT_EQ(a.current_stage(), &a.menu);
    EXPECT_EQ(a.menu.updates, 1);
    EXPECT_EQ(a.elapsed_ms(), 16u);

    // Outside init a switch is immediate.
    trace().clear();
    a.switch_to(3);
    EXPECT_EQ(trace(), "-M+X");
    EXPECT_EQ(a.current_stage(), &a.mission);
    a.uninit();
}

TEST_F(ApplicationTest, deferred_switch_waits_while_busy_and_two_in_a_row_enter_the_second)
{
    TestApp a;
    a.init();
    a.update(1.0f);
    // Declared after the application and therefore destroyed before it; the uninit() at the end
    // runs while this stage still exists.
    TraceStage extra('E');
    a.add_stage(&extra, 4);
    EXPECT_EQ(extra.owner, &a);

    a.set_deferred_switching(true);
    // A non-zero busy on the current stage holds the pending switch back: updates go by and the
    // menu stays current although its leave() has already run.
    a.menu.busy = 1;
    trace().clear();
    a.switch_to(3);
    // Replaces the pending request for stage 3, so the mission is neither entered nor updated.
    a.switch_to(4);
    // Leave runs at once, for each request; enter waits.
    EXPECT_EQ(trace(), "-M-M");
    a.update(1.0f);
    EXPECT_EQ(a.current_stage(), &a.menu);
    EXPECT_TRUE(a.is_switch_pending());

    a.menu.busy = 0;
    a.update(1.0f);
    EXPECT_EQ(a.current_stage(), &extra);
    EXPECT_EQ(trace(), "-M-M+E");
    EXPECT_EQ(a.mission.updates, 0);
    EXPECT_FALSE(a.is_switch_pending());
    a.uninit();
}

TEST_F(ApplicationTest, refuses_duplicate_and_unknown_stage_ids)
{
    TestApp a;
    TraceStage s0('0'), s1('1');
    a.add_stage(&s0, 0);
    a.add_stage(&s1, 1); // id 0 is kept under key 1
    EXPECT_TRUE(warned("duplicate stage id (1), ignoring add\n"));
    // A refused switch leaves the current stage as it was, here null.
    a.switch_to(9);
    EXPECT_TRUE(warned("invalid stage id (9), ignore switch_to\n"));
    EXPECT_EQ(a.current_stage(), nullptr);
}

TEST_F(ApplicationTest, init_without_stages_warns)
{
    // Overrides nothing, so no init_game() of its own adds a stage.
    struct Bare : app::Application {
    } a;
    a.init();
    EXPECT_TRUE(warned("no stages added\n"));
    a.uninit();
}

TEST_F(ApplicationTest, step_updatable_runs_while_frozen_and_reaches_the_stage)
{
    TestApp a;
    a.init();
    // Makes the menu the current stage, without which the step below would have no stage to reach.
    // It produces no step itself, as the single entry in app_steps shows.
    a.update(1.0f);
    EXPECT_TRUE(a.step_updatable().runs_while_frozen);
    core::Core c;
    // The step comes from the core's update and not from the application's: 20 ms arrive as 0.02
    // s, first checked in the application and then in the stage.
    c.update(20.0f);
    ASSERT_EQ(a.app_steps.size(), 1u);
    EXPECT_FLOAT_EQ(a.app_steps[0], 0.02f);
    ASSERT_EQ(a.menu.steps.size(), 1u);
    EXPECT_FLOAT_EQ(a.menu.steps[0], 0.02f);
    a.uninit();
}

TEST_F(ApplicationTest, keyboard_input_reaches_the_current_stage_and_counts_as_latest)
{
    // Declared first so that the listener list outlives the application that registers with it.
    Devices devices;
    TestApp a;
    a.set_input_devices(&devices);
    EXPECT_EQ(a.last_input_device(), 0u);
    a.init();
    a.update(5.0f);
    EXPECT_EQ(devices.kb.listeners().count(), 1u);
    // Stands in for a key press: the application is the one listener and passes the code 65 on
    // unchanged.
    devices.kb.listeners().for_each([](input::KeyboardListener* l) { l->on_key_down(65); });
    EXPECT_EQ(a.menu.keys, (std::vector<i32>{65}));
    a.update(5.0f);
    // Called on the application directly, since the devices offer no mouse list to go through.
    a.on_button_down(1);
    EXPECT_EQ(a.menu.buttons, (std::vector<i32>{1}));
    EXPECT_EQ(a.last_input_device(), 2u);
    a.uninit();
    // The list belongs to the devices, so a listener left in it would point to an application that
    // may be gone.
    EXPECT_EQ(devices.kb.listeners().count(), 0u);
}

TEST(ApplicationPerf, frame_times_fall_into_green_yellow_and_red)
{
    struct Case {
        float ms;
        u32 band;
    };
    // Values on both sides of each limit: 16.665 is still band 0 and 16.7 is band 1; 33.3 is still
    // band 1 and 33.4 is band 2.
    const Case cases[] = {{16.6f, 0}, {16.665f, 0}, {16.7f, 1}, {33.3f, 1}, {33.4f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(app::Application::perf_band(c.ms), c.band) << c.ms;
}
