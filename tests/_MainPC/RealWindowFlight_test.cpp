// The flight mode in a real window: the mount flying the corridor into the pillar and turning under a
// held key, the chase camera's hit jolt, a constant left unset, the test drone's shell effect started
// by F6.
#include "_MainPC/RealWindowFixture.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

namespace {

// ---- the flight mode

const char kFlightReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/flight.png";

// The mean column, as a share of the width, of the pixels where one channel (0 red, 1 green, 2
// blue) exceeds both others by more than margin; -1 when fewer than min_count show.
double dominant_column(const Picture& p, int channel, int margin, int min_count)
{
    double sum = 0;
    int n = 0;
    for (int j = 0; j < p.height; ++j)
        for (int i = 0; i < p.width; ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            const int others = std::max(int(px[(channel + 1) % 3]), int(px[(channel + 2) % 3]));
            if (int(px[channel]) - others > margin) {
                sum += i;
                ++n;
            }
        }
    return n >= min_count ? sum / n / p.width : -1.0;
}

// The mount's skin is green (more green than red and blue by far).
double mount_column(const Picture& p)
{
    return dominant_column(p, 1, 30, 200);
}

std::string flight_check(const Picture& seen)
{
    const double column = mount_column(seen);
    if (column < 0.0)
        return "no mount to be seen";
    if (std::abs(column - 0.5) > 0.05)
        return "the mount flying straight is not in the middle (column " + std::to_string(column) + ")";
    return "";
}

// After 64 fixed steps the mount is seen from behind, the pillar ahead of it.
const View kFlightView = {
    "flight", [](int, int) { return read_png(kFlightReference); }, 24, 0.01, flight_check, true, kFlightReference};

const char kFlightRightReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/flight-right.png";


// The last line of the log that holds the text, from the text on; "" when none does.
std::string log_line(const std::string& log, const std::string& text)
{
    const size_t at = log.rfind(text);
    if (at == std::string::npos)
        return "";
    const size_t end = log.find('\n', at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The status in the last line starting with the text gives the yaw 30, the turn's clamp.
std::string yaw_at_clamp(const std::string& log, const char* text)
{
    const std::string line = log_line(log, text);
    if (line.empty())
        return std::string("no \"") + text + "\" line in the log";
    if (line.find(" yaw 30.0 ") == std::string::npos)
        return "the yaw is not 30: " + line;
    return "";
}

// The pillar is blue.
double pillar_column(const Picture& p)
{
    return dominant_column(p, 2, 40, 100);
}

// The chase camera turns with the mount: the mount stays in the middle third while the pillar,
// straight ahead at the start, has moved to the left.
// The mean rows, as shares of the height, of the mount's green pixels left and right of their
// mean column, in the lower middle of the picture (where nothing else is green); false when too
// few show.
bool mount_side_rows(const Picture& p, double* left, double* right)
{
    const int x0 = p.width / 4, x1 = p.width * 3 / 4, y0 = p.height * 45 / 100;
    std::vector<std::pair<int, int>> green;
    double sum = 0;
    for (int j = y0; j < p.height; ++j)
        for (int i = x0; i < x1; ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            if (int(px[1]) - std::max(int(px[0]), int(px[2])) > 30) {
                green.emplace_back(i, j);
                sum += i;
            }
        }
    if (green.size() < 200)
        return false;
    const double mid = sum / double(green.size());
    double rows[2] = {0, 0};
    int counts[2] = {0, 0};
    for (const auto& [i, j] : green) {
        rows[i > mid] += j;
        ++counts[i > mid];
    }
    if (counts[0] == 0 || counts[1] == 0)
        return false;
    *left = rows[0] / counts[0] / p.height;
    *right = rows[1] / counts[1] / p.height;
    return true;
}

std::string flight_right_check(const Picture& seen)
{
    const double column = mount_column(seen);
    if (column < 0.0)
        return "no mount to be seen";
    if (column < 1.0 / 3.0 || column > 2.0 / 3.0)
        return "the mount turning right left the middle third (column " + std::to_string(column) + ")";
    // A flyer banks into its turn: its right wing dips below its left one.
    double left = 0, right = 0;
    if (!mount_side_rows(seen, &left, &right))
        return "the mount's wings are not to be seen";
    if (right < left + 0.03)
        return "the mount turning right does not bank onto its right wing (rows " + std::to_string(left) + " left, " +
               std::to_string(right) + " right)";
    const double pillar = pillar_column(seen);
    if (pillar < 0.0)
        return "no pillar to be seen";
    if (pillar > 0.45)
        return "the pillar did not move left while the mount turned right (column " + std::to_string(pillar) + ")";
    return "";
}

// Right pressed through the X server before the first step (the steps wait for a key) and held:
// after 64 steps the mount has turned to the clamp, the camera behind it, the pillar to the left.
const View kFlightRightView = {
    "flight right held",
    [](int, int) { return read_png(kFlightRightReference); },
    24,
    0.01,
    flight_right_check,
    true,
    kFlightRightReference,
    [](Controls& game) { return game.keys.focus(game.window) && game.keys.press(XK_Right); },
    [](const std::string& log) { return yaw_at_clamp(log, "holding after 64 fixed steps: "); }};
// The console's report of the held flight.
const View kFlyStatusView = {"fly-status",
                             anything,
                             0,
                             0.0,
                             nullptr,
                             true,
                             nullptr,
                             [](Controls& game) { return game.type("fly-status"); },
                             [](const std::string& log) { return yaw_at_clamp(log, "fly-status: "); }};


// The flight mode with further arguments, the console fed through a pipe; closes the window at the
// end and expects a clean exit.
struct FlightRun {
    Game game;
    std::filesystem::path dir;
    int console = -1;
    Window window = 0;

    // width, height: the window of a run told by its log or by other runs' pictures, not by a
    // reference (0: the configured one); such a run also draws without shadows, ambient occlusion
    // or blur, which cost the software rasteriser most of a step.
    explicit FlightRun(const std::string& display, const std::vector<std::string>& args, int width = 0, int height = 0)
    {
        dir = tarnel::test::make_temp_folder("real-window-flight");
        const std::string exe = width > 0 ? game_beside(dir, app_config_sized(width, height)) : TARNEL_GAME_EXE;
        if (width > 0)
            tarnel::test::write_small_window_save(dir / "data");
        int fds[2];
        if (pipe(fds) == 0) {
            game.input_fd = fds[0];
            console = fds[1];
        }
        // A line typed after the game ended fails instead of ending the test.
        signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> all{"--flight"};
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
} // namespace


TEST_F(RealWindow, the_mount_flies_the_corridor_and_hits_the_pillar)
{
    // Straight ahead for 64 steps: the picture the project keeps.
    const Scenario straight = {"flight", nullptr, nullptr, {kFlightView}, {"--flight", "--fixed_steps=64"}};
    run_scenario(d, server.display, straight);

    if (!update_mode()) {
        // No key for 256 steps: the mount flies into the pillar (the log tells it: the smallest
        // window serves).
        FlightRun ahead(server.display, {"--fixed_steps=256"}, 320, 200);
        const Picture last = held_picture(d, ahead.game, ahead.dir, &ahead.window);
        EXPECT_GT(last.width, 0) << "the stage did not hold after 256 steps";
        EXPECT_NE(tarnel::test::game_logs(ahead.dir).find("event \"quarn.PlayerHitWall\""), std::string::npos)
            << "the pillar was not hit\n"
            << read_text(ahead.dir / "out.txt");
        // The console's report of the flight, typed on the game's standard input.
        ahead.type("fly-status");
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (ahead.game.running() && Clock::now() < end &&
               tarnel::test::game_logs(ahead.dir).find("fly-status: state ") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NE(tarnel::test::game_logs(ahead.dir).find("fly-status: state "), std::string::npos)
            << "no fly-status line";
        ahead.end(d);
    }
}

TEST_F(RealWindow, the_mount_turns_while_right_is_held_through_the_x_server)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    const Scenario right = {"flight Right held",
                            nullptr,
                            nullptr,
                            {kFlightRightView, kFlyStatusView},
                            {"--flight", "--fixed_steps=64", "--steps_after_key"}};
    run_scenario(d, server.display, right);
}

// The chase camera's hit animation: played at the first step it moves the view away from a plain
// run's at 16 steps, and has ended, the view back on the plain run's, at 96.
TEST_F(RealWindow, the_chase_camera_jolts_with_a_hit_animation_and_settles)
{
    if (!update_mode()) {
        auto held = [&](int steps, bool animated, std::string* log) {
            std::vector<std::string> args{"--fixed_steps=" + std::to_string(steps)};
            if (animated)
                args.push_back("--cam_anim=player-hit.obstacle");
            // The runs are compared with each other: the smallest window serves.
            FlightRun run(server.display, args, 320, 200);
            const Picture p = held_picture(d, run.game, run.dir, &run.window);
            if (animated) {
                EXPECT_NE(tarnel::test::game_logs(run.dir).find("cam-anim: player-hit.obstacle in slot 0"),
                          std::string::npos)
                    << read_text(run.dir / "out.txt");
                // The console plays one by name too.
                run.type("cam-anim \"player-hit.mine\"");
                const auto end = Clock::now() + std::chrono::seconds(60);
                while (run.game.running() && Clock::now() < end &&
                       tarnel::test::game_logs(run.dir).find("cam-anim: player-hit.mine in slot") == std::string::npos)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                EXPECT_NE(tarnel::test::game_logs(run.dir).find("cam-anim: player-hit.mine in slot"), std::string::npos)
                    << "the console's cam-anim played nothing";
            }
            *log = tarnel::test::game_logs(run.dir);
            run.end(d);
            return p;
        };
        for (int steps : {16, 96}) {
            SCOPED_TRACE(steps);
            std::string plain_log, jolted_log;
            const Picture plain = held(steps, false, &plain_log);
            const Picture jolted = held(steps, true, &jolted_log);
            if (plain.width == 0 || jolted.width == 0) {
                ADD_FAILURE() << "a run did not hold (plain " << plain.width << ", animated " << jolted.width << ")";
                continue;
            }
            // The camera's animation moves no part of the game: the runs' states agree step by step
            // before their pictures are compared.
            const std::string parted = tarnel::test::first_state_difference(plain_log, jolted_log);
            if (!parted.empty()) {
                ADD_FAILURE() << parted;
                continue;
            }
            const double off = mismatch(jolted, plain, 24);
            std::fprintf(stderr, "after %d steps the animated run is %.4f%% off the plain one\n", steps, off * 100.0);
            if (steps == 16)
                EXPECT_GT(off, 0.005) << "the hit animation did not move the view";
            else
                EXPECT_LT(off, 0.002) << "the view did not settle back after the hit animation";
        }
    }
}

// The planted fault of a constant nothing sets: with the game's seam the render's constant buffers
// start with the same leftover bytes in every run instead of zeros and declared values, as blocks
// of a heap left uninitialised would. The flight held after 16 steps without shadows (whose
// constants the frame then never sets) is no longer a plain run's picture (0.2 % is what the flight
// views allow): a view drawn from such a constant fails on every build, whatever its heap gives.
TEST_F(RealWindow, a_constant_left_unset_changes_the_held_flight)
{
    if (update_mode())
        return;
    auto held = [&](bool unset) {
        std::vector<std::string> args{"--fixed_steps=16"};
        if (unset)
            args.push_back("--unset_constants");
        FlightRun run(server.display, args, 320, 200);
        const Picture p = held_picture(d, run.game, run.dir, &run.window);
        run.end(d);
        return p;
    };
    const Picture plain = held(false), unset = held(true);
    ASSERT_GT(plain.width, 0) << "the plain run did not hold";
    ASSERT_GT(unset.width, 0) << "the run with its constants unset did not hold";
    // The mount's wings go dark: some 1 % of the small window, five times what a flight view allows.
    const double off = mismatch(unset, plain, 24);
    std::fprintf(stderr, "the run with its constants unset is %.4f%% off the plain one\n", off * 100.0);
    EXPECT_GT(off, 0.005) << "the unset constants drew the plain picture";
}

// ---- the flight mode: the test drone's shell effect started by F6

namespace {

const char kFlightShellReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/flight-shell.png";

// Where the test drone hovers left of the corridor, in shares of the client area, with room for
// its sway.
constexpr double kDroneBox[4] = {0.25, 0.15, 0.18, 0.35};

// F6 pressed through the X server starts the steps (they wait for a key) and the drone's shell
// effect; the picture after that many steps, with the log's hold line checked.
View flight_shell_view(const char* name, int steps, std::function<Picture(int, int)> reference,
                       std::function<std::string(const Picture&)> check, const char* reference_file)
{
    const std::string hold = "holding after " + std::to_string(steps) + " fixed steps: ";
    return {name,
            std::move(reference),
            24,
            0.01,
            std::move(check),
            true,
            reference_file,
            [](Controls& game) { return game.tap({XK_F6}); },
            [hold](const std::string& log) {
                return log.find(hold) != std::string::npos ? "" : "no \"" + hold + "\" line in the log";
            }};
}

} // namespace

// The shell effect lasts 0.15 s: 5 steps after F6 the drone glows (its pixels differ from a run
// without the key), 12 steps after it the view is the keyless run's.
TEST_F(RealWindow, the_test_drone_glows_after_f6_and_the_glow_is_gone_after_its_duration)
{
    if (!XKeys(d).available()) {
        GTEST_SKIP() << "no keys can be sent through the X server (XTest is needed)";
    }
    auto plain_after = [&](int steps) {
        FlightRun run(server.display, {"--fixed_steps=" + std::to_string(steps)});
        const Picture p = held_picture(d, run.game, run.dir, &run.window);
        run.end(d);
        return p;
    };
    const Picture plain5 = plain_after(5);
    ASSERT_GT(plain5.width, 0) << "the keyless run did not hold after 5 steps";
    const View glowing = flight_shell_view(
        "drone glowing 5 steps after F6", 5, [](int, int) { return read_png(kFlightShellReference); },
        [&plain5](const Picture& seen) -> std::string {
            if (seen.width != plain5.width || seen.height != plain5.height)
                return "the keyless run's picture has another size";
            const int n = changed_pixels(seen, plain5, kDroneBox, 24);
            return n >= 300 ? "" : "the drone does not glow (" + std::to_string(n) + " pixels changed)";
        },
        kFlightShellReference);
    run_scenario(
        d, server.display,
        {"flight F6 5 steps", nullptr, nullptr, {glowing}, {"--flight", "--fixed_steps=5", "--steps_after_key"}});

    if (!update_mode()) {
        const Picture plain12 = plain_after(12);
        ASSERT_GT(plain12.width, 0) << "the keyless run did not hold after 12 steps";
        const View faded = flight_shell_view(
            "drone plain 12 steps after F6", 12, [&plain12](int, int) { return plain12; },
            [&plain12](const Picture& seen) -> std::string {
                const int n = changed_pixels(seen, plain12, kDroneBox, 24);
                return n <= 20 ? "" : "the drone still glows (" + std::to_string(n) + " pixels changed)";
            },
            nullptr);
        run_scenario(
            d, server.display,
            {"flight F6 12 steps", nullptr, nullptr, {faded}, {"--flight", "--fixed_steps=12", "--steps_after_key"}});
    }
}

#endif // TARNEL_HAVE_X11
