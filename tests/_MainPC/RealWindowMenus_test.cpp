// The game's own start in a real window: its window where the display settings put it, the main
// menu, the difficulty page, the world map, the upgrades, gameplay and video settings (on a
// 1024 x 600 screen too), the selection cue.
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
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

using namespace tarnel::test::real_window;

// ---- the game's own start: the window where the player's display settings put it

namespace {

// The game's own stages started with the data folder dir/data: the main window's client size and
// its top-left corner on the root, once the window has the size asked for (false when it never
// gets it within a minute).
// The start-up splash built into the game: its one colour over the whole window.
constexpr uint32_t kGameSplashColour = 0x101C30;

bool game_window_rect(Display* d, const std::string& display, const std::filesystem::path& dir, int width, int height,
                      int rect[4], bool* splash_seen)
{
    const std::string data = (dir / "data").string();
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    Game game;
    game.test_scene = false;
    // The splash is looked for in the grabs: held long enough to be seen.
    game.splash_hold_ms = 3000;
    game.start(dir, TARNEL_GAME_EXE, display, {"--fixed_frame_ms=16"});
    if (old != nullptr)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    Window window = 0;
    bool sized = false;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!sized && game.running() && Clock::now() < end) {
        if (window == 0)
            window = find_window(d, DefaultRootWindow(d), "Tarnel App");
        XWindowAttributes a{};
        Picture seen;
        if (!*splash_seen && window != 0 && grab(d, window, &seen))
            *splash_seen = mismatch(seen, Picture(seen.width, seen.height, kGameSplashColour), 8) < 0.01;
        if (window != 0 && XGetWindowAttributes(d, window, &a) != 0 && a.map_state == IsViewable && a.width == width &&
            a.height == height) {
            Window child = 0;
            int x = -1, y = -1;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            rect[0] = x;
            rect[1] = y;
            rect[2] = a.width;
            rect[3] = a.height;
            sized = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Closed once the game has started (its first run's save is written by then): a window closed
    // before the shell's start-up timer ends the game before it starts.
    if (sized)
        LogCursor{dir, game.pid}("entering main loop");
    if (window != 0 && game.running())
        close_window(d, window);
    game.wait_exit(std::chrono::seconds(20));
    return sized;
}

} // namespace

// The game's own start paints its built-in splash first.
TEST_F(RealWindow, the_game_window_takes_the_fast_first_run_size_or_the_saved_window_size)
{
    const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));

    // A fresh save on this software rasterizer (Mesa's llvmpipe) starts windowed at the default
    // size, which fits the screen, with shadows, ambient occlusion and motion blur off (a GPU's
    // fresh save starts fullscreen at the design's qualities).
    ASSERT_GT(screen_w, 1280);
    ASSERT_GT(screen_h, 720);
    const std::filesystem::path fresh = tarnel::test::make_temp_folder("real-window-game");
    int rect[4] = {-1, -1, 0, 0};
    bool splash = false;
    // The shell opens its window at that size too, so the size is no sign of the settings: the
    // save the first run writes is.
    EXPECT_TRUE(game_window_rect(d, server.display, fresh, 1280, 720, rect, &splash))
        << "the window never took 1280 x 720\n"
        << read_text(fresh / "out.txt");
    const std::string saved = read_text(fresh / "data" / "hollow-skyline" / "savedata.tc");
    for (const char* line :
         {"fullscreen:b = false", "shadows_quality:n = 0", "ssao_quality:n = 0", "sblur_quality:n = 0"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " not in the fresh save:\n" << saved;

    // A save asking for a 1024 x 600 window: that client size, at the origin.
    const std::filesystem::path windowed = tarnel::test::make_temp_folder("real-window-game");
    std::filesystem::create_directories(windowed / "data" / "hollow-skyline");
    std::ofstream(windowed / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        video\n        {\n            fullscreen:b = false\n            window_width:n = 1024\n"
           "            window_height:n = 600\n        }\n    }\n}\n";
    int rect2[4] = {-1, -1, 0, 0};
    bool splash2 = false;
    EXPECT_TRUE(game_window_rect(d, server.display, windowed, 1024, 600, rect2, &splash2))
        << "the window never took 1024 x 600\n"
        << read_text(windowed / "out.txt");
    EXPECT_TRUE(splash2) << "the game's splash never showed";
    EXPECT_EQ(rect2[0], 0);
    EXPECT_EQ(rect2[1], 0);
    if (!::testing::Test::HasFailure()) {
        std::filesystem::remove_all(fresh);
        std::filesystem::remove_all(windowed);
    }
}

// ---- the menus: the main menu, the difficulty page and the world map through the keys

namespace {

const char kMainMenuReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/main-menu.png";
const char kDifficultyReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-difficulty.png";
const char kWorldMapReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/world-map.png";
constexpr int kMenuWidth = 960, kMenuHeight = 540;
// The selected (first) cell of the won campaign's map, whose fill pulses: left out of its comparison.
constexpr int kDoneCell[4] = {35, 120, 195, 225};

// A save of a windowed 960 x 540 game and no profile yet: the game makes the fresh profile.
bool write_menu_save(const std::filesystem::path& dir)
{
    write_windowed_save(dir);
    return true;
}

// The selected cell's fill pulses: that cell (the first, at the map's top left) is left out of
// the comparison; the cells around it, the title, the info line and the hint are compared.
Picture world_map_reference(int, int)
{
    Picture p = read_png(kWorldMapReference);
    if (p.width == kMenuWidth && p.height == kMenuHeight)
        p.ignore(110, 100, 140, 150);
    return p;
}

View menu_view(const char* name, const char* reference, std::function<Picture(int, int)> make, std::vector<KeySym> keys)
{
    View v{name, std::move(make), 24, 0.01, nullptr, false, reference};
    if (!keys.empty())
        v.act = [keys](Controls& game) { return game.tap(keys); };
    return v;
}

} // namespace

TEST_F(RealWindow, the_menus_show_the_main_page_the_difficulty_page_and_the_world_map)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    auto file = [](const char* path) { return [path](int, int) { return read_png(path); }; };
    Scenario menus = {
        "menus",
        nullptr,
        write_menu_save,
        {menu_view("main menu", kMainMenuReference, file(kMainMenuReference), {}),
         menu_view("difficulty page", kDifficultyReference, file(kDifficultyReference), {XK_Down, XK_Return}),
         menu_view("world map", kWorldMapReference, world_map_reference, {XK_Escape, XK_Up, XK_Return})},
        {"--fixed_frame_ms=16"}};
    menus.own_stages = true;
    run_scenario(d, server.display, menus);
}

namespace {

const char kCampaignDoneReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/world-map-campaign-done.png";

// A profile past its tutorial that has won the campaign's three levels (the third, the boss's,
// last) and has the harder run open beside them.
bool write_campaign_done_save(const std::filesystem::path& dir)
{
    std::string levels;
    const char* files[4] = {"level--t2-demo-1", "level--t2-demo-2", "level--t2-demo-3", "level--t2-demo-impossible"};
    for (int i = 0; i < 4; ++i)
        levels += "        level\n        {\n            index:n = " + std::to_string(i) +
                  "\n            config:s = \"level/" + files[i] +
                  ".tc\"\n            is_unlocked:b = true\n            is_new:b = " + (i == 3 ? "true" : "false") +
                  "\n            is_complete:b = " + (i < 3 ? "true" : "false") +
                  "\n            coord\n            {\n                col:n = " + std::to_string(i) +
                  "\n                row:n = 0\n            }\n        }\n";
    const std::string profile =
        "    profile\n    {\n        name:s = \"Pilot\"\n        needs_tutorial:b = false\n" + levels + "    }\n";
    write_windowed_save(dir, "", profile.c_str());
    return true;
}

} // namespace

// The campaign won: the map names the selected level and, under its name, says that the campaign
// is complete and what the other cells are.
TEST_F(RealWindow, the_world_map_says_when_the_campaign_is_done)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    Scenario done = {"campaign done",
                     nullptr,
                     write_campaign_done_save,
                     {menu_view("campaign done map", kCampaignDoneReference,
                                [](int, int) {
                                    Picture p = read_png(kCampaignDoneReference);
                                    if (p.width == kMenuWidth && p.height == kMenuHeight)
                                        p.ignore(kDoneCell[0], kDoneCell[1], kDoneCell[2], kDoneCell[3]);
                                    return p;
                                },
                                {XK_Return})},
                     {"--fixed_frame_ms=16"}};
    done.own_stages = true;
    run_scenario(d, server.display, done);
}

namespace {

const char kNoticesReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-notices.png";

// The notices are read as the HUD's text is: rows of near-white pixels in the band at the window's
// top add up to at least the HUD's text height (0.042 of the client height) per line, two lines
// here, and none of it at the top edge (the first rows are the band's own).
std::string notices_readable(const Picture& seen)
{
    int bright_rows = 0, first_bright = -1;
    for (int y = 0; y < seen.height / 4; ++y) {
        int bright = 0;
        for (int x = 0; x < seen.width; ++x) {
            const uint8_t* c = &seen.rgb[(size_t(y) * seen.width + x) * 3];
            bright += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
        }
        if (bright >= 3) {
            ++bright_rows;
            first_bright = first_bright < 0 ? y : first_bright;
        }
    }
    if (bright_rows < int(2 * 0.042 * seen.height * 0.6))
        return "the notices' text is " + std::to_string(bright_rows) + " rows of bright pixels high";
    if (first_bright < 4)
        return "the notices' text reaches the window's top edge";
    return "";
}

} // namespace

// The main page's notices: no sound device (the capture the game was given cannot be made, so it
// runs silent) on its first visit, and the cheat room (Control+F1) with saving off, along the
// window's top, in the HUD's text size, white on a dark band, inside the window, the page's rows
// (the cheat room's among them) all in sight.
TEST_F(RealWindow, the_main_page_says_that_the_game_runs_silent_and_will_not_save)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    View notices =
        menu_view("main page notices", kNoticesReference, [](int, int) { return read_png(kNoticesReference); }, {});
    notices.check = notices_readable;
    notices.act = [](Controls& game) {
        return game.tap({}) && game.change(XK_Control_L, true) && game.tap({XK_F1}) && game.change(XK_Control_L, false);
    };
    notices.logged = [](const std::string& log) {
        return log.find("cheat-room") != std::string::npos && log.find("no sound device") != std::string::npos
                   ? std::string()
                   : std::string("no cheat room or no silence in the log");
    };
    Scenario scenario = {"main page notices",
                         nullptr,
                         write_menu_save,
                         {notices},
                         {"--fixed_frame_ms=16", "--sound_capture=no-such-folder/sound.wav"}};
    scenario.own_stages = true;
    run_scenario(d, server.display, scenario);
}

// From the main menu: Customize, Upgrades on a fresh profile (the energy line, the abilities of
// the project's parameter file, the first one's panels); then, started afresh, Settings,
// Gameplay ("English", the HUD opacity bar full, no gamepad chosen).
TEST_F(RealWindow, the_menus_show_the_upgrades_and_the_gameplay_settings_of_a_fresh_profile)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    static const char kUpgradesReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-upgrades.png";
    static const char kGameplayReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-gameplay.png";
    auto file = [](const char* path) { return [path](int, int) { return read_png(path); }; };
    Scenario upgrades = {"upgrades page",
                         nullptr,
                         write_menu_save,
                         {menu_view("upgrades page", kUpgradesReference, file(kUpgradesReference),
                                    {XK_Down, XK_Down, XK_Down, XK_Down, XK_Return, XK_Down, XK_Down, XK_Return})},
                         {"--fixed_frame_ms=16"}};
    upgrades.own_stages = true;
    run_scenario(d, server.display, upgrades);
    Scenario gameplay = {"gameplay settings",
                         nullptr,
                         write_menu_save,
                         {menu_view("gameplay settings", kGameplayReference, file(kGameplayReference),
                                    {XK_Down, XK_Down, XK_Down, XK_Return, XK_Down, XK_Down, XK_Return})},
                         {"--fixed_frame_ms=16"}};
    gameplay.own_stages = true;
    run_scenario(d, server.display, gameplay);
}

// Settings, Video on this software rasterizer: the display and graphics rows of the save's
// settings, and the line that says why a first run starts with every effect off.
TEST_F(RealWindow, the_video_settings_say_a_software_renderer_starts_with_the_effects_off)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    static const char kVideoReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-video.png";
    Scenario video = {"video settings",
                      nullptr,
                      write_menu_save,
                      {menu_view("video settings", kVideoReference, [](int, int) { return read_png(kVideoReference); },
                                 {XK_Down, XK_Down, XK_Down, XK_Return, XK_Return})},
                      {"--fixed_frame_ms=16"}};
    video.own_stages = true;
    run_scenario(d, server.display, video);
}

namespace {

// A save of a windowed 1280 x 720 game.
bool write_1280_save(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "data" / "hollow-skyline");
    std::ofstream(dir / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        need_language_select:b = false\n        video\n        {\n            fullscreen:b = false\n"
           "            window_width:n = 1280\n            window_height:n = 720\n        }\n    }\n}\n";
    return true;
}

// The window's size is w x h ("" when it is).
std::function<std::string(const Picture&)> window_is(int w, int h)
{
    return [w, h](const Picture& seen) -> std::string {
        if (seen.width == w && seen.height == h)
            return "";
        return "the window is " + std::to_string(seen.width) + " x " + std::to_string(seen.height) + ", not " +
               std::to_string(w) + " x " + std::to_string(h);
    };
}

} // namespace

// A 1024 x 600 screen (a private X server of that size), a save of the default 1280 x 720 window:
// the window takes the largest size of that shape the screen's usable area holds, 1024 x 576, and
// Settings, Video shows that size (none of the listed sizes fits), its headings, the software
// renderer's line and the hints readable.
TEST_F(RealWindow, on_a_1024_x_600_screen_the_window_fits_it_and_the_video_page_shows_the_windows_size)
{
    XServer small("1024x600x24");
    if (!small.start())
        GTEST_SKIP() << "no X server of 1024 x 600 could be started";
    Display* sd = XOpenDisplay(small.display.c_str());
    ASSERT_NE(sd, nullptr) << small.display;
    if (!XKeys(sd).available()) {
        XCloseDisplay(sd);
        GTEST_SKIP() << kNoXTest;
    }
    static const char kSmallVideoReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-video-1024x600.png";
    View page = menu_view("video settings on 1024 x 600", kSmallVideoReference,
                          [](int, int) { return read_png(kSmallVideoReference); },
                          {XK_Down, XK_Down, XK_Down, XK_Return, XK_Return});
    page.check = window_is(1024, 576);
    Scenario video = {"1024 x 600 screen", nullptr, write_1280_save, {page}, {"--fixed_frame_ms=16"}};
    video.own_stages = true;
    run_scenario(sd, small.display, video);
    XCloseDisplay(sd);
}


// Settings, Video on screens of two sizes without a window manager, a save of a 1280 x 720
// window: full screen on covers the display; full screen off gives the window back the size it
// had (on 1024 x 600 the largest of its shape that fits, 1024 x 576), and the page shows that
// size again, as before full screen.
TEST_F(RealWindow, full_screen_off_gives_the_window_back_its_size_and_the_video_page_shows_it)
{
    struct Screen {
        const char* server;
        int display_w, display_h, window_w, window_h;
        const char* reference;
    };
    static const Screen screens[] = {
        {"1024x600x24", 1024, 600, 1024, 576, TARNEL_SOURCE_DIR "/tests/data/e2e/menu-video-1024x600.png"},
        {"1920x1080x24", 1920, 1080, 1280, 720, TARNEL_SOURCE_DIR "/tests/data/e2e/menu-video-1280x720.png"},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.server);
        XServer server_of_size(screen.server);
        if (!server_of_size.start())
            GTEST_SKIP() << "no X server of " << screen.server << " could be started";
        Display* sd = XOpenDisplay(server_of_size.display.c_str());
        ASSERT_NE(sd, nullptr) << server_of_size.display;
        if (!XKeys(sd).available()) {
            XCloseDisplay(sd);
            GTEST_SKIP() << kNoXTest;
        }
        const char* reference = screen.reference;
        auto page = [reference](int, int) { return read_png(reference); };
        // Any picture of the size: the check looks at the window's size only.
        auto any = [](int w, int h) {
            Picture p(w, h, 0);
            p.ignore(0, 0, w, h);
            return p;
        };
        View windowed =
            menu_view("video page, windowed", reference, page, {XK_Down, XK_Down, XK_Down, XK_Return, XK_Return});
        windowed.check = window_is(screen.window_w, screen.window_h);
        View full = menu_view("video page, full screen", nullptr, any, {XK_Return});
        full.check = window_is(screen.display_w, screen.display_h);
        View back = menu_view("video page, full screen off", reference, page, {XK_Return});
        back.check = window_is(screen.window_w, screen.window_h);
        Scenario video = {
            "full screen on and off", nullptr, write_1280_save, {windowed, full, back}, {"--fixed_frame_ms=16"}};
        video.own_stages = true;
        run_scenario(sd, server_of_size.display, video);
        XCloseDisplay(sd);
    }
}

// ---- the menus' sound cues, heard through OpenAL Soft's wave-file output

namespace {

// The left channel of a 16-bit stereo wave file (empty for another kind).
std::vector<float> menu_cue_left_channel(const std::string& b)
{
    std::vector<float> left;
    auto le = [&b](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | uint8_t(b[at + size_t(i)]);
        return v;
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return left;
    uint32_t channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        size_t size = le(at + 4, 4);
        if (b.compare(at, 4, "fmt ") == 0 && at + 24 <= b.size()) {
            channels = le(at + 10, 2);
            bits = le(at + 22, 2);
        }
        if (b.compare(at, 4, "data") == 0) {
            if (channels != 2 || bits != 16)
                return left;
            // The writer killed before its header update leaves the size 0: the rest is data.
            size = size == 0 ? b.size() - at - 8 : std::min(size, b.size() - at - 8);
            for (size_t i = at + 8; i + 4 <= at + 8 + size; i += 4)
                left.push_back(float(int16_t(le(i, 2))) / 32768.0f);
            return left;
        }
        at += 8 + size + (size & 1);
    }
    return left;
}

// Bursts of sound: runs of 10 ms blocks whose peak passes the floor, apart by 50 ms of quiet.
int menu_cue_bursts(const std::vector<float>& x, float floor, float* loudest)
{
    constexpr size_t Block = 441;
    int bursts = 0, quiet = 1000;
    *loudest = 0.0f;
    for (size_t at = 0; at + Block <= x.size(); at += Block) {
        float peak = 0.0f;
        for (size_t i = at; i < at + Block; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        *loudest = std::max(*loudest, peak);
        if (peak >= floor) {
            if (quiet >= 5)
                ++bursts;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return bursts;
}

} // namespace

// The main menu with the music silent: each move of the selection plays the selection cue, so
// three key taps apart leave at least three bursts in the output (the page's first focus may add
// one), and nothing else is heard.
TEST_F(RealWindow, moving_through_the_main_menu_plays_the_selection_cue)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-cues");
    write_windowed_save(dir, "        audio\n        {\n            sfx_volume:n = 1\n            music_volume:n = 0\n"
                             "        }\n");
    std::ofstream(dir / "alsoft.conf") << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                                          "hrtf = false\n[wave]\nfile = "
                                       << (dir / "out.wav").string() << "\n";
    // The child takes the environment of the moment it starts.
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string kept_data = old_data != nullptr ? old_data : "";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
    Game game;
    game.test_scene = false;
    game.start(dir, TARNEL_GAME_EXE, server.display, {"--fixed_frame_ms=16"});
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSOFT_CONF");
    if (old_data != nullptr)
        setenv("XDG_DATA_HOME", kept_data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // The keys go (and give the server its repeat back) before the display closes.
    auto keys = std::make_unique<XKeys>(d);
    Window window = 0;
    const auto end = Clock::now() + std::chrono::seconds(300);
    while (game.running() && Clock::now() < end && (window == 0 || !main_loop_runs(dir))) {
        if (window == 0)
            window = find_window(d, DefaultRootWindow(d), "Tarnel App");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (window == 0) {
        keys.reset();
        FAIL() << "the window never showed\n" << read_text(dir / "out.txt");
    }
    // Each press and release in a frame of its own (the run's fixed frames say which took it).
    // The cues sound on the output's own clock: after each tap the test waits until the wave
    // holds 800 ms more (44.1 kHz, two 16-bit channels), so that the bursts stand apart in it
    // however slowly a loaded machine mixes. A tap taken by the main loop's first frame, before
    // the menu has selected an option, only selects the first one and sounds nothing: the taps
    // move down twice first, so that either way at least three of them change the selection.
    LogCursor taken{dir, game.pid};
    EXPECT_TRUE(keys->focus(window));
    auto written = [&] {
        std::error_code missing;
        const std::uintmax_t bytes = std::filesystem::file_size(dir / "out.wav", missing);
        return missing ? std::uintmax_t(0) : bytes;
    };
    for (KeySym k : {XK_Down, XK_Down, XK_Up, XK_Down}) {
        EXPECT_TRUE(keys->tap_taken(k, std::ref(taken)));
        const std::uintmax_t apart = written() + 44100u * 4u * 8u / 10u;
        const auto net = Clock::now() + std::chrono::seconds(60);
        while (game.running() && written() < apart && Clock::now() < net)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(written(), apart) << "the output stopped growing";
    }
    close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(120))) << "the game did not close";
    keys.reset();

    const std::string log = tarnel::test::game_logs(dir);
    const std::vector<float> left = menu_cue_left_channel(read_text(dir / "out.wav"));
    ASSERT_GT(left.size(), 44100u) << "no wave output\n" << log;
    float loudest = 0.0f;
    const int bursts = menu_cue_bursts(left, 0.02f, &loudest);
    EXPECT_GE(bursts, 3) << "loudest " << loudest << "\n" << log;
    EXPECT_LE(bursts, 4) << "loudest " << loudest << "\n" << log;
    EXPECT_EQ(log.find("\"ui--sel-change\""), std::string::npos) << log;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

#endif // TARNEL_HAVE_X11
