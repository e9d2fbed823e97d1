// The brightness bar of the pause menu's settings page in a real window: each step up from the
// middle brightens the frozen view, the dark tones lifted toward the black point; at the middle and
// below the view is the one the game starts with.
#include "_MainPC/RealWindowFixture.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tarnel::test::real_window;

namespace {

// The sky above the pause menu's box, in shares of the client area: the fog alone, no UI.
constexpr double kSky[4] = {0.30, 0.01, 0.40, 0.10};

// The mean grey (0..255) of the sky in the window's picture; negative when it cannot be grabbed.
double sky_grey(Display* d, Window window)
{
    Picture seen;
    if (!grab(d, window, &seen))
        return -1.0;
    return mean_brightness(seen, kSky[0], kSky[1], kSky[2], kSky[3]) / 3.0;
}

} // namespace

// The developer level held at 2000 ms: Q pauses it, Down, Down, Enter opens the settings page and
// Down three times selects the brightness (0.5, the save's default). Left to 0.45 leaves the sky as
// it was; Right back to 0.5 and on in steps of 0.05 to 1.0 brightens it at every step, each grey
// the one below it lifted by the black point of that step, (b - 0.5) / 2: grey b = 255 black + (1 -
// black) grey 0.5. Left back down to 0.5 gives the first grey again.
TEST_F(RealWindow, the_brightness_bar_brightens_the_view_at_each_step_above_the_middle)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-brightness");
    // The smallest window without blur: the probe needs only the sky, and the frames cost little.
    tarnel::test::write_small_window_save(dir / "data");
    std::ofstream(dir / "Vesk-dev.tc") << "vesk { bypass_menu = true no_music = true default_mode = 0 "
                                          "default_level = \"level/level--tt-1.tc\" }\n";
    Game game;
    game.test_scene = false;
    game.start(dir, TARNEL_GAME_EXE, server.display, {"--fixed_frame_ms=50", "--hold_at=level--tt-1@2000"});

    std::string why;
    Window window = 0;
    const size_t held = logged_at(dir, game, "holding at 2000 ms", 0, int(kHeldNet.count()));
    if (held == std::string::npos)
        why = "the run never held at 2000 ms";
    if (why.empty() && (window = find_window(d, DefaultRootWindow(d), "Tarnel App")) == 0)
        why = "the window never showed";
    // The greys seen, by brightness in steps of 0.05 (0.45 first, then 0.5 to 1.0, then 0.5 again).
    std::vector<double> greys;
    {
        // The keys go (and give the server its repeat back) before the display closes.
        XKeys keys(d);
        size_t from = held;
        // Each change of a key is sent once the game's frame took the one before it, and the view
        // is grabbed once frames were drawn after the last one.
        const auto taken = [&](const std::string& line) {
            const size_t at = logged_at(dir, game, line, from, 60);
            from = at == std::string::npos ? from : at + 1;
            return at != std::string::npos;
        };
        // A page takes a few frames to open; a step of the bar is drawn in the frame that took it.
        const auto tap = [&](KeySym key, int times, int frames_up = 4) {
            for (int i = 0; i < times && why.empty(); ++i)
                if (!keys.tap_taken(key, taken, frames_up))
                    why = std::string("the key ") + XKeysymToString(key) + " was not taken";
        };
        const auto look = [&] {
            const double grey = why.empty() ? sky_grey(d, window) : -1.0;
            if (why.empty() && grey < 0.0)
                why = "the window could not be grabbed";
            greys.push_back(grey);
        };
        if (why.empty() && !keys.focus(window))
            why = "the window took no focus";
        tap(XK_q, 1);
        if (why.empty() && logged_at(dir, game, "level paused", held, 60) == std::string::npos)
            why = "Q did not pause the run";
        tap(XK_Down, 2);
        tap(XK_Return, 1);
        tap(XK_Down, 3);
        look();
        tap(XK_Left, 1, 1);
        look();
        for (int step = 0; step <= 10; ++step) {
            tap(XK_Right, 1, 1);
            look();
        }
        tap(XK_Left, 10, 1);
        look();
    }
    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    ASSERT_EQ(why, "") << "log in " << dir << "\n" << read_text(dir / "out.txt");

    // greys: 0.5 at the start, 0.45, 0.5 .. 1.0 (11), 0.5 again.
    ASSERT_EQ(greys.size(), 14u);
    const double start = greys[0];
    std::string seen;
    for (double g : greys) {
        char text[16];
        std::snprintf(text, sizeof(text), " %.1f", g);
        seen += text;
    }
    std::fprintf(stderr, "the sky's greys at 0.5, 0.45, 0.5 .. 1.0, 0.5:%s\n", seen.c_str());
    SCOPED_TRACE("the sky's greys:" + seen);
    EXPECT_NEAR(greys[1], start, 0.3) << "0.45 changed the view";
    EXPECT_NEAR(greys[13], start, 0.3) << "back at 0.5 the view is not the start's";
    for (int step = 0; step <= 10; ++step) {
        const double b = 0.5 + 0.05 * step, black = (b - 0.5) * 2.0 * 0.25;
        const double grey = greys[size_t(2 + step)];
        char at[32];
        std::snprintf(at, sizeof(at), "at brightness %.2f", b);
        EXPECT_NEAR(grey, 255.0 * black + (1.0 - black) * start, 1.0) << at;
        if (step > 0) {
            EXPECT_GT(grey, greys[size_t(1 + step)] + 1.0) << "no brighter than a step below " << at;
        }
    }
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

#endif // TARNEL_HAVE_X11
