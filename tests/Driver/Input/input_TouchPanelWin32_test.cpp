#include "Driver/Input/input_TouchPanelWin32.h"

#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "InputTestSupport.h"

namespace tarnel {
namespace {

using input::TouchPanelWin32;
using input::TouchPoint;
using input::sdl::FingerEvent;
using input::sdl::FingerKind;

constexpr u32 kKeyBase = 100000;
constexpr i64 kBigFinger = 0x7FFFFFFF12345678ll;

class TouchPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.digitizer = input::NID_INTEGRATED_TOUCH | input::NID_READY;
        ASSERT_TRUE(panel.init());
        panel.add(&recorder);
    }
    void TearDown() override { panel.shutdown(); }

    static void finger(FingerKind kind, i64 id, float x, float y)
    {
        input::sdl::feed_finger(FingerEvent{kind, 0, 1, id, x, y}, &test::to_hooks, nullptr);
    }

    test::InputTestOs host; // no window: the client area is 640 x 480 at the screen's origin
    test::ScopedInputOs scoped{&host};
    TouchPanelWin32 panel;
    test::TouchRecorder recorder;
};

TEST_F(TouchPanelTest, large_finger_ids_become_small_keys)
{
    test::AssertCounter asserts;
    finger(FingerKind::down, kBigFinger, 0.1f, 0.1f);
    finger(FingerKind::down, kBigFinger + 1, 0.2f, 0.2f);
    finger(FingerKind::up, kBigFinger, 0.1f, 0.1f);
    finger(FingerKind::down, -5, 0.3f, 0.3f); // takes the freed id
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"began 100000", "began 100001", "ended 100000", "began 100000"}));
    EXPECT_EQ(asserts.count, 0u);
}

TEST_F(TouchPanelTest, centre_is_half_and_a_quarter_move_reports_a_quarter)
{
    finger(FingerKind::down, 42, 0.5f, 0.5f);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began 100000"}));
    TouchPoint p{};
    ASSERT_TRUE(panel.find_point(kKeyBase, &p));
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.5f);

    finger(FingerKind::motion, 42, 0.75f, 0.5f);
    EXPECT_EQ(recorder.calls.back(), "moved 100000");
    EXPECT_FLOAT_EQ(recorder.last_dx, 0.25f);
    EXPECT_FLOAT_EQ(recorder.last_dy, 0.0f);
}

TEST_F(TouchPanelTest, seventh_finger_is_reported_without_a_slot_until_one_frees)
{
    for (i64 f = 0; f < 6; ++f)
        finger(FingerKind::down, 100 + f, 0.1f * float(f), 0.5f);
    recorder.calls.clear();

    finger(FingerKind::down, 200, 0.9f, 0.9f);
    finger(FingerKind::motion, 200, 0.95f, 0.9f);
    EXPECT_FLOAT_EQ(recorder.last_dx, 0.0f);
    finger(FingerKind::up, 200, 0.95f, 0.9f);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began 100006", "moved 100006"}));
    EXPECT_FALSE(panel.find_point(kKeyBase + 6, nullptr));

    finger(FingerKind::up, 102, 0.2f, 0.5f);
    EXPECT_FALSE(panel.find_point(kKeyBase + 2, nullptr));
    finger(FingerKind::down, 300, 0.5f, 0.25f);
    TouchPoint p{};
    ASSERT_TRUE(panel.find_point(kKeyBase + 2, &p)); // the freed id and the freed slot
    EXPECT_FLOAT_EQ(p.y, 0.25f);
}

TEST_F(TouchPanelTest, active_points_copy_slots_in_order_up_to_the_limit)
{
    finger(FingerKind::down, 7, 0.1f, 0.1f);
    finger(FingerKind::down, 8, 0.2f, 0.2f);
    finger(FingerKind::down, 9, 0.3f, 0.3f);
    finger(FingerKind::up, 7, 0.1f, 0.1f);
    finger(FingerKind::down, 10, 0.4f, 0.4f); // slot 0 again

    TouchPoint out[6];
    ASSERT_EQ(panel.active_points(2, out), 2u);
    EXPECT_EQ(out[0].key, kKeyBase + 0);
    EXPECT_FLOAT_EQ(out[0].x, 0.4f);
    EXPECT_EQ(out[1].key, kKeyBase + 1);
    EXPECT_EQ(panel.active_points(6, out), 3u);
}

TEST(TouchPanel, platform_ids_below_the_limit_keep_their_value_in_the_key)
{
    struct IdSevenHost : test::InputTestOs {
        bool touch_input_info(u32, u32 count, input::TouchInput* out) override
        {
            if (count != 1)
                return false;
            out[0] = input::TouchInput{32000, 24000, 7, TOUCHEVENTF_DOWN, 0};
            return true;
        }
    } host;
    host.digitizer = input::NID_EXTERNAL_TOUCH;
    test::ScopedInputOs scoped(&host);
    TouchPanelWin32 panel;
    test::TouchRecorder recorder;
    ASSERT_TRUE(panel.init());
    panel.add(&recorder);
    EXPECT_TRUE(core::dispatch_window_message(WM_TOUCH, 1, 5)); // passed on
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"began 100007"}));
    panel.shutdown();
}

TEST(TouchPanel, init_needs_a_touch_digitizer)
{
    struct Case {
        u32 flags;
        bool ok;
        const char* note;
    };
    const Case cases[] = {
        {0, false, "system doesn't have touch-panel"},
        {input::NID_INTEGRATED_PEN, false, "no touch detected (probably a tablet/pen)"},
        {input::NID_INTEGRATED_TOUCH | input::NID_READY, true, "digitizer ready for input"},
    };
    for (const Case& c : cases) {
        test::ScopedLogRecorder log_lines;
        test::InputTestOs host;
        host.digitizer = c.flags;
        test::ScopedInputOs scoped(&host);
        TouchPanelWin32 panel;
        EXPECT_EQ(panel.init(), c.ok) << c.flags;
        EXPECT_TRUE(test::ScopedLogRecorder::has('i', c.note)) << c.flags;
        panel.shutdown();
    }
}

} // namespace
} // namespace tarnel
