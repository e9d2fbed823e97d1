// Starts the real executable on a private X server (Xvfb), grabs its window from the server and
// compares what the player would see with reference pictures made here: first the splash while
// the modules start (the loading text and progress bar, or a configured logo), then the running
// stage's clear colour over the whole client area.
//
// A later view (a scene, the HUD, a menu) is one more row of a scenario's views: a name, a
// reference maker and its tolerance; a scenario may bring its own configuration and files.
// Grabs and references of a view that does not show are written as PPM files beside the game's
// log, and the folder is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

#ifdef TARNEL_HAVE_X11
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "_MainPC/ShellTestSupport.h"

using tarnel::test::read_text;

namespace {

using Clock = std::chrono::steady_clock;

// An RGB picture with a per-pixel "compared" flag (0: any pixel passes there).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> compared;

    Picture() = default;
    Picture(int w, int h, uint32_t rgb_colour) : width(w), height(h), rgb(size_t(w) * h * 3), compared(size_t(w) * h, 1)
    {
        fill(0, 0, w, h, rgb_colour);
    }
    void fill(int x, int y, int w, int h, uint32_t colour)
    {
        for (int j = std::max(y, 0); j < std::min(y + h, height); ++j)
            for (int i = std::max(x, 0); i < std::min(x + w, width); ++i) {
                uint8_t* p = &rgb[(size_t(j) * width + i) * 3];
                p[0] = uint8_t(colour >> 16);
                p[1] = uint8_t(colour >> 8);
                p[2] = uint8_t(colour);
            }
    }
    void ignore(int x, int y, int w, int h)
    {
        for (int j = std::max(y, 0); j < std::min(y + h, height); ++j)
            for (int i = std::max(x, 0); i < std::min(x + w, width); ++i)
                compared[size_t(j) * width + i] = 0;
    }
    // Pixels of the rectangle within tolerance of the colour.
    int count(int x, int y, int w, int h, uint32_t colour, int tolerance) const
    {
        int n = 0;
        for (int j = std::max(y, 0); j < std::min(y + h, height); ++j)
            for (int i = std::max(x, 0); i < std::min(x + w, width); ++i) {
                const uint8_t* p = &rgb[(size_t(j) * width + i) * 3];
                n += std::abs(p[0] - int(uint8_t(colour >> 16))) <= tolerance &&
                     std::abs(p[1] - int(uint8_t(colour >> 8))) <= tolerance &&
                     std::abs(p[2] - int(uint8_t(colour))) <= tolerance;
            }
        return n;
    }
    void write_ppm(const std::filesystem::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
};

// The share of compared pixels whose channels differ by more than the tolerance; 1 when the sizes differ.
double mismatch(const Picture& seen, const Picture& reference, int tolerance)
{
    if (seen.width != reference.width || seen.height != reference.height)
        return 1.0;
    size_t compared = 0, bad = 0;
    for (size_t i = 0; i < reference.compared.size(); ++i) {
        if (!reference.compared[i])
            continue;
        ++compared;
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(seen.rgb[i * 3 + c]) - int(reference.rgb[i * 3 + c])) > tolerance) {
                ++bad;
                break;
            }
    }
    return compared > 0 ? double(bad) / double(compared) : 0.0;
}

// The splash's colours (the shell's Windows colour values 0xFFCC99 and 0x403325 as RGB).
constexpr uint32_t kSplashText = 0x99CCFF;
constexpr uint32_t kSplashBar = 0x253340;
// The start stage's clear colour (0.05, 0.07, 0.12) in 8-bit channels.
constexpr uint32_t kStageClear = 0x0D121F;

struct View {
    const char* name;
    // The picture expected in a client area of the given size.
    std::function<Picture(int w, int h)> reference;
    int tolerance;        // per channel
    double max_mismatch;  // share of compared pixels allowed outside it
    // Further checks of what was seen; "" when they pass.
    std::function<std::string(const Picture& seen)> check;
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

const View kStageView = {"stage", [](int w, int h) { return Picture(w, h, kStageClear); }, 3, 0.0, nullptr};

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
};

const Scenario kScenarios[] = {
    {"loading text", nullptr, nullptr, {{"splash", splash_reference, 8, 0.001, splash_check}, kStageView}},
    {"logo",
     "config { application { visualization_fps_limit = 60 logo { image = \"logo.bmp\" duration = 10 } }\n"
     "         video { window { width = 640 height = 400 } } }\n",
     [](const std::filesystem::path& dir) { return write_logo(dir / "logo.bmp"); },
     {{"logo", logo_reference, 8, 0.01, nullptr}, kStageView}},
};

// A private X server on the first free display.
struct XServer {
    pid_t pid = -1;
    std::string display;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        return true;
    }
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

int x_ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

Window find_window(Display* d, Window w, const char* title)
{
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = find_window(d, children[i], title);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

// The window's client area as the X server holds it; false while it is not viewable.
bool grab(Display* d, Window w, Picture* out)
{
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return false;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    Picture p(a.width, a.height, 0);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            uint8_t* px = &p.rgb[(size_t(y) * a.width + x) * 3];
            px[0] = uint8_t((v & image->red_mask) >> __builtin_ctzl(image->red_mask));
            px[1] = uint8_t((v & image->green_mask) >> __builtin_ctzl(image->green_mask));
            px[2] = uint8_t((v & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    XDestroyImage(image);
    *out = std::move(p);
    return true;
}

struct Game {
    pid_t pid = -1;
    int status = 0;
    bool exited = false;

    void start(const std::filesystem::path& dir, const std::string& exe, const std::string& display)
    {
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            // The last progress report's splash stays for 3 s, long enough to be grabbed.
            execl(exe.c_str(), exe.c_str(), "--hold_splash=3000", static_cast<char*>(nullptr));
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

// Asks the window to close as a window manager's close button does.
void close_window(Display* d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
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
    }
    if (scenario.prepare != nullptr) {
        ASSERT_TRUE(scenario.prepare(dir));
    }
    Game game;
    game.start(dir, exe, display);

    bool failed = false;
    Window window = 0;
    for (const View& view : scenario.views) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        Picture seen, reference;
        double off = 1.0;
        std::string why = "the window never became viewable";
        bool shown = false;
        while (!shown && game.running() && Clock::now() < end) {
            if (window == 0)
                window = find_window(d, DefaultRootWindow(d), "Tarnel App");
            if (window != 0 && grab(d, window, &seen)) {
                reference = view.reference(seen.width, seen.height);
                off = mismatch(seen, reference, view.tolerance);
                why = off <= view.max_mismatch ? (view.check ? view.check(seen) : "") : "the picture differs";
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

    if (window != 0 && game.running())
        close_window(d, window);
    EXPECT_TRUE(game.wait_exit(std::chrono::seconds(20))) << "the game did not end when its window was closed";
    if (game.exited) {
        EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << read_text(dir / "out.txt");
    }
    if (!failed && !::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

} // namespace

TEST(RealWindow, shows_the_splash_then_the_stage_on_an_x_server)
{
    XServer server;
    if (!server.start())
        GTEST_SKIP() << "no X server could be started (Xvfb from Debian's package xvfb is needed)";
    Display* d = XOpenDisplay(server.display.c_str());
    if (d == nullptr)
        GTEST_SKIP() << "the X server " << server.display << " started but accepts no client";
    XSetErrorHandler(x_ignore_errors);
    for (const Scenario& scenario : kScenarios)
        run_scenario(d, server.display, scenario);
    XCloseDisplay(d);
}

#else

TEST(RealWindow, shows_the_splash_then_the_stage_on_an_x_server)
{
    GTEST_SKIP() << "built without the X11 client library (Debian's libx11-dev), so no window can be grabbed";
}

#endif
