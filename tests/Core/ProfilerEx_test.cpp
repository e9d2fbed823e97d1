/*
 * Drives the profiler through hand-made frames of nested counters and checks the live counters,
 * the averaged report tree and the assertions raised on misuse. The profiler is reached through
 * free functions that share one state, so the fixture sets it up before each test and shuts it
 * down afterwards. Within a frame, counters open and close between frame_begin and frame_end, and
 * frame_report is asked after the frame has ended. Misuse is seen through the recorded log, which
 * has to be open before the profiler is first called.
 */
#include "Core/log/Log.h"
#include "Core/base/ProfilerEx.h"
#include "Core/mt/mt_Thread.h"
#include "RecordedLog.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarnel;

namespace {

class Profiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::open_recorded_log();
        // Room for 64 counters, with valid ids 0 to 63, and a ring of 4 frames. The report test
        // relies on the 4 and the misuse test on the 64.
        profiler::init(64, 4);
        profiler::set_counter_name(0, "frame");
        profiler::set_counter_name(1, "app.update");
        profiler::set_counter_name(2, "module.update");
        profiler::set_counter_name(3, "app.draw");
        profiler::set_counter_name(7, "hotspot3");
        profiler::set_counter_name(8, "hotspot4");
        profiler::set_counter_name(9, "inner");
    }
    void TearDown() override { profiler::shutdown(); }

    // Looks for the expression anywhere in a recorded line of level 'p', on any channel. Since
    // this is a substring match, "_Started" is also found in a line about "!_Started".
    static bool asserted(const char* expression) { return test::count_lines('p', nullptr, expression) > 0; }
};

// One synthetic frame: 7 is a root that takes longest, 0 holds 2 (which holds 9) and 1.
void synthetic_frame(int frame)
{
    profiler::frame_begin();
    profiler::counter_begin(7);
    // Far longer than the other root, so a busy machine cannot turn the order round.
    mt::sleep_ms(40);
    profiler::counter_end(7);
    profiler::counter_begin(0);
    profiler::counter_begin(2);
    profiler::counter_begin(9);
    profiler::counter_end(9);
    mt::sleep_ms(1);
    profiler::counter_end(2);
    profiler::counter_begin(1);
    profiler::counter_end(1);
    // Counter 3 stays out of frame 0 on purpose, so that a counter exists which the first frame of
    // the ring has not seen.
    if (frame > 0) {
        profiler::counter_begin(3);
        profiler::counter_end(3);
    }
    profiler::counter_end(0);
    profiler::counter_begin(8);
    // The value set here takes the place of a call count: the report shows 40 calls for a counter
    // that was begun once.
    profiler::set_counter_value(8, 40);
    profiler::counter_end(8);
    profiler::frame_end();
}

} // namespace

TEST_F(Profiler, recursive_begins_are_timed_once_and_counted_each_time)
{
    profiler::frame_begin();
    profiler::counter_begin(5);
    profiler::counter_begin(5);
    // The second begin of the same id raises its nesting but takes no new stack slot, so the depth
    // stays 1.
    EXPECT_EQ(profiler::open_depth(), 1u);
    EXPECT_EQ(profiler::current_counter(5)->nesting(), 2u);
    profiler::counter_end(5);
    EXPECT_EQ(profiler::current_counter(5)->time, 0u) << "the inner end adds no time";
    profiler::counter_end(5);
    profiler::frame_end();
    const profiler::Counter* c = profiler::current_counter(5);
    EXPECT_EQ(c->calls, 2);
    EXPECT_EQ(c->nesting(), 0u);
    EXPECT_TRUE(c->used());
    EXPECT_EQ(profiler::open_depth(), 0u);
}

TEST_F(Profiler, report_comes_once_per_ring_as_a_tree_of_averages)
{
    Array<profiler::ReportRow> rows;
    for (int f = 0; f < 3; ++f) {
        // Frames 0 to 2 leave the ring of 4 short of full, so there is no report and rows stays
        // empty; frame 3 fills it.
        synthetic_frame(f);
        EXPECT_FALSE(profiler::frame_report(&rows)) << f;
    }
    EXPECT_EQ(rows.count(), 0u);
    synthetic_frame(3);
    ASSERT_TRUE(profiler::frame_report(&rows));

    // parent_row is an index into the report itself, with -1 for a root: "inner" names row 3,
    // "module.update", which in turn names row 1, "frame".
    struct Expected {
        const char* name;
        i32 parent_row;
        i32 depth;
        i32 calls;
    };
    // app.draw ran only in later frames, so it is not in the report.
    const Expected want[] = {
        {"hotspot3", -1, 0, 1},     {"frame", -1, 0, 1}, {"app.update", 1, 1, 1},
        {"module.update", 1, 1, 1}, {"inner", 3, 2, 1},  {"hotspot4", -1, 0, 40},
    };
    ASSERT_EQ(rows.count(), std::size(want));
    for (u32 i = 0; i < rows.count(); ++i) {
        EXPECT_STREQ(rows[i].name, want[i].name) << i;
        EXPECT_EQ(rows[i].parent_row, want[i].parent_row) << i;
        EXPECT_EQ(rows[i].depth, want[i].depth) << i;
        EXPECT_EQ(rows[i].calls, want[i].calls) << i;
    }
    EXPECT_GE(rows[0].time, rows[1].time);
    EXPECT_GE(rows[1].time, rows[3].time) << "a parent holds its child's time";

    synthetic_frame(4);
    EXPECT_FALSE(profiler::frame_report(&rows)) << "the next report waits for the ring to fill again";
}

TEST_F(Profiler, unbalanced_ends_cannot_make_the_report_loop)
{
    for (int f = 0; f < 4; ++f) {
        profiler::frame_begin();
        profiler::counter_begin(10);
        profiler::counter_begin(11);
        profiler::counter_end(10);   // closes 11's stack slot
        profiler::counter_begin(10); // now its own parent
        profiler::counter_end(10);
        profiler::counter_end(11);
        profiler::frame_end();
    }
    Array<profiler::ReportRow> rows;
    ASSERT_TRUE(profiler::frame_report(&rows));
    // Getting this far already shows that the report ended in spite of the looped parents; the
    // depths must also have stayed non-negative.
    for (const profiler::ReportRow& r : rows)
        EXPECT_GE(r.depth, 0);
}

TEST_F(Profiler, misuse_is_reported_and_has_no_effect)
{
    profiler::frame_begin();
    // 64 is the first id outside the range. The value and end calls that follow use the same id
    // and must not disturb the open frame.
    profiler::counter_begin(64);
    EXPECT_TRUE(asserted("id < _MaxCounterCount"));
    profiler::set_counter_value(64, 3);
    profiler::counter_end(64);
    profiler::frame_begin();
    EXPECT_TRUE(asserted("!_Started"));
    profiler::frame_end();
    // Clearing is needed because the recorded "!_Started" line would also satisfy the search for
    // "_Started" below.
    test::RecordingOutput::clear();
    profiler::frame_end();
    EXPECT_TRUE(asserted("_Started"));
    profiler::init(64, 4);
    EXPECT_TRUE(asserted("!_ProfilerInited"));
    profiler::init_once(8, 2); // already done: nothing
    EXPECT_TRUE(profiler::is_initialized());
    // Counter 63 exists only in the 64-counter setup, so this shows that init_once(8, 2) did not
    // replace it.
    EXPECT_NE(profiler::current_counter(63), nullptr);
}
