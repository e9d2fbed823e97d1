// The whole game played as a player would: the real executable on a private X server with a
// 960 x 540 screen (a fresh profile starts full screen, so that is the client area), a fresh data
// folder and home, no developer configuration (the release path: input captured, no upload
// server), the silent sound device and fixed frames (33 ms; the campaign, which flies a tutorial
// and a whole level, 100 ms). Keys go through the X server's test extension to the focused
// window, each press and release once the frame that took the one before has run its frames (the
// run's log says so); each step waits, with a time limit only as a net, for its line in the log,
// read as it grows. Runs are held at fixed mission times (--hold_at) while a view is grabbed, so
// that each view in flight is the same frame every time.
//
// Views are compared with references in tests/data/e2e/game/ (per channel within 8, at most 1 %
// of the compared pixels off; the pulsing highlight and the rank rows are masked). With
// TARNEL_UPDATE_E2E=1 the test writes each reference once the picture holds still instead; look
// at every picture before committing it. A view that does not show leaves its grab and its
// reference as PPM files beside the game's log, and the folder is kept.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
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
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

// Parts of the game a step needs that this tree does not hold yet; each view stays in its
// scenario and is switched on once its part is in.
// The mission's rules: the level's end, hits, deaths and the loss of power (off: no run ends by
// itself, and the window is closed instead of the results being played through).
constexpr bool kRulesLanded = true;
// The tutorial's texts, goals and end; its goals need the rules (off: the campaign starts from a
// profile past its tutorial).
constexpr bool kTutorialLanded = true;
// The mission HUD over the held flight (off: the hold is released without a look).
constexpr bool kHudLanded = true;
// The pause menu on Escape (off: the second hold is released by the test).
constexpr bool kPauseMenuLanded = true;
// Warnings the game logs today outside the flows played here, each a fault of its own part (on:
// they are let through; off once they are mended, so that the log must be clean of them).
constexpr bool kKnownWarningsLogged = false;

#ifdef TARNEL_HAVE_X11
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_SaveData.h"
#include "_MainPC/ShellTestSupport.h"
#include "_MainPC/XvfbSupport.h"
#include "support/TempDir.h"

using namespace tarnel::test;
using tarnel::vesk::SaveData;

namespace {

constexpr int kWidth = 960;
// A limit for a frame to take a key, only a net for a game that hangs.
constexpr int kKeyNet = 120;

// The game's log as it grows: only what was added since the last look is read.
class LogTail {
public:
    explicit LogTail(std::filesystem::path dir) : _dir(std::move(dir)) {}

    const std::string& text()
    {
        if (_file.empty()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(game_log_folder(_dir), ec))
                if (entry.path().filename().string().rfind("Tarnel[", 0) == 0)
                    _file = entry.path();
        }
        if (!_file.empty()) {
            std::ifstream in(_file, std::ios::binary);
            in.seekg(std::streamoff(_text.size()));
            char buffer[4096];
            while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
                _text.append(buffer, size_t(in.gcount()));
        }
        return _text;
    }

private:
    std::filesystem::path _dir;
    std::filesystem::path _file;
    std::string _text;
};

// A rectangle of the 960 x 540 client area left out of a comparison.
struct Mask {
    int x, y, w, h;
};

// A view the player sees: its reference tests/data/e2e/game/<name>.png, compared outside the masks.
struct Look {
    const char* name;
    std::vector<Mask> masks = {};
    // Further checks of what was seen, in both modes; "" when they pass.
    std::function<std::string(const Picture&)> check = nullptr;
};

std::string reference_path(const char* name)
{
    return std::string(TARNEL_SOURCE_DIR "/tests/data/e2e/game/") + name + ".png";
}

// The picture with the masks left out of any comparison.
Picture masked(Picture p, const std::vector<Mask>& masks)
{
    for (const Mask& m : masks)
        p.ignore(m.x, m.y, m.w, m.h);
    return p;
}

// One game on its own X server, played step by step; the first failure is kept in `failure`.
class Play {
public:
    explicit Play(const char* scenario) : _server("960x540x24"), _scenario(scenario)
    {
        dir = tarnel::test::make_temp_folder("play-game");
        _log = std::make_unique<LogTail>(dir);
    }
    ~Play()
    {
        _keys.reset();
        if (_pid > 0 && running()) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_display != nullptr)
            XCloseDisplay(_display);
        if (!::testing::Test::HasFailure())
            std::filesystem::remove_all(dir);
    }
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

    // The X server up with keys to send; false (and why in `skipped`) when this machine has none.
    bool server_ready()
    {
        if (!_server.start()) {
            skipped = "no X server could be started (Xvfb from Debian's package xvfb is needed)";
            return false;
        }
        _display = XOpenDisplay(_server.display.c_str());
        if (_display == nullptr) {
            skipped = "the X server started but accepts no client";
            return false;
        }
        XSetErrorHandler(x_ignore_errors);
        _keys = std::make_unique<XKeys>(_display);
        if (!_keys->available()) {
            skipped = "no keys can be sent through the X server (XTest from Debian's libxtst-dev is needed)";
            return false;
        }
        return true;
    }

    // Starts the game from dir with a fresh data folder and home, at fixed frames of frame_ms.
    void start(const std::vector<std::string>& args, int frame_ms = 33)
    {
        const std::string frames = "--fixed_frame_ms=" + std::to_string(frame_ms);
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "home");
        _pid = fork();
        if (_pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("DISPLAY", _server.display.c_str(), 1);
            setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
            setenv("HOME", (dir / "home").c_str(), 1);
            unsetenv("XDG_CACHE_HOME");
            unsetenv("XDG_STATE_HOME");
            setenv("ALSOFT_DRIVERS", "null", 1);
            // The software rasteriser draws on threads of its own: a frame at 960 x 540 on one
            // thread under the sanitizers takes a quarter of a second.
            setenv("LP_NUM_THREADS", "4", 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            const std::string exe = TARNEL_GAME_EXE;
            // The views were made with the design's first-run settings, not the software rasterizer's.
            std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(frames.c_str()),
                                    const_cast<char*>("--design_defaults")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }

    bool running()
    {
        if (_pid > 0 && !_exited && waitpid(_pid, &_status, WNOHANG) == _pid)
            _exited = true;
        return _pid > 0 && !_exited;
    }

    const std::string& log() { return _log->text(); }

    // Waits for the text in the log after the line found last; the search goes on after it.
    bool wait_line(const std::string& text, int seconds) { return wait_until(text, seconds, nullptr); }
    // The same for a stretch of play whose length is the game's: the wait goes on while the log
    // grows and fails when it has not grown for `stalled` seconds (or, as a net, after an hour),
    // calling between looks every period (keys sent while the game plays on).
    bool wait_line_while(const std::string& text, int stalled, std::chrono::milliseconds period,
                         const std::function<bool()>& meanwhile)
    {
        return wait_until(text, 3600, [&, next = Clock::now(), grown = Clock::now(), size = size_t(0)]() mutable {
            if (log().size() != size) {
                size = log().size();
                grown = Clock::now();
            } else if (Clock::now() - grown > std::chrono::seconds(stalled)) {
                return fail("no \"" + text + "\" and no line in the log for " + std::to_string(stalled) + " s");
            }
            if (Clock::now() < next)
                return true;
            next = Clock::now() + period;
            return meanwhile();
        });
    }

    // The main window, viewable and focused.
    bool focus()
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        Picture seen;
        while (running() && Clock::now() < end) {
            if (_window == 0)
                _window = find_window(_display, DefaultRootWindow(_display), "Tarnel App");
            if (_window != 0 && grab(_display, _window, &seen) && _keys->focus(_window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return fail("the window never showed to take the keys");
    }

    // Keys tapped one after the other, each down for a frame and then up for `frames_up` frames
    // (the run's fixed frames say which frame took each change), so that each state lasts frames
    // of its own (a release and the next press in one frame would be one tap). The first keys
    // wait for the main loop's first frames.
    bool tap(std::initializer_list<KeySym> keys, int frames_up = 4)
    {
        if (!keys_ready())
            return false;
        grab(_display, _window, &_before);
        const auto taken = [this](const std::string& line) { return key_taken(line); };
        for (KeySym k : keys)
            if (!_keys->tap_taken(k, taken, frames_up))
                return fail("a key was not taken by the game's frames");
        return true;
    }

    // The last key of a run: down once the main loop's frames have run and taken by a frame, and
    // let go without waiting (the game may end in the frame that takes it).
    bool last_key(KeySym key)
    {
        if (!keys_ready())
            return false;
        const auto taken = [this](const std::string& line) { return key_taken(line); };
        if (!_keys->change_taken(key, true, taken, 0))
            return fail("the last key was not taken by the game's frames");
        _keys->release(key);
        return true;
    }

    // Sends the hold's release (the game's test switch takes it as the end of the current hold).
    bool release_hold()
    {
        if (!running() || kill(_pid, SIGUSR1) != 0)
            return fail("the hold could not be released");
        return wait_line("released\n", 60);
    }

    // The view shows within the time (the first draws of a start on a busy machine take a minute
    // and more under the sanitizers), or, in update mode, its reference is written once the picture holds still
    // and has changed from the one before the last keys).
    bool look(const Look& view, int seconds = 120)
    {
        if (!focus())
            return false;
        const std::string path = reference_path(view.name);
        const Picture reference = masked(read_png(path.c_str()), view.masks);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        Picture seen;
        double off = 1.0;
        std::string why;
        while (running() && Clock::now() < end) {
            if (!grab(_display, _window, &seen)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (update_mode()) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                Picture later;
                if (grab(_display, _window, &later) && mismatch(later, masked(seen, view.masks), 2) < 0.0005 &&
                    (_before.width == 0 || mismatch(later, _before, 2) >= 0.0005) &&
                    (view.check == nullptr || view.check(later).empty())) {
                    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                    std::fprintf(stderr, "wrote %s (%d x %d)\n", path.c_str(), later.width, later.height);
                    return write_png(later, path.c_str()) || fail("the reference " + path + " could not be written");
                }
                continue;
            }
            off = mismatch(seen, reference, 8);
            why = view.check != nullptr ? view.check(seen) : "";
            if (reference.width > 0 && off <= 0.01 && why.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (seen.width > 0) {
            seen.write_ppm(dir / (std::string(view.name) + "-seen.ppm"));
            reference.write_ppm(dir / (std::string(view.name) + "-reference.ppm"));
        }
        return fail(std::string("the view \"") + view.name + "\" did not show (" + std::to_string(off * 100.0) +
                    "% of the compared pixels off" +
                    (reference.width == 0 ? "; no reference: make it in update mode" : "") +
                    (why.empty() ? "" : "; " + why) + ")");
    }

    // Asks the window to close as a window manager's close button does.
    bool close()
    {
        if (!focus())
            return false;
        close_window(_display, _window);
        return true;
    }

    // Ends the game at once as a crash or a power cut would (no quit, no save on the way out).
    void kill_now()
    {
        if (_pid > 0 && running()) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &_status, 0);
            _exited = true;
        }
    }

    // Waits for the game's own end; its exit code, -1 when it did not exit in time.
    int exit_code(int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (running() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (running())
            return -1;
        return WIFEXITED(_status) ? WEXITSTATUS(_status) : -1;
    }

    // What a failing step leaves for the reader: the step, the folder and the game's output.
    std::string report()
    {
        return "scenario \"" + std::string(_scenario) + "\": " + failure + "; pictures and log in " + dir.string() +
               "\n" + read_text(dir / "out.txt");
    }

    std::filesystem::path dir;
    std::string failure;
    std::string skipped;

private:
    bool fail(const std::string& why)
    {
        if (failure.empty())
            failure = why;
        return false;
    }
    bool wait_until(const std::string& text, int seconds, const std::function<bool()>& meanwhile)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const size_t at = log().find(text, _cursor);
            if (at != std::string::npos) {
                _cursor = at + text.size();
                return true;
            }
            if (!running())
                return fail("the game ended before \"" + text + "\"");
            if (Clock::now() >= end)
                return fail("no \"" + text + "\" within " + std::to_string(seconds) + " s");
            if (meanwhile && !meanwhile())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The window focused and, before the first keys, the main loop's first frames run.
    bool keys_ready()
    {
        if (!focus())
            return false;
        if (_keys_read == 0 && !key_taken(frames_after_key_line(8)))
            return fail("the main loop's first frames did not run");
        return true;
    }
    // Waits for a line of the keys' report after the last one found (a cursor of its own: the
    // steps' lines are looked for from theirs).
    bool key_taken(const std::string& line)
    {
        const auto end = Clock::now() + std::chrono::seconds(kKeyNet);
        for (;;) {
            const size_t at = log().find(line, _keys_read);
            if (at != std::string::npos) {
                _keys_read = at + line.size();
                return true;
            }
            if (!running() || Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    XServer _server;
    const char* _scenario;
    Display* _display = nullptr;
    std::unique_ptr<XKeys> _keys;
    std::unique_ptr<LogTail> _log;
    pid_t _pid = -1;
    int _status = 0;
    bool _exited = false;
    Window _window = 0;
    size_t _cursor = 0;
    size_t _keys_read = 0;
    Picture _before;
};

// The current profile of the save the game left in the folder; false when there is none.
bool saved_profile(const std::filesystem::path& folder, SaveData::Profile* out)
{
    if (tarnel::io::FileSystem::get(0) == nullptr)
        tarnel::io::FileSystem::initialize_all(nullptr);
    const std::string text = read_text(folder / "savedata.tc");
    auto save = std::make_unique<SaveData>();
    save->defaults();
    tarnel::io::MemInputStream in(text.data(), uint32_t(text.size()));
    if (text.empty() || !save->load_from_stream(&in) || save->profile.count() == 0)
        return false;
    const int32_t i = save->cur_profile_i;
    *out = save->profile[i >= 0 && uint32_t(i) < save->profile.count() ? uint32_t(i) : 0u];
    return true;
}

// The number of the last "score      : <grouped>" line, -1 when there is none.
int64_t logged_score(const std::string& log)
{
    const std::string key = "score      : ";
    const size_t at = log.rfind(key);
    if (at == std::string::npos)
        return -1;
    int64_t v = 0;
    bool digits = false;
    for (size_t i = at + key.size(); i < log.size() && (std::isdigit(uint8_t(log[i])) || log[i] == '\''); ++i)
        if (log[i] != '\'') {
            v = v * 10 + (log[i] - '0');
            digits = true;
        }
    return digits ? v : -1;
}

// The error and warning lines of the log (each with the lines that continue it) but those let
// through: the known ones while they are logged, and those holding one of the texts of `also`.
std::string problems(const std::string& log, std::initializer_list<const char*> also = {})
{
    static const char* const known[] = {
        // The mine's mesh has no such property, set every step.
        "ignoring unknown unique.prop \"GlowIntensity\"",
        // The zone's definition lies beside its package under the same name.
        "multiple packages named \"Zone-",
        // An image of the mission made without a name.
        "invalid image name (\"\")",
        // The mission's cue sounds ("fuel-warning", "limit-warning", "plasma-shot-overload") are
        // mono where the player wants stereo.
        "), must be stereo",
    };
    std::string found, line;
    std::istringstream lines(log_problems(log, true));
    bool dropped = false;
    while (std::getline(lines, line)) {
        const bool prefixed = line.size() > 6 && line[4] == '[' && line[6] == ']';
        if (prefixed) {
            dropped = false;
            for (const char* k : known)
                dropped = dropped || (kKnownWarningsLogged && line.find(k) != std::string::npos);
            for (const char* a : also)
                dropped = dropped || (*a != 0 && line.find(a) != std::string::npos);
        }
        if (!dropped)
            found += line + "\n";
    }
    return found;
}

// A profile the test wrote itself holds no generator states: the game seeds them afresh.
constexpr const char* kOwnProfile = "is no generator state, seeding the generator afresh";
// A game whose window is closed during a run leaves its entities to the physics world's stop.
constexpr const char* kClosedInFlight = "collision object(s) still alive at stop";

// The score lines of the tutorial's kills, which came in the frames its keys gave them, still fade
// in the held flight's score column (the HUD keeps them into the next mission): that column is
// left out. The rest of the flight at 2000 ms is the same every time (the class-wide generators
// start afresh with each mission, and the run is held at fixed mission times): the mount, the
// track, the arcs, the reticle, the score and the corner texts are compared.
const std::vector<Mask> kTutorialScoreLines = {{780, 110, 180, 300}};
// The pause menu over the flight held at 4000 ms: the level's drones draw on the profile's
// generator, which the tutorial's kills (at the frames its keys gave them) have drawn on as well,
// so they do not move alike from run to run, and one may burst in view. The view is checked by the
// menu's labels alone (the menu over a flight that is the same each time is the window test's).
const std::vector<Mask> kPauseOverFlight = {{0, 0, 960, 540}};

// The pause menu's four buttons in the menu box: the selected first one's label in the
// highlight's blue, the three under it in the dim grey-blue of the others (about 93, 105, 113).
std::string pause_menu_shown(const Picture& seen)
{
    auto count = [&seen](int y0, int y1, bool blue) {
        int n = 0;
        for (int y = y0; y < y1 && y < seen.height; ++y)
            for (int x = 380; x < 580 && x < seen.width; ++x) {
                const uint8_t* p = &seen.rgb[(size_t(y) * seen.width + x) * 3];
                n += blue ? (p[2] > 200 && p[0] < 150 && p[1] > 120)
                          : (p[0] > 70 && p[1] > 80 && p[2] > 85 && int(p[2]) - int(p[0]) < 35);
            }
        return n;
    };
    const int rows[4][2] = {{180, 210}, {214, 242}, {248, 276}, {288, 318}};
    for (int i = 0; i < 4; ++i) {
        const int n = count(rows[i][0], rows[i][1], i == 0);
        if (n < 60)
            return "the pause menu's button " + std::to_string(i + 1) + " shows no label (" + std::to_string(n) +
                   " pixels)";
    }
    return "";
}

// The hint under the selected button of a menu page pulses: the first row of the main page.
const std::vector<Mask> kMainMenuHighlight = {{40, 284, 350, 40}};

// The line asking for a key under a tutorial text, in the prompt's light blue (the highlight's
// (94, 172, 255) half way to white, at 0.75 to full alpha on the dark page), in the band under the
// first line: a bright blue, neither the text's grey nor the page.
std::string continue_line_shown(const Picture& seen)
{
    int blue = 0;
    for (int y = 115; y < 200 && y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
            const uint8_t* p = &seen.rgb[(size_t(y) * seen.width + x) * 3];
            blue += p[2] > 180 && p[2] >= p[0] + 40 && p[1] > 120;
        }
    return blue >= 200 ? "" : "no line asking for a key under the text (" + std::to_string(blue) + " blue pixels)";
}

// From the main page: Down to Quit (the sixth button) and Enter; the game ends by itself.
bool quit_from_main_menu(Play& play)
{
    return play.tap({XK_Down, XK_Down, XK_Down, XK_Down, XK_Down}) && play.last_key(XK_Return);
}

} // namespace

// A fresh profile through the main menu, the difficulty page and the world map into the
// tutorial, from its end into the first campaign level, held for the HUD and the pause menu, to
// its results, back on the world map with the level's neighbours open, and out through Quit.
TEST(PlayGame, campaign_from_the_main_menu_through_the_tutorial_into_demo_1_1_and_out)
{
    Play play("campaign");
    if (!play.server_ready())
        GTEST_SKIP() << play.skipped;
    if (!kTutorialLanded) {
        // A profile past its tutorial; the game gives it its world.
        std::filesystem::create_directories(play.dir / "data" / "hollow-skyline");
        std::ofstream(play.dir / "data" / "hollow-skyline" / "savedata.tc")
            << "vesk_SaveData\n{\n    version:n = 486\n    profile\n    {\n        needs_tutorial:b = false\n"
               "    }\n}\n";
    }
    // Frames of 100 ms: the tutorial and the level's 50 s play in a third of the frames of 33 ms,
    // and the holds at 2000 and 4000 ms fall on whole frames.
    play.start({"--hold_at=level--t2-demo-1@2000,4000"}, 100);

    ASSERT_TRUE(play.wait_line("starting with stage 2\n", 120)) << play.report();
    ASSERT_TRUE(play.look({"main-menu", kMainMenuHighlight}, 300)) << play.report();
    ASSERT_TRUE(play.tap({XK_Down, XK_Return}) && play.look({"difficulty", {{40, 306, 350, 40}}})) << play.report();
    ASSERT_TRUE(play.tap({XK_Escape, XK_Up, XK_Return}) && play.look({"world-map", {{110, 100, 140, 150}}}))
        << play.report();

    ASSERT_TRUE(play.tap({XK_Return})) << play.report();
    if (kTutorialLanded) {
        ASSERT_TRUE(play.wait_line("starting \"level/level--q1-tutor.tc\" (Pilot)", 60)) << play.report();
        // Z dismisses each text (the run waits for it, paused) and shoots at the goals' targets,
        // a tap every few frames, until the tutorial has ended and the level chosen on the map
        // starts. The tutorial's length is its game time: the wait lasts while the game logs its
        // progress.
        ASSERT_TRUE(play.wait_line_while("tutorial complete", 300, std::chrono::milliseconds(0), [&play] {
            return play.tap({XK_z});
        })) << play.report();
    }
    ASSERT_TRUE(play.wait_line("starting \"level/level--t2-demo-1.tc\" (Pilot)", 60)) << play.report();
    ASSERT_TRUE(play.wait_line("level started", 60)) << play.report();

    ASSERT_TRUE(play.wait_line("holding at 2000 ms\n", 120)) << play.report();
    if (kHudLanded) {
        ASSERT_TRUE(play.look({"hud", kTutorialScoreLines})) << play.report();
    }
    ASSERT_TRUE(play.release_hold()) << play.report();

    ASSERT_TRUE(play.wait_line("holding at 4000 ms\n", 120)) << play.report();
    if (kPauseMenuLanded) {
        ASSERT_TRUE(play.tap({XK_Escape}) && play.look({"pause", kPauseOverFlight, pause_menu_shown})) << play.report();
        ASSERT_TRUE(play.tap({XK_Return}) && play.wait_line("released\n", 60)) << play.report();
    } else {
        ASSERT_TRUE(play.release_hold()) << play.report();
    }

    if (kRulesLanded) {
        // The level's own length: waited for while the game logs its progress.
        ASSERT_TRUE(play.wait_line_while("survived to the end", 300, std::chrono::seconds(1), [] { return true; }))
            << play.report();
        // The results box is 12 button heights wide under a gap of 0.2: under the score come the
        // "Energy" line and one line per material picked (what the drops gave, drawn from the
        // profile's generator, which the tutorial ran on), then the pulsing "Next" button; that
        // band is left out, the title and the score are compared.
        ASSERT_TRUE(play.look({"results", {{270, 195, 420, 110}}})) << play.report();
        ASSERT_TRUE(play.tap({XK_Return}) && play.look({"world-map-after", {{110, 100, 140, 150}}})) << play.report();
        ASSERT_TRUE(play.tap({XK_Escape}) && play.look({"main-menu", kMainMenuHighlight})) << play.report();
        ASSERT_TRUE(quit_from_main_menu(play)) << play.report();
        EXPECT_EQ(play.exit_code(10), 0) << play.report();
    } else {
        ASSERT_TRUE(play.close()) << play.report();
        EXPECT_EQ(play.exit_code(60), 0) << play.report();
    }

    const std::string log = play.log();
    std::vector<const char*> lines = {"level started", "log upload off (no server set)"};
    if (kRulesLanded)
        lines.insert(lines.end(), {"survived to the end", "difficulty : Pilot", "score      : "});
    for (const char* line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(problems(log, {kTutorialLanded ? "" : kOwnProfile, kRulesLanded ? "" : kClosedInFlight}), "") << log;

    SaveData::Profile profile;
    ASSERT_TRUE(saved_profile(play.dir / "data" / "hollow-skyline", &profile)) << log;
    EXPECT_FALSE(profile.needs_tutorial);
    EXPECT_EQ(profile.stat.mission_count, kTutorialLanded ? 2 : 1);
    if (!kRulesLanded)
        return;
    const int64_t score = logged_score(log);
    ASSERT_GE(score, 0) << log;
    EXPECT_EQ(profile.energy, (score >> 10) + 128);
    ASSERT_GT(profile.level.count(), 1u);
    const SaveData::Level& first = profile.level[0];
    EXPECT_FALSE(first.is_new);
    for (uint32_t i = 1; i < profile.level.count(); ++i) {
        const SaveData::Level& l = profile.level[i];
        const int dc = std::abs(l.coord.col - first.coord.col), dr = std::abs(l.coord.row - first.coord.row);
        if (dc <= 1 && dr <= 1) {
            EXPECT_TRUE(l.is_unlocked) << "the level at " << l.coord.col << ", " << l.coord.row;
        }
    }
}

// Survival at Veteran with no key flown until the player is lost: the survival results (the rank
// rows masked), Give Up back to the main menu, and a save that booked no energy.
TEST(PlayGame, survival_lost_without_input_books_one_mission_and_no_energy)
{
    Play play("survival loss");
    if (!play.server_ready())
        GTEST_SKIP() << play.skipped;
    play.start({});
    ASSERT_TRUE(play.wait_line("starting with stage 2\n", 120)) << play.report();
    ASSERT_TRUE(play.look({"main-menu", kMainMenuHighlight}, 300)) << play.report();
    ASSERT_TRUE(play.tap({XK_Down, XK_Return, XK_Down, XK_Return})) << play.report();
    ASSERT_TRUE(play.wait_line("starting \"level/level--t2-survival.tc\" (Veteran)", 60)) << play.report();
    ASSERT_TRUE(play.wait_line("level started", 60)) << play.report();
    if (kRulesLanded) {
        ASSERT_TRUE(play.wait_line_while("mission failed", 300, std::chrono::seconds(1), [] { return true; }))
            << play.report();
        // The three rank rows (what the board gives) and the two buttons under them masked.
        ASSERT_TRUE(play.look({"survival-results", {{270, 190, 420, 150}}})) << play.report();
        ASSERT_TRUE(play.tap({XK_Escape}) && play.look({"main-menu", kMainMenuHighlight})) << play.report();
        ASSERT_TRUE(quit_from_main_menu(play)) << play.report();
        EXPECT_EQ(play.exit_code(10), 0) << play.report();
    } else {
        ASSERT_TRUE(play.close()) << play.report();
        EXPECT_EQ(play.exit_code(60), 0) << play.report();
    }

    const std::string log = play.log();
    EXPECT_NE(log.find("log upload off (no server set)"), std::string::npos) << log;
    EXPECT_EQ(problems(log, {kRulesLanded ? "" : kClosedInFlight}), "") << log;
    SaveData::Profile profile;
    ASSERT_TRUE(saved_profile(play.dir / "data" / "hollow-skyline", &profile)) << log;
    EXPECT_EQ(profile.stat.mission_count, 1);
    EXPECT_EQ(profile.energy, 0);
}

// The tutorial from the main page: its first text, and once the text's time has passed the line
// that asks for a key (every "$" key of the texts resolved).
TEST(PlayGame, the_tutorial_from_the_main_page_shows_its_first_text_and_asks_for_a_key)
{
    Play play("tutorial text");
    if (!play.server_ready())
        GTEST_SKIP() << play.skipped;
    play.start({});
    ASSERT_TRUE(play.wait_line("starting with stage 2\n", 120)) << play.report();
    ASSERT_TRUE(play.look({"main-menu", kMainMenuHighlight}, 300)) << play.report();
    ASSERT_TRUE(play.tap({XK_Down, XK_Down, XK_Return})) << play.report();
    ASSERT_TRUE(play.wait_line("starting \"level/level--q1-tutor.tc\"", 60)) << play.report();
    ASSERT_TRUE(play.wait_line("level started", 60)) << play.report();
    if (kTutorialLanded) {
        // "Welcome to Training!" (one line 0.12 high under a gap of 0.1); the line under it, which
        // shows after 0.5 s of game time, masked.
        ASSERT_TRUE(play.look({"tutorial-welcome", {{0, 115, kWidth, 85}}})) << play.report();
        // The line pulses in the highlight's colour: it is looked for, not compared.
        ASSERT_TRUE(play.look({"tutorial-continue", {{0, 115, kWidth, 85}}, continue_line_shown})) << play.report();
    }
    ASSERT_TRUE(play.close()) << play.report();
    EXPECT_EQ(play.exit_code(60), 0) << play.report();
    EXPECT_EQ(problems(play.log(), {kClosedInFlight}), "") << play.log();
}

// Customize, Upgrades: the second ability ("prim-burst", 300 energy) bought with a profile of
// 1000 energy and the page left: the save holds the unlock and the energy spent. With a data
// folder of its own the game is killed at the menu (the page saves as it is left, not only at a
// mission's end or a quit); with a data folder the player moved to another disk and left as a
// link, the game quits from the window and the save in the link's target holds the purchase.
TEST(PlayGame, an_unlock_bought_on_the_upgrades_page_is_kept)
{
    struct Row {
        const char* what;
        bool linked; // the data folder a link to "other-disk"
        bool quit;   // closed from the window, else killed
    };
    const Row rows[] = {{"a data folder of its own, killed at the menu", false, false},
                        {"a data folder left as a link to another disk, quit", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Play play(row.what);
        if (!play.server_ready())
            GTEST_SKIP() << play.skipped;
        const std::filesystem::path folder =
            row.linked ? play.dir / "other-disk" : play.dir / "data" / "hollow-skyline";
        std::filesystem::create_directories(folder);
        if (row.linked) {
            std::filesystem::create_directories(play.dir / "data");
            std::filesystem::create_symlink(folder, play.dir / "data" / "hollow-skyline");
        }
        std::ofstream(folder / "savedata.tc")
            << "vesk_SaveData\n{\n    version:n = 486\n    profile\n    {\n        needs_tutorial:b = false\n"
               "        energy:n = 1000\n    }\n}\n";
        play.start({});
        ASSERT_TRUE(play.wait_line("starting with stage 2\n", 120)) << play.report();
        ASSERT_TRUE(play.look({"main-menu", kMainMenuHighlight}, 300)) << play.report();
        // Customize (the fifth button), Upgrades (the third), the second ability, bought, and Back.
        ASSERT_TRUE(play.tap({XK_Down, XK_Down, XK_Down, XK_Down, XK_Return, XK_Down, XK_Down, XK_Return}))
            << play.report();
        ASSERT_TRUE(play.tap({XK_Down, XK_Return, XK_Escape})) << play.report();
        // The frame that took Back wrote the save; the end comes once the file shows it.
        SaveData::Profile profile;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end && !(saved_profile(folder, &profile) && profile.energy != 1000))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (row.quit) {
            ASSERT_TRUE(play.close()) << play.report();
            EXPECT_EQ(play.exit_code(120), 0) << play.report();
        } else {
            play.kill_now();
        }

        ASSERT_TRUE(saved_profile(folder, &profile)) << play.log();
        EXPECT_EQ(profile.energy, 700) << play.log();
        int32_t burst = -1;
        for (const SaveData::Ability& a : profile.ability)
            if (std::string(a.uid.c_str()) == "prim-burst")
                burst = a.cur_level;
        EXPECT_EQ(burst, 1) << play.log();
        EXPECT_EQ(problems(play.log(), {kOwnProfile}), "") << play.log();
        if (row.linked) {
            EXPECT_TRUE(std::filesystem::is_symlink(play.dir / "data" / "hollow-skyline"));
        }
    }
}

#else

TEST(PlayGame, campaign_from_the_main_menu_through_the_tutorial_into_demo_1_1_and_out)
{
    GTEST_SKIP() << "built without the X11 client library (Debian's libx11-dev), so no window can be grabbed";
}

#endif
