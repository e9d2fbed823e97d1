// What the first campaign level looks like in a real window: its pickups, the tiles' beacon and the
// mine on the held scene, the mount from behind at three points of the level, a fuel drop 2 s
// ahead in the second level, the pause menu over the flight with every effect off, the HUD's score
// lines at 1280 x 720 and 1920 x 1080, and the tutorial's fire hint.
#include "_MainPC/RealWindowFixture.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tarnel::test::real_window;

namespace {

const char kLookPickups[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-pickups.png";
const char kLookMount[3][80] = {TARNEL_SOURCE_DIR "/tests/data/e2e/look-mount-a.png",
                                TARNEL_SOURCE_DIR "/tests/data/e2e/look-mount-b.png",
                                TARNEL_SOURCE_DIR "/tests/data/e2e/look-mount-c.png"};
const char kLookPause[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-pause-effects-off.png";
const char kLookEffectsOff[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-flight-effects-off.png";
const char kLookScore[2][80] = {TARNEL_SOURCE_DIR "/tests/data/e2e/look-score-1280.png",
                                TARNEL_SOURCE_DIR "/tests/data/e2e/look-score-1920.png"};
const char kLookFireHint[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-tutorial-fire-hint.png";
const char kLookTutorialGoal[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-tutorial-goal.png";
const char kLookTutorialKeys[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-tutorial-keys.png";
const char kLookTutorialShootGoal[] = TARNEL_SOURCE_DIR "/tests/data/e2e/look-tutorial-shoot-goal.png";

// The pixels of a box (shares of the picture) that pass the test.
int count_in(const Picture& p, const double r[4], const std::function<bool(int, int, int)>& test)
{
    int n = 0;
    for (int j = int(r[1] * p.height); j < std::min(int((r[1] + r[3]) * p.height), p.height); ++j)
        for (int i = int(r[0] * p.width); i < std::min(int((r[0] + r[2]) * p.width), p.width); ++i) {
            const uint8_t* c = &p.rgb[(size_t(j) * p.width + i) * 3];
            n += test(c[0], c[1], c[2]) ? 1 : 0;
        }
    return n;
}

// The colours the look checks, by how far a channel stands above the others (the scene's fog and
// the tonemap soften every colour): the fuel's blue, the crystal's and the lamp's amber, the
// chip's and the mount's greens, the mount's orange head and tail (redder than the pillars'
// yellow), the mine's rust red.
bool amber(int r, int g, int b)
{
    return r - b > 25 && g - b > 10;
}
bool greenish(int r, int g, int b)
{
    return g - std::max(r, b) > 12;
}
bool mount_green(int r, int g, int b)
{
    return g - std::max(r, b) > 30;
}
bool orange(int r, int g, int b)
{
    return r - g > 20 && r - b > 50;
}
bool rust(int r, int g, int b)
{
    return r - std::max(g, b) > 40;
}

// A held view against its reference, with the checks of the picture and of the log.
View look_view(const char* name, const char* reference, std::function<bool(Controls&)> act,
               std::function<std::string(const Picture&)> check, std::function<std::string(const std::string&)> logged,
               bool held)
{
    return {name,
            [reference](int, int) { return read_png(reference); },
            24,
            0.01,
            std::move(check),
            held,
            reference,
            std::move(act),
            std::move(logged)};
}

// A save of a windowed game of that size with one profile past its tutorial (owning the automatic
// mode when asked), its video settings with the further lines given.
void write_look_save(const std::filesystem::path& dir, int w, int h, const char* video = "", bool full_auto = false)
{
    const char* abilities = full_auto ? "        ability\n        {\n            uid:s = \"prim-single\"\n"
                                        "            cur_level:n = 1\n        }\n        ability\n        {\n"
                                        "            uid:s = \"prim-auto\"\n            cur_level:n = 1\n        }\n"
                                      : "";
    std::filesystem::create_directories(dir / "data" / "hollow-skyline");
    std::ofstream(dir / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        need_language_select:b = false\n        audio\n        {\n            music_volume:n = 0\n"
           "        }\n        video\n        {\n            fullscreen:b = false\n            window_width:n = "
        << w << "\n            window_height:n = " << h << "\n"
        << video
        << "        }\n    }\n    profile\n    {\n        name:s = \"Pilot\"\n        needs_tutorial:b = false\n"
        << abilities << "    }\n}\n";
}

// The developer set-up that flies the level in the mode at once, without the menus (at the
// difficulty given, else the profile's).
void write_look_dev(const std::filesystem::path& dir, const char* level, int mode, int difficulty = -1)
{
    std::ofstream dev(dir / "Vesk-dev.tc");
    dev << "vesk { bypass_menu = true no_music = true default_mode = " << mode << " default_level = \"" << level
        << "\"";
    if (difficulty >= 0)
        dev << " default_diffivulty = " << difficulty;
    dev << " }\n";
}

std::function<std::string(const std::string&)> logs(std::initializer_list<const char*> lines)
{
    std::vector<std::string> kept(lines.begin(), lines.end());
    return [kept](const std::string& log) {
        for (const std::string& l : kept)
            if (log.find(l) == std::string::npos)
                return "no \"" + l + "\" in the log";
        return std::string();
    };
}

} // namespace

// ---- the pickups, the beacon and the mine

namespace {

// Where each stands on the held scene, in shares of the client area.
constexpr double kBeaconBox[4] = {0.35, 0.31, 0.04, 0.08};
constexpr double kFuelBox[4] = {0.39, 0.30, 0.12, 0.12};
constexpr double kCrystalBox[4] = {0.515, 0.33, 0.05, 0.11};
constexpr double kChipBox[4] = {0.585, 0.35, 0.055, 0.07};
constexpr double kMineBox[4] = {0.66, 0.32, 0.18, 0.30};

std::string pickups_check(const Picture& seen)
{
    struct Probe {
        const char* what;
        const double* box;
        bool (*colour)(int, int, int);
        int least;
    };
    const Probe probes[] = {{"the beacon's amber lamp", kBeaconBox, amber, 300},
                            {"the two amber drops of fuel", kFuelBox, amber, 800},
                            {"the amber crystal", kCrystalBox, amber, 400},
                            {"the green chip", kChipBox, greenish, 300},
                            {"the rust-red spiked mine", kMineBox, rust, 2000}};
    for (const Probe& p : probes)
        if (const int n = count_in(seen, p.box, p.colour); n < p.least)
            return std::string("no ") + p.what + " to be seen (" + std::to_string(n) + " pixels)";
    return "";
}

} // namespace

// The level's pickups spawned on the held scene in a row above the boxes (the small and the tiny
// fuel, the material's crystal, the chip), the beacon each tile stands at its entrance left of
// them and the spiked mine right of the blue box (the level's mines hover 25 m up: the scene's
// mine, the same mesh, hovers in view): each draws a shape of its own colour with its glow.
TEST_F(RealWindow, the_levels_pickups_the_beacon_and_the_mine_show_as_shapes_of_their_own)
{
    Picture plain;
    View look = look_view(
        "pickups, beacon and mine", kLookPickups,
        [](Controls& game) {
            for (const char* line : {"g-spawn \"FuelSmall\" -3 3.2 2", "g-spawn \"FuelTiny\" -1.5 3.2 2",
                                     "g-spawn \"PickupMaterial\" 0 3.2 2", "g-spawn \"PickupChip\" 1.5 3.2 2",
                                     "g-spawn \"track-beacon\" -4.5 3.2 2", "g-spawn \"test-mine\" 3 0 6", "g-steps 8"})
                if (!game.type(line))
                    return false;
            return true;
        },
        pickups_check, logs({"spawned \"PickupChip\" at 1.5 3.2 2", "holding after 38 fixed steps"}), true);
    // The held step draws the same picture on every run, whatever the load: its sparks, the tube
    // and the mine's turn are those of step 38, so a fifth of a percent is enough.
    look.max_mismatch = 0.002;
    run_held_scene("the level's pickups", {scene_before("test scene before the pickups", &plain), look});
}

// ---- the mount in the first campaign level

namespace {

// The lower middle of the picture, where the chase camera keeps the mount.
constexpr double kMountArea[4] = {0.25, 0.45, 0.50, 0.50};

std::string mount_check(const Picture& seen)
{
    const int green = count_in(seen, kMountArea, mount_green), tail = count_in(seen, kMountArea, orange);
    if (green < 1500)
        return "the mount's green body and wings do not show (" + std::to_string(green) + " pixels)";
    if (tail < 300)
        return "the mount's orange tail does not show (" + std::to_string(tail) + " pixels)";
    return "";
}

} // namespace

// The first campaign level flown without a key, held at 2, 3.5 and 5 s (100 ms frames: a busy
// machine reaches each hold within a view's wait; the holds released one after the other): the
// mount from behind above the floor at every point, its green body and light wings and the
// orange tail fin, over the ramps' risen floor as over the first one.
TEST_F(RealWindow, the_mount_flies_in_view_at_three_points_of_the_first_campaign_level)
{
    const char* const held[3] = {"holding at 2000 ms", "holding at 3500 ms", "holding at 5000 ms"};
    std::vector<View> views;
    for (int i = 0; i < 3; ++i) {
        std::function<bool(Controls&)> release = nullptr;
        if (i > 0)
            release = [](Controls& game) { return game.release_hold(); };
        views.push_back(look_view(i == 0   ? "mount at 2 s"
                                  : i == 1 ? "mount at 3.5 s"
                                           : "mount at 5 s",
                                  kLookMount[i], release, mount_check, logs({held[i]}), true));
        // The held frame is the same picture on every run and build: a fifth of a percent.
        views.back().max_mismatch = 0.002;
    }
    Scenario flight = {"the mount in the first campaign level",
                       nullptr,
                       [](const std::filesystem::path& dir) {
                           write_look_save(dir, 960, 540);
                           write_look_dev(dir, "level/level--t2-demo-1.tc", 0);
                           return true;
                       },
                       views,
                       {"--fixed_frame_ms=100", "--hold_at=level--t2-demo-1@2000,3500,5000"}};
    flight.own_stages = true;
    run_scenario(d, server.display, flight);
}

// ---- a fuel drop 2 s of flight ahead

namespace {

// The second campaign level at Rookie held as its run starts: the first drop of its fuel's lead
// lies 33 ahead of the mount (2 s of its flight at 16 a second), the second drop above and beyond
// it; round them the corridor above the mount, short of the HUD's score column. In shares of the
// client area.
constexpr double kFirstDropBox[4] = {0.46, 0.41, 0.10, 0.07};
constexpr double kLeadBox[4] = {0.46, 0.35, 0.10, 0.13};
constexpr double kCorridorBox[4] = {0.20, 0.10, 0.58, 0.50};

// The drop's amber as the screen shows it: a hue of 25 to 45 degrees (the pillars' yellow lies at
// 50 and over), saturated (a pale grey dot is not), no darker than the fogged floor's brightest grey.
bool fuel_amber(int r, int g, int b)
{
    const int top = std::max({r, g, b}), low = std::min({r, g, b});
    if (top != r || top < 77 || (top - low) * 10 < top * 6)
        return false;
    return 60 * (g - b) >= 25 * (top - low) && 60 * (g - b) <= 45 * (top - low);
}

std::string fuel_drop_check(const Picture& seen)
{
    int brightest = 0;
    for (int j = int(kFirstDropBox[1] * seen.height); j < int((kFirstDropBox[1] + kFirstDropBox[3]) * seen.height); ++j)
        for (int i = int(kFirstDropBox[0] * seen.width); i < int((kFirstDropBox[0] + kFirstDropBox[2]) * seen.width);
             ++i) {
            const uint8_t* c = &seen.rgb[(size_t(j) * seen.width + i) * 3];
            if (fuel_amber(c[0], c[1], c[2]))
                brightest = std::max<int>(brightest, c[0]);
        }
    if (const int n = count_in(seen, kFirstDropBox, fuel_amber); n < 50)
        return "the drop 2 s ahead shows " + std::to_string(n) + " amber pixels, not the 50 of a drop";
    if (brightest < 100)
        return "the drop 2 s ahead is a dull amber (red " + std::to_string(brightest) + ")";
    const int elsewhere = count_in(seen, kCorridorBox, fuel_amber) - count_in(seen, kLeadBox, fuel_amber);
    if (elsewhere > 10)
        return "the drop's amber shows elsewhere too (" + std::to_string(elsewhere) + " pixels)";
    return "";
}

} // namespace

// With a fresh profile's effects on this renderer, a fuel drop 2 s of flight ahead reads as fuel:
// a drop of at least 50 pixels of a saturated amber as bright as the scene's lights, a colour
// nothing else in the corridor has (drawn additive over the bright fog, the drop was a pale grey
// dot there, and its amber showed only once it was under the mount).
TEST_F(RealWindow, a_fuel_drop_two_seconds_ahead_shows_amber_against_the_fog)
{
    View look = look_view("fuel 2 s ahead", nullptr, nullptr, fuel_drop_check, logs({"holding at 100 ms"}), true);
    look.reference = anything;
    Scenario flight = {"a fuel drop ahead in the second campaign level",
                       nullptr,
                       [](const std::filesystem::path& dir) {
                           write_look_save(dir, 960, 540);
                           write_look_dev(dir, "level/level--t2-demo-2.tc", 0, 0);
                           return true;
                       },
                       {look},
                       {"--fixed_frame_ms=100", "--hold_at=level--t2-demo-2@100"}};
    flight.own_stages = true;
    run_scenario(d, server.display, flight);
}

// ---- the pause menu with every effect off

namespace {

// The largest step of the mean brightness between neighbouring columns 40 either side of the
// middle, the middle column's own step against it, in rows from j0 to j1: a pass that covers half
// the screen leaves a step at the middle far above the scene's own.
struct SeamStep {
    double step = 0.0, around = 0.0;
};
SeamStep seam_step(const Picture& seen, int j0, int j1)
{
    const int mid = seen.width / 2;
    double mean[82];
    for (int i = mid - 40; i <= mid + 41; ++i) {
        double sum = 0;
        for (int j = j0; j < j1; ++j) {
            const uint8_t* c = &seen.rgb[(size_t(j) * seen.width + i) * 3];
            sum += c[0] + c[1] + c[2];
        }
        mean[i - (mid - 40)] = sum / (3.0 * (j1 - j0));
    }
    SeamStep s;
    for (int k = 0; k < 81; ++k) {
        const double d = std::abs(mean[k + 1] - mean[k]);
        if (std::abs(k - 40) > 2)
            s.around = std::max(s.around, d);
        else if (k - 40 < 2)
            s.step = std::max(s.step, d);
    }
    return s;
}

// Over the whole height, where the menu's centred labels step too, and over the band above the
// menu, where only the dimmed flight shows (0.11 at the middle against up to 0.13 beside it at
// 1280 x 720, as at 1920 x 1080 and after a resize).
std::string no_seam_check(const Picture& seen)
{
    if (seen.width < 100 || seen.height < 10)
        return "no picture";
    const SeamStep whole = seam_step(seen, 0, seen.height), above = seam_step(seen, 0, int(0.28 * seen.height));
    if (whole.step > std::max(1.5, 2.0 * whole.around) || above.step > std::max(0.75, 3.0 * above.around))
        return "a brightness seam down the middle (step " + std::to_string(whole.step) + " against " +
               std::to_string(whole.around) + " beside it, above the menu " + std::to_string(above.step) + " against " +
               std::to_string(above.around) + ")";
    return "";
}

// The floor on either side of the track's centre, below the mount: the mean of a block of it
// left of the middle against the same block right of it (the track is lit alike on both sides).
std::string floor_even_check(const Picture& seen)
{
    if (seen.width < 100 || seen.height < 10)
        return "no picture";
    auto mean = [&](int x0, int x1) {
        double sum = 0;
        int n = 0;
        for (int j = int(0.86 * seen.height); j < int(0.95 * seen.height); ++j)
            for (int i = x0; i < x1; ++i, ++n) {
                const uint8_t* c = &seen.rgb[(size_t(j) * seen.width + i) * 3];
                sum += c[0] + c[1] + c[2];
            }
        return n > 0 ? sum / (3.0 * n) : 0.0;
    };
    const int mid = seen.width / 2, w = seen.width / 8;
    const double left = mean(mid - w - 20, mid - 20), right = mean(mid + 20, mid + w + 20);
    if (std::abs(left - right) > 3.0)
        return "the floor is brighter on one side of the track's centre (" + std::to_string(left) + " left, " +
               std::to_string(right) + " right)";
    return "";
}

} // namespace

// Shadows, ambient occlusion and the motion blur off in a 1280 x 720 window: the first campaign
// level held at 2 s shows the floor lit alike on both sides of the track, in flight and under the
// pause menu, which dims the frozen flight evenly from edge to edge.
TEST_F(RealWindow, the_pause_menu_over_the_flight_with_every_effect_off_has_no_seam)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    Scenario pause = {
        "the pause menu with every effect off",
        nullptr,
        [](const std::filesystem::path& dir) {
            write_look_save(dir, 1280, 720,
                            "            shadows_quality:n = 0\n            ssao_quality:n = 0\n"
                            "            sblur_quality:n = 0\n");
            write_look_dev(dir, "level/level--t2-demo-1.tc", 0);
            return true;
        },
        {look_view("flight with every effect off", kLookEffectsOff, nullptr, floor_even_check,
                   logs({"holding at 2000 ms", "applying sblur-quality 0"}), true),
         look_view(
             "pause menu with every effect off", kLookPause, [](Controls& game) { return game.tap({XK_q}); },
             [](const Picture& seen) {
                 const std::string why = no_seam_check(seen);
                 return why.empty() ? floor_even_check(seen) : why;
             },
             logs({"level paused"}), true)},
        {"--fixed_frame_ms=100", "--hold_at=level--t2-demo-1@2000"}};
    pause.own_stages = true;
    // Both are held frames, the same picture on every run and build: a fifth of a percent.
    for (View& v : pause.views)
        v.max_mismatch = 0.002;
    run_scenario(d, server.display, pause);
}

// ---- the HUD's score lines at two sizes

namespace {

// The score column's texts end before the value column (0.155 of the height wide, 0.03 from the
// right edge): in the column's rows no text pixel lies in the strip just inside the column's
// edge, the free room left of the short values ("5'000", "100") that a text running on would fill.
std::string score_lines_check(const Picture& seen)
{
    const double h = seen.height, w = seen.width;
    const double column = (w - 0.03 * h - 0.155 * h) / w;
    const double strip[4] = {column + 2.0 / w, 0.20, 0.015 * h / w, 0.40};
    const int n = count_in(seen, strip, [](int r, int g, int b) { return std::max({r, g, b}) > 170; });
    if (n > 4)
        return "a score line's text runs into its value (" + std::to_string(n) + " pixels at the value column)";
    // The lines are there: the values' digits right of the strip.
    const double values[4] = {column + 0.04 * h / w, 0.14, 0.11 * h / w, 0.46};
    if (count_in(seen, values, [](int r, int g, int b) { return std::max({r, g, b}) > 170; }) < 60)
        return "no score lines to be seen";
    return "";
}

} // namespace

// The play test level in windows of 1280 x 720 and 1920 x 1080 (a screen of its own, larger than
// the fixture's), held at 100 ms: 3 selects the automatic mode, Z goes down and stays down, the
// hold is released; the stream downs the drone ahead, and at 550 ms the score column lists the
// kill ("Anti-AirCraft 5'000", "Long Shot 100"): every text ends before its value.
TEST(RealWindowLook, the_hud_score_lines_keep_their_texts_clear_of_their_values_at_two_sizes)
{
    XServer server("2048x1200x24");
    if (!server.start())
        GTEST_SKIP() << "no Xvfb on this machine";
    Display* d = XOpenDisplay(server.display.c_str());
    if (d == nullptr)
        GTEST_SKIP() << "the X server takes no client";
    if (!XKeys(d).available()) {
        XCloseDisplay(d);
        GTEST_SKIP() << kNoXTest;
    }
    XSetErrorHandler(x_ignore_errors);
    using Prepare = bool (*)(const std::filesystem::path&);
    const Prepare prepare[2] = {[](const std::filesystem::path& dir) {
                                    write_look_save(dir, 1280, 720, "", true);
                                    write_look_dev(dir, "level/level--t2-test1.tc", 0);
                                    return true;
                                },
                                [](const std::filesystem::path& dir) {
                                    write_look_save(dir, 1920, 1080, "", true);
                                    write_look_dev(dir, "level/level--t2-test1.tc", 0);
                                    return true;
                                }};
    const char* const names[2] = {"score lines at 1280 x 720", "score lines at 1920 x 1080"};
    for (int k = 0; k < 2; ++k) {
        // Both held views wait for their hold's frame however slowly a busy machine draws the
        // large window with every effect.
        View held = look_view("held at 100 ms", nullptr, nullptr, nullptr, logs({"holding at 100 ms"}), true);
        held.reference = anything;
        const View lines = look_view(
            names[k], kLookScore[k],
            [](Controls& game) {
                // Each change lasts frames of its own, counted in the game's log, however slowly
                // the sanitized game draws; the fire key is down when the hold ends.
                auto& taken = game.taken;
                return game.keys.focus(game.window) && game.keys.change_taken(XK_3, true, std::ref(taken), 8) &&
                       game.keys.change_taken(XK_3, false, std::ref(taken), 8) &&
                       game.keys.change_taken(XK_z, true, std::ref(taken), 8) && game.release_hold();
            },
            score_lines_check, logs({"holding at 550 ms", "score +5000 : Anti-Air"}), true);
        Scenario score = {
            names[k], nullptr, prepare[k], {held, lines}, {"--fixed_frame_ms=33", "--hold_at=level--t2-test1@100,550"}};
        score.own_stages = true;
        run_scenario(d, server.display, score);
    }
    XCloseDisplay(d);
}

// ---- the tutorial's fire hint

namespace {

// A tutorial text's first line, in the middle under a gap of 0.1 (light grey on the dark page);
// the line asking for a key under the text's one or two lines, in the prompt's light blue and
// pulsing, clear of the fuel gauge's light blue arc right of the middle.
constexpr double kFirstTextLine[4] = {0.25, 0.10, 0.50, 0.12};
constexpr double kContinueLines[4] = {0.33, 0.22, 0.34, 0.26};

bool text_grey(int r, int g, int b)
{
    return std::min({r, g, b}) > 150 && std::max({r, g, b}) - std::min({r, g, b}) < 30;
}
// The prompt's light blue on the dark page at any point of its pulse (the text's grey is no blue).
bool prompt_blue(int r, int g, int b)
{
    return b > 180 && b >= r + 40 && g > 120;
}

std::string text_waits_for_a_key(const Picture& seen)
{
    if (const int n = count_in(seen, kFirstTextLine, text_grey); n < 100)
        return "no tutorial text (" + std::to_string(n) + " text pixels)";
    const int n = count_in(seen, kContinueLines, prompt_blue);
    return n >= 200 ? "" : "no line asking for a key under the text (" + std::to_string(n) + " blue pixels)";
}

// The goal's lines at the top (grey on their dark backing), and the middle of the view, where the
// tokens come, not darkened by the backing (a backing over it leaves it near black).
constexpr double kGoalLines[4] = {0.36, 0.11, 0.28, 0.10};
constexpr double kGoalClear[4] = {0.25, 0.35, 0.50, 0.30};

bool goal_grey(int r, int g, int b)
{
    return std::min({r, g, b}) > 75 && std::max({r, g, b}) - std::min({r, g, b}) < 25;
}

std::string goal_shown(const Picture& seen)
{
    if (const int n = count_in(seen, kGoalLines, goal_grey); n < 100)
        return "no goal at the top (" + std::to_string(n) + " text pixels)";
    double sum = 0;
    int n = 0;
    for (int j = int(kGoalClear[1] * seen.height); j < int((kGoalClear[1] + kGoalClear[3]) * seen.height); ++j)
        for (int i = int(kGoalClear[0] * seen.width); i < int((kGoalClear[0] + kGoalClear[2]) * seen.width); ++i, ++n) {
            const uint8_t* c = &seen.rgb[(size_t(j) * seen.width + i) * 3];
            sum += c[0] + c[1] + c[2];
        }
    const double mean = n > 0 ? sum / (3.0 * n) : 0.0;
    return mean > 35.0 ? "" : "the middle of the view is dark under the goal (mean " + std::to_string(mean) + ")";
}

// The log holds the line at least that many times.
std::function<std::string(const std::string&)> logged_times(const char* line, int times)
{
    return [line, times](const std::string& log) {
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n >= times ? std::string() : "\"" + std::string(line) + "\" " + std::to_string(n) + " times in the log";
    };
}

// A tutorial text that names keys, once it waits for a key (the run paused for the paused-th
// time): its lines are held closer than the whole picture, as another key's name changes too few
// pixels of the window to tell. The line under them pulses: the reference leaves its band out,
// and the update mode writes the picture that shows (the run is paused, nothing else moves) once
// the line is up.
View key_text_view(const char* name, const char* file, std::function<bool(Controls&)> act, int lines, int paused)
{
    const double text[4] = {kFirstTextLine[0], kFirstTextLine[1], kFirstTextLine[2], kFirstTextLine[3] * lines};
    const double band[4] = {0.0, kFirstTextLine[1] + kFirstTextLine[3] * lines - 0.01, 1.0, 0.16};
    const Picture reference = update_mode() ? Picture() : read_png(file);
    View view = look_view(
        name, nullptr, std::move(act),
        [reference, file, text](const Picture& seen) {
            std::string why = text_waits_for_a_key(seen);
            if (why.empty() && update_mode() && !write_png(seen, file))
                why = "the reference could not be written";
            if (why.empty() && !update_mode()) {
                if (reference.width != seen.width || reference.height != seen.height)
                    return std::string("no reference of the window's size");
                if (const int n = changed_pixels(seen, reference, text, 24); n > 20)
                    why = "the text's lines are not the reference's (" + std::to_string(n) + " pixels differ)";
            }
            return why;
        },
        logged_times("level paused", paused), false);
    view.reference = [file, band](int w, int h) {
        if (update_mode())
            return anything(w, h);
        Picture p = read_png(file);
        if (p.width > 0)
            p.ignore(0, int(band[1] * p.height), p.width, int(band[3] * p.height));
        return p;
    };
    return view;
}

// A held goal against its reference: the whole picture, and its two lines closer (another
// text changes too few pixels of the window to tell).
View goal_view(const char* name, const char* file, std::function<bool(Controls&)> act, const char* held)
{
    const Picture reference = update_mode() ? Picture() : read_png(file);
    return look_view(
        name, file, std::move(act),
        [reference](const Picture& seen) {
            std::string why = goal_shown(seen);
            if (why.empty() && !update_mode()) {
                if (reference.width != seen.width || reference.height != seen.height)
                    return std::string("no reference of the window's size");
                if (const int n = changed_pixels(seen, reference, kGoalLines, 24); n > 20)
                    why = "the goal's lines are not the reference's (" + std::to_string(n) + " pixels differ)";
            }
            return why;
        },
        logs({held}), false);
}

} // namespace

namespace {

// The tutorial's holds: the first goal at 4 s, the second once it shows (the texts between them
// stop the mission's clock).
const char kTutorialHolds[] = "--hold_at=level--q1-tutor@4000,13000";
const char kShootGoalHeld[] = "holding at 13000 ms";

} // namespace

// The tutorial flown without steering in a 960 x 540 window at 100 ms frames: each text pauses
// the run ("level paused") and waits for a key once the line asking for one shows; Space dismisses
// the welcome, the movement and the Y-axis texts (which names the invert and the pause keys: "Y"
// and "Q"); the goal says to fly into the letters; the flight picks up its three tokens by itself,
// and 2 s later the fire hint names the key the mission fires with: "Press Z to Shoot". Space
// dismisses it and the weapon-heat text after it; held at 13 s, the second goal names what to
// shoot and where: "Shoot the 3 Letters Between the Walls", "Letters : 0 / 3".
TEST_F(RealWindow, the_tutorial_names_the_fire_key_in_its_hint)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    const char* const texts[2] = {"welcome text", "movement text"};
    std::vector<View> views;
    for (int i = 0; i < 2; ++i) {
        std::function<bool(Controls&)> dismiss = nullptr;
        if (i > 0)
            dismiss = [](Controls& game) { return game.tap({XK_space}); };
        View text =
            look_view(texts[i], nullptr, dismiss, text_waits_for_a_key, logged_times("level paused", i + 1), false);
        text.reference = anything;
        views.push_back(text);
    }
    // The Y-axis text names the invert and the pause keys of the layout on its two lines.
    views.push_back(key_text_view(
        "keys text", kLookTutorialKeys, [](Controls& game) { return game.tap({XK_space}); }, 2, 3));
    // Space dismisses the Y-axis text; held at 4 s, the goal "Fly Into the 3 Letters" and its counter
    // stand at the top on a backing of their two lines, the flight clear below it.
    views.push_back(goal_view(
        "tokens goal", kLookTutorialGoal, [](Controls& game) { return game.tap({XK_space}); }, "holding at 4000 ms"));
    // Released, the flight takes its tokens and the fire hint names the fire key.
    views.push_back(key_text_view(
        "fire hint", kLookFireHint, [](Controls& game) { return game.release_hold(); }, 1, 4));
    // Space dismisses it; the weapon-heat text comes and Space dismisses it too; held at the
    // second hold, the goal names what to shoot and where: "Shoot the 3 Letters Between the
    // Walls", its counter "Letters : 0 / 3".
    View heat = look_view(
        "heat text", nullptr, [](Controls& game) { return game.tap({XK_space}); }, nullptr,
        logged_times("\"Watch for weapon heat!\" waits for the player", 1), false);
    heat.reference = anything;
    views.push_back(heat);
    views.push_back(goal_view(
        "letters goal", kLookTutorialShootGoal, [](Controls& game) { return game.tap({XK_space}); }, kShootGoalHeld));
    Scenario tutorial = {"the tutorial's fire hint",
                         nullptr,
                         [](const std::filesystem::path& dir) {
                             write_look_save(dir, 960, 540);
                             write_look_dev(dir, "level/level--q1-tutor.tc", 2);
                             return true;
                         },
                         views,
                         {"--fixed_frame_ms=100", kTutorialHolds}};
    tutorial.own_stages = true;
    run_scenario(d, server.display, tutorial);
}

#endif // TARNEL_HAVE_X11
