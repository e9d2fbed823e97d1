// The fixture of the real-window tests (RealWindow*_test.cpp): each test starts the real executable
// on a private X server (Xvfb), grabs its window from the server and compares what the player would
// see with reference pictures made here, or probes the picture where no reference is needed.
//
// A view is one row of a scenario's views (View: a name, a reference maker and its tolerance,
// further checks of the picture and of the game's log); a scenario (Scenario) may bring its own
// application configuration, files and arguments, or start the game's own stages. A view may first
// act on the game (Controls: keys pressed and released through the X server's test extension, as a
// keyboard of the server would; lines typed on its console, its standard input). Views marked held
// are looked for once the game's log says the stage holds its fixed steps.
//
// A new view goes into the file of what it shows, or a new file RealWindow<What>_test.cpp:
//
//   #include "_MainPC/RealWindowFixture.h"
//   #ifdef TARNEL_HAVE_X11
//   using namespace tarnel::test::real_window;
//   TEST_F(RealWindow, the_thing_shows_as_it_should)
//   {
//       run_held_scene("the thing", {scene_before("test scene before the thing", &plain), thing_view});
//       // or: run_scenario(d, server.display, {name, config, prepare, views, args, own_stages});
//   }
//   #endif
//
// The fixture (RealWindow) gives each test its X server (server.display) and one client
// connection (d); the test is skipped without Xvfb. The helpers here: the splash's and the test
// scene's views and probes (kSceneView, scene_check, scene_before), the runs of the game (Game,
// run_scenario, held_scene, held_picture), the flight's console (anything, kNoXTest for tests that
// need XTest), the log's lines (logged_lines), a windowed save (write_windowed_save) and a game
// folder of its own with another application configuration (game_beside, app_config_sized: a run
// told by its log or probes, not compared with a reference, may draw a small window). A view's
// own helpers stay in its file, in an anonymous namespace. Waits are for the game's progress;
// their limits (kHeldNet, kShownNet) are only nets.
//
// Update mode: with TARNEL_UPDATE_E2E=1 in the environment a view with a committed reference
// writes the grabbed picture as that reference (once the picture holds still and its checks pass)
// instead of comparing it; look at every remade picture before committing it. Grabs and
// references of a view that does not show are written as PPM files beside the game's log with
// their difference (<view>-difference.ppm: the pixels off in red, those not compared in blue), and
// the folder is kept.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

#ifdef TARNEL_HAVE_X11
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#ifdef TARNEL_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Color.h"
#include "Engine/Utility/Image/Image32.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Vesk/tuning/vesk_Param.h"
#include "_MainPC/ShellTestSupport.h"
#include "_MainPC/XvfbSupport.h"
#include "support/TempDir.h"

namespace tarnel::test::real_window {

using tarnel::test::Clock;
using tarnel::test::close_window;
using tarnel::test::find_window;
using tarnel::test::grab;
using tarnel::test::mismatch;
using tarnel::test::Picture;
using tarnel::test::read_png;
using tarnel::test::read_text;
using tarnel::test::update_mode;
using tarnel::test::write_png;
using tarnel::test::x_ignore_errors;
using tarnel::test::XKeys;
using tarnel::test::XServer;

// The waits are for the game's own progress (its log's lines, the hold after its fixed steps);
// their limits are only nets for a game that hangs: a held view waits as long as the fixed steps
// take on a busy machine under the sanitizers, a view without steps as long as a start takes.
inline constexpr std::chrono::seconds kHeldNet(600);
inline constexpr std::chrono::seconds kShownNet(120);

// Whether the game's log says the stage holds (a test stage its fixed steps, a mission its clock at
// a --hold_at time) and has presented a frame at its latest hold: the hold's line comes from the
// update, before that frame is drawn, and every load the game starts runs on its main thread
// within an update or a draw, so the shown line follows the loads of the held step; a console's
// "g-steps" or a released hold sets the stage going again. A grab taken after this answered true
// for the log read before it shows the held step itself, never one before.
inline size_t last_of(const std::string& log, std::initializer_list<const char*> texts)
{
    size_t last = std::string::npos;
    for (const char* t : texts)
        if (const size_t at = log.rfind(t); at != std::string::npos && (last == std::string::npos || at > last))
            last = at;
    return last;
}
inline bool stage_holds(const std::string& log)
{
    const size_t hold = last_of(log, {"holding after ", "holding at "}),
                 shown = last_of(log, {"held frame shown after ", "held frame shown at "}),
                 going = last_of(log, {" more fixed steps", "\nreleased\n"});
    return hold != std::string::npos && shown != std::string::npos && shown > hold &&
           (going == std::string::npos || shown > going);
}
inline bool stage_holds(const std::filesystem::path& dir)
{
    return stage_holds(tarnel::test::game_logs(dir));
}

// The splash's colours (the shell's Windows colour values 0xFFCC99 and 0x403325 as RGB).
inline constexpr uint32_t kSplashText = 0x99CCFF;
inline constexpr uint32_t kSplashBar = 0x253340;

struct Controls;

struct View {
    const char* name;
    // The picture expected in a client area of the given size.
    std::function<Picture(int w, int h)> reference;
    int tolerance;       // per channel
    double max_mismatch; // share of compared pixels allowed outside it
    // Further checks of what was seen; "" when they pass.
    std::function<std::string(const Picture& seen)> check;
    // Shown only once the stage holds its fixed steps (its log says so).
    bool held = false;
    // The committed reference the update mode writes; null: the test scene's, for its view only.
    const char* reference_file = nullptr;
    // What the test does to the game before it looks for the view (keys through the X server,
    // console lines), once the main loop runs and the window is viewable; false when it could
    // not. The update mode writes such a view's reference only once the picture changed from the
    // one before.
    std::function<bool(Controls& game)> act = nullptr;
    // What the game's log must hold once the view shows; "" when it does.
    std::function<std::string(const std::string& log)> logged = nullptr;
};

// Black with the text and bar box of the splash left to the check: the bar's fill depends on
// the number of modules.
inline Picture splash_reference(int w, int h)
{
    Picture p(w, h, 0x000000);
    p.ignore(w / 2 - 120, h / 2 - 25, 240, 70);
    return p;
}

inline std::string splash_check(const Picture& seen)
{
    const int left = seen.width / 2 - 100, top = seen.height / 2 - 20;
    if (seen.count(left - 20, top, 240, 24, kSplashText, 24) < 100)
        return "no \"...Loading...\" text in the splash box";
    if (seen.count(left, top + 30, 200, 10, kSplashBar, 8) < 100)
        return "no progress bar under the text";
    return "";
}

// ---- the test scene

inline const char kSceneReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/test-scene.png";


inline const char kParamFile[] = TARNEL_SOURCE_DIR "/content/config/param.tc";

// Set-up 0 of a tuning database text, the lighting the test stage shows; false when it does not load.
inline bool first_lighting(const std::string& text, tarnel::drp::Lighting* out)
{
    if (tarnel::io::FileSystem::get(0) == nullptr)
        tarnel::io::FileSystem::initialize_all(nullptr);
    auto param = std::make_unique<tarnel::vesk::Param>();
    param->set_defaults();
    tarnel::io::MemInputStream in(text.data(), uint32_t(text.size()));
    if (!param->load_from_stream(&in) || param->visual.lighting.count() == 0)
        return false;
    *out = param->visual.lighting[0].param;
    return true;
}

// The sky's colour on screen: the far fog colour of the lighting through the tonemap (the colour
// table is the identity); 0 when the text holds no lighting.
inline uint32_t sky_colour(const std::string& param_text)
{
    tarnel::drp::Lighting lighting;
    if (!first_lighting(param_text, &lighting))
        return 0;
    float t[8];
    tarnel::drp::tonemap(lighting, t);
    const tarnel::Color fog(lighting.fog.far_plane.color);
    const float rgb[3] = {fog.r(), fog.g(), fog.b()};
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const float v = std::min(1.0f, std::max(0.0f, tarnel::drp::tonemap_curve(lighting, rgb[k]) * t[6]));
        out = (out << 8) | uint32_t(v * 255.0f + 0.5f);
    }
    return out;
}

inline uint32_t scene_sky_colour()
{
    return sky_colour(read_text(kParamFile));
}

// The mean of a channel sum over a rectangle given in shares of the picture.
inline double mean_brightness(const Picture& p, double x, double y, double w, double h)
{
    const int x0 = int(x * p.width), y0 = int(y * p.height), x1 = int((x + w) * p.width), y1 = int((y + h) * p.height);
    double sum = 0;
    int n = 0;
    for (int j = std::max(y0, 0); j < std::min(y1, p.height); ++j)
        for (int i = std::max(x0, 0); i < std::min(x1, p.width); ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            sum += px[0] + px[1] + px[2];
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

// Where the probes look, in shares of the client area (the camera keeps its horizontal angle,
// so the places hold at every window size of the same aspect).
struct SceneProbes {
    double sky[4];       // open sky, fog only
    double lit_face[4];  // the ball's upper side toward the sun
    double shadowed[4];  // the ground in the ball's shadow behind it
    double billboard[4]; // the sky around the billboard, which holds it at any aspect
    double around[4];    // the sky beside it
    double tube_tip[4];  // the green tube's tip, bent past its rest (the rest pose leaves ground there)
};
inline constexpr SceneProbes kProbes = {{0.80, 0.02, 0.15, 0.05},  {0.44, 0.56, 0.02, 0.03},
                                        {0.53, 0.57, 0.015, 0.02}, {0.40, 0.00, 0.20, 0.20},
                                        {0.05, 0.05, 0.10, 0.05},  {0.17, 0.515, 0.013, 0.012}};

// The open sky in the colour given.
inline std::string sky_check(const Picture& seen, uint32_t sky)
{
    const double(&s)[4] = kProbes.sky;
    const int sky_pixels = int(s[2] * seen.width) * int(s[3] * seen.height);
    if (seen.count(int(s[0] * seen.width), int(s[1] * seen.height), int(s[2] * seen.width), int(s[3] * seen.height),
                   sky, 6) < sky_pixels * 9 / 10) {
        char why[96];
        std::snprintf(why, sizeof(why), "the sky is not the far fog colour #%06X after the tonemap", unsigned(sky));
        return why;
    }
    return "";
}

inline std::string scene_check(const Picture& seen)
{
    const std::string sky = sky_check(seen, scene_sky_colour());
    if (!sky.empty())
        return sky;
    const double lit =
        mean_brightness(seen, kProbes.lit_face[0], kProbes.lit_face[1], kProbes.lit_face[2], kProbes.lit_face[3]);
    const double dark =
        mean_brightness(seen, kProbes.shadowed[0], kProbes.shadowed[1], kProbes.shadowed[2], kProbes.shadowed[3]);
    if (!(lit > dark + 60.0))
        return "the lit face (" + std::to_string(lit) + ") is not brighter than the shadowed ground (" +
               std::to_string(dark) + ")";
    // The billboard's image is orange where the fog is blue-grey: its warmest pixel against the fog's.
    auto warmth = [&](const double r[4], bool warmest) {
        double best = warmest ? -1e9 : 0.0, sum = 0.0;
        int n = 0;
        for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j)
            for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i) {
                const uint8_t* px = &seen.rgb[(size_t(j) * seen.width + i) * 3];
                const double w = double(px[0]) - double(px[2]);
                best = std::max(best, w);
                sum += w;
                ++n;
            }
        return warmest ? best : (n > 0 ? sum / n : 0.0);
    };
    const double bb = warmth(kProbes.billboard, true), fog = warmth(kProbes.around, false);
    if (!(bb > fog + 40.0))
        return "the billboard (red - blue " + std::to_string(bb) + ") does not stand out of the fog (" +
               std::to_string(fog) + ")";
    // The tube's skin is green; the grey ground has as much red and blue as green.
    const double(&t)[4] = kProbes.tube_tip;
    double green = 0.0;
    int n = 0;
    for (int j = int(t[1] * seen.height); j < std::min(int((t[1] + t[3]) * seen.height), seen.height); ++j)
        for (int i = int(t[0] * seen.width); i < std::min(int((t[0] + t[2]) * seen.width), seen.width); ++i) {
            const uint8_t* px = &seen.rgb[(size_t(j) * seen.width + i) * 3];
            green += double(px[1]) - double(std::max(px[0], px[2]));
            ++n;
        }
    if (!(n > 0 && green / n > 20.0))
        return "the posed tube's tip is not where its pose puts it (green over red and blue " +
               std::to_string(n > 0 ? green / n : 0.0) + ")";
    return "";
}

// Against the committed reference (a picture of another size differs everywhere).
inline const View kSceneView = {"test scene", [](int, int) { return read_png(kSceneReference); }, 24, 0.01, scene_check,
                                true};

struct Scenario {
    const char* name;
    // The application configuration beside a copy of the executable; null: the build's own.
    const char* config;
    // Writes what the configuration names into the folder.
    bool (*prepare)(const std::filesystem::path& dir);
    std::vector<View> views;
    // Further command-line arguments of the game.
    std::vector<std::string> args = {};
    // The game's own stages (the main menu first) in place of the test scene, with the data
    // folder <dir>/data.
    bool own_stages = false;
    // The splash of the last progress report held for 3 s, long enough to be grabbed (for a
    // scenario whose views look at it).
    bool splash_held = false;
};

// The scene's entities move: the stage runs this many fixed steps and then holds the picture.
inline constexpr const char* kSceneSteps = "--fixed_steps=30";

struct Game {
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    // The game's standard input (its console's lines); -1: /dev/null.
    int input_fd = -1;
    // The engine's test scene, unless the arguments name another test stage or the game's own
    // stages are asked for.
    bool test_scene = true;
    // How long the last progress report's splash stays ("--hold_splash"), for a test that grabs
    // it; 0: the game draws on at once. The hold is a sleep of the game's: a start that holds it
    // leaves a processor idle that long.
    int splash_hold_ms = 0;

    void start(const std::filesystem::path& dir, const std::string& exe, const std::string& display,
               const std::vector<std::string>& args = {})
    {
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            // Every run keeps its save and settings in its own folder: games of tests running side
            // by side never share (or overwrite) one save file.
            use_folders_in(dir);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            const int in = input_fd >= 0 ? input_fd : ::open("/dev/null", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            const std::string hold = "--hold_splash=" + std::to_string(splash_hold_ms);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            if (splash_hold_ms > 0)
                argv.push_back(const_cast<char*>(hold.c_str()));
            bool other_stage = !test_scene;
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
                other_stage = other_stage || a == "--flight" || a.rfind("--track", 0) == 0;
            }
            if (!other_stage)
                argv.push_back(const_cast<char*>("--test_scene"));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    bool running()
    {
        if (pid > 0 && !exited && waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        return pid > 0 && !exited;
    }
    bool wait_exit(std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (running() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !running();
    }
    ~Game()
    {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Waits for lines of the game's log in its working folder, each after the last one found (the
// keys' taken lines, ShellTestSupport's key_taken_line); the limit is only a net for a game that
// hangs or ended.
struct LogCursor {
    std::filesystem::path dir;
    pid_t game = -1;
    size_t read = 0;

    // Whether the game has ended (it stays waitable for its owner).
    bool ended() const
    {
        siginfo_t info{};
        return game > 0 && waitid(P_PID, id_t(game), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == game;
    }
    bool operator()(const std::string& line)
    {
        const auto end = Clock::now() + kShownNet;
        for (;;) {
            const std::string log = tarnel::test::game_logs(dir);
            const size_t at = log.find(line, read);
            if (at != std::string::npos) {
                read = at + line.size();
                return true;
            }
            if (Clock::now() >= end || ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// What a view's act reaches of the running game.
struct Controls {
    Display* display;
    Window window;
    XKeys& keys;
    int console;          // the game's standard input, -1 when the scenario gave it none
    pid_t game = -1;      // the game's process
    LogCursor taken = {}; // the game's log, read for the frames that took the keys

    // Ends the mission's current hold (--hold_at): the game takes the signal as the release.
    bool release_hold() const { return game > 0 && kill(game, SIGUSR1) == 0; }

    // One line typed on the game's console.
    bool type(const std::string& line) const
    {
        const std::string text = line + "\n";
        return console >= 0 && write(console, text.data(), text.size()) == ssize_t(text.size());
    }
    // Whether the game runs fixed frames, whose log says which frame takes each key.
    bool fixed_frames() const
    {
        return tarnel::test::game_logs(taken.dir).find("fixed frames of ") != std::string::npos;
    }
    // The key's change, once a frame took the change before (a run of fixed frames); false when
    // it could not be sent or no frame took it.
    bool change(KeySym key, bool down) { return keys.change_taken(key, down, std::ref(taken)); }
    // The window focused, then the keys tapped one after the other: in a run of fixed frames each
    // press and each release in a frame of its own, else each key down for a moment.
    bool tap(const std::vector<KeySym>& keys_in_order)
    {
        if (!keys.focus(window))
            return false;
        const bool framed = fixed_frames();
        // The first keys once the main loop's first frames have run (a page takes its keys from
        // its second frame on).
        if (framed && taken.read == 0 && !taken(tarnel::test::frames_after_key_line(8)))
            return false;
        for (KeySym k : keys_in_order)
            if (!(framed ? keys.tap_taken(k, std::ref(taken)) : keys.tap(k)))
                return false;
        return true;
    }
};

// The game in dir with its own application configuration: the executable (a hard link where the
// file system allows, else a copy) and what it reads beside itself (the packages, the
// configuration, texts, levels, music and the store's seed); its path.
inline std::string game_beside(const std::filesystem::path& dir, const std::string& app_config)
{
    namespace fs = std::filesystem;
    const fs::path build = fs::path(TARNEL_GAME_EXE).parent_path();
    const fs::path exe = dir / "hollow-skyline";
    std::error_code linked;
    fs::create_hard_link(TARNEL_GAME_EXE, exe, linked);
    if (linked)
        fs::copy_file(TARNEL_GAME_EXE, exe);
    std::ofstream(dir / "Vesk-app.tc") << app_config;
    for (const fs::directory_entry& e : fs::directory_iterator(build)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (ext == ".tp2" || ext == ".tcb")
            fs::copy_file(e.path(), dir / name);
    }
    for (const char* folder : {"config", "text", "level", "music", "store"})
        if (fs::exists(build / folder))
            fs::copy(build / folder, dir / folder, fs::copy_options::recursive);
    return exe.string();
}

// The game's own application configuration with its window at another size (the test stages
// run at the configured window).
inline std::string app_config_sized(int width, int height)
{
    std::string text = read_text(std::filesystem::path(TARNEL_GAME_EXE).parent_path() / "Vesk-app.tc");
    const size_t w = text.find("width = 1280"), h = text.find("height = 720");
    if (w == std::string::npos || h == std::string::npos)
        return "";
    text.replace(h, 12, "height = " + std::to_string(height));
    text.replace(w, 12, "width = " + std::to_string(width));
    return text;
}

// Whether the game's main loop runs (its stage is set up and listens).
inline bool main_loop_runs(const std::filesystem::path& dir)
{
    return tarnel::test::game_logs(dir).find("entering main loop") != std::string::npos;
}

// Runs one scenario on the display: every view must show, in order; then the window is closed.
inline void run_scenario(Display* d, const std::string& display, const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-test");
    const std::string exe = scenario.config != nullptr ? game_beside(dir, scenario.config) : TARNEL_GAME_EXE;
    if (scenario.prepare != nullptr) {
        ASSERT_TRUE(scenario.prepare(dir));
    }
    Game game;
    // A scenario that acts on the game gets a console on the game's standard input.
    int console = -1;
    if (std::any_of(scenario.views.begin(), scenario.views.end(), [](const View& v) { return v.act != nullptr; })) {
        int fds[2];
        if (pipe(fds) == 0) {
            game.input_fd = fds[0];
            console = fds[1];
        }
        // A line typed after the game ended fails instead of ending the test.
        signal(SIGPIPE, SIG_IGN);
    }
    game.test_scene = !scenario.own_stages;
    if (scenario.splash_held)
        game.splash_hold_ms = 3000;
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string kept_data = old_data != nullptr ? old_data : "";
    if (scenario.own_stages)
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    game.start(dir, exe, display, scenario.args);
    if (scenario.own_stages) {
        if (old_data != nullptr)
            setenv("XDG_DATA_HOME", kept_data.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    if (game.input_fd >= 0)
        close(game.input_fd);
    XKeys keys(d);

    bool failed = false;
    Window window = 0;
    for (const View& view : scenario.views) {
        // The fixed steps draw twice each with the sanitizers on a shared machine: minutes.
        const auto end = Clock::now() + (view.held ? kHeldNet : kShownNet);
        Picture seen, reference, before;
        double off = 1.0;
        std::string why = "the window never became viewable";
        bool shown = false, acted = view.act == nullptr;
        int asked_w = -1, asked_h = -1; // the size the reference was made for
        while (!shown && game.running() && Clock::now() < end) {
            if (window == 0)
                window = find_window(d, DefaultRootWindow(d), "Tarnel App");
            if (!acted) {
                // The act waits for the set-up stage: the main loop entered, the window viewable
                // (a stage whose steps wait for a key draws nothing before it).
                if (window == 0 || !main_loop_runs(dir) || !grab(d, window, &seen)) {
                    why = "the stage never showed to be acted on";
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                before = seen;
                Controls controls{d, window, keys, console, game.pid, {dir, game.pid}};
                acted = view.act(controls);
                if (!acted) {
                    why = keys.available() ? "the act on the game failed" : "no keys can be sent (XTest is missing)";
                    break;
                }
                continue;
            }
            // The log as it was before the grab: what it says has been shown is in the picture.
            const std::string log = tarnel::test::game_logs(dir);
            if (view.held && !stage_holds(log)) {
                why = "the stage never held its fixed steps";
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            const char* written = view.reference_file != nullptr ? view.reference_file : kSceneReference;
            if (window != 0 && update_mode() &&
                (view.reference_file != nullptr || std::strcmp(view.name, kSceneView.name) == 0)) {
                // Update mode: the scene once two grabs a second apart agree (and its checks pass)
                // becomes the reference.
                Picture later;
                if (grab(d, window, &seen)) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    if (grab(d, window, &later) && splash_check(later) != "" && mismatch(later, seen, 2) < 0.0005 &&
                        (view.act == nullptr || mismatch(later, before, 2) >= 0.0005) &&
                        (view.logged == nullptr || view.logged(log).empty()) &&
                        (view.check == nullptr || view.check(later).empty())) {
                        shown = write_png(later, written);
                        why = shown ? "" : "the reference could not be written";
                        std::fprintf(stderr, "wrote %s (%d x %d)\n", written, later.width, later.height);
                    }
                }
                continue;
            }
            if (window != 0 && grab(d, window, &seen)) {
                // A view's reference depends on the window's size alone: made again only when
                // the size changes, not at every grab.
                if (seen.width != asked_w || seen.height != asked_h) {
                    reference = view.reference(seen.width, seen.height);
                    asked_w = seen.width;
                    asked_h = seen.height;
                }
                off = mismatch(seen, reference, view.tolerance);
                why = off <= view.max_mismatch ? (view.check ? view.check(seen) : "") : "the picture differs";
                if (why.empty() && view.logged != nullptr)
                    why = view.logged(log);
                shown = why.empty();
            }
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (shown && !update_mode())
            std::fprintf(stderr, "the %s showed: %.4f%% of the compared pixels off\n", view.name, off * 100.0);
        if (!shown) {
            failed = true;
            if (seen.width > 0) {
                seen.write_ppm(dir / (std::string(view.name) + "-seen.ppm"));
                reference.write_ppm(dir / (std::string(view.name) + "-reference.ppm"));
                const Picture diff = tarnel::test::difference(seen, reference, view.tolerance);
                if (diff.width > 0)
                    diff.write_ppm(dir / (std::string(view.name) + "-difference.ppm"));
            }
            ADD_FAILURE() << "the " << view.name << " did not show: " << why << " (" << off * 100.0
                          << "% of the compared pixels off); pictures and log in " << dir << "\n"
                          << read_text(dir / "out.txt");
            break;
        }
    }

    keys.release_all();
    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(20))) << "the game did not end when its window was closed";
    if (console >= 0)
        close(console);
    if (game.exited) {
        EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << read_text(dir / "out.txt");
    }
    if (!failed && !::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

// ---- the scene's entities over time

// The picture the game holds after that many fixed steps: the first two grabs a second apart
// that agree once the splash is gone; empty when none came in time.
inline Picture held_scene(Display* d, const std::string& display, int steps)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("real-window-steps");
    Game game;
    game.start(dir, TARNEL_GAME_EXE, display, {"--fixed_steps=" + std::to_string(steps)});
    Window window = 0;
    Picture seen, later;
    const auto end = Clock::now() + kHeldNet;
    bool held = false;
    while (!held && game.running() && Clock::now() < end) {
        if (window == 0)
            window = find_window(d, DefaultRootWindow(d), "Tarnel App");
        if (window != 0 && stage_holds(dir) && grab(d, window, &seen)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            held = grab(d, window, &later) && mismatch(later, seen, 2) < 0.0005;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (window != 0 && game.running())
        close_window(d, window);
    game.wait_exit(std::chrono::seconds(20));
    std::filesystem::remove_all(dir);
    return held ? later : Picture();
}

// Pixels that differ by more than the tolerance in the rectangle given in shares of the picture.
inline int changed_pixels(const Picture& a, const Picture& b, const double r[4], int tolerance)
{
    int n = 0;
    for (int j = int(r[1] * a.height); j < std::min(int((r[1] + r[3]) * a.height), a.height); ++j)
        for (int i = int(r[0] * a.width); i < std::min(int((r[0] + r[2]) * a.width), a.width); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.rgb[(size_t(j) * a.width + i) * 3 + c]) -
                             int(b.rgb[(size_t(j) * b.width + i) * 3 + c])) > tolerance) {
                    ++n;
                    break;
                }
    return n;
}

// A picture with no pixel compared: the view is told by its checks and the log.
inline Picture anything(int w, int h)
{
    Picture p(w, h, 0);
    p.ignore(0, 0, w, h);
    return p;
}
// The first two grabs a second apart that agree once the stage holds; empty when none came in time.
inline Picture held_picture(Display* d, Game& game, const std::filesystem::path& dir, Window* window)
{
    Picture seen, later;
    const auto end = Clock::now() + kHeldNet;
    while (game.running() && Clock::now() < end) {
        if (*window == 0)
            *window = find_window(d, DefaultRootWindow(d), "Tarnel App");
        if (*window != 0 && stage_holds(dir) && grab(d, *window, &seen)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (grab(d, *window, &later) && mismatch(later, seen, 2) < 0.0005)
                return later;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return Picture();
}
// Why a test that sends keys is skipped.
inline const char kNoXTest[] = "no keys can be sent through the X server (XTest from Debian's libxtst-dev is needed)";

// The held scene before the views after it, kept for their probes.
inline View scene_before(const char* name, Picture* plain)
{
    View first = kSceneView;
    first.name = name;
    first.check = [plain](const Picture& seen) {
        const std::string why = scene_check(seen);
        if (why.empty())
            *plain = seen;
        return why;
    };
    return first;
}


// Whether the game's log holds every line.
inline std::string logged_lines(const std::string& log, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        if (log.find(line) == std::string::npos)
            return std::string("no \"") + line + "\" in the log";
    return "";
}

// Where the log holds the text at or after from, npos once the game ended or the net passed.
inline size_t logged_at(const std::filesystem::path& dir, Game& game, const std::string& text, size_t from, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const size_t at = tarnel::test::game_logs(dir).find(text, from);
        if (at != std::string::npos)
            return at;
        if (!game.running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string::npos;
}

// Notes typed on the console until the game has drawn at least frames more than at its first
// answer; "" then, else what went wrong.
inline std::string draw_frames(const std::filesystem::path& dir, Game& game, int console, size_t from, long frames)
{
    static const char note[] = "!Note(\"test\", \"frame drawn\\n\")\n";
    long first = -1;
    for (;;) {
        if (write(console, note, sizeof(note) - 1) != ssize_t(sizeof(note) - 1))
            return "the console took no line";
        const size_t at = logged_at(dir, game, "> frame drawn", from, 120);
        if (at == std::string::npos)
            return "the console's note never came";
        const long frame = tarnel::test::log_line_frame(tarnel::test::game_logs(dir), at);
        if (frame < 0)
            return "the note's line has no frame number";
        if (first < 0)
            first = frame;
        else if (frame - first >= frames)
            return "";
        from = at + 1;
    }
}

// The save of a windowed 960 x 540 game in English: its settings with the audio block given (none
// keeps the defaults), then the further sections given (none: the game makes a fresh profile).
inline void write_windowed_save(const std::filesystem::path& dir, const char* audio = "", const char* sections = "")
{
    std::filesystem::create_directories(dir / "data" / "hollow-skyline");
    std::ofstream(dir / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        need_language_select:b = false\n"
        << audio
        << "        video\n        {\n            fullscreen:b = false\n            window_width:n = 960\n"
           "            window_height:n = 540\n        }\n    }\n"
        << sections << "}\n";
}

} // namespace tarnel::test::real_window

// Each test runs the game on a private X server of its own, with one client connection to it;
// without Xvfb (or a server that takes no client) the test is skipped.
class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "no X server could be started (Xvfb from Debian's package xvfb is needed)";
        d = XOpenDisplay(server.display.c_str());
        if (d == nullptr)
            GTEST_SKIP() << "the X server " << server.display << " started but accepts no client";
        XSetErrorHandler(tarnel::test::real_window::x_ignore_errors);
    }
    void TearDown() override
    {
        if (d != nullptr)
            XCloseDisplay(d);
        d = nullptr;
    }
    // The views on the test scene held after its first steps.
    void run_held_scene(const char* name, std::vector<tarnel::test::real_window::View> views)
    {
        namespace rw = tarnel::test::real_window;
        rw::run_scenario(d, server.display, {name, nullptr, nullptr, std::move(views), {rw::kSceneSteps}});
    }

    tarnel::test::XServer server;
    Display* d = nullptr;
};

#endif // TARNEL_HAVE_X11
