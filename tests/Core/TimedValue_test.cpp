// Timed-value animation over fixed step sequences, and key tables through a tree.
#include "Core/da/TimedValue.h"
#include "Core/da/da_Enum.h"
#include "Core/io_TestSupport.h"
#include "Core/da_TreeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::test {
namespace {

class TimedValueTest : public IoTest {};

// The length of expected sets how many steps a case runs, so a longer trace needs nothing but more
// numbers in its list.
struct StepCase {
    const char* label;
    f32 from, to;
    i32 type;
    std::vector<f32> expected; // current after each 30 ms step
    bool running_at_end;
};

// The setups give a range of 10 over 100 ms, so a 30 ms step moves the value by 3. A step past an
// end shows the type: from 9, Once clamps 12 to 10 and stops, Loop wraps to 2, and LoopBack turns
// and comes out at 8. Downwards, Loop takes 1 to -2 and wraps to 8. The delay case is still at its
// start after two steps, yet counts as running.
TEST_F(TimedValueTest, follows_fixed_step_sequences)
{
    const StepCase cases[] = {
        {"once up", 0.0f, 10.0f, core::AnimationOnce, {3, 6, 9, 10}, false},
        {"once down", 10.0f, 0.0f, core::AnimationOnce, {7, 4, 1, 0}, false},
        {"loop", 0.0f, 10.0f, core::AnimationLoop, {3, 6, 9, 2, 5, 8, 1}, true},
        {"loop down", 10.0f, 0.0f, core::AnimationLoop, {7, 4, 1, 8}, true},
        {"loop back", 0.0f, 10.0f, core::AnimationLoopBack, {3, 6, 9, 8, 5, 2, 1, 4}, true},
        {"loop with delay", 0.0f, 10.0f, core::AnimationLoopWithDelay, {0, 0}, true},
    };
    for (const StepCase& c : cases) {
        core::TimedValue v;
        v.setup(c.from, c.to, c.type, 100, 0);
        v.restart();
        EXPECT_TRUE(v.is_running()) << c.label;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            v.update(30.0f);
            EXPECT_NEAR(v.current, c.expected[i], 1e-4f) << c.label << " step " << i;
        }
        // Read after the last listed step: both Once cases have just reached their end there,
        // while the looping ones carry on.
        EXPECT_EQ(v.is_running(), c.running_at_end) << c.label;
    }
}

// The per-frame walk over many timed values advances exactly those playing: idle ones stay as
// they were, one that ends leaves the walk, one stopped or started between walks follows at once.
TEST_F(TimedValueTest, the_walk_advances_exactly_the_playing_values)
{
    constexpr u32 Count = 512;
    // Sized once and never grown, so the values keep their addresses while update_all reaches them
    // between the checks.
    std::vector<core::TimedValue> values(Count);
    // The test's own record of which values should be playing; walk() and check() compare the real
    // ones with it, so it is changed by hand beside every stop, restart or end.
    std::vector<bool> playing(Count, false);
    for (u32 i = 0; i < Count; ++i) {
        if (i == 40)
            values[i].setup(0.0f, 100.0f, core::AnimationOnce, 1000, 0);
        else
            values[i].setup(0.0f, 1000.0f, core::AnimationLoop, 10000, 0);
        // Starts 0, 16, 32 and so on, 32 values in all. Neither 17 nor 40 is among them, which
        // leaves both idle for the later steps to start.
        if (i % 16 == 0) {
            values[i].restart();
            playing[i] = true;
        }
    }
    std::vector<u32> steps(Count, 0); // walks each value took part in
    auto walk = [&] {
        Updatable::update_all(10.0f);
        for (u32 i = 0; i < Count; ++i)
            if (playing[i])
                ++steps[i];
    };
    auto check = [&](const char* when) {
        for (u32 i = 0; i < Count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(values[i].is_running(), playing[i]) << when;
            // A loop of 1,000 over 10,000 ms: 1 a walk of 10 ms, never at its end here.
            if (i != 40) {
                // A stopped value keeps its count: 16 stays at 5 after its stop, while 17, started
                // five walks late, is at 5 when the others are at 10.
                EXPECT_NEAR(values[i].current, f32(steps[i]), 1e-4f) << when;
            }
        }
    };
    for (int n = 0; n < 5; ++n)
        walk();
    check("after five walks");
    values[16].stop();
    playing[16] = false;
    values[17].restart();
    playing[17] = true;
    for (int n = 0; n < 5; ++n)
        walk();
    check("after one stopped and one started");
    // Once: 100 units over 1,000 ms, so at its end after 100 walks of 10 ms.
    values[40].restart();
    playing[40] = true;
    for (int n = 0; n < 100; ++n)
        walk();
    EXPECT_FLOAT_EQ(values[40].current, 100.0f);
    EXPECT_FALSE(values[40].is_running());
    playing[40] = false;
    // Once the value rests at 100, current cannot tell a skipped value from one that is updated
    // and clamped again. The elapsed time can, so it is compared across one more walk.
    const u32 ended_at = values[40].elapsed;
    walk();
    check("after the once value ended");
    EXPECT_EQ(values[40].elapsed, ended_at) << "an ended value is walked no more";
}

TEST_F(TimedValueTest, loops_stay_in_range_whatever_the_steps)
{
    // One value takes the steps in turn without a restart, so each begins where the last one
    // ended. 250 ms is two and a half lengths, 100 ms exactly one, and 1e6 ms is 10,000 lengths:
    // taking off the range a single time would leave the value far outside 0 to 10.
    const f32 steps[] = {7.0f, 250.0f, 0.5f, 1e6f, 99.0f, 100.0f, 33.3f, 1e9f};
    for (i32 type : {i32(core::AnimationLoop), i32(core::AnimationLoopBack)}) {
        core::TimedValue v;
        v.setup(0.0f, 10.0f, type, 100, 0);
        v.restart();
        for (f32 s : steps) {
            v.update(s);
            EXPECT_GE(v.current, 0.0f) << type << " " << s;
            EXPECT_LE(v.current, 10.0f) << type << " " << s;
        }
    }
}

TEST_F(TimedValueTest, turns_at_each_end_when_looping_back)
{
    core::TimedValue v;
    v.setup(0.0f, 10.0f, core::AnimationLoopBack, 100, 0);
    v.restart();
    // 120 ms is 12 units of travel, 10 up and 2 back down. The sign of rate is the direction, so
    // it is negative from here until the next turn.
    v.update(120.0f); // up to 10, back to 8
    EXPECT_NEAR(v.current, 8.0f, 1e-4f);
    EXPECT_LT(v.rate, 0.0f);
    // 10 more units from 8: 8 down to the start, then 2 up, which makes rate positive again.
    v.update(100.0f); // down to 0, up to 2
    EXPECT_NEAR(v.current, 2.0f, 1e-4f);
    EXPECT_GT(v.rate, 0.0f);
}

TEST_F(TimedValueTest, warns_and_stands_still_when_start_equals_end)
{
    core::TimedValue v;
    // The requested Once is replaced by None during setup, so the start() and update() below have
    // nothing to move and the value stays at 5.
    v.setup(5.0f, 5.0f, core::AnimationOnce, 100, 0);
    EXPECT_EQ(v.type, core::AnimationNone);
    EXPECT_TRUE(logged('W', "begin == end, no animation\n"));
    v.start();
    v.update(30.0f);
    EXPECT_EQ(v.current, 5.0f);
    EXPECT_FALSE(v.is_running());
}

// With no duration there is no finite rate to move by. A loop stays at its start, while a Once
// value goes straight to its end on the first update, even one of 1 ms, and stops.
TEST_F(TimedValueTest, moves_nothing_over_a_zero_duration)
{
    core::TimedValue loop;
    loop.setup(0.0f, 10.0f, core::AnimationLoop, 0, 0);
    loop.restart();
    loop.update(30.0f);
    EXPECT_EQ(loop.current, 0.0f);
    core::TimedValue once;
    once.setup(0.0f, 10.0f, core::AnimationOnce, 0, 0);
    once.restart();
    once.update(1.0f);
    EXPECT_EQ(once.current, 10.0f);
    EXPECT_FALSE(once.is_running());
}

TEST_F(TimedValueTest, registers_the_animation_type_once)
{
    core::register_animation_type_enum();
    // A second registration has to be harmless, with the type still found under its name
    // afterwards.
    core::register_animation_type_enum();
    EXPECT_TRUE(da::Enum::is_registered("AnimationType"));
    da::EnumValue v(core::hash_string("AnimationType"));
    EXPECT_TRUE(v.set_by_name("LoopBack"));
    EXPECT_EQ(v.value(), 3u);
}

TEST_F(TimedValueTest, writes_and_reads_key_tables_through_a_tree)
{
    // The braces give time, value and type, while the dump lists type first. For the tables they
    // give the keys, the count in use and the capacity.
    core::ScalarKey keys[3] = {{0.0f, 1.0f, 0}, {0.5f, 2.0f, 1}, {1.0f, 3.0f, 2}};
    core::KeyTable table{keys, 3, 3};
    da::Tree tree;
    tree.create_root();
    const u32 id = tree.add_node(0, "curve");
    EXPECT_EQ(core::KeyTable::write_keys(table, tree.node(id), tree), 3u);
    EXPECT_EQ(dump(tree.node(id)), "key{type=n0;time=n0;val=n1;}key{type=n1;time=n0.5;val=n2;}"
                                   "key{type=n2;time=n1;val=n3;}");

    core::ScalarKey back[3] = {};
    core::KeyTable read{back, 0, 3};
    EXPECT_EQ(core::KeyTable::read_keys(read, tree.node(id)), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].time, keys[i].time);
        EXPECT_EQ(back[i].value, keys[i].value);
        EXPECT_EQ(back[i].type, keys[i].type);
    }
    // A table smaller than the stored list takes the first keys up to its capacity and sets count
    // to that: two of the three here, the last with value 2.
    core::ScalarKey small[2] = {};
    core::KeyTable two{small, 0, 2};
    EXPECT_EQ(core::KeyTable::read_keys(two, tree.node(id)), 2u);
    EXPECT_EQ(two.count, 2u);
    EXPECT_EQ(small[1].value, 2.0f);

    core::ColorKey ck[2] = {{0.0f, 1.0f, 0.5f, 0.25f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.5f}};
    core::ColorKeyTable ctable{ck, 2, 2};
    const u32 cid = tree.add_node(0, "colors");
    EXPECT_EQ(core::ColorKeyTable::write_keys(ctable, tree.node(cid), tree), 2u);
    core::ColorKey cback[4] = {};
    // Capacity may also exceed what is stored: with room for four, two are read and two returned.
    core::ColorKeyTable cread{cback, 0, 4};
    EXPECT_EQ(core::ColorKeyTable::read_keys(cread, tree.node(cid)), 2u);
    EXPECT_EQ(cback[0].b, 0.25f);
    EXPECT_EQ(cback[1].a, 0.5f);
}

} // namespace
} // namespace tarnel::test
