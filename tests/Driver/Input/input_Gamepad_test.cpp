/*
 * Exercises the gamepad base through a stub pad whose device methods do nothing, so stick values
 * and button events come straight from the test. The listener test follows one notification
 * through the pad's listener list in priority order and checks what a stop request does to that
 * walk. The map test builds a small configuration tree, applies it with set_button_map and reads
 * the result through configured_button_map. That map lives outside the test, so it is cleared
 * before and after use.
 */
#include "Driver/Input/input_Gamepad.h"

#include "Core/da/da_Tree.h"
#include "tests/Driver/Input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel {
namespace {

class TestPad : public input::Gamepad {
public:
    bool init(u32) override { return false; }
    void shutdown() override {}
    void update(float) override {}
    bool has_force_feedback() override { return false; }
    bool force_feedback_ready() override { return false; }
    input::ForceFeedbackEffect* create_effect(u32) override { return nullptr; }
    // The second argument comes back as the listener's id, so the recorded calls end in 7.
    void down(i32 b) { notify_button_down(b, 7); }
};

TEST(Gamepad, dead_zone_folds_the_square_and_rescales_from_the_zone_edge)
{
    struct Case {
        float x, y, zone, out_x, out_y;
    };
    // A corner push of (1, 1) is longer than 1; it comes out with length 1 on the same diagonal,
    // so each axis is sqrt(0.5), about 0.707.
    const float d = std::sqrt(0.5f);
    // With a zone of 0.3, an input of 0.65 gives (0.65 - 0.3) / (1 - 0.3) = 0.5; 0.2 lies inside
    // the zone and gives 0, and full deflection stays 1.
    const Case cases[] = {
        {0.0f, 0.0f, 0.3f, 0.0f, 0.0f},  {0.2f, 0.0f, 0.3f, 0.0f, 0.0f},   {1.0f, 1.0f, 0.3f, d, d},
        {0.65f, 0.0f, 0.3f, 0.5f, 0.0f}, {0.0f, -1.0f, 0.3f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        TestPad pad;
        pad.set_stick_axis(1, 0, c.x);
        pad.set_stick_axis(1, 1, c.y);
        const Vector2 v = pad.apply_dead_zone(1, c.zone);
        EXPECT_NEAR(v.x, c.out_x, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(v.y, c.out_y, 1e-5f) << c.x << "," << c.y;
    }
}

TEST(Gamepad, dead_zone_of_zero_or_one_is_asserted)
{
    TestPad pad;
    for (float zone : {0.0f, 1.0f}) {
        // A new counter in each pass, so either bound must raise exactly one assert by itself.
        test::AssertCounter asserts;
        pad.apply_dead_zone(0, zone);
        EXPECT_EQ(asserts.count, 1u) << zone;
    }
}

TEST(Gamepad, a_fresh_pad_is_at_rest)
{
    TestPad pad;
    for (u32 b = 0; b < 32; ++b)
        EXPECT_FALSE(pad.button(b));
    for (u32 d = 0; d < 4; ++d)
        EXPECT_FALSE(pad.direction(d));
    EXPECT_EQ(pad.stick_axis(0, 0) + pad.stick_axis(0, 1) + pad.stick_axis(1, 0) + pad.stick_axis(1, 1), 0.0f);
}

// Several recorders write into one list, which therefore shows the order across listeners. With
// stop set, the recorder asks the pad to end the walk from inside the callback.
struct StopRecorder : input::GamepadListener {
    StopRecorder(std::vector<std::string>* c, const char* n, bool s, input::Gamepad* p)
        : calls(c), name(n), stop(s), pad(p)
    {}
    std::vector<std::string>* calls;
    std::string name;
    bool stop;
    input::Gamepad* pad;
    void on_button_down(i32 b, i32 id) override
    {
        calls->push_back(name + " " + std::to_string(b) + " " + std::to_string(id));
        if (stop)
            pad->listeners().request_stop();
    }
};

TEST(Gamepad, a_listener_that_stops_the_walk_hides_one_notification_from_lower_ones)
{
    TestPad pad;
    std::vector<std::string> calls;
    StopRecorder high(&calls, "high", true, &pad);
    StopRecorder low(&calls, "low", false, &pad);
    pad.listeners().add(&low);
    pad.listeners().add(&high);
    // The raised priority puts high ahead, although low was added first.
    pad.listeners().set_priority(&high, 100000);
    pad.down(3);
    high.stop = false;
    pad.down(4);
    // Button 3 ends at high. The stop holds for that one walk, so button 4 reaches low as soon as
    // high no longer asks.
    EXPECT_EQ(calls, (std::vector<std::string>{"high 3 7", "high 4 7", "low 4 7"}));
}

struct MapNode {
    da::Tree tree;
    u32 id = 0;
    MapNode()
    {
        tree.create_root();
        id = tree.add_node(0, "gamepad_button_map");
    }
    void button(const char* vb, float number, bool with_id = true)
    {
        const u32 b = tree.add_node(id, "button");
        tree.add_attribute(b, "vb")->set_string(tree.store_string(vb));
        if (with_id)
            tree.add_attribute(b, "id")->set_number(number);
    }
};

TEST(ButtonMap, names_match_ignoring_case_and_bad_ids_are_refused)
{
    test::ScopedLogRecorder log_lines;
    input::clear_button_map();
    MapNode node;
    node.button("vb_start", 9.0f);
    node.button("vb_select", 0.0f, false);
    node.button("VB_L2", -1.0f);
    node.button("vb_R2", std::numeric_limits<float>::quiet_NaN());
    node.button("vb_R3", 4.7f);
    node.button("vb_nothing", 5.0f);
    input::set_button_map(node.tree.node(node.id));
    input::set_button_map(nullptr);
    const u32* map = input::configured_button_map();
    // Start matches in spite of its lower-case name, and 4.7 is cut to 4, not rounded to 5. A
    // missing id, -1 and NaN leave their entries at the cleared 0. The null node given last must
    // not disturb what the first call set.
    EXPECT_EQ(map[input::vb_Start], 9u);
    EXPECT_EQ(map[input::vb_Select], 0u);
    EXPECT_EQ(map[input::vb_L2], 0u);
    EXPECT_EQ(map[input::vb_R2], 0u);
    EXPECT_EQ(map[input::vb_R3], 4u);
    EXPECT_EQ(test::RecordingOutput::of_level('W').size(), 2u);
    input::clear_button_map();
}

} // namespace
} // namespace tarnel
