// The track's runner in a real window: it stands at the start, steers and jumps under keys.
#include "_MainPC/RealWindowFixture.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

// ---- the track's runner

namespace {

const char kRunnerReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/runner.png";

// The runner is the figure's green skin; the mean row and column of its pixels as shares of the
// picture, -1 when fewer than 200 show.
bool runner_spot(const Picture& p, double* column, double* row)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int j = 0; j < p.height; ++j)
        for (int i = 0; i < p.width; ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            if (int(px[1]) - std::max(int(px[0]), int(px[2])) > 30) {
                sx += i;
                sy += j;
                ++n;
            }
        }
    if (n < 200) {
        *column = *row = -1.0;
        return false;
    }
    *column = sx / n / p.width;
    *row = sy / n / p.height;
    return true;
}

std::string runner_check(const Picture& seen)
{
    double column = 0, row = 0;
    if (!runner_spot(seen, &column, &row))
        return "no runner to be seen";
    if (std::abs(column - 0.5) > 0.1)
        return "the runner at the start is not in the middle (column " + std::to_string(column) + ")";
    return "";
}

// One fixed step after the start: the runner on the track seen from behind, the tiles ahead.
const View kRunnerView = {
    "runner", [](int, int) { return read_png(kRunnerReference); }, 24, 0.01, runner_check, true, kRunnerReference};

#ifdef TARNEL_HAVE_XTEST
// Grabs until the runner shows (or the time runs out); its spot in the last grab.
bool runner_seen(Display* d, Window w, double* column, double* row, std::chrono::milliseconds limit,
                 Picture* last = nullptr)
{
    const auto end = Clock::now() + limit;
    Picture local;
    Picture& seen = last != nullptr ? *last : local;
    do {
        if (grab(d, w, &seen) && splash_check(seen) != "" && runner_spot(seen, column, row))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}
#endif

} // namespace

// The runner mode in a running game: the runner stands in the middle at the start, steers left
// under the left arrow and jumps under the space bar, and its landing is logged.
TEST_F(RealWindow, the_runner_stands_at_the_start_and_steers_and_jumps_under_keys)
{
    const Scenario start = {
        "runner", nullptr, nullptr, {kRunnerView}, {"--track=level/test-track.tc", "--runner", "--fixed_steps=1"}};
    run_scenario(d, server.display, start);

#ifdef TARNEL_HAVE_XTEST
    if (!update_mode()) {
        // The game clock runs: the part's key handlers ignore a frozen one.
        const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-runner");
        Game game;
        game.start(dir, TARNEL_GAME_EXE, server.display, {"--track=level/test-track.tc", "--runner"});
        Window window = 0;
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (window == 0 && game.running() && Clock::now() < end) {
            window = find_window(d, DefaultRootWindow(d), "Tarnel App");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(window, Window(0)) << read_text(dir / "out.txt");
        double c0 = 0, r0 = 0;
        ASSERT_TRUE(runner_seen(d, window, &c0, &r0, std::chrono::seconds(120))) << read_text(dir / "out.txt");
        XWindowAttributes a{};
        XGetWindowAttributes(d, window, &a);
        XTestFakeMotionEvent(d, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
        XKeys keys(d);
        ASSERT_TRUE(keys.focus(window));
        runner_seen(d, window, &c0, &r0, std::chrono::seconds(5));

        // Left arrow held until the frames show the runner left of where it stood (the limit is
        // only a net for a game that stopped drawing).
        keys.press(XK_Left);
        double c1 = 0, r1 = 0;
        Picture left;
        bool seen_left = runner_seen(d, window, &c1, &r1, std::chrono::seconds(5), &left);
        for (const auto steer_end = Clock::now() + std::chrono::seconds(120);
             seen_left && !(c1 < c0 - 0.03) && Clock::now() < steer_end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            seen_left = runner_seen(d, window, &c1, &r1, std::chrono::seconds(5), &left);
        }
        keys.release(XK_Left);
        if (!seen_left && left.width > 0)
            left.write_ppm(dir / "runner-left-seen.ppm");
        ASSERT_TRUE(seen_left) << "no runner after steering left; picture and log in " << dir << "\n"
                               << read_text(dir / "out.txt");
        EXPECT_LT(c1, c0 - 0.03) << "the runner did not steer left: column " << c0 << " then " << c1;

        // Space: the runner's pixels lie higher in some grab (the lowest mean row) and a landing is
        // logged after it. A loaded machine draws a few frames a second: the grabs go on until
        // both are seen, not for a fixed time.
        runner_seen(d, window, &c1, &r1, std::chrono::seconds(5));
        const std::string landing = "runner event \"quarn.PlayerGrounded\"";
        auto landings = [&dir, &landing] {
            const std::string text = tarnel::test::game_logs(dir);
            size_t n = 0;
            for (size_t at = text.find(landing); at != std::string::npos; at = text.find(landing, at + 1))
                ++n;
            return n;
        };
        const size_t landed_before = landings();
        keys.press(XK_space);
        bool held = true, landed = false;
        double highest = r1;
        const auto jump_end = Clock::now() + std::chrono::seconds(120);
        while (!(landed && !held) && Clock::now() < jump_end) {
            landed = landings() > landed_before;
            double c = 0, r = 0;
            if (runner_seen(d, window, &c, &r, std::chrono::milliseconds(200)))
                highest = std::min(highest, r);
            if (held && highest < r1 - 0.01) {
                keys.release(XK_space);
                held = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (held)
            keys.release(XK_space);
        EXPECT_TRUE(landed) << "no landing logged after the jump\n" << read_text(dir / "out.txt");
        EXPECT_LT(highest, r1 - 0.01) << "the runner did not jump: row " << r1 << " then at best " << highest;

        if (game.running())
            close_window(d, window);
        EXPECT_TRUE(game.wait_exit(std::chrono::seconds(20)));
        if (!::testing::Test::HasFailure())
            std::filesystem::remove_all(dir);
    }
#endif
}

#endif // TARNEL_HAVE_X11
