// The X11 key-time path of the window layer, on a private X server: a key pressed and released
// at the server some time apart, both handed on by one pump well after the press, is held in the
// keyboard's frame for the server's time between them, not for the moment SDL took both in (once
// a key taken promptly has shown the layer how the server's clock stands to SDL's). The case
// reads the server's times of the keys from a connection of its own, which the server gives the
// same events, so it asserts what the layer makes of those times, whenever the server got round
// to them.
#if defined(TARNEL_HAVE_X11) && defined(TARNEL_HAVE_XTEST)
#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_KeyboardWin32.h"
#include "Platform/sdl/window_Sdl.h"
#include "_MainPC/XvfbSupport.h"
#include "support/KeepDriversMapped.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarnel {
namespace {

// The environment, the window and the video as a case found them, on every way out of it.
struct VideoOnServer {
    std::string kept_driver, kept_display;
    bool had_driver = false, had_display = false;
    void* window = nullptr;
    Display* display = nullptr;

    explicit VideoOnServer(const std::string& server)
    {
        if (const char* d = std::getenv("SDL_VIDEODRIVER")) {
            had_driver = true;
            kept_driver = d;
        }
        if (const char* d = std::getenv("DISPLAY")) {
            had_display = true;
            kept_display = d;
        }
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", server.c_str(), 1);
    }
    ~VideoOnServer()
    {
        if (display != nullptr)
            XCloseDisplay(display);
        if (window != nullptr)
            window::destroy_window(window);
        window::shutdown_video();
        if (had_driver)
            setenv("SDL_VIDEODRIVER", kept_driver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        if (had_display)
            setenv("DISPLAY", kept_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
};

// Hands every pending message to the window hooks, as the main loop does; answers whether one
// of them was the message wanted, which it keeps in got.
bool pump_until(u32 message, u32 wparam, u32 deadline_ms, window::Message* got)
{
    while (window::ticks_ms() < deadline_ms) {
        window::Message m;
        while (window::poll_message(&m)) {
            core::dispatch_window_message(m.message, m.wparam, m.lparam);
            if (m.message == message && m.wparam == wparam) {
                *got = m;
                return true;
            }
        }
    }
    return false;
}

// The server's time of the next press or release (type) of a key of the window on the case's own
// connection; the server's other key events are passed over (it may send a release of a key
// not down). It waits on the server, not on a clock; the deadline is a net.
bool server_time(Display* display, Window w, int type, KeySym key, u32* at)
{
    const KeyCode code = XKeysymToKeycode(display, key);
    for (const u32 deadline = window::ticks_ms() + 10000; window::ticks_ms() < deadline;) {
        XEvent e{};
        if (XCheckWindowEvent(display, w, KeyPressMask | KeyReleaseMask, &e) && e.type == type &&
            e.xkey.keycode == code) {
            *at = u32(e.xkey.time);
            return true;
        }
    }
    return false;
}

TEST(X11KeyTimes, a_key_counts_for_its_time_at_the_server_when_one_pump_takes_its_press_and_release)
{
    test::XServer server;
    if (!server.start())
        GTEST_SKIP() << "no X server could be started (Xvfb from Debian's package xvfb is needed)";
    VideoOnServer video(server.display);
    ASSERT_TRUE(window::init_video());
    window::WindowDesc desc;
    desc.title = "key times";
    video.window = window::create_window(desc);
    ASSERT_NE(video.window, nullptr);
    test::keep_gl_drivers_mapped();
    window::show_window(video.window);
    video.display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(video.display, nullptr);
    test::XKeys keys(video.display);
    if (!keys.available())
        GTEST_SKIP() << "the X server has no test extension";
    // The window maps, then takes the focus the keys go to.
    Window w = 0;
    for (u32 deadline = window::ticks_ms() + 10000; window::ticks_ms() < deadline && !keys.focus(w);) {
        w = test::find_window(video.display, DefaultRootWindow(video.display), desc.title);
        window::Message m;
        while (window::poll_message(&m))
            core::dispatch_window_message(m.message, m.wparam, m.lparam);
    }
    ASSERT_TRUE(keys.focus(w));

    // The case's connection takes the window's key events too, with the server's times of them.
    XSelectInput(video.display, w, KeyPressMask | KeyReleaseMask);
    XSync(video.display, False);

    input::KeyboardWin32 keyboard;
    ASSERT_TRUE(keyboard.init(0));
    // The layer learns the server's clock from the keys it takes promptly: a tap, each change
    // pumped as soon as the server has it. The offset it keeps is the one its last key got.
    const u32 down = 0x28;
    window::Message got;
    ASSERT_TRUE(keys.press(XK_Down));
    ASSERT_TRUE(pump_until(WM_KEYDOWN, down, window::ticks_ms() + 10000, &got));
    u32 tap_down_at = 0, tap_up_at = 0;
    ASSERT_TRUE(server_time(video.display, w, KeyPress, XK_Down, &tap_down_at));
    ASSERT_TRUE(keys.release(XK_Down));
    ASSERT_TRUE(pump_until(WM_KEYUP, down, window::ticks_ms() + 10000, &got));
    ASSERT_TRUE(server_time(video.display, w, KeyRelease, XK_Down, &tap_up_at));
    const u32 offset = got.time - tap_up_at;

    const KeyCode code = XKeysymToKeycode(video.display, XK_Up);
    const u32 up = 0x26;
    const u32 before = window::ticks_ms();
    // The server takes the release 150 ms after the press (or later, on a loaded machine): the
    // sync returns once it has, and only then does the pump hand both on.
    constexpr u32 HeldMs = 150;
    ASSERT_NE(XTestFakeKeyEvent(video.display, code, True, CurrentTime), 0);
    ASSERT_NE(XTestFakeKeyEvent(video.display, code, False, HeldMs), 0);
    XSync(video.display, False);
    u32 pressed_at = 0, released_at = 0;
    ASSERT_TRUE(server_time(video.display, w, KeyPress, XK_Up, &pressed_at));
    ASSERT_TRUE(server_time(video.display, w, KeyRelease, XK_Up, &released_at));
    ASSERT_GT(released_at - pressed_at, HeldMs / 2) << "the server did not hold the release back";
    // The frame opens before the press on the layer's clock (the two clocks tick apart, a
    // millisecond either way).
    const u32 start = std::min(before, pressed_at + offset);
    keyboard.held_times().close_frame(start);
    // The pump takes the release well after the server had it too (LateMs on the layer's clock),
    // so that it counts for its own time, not for when it was handed on. It is no sooner after the
    // server had it than the tap came in, or the layer would lower its offset (it keeps the
    // least): both keys keep the tap's offset, and the held time is the server's time between them.
    constexpr u32 LateMs = 30;
    for (const u32 net = window::ticks_ms() + 10000;
         i32(window::ticks_ms() - (released_at + offset + LateMs)) < 0 && window::ticks_ms() < net;) {
    }
    ASSERT_TRUE(pump_until(WM_KEYDOWN, up, window::ticks_ms() + 10000, &got)) << "the key's press never came";
    EXPECT_EQ(got.time, pressed_at + offset) << "the press is not at the server's time";
    ASSERT_TRUE(pump_until(WM_KEYUP, up, window::ticks_ms() + 10000, &got)) << "the key's release never came";
    EXPECT_EQ(got.time, released_at + offset) << "the release is not at the server's time";
    const u32 end = window::ticks_ms();
    keyboard.held_times().close_frame(end);
    const f32 held = keyboard.held_share(up, 0.0f, 1.0f) * f32(end - start);
    EXPECT_NEAR(held, f32(released_at - pressed_at), 0.01f)
        << "a frame of " << end - start << " ms; the server held the key " << released_at - pressed_at << " ms";
    keyboard.shutdown();
}

} // namespace
} // namespace tarnel
#endif
