/*
 * Covers the window-message mouse in its two modes. In mode 1 it turns successive WM_MOUSEMOVE
 * positions into differences; in mode 0 it parks the cursor in the middle of the window, and
 * update measures how far the cursor has strayed and parks it again. Only mode 0 scales by the
 * sensitivity, which the fixture sets to 3 so that the difference shows. Buttons and wheel come
 * from their messages at once.
 */
#include "Driver/Input/input_MouseWin32.h"

#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "InputTestSupport.h"

namespace tarnel {
namespace {

using input::MouseWin32;
using input::sdl::MouseMotionEvent;

class MouseWin32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.has_window = true;
        mouse.set_sensitivity(3.0f);
        ASSERT_TRUE(mouse.init(0));
        mouse.listeners().add(&recorder);
    }
    void TearDown() override { mouse.shutdown(); }

    // The result is false when a hook has swallowed the message.
    bool move_to(i32 x, i32 y) { return core::dispatch_window_message(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    MouseWin32 mouse;
    test::MouseRecorder recorder;
};

TEST_F(MouseWin32Test, absolute_mode_reports_unscaled_client_movement)
{
    EXPECT_EQ(mouse.mode(), 1);
    EXPECT_FALSE(move_to(10, 20)); // hidden from later hooks; the first position reports nothing
    EXPECT_FALSE(move_to(15, 18));
    ASSERT_EQ(recorder.moves.size(), 1u);
    // 15 - 10 and 18 - 20; scaled by the sensitivity of 3, x would have been 15.
    EXPECT_FLOAT_EQ(recorder.moves[0].x, 5.0f);
    EXPECT_FLOAT_EQ(recorder.moves[0].y, -2.0f);
    EXPECT_FLOAT_EQ(mouse.cursor_position().x, 15.0f);
}

TEST_F(MouseWin32Test, relative_mode_reports_the_scaled_offset_from_the_parking_point)
{
    mouse.set_mode(0);
    const i32 park_x = (host.rect.left + host.rect.right) / 2, park_y = (host.rect.top + host.rect.bottom) / 2;
    EXPECT_EQ(host.cursor_x, park_x);
    EXPECT_EQ(host.cursor_y, park_y);

    EXPECT_TRUE(move_to(1, 1)); // window moves pass on in relative mode
    host.cursor_x = park_x + 10;
    host.cursor_y = park_y - 4;
    mouse.update();
    ASSERT_EQ(recorder.moves.size(), 1u);
    // 10 * 3 and -4 * 3. The cursor is parked again after the report; otherwise the next update
    // would count the same offset once more.
    EXPECT_FLOAT_EQ(recorder.moves[0].x, 30.0f);
    EXPECT_FLOAT_EQ(recorder.moves[0].y, -12.0f);
    EXPECT_EQ(host.cursor_x, park_x);

    mouse.update(); // parked and not moved: nothing
    EXPECT_EQ(recorder.moves.size(), 1u);
}

TEST_F(MouseWin32Test, buttons_and_wheel_are_reported_and_touch_made_moves_are_ignored)
{
    core::dispatch_window_message(WM_RBUTTONDOWN, MK_RBUTTON, 0);
    core::dispatch_window_message(WM_RBUTTONUP, 0, 0);
    core::dispatch_window_message(WM_MOUSEWHEEL, MAKEWPARAM(0, u32(-240)), 0);
    EXPECT_EQ(recorder.buttons, (std::vector<std::string>{"down 1", "up 1"}));
    // The high word carries a signed delta with 120 to a notch, so -240 is two steps down,
    // reported in full.
    EXPECT_EQ(recorder.wheels, (std::vector<float>{-2.0f}));

    const auto feed = [](u32 which, i32 x) {
        input::sdl::feed_mouse_motion(MouseMotionEvent{0, which, 0, x, 0, 0, 0}, &test::to_hooks, nullptr);
    };
    feed(0, 100);
    feed(input::sdl::TouchMouseId, 300);
    feed(0, 110);
    // 110 - 100 = 10. Had the touch-made position counted, there would be two moves, 200 and -190.
    ASSERT_EQ(recorder.moves.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.moves[0].x, 10.0f);
}

TEST_F(MouseWin32Test, cursor_placement_from_a_movement_listener_waits_for_the_update)
{
    struct Placer : input::MouseListener {
        MouseWin32* mouse = nullptr;
        void on_move(const Vector2&, u32) override { mouse->set_cursor_position(Vector2(40.0f, 30.0f)); }
    } placer;
    placer.mouse = &mouse;
    mouse.listeners().add(&placer);
    move_to(0, 0);
    move_to(5, 5);
    // The request was made while the listeners were being called, so neither the OS cursor nor the
    // stored position has changed yet.
    EXPECT_EQ(host.cursor_x, 0);
    EXPECT_FLOAT_EQ(mouse.cursor_position().x, 5.0f);
    mouse.update();
    // The requested position is relative to the window, so the window's corner is added for the OS
    // cursor.
    EXPECT_EQ(host.cursor_x, host.rect.left + 40);
    EXPECT_EQ(host.cursor_y, host.rect.top + 30);
    EXPECT_FLOAT_EQ(mouse.cursor_position().x, 40.0f);
    // The placer is a local object and has to leave the list before it goes out of scope.
    mouse.listeners().remove(&placer);
}

} // namespace
} // namespace tarnel
