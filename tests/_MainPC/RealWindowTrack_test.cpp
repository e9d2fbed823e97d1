// The track mode in a real window: its tiles, spawns, labels, turret and gunner, and its console.
#include "_MainPC/RealWindowFixture.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

// ---- the track mode

namespace {

const char kTrackLabelsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/track-10.png";
const char kTrackReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/track-20.png";
const char kTrackSpawnsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/track-60.png";
const std::string kTrackArg = "--track=level/test-track.tc";

View track_view(const char* name, const char* reference, std::function<std::string(const Picture&)> check)
{
    return {name, [reference](int, int) { return read_png(reference); }, 24, 0.01, std::move(check), true, reference};
}

// The brightest pixel (channel sum) of a rectangle given in shares of the picture.
int brightest(const Picture& p, double x, double y, double w, double h)
{
    int best = 0;
    for (int j = std::max(int(y * p.height), 0); j < std::min(int((y + h) * p.height), p.height); ++j)
        for (int i = std::max(int(x * p.width), 0); i < std::min(int((x + w) * p.width), p.width); ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            best = std::max(best, px[0] + px[1] + px[2]);
        }
    return best;
}

// After 10 steps the labels of the posts 8 and 58 from the reference: the camera (4 above the
// track, 6 behind the reference, 70 degrees across) puts the near one's text about (0.50, 0.58)
// and the far one's about (0.56, 0.30) of the picture.
std::string labels_check(const Picture& seen)
{
    const int near = brightest(seen, 0.46, 0.54, 0.09, 0.07), far = brightest(seen, 0.52, 0.26, 0.08, 0.07);
    if (!(near > 720 && near > far + 60))
        return "the near label (brightest " + std::to_string(near) + ") does not outshine the far one (" +
               std::to_string(far) + ")";
    return "";
}

// The turret's orange, lit or in the shade (red 1.8 to 4 times green, green 1.8 times blue or
// more: the red crates have next to no green, the yellow pillars nearly as much green as red); the
// mean column of its pixels as a share of the width, -1 when fewer than 100 show.
double turret_column(const Picture& p)
{
    double sum = 0;
    int n = 0;
    for (int j = 0; j < p.height; ++j)
        for (int i = 0; i < p.width; ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            const int r = px[0], g = px[1], b = px[2];
            if (r >= 30 && r * 10 >= g * 18 && g * 10 >= b * 18 && r <= g * 4) {
                sum += i;
                ++n;
            }
        }
    return n >= 100 ? sum / n / p.width : -1.0;
}

// The track mode with further arguments and console lines typed before it starts (the console
// reads them once the stage is set up); closes the window at the end and expects a clean exit.
struct TrackRun {
    Game game;
    std::filesystem::path dir;
    int console = -1;
    Window window = 0;

    // width, height: the window of a run that is probed, not compared (0: the configured one, with
    // the configured effects).
    TrackRun(const std::string& display, const std::vector<std::string>& args, const std::vector<std::string>& lines,
             int width = 0, int height = 0)
    {
        dir = tarnel::test::make_temp_folder("real-window-track");
        const std::string exe = width > 0 ? game_beside(dir, app_config_sized(width, height)) : TARNEL_GAME_EXE;
        // A probed run draws without shadows, ambient occlusion or blur, which cost the software
        // rasteriser most of a step.
        if (width > 0)
            tarnel::test::write_small_window_save(dir / "data");
        int fds[2];
        if (pipe(fds) == 0) {
            game.input_fd = fds[0];
            console = fds[1];
        }
        for (const std::string& line : lines)
            type(line);
        std::vector<std::string> all{kTrackArg};
        all.insert(all.end(), args.begin(), args.end());
        game.start(dir, exe, display, all);
        if (game.input_fd >= 0)
            close(game.input_fd);
    }
    void type(const std::string& line)
    {
        const std::string text = line + "\n";
        if (console >= 0) {
            EXPECT_EQ(write(console, text.data(), text.size()), ssize_t(text.size()));
        }
    }
    // The first log line holding the text once it shows (up to a minute), else "".
    std::string wait_line(const std::string& text)
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (game.running() && Clock::now() < end) {
            const std::string logs = tarnel::test::game_logs(dir);
            const size_t at = logs.rfind(text);
            if (at != std::string::npos)
                return logs.substr(at, logs.find('\n', at) - at);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "";
    }
    void end(Display* d)
    {
        if (window != 0 && game.running())
            close_window(d, window);
        EXPECT_TRUE(game.wait_exit(std::chrono::seconds(20))) << "the game did not end when its window was closed";
        if (console >= 0)
            close(console);
        if (!::testing::Test::HasFailure())
            std::filesystem::remove_all(dir);
    }
};

// The entity count of a g-pool-stats line ("pools: entities N, ..."), -1 when it has none.
long pool_entities(const std::string& line)
{
    const size_t at = line.find("entities ");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + 9, nullptr, 10);
}

} // namespace

TEST_F(RealWindow, the_track_streams_its_tiles_with_spawns_labels_a_turret_and_a_gunner)
{
    // After 10 steps: the labelled posts, the rocks and the turret; after 20 the intro corridor
    // with its gate and beacons and the gunner's stream; after 60 the main section's spawns.
    const Scenario labels = {"track, 10 steps",
                             nullptr,
                             nullptr,
                             {track_view("track after 10 steps", kTrackLabelsReference, labels_check)},
                             {kTrackArg, "--fixed_steps=10"}};
    const Scenario corridor = {"track, 20 steps",
                               nullptr,
                               nullptr,
                               {track_view("track after 20 steps", kTrackReference, nullptr)},
                               {kTrackArg, "--fixed_steps=20"}};
    const Scenario spawns = {"track, 60 steps",
                             nullptr,
                             nullptr,
                             {track_view("track after 60 steps", kTrackSpawnsReference, nullptr)},
                             {kTrackArg, "--fixed_steps=60"}};
    for (const Scenario* s : {&labels, &corridor, &spawns})
        run_scenario(d, server.display, *s);
}

// The track mode's console: q-look turns the turret, q-status and g-pool-stats report the run.
TEST_F(RealWindow, the_track_console_turns_the_turret_and_reports_the_run)
{
    if (update_mode())
        GTEST_SKIP() << "no reference pictures here";
    {
        // The turret (at x 2.5, z 20, facing back along the track) looks at a point on its left,
        // then at one on its right: its head's pixels go to that side of the picture.
        double column[2] = {-1.0, -1.0};
        const char* looks[2] = {"q-look -2.5 1.2 10", "q-look 7.5 1.2 10"};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(looks[k]);
            // The turret's side is probed as a share of the width: a smaller window holds it.
            TrackRun run(server.display, {"--fixed_steps=10"}, {looks[k]}, 640, 360);
            const Picture held = held_picture(d, run.game, run.dir, &run.window);
            EXPECT_GT(held.width, 0) << "the stage did not hold after 10 steps";
            EXPECT_NE(tarnel::test::game_logs(run.dir).find("q-look: the turret looks at"), std::string::npos)
                << read_text(run.dir / "out.txt");
            column[k] = held.width > 0 ? turret_column(held) : -1.0;
            run.end(d);
        }
        EXPECT_GE(column[0], 0.0) << "no turret to be seen";
        EXPECT_GT(column[1], column[0] + 0.003) << "the turret's head did not turn from its left to its right";

        // Entities behind are killed: after 300 steps no more of them than after 100. After 200
        // the run has gone 300 units (302: the start locator is at z 2) on fewer than 12 tiles.
        // The console tells these, not the picture: the smallest window serves.
        long entities[2] = {-1, -1};
        const int steps[3] = {100, 200, 300};
        for (int k = 0; k < 3; ++k) {
            TrackRun run(server.display, {"--fixed_steps=" + std::to_string(steps[k])}, {}, 320, 200);
            EXPECT_GT(held_picture(d, run.game, run.dir, &run.window).width, 0) << "no hold after " << steps[k];
            if (k == 1) {
                run.type("q-status");
                const std::string status = run.wait_line("q-status: ");
                const size_t tiles = status.find(" tiles "), distance = status.find("distance ");
                ASSERT_TRUE(tiles != std::string::npos && distance != std::string::npos) << "no q-status line";
                EXPECT_LT(std::strtol(status.c_str() + tiles + 7, nullptr, 10), 12) << status;
                EXPECT_NEAR(std::strtod(status.c_str() + distance + 9, nullptr), 300.0, 3.0) << status;
            } else {
                run.type("g-pool-stats");
                entities[k / 2] = pool_entities(run.wait_line("pools: entities "));
            }
            run.end(d);
        }
        EXPECT_GT(entities[0], 0) << "no g-pool-stats line after 100 steps";
        EXPECT_GT(entities[1], 0) << "no g-pool-stats line after 300 steps";
        EXPECT_LE(entities[1], entities[0]) << "the entities left behind were not killed";
    }
}

#endif // TARNEL_HAVE_X11
