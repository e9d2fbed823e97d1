// The held times of a frame: presses and releases inside it count for the time they were held,
// over the whole frame or a part of it; without changes the state at the frame's end; untimed,
// the state at the frame's end whatever the times.
#include "Driver/Input/input_HeldTimes.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel {
namespace {

using input::HeldTimes;

struct Change {
    bool down;
    u32 time;
};

TEST(HeldTimes, a_press_counts_for_the_share_of_the_frame_it_was_held)
{
    // The frame runs from 1000 to 1160 ms; code 7's changes in it.
    struct Case {
        const char* what;
        std::vector<Change> changes;
        bool down_now; // the state at the frame's end
        f32 from, to;
        f32 share;
    };
    const Case cases[] = {
        {"no change, up", {}, false, 0.0f, 1.0f, 0.0f},
        {"no change, down", {}, true, 0.0f, 1.0f, 1.0f},
        {"pressed a quarter in", {{true, 1040}}, true, 0.0f, 1.0f, 0.75f},
        {"released a quarter in", {{false, 1040}}, false, 0.0f, 1.0f, 0.25f},
        {"a tap inside", {{true, 1040}, {false, 1080}}, false, 0.0f, 1.0f, 0.25f},
        {"a tap, its first half", {{true, 1040}, {false, 1080}}, false, 0.0f, 0.5f, 0.5f},
        {"a tap, the part after it", {{true, 1040}, {false, 1080}}, false, 0.5f, 1.0f, 0.0f},
        {"released and pressed again", {{false, 1040}, {true, 1120}}, true, 0.0f, 1.0f, 0.5f},
        {"a change before the frame counts at its start", {{true, 900}}, true, 0.0f, 1.0f, 1.0f},
        {"a change after it at its end", {{true, 1200}}, true, 0.0f, 1.0f, 0.0f},
        {"a point: the state there", {{true, 1040}}, true, 0.5f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        HeldTimes held;
        held.close_frame(1000);
        held.change(3, true, 1010); // another code's changes are not this one's
        for (const Change& ch : c.changes)
            held.change(7, ch.down, ch.time);
        held.close_frame(1160);
        EXPECT_FLOAT_EQ(held.held_share(7, c.from, c.to, c.down_now, 1160), c.share) << c.what;
        // Untimed, the state at the frame's end.
        held.set_timed(false);
        EXPECT_EQ(held.held_share(7, c.from, c.to, c.down_now, 1160), c.down_now ? 1.0f : 0.0f) << c.what;
    }
}

TEST(HeldTimes, each_frame_answers_its_own_changes_and_a_full_frame_its_end_state)
{
    HeldTimes held;
    held.change(7, true, 500); // before the first close: no frame with a start
    held.close_frame(1000);
    EXPECT_EQ(held.held_share(7, 0.0f, 1.0f, true, 1000), 1.0f);
    held.change(7, false, 1050);
    held.close_frame(1100);
    EXPECT_FLOAT_EQ(held.held_share(7, 0.0f, 1.0f, false, 1100), 0.5f);
    // Read later than the frame's length and the margin after its close: closes have stopped,
    // and it is not the frame being updated.
    EXPECT_FLOAT_EQ(held.held_share(7, 0.0f, 1.0f, false, 1100 + 100 + HeldTimes::StaleMargin), 0.5f);
    EXPECT_EQ(held.held_share(7, 0.0f, 1.0f, false, 1101 + 100 + HeldTimes::StaleMargin), 0.0f);
    held.close_frame(1200); // the next frame has no change: the state now
    EXPECT_EQ(held.held_share(7, 0.0f, 1.0f, false, 1200), 0.0f);
    for (u32 i = 0; i <= HeldTimes::MaxChanges; ++i)
        held.change(7, i % 2 == 0, 1210 + i);
    held.close_frame(1300);
    EXPECT_EQ(held.held_share(7, 0.0f, 1.0f, true, 1300), 1.0f);
    // The frame after the full one is timed again, from the close before it.
    held.change(7, false, 1325);
    held.change(7, true, 1350);
    held.change(7, false, 1375);
    held.close_frame(1400);
    EXPECT_FLOAT_EQ(held.held_share(7, 0.0f, 1.0f, false, 1400), 0.5f);
    EXPECT_FLOAT_EQ(held.held_share(7, 0.5f, 1.0f, false, 1400), 0.5f);
}

} // namespace
} // namespace tarnel
