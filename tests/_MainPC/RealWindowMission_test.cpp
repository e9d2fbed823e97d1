// A mission in a real window: its HUD in flight, the boss in view in its fight, the overlay's lines
// on their backings over the arena's fog, its pause menu and settings page, the tutorial's first
// text, a drone shot down with its score line.
#include "_MainPC/RealWindowFixture.h"
#include "support/TempDir.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

// The mission's HUD in flight on the developer level, held at 2000 ms: the fuel arc nearly full,
// the heat arc unlit, the single-mode crosshair, the limit arrows of the narrow corridor, the
// score "0" and "x1". Then, still held, Home (full auto, an ability the save's profile owns) and
// Z pressed and kept down; released, the stream fires on: at 4000 ms the heat arc is partly lit
// and the reticle is locked on the first target post with its marker closed in.
namespace {

const char kHudFlightReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-hud-flight.png";
const char kHudLockonReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-hud-lockon.png";
const char kHudInvertedReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-hud-inverted.png";
const char kBossFightReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-boss-fight.png";

// A save of a windowed 960 x 540 game with one profile past its tutorial that owns full auto.
void write_hud_save(const std::filesystem::path& dir)
{
    write_windowed_save(
        dir, "",
        "    profile\n    {\n        needs_tutorial:b = false\n"
        "        ability\n        {\n            uid:s = \"prim-single\"\n            cur_level:n = 1\n        }\n"
        "        ability\n        {\n            uid:s = \"prim-auto\"\n            cur_level:n = 1\n        }\n"
        "    }\n");
}

// Whether the game's log holds the text within the time.
bool hud_log_shows(const std::filesystem::path& dir, Game& game, const std::string& text, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (game.running() && Clock::now() < end) {
        if (tarnel::test::game_logs(dir).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The held picture compared with its reference (written in update mode once two grabs a second
// apart agree); "" when it matches.
std::string hud_view(Display* d, Window window, const char* reference, const std::filesystem::path& dir,
                     const char* name)
{
    Picture seen, later;
    const auto end = Clock::now() + std::chrono::seconds(60);
    double off = 1.0;
    while (Clock::now() < end) {
        if (!grab(d, window, &seen)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        if (update_mode()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (grab(d, window, &later) && mismatch(later, seen, 2) < 0.0005) {
                if (!write_png(later, reference))
                    return "the reference could not be written";
                std::fprintf(stderr, "wrote %s (%d x %d)\n", reference, later.width, later.height);
                return "";
            }
            continue;
        }
        off = mismatch(seen, read_png(reference), 24);
        if (off <= 0.01)
            return "";
        // Only paces the next grab: the view is held, and a grab that came too early is taken again.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    seen.write_ppm(dir / (std::string(name) + "-seen.ppm"));
    return std::string("the ") + name + " differs (" + std::to_string(off * 100.0) + "% of the pixels off)";
}

// A mission run in a real window from a developer configuration (dev, written beside the hud
// save) and the game's options: started, held at the first hold (its log line held), its window
// found and the view compared with the reference; "" when it matches.
std::string first_held_view(Display* d, Game& game, const std::string& display, const std::filesystem::path& dir,
                            const char* dev, const std::vector<std::string>& args, const char* held,
                            const char* reference, const char* name, Window& window)
{
    write_hud_save(dir);
    std::ofstream(dir / "Vesk-dev.tc") << dev;
    game.test_scene = false;
    game.start(dir, TARNEL_GAME_EXE, display, args);
    if (!hud_log_shows(dir, game, held, int(kHeldNet.count())))
        return std::string("the run never logged \"") + held + "\"";
    if ((window = find_window(d, DefaultRootWindow(d), "Tarnel App")) == 0)
        return "the window never showed";
    return hud_view(d, window, reference, dir, name);
}

// The run's end: its window closed, the game gone, the reason of a failure with the game's output
// (the folder kept for a failure).
void end_held_run(Display* d, Game& game, Window window, const std::filesystem::path& dir, const std::string& why)
{
    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    EXPECT_EQ(why, "") << "pictures and log in " << dir << "\n" << read_text(dir / "out.txt");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

} // namespace

TEST_F(RealWindow, the_mission_hud_shows_the_gauges_the_score_and_the_crosshair_in_flight)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-hud");
    Game game;
    Window window = 0;
    // A developer configuration that flies the default level at once.
    std::string why = first_held_view(d, game, server.display, dir, "vesk { bypass_menu = true no_music = true }\n",
                                      {"--fixed_frame_ms=33", "--hold_at=level--tt-1@2000,4000"}, "holding at 2000 ms",
                                      kHudFlightReference, "hud in flight", window);
    {
        // The keys go (and give the server its repeat back) before the display closes.
        XKeys keys(d);
        if (why.empty() && !keys.available())
            why = "no keys can be sent through the X server";
        LogCursor taken{dir, game.pid};
        if (why.empty() && !(keys.focus(window) && keys.tap_taken(XK_Home, std::ref(taken)) &&
                             keys.change_taken(XK_z, true, std::ref(taken))))
            why = "Home and Z could not be sent";
        if (why.empty() && !hud_log_shows(dir, game, "fire held for the release", 60))
            why = "Z pressed in the hold was not kept";
        if (why.empty() && kill(game.pid, SIGUSR1) != 0)
            why = "the hold could not be released";
        if (why.empty() && !hud_log_shows(dir, game, "holding at 4000 ms", 120))
            why = "the run never held at 4000 ms";
        if (why.empty())
            why = hud_view(d, window, kHudLockonReference, dir, "hud locked on");
        // Y in the hold inverts the steering: "Steering inverted" stands over the flight (the
        // held clock keeps it up).
        if (why.empty() && !keys.tap_taken(XK_y, std::ref(taken)))
            why = "Y could not be sent";
        if (why.empty())
            why = hud_view(d, window, kHudInvertedReference, dir, "hud steering inverted");
    }
    end_held_run(d, game, window, dir, why);
}

// The boss fight of the third level, flown without input from the start of its hold (the level's
// first section, then the two tiles at the fight's heights before the boss's arena, whose floor
// limit lifts the mount there at once), at 100 ms a frame (the fight plays the same at any frame
// time, in a third of the pictures): held at 14000 ms the mount has stopped in front of the boss,
// and Cubex-1 hovers in the middle of the view, in reach of the shots, its bar full at the top of
// the view.
TEST_F(RealWindow, the_boss_shows_in_view_through_its_fight)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-boss");
    Game game;
    Window window = 0;
    const std::string why =
        first_held_view(d, game, server.display, dir,
                        "vesk { bypass_menu = true no_music = true default_level = \"level/level--t2-demo-3.tc\" }\n",
                        {"--fixed_frame_ms=100", "--start_section=7", "--hold_at=level--t2-demo-3@14000"},
                        "holding at 14000 ms", kBossFightReference, "boss fight", window);
    end_held_run(d, game, window, dir, why);
}

// ---- the overlay's lines over the brightest scene of the levels

namespace {

const char kOverlayLinesReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-overlay-lines.png";

// The relative luminance of a pixel's sRGB channels.
double pixel_luminance(const uint8_t* p)
{
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(p[0] / 255.0) + 0.7152 * linear(p[1] / 255.0) + 0.0722 * linear(p[2] / 255.0);
}

// The highest and the mean luminance of a rectangle of the picture.
std::pair<double, double> luminance_in(const Picture& p, int x0, int y0, int x1, int y1)
{
    double high = 0.0, sum = 0.0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) {
            const double l = pixel_luminance(&p.rgb[(size_t(y) * p.width + x) * 3]);
            high = std::max(high, l);
            sum += l;
            ++n;
        }
    return {high, n > 0 ? sum / n : 0.0};
}

// Each overlay line reads at 4.5:1 and more: its text's brightest pixels (the row of the text,
// under its last or first letters) against the brightest of its backing in the strip just above
// the text, where the scene behind is bright; "" when both do.
std::string overlay_lines_check(const Picture& seen)
{
    const int w = seen.width, h = seen.height;
    const double th = 0.03 * h, m = 0.3 * th;
    // The text's row, and the backing's strip above it (half a margin high) to the row's first
    // pixels, above the letters.
    const int row_top = int(h - m - th), row_bottom = int(h - m), strip_top = int(std::ceil(h - 1.5 * m - th));
    const int reach = int(3.0 * th);
    const struct {
        const char* what;
        int x0, x1;
    } lines[] = {{"the mode line", int(w - m) - reach, int(w - m)}, {"the build line", int(m), int(m) + reach}};
    for (const auto& l : lines) {
        const double text = luminance_in(seen, l.x0, row_top, l.x1, row_bottom).first;
        const double backing = luminance_in(seen, l.x0, strip_top, l.x1, row_top + 1).first;
        const double scene = luminance_in(seen, l.x0, int(h - 3.0 * th), l.x1, int(h - 2.0 * th)).second;
        char why[160];
        if ((text + 0.05) / (backing + 0.05) < 4.5) {
            std::snprintf(why, sizeof(why), "%s reads %.2f:1 on its backing", l.what, (text + 0.05) / (backing + 0.05));
            return why;
        }
        if ((text + 0.05) / (scene + 0.05) > 3.0) {
            std::snprintf(why, sizeof(why), "the scene above %s is no bright scene (%.2f:1 against the text)", l.what,
                          (text + 0.05) / (scene + 0.05));
            return why;
        }
    }
    return "";
}

} // namespace

// The third level's arena, flown without input from the start of its hold, at 100 ms a frame: held
// at 9000 ms the mount flies into the arena's fog, the brightest sky the levels show (all share
// one lighting), which lies behind both overlay lines at the bottom and reads some 2.4:1 against
// their texts: each reads at 4.5:1 and more on its own backing.
TEST_F(RealWindow, the_overlay_lines_read_on_their_backings_over_the_brightest_scene_of_the_levels)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-lines");
    Game game;
    Window window = 0;
    std::string why =
        first_held_view(d, game, server.display, dir,
                        "vesk { bypass_menu = true no_music = true default_level = \"level/level--t2-demo-3.tc\" }\n",
                        {"--fixed_frame_ms=100", "--start_section=7", "--hold_at=level--t2-demo-3@9000"},
                        "holding at 9000 ms", kOverlayLinesReference, "overlay lines", window);
    Picture seen;
    if (why.empty() && !grab(d, window, &seen))
        why = "the held view could not be grabbed";
    if (why.empty())
        why = overlay_lines_check(seen);
    end_held_run(d, game, window, dir, why);
}

// ---- the second level's guardian in view through its fight, from the floor limit, the middle and the ceiling

namespace {

const char* const kGuardianReferences[3] = {TARNEL_SOURCE_DIR "/tests/data/e2e/mission-guardian-low.png",
                                            TARNEL_SOURCE_DIR "/tests/data/e2e/mission-guardian-level.png",
                                            TARNEL_SOURCE_DIR "/tests/data/e2e/mission-guardian-high.png"};
// The view's middle, in shares of the client area: clear of the boss bar and the score above, the
// mount below, the score panel and the picture's sides.
constexpr double kViewMiddle[4] = {0.20, 0.10, 0.60, 0.58};

// Where the guardian's brown body shows inside the view's middle (its share of the area's pixels
// and their centre), and how long the boss bar's red fill is (pixels along its row).
struct GuardianSeen {
    int pixels = 0;
    double x = 0.0, y = 0.0;
    int bar = 0;
};
GuardianSeen guardian_seen(const Picture& p)
{
    GuardianSeen g;
    for (int j = int(kViewMiddle[1] * p.height); j < int((kViewMiddle[1] + kViewMiddle[3]) * p.height); ++j)
        for (int i = int(kViewMiddle[0] * p.width); i < int((kViewMiddle[0] + kViewMiddle[2]) * p.width); ++i) {
            const size_t k = (size_t(j) * p.width + i) * 3;
            const int r = p.rgb[k], gr = p.rgb[k + 1], b = p.rgb[k + 2];
            if (r >= 60 && r - gr >= 25 && gr - b >= 15 && b <= 80) {
                ++g.pixels;
                g.x += i;
                g.y += j;
            }
        }
    if (g.pixels > 0) {
        g.x /= double(g.pixels) * p.width;
        g.y /= double(g.pixels) * p.height;
    }
    const int row = int(0.033 * p.height);
    for (int i = 0; i < p.width && row < p.height; ++i) {
        const size_t k = (size_t(row) * p.width + i) * 3;
        if (p.rgb[k] >= 160 && p.rgb[k + 1] <= 80 && p.rgb[k + 2] <= 80)
            ++g.bar;
    }
    return g;
}

} // namespace

// The guardian's fight of the second level from its climb (the level's first section, then the
// fourth), flown by the fight driver: the mount held at the floor limit, then in the middle, then
// at the ceiling, 6 s each from the guardian's landing, sliding toward it and firing in line
// with it, at 160 ms a frame (the fight takes 180 frames to draw, not 880 at 33 ms: the software
// renderer's frames are what this case costs). Held at 18.0 s, 24.3 s and 29.0 s (one moment of
// each height) the guardian's brown body stands inside the view's middle, clear of the bar above
// and the mount below, and the boss bar's fill is shorter each time, as the hits take its hit
// points. Each held view matches its reference.
TEST_F(RealWindow, the_guardian_stands_in_the_view_through_its_fight_from_low_level_and_high)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-guardian");
    Game game;
    Window window = 0;
    const char* const names[3] = {"guardian, mount low", "guardian, mount level", "guardian, mount high"};
    const char* const holds[3] = {"holding at 18000 ms", "holding at 24300 ms", "holding at 29000 ms"};
    std::string why =
        first_held_view(d, game, server.display, dir,
                        "vesk { bypass_menu = true no_music = true default_level = \"level/level--t2-demo-2.tc\" }\n",
                        {"--fixed_frame_ms=160", "--start_section=4", "--fight_at=low,level,high",
                         "--hold_at=level--t2-demo-2@18000,24300,29000"},
                        holds[0], kGuardianReferences[0], names[0], window);
    int bar = 1 << 30;
    for (int i = 0; i < 3 && why.empty(); ++i) {
        if (i > 0) {
            if (kill(game.pid, SIGUSR1) != 0)
                why = "the hold could not be released";
            else if (!hud_log_shows(dir, game, holds[i], int(kHeldNet.count())))
                why = std::string("the run never logged \"") + holds[i] + "\"";
            else
                why = hud_view(d, window, kGuardianReferences[i], dir, names[i]);
        }
        Picture seen;
        if (why.empty() && !grab(d, window, &seen))
            why = "the held view could not be grabbed";
        if (!why.empty())
            break;
        const GuardianSeen g = guardian_seen(seen);
        char figures[160];
        std::snprintf(figures, sizeof(figures), " (%d pixels about %.2f, %.2f; bar %d, before %d)", g.pixels, g.x, g.y,
                      g.bar, bar == (1 << 30) ? -1 : bar);
        if (g.pixels < 300)
            why = std::string("no guardian in the middle of the view, ") + names[i] + figures;
        else if (g.bar <= 0 || g.bar >= bar)
            why = std::string("the boss bar did not fall with the hits, ") + names[i] + figures;
        bar = g.bar;
    }
    end_held_run(d, game, window, dir, why);
}

// ---- the mission's pause menu, its settings page and the tutorial's first text

namespace {

const char kPauseMenuReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-pause-menu.png";
const char kPauseSettingsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-pause-settings.png";
const char kPauseNoticeReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-pause-notice.png";
// The notice's line above the pause menu's box, in shares of the client area.
constexpr double kPauseNoticeLine[4] = {0.0, 0.19, 1.0, 0.09};
const char kTutorialWelcomeReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/tutorial-welcome.png";

// A save with the window of the menu pictures, the music silent, and a developer configuration
// that goes straight into the mission on the level given.
bool write_mission_dev(const std::filesystem::path& dir, const char* level, int mode)
{
    write_windowed_save(dir, "        audio\n        {\n            music_volume:n = 0\n        }\n");
    std::ofstream(dir / "Vesk-dev.tc") << "vesk { bypass_menu = true no_music = true default_mode = " << mode
                                       << " default_level = \"" << level << "\" }\n";
    return true;
}

// Keys one after the other, once the held view is up: each press and each release in a frame of
// its own (the run's fixed frames say which frame took each), so that the game UI, which compares
// the keys of one frame with the frame before, sees it pressed and then released.
View mission_view(const char* name, const char* reference, std::function<Picture(int, int)> make,
                  std::vector<KeySym> keys, std::function<std::string(const std::string&)> logged)
{
    View v{name, std::move(make), 24, 0.01, nullptr, false, reference};
    v.logged = std::move(logged);
    if (!keys.empty())
        v.act = [keys](Controls& game) { return game.tap(keys); };
    return v;
}

// The tutorial's prompt pulses and comes after half a second of game time, however fast the
// frames go: its line is left out of both tutorial views, which compare the text above it and the
// dark page with the one reference, and the prompt view counts the prompt's pixels there.
constexpr double kPromptBand[2] = {0.21, 0.16}; // top and height, shares of the client height

std::function<Picture(int, int)> tutorial_reference(const char* path)
{
    return [path](int, int) {
        Picture p = read_png(path);
        if (p.width > 0)
            p.ignore(0, int(p.height * kPromptBand[0]), p.width, int(p.height * kPromptBand[1]));
        return p;
    };
}

std::string prompt_check(const Picture& seen)
{
    int bright = 0;
    const int top = int(seen.height * kPromptBand[0]), bottom = int(seen.height * (kPromptBand[0] + kPromptBand[1]));
    for (int y = top; y < bottom; ++y)
        for (int x = seen.width / 5; x < seen.width * 4 / 5; ++x) {
            const uint8_t* c = &seen.rgb[(size_t(y) * seen.width + x) * 3];
            bright += std::max({c[0], c[1], c[2]}) > 110 ? 1 : 0;
        }
    return bright >= 150 ? "" : "no prompt below the text (" + std::to_string(bright) + " pixels)";
}

} // namespace

// The developer level held at 2000 ms: Q shows the pause menu over the frozen view with Resume
// selected (Escape would end the run: the developer set-up bypasses the menus); Down, Down, Enter
// its settings page with the volume bars; Escape back to the menu, and Y there shows "Steering
// inverted" above the menu's box. The tutorial at its start: "Welcome to Training!" on the dark
// page, half a second of game time later the prompt.
TEST_F(RealWindow, the_mission_shows_its_pause_menu_its_settings_page_and_the_tutorial_text)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    auto file = [](const char* path) { return [path](int, int) { return read_png(path); }; };
    auto held = [](const std::string& log) { return logged_lines(log, {"holding at 2000 ms"}); };
    View frozen = mission_view("held mission", nullptr, anything, {}, held);
    // Escape back to the menu, Y: the steering inverted, and the menu says so above its box. The
    // notice's line is compared closer than the whole picture (its pixels alone stay within the
    // picture's tolerance).
    View notice = mission_view("pause menu notice", kPauseNoticeReference, file(kPauseNoticeReference),
                               {XK_Escape, XK_y}, nullptr);
    notice.check = [](const Picture& seen) -> std::string {
        if (update_mode())
            return "";
        const Picture reference = read_png(kPauseNoticeReference);
        if (reference.width != seen.width || reference.height != seen.height)
            return "no reference of the window's size";
        const int n = changed_pixels(seen, reference, kPauseNoticeLine, 24);
        return n <= 20 ? ""
                       : "the line above the menu is not the reference's (" + std::to_string(n) + " pixels differ)";
    };
    Scenario pause = {
        "pause menu",
        nullptr,
        [](const std::filesystem::path& dir) { return write_mission_dev(dir, "level/level--tt-1.tc", 0); },
        {frozen,
         mission_view("pause menu", kPauseMenuReference, file(kPauseMenuReference), {XK_q},
                      [](const std::string& log) { return logged_lines(log, {"level paused"}); }),
         mission_view("pause settings", kPauseSettingsReference, file(kPauseSettingsReference),
                      {XK_Down, XK_Down, XK_Return}, nullptr),
         notice},
        // Steps of 50 ms reach the hold in 40 frames: the views wait 30 s at most.
        {"--fixed_frame_ms=50", "--hold_at=level--tt-1@2000"}};
    pause.own_stages = true;
    run_scenario(d, server.display, pause);

    View prompt = mission_view("tutorial prompt", nullptr, tutorial_reference(kTutorialWelcomeReference), {}, nullptr);
    prompt.check = prompt_check;
    Scenario tutorial = {
        "tutorial text",
        nullptr,
        [](const std::filesystem::path& dir) { return write_mission_dev(dir, "level/level--q1-tutor.tc", 2); },
        {mission_view("tutorial welcome", kTutorialWelcomeReference, tutorial_reference(kTutorialWelcomeReference), {},
                      [](const std::string& log) { return logged_lines(log, {"level paused"}); }),
         prompt},
        {"--fixed_frame_ms=16"}};
    tutorial.own_stages = true;
    run_scenario(d, server.display, tutorial);
}

// ---- a click dismisses a tutorial text

namespace {

// The log holds the line at least that many times.
std::string logged_times(const std::string& log, const char* line, int times)
{
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++n;
    return n >= times ? std::string() : "\"" + std::string(line) + "\" " + std::to_string(n) + " times in the log";
}

// A click of the mouse button (0: none) at the window's centre once the texts before it waited
// for the player (their prompt up, as the log says), and what the log then holds: the run
// paused and resumed that many times, that many texts waiting.
View click_view(const char* name, unsigned button, int resumed, int waiting)
{
    View v = mission_view(name, nullptr, anything, {}, [resumed, waiting](const std::string& log) {
        const std::string why = logged_times(log, "level resumed", resumed);
        return why.empty() ? logged_times(log, "waits for the player", waiting) : why;
    });
    if (button != 0)
        v.act = [button](Controls& game) {
            return game.keys.focus(game.window) && game.keys.click(game.window, button);
        };
    return v;
}

} // namespace

// The tutorial at its start, in a focused window: once "Welcome to Training!" asks for a key, a
// left click at the window's centre takes it away (the run resumes) and the movement text comes;
// once that one asks for a key, a right click takes it away too.
TEST_F(RealWindow, a_click_dismisses_the_tutorial_text)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    Scenario tutorial = {
        "tutorial clicks",
        nullptr,
        [](const std::filesystem::path& dir) { return write_mission_dev(dir, "level/level--q1-tutor.tc", 2); },
        {click_view("welcome prompt", 0, 0, 1), click_view("movement prompt after a left click", 1, 1, 2),
         click_view("run resumed after a right click", 3, 2, 2)},
        {"--fixed_frame_ms=16"}};
    tutorial.own_stages = true;
    run_scenario(d, server.display, tutorial);
}

// ---- a drone shot down on the play test level: blue in its vanish, its explosion, the kill's score line

namespace {

const char kDroneVanishReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-drone-vanish.png";
// The second hold: the drone, downed by the stream's fourth shot at 495 ms, has just begun its
// one-second fade (the mine further on bursts at 627 ms and would fill the view).
constexpr int kDroneVanishMs = 550;

// The menu pictures' save with a profile that owns the automatic mode: Z held down streams shots.
bool write_vanish_save(const std::filesystem::path& dir)
{
    write_mission_dev(dir, "level/level--t2-test1.tc", 0);
    const std::filesystem::path path = dir / "data" / "hollow-skyline" / "savedata.tc";
    std::string save = read_text(path);
    const size_t end = save.rfind('}');
    if (end == std::string::npos)
        return false;
    save.insert(
        end, "    profile\n    {\n        name:s = \"Pilot\"\n"
             "        ability\n        {\n            uid:s = \"prim-single\"\n            cur_level:n = 1\n        }\n"
             "        ability\n        {\n            uid:s = \"prim-auto\"\n            cur_level:n = 1\n        }\n"
             "    }\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << save;
    return true;
}

// Pixels of the blue glow (blue above red and green by far) in the middle of the view, where the
// drone fades; the corridor's blue walls lie outside the box.
int vanish_glow_pixels(const Picture& p)
{
    int n = 0;
    for (int y = int(p.height * 0.40); y < int(p.height * 0.62); ++y)
        for (int x = int(p.width * 0.40); x < int(p.width * 0.56); ++x) {
            const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
            n += c[2] > c[0] + 40 && c[2] > c[1] + 15 ? 1 : 0;
        }
    return n;
}

} // namespace

// The play test level held at 100 ms: 3 selects the automatic mode, Z goes down through the X
// server and stays down, the hold is released. The stream downs the drone ahead; at the second
// hold it glows blue as it vanishes inside its explosion (some 3,300 blue pixels in the middle of
// the view at 960 x 540, some 500 before), and the HUD shows the kill's score lines ("Anti-AirCraft
// 5'000", "Long Shot 100").
TEST_F(RealWindow, a_drone_shot_down_vanishes_in_blue_with_its_explosion_and_its_score_line)
{
    auto keys = std::make_unique<XKeys>(d);
    if (!keys->available()) {
        keys.reset();
        GTEST_SKIP() << kNoXTest;
    }
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-vanish");
    ASSERT_TRUE(write_vanish_save(dir));
    Game game;
    game.test_scene = false;
    game.start(dir, TARNEL_GAME_EXE, server.display,
               {"--fixed_frame_ms=33", "--hold_at=level--t2-test1@100," + std::to_string(kDroneVanishMs)});
    Window window = 0;
    std::string why;
    if (!hud_log_shows(dir, game, "holding at 100 ms", 300))
        why = "the run never held at 100 ms";
    if (why.empty() && (window = find_window(d, DefaultRootWindow(d), "Tarnel App")) == 0)
        why = "the window never showed";
    // Each change of a key in a frame of its own (the run's fixed frames say which took it).
    LogCursor taken{dir, game.pid};
    if (why.empty() && !(keys->focus(window) && keys->tap_taken(XK_3, std::ref(taken))))
        why = "3 could not be pressed";
    if (why.empty() && !keys->change_taken(XK_z, true, std::ref(taken)))
        why = "Z could not be pressed";
    // The game says when it has taken the fire for the release: the shot leaves at the hold's
    // own time.
    if (why.empty() && !hud_log_shows(dir, game, "fire held for the release", 60))
        why = "the fire was not held for the release";
    if (why.empty() && kill(game.pid, SIGUSR1) != 0)
        why = "the hold could not be released";
    if (why.empty() && !hud_log_shows(dir, game, "holding at " + std::to_string(kDroneVanishMs) + " ms", 300))
        why = "the run never held at the second time";
    if (why.empty() && tarnel::test::game_logs(dir).find("score +5000 : Anti-Air") == std::string::npos)
        why = "no kill of the drone was scored";
    if (why.empty())
        why = hud_view(d, window, kDroneVanishReference, dir, "drone vanish");
    Picture held;
    if (why.empty() && grab(d, window, &held) && vanish_glow_pixels(held) < 1500) {
        held.write_ppm(dir / "drone-vanish-seen.ppm");
        why = "no blue glow where the drone fades (" + std::to_string(vanish_glow_pixels(held)) + " pixels)";
    }
    if (window != 0)
        keys->release(XK_z);
    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    keys.reset();
    EXPECT_EQ(why, "") << "pictures and log in " << dir << "\n" << read_text(dir / "out.txt");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

#endif // TARNEL_HAVE_X11
