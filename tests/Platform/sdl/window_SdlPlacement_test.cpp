// The window layer's placement after creation on an offscreen window: a new client size is queued as
// WM_SIZE as a size change from the system is, sizes it cannot take are refused, and every operation
// on no window answers false.
#include "Core/base/WindowMessages.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "Platform/sdl/window_Sdl.h"
#include "support/KeepDriversMapped.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tarnel;

namespace {

// The client size of the last WM_SIZE queued for the window; false when none is queued.
bool last_size_message(void* w, i32* width, i32* height)
{
    bool found = false;
    window::Message m;
    while (window::poll_message(&m)) {
        if (m.window == w && m.message == WM_SIZE && m.wparam == SIZE_RESTORED) {
            *width = i32(u32(m.lparam) & 0xFFFF);
            *height = i32((u32(m.lparam) >> 16) & 0xFFFF);
            found = true;
        }
    }
    return found;
}

TEST(WindowPlacementLayer, a_new_client_size_is_queued_as_wm_size)
{
    ASSERT_TRUE(window::init_video());
    window::WindowDesc desc;
    desc.width = 320;
    desc.height = 200;
    void* w = window::create_window(desc);
    ASSERT_NE(w, nullptr);
    test::keep_gl_drivers_mapped();
    i32 cw = 0, ch = 0;
    last_size_message(w, &cw, &ch);

    ASSERT_TRUE(window::set_client_size(w, 640, 360));
    ASSERT_TRUE(last_size_message(w, &cw, &ch));
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 360);
    ASSERT_TRUE(window::client_size(w, &cw, &ch));
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 360);

    // Sizes the layer cannot take change nothing and queue nothing.
    for (const auto& [width, height] : {std::pair<u32, u32>{0, 200}, {320, 0}, {16385, 200}, {320, 20000}}) {
        EXPECT_FALSE(window::set_client_size(w, width, height)) << width << " x " << height;
        EXPECT_FALSE(last_size_message(w, &cw, &ch)) << width << " x " << height;
    }
    ASSERT_TRUE(window::client_size(w, &cw, &ch));
    EXPECT_EQ(cw, 640);

    EXPECT_TRUE(window::set_bordered(w, false));
    EXPECT_TRUE(window::set_topmost(w, true));
    EXPECT_TRUE(window::set_position(w, 0, 0));
    i32 x = -1, y = -1;
    EXPECT_TRUE(window::position(w, &x, &y));
    window::destroy_window(w);
}

TEST(WindowPlacementLayer, no_window_answers_false)
{
    i32 x = 0, y = 0;
    EXPECT_FALSE(window::set_bordered(nullptr, true));
    EXPECT_FALSE(window::set_topmost(nullptr, true));
    EXPECT_FALSE(window::set_client_size(nullptr, 640, 480));
    EXPECT_FALSE(window::set_position(nullptr, 0, 0));
    EXPECT_FALSE(window::position(nullptr, &x, &y));
}

// A key's time on SDL's clock from the X server's: the least delay seen from the server's clock
// to SDL's carries over, so an event taken in late is placed where it happened; a jump of a minute
// or more is a server clock that started anew.
TEST(WindowKeyTimes, the_servers_key_times_go_onto_sdls_clock_by_the_least_delay_seen)
{
    struct Event {
        u32 server, taken, want;
    };
    const Event events[] = {
        {5000, 105030, 105030}, // the first: as taken
        {5100, 105120, 105120}, // taken more promptly: the offset shrinks
        {5200, 105245, 105220}, // taken 25 ms late
        {5300, 105460, 105320}, // taken at a pump 140 ms later
        {900, 200000, 200000},  // a server clock started anew
        {950, 200090, 200050},
    };
    i64 offset = 0;
    bool known = false;
    for (const Event& e : events)
        EXPECT_EQ(window::key_event_time(e.server, e.taken, offset, known), e.want) << e.server;
}

// A key pushed as scripted input comes out with the time SDL stamped it with, which is then the
// input layer's message time.
TEST(WindowKeyTimes, a_key_message_carries_its_events_time)
{
    ASSERT_TRUE(window::init_video());
    window::Message m;
    while (window::poll_message(&m)) {
    }
    const u32 before = window::ticks_ms();
    ASSERT_TRUE(window::push_key('W', true));
    const u32 after = window::ticks_ms();
    bool found = false;
    while (window::poll_message(&m))
        if (m.message == WM_KEYDOWN && m.wparam == 'W') {
            found = true;
            // SDL's clock may start anew under a slow start (the sanitizers'): the stamp is checked
            // against the input layer's message time, which must be the event's own.
            EXPECT_TRUE(m.time >= before || after < before) << m.time << " " << before << " " << after;
            EXPECT_EQ(input::sdl::message_time(), m.time);
        }
    EXPECT_TRUE(found);
    window::push_key('W', false);
    while (window::poll_message(&m)) {
    }
}

} // namespace
