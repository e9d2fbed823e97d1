// The game as a window among others on a private X server: a run stops in its pause menu when the
// window loses the focus and holds the pointer only in flight; a windowed start fits a display
// smaller than the saved size, and the frames follow the window when it is resized; the window
// destroyed from outside and the server going away end the game with its save written.
#include "_MainPC/RealWindowFixture.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

namespace {

// A survival run at once on the first survival level, without music.
const char kSurvivalDev[] = "vesk { bypass_menu = true no_music = true default_level = "
                            "\"level/level--t2-survival.tc\" default_mode = 1 default_diffivulty = 1 }\n";

// Whether some client holds the pointer: another client's active grab makes ours fail.
bool pointer_grabbed_elsewhere(Display* d)
{
    const int r = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                               None, CurrentTime);
    if (r == GrabSuccess)
        XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return r == AlreadyGrabbed;
}

// The mission time of the mission log line at position at ("{0} 00:05'3  level paused ...").
std::string mission_time_at(const std::string& log, size_t at)
{
    const size_t start = log.rfind('{', at);
    return start == std::string::npos ? "" : log.substr(start, at - start);
}

// The score a pause or resume line gives ("... at score 120").
std::string score_at(const std::string& log, size_t at)
{
    const size_t end = log.find('\n', at);
    const size_t s = log.find("at score ", at);
    return s == std::string::npos || s > end ? "" : log.substr(s + 9, end - s - 9);
}

// The game's log, its console and its window, for one test's steps.
struct WindowedGame {
    std::filesystem::path dir;
    Game game;
    int console[2] = {-1, -1};
    Window window = 0;

    explicit WindowedGame(const char* name) { dir = tarnel::test::make_temp_folder(name); }
    bool start(const std::string& display, Display* d, const std::vector<std::string>& args)
    {
        if (pipe(console) != 0)
            return false;
        game.test_scene = false;
        game.input_fd = console[0];
        game.start(dir, TARNEL_GAME_EXE, display, args);
        close(console[0]);
        console[0] = -1;
        if (logged_at(dir, game, "entering main loop", 0, 300) == std::string::npos)
            return false;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while ((window = find_window(d, DefaultRootWindow(d), "Tarnel App")) == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return window != 0;
    }
    // At least frames drawn from the log position on.
    std::string frames(size_t from, long n) { return draw_frames(dir, game, console[1], from, n); }
    std::string log() const { return tarnel::test::game_logs(dir); }
    ~WindowedGame()
    {
        if (console[1] >= 0)
            close(console[1]);
    }
};

} // namespace

// A survival run in flight holds the pointer. Five seconds in, the focus goes to the root window: the run stops in
// its pause menu, the pointer is free, and thirty frames later the pause has the same mission time
// and score as when it began. The focus back, the run still waits in its menu (pointer free); Q
// closes the menu: the run goes on from the mission time and score it stopped at, the pointer held
// again.
TEST_F(RealWindow, a_run_stops_in_its_pause_menu_when_the_focus_goes_and_holds_the_pointer_only_in_flight)
{
    WindowedGame run("focus_loss");
    tarnel::test::write_small_window_save(run.dir / "data");
    std::ofstream(run.dir / "Vesk-dev.tc") << kSurvivalDev;
    std::string why;
    XKeys keys(d);
    if (!keys.available())
        why = kNoXTest;
    if (why.empty() && !run.start(server.display, d, {"--fixed_frame_ms=33"}))
        why = "the game's window never showed";
    size_t started = std::string::npos;
    if (why.empty() && (started = logged_at(run.dir, run.game, "level started", 0, 300)) == std::string::npos)
        why = "the run never started";
    if (why.empty() && !keys.focus(run.window))
        why = "the window did not take the focus";
    // Five seconds of flight, for a score above 0.
    if (why.empty())
        why = run.frames(started, 150);
    if (why.empty() && !pointer_grabbed_elsewhere(d))
        why = "the pointer is not held in flight";
    // The focus to the root window, as a click on another window gives it.
    if (why.empty()) {
        XSetInputFocus(d, DefaultRootWindow(d), RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    }
    size_t lost = std::string::npos, paused = std::string::npos;
    if (why.empty() &&
        (lost = logged_at(run.dir, run.game, "the run waits in its pause menu", started, 60)) == std::string::npos)
        why = "losing the focus did not stop the run";
    if (why.empty() && (paused = logged_at(run.dir, run.game, "level paused", started, 10)) == std::string::npos)
        why = "no pause line";
    if (why.empty())
        why = run.frames(lost, 30);
    if (why.empty() && pointer_grabbed_elsewhere(d))
        why = "the pointer is held in the pause menu";
    if (why.empty() && !keys.focus(run.window))
        why = "the window did not take the focus back";
    if (why.empty())
        why = run.frames(lost, 10);
    if (why.empty() && run.log().find("level resumed", paused) != std::string::npos)
        why = "the run went on by itself when the focus came back";
    if (why.empty() && pointer_grabbed_elsewhere(d))
        why = "the pointer is held in the pause menu after the focus came back";
    LogCursor taken{run.dir, run.game.pid, paused};
    if (why.empty() && !keys.tap_taken(XK_q, std::ref(taken)))
        why = "Q was not taken";
    size_t resumed = std::string::npos;
    if (why.empty() && (resumed = logged_at(run.dir, run.game, "level resumed", paused, 60)) == std::string::npos)
        why = "Q did not close the pause menu";
    if (why.empty())
        why = run.frames(resumed, 10);
    if (why.empty() && !pointer_grabbed_elsewhere(d))
        why = "the pointer is not held once the run goes on";
    const std::string log = run.log();
    if (why.empty()) {
        EXPECT_EQ(mission_time_at(log, resumed), mission_time_at(log, paused)) << "the mission time went on";
        EXPECT_EQ(score_at(log, resumed), score_at(log, paused)) << "the score went on";
        EXPECT_NE(score_at(log, paused), "");
    }
    if (run.window != 0 && run.game.running())
        close_window(d, run.window);
    EXPECT_TRUE(run.game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    EXPECT_EQ(why, "") << "log in " << run.dir << "\n" << read_text(run.dir / "out.txt");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(run.dir);
}

// The save asks for a 1920 x 1080 window on a 1024 x 600 display: the window takes the largest
// 16:9 size that fits, and its size hints let a window manager resize it. Made smaller and then larger by the X server, the frames
// that follow fill it to its right and bottom edges (the back buffer and the targets follow the window);
// made larger than the display by another program, it is held to the display's size.
TEST_F(RealWindow, a_windowed_start_fits_a_smaller_display_and_the_frames_follow_a_resize)
{
    tarnel::test::XServer small("1024x600x24");
    ASSERT_TRUE(small.start());
    Display* sd = XOpenDisplay(small.display.c_str());
    ASSERT_NE(sd, nullptr);
    WindowedGame run("window_fits");
    std::filesystem::create_directories(run.dir / "data" / "hollow-skyline");
    std::ofstream(run.dir / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        need_language_select:b = false\n        video\n        {\n            fullscreen:b = false\n"
           "            window_width:n = 1920\n            window_height:n = 1080\n            shadows_quality:n = 0\n"
           "            ssao_quality:n = 0\n            sblur_quality:n = 0\n        }\n    }\n}\n";
    std::string why;
    if (!run.start(small.display, sd, {}))
        why = "the game's window never showed";
    if (why.empty())
        why = run.frames(0, 5);
    XWindowAttributes a{};
    if (why.empty() && (XGetWindowAttributes(sd, run.window, &a) == 0 || a.width != 1024 || a.height != 576))
        why = "the window is " + std::to_string(a.width) + " x " + std::to_string(a.height) + ", not 1024 x 576";
    // A window manager lets the player resize a window whose hints do not pin its size.
    XSizeHints hints{};
    long supplied = 0;
    if (why.empty() && XGetWMNormalHints(sd, run.window, &hints, &supplied) != 0 && (hints.flags & PMaxSize) != 0 &&
        (hints.flags & PMinSize) != 0 && hints.max_width == hints.min_width && hints.max_height == hints.min_height)
        why = "the window's size hints pin it to " + std::to_string(hints.max_width) + " x " +
              std::to_string(hints.max_height);
    // Smaller, then larger than that: a picture kept at an earlier size leaves an edge unfilled.
    // Then far larger than the display (16384 x 16384, more than the device can draw each frame):
    // the game holds the window to the display's 1024 x 600 and draws at that size.
    const int sizes[][4] = {{480, 270, 480, 270}, {900, 500, 900, 500}, {16384, 16384, 1024, 600}};
    for (const auto& asked : sizes) {
        if (!why.empty())
            break;
        const int size[2] = {asked[2], asked[3]};
        XResizeWindow(sd, run.window, unsigned(asked[0]), unsigned(asked[1]));
        XSync(sd, False);
        // The game takes the new size from its event queue at a frame of its own: a loaded machine
        // may deliver it a few frames late, so the frames are watched for a while (a picture kept at
        // the earlier size never fills the edges).
        for (int round = 0; round < 12; ++round) {
            why = run.frames(run.log().size(), 5);
            Picture seen;
            if (why.empty() && (!grab(sd, run.window, &seen) || seen.width != size[0] || seen.height != size[1]))
                why = "the window did not take " + std::to_string(size[0]) + " x " + std::to_string(size[1]);
            if (!why.empty())
                break;
            // The menu's background reaches the last columns and rows as it does the middle.
            const double middle = mean_brightness(seen, 0.45, 0.45, 0.1, 0.1);
            const double right = mean_brightness(seen, 0.98, 0.0, 0.02, 1.0);
            const double bottom = mean_brightness(seen, 0.0, 0.97, 1.0, 0.03);
            if (right > 0.3 * middle && bottom > 0.3 * middle && middle > 10.0) {
                if (size[0] != asked[0] &&
                    run.log().find("is larger than its display (1024x600), held to 1024x600") == std::string::npos)
                    why = "the log does not say the window was held to the display";
                break;
            }
            why = "at " + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " the edges are not drawn (" +
                  std::to_string(right) + ", " + std::to_string(bottom) + " against " + std::to_string(middle) +
                  ") after " + std::to_string(5 * (round + 1)) + " frames";
        }
    }
    if (run.window != 0 && run.game.running())
        close_window(sd, run.window);
    EXPECT_TRUE(run.game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    XCloseDisplay(sd);
    EXPECT_EQ(why, "") << "log in " << run.dir << "\n" << read_text(run.dir / "out.txt");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(run.dir);
}

// The window destroyed by another client, and the X server gone: either way the game ends, says
// why and has written its save after the end began; a lost server ends it with exit code 1.
TEST_F(RealWindow, the_window_destroyed_from_outside_or_the_server_gone_ends_the_game_with_its_save)
{
    struct Case {
        const char* name;
        bool server_goes;
        const char* said; // in the log
        int exit_code;
        const char* said_on_error; // on standard error (the game's out.txt holds both streams)
    };
    const Case cases[] = {{"window destroyed", false, "the window was destroyed from outside", 0, ""},
                          {"server gone", true, "the connection to the X server was lost", 1,
                           "hollow-skyline: the connection to the X server was lost; the game ends\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarnel::test::XServer own;
        ASSERT_TRUE(own.start());
        Display* od = XOpenDisplay(own.display.c_str());
        ASSERT_NE(od, nullptr);
        XSetErrorHandler(x_ignore_errors);
        WindowedGame run("window_gone");
        write_windowed_save(run.dir);
        const std::filesystem::path save = run.dir / "data" / "hollow-skyline" / "savedata.tc";
        std::string why;
        if (!run.start(own.display, od, {}))
            why = "the game's window never showed";
        if (why.empty())
            why = run.frames(0, 5);
        // The save changed behind the game (a file that already holds the game's text is not
        // written again) and its time set back, so that a write at the end shows however coarse
        // the file system's clock and however soon the end comes.
        std::ofstream(save, std::ios::binary | std::ios::trunc) << "changed behind the game\n";
        const auto before = std::filesystem::last_write_time(save) - std::chrono::seconds(10);
        std::filesystem::last_write_time(save, before);
        if (why.empty()) {
            if (c.server_goes) {
                // This side's connection goes first: a connection to a server gone cannot close.
                XCloseDisplay(od);
                od = nullptr;
                kill(own.pid, SIGKILL);
                waitpid(own.pid, nullptr, 0);
                own.pid = -1;
            } else {
                XDestroyWindow(od, run.window);
                XSync(od, False);
            }
        }
        if (why.empty() && !run.game.wait_exit(std::chrono::seconds(120)))
            why = "the game did not end";
        if (why.empty() && !(WIFEXITED(run.game.status) && WEXITSTATUS(run.game.status) == c.exit_code))
            why = "the game ended with status " + std::to_string(run.game.status);
        const std::string said = read_text(run.dir / "out.txt") + run.log();
        if (why.empty() && said.find(c.said) == std::string::npos)
            why = std::string("the game did not say \"") + c.said + "\"";
        if (why.empty() && read_text(run.dir / "out.txt").find(c.said_on_error) == std::string::npos)
            why = std::string("the game did not say on standard error \"") + c.said_on_error + "\"";
        if (why.empty() && (!(std::filesystem::last_write_time(save) > before) ||
                            read_text(save).find("version") == std::string::npos))
            why = "the save was not written at the end";
        if (why.empty() && said.find("AddressSanitizer") != std::string::npos)
            why = "the end was not clean";
        if (od != nullptr)
            XCloseDisplay(od);
        EXPECT_EQ(why, "") << "log in " << run.dir << "\n" << said;
        if (!::testing::Test::HasFailure())
            std::filesystem::remove_all(run.dir);
    }
}

#endif // TARNEL_HAVE_X11
