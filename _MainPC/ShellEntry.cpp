// Program start-up and shutdown.
#include "_MainPC/Shell.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Crash.h"
#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/base/ProfilerEx.h"
#include "Core/base/Stopwatch.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_Tracker.h"
#include "Core/mt/mt_ThreadPool.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/Input/input_AppDevices.h"
#include "Core/script/script_Environment.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Engine/Audio/audio_System.h"
#include "Core/app/CommandLine.h"
#include "Core/app/app_BuildNumber.h"
#include "Core/app/g_Application.h"
#include "Platform/gl/gl_Device.h"
#include "Platform/gl/gl_ProgramCache.h"
#include "Engine/Utility/Image/Image32.h"
#include "Platform/posix/SysInfo.h"
#include "Platform/sdl/window_Sdl.h"
#include "Quarn/quarn_Level.h"
#include "Vesk/mission/vesk_MissionOps.h"
#include "_MainPC/FightDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <vector>

namespace tarnel::app {

namespace {

// Heap readied for the start-up: about what the main thread takes of each before the main menu's
// first frame (more would be resident memory the menu does not use).
constexpr size_t kStartupCHeap = size_t(96) << 20;
constexpr size_t kStartupEngineHeap = size_t(32) << 20;

bool entry_client_size(void* window, i32* width, i32* height)
{
    return window::client_size(window, width, height);
}

void entry_set_title(void* window, const char* text)
{
    window::set_title(window, text);
}

// The command line's words: the arguments after the program name as the system gives them, each
// one word whatever it holds, with "--name" taken as the option "-name". "--" ends the options:
// the index of the first argument after it (argc when there is none), which the words leave out.
int entry_command_words(int argc, char** argv, std::vector<const char*>& words)
{
    words.clear();
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return i + 1;
        if (arg[0] == '-' && arg[1] == '-' && arg[2] != 0)
            ++arg;
        words.push_back(arg);
    }
    return argc;
}

void entry_exe_paths(ShellState& st)
{
    if (!os::executable_path(st.exe_path, sizeof(st.exe_path)))
        return;
    const char* slash = std::strrchr(st.exe_path, '/');
    if (slash == nullptr || slash == st.exe_path) {
        std::snprintf(st.exe_dir, sizeof(st.exe_dir), ".");
        return;
    }
    const u32 n = u32(slash - st.exe_path);
    std::memcpy(st.exe_dir, st.exe_path, n);
    st.exe_dir[n] = 0;
}

// The game's data lies beside the executable (a build folder, or an install that keeps them
// together) or, installed, in <prefix>/share/hollow-skyline/data for <prefix>/bin/hollow-skyline
// (a folder of its own: with the prefix ~/.local, <prefix>/share/hollow-skyline is also the
// player's data folder, whose files are never among the installed ones), or in
// <prefix>/share/hollow-skyline for an older install: exe_dir becomes the first of those
// folders that holds the first configuration file of the list.
void entry_data_dir(ShellState& st, const char* config_files)
{
    io::FileSystem* disk = io::FileSystem::get(0);
    const char* comma = std::strchr(config_files, ',');
    const int name_length = int(comma != nullptr ? size_t(comma - config_files) : std::strlen(config_files));
    char path[sizeof(st.exe_dir) + 160];
    std::snprintf(path, sizeof(path), "%s/%.*s", st.exe_dir, name_length, config_files);
    if (disk == nullptr || name_length == 0 || disk->exists(path))
        return;
    const char* slash = std::strrchr(st.exe_dir, '/');
    if (slash == nullptr)
        return;
    for (const char* folder : {"share/hollow-skyline/data", "share/hollow-skyline"}) {
        char installed[sizeof(st.exe_dir)];
        const int n =
            std::snprintf(installed, sizeof(installed), "%.*s/%s", int(slash - st.exe_dir), st.exe_dir, folder);
        if (n <= 0 || u32(n) >= sizeof(installed))
            return;
        std::snprintf(path, sizeof(path), "%s/%.*s", installed, name_length, config_files);
        if (disk->exists(path)) {
            std::memcpy(st.exe_dir, installed, size_t(n) + 1);
            return;
        }
    }
}

// The window's icon from the game's PNG; a window without it keeps the desktop's default.
void entry_set_icon(void* window, const AppDefinition& def)
{
    if (def.icon_png == nullptr || def.icon_size == 0)
        return;
    io::MemInputStream in(def.icon_png, def.icon_size);
    img::Image32 icon;
    if (!icon.load(&in) || icon.pixels == nullptr) {
        log::warning("WinMain", "the window icon does not decode, the window has none\n");
        return;
    }
    if (window::set_icon(window, icon.pixels, i32(icon.width), i32(icon.height)))
        log::note("WinMain", "window icon of %u x %u set\n", icon.width, icon.height);
}

void entry_load_logos(ShellSettings& s, ShellState& st)
{
    for (u32 i = 0; i < s.logo_count; ++i) {
        LogoSlot& logo = s.logos[i];
        logo.bitmap = window::load_bitmap(logo.image, &logo.width, &logo.height);
    }
    if (s.logo_count > 0) {
        st.current_logo = 0;
        st.logo_start = window::ticks_ms();
    }
}

input::SystemDevices g_entry_devices;
TimerClock g_entry_clock;

// The display went away: the save is written before the window layer ends the process.
void entry_display_lost()
{
    ShellState& st = shell();
    if (st.app != nullptr && st.app_initialized)
        st.app->save_before_abrupt_end();
    log::session_close();
}

// os.exit from a script: the loop ends at its next turn and the program shuts down in order.
void entry_script_exit(int code)
{
    ShellState& st = shell();
    st.exit_code = code;
    if (st.app != nullptr)
        st.app->request_quit();
}

// Whether a value reads as the mission times of --hold_at.
bool entry_hold_at_fits(const char* value)
{
    u32 level_length = 0, count = 0;
    u32 times[vesk::MissionTestSwitches::MaxHolds];
    return vesk::MissionTestSwitches::read_hold_at(value, &level_length, times, &count);
}

// Whether a value reads as the heights of --fight_at.
bool entry_fight_at_fits(const char* value)
{
    vesk::FightDriver::Height heights[vesk::FightDriver::MaxHeights];
    return vesk::FightDriver::heights_named(value, heights) > 0;
}

// Where --help-all lists an option: the player's options (which --help lists alone), the tests'
// options, and those the application keeps for start-up that the game reads nothing of.
enum class Listed : u8 { Player, Tests, Kept };

// The options the program reads; what --help lists. value null: a switch, which takes no value;
// a value in brackets may be left out, any other must be given and not be empty. range: a
// numeric option's numbers (none when its max is 0); words: the values a word option takes
// besides its switch form; needs: options of which one must be given too, for an option that
// does nothing without; fits: the reader of a value of another form, with what it wants said.
struct EntryOption {
    const char* name;
    const char* value;
    const char* text; // null: an alias, not listed
    Listed listed = Listed::Tests;
    NumberRange range = {};
    const char* words = nullptr;
    const char* needs[2] = {};
    bool (*fits)(const char* value) = nullptr;
    const char* wants = nullptr;
};
constexpr const char* kFixedFrames = "fixed_frame_ms";
constexpr EntryOption kEntryOptions[] = {
    {"help", nullptr, "print the player's options and exit (also -h)", Listed::Player},
    {"h", nullptr, nullptr, Listed::Player},
    {"help-all", nullptr, "print every option, the tests' too, and exit", Listed::Player},
    {"version", nullptr, "print the game's build number and exit", Listed::Player},
    {"smoketest", nullptr, "draw 101 frames and exit 0"},
    {"hold_splash",
     "ms",
     "keep the loading splash that long once loaded (at most 60000)",
     Listed::Tests,
     {true, 0.0, 60000.0}},
    {"fixed_frame_ms", "ms", "every frame one update of exactly that step", Listed::Tests, FixedFrameMsRange},
    {"fixed_steps",
     "n",
     "the test stages run that many fixed steps, then hold; a repeated mission's runs are that "
     "long",
     Listed::Tests,
     {true, 0.0, 1000000.0}},
    {"steps_after_key",
     nullptr,
     "the test stages count their steps from the first key",
     Listed::Tests,
     {},
     nullptr,
     {"fixed_steps"}},
    {"hold_at",
     "level@ms,...",
     "a mission holds its clock at these mission times",
     Listed::Tests,
     {},
     nullptr,
     {kFixedFrames},
     entry_hold_at_fits,
     "a level's name, '@' and its mission times in ms, as level--tt-1@2000,4000"},
    {"quit_on_results",
     nullptr,
     "the game quits once a mission shows its results",
     Listed::Tests,
     {},
     nullptr,
     {kFixedFrames}},
    {"start_section",
     "n",
     "a mission flies its level's first section, then that one",
     Listed::Tests,
     {true, 0.0, double(quarn::Level::MaxSections - 1)},
     nullptr,
     {kFixedFrames}},
    {"test_scene", nullptr, "start in the engine's test scene"},
    {"flight", nullptr, "start in the engine's test flight"},
    {"track", "file", "start on the test track of that level file"},
    {"runner", nullptr, "the test track runs on its own", Listed::Tests, {}, nullptr, {"track"}},
    {"cam_anim", "name", "the test flight plays that camera animation", Listed::Tests, {}, nullptr, {"flight"}},
    {"state_hashes",
     nullptr,
     "a mission logs its state hash after each update",
     Listed::Tests,
     {},
     nullptr,
     {kFixedFrames}},
    {"perturb_step",
     "n",
     "the runs that log state hashes move the player 1 mm at that step",
     Listed::Tests,
     {true, 1.0, 4294967295.0},
     nullptr,
     {"state_hashes", "fixed_steps"}},
    {"repeat_runs",
     "n",
     "a run of fixed frames or steps is played n times, each as a new one",
     Listed::Tests,
     {true, 1.0, 100.0},
     nullptr,
     {kFixedFrames, "fixed_steps"}},
    {"inline_pool", nullptr, "the thread pool runs its jobs on the thread that hands them over"},
    {"sound_capture", "file", "the sound goes by the game's clock into that wave file, not to a device"},
    {"pilot",
     "[sighted]",
     "a scripted pilot flies the mission; sighted: it knows only what the screen shows",
     Listed::Tests,
     {},
     "sighted",
     {kFixedFrames}},
    {"pilot_seconds",
     "s",
     "the scripted pilot ends its run after that much game time",
     Listed::Tests,
     {false, 0.0, 86400.0},
     nullptr,
     {"pilot"}},
    {"fight_at",
     "h[,h...]",
     "a driver holds the mount low, level or high (in turns in a fight) and fires at the "
     "bosses",
     Listed::Tests,
     {},
     nullptr,
     {kFixedFrames},
     entry_fight_at_fits,
     "up to 4 of low, level and high, as low,high"},
    {"design_defaults", nullptr, "a first run keeps the design's settings on a software rasterizer"},
    {"unset_constants", nullptr,
     "the render's constant buffers start with leftover bytes, not zeros and declared "
     "values"},
    {"startup_script", "text",
     "start-up options as key=value pairs (level=a;fast=yes), which the application keeps; "
     "the game reads none of them",
     Listed::Kept},
};

// The texts of --help are broken at spaces to end before the 80th column.
constexpr int kHelpColumns = 79;
constexpr int kHelpIndent = 25;

void entry_print_help(bool all)
{
    std::printf("Usage: hollow-skyline [options]\n\n%s (also written -name, and name=value or name:value):\n",
                all ? "Options" : "The player's options");
    // The table keeps each group together, the player's first.
    Listed group = Listed::Player;
    for (const EntryOption& o : kEntryOptions) {
        if (o.text == nullptr || (o.listed != Listed::Player && !all))
            continue;
        if (o.listed != group) {
            group = o.listed;
            std::printf(group == Listed::Tests ? "\nThe tests' options:\n" : "\nKept for start-up:\n");
        }
        char head[48];
        std::snprintf(head, sizeof(head), "--%s%s%s", o.name, o.value != nullptr ? "=" : "",
                      o.value != nullptr ? o.value : "");
        // A long head takes a line of its own.
        if (int(std::strlen(head)) + 3 > kHelpIndent)
            std::printf("  %s\n%*s", head, kHelpIndent, "");
        else
            std::printf("  %-*s", kHelpIndent - 2, head);
        // An option that needs another says so.
        char said[256];
        if (o.needs[0] != nullptr)
            std::snprintf(said, sizeof(said), "%s (with --%s%s%s)", o.text, o.needs[0],
                          o.needs[1] != nullptr ? " or --" : "", o.needs[1] != nullptr ? o.needs[1] : "");
        else
            std::snprintf(said, sizeof(said), "%s", o.text);
        const char* text = said;
        const int width = kHelpColumns - kHelpIndent;
        while (*text != 0) {
            int n = int(std::strlen(text));
            if (n > width) {
                n = width;
                while (n > 0 && text[n] != ' ')
                    --n;
                if (n == 0)
                    n = width;
            }
            std::printf("%.*s\n", n, text);
            text += n;
            while (*text == ' ')
                ++text;
            if (*text != 0)
                std::printf("%*s", kHelpIndent, "");
        }
    }
    if (!all)
        std::printf("\n--help-all lists the tests' options and --startup_script too.\n");
    std::printf("\nThe game needs a display (X11 or Wayland); SDL_VIDEODRIVER=offscreen runs it\nwithout one.\n");
}

const EntryOption* entry_option_named(const char* name)
{
    for (const EntryOption& o : kEntryOptions)
        if (strcasecmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

// Whether value is one of the words of the list (separated by ',').
bool entry_word_listed(const char* words, const char* value)
{
    const size_t n = std::strlen(value);
    for (const char* w = words; w != nullptr && *w != 0;) {
        const char* comma = std::strchr(w, ',');
        const size_t len = comma != nullptr ? size_t(comma - w) : std::strlen(w);
        if (len == n && strncasecmp(w, value, n) == 0)
            return true;
        w = comma != nullptr ? comma + 1 : nullptr;
    }
    return false;
}

// What is wrong with one known option as given, said on standard error; false when so.
bool entry_option_fits(const CommandLine& cl, const EntryOption& o, const char* value)
{
    // An option without a value holds "true", so a switch holds that alone.
    const bool bare = std::strcmp(value, "true") == 0;
    if (o.value == nullptr && !bare) {
        std::fprintf(stderr, "hollow-skyline: --%s takes no value, not \"%s\"\n", o.name, value);
        return false;
    }
    double number = 0.0;
    if (o.range.max > 0.0 && !parse_number(value, o.range, &number)) {
        std::fprintf(stderr, "hollow-skyline: --%s wants %s of %.17g to %.17g, not \"%s\"\n", o.name,
                     o.range.whole ? "a whole number" : "a number", o.range.min, o.range.max, bare ? "" : value);
        return false;
    }
    // A value that must be given: not left out (which would read as the file or name "true"), not
    // empty.
    const bool required = o.value != nullptr && o.value[0] != '[' && o.range.max == 0.0;
    if (required && (bare || value[0] == 0)) {
        std::fprintf(stderr, "hollow-skyline: --%s wants a value (--%s=%s), not %s\n", o.name, o.name, o.value,
                     bare ? "none" : "an empty one");
        return false;
    }
    if (o.fits != nullptr && !o.fits(value)) {
        std::fprintf(stderr, "hollow-skyline: --%s wants %s, not \"%s\"\n", o.name, o.wants, value);
        return false;
    }
    if (o.words != nullptr && !bare && !entry_word_listed(o.words, value)) {
        std::fprintf(stderr, "hollow-skyline: --%s takes no value or one of %s, not \"%s\"\n", o.name, o.words, value);
        return false;
    }
    if (o.needs[0] != nullptr && !cl.has_option(o.needs[0]) && !(o.needs[1] != nullptr && cl.has_option(o.needs[1]))) {
        std::fprintf(stderr, "hollow-skyline: --%s needs --%s%s%s\n", o.name, o.needs[0],
                     o.needs[1] != nullptr ? " or --" : "", o.needs[1] != nullptr ? o.needs[1] : "");
        return false;
    }
    return true;
}

// The options the program does not know or that are malformed, and the arguments that are no
// options (the program takes none; those after "--" from first_argument on), each said on
// standard error; how many.
u32 entry_refused_options(const CommandLine& cl, int argc, char** argv, int first_argument)
{
    u32 refused = 0;
    for (u32 i = 0; i < cl.argument_count(); ++i) {
        std::fprintf(stderr, "hollow-skyline: unexpected argument \"%s\" (options start with --; --help lists them)\n",
                     cl.argument(i));
        ++refused;
    }
    for (int i = first_argument; i < argc && argv[i] != nullptr; ++i) {
        std::fprintf(stderr, "hollow-skyline: unexpected argument \"%s\" (the game takes no arguments)\n", argv[i]);
        ++refused;
    }
    for (u32 i = 0; i < cl.option_count(); ++i) {
        const char* name = cl.option_name(i);
        const EntryOption* known = entry_option_named(name);
        if (known == nullptr) {
            std::fprintf(stderr, "hollow-skyline: unknown option \"%s\" (--help lists the options)\n", name);
            ++refused;
        } else if (!entry_option_fits(cl, *known, cl.option_value_at(i))) {
            ++refused;
        }
    }
    return refused;
}

// The player's switches given with a value, each said on standard error: how many. (They are
// the options that print and end the start, which would otherwise go before any other check.)
u32 entry_refused_player_switches(const CommandLine& cl)
{
    u32 refused = 0;
    for (u32 i = 0; i < cl.option_count(); ++i) {
        const EntryOption* known = entry_option_named(cl.option_name(i));
        if (known != nullptr && known->listed == Listed::Player &&
            !entry_option_fits(cl, *known, cl.option_value_at(i)))
            ++refused;
    }
    return refused;
}

} // namespace

int run_shell(int argc, char** argv)
{
    const AppDefinition& def = app_definition();
    ShellState& st = shell();
    ShellSettings& s = settings();

    // A standard output whose reader went (a pipe into a pager that was closed) loses the lines
    // written to it, not the game: the quit and its save still run.
    os::ignore_broken_pipes();
    // A closed terminal, a logout or a quit from the keyboard ends the game as a close of its
    // window does, with its shutdown and save (SDL turns interrupt and terminate into the same).
    os::catch_end_signals();
    mem::set_tracking(def.memory_tracking != 0);
    std::vector<const char*> words;
    const int first_argument = entry_command_words(argc, argv, words);
    st.command_line = new CommandLine(u32(words.size()), words.data());
    if (entry_refused_player_switches(*st.command_line) != 0) {
        delete st.command_line;
        st.command_line = nullptr;
        return 2;
    }
    if (st.command_line->has_option("help") || st.command_line->has_option("h") ||
        st.command_line->has_option("help-all")) {
        entry_print_help(st.command_line->has_option("help-all"));
        delete st.command_line;
        st.command_line = nullptr;
        return 0;
    }
    if (st.command_line->has_option("version")) {
        std::printf("Hollow Skyline build#%u\n", u32(build_number()));
        delete st.command_line;
        st.command_line = nullptr;
        return 0;
    }
    if (entry_refused_options(*st.command_line, argc, argv, first_argument) != 0) {
        delete st.command_line;
        st.command_line = nullptr;
        return 2;
    }

    // The start-up's GL device, audio library and loaders take and clear a few hundred megabytes;
    // heap made resident while the window opens spares the main thread most of those page
    // faults (the deferred initialisation gives it to the heaps).
    mem::warm_heaps(kStartupCHeap, kStartupEngineHeap);

    // Before the first job: a run with every job in the order it was handed over.
    mt::ThreadPool::set_inline_jobs(st.command_line->has_option("inline_pool"));
    // Before the device's first buffer: the tests' planted fault of a constant nothing sets.
    rhi::leave_const_buffers_unset(st.command_line->has_option("unset_constants"));
    audio::System::instance().set_capture_file(st.command_line->option_value("sound_capture"));

    core::Stopwatch watch;
    da::Tree* tree = new da::Tree();

    // The data folder is claimed before anything is written: a game that does not hold it (a
    // second one on the same folder) keeps a log of its own and writes nothing there.
    char data_folder[os::UserFolderPathSize];
    if (os::user_data_dir(data_folder, sizeof(data_folder)) &&
        os::make_directories(data_folder) != os::DirResult::failed)
        os::claim_folder(data_folder, nullptr);
    log::add_output(log::file_output_id());
    log::add_output(log::debug_output_id());
    log::enable_output(log::file_output_id(), true);
    log::enable_output(log::debug_output_id(), true);
    log::session_open();
    attach_startup_output();
    log::note("main", "starting up...\n");
    watch.start();

    crash::init();
    sysinfo::log_os_version();
    // The GL device keeps the programs it compiles in the game's cache folder for the next start
    // (moved once from the data folder's "cache", where older builds kept it).
    char programs[os::UserFolderPathSize];
    if (os::user_folder(os::UserFolder::cache, programs, sizeof(programs)) && os::make_own_folder(programs)) {
        char old_folder[os::UserFolderPathSize];
        if (os::user_data_dir(old_folder, sizeof(old_folder))) {
            std::strcat(old_folder, "/cache");
            os::move_old_files(old_folder, programs, "gl-programs", ".bin");
        }
        std::strcat(programs, "/gl-programs.bin");
        gl::set_program_cache_file(programs);
    }
    // The driver's own disk cache faults on a full disk: turned off before the device starts.
    gl::check_driver_disk_cache();

    // SDL falls back to its invisible drivers when no display answers: a player would see
    // nothing at all, so only a run that asked for one goes on.
    const bool video = window::init_video();
    const char* asked_driver = std::getenv("SDL_VIDEODRIVER");
    if ((!video && asked_driver == nullptr) || window::headless_unasked()) {
        log::error("WinMain", "no display to open the window on\n");
        std::fprintf(stderr, "hollow-skyline: no display: set DISPLAY (X11) or WAYLAND_DISPLAY to a running one, "
                             "or SDL_VIDEODRIVER=offscreen to run without a window\n");
        window::shutdown_video();
        delete tree;
        return 1;
    }
    if (!video) {
        log::error("WinMain", "failed to register window class\n");
        std::fprintf(stderr, "hollow-skyline: the video did not start (the log says why)\n");
        delete tree;
        return 13;
    }
    window::install_message_box_hook();
    window::set_display_lost_hook(entry_display_lost);
    core::WindowOps ops;
    ops.client_size = entry_client_size;
    ops.set_title = entry_set_title;
    core::core().set_window_ops(ops);

    entry_exe_paths(st);
    entry_data_dir(st, def.config_files);

    // The window opens on the first display and takes at most its usable area.
    ScreenSize screen;
    window::DisplayArea usable;
    window::usable_area(nullptr, &usable);
    screen.width = usable.width;
    screen.height = usable.height;
    if (read_app_config(st.exe_dir, def.config_files, *tree)) {
        st.config = tree;
        const da::Node* config = tree->root() != nullptr ? tree->root()->find_child("config") : nullptr;
        io::FileSystem::initialize_all(config != nullptr ? config->find_child("file_system") : nullptr);
        apply_app_config(*tree, s, screen);
    }

    window::WindowDesc desc;
    desc.title = "Tarnel App";
    desc.popup = s.fullscreen || s.windowed_fullscreen;
    desc.topmost = s.windowed_fullscreen;
    desc.fullscreen = s.fullscreen;
    desc.width = s.window_width;
    desc.height = s.window_height;
    // 10 from the usable area's corner where the window has room for it.
    const i32 margin = s.windowed_fullscreen ? 0 : 10;
    desc.x = usable.x + (usable.width >= desc.width + margin ? margin : 0);
    desc.y = usable.y + (usable.height >= desc.height + margin ? margin : 0);
    if (desc.width == 0 || desc.height == 0) {
        log::error("WinMain", "failed to set rect\n");
        delete tree;
        return 13;
    }

    st.app = def.factory != nullptr ? def.factory() : nullptr;
    if (st.app == nullptr) {
        log::error("WinMain", "failed to create application\n");
        delete tree;
        return 13;
    }
    st.app->set_input_devices(&g_entry_devices);

    // The render device draws into the main window through GL, so the window asks for it.
    gl::prepare_window_attributes(false);
    st.window = window::create_window(desc);
    if (st.window == nullptr) {
        log::error("WinMain", "failed to create app window\n");
        delete tree;
        return -13;
    }
    rhi::dx11::set_main_window(st.window, desc.width, desc.height, desc.fullscreen);
    window::set_title(st.window, "Tarnel App");
    entry_set_icon(st.window, def);
    entry_load_logos(s, st);

    window::set_timer(st.window, ShellSettings::LogoTimerId, 60);
    window::show_window(st.window);
    window::invalidate(st.window);

    profiler::init(64, 100);
    profiler::timestamp();
    static const char* const counter_names[] = {"frame",    "app.update", "module.update", "app.draw", nullptr,
                                                "hotspot1", "hotspot2",   "hotspot3",      "hotspot4"};
    for (u32 i = 0; i < sizeof(counter_names) / sizeof(counter_names[0]); ++i)
        if (counter_names[i] != nullptr)
            profiler::set_counter_name(i, counter_names[i]);

    ScriptEnv::set_exit_function(entry_script_exit);
    st.loop.reset(s.loop);
    g_entry_clock.start();
    WindowMessageSource messages;
    // "--fixed_frame_ms=<ms>": every turn one update of exactly that step and one draw.
    const u32 fixed_ms = fixed_frame_ms_option(st.command_line->option_value("fixed_frame_ms"));
    FixedStepClock fixed_clock(fixed_ms);
    if (fixed_ms > 0) {
        st.loop.draw_interval = 0.0f;
        messages.report_keys = true;
        // A run of fixed frames repeats frame for frame: its keys count for the frames that see them.
        input::system().set_timed_input(false);
        log::note("WinMain", "fixed frames of %u ms\n", fixed_ms);
    }
    run_loop(st.loop, s.loop, st.app, fixed_ms > 0 ? static_cast<LoopClock&>(fixed_clock) : g_entry_clock, messages);
    log::note("WinMain", "main loop ended after %u frames drawn\n", st.loop.drawn_frames);

    shutdown_shell();
    delete tree;
    st.config = nullptr;
    return st.exit_code;
}

void shutdown_shell()
{
    ShellState& st = shell();
    if (st.console_output_added)
        log::enable_output(console_output_id(), false);
    log::notify_shutdown();
    da::Serializable<>::uninitialize();
    if (st.app != nullptr) {
        st.app->uninit();
        log::note("WinMain", "app un-initialized\n");
        delete st.app;
        st.app = nullptr;
        log::note("WinMain", "app deleted\n");
    }
    core::core().uninit_modules();
    rc::cache().unload_all_packages();
    core::core().uninit();
    delete st.command_line;
    st.command_line = nullptr;
    rc::cache().uninitialize();
    crash::uninit();
    mem::print_allocator_stats(true);
    log::session_close();
}

} // namespace tarnel::app
