// A survival run paused right after a mine hit, with all effects off, in a real window: the
// window takes another size while the run stands paused with the blast's fireball on screen, and
// the frames drawn then bind no texture released under them (the depth target is made anew on a
// resize, and the fireball's soft particles read it).
#include "_MainPC/RealWindowFixture.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

namespace {

class PauseAfterHit : public RealWindow {};

// The run's hold after the first mine hit (at 6.8 s flown without input), while the blast's
// fireball still burns.
const char kHoldAfterHit[] = "--hold_at=level--t2-survival@6900";

} // namespace

// Survival at Pilot flown without input, the small window with shadows, ambient occlusion and the
// screen blur off: held just after the first mine hit, Q pauses the run (its menu opens), and the window is
// made larger while it stands paused. The game follows the new size and draws on, the fireball's
// particles included, without an assertion (a texture set keeping the depth target released
// under it fails the texture pool's generation check) or an error line.
TEST_F(PauseAfterHit, the_window_resized_while_paused_after_a_mine_hit_draws_on_without_a_stale_texture)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("pause-after-hit");
    tarnel::test::write_small_window_save(dir / "data");
    std::ofstream(dir / "Vesk-dev.tc") << "vesk { bypass_menu = true no_music = true default_level = "
                                          "\"level/level--t2-survival.tc\" default_mode = 1 default_diffivulty = 1 }\n";
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    Game game;
    game.test_scene = false;
    game.input_fd = console[0];
    game.start(dir, TARNEL_GAME_EXE, server.display, {"--fixed_frame_ms=33", kHoldAfterHit});
    close(console[0]);

    std::string why;
    Window window = 0;
    const size_t held = logged_at(dir, game, "holding at 6900 ms", 0, 300);
    if (held == std::string::npos)
        why = "the run never held at 6900 ms";
    if (why.empty() && tarnel::test::game_logs(dir).substr(0, held).find("damage : (mine-hit)") == std::string::npos)
        why = "no mine hit before the hold";
    if (why.empty() && (window = find_window(d, DefaultRootWindow(d), "Tarnel App")) == 0)
        why = "the window never showed";
    {
        // The keys go (and give the server its repeat back) before the display closes.
        XKeys keys(d);
        if (why.empty() && !keys.available())
            why = "no keys can be sent through the X server";
        // Q opens the pause menu (Escape ends a run started past the menus); each change of the
        // key is sent once the game's frame took the one before it.
        size_t from = held;
        const auto taken = [&](const std::string& line) {
            const size_t at = logged_at(dir, game, line, from, 60);
            from = at == std::string::npos ? from : at + 1;
            return at != std::string::npos;
        };
        if (why.empty() && !(keys.focus(window) && keys.tap_taken(XK_q, taken)))
            why = "Q was not taken";
    }
    size_t paused = std::string::npos;
    if (why.empty() && (paused = logged_at(dir, game, "level paused", held, 60)) == std::string::npos)
        why = "Q did not pause the run";
    if (why.empty()) {
        XResizeWindow(d, window, 480, 300);
        XSync(d, False);
        why = draw_frames(dir, game, console[1], paused, 10);
    }
    if (why.empty()) {
        Picture seen;
        if (!grab(d, window, &seen) || seen.width != 480 || seen.height != 300)
            why = "the window did not take 480 x 300";
    }
    const std::string log = tarnel::test::game_logs(dir);
    close(console[1]);
    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    EXPECT_EQ(why, "") << "log in " << dir << "\n" << read_text(dir / "out.txt");
    const std::string after_hold = held == std::string::npos ? log : log.substr(held);
    EXPECT_EQ(after_hold.find("e->generation() == gen"), std::string::npos) << after_hold;
    EXPECT_EQ(after_hold.find("Assert"), std::string::npos) << after_hold;
    EXPECT_EQ(tarnel::test::log_problems(after_hold, false), "");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

#endif // TARNEL_HAVE_X11
