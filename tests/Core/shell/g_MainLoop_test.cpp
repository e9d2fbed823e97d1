// The main loop driven turn by turn with a scripted clock: update steps, carried remainder,
// the update cap, the draw limit, frozen time with single steps and the time scale.
#include "Core/base/AppFlags.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/LogRecorder.h"
#include "Core/base/Updatable.h"
#include "Core/base/WindowMessages.h"
#include "Core/shell/g_MainLoop.h"
#include "Core/app/g_TimeLine.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace tarnel;
using test::RecordingOutput;

namespace {

class ScriptedClock : public app::LoopClock {
public:
    bool tick() override
    {
        ++ticks;
        _last = next_ms;
        return true;
    }
    double delta_ms() const override { return _last; }
    void sleep_ms(u32 ms) override { slept += ms; }

    double next_ms = 16.7;
    int ticks = 0;
    u32 slept = 0;

private:
    double _last = 0.0;
};

class QueuedMessages : public app::MessageSource {
public:
    bool next(app::LoopMessage* out) override
    {
        if (queue.empty())
            return false;
        *out = queue.front();
        queue.pop_front();
        return true;
    }
    void dispatch(const app::LoopMessage& m) override { dispatched.push_back(m.message); }

    std::deque<app::LoopMessage> queue;
    std::vector<u32> dispatched;
};

class CountingApp : public app::App {
public:
    void pre_init() override {}
    void update(float ms) override { updates.push_back(i32(ms)); }
    void visualize() override { ++draws; }
    void end_frame() override { ++frame_ends; }
    bool force_draw() override { return force; }

    std::vector<i32> updates;
    int draws = 0;
    int frame_ends = 0;
    bool force = false;
};

// Runs while the clock is frozen and counts what it gets.
struct FrozenCounter : Updatable {
    FrozenCounter()
    {
        active = 1;
        runs_while_frozen = 1;
    }
    void update(float ms) override { steps.push_back(i32(ms)); }
    std::vector<i32> steps;
};

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        RecordingOutput::clear();
        core::timeline().set_frozen(false);
        core::timeline().clear_step();
        core::timeline().set_scale(1.0f);
        app.set_active(true);
        loop.reset(config);
        loop.started = true;
    }
    void TearDown() override
    {
        core::timeline().set_frozen(false);
        core::timeline().clear_step();
        core::timeline().set_scale(1.0f);
        log::session_close();
    }

    app::TurnResult turn() { return app::run_turn(loop, config, &app, clock, messages); }

    bool logged(char level, const std::string& text) const
    {
        for (const auto& l : RecordingOutput::lines())
            if (l.level == level && l.text == text)
                return true;
        return false;
    }

    app::ShellConfig config;
    app::LoopState loop;
    ScriptedClock clock;
    QueuedMessages messages;
    CountingApp app;
};

} // namespace

TEST_F(MainLoop, whole_milliseconds_are_updated_and_the_fraction_carried)
{
    turn();
    turn();
    turn();
    // 16.7, then 0.7 + 16.7 = 17.4, then 0.4 + 16.7 = 17.1
    const std::vector<i32> expected = {16, 17, 17};
    EXPECT_EQ(app.updates, expected);
    EXPECT_NEAR(loop.accumulator, 0.1f, 1e-3f);
    EXPECT_EQ(loop.frame_counter, 3u);
    EXPECT_EQ(app.frame_ends, 3);
}

TEST_F(MainLoop, a_long_stall_runs_one_capped_update)
{
    clock.next_ms = 5000.0;
    turn();
    ASSERT_EQ(app.updates.size(), 1u);
    EXPECT_EQ(app.updates[0], 1000);
    EXPECT_FLOAT_EQ(loop.accumulator, 0.0f);
}

TEST_F(MainLoop, small_intervals_wait_until_the_minimum_is_exceeded)
{
    clock.next_ms = 0.6;
    turn();
    EXPECT_TRUE(app.updates.empty());
    turn(); // 1.2 ms
    ASSERT_EQ(app.updates.size(), 1u);
    EXPECT_EQ(app.updates[0], 1);
}

TEST_F(MainLoop, frame_rate_limit_draws_once_per_interval_of_real_time)
{
    ASSERT_TRUE(config.set_visualization_fps_limit(30));
    loop.reset(config);
    loop.started = true;
    clock.next_ms = 10.0;
    std::vector<int> drawn_at;
    for (int i = 0; i < 9; ++i) {
        const int before = app.draws;
        turn();
        if (app.draws != before)
            drawn_at.push_back(i);
    }
    // Every turn updates; a draw at once, then once 1/30 s of real time has passed.
    EXPECT_EQ(app.updates.size(), 9u);
    EXPECT_EQ(drawn_at, (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(loop.drawn_frames, 3u);

    // The application may force a draw in between.
    app.force = true;
    turn();
    EXPECT_EQ(app.draws, 4);
}

TEST_F(MainLoop, a_frame_rate_limit_of_zero_is_refused)
{
    EXPECT_FALSE(config.set_visualization_fps_limit(0));
    EXPECT_EQ(config.visualization_fps_limit, 10000u);
    EXPECT_TRUE(logged('W', "invalid visualization_fps_limit (0), keeping 10000\n"));
}

TEST_F(MainLoop, frozen_time_updates_frozen_members_and_runs_a_queued_step_once)
{
    FrozenCounter counter;
    TimeLine& tl = core::timeline();
    tl.step(0.01f);
    EXPECT_TRUE(logged('W', "can't step if not frozen\n"));

    tl.set_frozen(true);
    turn();
    // Frozen: the members that run while frozen get the time, the application does not.
    EXPECT_EQ(counter.steps, (std::vector<i32>{16}));
    EXPECT_TRUE(app.updates.empty());
    EXPECT_EQ(app.draws, 1);

    tl.step(0.01f);
    tl.step(0.02f);
    turn();
    // Two requests run as one update of their sum, then the clock is frozen again.
    EXPECT_EQ(app.updates, (std::vector<i32>{30}));
    EXPECT_EQ(app.draws, 3);
    EXPECT_TRUE(tl.is_frozen());
    EXPECT_FLOAT_EQ(tl.queued_step(), 0.0f);
    EXPECT_EQ(loop.drawn_frames, 0u); // frozen turns never count drawn frames

    tl.step(0.0f);
    EXPECT_TRUE(logged('W', "invalid step (0.000000), ignoring\n"));
    tl.set_frozen(false);
}

TEST_F(MainLoop, time_scale_applies_to_the_new_time_only)
{
    TimeLine& tl = core::timeline();
    tl.set_scale(0.0f);
    EXPECT_TRUE(logged('W', "invalid scale (0.000000), ignoring\n"));
    EXPECT_FLOAT_EQ(tl.scale(), 1.0f);

    // Half speed: 20 ms turns give steady 10 ms updates.
    tl.set_scale(0.5f);
    clock.next_ms = 20.0;
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_EQ(app.updates, (std::vector<i32>{10, 10, 10, 10, 10}));

    // A twentieth: updates still come, the slow time adding up across turns.
    app.updates.clear();
    loop.accumulator = 0.0f;
    tl.set_scale(0.05f);
    clock.next_ms = 16.7;
    for (int i = 0; i < 12; ++i)
        turn();
    i32 total = 0;
    for (i32 u : app.updates)
        total += u;
    EXPECT_GE(app.updates.size(), 4u);
    EXPECT_GE(total, 9);
    EXPECT_LE(total, 11);

    // Double speed does not run away: each update stays near twice the interval.
    app.updates.clear();
    loop.accumulator = 0.0f;
    tl.set_scale(2.0f);
    for (int i = 0; i < 10; ++i)
        turn();
    ASSERT_EQ(app.updates.size(), 10u);
    for (i32 u : app.updates) {
        EXPECT_GE(u, 33);
        EXPECT_LE(u, 34);
    }
}

TEST_F(MainLoop, draw_limit_counts_real_time_whatever_the_scale)
{
    ASSERT_TRUE(config.set_visualization_fps_limit(30));
    loop.reset(config);
    loop.started = true;
    core::timeline().set_scale(0.25f);
    clock.next_ms = 10.0;
    for (int i = 0; i < 9; ++i)
        turn();
    EXPECT_EQ(loop.drawn_frames, 3u);
}

TEST_F(MainLoop, messages_come_first_and_quit_ends_the_loop)
{
    messages.queue.push_back({WM_KEYDOWN, VK_SPACE, 0});
    EXPECT_EQ(turn(), app::TurnResult::Continue);
    EXPECT_EQ(messages.dispatched, (std::vector<u32>{WM_KEYDOWN}));
    EXPECT_TRUE(app.updates.empty()); // a turn with a message does no update
    EXPECT_EQ(clock.ticks, 0);

    messages.queue.push_back({WM_QUIT, 0, 0});
    EXPECT_EQ(turn(), app::TurnResult::Quit);

    app.quit();
    EXPECT_EQ(turn(), app::TurnResult::Quit);
}

TEST_F(MainLoop, nothing_runs_before_start_and_an_inactive_window_sleeps)
{
    loop.started = false;
    turn();
    EXPECT_EQ(clock.ticks, 0);

    loop.started = true;
    loop.active = false;
    config.sleep_when_inactive = true;
    turn();
    turn();
    EXPECT_EQ(clock.slept, 200u);
    EXPECT_TRUE(app.updates.empty());
    // The time kept meanwhile runs on reactivation.
    loop.active = true;
    turn();
    EXPECT_EQ(app.updates, (std::vector<i32>{50}));
}

TEST_F(MainLoop, smoke_test_ends_after_the_101st_drawn_frame)
{
    core::core().set_smoke_test(true);
    int turns = 0;
    while (turn() == app::TurnResult::Continue && turns < 1000)
        ++turns;
    core::core().set_smoke_test(false);
    EXPECT_EQ(loop.drawn_frames, 101u);
    EXPECT_TRUE(logged('i', "SMOKETEST passed, exiting\n"));
}

// A run frozen from its start (the tutorial's first pause waits for a key) draws no frame of
// its own; the frames the frozen turns show end the smoke run all the same.
TEST_F(MainLoop, smoke_test_ends_on_a_run_that_stays_frozen)
{
    TimeLine& tl = core::timeline();
    tl.set_frozen(true);
    core::core().set_smoke_test(true);
    int turns = 0;
    while (turn() == app::TurnResult::Continue && turns < 1000)
        ++turns;
    core::core().set_smoke_test(false);
    tl.set_frozen(false);
    EXPECT_EQ(loop.drawn_frames, 0u);
    EXPECT_EQ(loop.frozen_frames, 101u);
    EXPECT_TRUE(logged('i', "SMOKETEST passed, exiting\n"));
}

// Fixed frames: with the fixed clock and a draw interval of 0 every turn is one update of exactly
// the step and one draw, however the frame-rate cap is set.
TEST_F(MainLoop, fixed_frames_update_by_the_step_and_draw_every_turn)
{
    config.set_visualization_fps_limit(60);
    loop.reset(config);
    loop.draw_interval = 0.0f;
    app::FixedStepClock fixed(16);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(app::run_turn(loop, config, &app, fixed, messages), app::TurnResult::Continue);
    EXPECT_EQ(app.updates, (std::vector<i32>{16, 16, 16, 16, 16}));
    EXPECT_EQ(app.draws, 5);
}

// The option's value: whole milliseconds of 1 to 1000, anything else refused with a warning.
TEST_F(MainLoop, the_fixed_frame_option_takes_whole_milliseconds_only)
{
    struct Case {
        const char* value;
        u32 ms;
    };
    const Case cases[] = {{nullptr, 0}, {"16", 16},  {"1", 1}, {"1000", 1000}, {"0", 0},   {"1001", 0},
                          {"-5", 0},    {"16.5", 0}, {"", 0},  {"abc", 0},     {"16ms", 0}};
    for (const Case& c : cases) {
        RecordingOutput::clear();
        EXPECT_EQ(app::fixed_frame_ms_option(c.value), c.ms) << (c.value ? c.value : "(none)");
        const bool warned = !RecordingOutput::of_level('W').empty();
        EXPECT_EQ(warned, c.value != nullptr && c.ms == 0) << (c.value ? c.value : "(none)");
    }
}
