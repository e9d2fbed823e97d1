/*
 * Checks how tick counts become milliseconds and microseconds, with hand-set ticks where exact
 * results matter and the live counter where order is enough. The program-wide stopwatch and the
 * profiler are compared on that same counter.
 */
#include "Core/base/ProfilerEx.h"
#include "Core/base/Stopwatch.h"

#include <gtest/gtest.h>

using namespace tarnel;

TEST(Stopwatch, never_started_answers_zero)
{
    core::Stopwatch w;
    EXPECT_GT(w.frequency, 0);
    EXPECT_EQ(w.elapsed_ms(), 0.0);
}

TEST(Stopwatch, converts_tick_differences_by_the_frequency)
{
    core::Stopwatch w;
    w.frequency = 10000000;
    w.start_ticks = 1000;
    // 25000 ticks at 10,000,000 per second are 2.5 ms, or 2500 us.
    w.stop_ticks = 1000 + 25000;
    EXPECT_DOUBLE_EQ(w.elapsed_ms(), 2.5);
    EXPECT_EQ(core::Stopwatch::ticks_to_us(25000, 10000000), 2500u);
    EXPECT_EQ(core::Stopwatch::ticks_to_us(25000, 1000000000), 25u);
    EXPECT_EQ(core::Stopwatch::ticks_to_us(1, 0), 0u);
}

TEST(Stopwatch, microseconds_of_long_spans_do_not_overflow)
{
    // A week in nanosecond ticks: ticks * 1,000,000 alone would not fit in 64 bits.
    const u64 week_ns = 7ull * 24 * 3600 * 1000000000ull;
    // The extra 1999 ns round down to 1 us.
    EXPECT_EQ(core::Stopwatch::ticks_to_us(week_ns + 1999, 1000000000), 7ull * 24 * 3600 * 1000000ull + 1);
}

TEST(Stopwatch, running_queries_grow_and_leave_the_watch_alone)
{
    core::Stopwatch w;
    w.start();
    const i64 started = w.start_ticks;
    const float a = w.elapsed_now_ms();
    float b = w.elapsed_now_ms();
    // Two reads can fall on the same tick, so the loop retries until time moves; the bound keeps a
    // stuck counter from hanging the test.
    for (int i = 0; i < 1000000 && b <= a; ++i)
        b = w.elapsed_now_ms();
    EXPECT_GT(b, a);
    EXPECT_EQ(w.start_ticks, started);
    EXPECT_EQ(w.stop_ticks, 0);
    w.stop();
    EXPECT_GE(w.elapsed_ms(), 0.0);
}

TEST(Stopwatch, program_stopwatch_and_profiler_stamp_read_the_same_counter)
{
    EXPECT_GT(core::program_stopwatch().start_ticks, 0);
    profiler::timestamp();
    const i64 stamp = profiler::timestamp_ticks();
    EXPECT_GE(stamp, core::program_stopwatch().start_ticks);
    EXPECT_EQ(profiler::ticks_per_second(), core::program_stopwatch().frequency);
}
