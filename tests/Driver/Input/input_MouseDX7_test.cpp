/*
 * Covers the buffered DirectInput mouse. SDL events wait as time-stamped records until update
 * drains them, sums the movement of the frame and reports moves, wheel steps and buttons to the
 * listeners. The DirectInput object has to exist before the mouse is initialised and is destroyed
 * after the mouse has shut down. Movement that covers no time is held in a class-wide value until
 * a later frame can report it.
 */
#include "Driver/Input/input_MouseDX7.h"

#include "Driver/Input/input_DirectInput.h"
#include "InputTestSupport.h"

namespace tarnel {
namespace {

using input::MouseDX7;
using input::sdl::MouseButtonEvent;
using input::sdl::MouseMotionEvent;
using input::sdl::MouseWheelEvent;

class MouseDX7Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(input::DirectInput::create());
        // Elapsed times count from this tick, so it is set before the mouse starts: a first frame
        // whose last record is at 1016 reports 16 ms.
        host.tick = 1000;
        ASSERT_TRUE(mouse.init(0));
        mouse.listeners().add(&recorder);
        mouse.update(); // acquires the device
    }
    void TearDown() override
    {
        mouse.shutdown();
        input::DirectInput::destroy();
    }
    static void motion(u32 t, i32 dx, i32 dy)
    {
        input::sdl::feed_mouse_motion(MouseMotionEvent{t, 0, 0, 0, 0, dx, dy}, nullptr, nullptr);
    }
    static void wheel(u32 t, i32 y)
    {
        input::sdl::feed_mouse_wheel(MouseWheelEvent{t, 0, 0, y, false}, nullptr, nullptr);
    }

    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    MouseDX7 mouse;
    test::MouseRecorder recorder;
};

TEST_F(MouseDX7Test, one_frame_of_records_is_one_summed_scaled_movement)
{
    mouse.set_sensitivity(2.0f);
    motion(1010, 3, 0);
    motion(1016, 4, -2);
    mouse.update();
    ASSERT_EQ(recorder.moves.size(), 1u);
    // The sums are scaled once: (3 + 4) * 2 = 14 and (0 - 2) * 2 = -4.
    EXPECT_FLOAT_EQ(recorder.moves[0].x, 14.0f);
    EXPECT_FLOAT_EQ(recorder.moves[0].y, -4.0f);
    EXPECT_EQ(recorder.moves[0].elapsed, 16u);

    mouse.update(); // nothing buffered: nothing reported
    EXPECT_EQ(recorder.moves.size(), 1u);
}

TEST_F(MouseDX7Test, movement_without_elapsed_time_waits_and_a_second_such_frame_replaces_it)
{
    motion(1020, 1, 1);
    mouse.update();
    ASSERT_EQ(recorder.moves.size(), 1u);

    motion(1020, 5, 0); // the previous frame's last timestamp: no time covered
    mouse.update();
    motion(1020, 0, 7);
    mouse.update();
    EXPECT_EQ(recorder.moves.size(), 1u);
    // The 5 of the frame before is gone, not added: a frame without elapsed time overwrites what
    // was waiting.
    EXPECT_FLOAT_EQ(MouseDX7::pending_movement().x, 0.0f);
    EXPECT_FLOAT_EQ(MouseDX7::pending_movement().y, 7.0f);

    motion(1030, 2, 0);
    mouse.update();
    ASSERT_EQ(recorder.moves.size(), 2u);
    // The waiting (0, 7) joins this frame's (2, 0), and the time runs from 1020 to 1030.
    EXPECT_FLOAT_EQ(recorder.moves[1].x, 2.0f);
    EXPECT_FLOAT_EQ(recorder.moves[1].y, 7.0f);
    EXPECT_EQ(recorder.moves[1].elapsed, 10u);
    EXPECT_FLOAT_EQ(MouseDX7::pending_movement().y, 0.0f);
}

TEST_F(MouseDX7Test, wheel_of_any_size_is_one_step_and_buttons_go_one_by_one)
{
    wheel(1005, 3);
    mouse.update();
    wheel(1010, -1);
    mouse.update();
    // Only the direction counts, so 3 notches give 1. Each elapsed time runs from the record
    // before: 1000 to 1005, then 1005 to 1010.
    EXPECT_EQ(recorder.wheels, (std::vector<float>{1.0f, -1.0f}));
    EXPECT_EQ(recorder.wheel_elapsed, (std::vector<u32>{5u, 5u}));

    input::sdl::feed_mouse_button(MouseButtonEvent{1011, 0, input::sdl::ButtonLeft, true, 0, 0}, nullptr, nullptr);
    input::sdl::feed_mouse_button(MouseButtonEvent{1012, 0, input::sdl::ButtonRight, true, 0, 0}, nullptr, nullptr);
    input::sdl::feed_mouse_button(MouseButtonEvent{1013, 0, input::sdl::ButtonLeft, false, 0, 0}, nullptr, nullptr);
    mouse.update();
    // Three button records in one update keep their order and are not merged, so a click within a
    // frame is not lost; afterwards only the right button is still down.
    EXPECT_EQ(recorder.buttons, (std::vector<std::string>{"down 0", "down 1", "up 0"}));
    EXPECT_EQ(mouse.button_state(1), 1);
    EXPECT_EQ(mouse.button_state(0), 0);
}

TEST_F(MouseDX7Test, sensitivity_is_clamped_with_a_warning)
{
    test::ScopedLogRecorder log_lines;
    struct Case {
        float in, out;
        const char* warning;
    };
    // The upper limit is 10. A negative value becomes 0.1, while 0 itself is accepted and stays 0.
    const Case cases[] = {
        {25.0f, 10.0f, "too big sensitivity"},
        {-1.0f, 0.1f, "negative sensitivity"},
        {0.0f, 0.0f, nullptr},
        {3.5f, 3.5f, nullptr},
    };
    for (const Case& c : cases) {
        test::RecordingOutput::clear();
        mouse.set_sensitivity(c.in);
        EXPECT_FLOAT_EQ(mouse.sensitivity(), c.out) << c.in;
        // For the values taken as they are, the search is for the bare word, so a warning of
        // either kind fails the case.
        EXPECT_EQ(test::ScopedLogRecorder::has('W', c.warning ? c.warning : "sensitivity"), c.warning != nullptr)
            << c.in;
    }
}

TEST_F(MouseDX7Test, configured_sensitivity_survives_init)
{
    MouseDX7 other;
    // Set before init, so init must keep the clamped value and not put a default in its place.
    other.set_sensitivity(25.0f);
    ASSERT_TRUE(other.init(0));
    EXPECT_FLOAT_EQ(other.sensitivity(), 10.0f);
    // This mouse knows relative movement alone: the request for mode 1 leaves it in mode 0.
    other.set_mode(1);
    EXPECT_EQ(other.mode(), 0);
    other.shutdown();
}

} // namespace
} // namespace tarnel
