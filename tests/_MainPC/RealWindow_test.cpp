// Starts the real executable on a private X server (Xvfb), grabs its window from the server and
// compares what the player would see with reference pictures made here: first the splash while
// the modules start (the loading text and progress bar, or a configured logo), then the running
// stage's lit test scene, compared with the committed reference tests/data/e2e/test-scene.png
// and probed where no reference is needed (the sky is the far fog colour of the first lighting
// set-up of config/param.tc after the tonemap, also when a scenario's param.tc makes it red, a lit
// face outshines the shadowed ground behind it, the billboard stands out against the sky, the
// skinned tube's tip shows where its pose, not its rest, puts it).
//
// Update mode: with TARNEL_UPDATE_E2E=1 in the environment the test writes the grabbed scene as
// tests/data/e2e/test-scene.png (once the picture holds still) instead of comparing it; look at
// the picture before committing it.
//
// A later view (a scene, the HUD, a menu) is one more row of a scenario's views: a name, a
// reference maker and its tolerance; a scenario may bring its own configuration and files. A view
// may first act on the game: keys pressed and released through the X server's test extension
// (XKeys, as a keyboard of the server would), lines typed on its console (its standard input).
// Grabs and references of a view that does not show are written as PPM files beside the game's
// log, and the folder is kept.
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

using tarnel::test::read_text;

namespace {

using tarnel::test::Clock;
using tarnel::test::close_window;
using tarnel::test::find_window;
using tarnel::test::grab;
using tarnel::test::mismatch;
using tarnel::test::Picture;
using tarnel::test::read_png;
using tarnel::test::update_mode;
using tarnel::test::write_png;
using tarnel::test::x_ignore_errors;
using tarnel::test::XKeys;
using tarnel::test::XServer;

// Whether the game's log in its working folder says the stage holds its fixed steps.
bool stage_holds(const std::filesystem::path& dir)
{
    return tarnel::test::game_logs(dir).find("holding after ") != std::string::npos;
}

// The splash's colours (the shell's Windows colour values 0xFFCC99 and 0x403325 as RGB).
constexpr uint32_t kSplashText = 0x99CCFF;
constexpr uint32_t kSplashBar = 0x253340;

struct Controls;

struct View {
    const char* name;
    // The picture expected in a client area of the given size.
    std::function<Picture(int w, int h)> reference;
    int tolerance;        // per channel
    double max_mismatch;  // share of compared pixels allowed outside it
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
Picture splash_reference(int w, int h)
{
    Picture p(w, h, 0x000000);
    p.ignore(w / 2 - 120, h / 2 - 25, 240, 70);
    return p;
}

std::string splash_check(const Picture& seen)
{
    const int left = seen.width / 2 - 100, top = seen.height / 2 - 20;
    if (seen.count(left - 20, top, 240, 24, kSplashText, 24) < 100)
        return "no \"...Loading...\" text in the splash box";
    if (seen.count(left, top + 30, 200, 10, kSplashBar, 8) < 100)
        return "no progress bar under the text";
    return "";
}

// ---- the test scene

const char kSceneReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/test-scene.png";



const char kParamFile[] = TARNEL_SOURCE_DIR "/content/config/param.tc";

// Set-up 0 of a tuning database text, the lighting the test stage shows; false when it does not load.
bool first_lighting(const std::string& text, tarnel::drp::Lighting* out)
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
uint32_t sky_colour(const std::string& param_text)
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

uint32_t scene_sky_colour() { return sky_colour(read_text(kParamFile)); }

// The game's param.tc with the far-plane colour of set-up 0 a saturated red; empty when the
// file does not hold that line.
std::string red_sky_param()
{
    std::string text = read_text(kParamFile);
    const size_t visual = text.find("\n    visual\n");
    const size_t far = visual == std::string::npos ? visual : text.find("far_plane", visual);
    const size_t colour = far == std::string::npos ? far : text.find("color:c = #", far);
    if (colour == std::string::npos)
        return "";
    text.replace(colour + 11, 8, "FF0000FF");
    return text;
}

// The mean of a channel sum over a rectangle given in shares of the picture.
double mean_brightness(const Picture& p, double x, double y, double w, double h)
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
constexpr SceneProbes kProbes = {{0.80, 0.02, 0.15, 0.05},
                                 {0.44, 0.56, 0.02, 0.03},
                                 {0.53, 0.57, 0.015, 0.02},
                                 {0.40, 0.00, 0.20, 0.20},
                                 {0.05, 0.05, 0.10, 0.05},
                                 {0.17, 0.515, 0.013, 0.012}};

// The open sky in the colour given.
std::string sky_check(const Picture& seen, uint32_t sky)
{
    const double (&s)[4] = kProbes.sky;
    const int sky_pixels = int(s[2] * seen.width) * int(s[3] * seen.height);
    if (seen.count(int(s[0] * seen.width), int(s[1] * seen.height), int(s[2] * seen.width), int(s[3] * seen.height), sky, 6) <
        sky_pixels * 9 / 10) {
        char why[96];
        std::snprintf(why, sizeof(why), "the sky is not the far fog colour #%06X after the tonemap", unsigned(sky));
        return why;
    }
    return "";
}

std::string scene_check(const Picture& seen)
{
    const std::string sky = sky_check(seen, scene_sky_colour());
    if (!sky.empty())
        return sky;
    const double lit = mean_brightness(seen, kProbes.lit_face[0], kProbes.lit_face[1], kProbes.lit_face[2], kProbes.lit_face[3]);
    const double dark = mean_brightness(seen, kProbes.shadowed[0], kProbes.shadowed[1], kProbes.shadowed[2], kProbes.shadowed[3]);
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
    const double (&t)[4] = kProbes.tube_tip;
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
const View kSceneView = {"test scene", [](int, int) { return read_png(kSceneReference); }, 24, 0.01, scene_check, true};
// Probes only, for windows of another size than the reference's.
const View kSceneProbeView = {"test scene probes",
                              [](int w, int h) {
                                  Picture p(w, h, 0);
                                  p.ignore(0, 0, w, h);
                                  return p;
                              },
                              0, 0.0, scene_check, true};

// The sky of a scenario whose param.tc makes set-up 0's far plane red (the other probes expect the
// blue-grey fog).
const View kRedSkyView = {"red sky",
                          [](int w, int h) {
                              Picture p(w, h, 0);
                              p.ignore(0, 0, w, h);
                              return p;
                          },
                          0, 0.0, [](const Picture& seen) { return sky_check(seen, sky_colour(red_sky_param())); },
                          true};

// The logo of the logo scenario: red with a yellow square, 400 x 300.
constexpr int kLogoWidth = 400, kLogoHeight = 300;
constexpr uint32_t kLogoRed = 0xFF0000, kLogoYellow = 0xFFFF00;
constexpr int kLogoSquare[4] = {50, 50, 100, 100}; // x, y, width, height

// The logo at the client height, centred, black beside it.
Picture logo_reference(int w, int h)
{
    Picture p(w, h, 0x000000);
    const int dw = int(int64_t(h) * kLogoWidth / kLogoHeight), left = (w - dw) / 2;
    const double scale = double(h) / kLogoHeight;
    p.fill(left, 0, dw, h, kLogoRed);
    p.fill(left + int(kLogoSquare[0] * scale), int(kLogoSquare[1] * scale), int(kLogoSquare[2] * scale),
           int(kLogoSquare[3] * scale), kLogoYellow);
    return p;
}

// Writes the logo as a BMP file with SDL's writer, the format the shell loads logos from.
bool write_logo(const std::filesystem::path& path)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kLogoWidth, kLogoHeight, 24, SDL_PIXELFORMAT_RGB24);
    if (s == nullptr)
        return false;
    const SDL_Rect square{kLogoSquare[0], kLogoSquare[1], kLogoSquare[2], kLogoSquare[3]};
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0xFF, 0, 0));
    SDL_FillRect(s, &square, SDL_MapRGB(s->format, 0xFF, 0xFF, 0));
    const bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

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
};

// The scene's entities move: the stage runs this many fixed steps and then holds the picture.
constexpr const char* kSceneSteps = "--fixed_steps=30";

const Scenario kScenarios[] = {
    {"loading text", nullptr, nullptr, {{"splash", splash_reference, 8, 0.001, splash_check}, kSceneView}, {kSceneSteps}},
    {"logo",
     "config { application { visualization_fps_limit = 60 logo { image = \"logo.bmp\" duration = 10 } }\n"
     "         video { window { width = 640 height = 400 } } }\n",
     [](const std::filesystem::path& dir) { return write_logo(dir / "logo.bmp"); },
     {{"logo", logo_reference, 8, 0.01, nullptr}, kSceneProbeView},
     {kSceneSteps}},
    {"red sky from param.tc",
     "config { application { visualization_fps_limit = 60 }\n"
     "         video { window { width = 640 height = 400 } } }\n",
     [](const std::filesystem::path& dir) {
         const std::string text = red_sky_param();
         // Red after the tonemap too: no green, no blue.
         const uint32_t sky = sky_colour(text);
         if (text.empty() || (sky & 0xFFFFu) != 0 || (sky >> 16) == 0) {
             std::fprintf(stderr, "the red set-up gives the sky #%06X\n", unsigned(sky));
             return false;
         }
         std::ofstream(dir / "config/param.tc", std::ios::binary | std::ios::trunc) << text;
         return true;
     },
     {kRedSkyView},
     {kSceneSteps}},
};

struct Game {
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    // The game's standard input (its console's lines); -1: /dev/null.
    int input_fd = -1;
    // The engine's test scene, unless the arguments name another test stage or the game's own
    // stages are asked for.
    bool test_scene = true;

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
            setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            const int in = input_fd >= 0 ? input_fd : ::open("/dev/null", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            // The last progress report's splash stays for 3 s, long enough to be grabbed.
            std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--hold_splash=3000")};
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

// What a view's act reaches of the running game.
struct Controls {
    Display* display;
    Window window;
    XKeys& keys;
    int console; // the game's standard input, -1 when the scenario gave it none

    // One line typed on the game's console.
    bool type(const std::string& line) const
    {
        const std::string text = line + "\n";
        return console >= 0 && write(console, text.data(), text.size()) == ssize_t(text.size());
    }
    // The window focused, then the keys tapped one after the other.
    bool tap(const std::vector<KeySym>& keys_in_order) const
    {
        if (!keys.focus(window))
            return false;
        for (KeySym k : keys_in_order)
            if (!keys.tap(k))
                return false;
        return true;
    }
};

// Whether the game's main loop runs (its stage is set up and listens).
bool main_loop_runs(const std::filesystem::path& dir)
{
    return tarnel::test::game_logs(dir).find("entering main loop") != std::string::npos;
}

// Runs one scenario on the display: every view must show, in order; then the window is closed.
void run_scenario(Display* d, const std::string& display, const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    char pattern[] = "/tmp/real_window_test_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::string exe = TARNEL_GAME_EXE;
    if (scenario.config != nullptr) {
        exe = (dir / "hollow-skyline").string();
        std::filesystem::copy_file(TARNEL_GAME_EXE, exe);
        std::ofstream(dir / "Vesk-app.tc") << scenario.config;
        // The packages and configuration the game reads beside its executable.
        const std::filesystem::path build = std::filesystem::path(TARNEL_GAME_EXE).parent_path();
        for (const char* file : {"DRP.tp2", "CommonMaterials.tp2", "Vesk-Base.tp2", "Vesk-Data.tp2", "Vesk-Character.tp2"})
            std::filesystem::copy_file(build / file, dir / file);
        std::filesystem::copy(build / "config", dir / "config", std::filesystem::copy_options::recursive);
        std::filesystem::copy(build / "text", dir / "text", std::filesystem::copy_options::recursive);
    }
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
        const auto end = Clock::now() + std::chrono::seconds(view.held ? 300 : 30);
        Picture seen, reference, before;
        double off = 1.0;
        std::string why = "the window never became viewable";
        bool shown = false, acted = view.act == nullptr;
        while (!shown && game.running() && Clock::now() < end) {
            if (window == 0)
                window = find_window(d, DefaultRootWindow(d), "Tarnel App");
            if (!acted) {
                // The act waits for the set-up stage: the main loop entered, the window viewable
                // (a stage whose steps wait for a key draws nothing before it).
                if (window == 0 || !main_loop_runs(dir) || !grab(d, window, &seen)) {
                    why = "the stage never showed to be acted on";
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    continue;
                }
                before = seen;
                Controls controls{d, window, keys, console};
                acted = view.act(controls);
                if (!acted) {
                    why = keys.available() ? "the act on the game failed" : "no keys can be sent (XTest is missing)";
                    break;
                }
                continue;
            }
            if (view.held && !stage_holds(dir)) {
                why = "the stage never held its fixed steps";
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
                        (view.logged == nullptr || view.logged(tarnel::test::game_logs(dir)).empty()) &&
                        (view.check == nullptr || view.check(later).empty())) {
                        shown = write_png(later, written);
                        why = shown ? "" : "the reference could not be written";
                        std::fprintf(stderr, "wrote %s (%d x %d)\n", written, later.width, later.height);
                    }
                }
                continue;
            }
            if (window != 0 && grab(d, window, &seen)) {
                reference = view.reference(seen.width, seen.height);
                off = mismatch(seen, reference, view.tolerance);
                why = off <= view.max_mismatch ? (view.check ? view.check(seen) : "") : "the picture differs";
                if (why.empty() && view.logged != nullptr)
                    why = view.logged(tarnel::test::game_logs(dir));
                shown = why.empty();
            }
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (!shown) {
            failed = true;
            if (seen.width > 0) {
                seen.write_ppm(dir / (std::string(view.name) + "-seen.ppm"));
                reference.write_ppm(dir / (std::string(view.name) + "-reference.ppm"));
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
Picture held_scene(Display* d, const std::string& display, int steps)
{
    char pattern[] = "/tmp/real_window_steps_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    Game game;
    game.start(dir, TARNEL_GAME_EXE, display, {"--fixed_steps=" + std::to_string(steps)});
    Window window = 0;
    Picture seen, later;
    const auto end = Clock::now() + std::chrono::seconds(300);
    bool held = false;
    while (!held && game.running() && Clock::now() < end) {
        if (window == 0)
            window = find_window(d, DefaultRootWindow(d), "Tarnel App");
        if (window != 0 && stage_holds(dir) && grab(d, window, &seen)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            held = grab(d, window, &later) && mismatch(later, seen, 2) < 0.0005;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (window != 0 && game.running())
        close_window(d, window);
    game.wait_exit(std::chrono::seconds(20));
    std::filesystem::remove_all(dir);
    return held ? later : Picture();
}

// The mean row of the falling crates' yellow pixels (red and green alike, blue low) in the part of
// the picture they fall through (the right half below the glow's orange); -1 when none shows.
double crate_row(const Picture& p)
{
    double sum = 0;
    int n = 0;
    for (int j = p.height * 16 / 100; j < p.height; ++j)
        for (int i = p.width / 2; i < p.width; ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            const int r = px[0], g = px[1], b = px[2];
            if (b < 40 && r - b > 40 && g - b > 32 && g * 100 >= r * 65 && g <= r + 10) {
                sum += j;
                ++n;
            }
        }
    return n > 20 ? sum / n : -1.0;
}

// Pixels that differ by more than the tolerance in the rectangle given in shares of the picture.
int changed_pixels(const Picture& a, const Picture& b, const double r[4], int tolerance)
{
    int n = 0;
    for (int j = int(r[1] * a.height); j < std::min(int((r[1] + r[3]) * a.height), a.height); ++j)
        for (int i = int(r[0] * a.width); i < std::min(int((r[0] + r[2]) * a.width), a.width); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.rgb[(size_t(j) * a.width + i) * 3 + c]) - int(b.rgb[(size_t(j) * b.width + i) * 3 + c])) >
                    tolerance) {
                    ++n;
                    break;
                }
    return n;
}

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
double mount_column(const Picture& p) { return dominant_column(p, 1, 30, 200); }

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
const View kFlightView = {"flight", [](int, int) { return read_png(kFlightReference); }, 24, 0.01, flight_check, true,
                          kFlightReference};

const char kFlightRightReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/flight-right.png";

// A picture with no pixel compared: the view is told by its checks and the log.
Picture anything(int w, int h)
{
    Picture p(w, h, 0);
    p.ignore(0, 0, w, h);
    return p;
}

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
double pillar_column(const Picture& p) { return dominant_column(p, 2, 40, 100); }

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
const View kFlightRightView = {"flight right held",
                               [](int, int) { return read_png(kFlightRightReference); },
                               24,
                               0.01,
                               flight_right_check,
                               true,
                               kFlightRightReference,
                               [](Controls& game) { return game.keys.focus(game.window) && game.keys.press(XK_Right); },
                               [](const std::string& log) {
                                   return yaw_at_clamp(log, "holding after 64 fixed steps: ");
                               }};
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

// The first two grabs a second apart that agree once the stage holds; empty when none came in time.
Picture held_picture(Display* d, Game& game, const std::filesystem::path& dir, Window* window)
{
    Picture seen, later;
    const auto end = Clock::now() + std::chrono::seconds(300);
    while (game.running() && Clock::now() < end) {
        if (*window == 0)
            *window = find_window(d, DefaultRootWindow(d), "Tarnel App");
        if (*window != 0 && stage_holds(dir) && grab(d, *window, &seen)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (grab(d, *window, &later) && mismatch(later, seen, 2) < 0.0005)
                return later;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    return Picture();
}

// The flight mode with further arguments, the console fed through a pipe; closes the window at the
// end and expects a clean exit.
struct FlightRun {
    Game game;
    std::filesystem::path dir;
    int console = -1;
    Window window = 0;

    explicit FlightRun(const std::string& display, const std::vector<std::string>& args)
    {
        char pattern[] = "/tmp/real_window_flight_XXXXXX";
        dir = mkdtemp(pattern);
        int fds[2];
        if (pipe(fds) == 0) {
            game.input_fd = fds[0];
            console = fds[1];
        }
        std::vector<std::string> all{"--flight"};
        all.insert(all.end(), args.begin(), args.end());
        game.start(dir, TARNEL_GAME_EXE, display, all);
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

// Why a test that sends keys is skipped.
const char kNoXTest[] = "no keys can be sent through the X server (XTest from Debian's libxtst-dev is needed)";

// The held scene before the views after it, kept for their probes.
View scene_before(const char* name, Picture* plain)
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

} // namespace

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
        XSetErrorHandler(x_ignore_errors);
    }
    void TearDown() override
    {
        if (d != nullptr)
            XCloseDisplay(d);
        d = nullptr;
    }
    // The views on the test scene held after its first steps.
    void run_held_scene(const char* name, std::vector<View> views)
    {
        run_scenario(d, server.display, {name, nullptr, nullptr, std::move(views), {kSceneSteps}});
    }

    XServer server;
    Display* d = nullptr;
};

TEST_F(RealWindow, the_mount_flies_the_corridor_and_hits_the_pillar)
{
    // Straight ahead for 64 steps: the picture the project keeps.
    const Scenario straight = {"flight", nullptr, nullptr, {kFlightView}, {"--flight", "--fixed_steps=64"}};
    run_scenario(d, server.display, straight);

    if (!update_mode()) {
        // No key for 256 steps: the mount flies into the pillar.
        FlightRun ahead(server.display, {"--fixed_steps=256"});
        const Picture last = held_picture(d, ahead.game, ahead.dir, &ahead.window);
        EXPECT_GT(last.width, 0) << "the stage did not hold after 256 steps";
        EXPECT_NE(tarnel::test::game_logs(ahead.dir).find("event \"quarn.PlayerHitWall\""), std::string::npos)
            << "the pillar was not hit\n" << read_text(ahead.dir / "out.txt");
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
        auto held = [&](int steps, bool animated) {
            std::vector<std::string> args{"--fixed_steps=" + std::to_string(steps)};
            if (animated)
                args.push_back("--cam_anim=player-hit.obstacle");
            FlightRun run(server.display, args);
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
            run.end(d);
            return p;
        };
        for (int steps : {16, 96}) {
            SCOPED_TRACE(steps);
            const Picture plain = held(steps, false);
            const Picture jolted = held(steps, true);
            if (plain.width == 0 || jolted.width == 0) {
                ADD_FAILURE() << "a run did not hold (plain " << plain.width << ", animated " << jolted.width << ")";
                continue;
            }
            const double off = mismatch(jolted, plain, 24);
            if (steps == 16)
                EXPECT_GT(off, 0.005) << "the hit animation did not move the view";
            else
                EXPECT_LT(off, 0.002) << "the view did not settle back after the hit animation";
        }
    }
}

TEST_F(RealWindow, the_crates_fall_and_rest_and_the_sparks_keep_moving)
{
    const int steps[] = {2, 18, 40, 44};
    Picture at[4];
    for (int k = 0; k < 4; ++k) {
        at[k] = held_scene(d, server.display, steps[k]);
        ASSERT_GT(at[k].width, 0) << "no still picture after " << steps[k] << " fixed steps";
    }
    const double row[4] = {crate_row(at[0]), crate_row(at[1]), crate_row(at[2]), crate_row(at[3])};
    for (int k = 0; k < 4; ++k)
        EXPECT_GE(row[k], 0.0) << "no crate seen after " << steps[k] << " steps";
    EXPECT_GT(row[1], row[0] + 5.0) << "the crates are not lower on screen after 18 steps than after 2";
    EXPECT_NEAR(row[3], row[2], 0.5) << "the crates still move after 40 steps";
    // The emitter's sparks change between two pictures of the resting scene.
    const double sparks[4] = {0.22, 0.66, 0.22, 0.3};
    EXPECT_GT(changed_pixels(at[2], at[3], sparks, 24), 30) << "the particle area did not change";
}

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
const View kRunnerView = {"runner", [](int, int) { return read_png(kRunnerReference); }, 24, 0.01, runner_check, true,
                          kRunnerReference};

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
    const Scenario start = {"runner", nullptr, nullptr, {kRunnerView},
                            {"--track=level/test-track.tc", "--runner", "--fixed_steps=1"}};
    run_scenario(d, server.display, start);

#ifdef TARNEL_HAVE_XTEST
    if (!update_mode()) {
        // The game clock runs: the part's key handlers ignore a frozen one.
        char pattern[] = "/tmp/real_window_runner_XXXXXX";
        const std::filesystem::path dir = mkdtemp(pattern);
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

        // Left arrow held (for a second, or on a loaded machine until a few frames have shown it):
        // the runner's pixels lie left of where they stood.
        keys.press(XK_Left);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double c1 = 0, r1 = 0;
        Picture left;
        bool seen_left = runner_seen(d, window, &c1, &r1, std::chrono::seconds(5), &left);
        for (const auto steer_end = Clock::now() + std::chrono::seconds(10);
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
        const auto jump_end = Clock::now() + std::chrono::seconds(30);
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

TEST_F(RealWindow, shows_the_splash_then_the_stage_on_an_x_server)
{
    for (const Scenario& scenario : kScenarios)
        run_scenario(d, server.display, scenario);
}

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
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (window != 0 && game.running())
        close_window(d, window);
    game.wait_exit(std::chrono::seconds(20));
    return sized;
}

} // namespace

// The game's own start paints its built-in splash first.
TEST_F(RealWindow, the_game_window_takes_the_screen_or_the_saved_window_size)
{
    const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));

    // A fresh save starts fullscreen: the window covers the screen.
    char pattern[] = "/tmp/real_window_game_XXXXXX";
    const std::filesystem::path fresh = mkdtemp(pattern);
    int rect[4] = {-1, -1, 0, 0};
    bool splash = false;
    EXPECT_TRUE(game_window_rect(d, server.display, fresh, screen_w, screen_h, rect, &splash))
        << "the window never covered the screen\n" << read_text(fresh / "out.txt");
    EXPECT_TRUE(splash) << "the game's splash never showed";
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);

    // A save asking for a 1024 x 600 window: that client size, at the origin.
    char pattern2[] = "/tmp/real_window_game_XXXXXX";
    const std::filesystem::path windowed = mkdtemp(pattern2);
    std::filesystem::create_directories(windowed / "data" / "hollow-skyline");
    std::ofstream(windowed / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        video\n        {\n            fullscreen:b = false\n            window_width:n = 1024\n"
           "            window_height:n = 600\n        }\n    }\n}\n";
    int rect2[4] = {-1, -1, 0, 0};
    bool splash2 = false;
    EXPECT_TRUE(game_window_rect(d, server.display, windowed, 1024, 600, rect2, &splash2))
        << "the window never took 1024 x 600\n" << read_text(windowed / "out.txt");
    EXPECT_EQ(rect2[0], 0);
    EXPECT_EQ(rect2[1], 0);
    if (!::testing::Test::HasFailure()) {
        std::filesystem::remove_all(fresh);
        std::filesystem::remove_all(windowed);
    }
}

namespace {

// ---- the debug views over the test scene

const char kDebugViewsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/debug-views.png";

// Whether the game's log holds every line.
std::string logged_lines(const std::string& log, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        if (log.find(line) == std::string::npos)
            return std::string("no \"") + line + "\" in the log";
    return "";
}

// The top front edge of the crate right of the ball, beside the range sphere's line that crosses
// it, in shares of the client area: its collision box's wire lies on it.
constexpr double kCrateTopEdge[4] = {0.690, 0.783, 0.035, 0.010};

// Pixels of the playing sound's range sphere, drawn cyan over everything (no scene colour is
// that green and blue with so little red).
int range_sphere_pixels(const Picture& p)
{
    int n = 0;
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
        n += p.rgb[i * 3] < 100 && p.rgb[i * 3 + 1] > 180 && p.rgb[i * 3 + 2] > 180;
    return n;
}

// The crate's top edge pixels off the plain scene's colour by more than the reference's tolerance.
int crate_edge_changed(const Picture& seen)
{
    const Picture plain = read_png(kSceneReference);
    if (plain.width != seen.width || plain.height != seen.height)
        return -1;
    return changed_pixels(seen, plain, kCrateTopEdge, 24);
}

// The crate's top edge shows the wire of its shape (a line of some 40 pixels at 1280 x 720).
std::string crate_edge_wired(const Picture& seen)
{
    const int n = crate_edge_changed(seen);
    return n >= 20 ? "" : "the crate's top edge shows no wire (" + std::to_string(n) + " pixels changed)";
}

// The crate's top edge as in the plain scene, no sphere.
std::string crate_edge_plain(const Picture& seen)
{
    const int n = crate_edge_changed(seen), spheres = range_sphere_pixels(seen);
    if (n < 0 || n > 2)
        return "the crate's top edge is not as in the plain scene (" + std::to_string(n) + " pixels changed)";
    return spheres == 0 ? "" : "a range sphere is drawn (" + std::to_string(spheres) + " pixels)";
}

// The shapes' wire on the crate's edge and the humming machine's range sphere (its lines cross
// the view: some 4,900 pixels at 1280 x 720, too few for the reference's share alone).
std::string shapes_and_spheres(const Picture& seen)
{
    const std::string why = crate_edge_wired(seen);
    if (!why.empty())
        return why;
    const int n = range_sphere_pixels(seen);
    return n >= 1000 ? "" : "no range sphere drawn (" + std::to_string(n) + " pixels)";
}

// The shapes' wire on the crate's edge, no sphere.
std::string shapes_only(const Picture& seen)
{
    const std::string why = crate_edge_wired(seen);
    if (!why.empty())
        return why;
    const int n = range_sphere_pixels(seen);
    return n == 0 ? "" : "a range sphere is drawn (" + std::to_string(n) + " pixels)";
}

// The plain scene, its crate's edge probed too.
View plain_scene_view()
{
    View v = kSceneView;
    v.check = [](const Picture& seen) {
        const std::string why = scene_check(seen);
        return why.empty() ? crate_edge_plain(seen) : why;
    };
    return v;
}

// The physics shapes and the sound's range spheres switched on from the console.
const View kDebugViewsOn = {"debug views",
                            [](int, int) { return read_png(kDebugViewsReference); },
                            24,
                            0.01,
                            shapes_and_spheres,
                            true,
                            kDebugViewsReference,
                            [](Controls& game) {
                                return game.type("g-debug-view \"phys-shapes\" 1") &&
                                       game.type("g-debug-view \"sound-spheres\" 1");
                            },
                            [](const std::string& log) {
                                return logged_lines(log, {"debug view \"phys-shapes\" on",
                                                          "debug view \"sound-spheres\" on"});
                            }};
// Off again: the scene as without them.
const View kDebugViewsOff = {"debug views off",
                             [](int, int) { return read_png(kSceneReference); },
                             24,
                             0.01,
                             crate_edge_plain,
                             true,
                             nullptr,
                             [](Controls& game) {
                                 return game.type("g-debug-view \"phys-shapes\" 0") &&
                                        game.type("g-debug-view \"sound-spheres\" 0");
                             },
                             [](const std::string& log) {
                                 return logged_lines(log, {"debug view \"phys-shapes\" off",
                                                           "debug view \"sound-spheres\" off"});
                             }};

} // namespace

TEST_F(RealWindow, the_debug_views_draw_the_collision_shapes_and_sound_spheres_over_the_scene)
{
    const Scenario views = {
        "debug views", nullptr, nullptr, {plain_scene_view(), kDebugViewsOn, kDebugViewsOff}, {kSceneSteps}};
    run_scenario(d, server.display, views);
}

namespace {

// ---- the developer dashboard

const char kDashboardReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard.png";
const char kDashboardShapesReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard-shapes.png";
const char kDashboardRowReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard-row2.png";
const char kDashboardClosedReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard-closed.png";

// The dashboard's root panel at the top-left, in pixels at any window size: rows 18 pixels apart
// from y 9, the selected one outlined in the selection colour, whose left side is the column x 8.
constexpr uint32_t kOutline = 0x8E6C19;
constexpr int kPanelRows = 4;

// The row outlined; -1 when none is, -2 when more than one.
int outlined_row(const Picture& p)
{
    int row = -1;
    for (int k = 0; k < kPanelRows; ++k)
        if (p.count(8, 9 + 18 * k + 1, 1, 15, kOutline, 12) == 15)
            row = row == -1 ? k : -2;
    return row;
}

// The panel shows with that row outlined.
std::function<std::string(const Picture&)> panel_with_row(int row)
{
    return [row](const Picture& seen) {
        const int outlined = outlined_row(seen);
        if (outlined == row)
            return std::string();
        return "row " + std::to_string(row) + " is not the one outlined (" + std::to_string(outlined) + ")";
    };
}

// No panel: the top-left corner as in the plain scene.
std::string no_panel(const Picture& seen)
{
    const Picture plain = read_png(kSceneReference);
    const double corner[4] = {0.0, 0.0, 170.0 / seen.width, 100.0 / seen.height};
    if (plain.width != seen.width || plain.height != seen.height || changed_pixels(seen, plain, corner, 24) > 0)
        return "the top-left corner is not as in the plain scene";
    return "";
}

// A view after keys tapped through the X server, against its reference.
View dashboard_view(const char* name, const char* reference, std::initializer_list<KeySym> keys,
                    std::function<std::string(const Picture&)> check,
                    std::function<std::string(const std::string&)> logged = nullptr)
{
    const std::vector<KeySym> in_order(keys);
    return {name,
            [reference](int, int) { return read_png(reference); },
            24,
            0.01,
            std::move(check),
            true,
            reference,
            [in_order](Controls& game) { return game.tap(in_order); },
            std::move(logged)};
}

} // namespace

TEST_F(RealWindow, the_dashboard_opens_on_back_quote_through_the_x_server)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    const Scenario dashboard = {
        "dashboard",
        nullptr,
        nullptr,
        {plain_scene_view(), dashboard_view("dashboard", kDashboardReference, {XK_grave}, panel_with_row(0)),
         dashboard_view(
             "dashboard phys-shapes on", kDashboardShapesReference, {XK_Return},
             [](const Picture& seen) {
                 const std::string why = panel_with_row(0)(seen);
                 return why.empty() ? shapes_only(seen) : why;
             },
             [](const std::string& log) { return logged_lines(log, {"debug view \"phys-shapes\" on"}); }),
         dashboard_view("dashboard second row", kDashboardRowReference, {XK_KP_2}, panel_with_row(1)),
         // The shapes stay on with the dashboard closed.
         dashboard_view("dashboard closed", kDashboardClosedReference, {XK_Escape},
                        [](const Picture& seen) {
                            const std::string why = no_panel(seen);
                            return why.empty() ? shapes_only(seen) : why;
                        })},
        {kSceneSteps}};
    run_scenario(d, server.display, dashboard);
}

// ---- the menus: the main menu, the difficulty page and the world map through the keys

namespace {

const char kMainMenuReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/main-menu.png";
const char kDifficultyReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/menu-difficulty.png";
const char kWorldMapReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/world-map.png";
constexpr int kMenuWidth = 960, kMenuHeight = 540;

// The save of a windowed 960 x 540 game in English: its settings with the audio block given (none
// keeps the defaults), then the further sections given (none: the game makes a fresh profile).
void write_windowed_save(const std::filesystem::path& dir, const char* audio = "", const char* sections = "")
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

View menu_view(const char* name, const char* reference, std::function<Picture(int, int)> make,
               std::vector<KeySym> keys)
{
    View v{name, std::move(make), 24, 0.01, nullptr, false, reference};
    if (!keys.empty())
        v.act = [keys](Controls& game) {
            // The menu answers keys from its first frames on; a moment for the window to map.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return game.tap(keys);
        };
    return v;
}

} // namespace

TEST_F(RealWindow, the_menus_show_the_main_page_the_difficulty_page_and_the_world_map)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    auto file = [](const char* path) { return [path](int, int) { return read_png(path); }; };
    Scenario menus = {"menus",
                      nullptr,
                      write_menu_save,
                      {menu_view("main menu", kMainMenuReference, file(kMainMenuReference), {}),
                       menu_view("difficulty page", kDifficultyReference, file(kDifficultyReference), {XK_Down, XK_Return}),
                       menu_view("world map", kWorldMapReference, world_map_reference, {XK_Escape, XK_Up, XK_Return})},
                      {"--fixed_frame_ms=16"}};
    menus.own_stages = true;
    run_scenario(d, server.display, menus);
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
    // Each key on frames of its own: a release and the next press in one frame would be one tap.
    auto paced = [&file](const char* name, const char* reference, std::vector<KeySym> keys) {
        View v = menu_view(name, reference, file(reference), {});
        v.act = [keys](Controls& game) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (KeySym k : keys) {
                if (!game.tap({k}))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            return true;
        };
        return v;
    };
    Scenario upgrades = {"upgrades page",
                         nullptr,
                         write_menu_save,
                         {paced("upgrades page", kUpgradesReference,
                                {XK_Down, XK_Down, XK_Down, XK_Down, XK_Return, XK_Down, XK_Down, XK_Return})},
                         {"--fixed_frame_ms=16"}};
    upgrades.own_stages = true;
    run_scenario(d, server.display, upgrades);
    Scenario gameplay = {"gameplay settings",
                         nullptr,
                         write_menu_save,
                         {paced("gameplay settings", kGameplayReference,
                                {XK_Down, XK_Down, XK_Down, XK_Return, XK_Down, XK_Down, XK_Return})},
                         {"--fixed_frame_ms=16"}};
    gameplay.own_stages = true;
    run_scenario(d, server.display, gameplay);
}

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

    TrackRun(const std::string& display, const std::vector<std::string>& args, const std::vector<std::string>& lines)
    {
        char pattern[] = "/tmp/real_window_track_XXXXXX";
        dir = mkdtemp(pattern);
        int fds[2];
        if (pipe(fds) == 0) {
            game.input_fd = fds[0];
            console = fds[1];
        }
        for (const std::string& line : lines)
            type(line);
        std::vector<std::string> all{kTrackArg};
        all.insert(all.end(), args.begin(), args.end());
        game.start(dir, TARNEL_GAME_EXE, display, all);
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
    const Scenario labels = {"track, 10 steps", nullptr, nullptr,
                             {track_view("track after 10 steps", kTrackLabelsReference, labels_check)},
                             {kTrackArg, "--fixed_steps=10"}};
    const Scenario corridor = {"track, 20 steps", nullptr, nullptr,
                               {track_view("track after 20 steps", kTrackReference, nullptr)},
                               {kTrackArg, "--fixed_steps=20"}};
    const Scenario spawns = {"track, 60 steps", nullptr, nullptr,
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
            TrackRun run(server.display, {"--fixed_steps=10"}, {looks[k]});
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
        long entities[2] = {-1, -1};
        const int steps[3] = {100, 200, 300};
        for (int k = 0; k < 3; ++k) {
            TrackRun run(server.display, {"--fixed_steps=" + std::to_string(steps[k])}, {});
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
    run_scenario(d, server.display,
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
        run_scenario(d, server.display,
                     {"flight F6 12 steps", nullptr, nullptr, {faded}, {"--flight", "--fixed_steps=12", "--steps_after_key"}});
    }
}

// ---- the behaviours in the test scene: a rock spawned and held with further fixed steps

namespace {

const char kSceneRockReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-rock.png";

// Where the rock stands on the floor right of the blue box, in shares of the client area.
constexpr double kRockBox[4] = {0.70, 0.25, 0.30, 0.45};

} // namespace

// The breakable rock "rock-1" spawned from the console on the held scene, then 8 more fixed steps
// ("g-steps"): its six pieces stand together right of the blue box.
TEST_F(RealWindow, a_rock_spawned_on_the_held_scene_stands_after_further_steps)
{
    Picture plain;
    const View first = scene_before("test scene before the rock", &plain);
    const View rock = {"rock standing",
                       [](int, int) { return read_png(kSceneRockReference); },
                       24,
                       0.01,
                       [&plain](const Picture& seen) -> std::string {
                           if (plain.width != seen.width || plain.height != seen.height)
                               return "no picture before the rock";
                           const int n = changed_pixels(seen, plain, kRockBox, 24);
                           return n >= 800 ? "" : "no rock stands (" + std::to_string(n) + " pixels changed)";
                       },
                       true,
                       kSceneRockReference,
                       [](Controls& game) { return game.type("g-spawn \"rock-1\" 5 0 4") && game.type("g-steps 8"); },
                       [](const std::string& log) {
                           return logged_lines(log, {"spawned \"rock-1\" at 5 0 4", "running 8 more fixed steps",
                                                     "holding after 38 fixed steps"});
                       }};
    run_held_scene("a rock in the scene", {first, rock});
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
    char pattern[] = "/tmp/real_window_cues_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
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
    // The menu answers keys from its first frames on; a moment for the window to map.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(keys->focus(window));
    for (KeySym k : {XK_Down, XK_Up, XK_Down}) {
        EXPECT_TRUE(keys->tap(k));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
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

// The mission's HUD in flight on the developer level, held at 2000 ms: the fuel arc nearly full,
// the heat arc unlit, the single-mode crosshair, the limit arrows of the narrow corridor, the
// score "0" and "x1". Then, still held, Home (full auto, an ability the save's profile owns) and
// Z pressed and kept down; released, the stream fires on: at 4000 ms the heat arc is partly lit
// and the reticle is locked on the first target post with its marker closed in.
namespace {

const char kHudFlightReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-hud-flight.png";
const char kHudLockonReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-hud-lockon.png";

// A save of a windowed 960 x 540 game with one profile past its tutorial that owns full auto.
void write_hud_save(const std::filesystem::path& dir)
{
    write_windowed_save(dir, "",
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
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    seen.write_ppm(dir / (std::string(name) + "-seen.ppm"));
    return std::string("the ") + name + " differs (" + std::to_string(off * 100.0) + "% of the pixels off)";
}

} // namespace

TEST_F(RealWindow, the_mission_hud_shows_the_gauges_the_score_and_the_crosshair_in_flight)
{
    char pattern[] = "/tmp/real_window_hud_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    write_hud_save(dir);
    // A developer configuration that flies the default level at once.
    std::ofstream(dir / "Vesk-dev.tc") << "vesk { bypass_menu = true no_music = true }\n";
    Game game;
    game.test_scene = false;
    game.start(dir, TARNEL_GAME_EXE, server.display,
               {"--fixed_frame_ms=33", "--hold_at=level--tt-1@2000,4000"});
    Window window = 0;
    std::string why;
    if (!hud_log_shows(dir, game, "holding at 2000 ms", 300))
        why = "the run never held at 2000 ms";
    if (why.empty() && (window = find_window(d, DefaultRootWindow(d), "Tarnel App")) == 0)
        why = "the window never showed";
    if (why.empty())
        why = hud_view(d, window, kHudFlightReference, dir, "hud in flight");
    {
        // The keys go (and give the server its repeat back) before the display closes.
        XKeys keys(d);
        if (why.empty() && !keys.available())
            why = "no keys can be sent through the X server";
        if (why.empty() && !(keys.focus(window) && keys.tap(XK_Home) && keys.press(XK_z)))
            why = "Home and Z could not be sent";
        if (why.empty() && !hud_log_shows(dir, game, "fire held for the release", 60))
            why = "Z pressed in the hold was not kept";
        if (why.empty() && kill(game.pid, SIGUSR1) != 0)
            why = "the hold could not be released";
        if (why.empty() && !hud_log_shows(dir, game, "holding at 4000 ms", 120))
            why = "the run never held at 4000 ms";
        if (why.empty())
            why = hud_view(d, window, kHudLockonReference, dir, "hud locked on");
    }
    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(60))) << "the game did not close";
    EXPECT_EQ(why, "") << "pictures and log in " << dir << "\n" << read_text(dir / "out.txt");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}


// ---- the behaviours' pictures in the test scene: a rock broken apart, key letters, a mine, a risen
// pickup, a swarm and an ambush

namespace {

const char kBhvRockBroken[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-rock-broken.png";
const char kBhvKeys[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-keys.png";
const char kBhvMineA[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-a.png";
const char kBhvMineB[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-b.png";
const char kBhvMineC[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-c.png";
const char kBhvMineGone[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-gone.png";
const char kBhvPickup[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-pickup.png";

// Boxes in shares of the client area: the top of the rock's standing stack, the ground the broken
// pieces scatter over, the three letters' band, the mine hovering right of the blue box, what
// stays still meanwhile (the ball and the blue box, the ground right of the mine) and the risen
// pickup's glow.
constexpr double kBhvStackTop[4] = {0.78, 0.44, 0.06, 0.06};
constexpr double kBhvDebrisGround[4] = {0.55, 0.45, 0.45, 0.45};
constexpr double kBhvLetters[4] = {0.35, 0.25, 0.45, 0.35};
constexpr double kBhvMine[4] = {0.66, 0.30, 0.18, 0.28};
constexpr double kBhvStill[2][4] = {{0.40, 0.35, 0.22, 0.25}, {0.85, 0.30, 0.15, 0.35}};
constexpr double kBhvPickupBox[4] = {0.45, 0.10, 0.30, 0.35};

// The mean row of the pixels that differ from the plain scene inside the box; -1 without any.
double bhv_changed_row(const Picture& seen, const Picture& plain, const double r[4])
{
    double rows = 0.0;
    int n = 0;
    for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j)
        for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(seen.rgb[(size_t(j) * seen.width + i) * 3 + c]) -
                             int(plain.rgb[(size_t(j) * plain.width + i) * 3 + c])) > 24) {
                    rows += j;
                    ++n;
                    break;
                }
    return n > 0 ? rows / n : -1.0;
}

// The topmost row holding a pixel that differs from the plain scene inside the box; -1 without
// any. A shape that tumbles as it bobs (a spiked mine) moves its mean row less than its edge.
int bhv_top_changed_row(const Picture& seen, const Picture& plain, const double r[4])
{
    for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j)
        for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(seen.rgb[(size_t(j) * seen.width + i) * 3 + c]) -
                             int(plain.rgb[(size_t(j) * plain.width + i) * 3 + c])) > 24)
                    return j;
    return -1;
}

// A held view of the behaviours' scene against its committed reference: the console lines, what
// the log must hold and the probes on the grab.
View bhv_view(const char* name, const char* reference, std::vector<std::string> lines, std::vector<std::string> logged,
              std::function<std::string(const Picture&)> check)
{
    return {name,
            [reference](int, int) { return read_png(reference); },
            24,
            0.01,
            std::move(check),
            true,
            reference,
            [lines](Controls& game) {
                for (const std::string& l : lines)
                    if (!game.type(l))
                        return false;
                return true;
            },
            [logged](const std::string& log) {
                for (const std::string& l : logged)
                    if (log.find(l) == std::string::npos)
                        return "no \"" + l + "\" in the log";
                return std::string();
            }};
}


std::string bhv_same_size(const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.width > 0 ? "" : "no picture before this one";
}


} // namespace

// The rock spawned on the held scene, then broken apart from the console: 40 steps later its
// pieces lie scattered on the ground (the slab's group is the one the debris meets) and its stack
// stands no more.
TEST_F(RealWindow, a_rock_broken_apart_from_the_console_lies_in_pieces_on_the_ground)
{
    Picture plain, standing;
    View rock = bhv_view("rock before it breaks", kSceneRockReference, {"g-spawn \"rock-1\" 5 0 4", "g-steps 8"},
                         {"holding after 38 fixed steps"}, [&](const Picture& seen) -> std::string {
                             if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                 return why;
                             if (changed_pixels(seen, plain, kBhvStackTop, 24) < 200)
                                 return "no rock stands";
                             standing = seen;
                             return "";
                         });
    // The standing rock's picture is the other block's reference: it is compared, never written.
    rock.reference_file = nullptr;
    const View broken = bhv_view(
        "rock broken apart", kBhvRockBroken, {"g-bhv \"rock-1\" \"BreakApart\"", "g-steps 40"},
        {"\"BreakApart\" sent to 1 entities of type \"rock-1\"", "holding after 78 fixed steps"},
        [&](const Picture& seen) -> std::string {
            if (const std::string why = bhv_same_size(seen, standing); !why.empty())
                return why;
            const int top = changed_pixels(seen, plain, kBhvStackTop, 24);
            if (top > 100)
                return "the rock's stack still stands (" + std::to_string(top) + " pixels of it)";
            const int pieces = changed_pixels(seen, plain, kBhvDebrisGround, 24);
            const int moved = changed_pixels(seen, standing, kBhvDebrisGround, 24);
            if (pieces < 3000 || moved < 3000)
                return "no pieces scattered on the ground (" + std::to_string(pieces) + " pixels off the plain scene, " +
                       std::to_string(moved) + " off the standing rock)";
            return "";
        });
    run_held_scene("a rock broken apart", {scene_before("test scene before the behaviours", &plain), rock, broken});
}

// The key word "SKY" and three key spawners: each places one letter as a Key pickup, drawn as a
// light letter on its see-through ground (no dark boxes over the scene).
TEST_F(RealWindow, three_key_spawners_show_the_letters_of_the_key_word)
{
    Picture plain;
    const View keys = bhv_view(
        "key letters", kBhvKeys,
        {"g-key-word \"SKY\"", "g-spawn \"key-spawner\" -3 3 2", "g-spawn \"key-spawner\" 0 3 2",
         "g-spawn \"key-spawner\" 3 3 2", "g-steps 4"},
        {"key word \"SKY\"", "holding after 34 fixed steps"}, [&](const Picture& seen) -> std::string {
            if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                return why;
            const double (&r)[4] = kBhvLetters;
            int light = 0, dark = 0, dark_before = 0;
            for (int j = int(r[1] * seen.height); j < int((r[1] + r[3]) * seen.height); ++j)
                for (int i = int(r[0] * seen.width); i < int((r[0] + r[2]) * seen.width); ++i) {
                    const uint8_t* p = &seen.rgb[(size_t(j) * seen.width + i) * 3];
                    const uint8_t* q = &plain.rgb[(size_t(j) * plain.width + i) * 3];
                    // The letters' pale yellow: red over blue, brighter than the ground beneath.
                    light += p[0] > p[2] + 25 && p[0] + p[1] + p[2] > q[0] + q[1] + q[2] + 60;
                    dark += p[0] + p[1] + p[2] < 30;
                    dark_before += q[0] + q[1] + q[2] < 30;
                }
            if (light < 3000)
                return "no letters show (" + std::to_string(light) + " letter pixels)";
            if (dark > dark_before + 200)
                return "the letters draw dark boxes (" + std::to_string(dark - dark_before) + " more black pixels)";
            return "";
        });
    run_held_scene("key letters", {scene_before("test scene before the behaviours", &plain), keys});
}

// A mine 2 m over the ground, out of its 10 m reach of the stand-in player at the camera: it
// hovers in view, and 5 and 10 steps later only it (and the scene's own animations) has changed,
// having bobbed and blinked; then the player flies along +z at 20 units/s, comes within its reach
// below it, and the mine bursts and is gone.
TEST_F(RealWindow, a_mine_hovers_in_view_and_bursts_when_the_player_flies_close)
{
    Picture plain;
    // The hovering views' pictures in order: each view's check compares with the one before and
    // keeps its own (a check runs again on every grab until its view shows).
    Picture hovering[3];
    auto hovers = [&](int at) {
        return [&, at](const Picture& seen) -> std::string {
            if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                return why;
            if (changed_pixels(seen, plain, kBhvMine, 24) < 5000)
                return "no mine hovers right of the blue box";
            if (at > 0) {
                const Picture& last = hovering[at - 1];
                if (const std::string why = bhv_same_size(seen, last); !why.empty())
                    return why;
                if (changed_pixels(seen, last, kBhvMine, 24) < 500)
                    return "the mine neither bobbed nor blinked";
                for (const auto& still : kBhvStill)
                    if (const int n = changed_pixels(seen, last, still, 24); n > 50)
                        return "more than the mine changed (" + std::to_string(n) + " pixels)";
            }
            if (at == 2) {
                // Over a quarter and a half of its period the bob moves it whatever its phase: its
                // top edge (the glow's, above the tumbling spikes) by a few rows.
                const int r0 = bhv_top_changed_row(hovering[0], plain, kBhvMine),
                          r1 = bhv_top_changed_row(hovering[1], plain, kBhvMine),
                          r2 = bhv_top_changed_row(seen, plain, kBhvMine);
                const int most = std::max({std::abs(r1 - r0), std::abs(r2 - r0), std::abs(r2 - r1)});
                if (r0 < 0 || r1 < 0 || r2 < 0 || most < 2)
                    return "the mine did not bob (rows " + std::to_string(r0) + ", " + std::to_string(r1) + ", " +
                           std::to_string(r2) + ")";
            }
            hovering[at] = seen;
            return "";
        };
    };
    const View a = bhv_view("mine hovering", kBhvMineA, {"g-spawn \"test-mine\" 3 0 6", "g-steps 8"},
                            {"spawned \"test-mine\" at 3 0 6", "holding after 38 fixed steps"}, hovers(0));
    const View b = bhv_view("mine bobbing", kBhvMineB, {"g-steps 5"}, {"holding after 43 fixed steps"}, hovers(1));
    const View c = bhv_view("mine bobbing on", kBhvMineC, {"g-steps 5"}, {"holding after 48 fixed steps"}, hovers(2));
    const View gone = bhv_view("mine burst", kBhvMineGone, {"g-player-speed 20", "g-steps 10"},
                               {"player speed 20", "holding after 58 fixed steps"},
                               [&](const Picture& seen) -> std::string {
                                   if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                       return why;
                                   const int n = changed_pixels(seen, plain, kBhvMine, 24);
                                   return n < 100 ? "" : "the mine is still there (" + std::to_string(n) + " pixels)";
                               });
    run_held_scene("a mine", {scene_before("test scene before the behaviours", &plain), a, b, c, gone});
}

// A dropped pickup spawned 9 m under the ground rises 12 to 15 m out of its spawn point: ten steps
// later its glow stands above the ground over its spot.
TEST_F(RealWindow, a_dropped_pickup_rises_out_of_its_spawn_point)
{
    Picture plain;
    const View risen = bhv_view("pickup risen", kBhvPickup, {"g-spawn \"test-pickup\" -1 -9 6", "g-steps 10"},
                                {"spawned \"test-pickup\" at -1 -9 6", "holding after 40 fixed steps"},
                                [&](const Picture& seen) -> std::string {
                                    if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                        return why;
                                    const int n = changed_pixels(seen, plain, kBhvPickupBox, 24);
                                    return n >= 800 ? "" : "no pickup rose (" + std::to_string(n) + " pixels)";
                                });
    run_held_scene("a risen pickup", {scene_before("test scene before the behaviours", &plain), risen});
}

// The encounters ahead of the stand-in player flying along +z at 30 units/s, their draws seeded
// by their handles (so each run repeats them). The swarm's twenty squids (their paths starting 100
// to 160 m above its point) stream down through it toward the camera: two grabs 10 steps apart
// differ along their paths. The ambush's row of
// four drops from the top of the frame: 4 steps later it hangs lower.
namespace {

const char kBhvSwarmA[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-swarm-a.png";
const char kBhvSwarmB[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-swarm-b.png";
const char kBhvAmbushA[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-ambush-a.png";
const char kBhvAmbushB[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-ambush-b.png";

// Where only the encounters' enemies change the scene (the animated sign, the figure and the
// emitter's smoke left out), and the sky band the ambush drops through.
constexpr double kBhvOpenView[2][4] = {{0.0, 0.0, 0.68, 0.40}, {0.78, 0.0, 0.22, 0.70}};
constexpr double kBhvAmbushBand[4] = {0.10, 0.0, 0.55, 0.26};

int bhv_changed_open(const Picture& a, const Picture& b)
{
    return changed_pixels(a, b, kBhvOpenView[0], 24) + changed_pixels(a, b, kBhvOpenView[1], 24);
}

} // namespace

TEST_F(RealWindow, a_swarm_streams_its_enemies_down_past_the_camera)
{
    Picture plain, first;
    const View a = bhv_view("swarm streaming", kBhvSwarmA,
                            {"g-spawn \"test-swarm\" -12 2 22 146", "g-player-speed 30", "g-steps 60"},
                            {"spawned \"test-swarm\" at -12 2 22 turned 146", "player speed 30",
                             "holding after 90 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                    return why;
                                const int n = bhv_changed_open(seen, plain);
                                if (n < 800)
                                    return "no swarm in view (" + std::to_string(n) + " pixels)";
                                first = seen;
                                return "";
                            });
    const View b = bhv_view("swarm streaming on", kBhvSwarmB, {"g-steps 10"}, {"holding after 100 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, first); !why.empty())
                                    return why;
                                const int n = bhv_changed_open(seen, first);
                                return n >= 2000 ? "" : "the swarm did not move on (" + std::to_string(n) + " pixels)";
                            });
    run_held_scene("a swarm", {scene_before("test scene before the behaviours", &plain), a, b});
}

TEST_F(RealWindow, an_ambush_row_drops_from_the_top_of_the_frame)
{
    Picture plain;
    double dropping_row = -1.0;
    const View a = bhv_view("ambush dropping", kBhvAmbushA,
                            {"g-spawn \"test-ambush3\" -8 0 12", "g-player-speed 30", "g-steps 21"},
                            {"spawned \"test-ambush3\" at -8 0 12", "holding after 51 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                    return why;
                                const int n = changed_pixels(seen, plain, kBhvAmbushBand, 24);
                                if (n < 800)
                                    return "no ambush at the top of the frame (" + std::to_string(n) + " pixels)";
                                dropping_row = bhv_changed_row(seen, plain, kBhvAmbushBand);
                                return "";
                            });
    const View b = bhv_view("ambush row", kBhvAmbushB, {"g-steps 4"}, {"holding after 55 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                    return why;
                                const double row = bhv_changed_row(seen, plain, kBhvAmbushBand);
                                if (!(dropping_row >= 0.0 && row >= dropping_row + 5.0))
                                    return "the row did not drop (rows " + std::to_string(dropping_row) + " then " +
                                           std::to_string(row) + ")";
                                return "";
                            });
    run_held_scene("an ambush", {scene_before("test scene before the behaviours", &plain), a, b});
}


// ---- the mission's pause menu, its settings page and the tutorial's first text

namespace {

const char kPauseMenuReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-pause-menu.png";
const char kPauseSettingsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/mission-pause-settings.png";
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

// Keys one after the other, once the held view is up. The sanitized mission draws slowly: each
// key stays down for frames of its own, so that the game UI, which compares the keys of one frame
// with the frame before, sees it pressed and then released.
View mission_view(const char* name, const char* reference, std::function<Picture(int, int)> make,
                  std::vector<KeySym> keys, std::function<std::string(const std::string&)> logged)
{
    View v{name, std::move(make), 24, 0.01, nullptr, false, reference};
    v.logged = std::move(logged);
    if (!keys.empty())
        v.act = [keys](Controls& game) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!game.keys.focus(game.window))
                return false;
            for (KeySym k : keys) {
                if (!game.keys.press(k))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                if (!game.keys.release(k))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
            }
            return true;
        };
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
// selected (Escape would end the run: the developer set-up bypasses the menus); Down, Down, Enter its settings page with the volume bars. The tutorial at its
// start: "Welcome to Training!" on the dark page, half a second of game time later the prompt.
TEST_F(RealWindow, the_mission_shows_its_pause_menu_its_settings_page_and_the_tutorial_text)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    auto file = [](const char* path) { return [path](int, int) { return read_png(path); }; };
    auto held = [](const std::string& log) { return logged_lines(log, {"holding at 2000 ms"}); };
    View frozen = mission_view("held mission", nullptr, anything, {}, held);
    Scenario pause = {"pause menu",
                      nullptr,
                      [](const std::filesystem::path& dir) { return write_mission_dev(dir, "level/level--tt-1.tc", 0); },
                      {frozen,
                       mission_view("pause menu", kPauseMenuReference, file(kPauseMenuReference), {XK_q},
                                    [](const std::string& log) { return logged_lines(log, {"level paused"}); }),
                       mission_view("pause settings", kPauseSettingsReference, file(kPauseSettingsReference),
                                    {XK_Down, XK_Down, XK_Return}, nullptr)},
                      // Steps of 50 ms reach the hold in 40 frames: the views wait 30 s at most.
                      {"--fixed_frame_ms=50", "--hold_at=level--tt-1@2000"}};
    pause.own_stages = true;
    run_scenario(d, server.display, pause);

    View prompt = mission_view("tutorial prompt", nullptr, tutorial_reference(kTutorialWelcomeReference), {}, nullptr);
    prompt.check = prompt_check;
    Scenario tutorial = {"tutorial text",
                         nullptr,
                         [](const std::filesystem::path& dir) { return write_mission_dev(dir, "level/level--q1-tutor.tc", 2); },
                         {mission_view("tutorial welcome", kTutorialWelcomeReference,
                                       tutorial_reference(kTutorialWelcomeReference), {},
                                       [](const std::string& log) { return logged_lines(log, {"level paused"}); }),
                          prompt},
                         {"--fixed_frame_ms=16"}};
    tutorial.own_stages = true;
    run_scenario(d, server.display, tutorial);
}


// ---- the lightning turrets' bolts and the boss Cubex-1 spawned on the held scene

namespace {

const char kSceneLightningReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-lightning.png";
const char kSceneBossReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-boss.png";

// The sky above the two bolts, and where the boss hovers, in shares of the client area.
constexpr double kNearBoltSky[4] = {0.62, 0.02, 0.10, 0.07};
constexpr double kFarBoltSky[4] = {0.36, 0.02, 0.08, 0.10};
constexpr double kBossBox[4] = {0.05, 0.0, 0.35, 0.42};
// The share of the picture from the top that shows only the sky and what hangs in it.
constexpr double kSkyShare = 0.25;

// The bolt's column in the rectangle over the picture before it: the mean gain of red and of
// blue, and the largest fall of any channel (an additive bolt only adds light).
struct BoltGain {
    double red = 0.0, blue = 0.0;
    int darkest = 0;
};
BoltGain bolt_gain(const Picture& seen, const Picture& plain, const double r[4])
{
    BoltGain g;
    // The column is the run of pixels whose red rose most, one per picture row.
    int rows = 0;
    for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j) {
        int best = -1000, at = -1;
        for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i) {
            const size_t k = (size_t(j) * seen.width + i) * 3;
            for (int c = 0; c < 3; ++c)
                g.darkest = std::max(g.darkest, int(plain.rgb[k + c]) - int(seen.rgb[k + c]));
            const int red = int(seen.rgb[k]) - int(plain.rgb[k]);
            if (red > best) {
                best = red;
                at = i;
            }
        }
        if (at < 0)
            continue;
        const size_t k = (size_t(j) * seen.width + at) * 3;
        g.red += double(seen.rgb[k]) - double(plain.rgb[k]);
        g.blue += double(seen.rgb[k + 2]) - double(plain.rgb[k + 2]);
        ++rows;
    }
    if (rows > 0) {
        g.red /= rows;
        g.blue /= rows;
    }
    return g;
}

} // namespace

// Two lightning turrets "LightningTurret-1" spawned from the console on the held scene, one ahead
// of the camera and one far away: each bolt rises red from its socket out of the frame, adds
// light to the sky (additive) and the far one is fainter. Then the boss "Cubex-1" with the
// stand-in player flying at 20: it hovers, rolls, turns toward the player and fires its beams.
// The turrets stand on the ground they find below them. Every spot of the scene's own ground is
// near enough for a bolt to reach the top of the picture's range over the sky (the shaded target
// holds no more than full light, whatever is added), so the far turret stands on a second,
// unseen slab 30 m down and about 140 m from the camera (opacity about 0.17): its bolt rises
// from beyond the ground's far edge. The slab is laid a fixed step before the turrets: the ground
// probe finds a body only once the physics world has stepped with it.
TEST_F(RealWindow, lightning_bolts_and_the_boss_on_the_held_scene)
{
    Picture plain, bolts;
    const View first = scene_before("test scene before the lightning", &plain);
    // The far slab draws nothing: the sky over the scene's ground stays as it was.
    const View far_ground = {
        "unseen ground far beyond the scene",
        [&plain](int, int) {
            Picture sky = plain;
            if (sky.width > 0)
                sky.ignore(0, int(kSkyShare * sky.height), sky.width, sky.height);
            return sky;
        },
        4,
        0.001,
        nullptr,
        true,
        nullptr,
        [](Controls& game) { return game.type("g-spawn \"ground\" -82 -30.5 90") && game.type("g-steps 1"); },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"ground\" at -82 -30.5 90", "holding after 31 fixed steps"});
        }};
    const View lightning = {
        "lightning bolts",
        [](int, int) { return read_png(kSceneLightningReference); },
        24,
        0.01,
        [&plain, &bolts](const Picture& seen) -> std::string {
            if (plain.width != seen.width || plain.height != seen.height)
                return "no picture before the bolts";
            const BoltGain near = bolt_gain(seen, plain, kNearBoltSky), far = bolt_gain(seen, plain, kFarBoltSky);
            char why[160];
            std::snprintf(why, sizeof(why), "near bolt red %+.1f blue %+.1f, far bolt red %+.1f blue %+.1f, darkest %d",
                          near.red, near.blue, far.red, far.blue, std::max(near.darkest, far.darkest));
            if (!(near.red > 15.0 && near.red > 2.0 * near.blue))
                return std::string("the near bolt is not a red column over the sky: ") + why;
            if (!(far.red > 4.0 && far.red < 0.8 * near.red))
                return std::string("the far bolt is not a fainter red column: ") + why;
            if (std::max(near.darkest, far.darkest) > 4)
                return std::string("a bolt darkens the sky (not additive): ") + why;
            bolts = seen;
            return "";
        },
        true,
        kSceneLightningReference,
        [](Controls& game) {
            return game.type("g-spawn \"LightningTurret-1\" -3 0 16") && game.type("g-spawn \"LightningTurret-1\" -82 -30 90") &&
                   game.type("g-steps 4");
        },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"LightningTurret-1\" at -3 0 16", "spawned \"LightningTurret-1\" at -82 -30 90",
                                      "holding after 35 fixed steps"});
        }};
    const View boss = {"boss hovering and firing",
                       [](int, int) { return read_png(kSceneBossReference); },
                       24,
                       0.01,
                       [&bolts](const Picture& seen) -> std::string {
                           if (bolts.width != seen.width || bolts.height != seen.height)
                               return "no picture before the boss";
                           const int n = changed_pixels(seen, bolts, kBossBox, 24);
                           return n >= 1500 ? "" : "no boss hovers (" + std::to_string(n) + " pixels changed)";
                       },
                       true,
                       kSceneBossReference,
                       [](Controls& game) {
                           return game.type("g-spawn \"Cubex-1\" -18 5 8") && game.type("g-player-speed 20") &&
                                  game.type("g-steps 90");
                       },
                       [](const std::string& log) {
                           return logged_lines(log, {"spawned \"Cubex-1\" at -18 5 8", "holding after 125 fixed steps"});
                       }};
    run_held_scene("lightning and the boss", {first, far_ground, lightning, boss});
}


// ---- the ground turret "Turret-1" and the floating "MultiTurret-1" on the held scene

namespace {

const char kSceneTurretReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-turret.png";
const char kSceneRocketsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-turret-rockets.png";

// Where the ground turret stands and where the multi-turret floats, in shares of the client area.
constexpr double kTurretBox[4] = {0.48, 0.28, 0.06, 0.09};
constexpr double kMultiTurretBox[4] = {0.25, 0.09, 0.08, 0.06};

} // namespace

// A ground turret and a multi-turret spawned from the console in open view on the held scene
// (not behind the crates or the beacon): both bodies show. Then the stand-in player flies at 20:
// the turret turns its head toward it and the multi-turret rises.
TEST_F(RealWindow, the_ground_turret_and_the_multi_turret_show_on_the_held_scene)
{
    Picture plain, standing;
    const View first = scene_before("test scene before the turrets", &plain);
    const View turrets = {
        "turrets standing",
        [](int, int) { return read_png(kSceneTurretReference); },
        24,
        0.01,
        [&plain, &standing](const Picture& seen) -> std::string {
            if (plain.width != seen.width || plain.height != seen.height)
                return "no picture before the turrets";
            const int turret = changed_pixels(seen, plain, kTurretBox, 24);
            const int multi = changed_pixels(seen, plain, kMultiTurretBox, 24);
            if (turret < 150)
                return "no ground turret stands in view (" + std::to_string(turret) + " pixels changed)";
            if (multi < 300)
                return "no multi-turret floats in view (" + std::to_string(multi) + " pixels changed)";
            standing = seen;
            return "";
        },
        true,
        kSceneTurretReference,
        [](Controls& game) {
            return game.type("g-spawn \"Turret-1\" -14 0 22") && game.type("g-spawn \"MultiTurret-1\" -28 0 20") &&
                   game.type("g-steps 4");
        },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"Turret-1\" at -14 0 22", "spawned \"MultiTurret-1\" at -28 0 20",
                                      "holding after 34 fixed steps"});
        }};
    const View rockets = {"turret firing rockets",
                          [](int, int) { return read_png(kSceneRocketsReference); },
                          24,
                          0.01,
                          [&standing](const Picture& seen) -> std::string {
                              if (standing.width != seen.width || standing.height != seen.height)
                                  return "no picture of the turrets standing";
                              const int head = changed_pixels(seen, standing, kTurretBox, 24);
                              if (head < 30)
                                  return "the turret did not turn (" + std::to_string(head) + " pixels changed)";
                              return "";
                          },
                          true,
                          kSceneRocketsReference,
                          [](Controls& game) { return game.type("g-player-speed 20") && game.type("g-steps 40"); },
                          [](const std::string& log) { return logged_lines(log, {"holding after 74 fixed steps"}); }};
    run_held_scene("ground turret and multi-turret", {first, turrets, rockets});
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
    save.insert(end, "    profile\n    {\n        name:s = \"Pilot\"\n"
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
    char pattern[] = "/tmp/real_window_vanish_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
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
    // Each key stays down for frames of its own (the sanitized game draws slowly).
    if (why.empty() && !(keys->focus(window) && keys->press(XK_3)))
        why = "3 could not be pressed";
    if (why.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        keys->release(XK_3);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (!keys->press(XK_z))
            why = "Z could not be pressed";
    }
    if (why.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (kill(game.pid, SIGUSR1) != 0)
            why = "the hold could not be released";
    }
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

#else

TEST(RealWindow, shows_the_splash_then_the_stage_on_an_x_server)
{
    GTEST_SKIP() << "built without the X11 client library (Debian's libx11-dev), so no window can be grabbed";
}

#endif
