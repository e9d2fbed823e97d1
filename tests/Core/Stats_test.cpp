/*
 * Exercises the counter table from registration to log output. Registering a counter yields an id,
 * and updates, lookups, group resets and pattern searches then work through that id. Since
 * counters from earlier tests may still be in the table, expectations are tied to returned ids or
 * to name prefixes, not to absolute positions. The dump is checked through a recorded log, which
 * has to be opened before the dump runs and cleared just ahead of it.
 */
#include "Core/log/Log.h"
#include "Core/base/Stats.h"
#include "RecordedLog.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarnel;
using test::open_recorded_log;

// The table is global and only grows: each test works with the ids it registered.

TEST(Stats, ids_count_up_and_updates_by_id_change_value_and_sum)
{
    const u32 a = stats::register_counter("phys'contact-count", "contact count", -1);
    const u32 b = stats::register_counter("phys'ray-tests", "ray tests", -1);
    EXPECT_EQ(b, a + 1);
    EXPECT_STREQ(stats::name(a), "phys'contact-count");
    // The second argument moves the value and the third piles up in the sum: 3 + 2 = 5 and 30 + 5
    // = 35.
    stats::add(a, 3, 30);
    stats::add(a, 2, 5);
    EXPECT_EQ(stats::value(a), 5u);
    EXPECT_EQ(stats::counter(a)->sum, 35u);
    // A subtraction lowers the value but still adds its third argument to the sum: 5 - 4 = 1,
    // while 35 + 1 = 36.
    stats::sub(a, 4, 1);
    EXPECT_EQ(stats::value(a), 1u);
    stats::sub(a, 5, 0);
    EXPECT_EQ(stats::value(a), 0u) << "sub stops at 0";
    EXPECT_EQ(stats::counter(a)->sum, 36u) << "the sum only grows";
    // 0x100000000 needs 33 bits, so a sum held in 32 bits would read back as 0.
    stats::set(b, 9, 0x100000000ull);
    EXPECT_EQ(stats::value(b), 9u);
    EXPECT_EQ(stats::counter(b)->sum, 0x100000000ull);
}

TEST(Stats, ids_past_the_end_are_ignored)
{
    const u32 past = stats::counter_count() + 3;
    stats::add(past, 1, 1);
    stats::sub(past, 1, 1);
    stats::set(past, 1, 1);
    EXPECT_EQ(stats::value(past), 0u);
    EXPECT_STREQ(stats::name(past), "<invalid id>");
    EXPECT_EQ(stats::counter(past), nullptr);
}

TEST(Stats, frame_reset_clears_all_but_persistent_counters)
{
    const u32 frame = stats::register_counter("script'threads", "threads", -1);
    const u32 kept = stats::register_counter2("rhi'rc.texture", "textures", -1);
    const u32 other = stats::register_counter("x'grouped", "grouped", 7);
    stats::set(frame, 4, 4);
    stats::set(kept, 12, 0);
    stats::set(other, 2, 0);
    stats::reset_frame(3);
    EXPECT_EQ(stats::value(frame), 4u) << "a group that is not the counter's leaves it";
    EXPECT_EQ(stats::value(other), 2u);
    // For a reset, -1 reaches the counter in group 7 as well.
    stats::reset_frame(-1);
    EXPECT_EQ(stats::value(frame), 0u);
    EXPECT_EQ(stats::counter(frame)->sum, 0u);
    EXPECT_EQ(stats::value(other), 0u);
    EXPECT_EQ(stats::value(kept), 12u);
}

TEST(Stats, find_matches_pattern_within_the_group_in_table_order)
{
    const u32 a = stats::register_counter("find'alpha", "a", -1);
    stats::register_counter("find'beta", "b", 2);
    const u32 c = stats::register_counter("find'gamma", "c", -1);
    Array<u32> out;
    // The stale 999 shows that a search empties the output array before filling it.
    out.push_back(999);
    // Unlike in reset_frame, -1 is matched as a group of its own here: find'beta in group 2 is
    // left out.
    const u32* end = stats::find("find'*", -1, &out);
    ASSERT_EQ(out.count(), 2u);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], c);
    EXPECT_EQ(end, out.end());
    stats::find("find'*", 5, &out);
    EXPECT_EQ(out.count(), 0u);
    stats::find("find'b*", 2, &out);
    EXPECT_EQ(out.count(), 1u);
}

TEST(Stats, dump_pads_names_and_shows_the_sum_only_when_set)
{
    open_recorded_log();
    const u32 longname =
        stats::register_counter("dump'a-name-that-is-much-longer-than-fifty-nine-characters-in-total", "long", -1);
    EXPECT_EQ(std::string(stats::name(longname)).size(), 59u) << "cut to the capacity";
    const u32 s = stats::register_counter("dump's", "s", -1);
    stats::set(s, 3, 0);
    stats::set(longname, 1, 77);
    test::RecordingOutput::clear();
    stats::dump();
    // "dump's" has 6 characters, so 53 blanks bring it to the 59 of the name column.
    std::string padded_s = "dump's" + std::string(59 - 6, ' ');
    bool saw_short = false, saw_long = false;
    for (const test::LogLine& l : test::RecordingOutput::of_level('p')) {
        if (l.text == padded_s + " = 3\n")
            saw_short = true;
        if (l.text == std::string(stats::name(longname)) + " = 1 (77)\n")
            saw_long = true;
    }
    EXPECT_TRUE(saw_short);
    EXPECT_TRUE(saw_long);
}
