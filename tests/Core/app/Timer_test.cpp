// The frame timer: ticks, intervals and the resolution, on a scripted counter.
#include "Core/app/Timer.h"

#include <gtest/gtest.h>

using namespace tarnel;

namespace {

// Runs core::Timer on a counter that the cases move by hand, so that elapsed times are known
// figures. The last case sets no source and runs on the platform's counter.
i64 g_counter = 0;

i64 scripted_counter()
{
    return g_counter;
}

// The source belongs to the Timer class, not to one timer, so the destructor clears it for the
// cases that follow.
struct ScriptedCounter {
    explicit ScriptedCounter(i64 frequency) { core::Timer::set_counter_source(scripted_counter, frequency); }
    ~ScriptedCounter() { core::Timer::set_counter_source(nullptr, 0); }
};

} // namespace

TEST(Timer, never_started_timer_does_not_tick)
{
    core::Timer t;
    EXPECT_FALSE(t.tick());
    EXPECT_EQ(t.interval(), 0);
}

TEST(Timer, interval_in_milliseconds_whatever_the_frequency)
{
    const i64 frequencies[] = {1000000000, 10000000, 3579545};
    for (i64 f : frequencies) {
        ScriptedCounter source(f);
        g_counter = 12345;
        core::Timer t;
        ASSERT_TRUE(t.start(1));
        // Whole ticks only: 3579545 gives 59778, about 0.0001 ms short of 16.7, which the
        // tolerance of 1e-3 admits.
        g_counter += f * 167 / 10000; // 16.7 ms
        ASSERT_TRUE(t.tick());
        EXPECT_NEAR(t.delta_ms(), 16.7, 1e-3) << f;
        g_counter += f / 10; // 100 ms
        t.tick();
        EXPECT_NEAR(t.delta_ms(), 100.0, 1e-3) << f;
        EXPECT_EQ(t.total(), f * 167 / 10000 + f / 10);
        t.stop();
        EXPECT_FALSE(t.tick());
    }
}

TEST(Timer, resolution_divides_the_reported_time)
{
    ScriptedCounter source(1000000);
    g_counter = 0;
    core::Timer t;
    t.start(1000);
    // 2500000 ticks are 2500 ms; the resolution of 1000 makes that 2.5.
    g_counter += 2500000; // 2.5 s
    t.tick();
    EXPECT_NEAR(t.delta_ms(), 2.5, 1e-9);
}

TEST(Timer, platform_counter_moves_forward)
{
    core::Timer t;
    ASSERT_TRUE(t.start(1));
    ASSERT_TRUE(t.tick());
    EXPECT_GE(t.delta_ms(), 0.0);
    EXPECT_GT(core::Timer::frequency(), 0);
}
