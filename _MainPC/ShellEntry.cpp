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
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Core/script/script_Environment.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Engine/Audio/audio_System.h"
#include "Core/app/CommandLine.h"
#include "Core/app/g_Application.h"
#include "Platform/gl/gl_Device.h"
#include "Platform/gl/gl_ProgramCache.h"
#include "Engine/Utility/Image/Image32.h"
#include "Platform/posix/SysInfo.h"
#include "Platform/sdl/window_Sdl.h"
#include "Quarn/quarn_Level.h"
#include "Core/app/app_BuildNumber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace tarnel::app {

namespace {

// Heap readied for the start-up: about what the main thread takes of each before the main menu's
// first frame (more would be resident memory the menu does not use).
constexpr size_t kStartupCHeap = size_t(96) << 20;
constexpr size_t kStartupEngineHeap = size_t(32) << 20;

// The input system's devices as the application reads them.
class EntryInputDevices final : public InputDevices {
public:
    input::KeyboardListeners* keyboard() override
    {
        input::Keyboard* device = input::system().keyboard(0);
        return device != nullptr ? &device->listeners() : nullptr;
    }
    input::MouseListeners* mouse(u32 index) override
    {
        input::Mouse* device = input::system().mouse(index);
        return device != nullptr ? &device->listeners() : nullptr;
    }
};

bool entry_client_size(void* window, i32* width, i32* height)
{
    return window::client_size(window, width, height);
}

void entry_set_title(void* window, const char* text)
{
    window::set_title(window, text);
}

// The command line text after the program name; "--name" is taken as the option "-name", and a
// value holding a space is quoted after its '=' or ':'. "--" ends the options: the index of the
// first argument after it (argc when there is none), which the text leaves out.
int entry_command_text(int argc, char** argv, char* out, u32 size)
{
    u32 at = 0;
    out[0] = 0;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return i + 1;
        if (arg[0] == '-' && arg[1] == '-' && arg[2] != 0)
            ++arg;
        const bool quote = std::strchr(arg, ' ') != nullptr;
        const size_t head = arg[0] == '-' && quote ? std::strcspn(arg, "=:") : 0;
        const bool value_quoted = quote && arg[head] != 0;
        int n = 0;
        if (value_quoted)
            n = std::snprintf(out + at, size - at, "%s%.*s\"%s\"", at > 0 ? " " : "", int(head + 1), arg,
                              arg + head + 1);
        else
            n = std::snprintf(out + at, size - at, quote ? "%s\"%s\"" : "%s%s", at > 0 ? " " : "", arg);
        if (n < 0 || u32(n) >= size - at) {
            out[at] = 0;
            break;
        }
        at += u32(n);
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
// together) or, installed, in <prefix>/share/hollow-skyline for <prefix>/bin/hollow-skyline:
// exe_dir becomes that folder when the first configuration file of the list is there and not
// beside the executable.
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
    char installed[sizeof(st.exe_dir)];
    const int n =
        std::snprintf(installed, sizeof(installed), "%.*s/share/hollow-skyline", int(slash - st.exe_dir), st.exe_dir);
    if (n <= 0 || u32(n) >= sizeof(installed))
        return;
    std::snprintf(path, sizeof(path), "%s/%.*s", installed, name_length, config_files);
    if (disk->exists(path))
        std::memcpy(st.exe_dir, installed, size_t(n) + 1);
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

EntryInputDevices g_entry_devices;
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

// The options the program reads; what --help lists (the tests' options only with --help-all).
// value null: a switch, which takes no value; range: a numeric option's numbers (none when its
// max is 0); words: the values a word option takes besides its switch form; needs: options of
// which one must be given too, for an option that does nothing without.
struct EntryOption {
    const char* name;
    const char* value;
    const char* text; // null: an alias, not listed
    bool test = true;
    NumberRange range = {};
    const char* words = nullptr;
    const char* needs[2] = {};
};
constexpr const char* kFixedFrames = "fixed_frame_ms";
constexpr EntryOption kEntryOptions[] = {
    {"help", nullptr, "print the player's options and exit (also -h)", false},
    {"h", nullptr, nullptr, false},
    {"help-all", nullptr, "print every option, the tests' too, and exit", false},
    {"version", nullptr, "print the game's build number and exit", false},
    {"startup_script", "text", "key=value start-up options for the game", false},
    {"smoketest", nullptr, "draw 101 frames and exit 0"},
    {"hold_splash", "ms", "keep the loading splash that long once loaded (at most 60000)", true, {true, 0.0, 60000.0}},
    {"fixed_frame_ms", "ms", "every frame one update of exactly that step", true, FixedFrameMsRange},
    {"fixed_steps",
     "n",
     "the test stages run that many fixed steps, then hold; a repeated mission's runs are that "
     "long",
     true,
     {true, 0.0, 1000000.0}},
    {"steps_after_key",
     nullptr,
     "the test stages count their steps from the first key",
     true,
     {},
     nullptr,
     {"fixed_steps"}},
    {"hold_at", "level@ms,...", "a mission holds its clock at these mission times", true, {}, nullptr, {kFixedFrames}},
    {"quit_on_results", nullptr, "the game quits once a mission shows its results", true, {}, nullptr, {kFixedFrames}},
    {"start_section",
     "n",
     "a mission flies its level's first section, then that one",
     true,
     {true, 0.0, double(quarn::Level::MaxSections - 1)},
     nullptr,
     {kFixedFrames}},
    {"test_scene", nullptr, "start in the engine's test scene"},
    {"flight", nullptr, "start in the engine's test flight"},
    {"track", "file", "start on the test track of that level file"},
    {"runner", nullptr, "the test track runs on its own", true, {}, nullptr, {"track"}},
    {"cam_anim", "name", "the test flight plays that camera animation", true, {}, nullptr, {"flight"}},
    {"state_hashes", nullptr, "a mission logs its state hash after each update", true, {}, nullptr, {kFixedFrames}},
    {"perturb_step",
     "n",
     "the runs that log state hashes move the player 1 mm at that step",
     true,
     {true, 1.0, 4294967295.0},
     nullptr,
     {"state_hashes", "fixed_steps"}},
    {"repeat_runs",
     "n",
     "a run of fixed frames or steps is played n times, each as a new one",
     true,
     {true, 1.0, 100.0},
     nullptr,
     {kFixedFrames, "fixed_steps"}},
    {"inline_pool", nullptr, "the thread pool runs its jobs on the thread that hands them over"},
    {"sound_capture", "file", "the sound goes by the game's clock into that wave file, not to a device"},
    {"pilot",
     "[sighted]",
     "a scripted pilot flies the mission; sighted: it knows only what the screen shows",
     true,
     {},
     "sighted",
     {kFixedFrames}},
    {"pilot_seconds",
     "s",
     "the scripted pilot ends its run after that much game time",
     true,
     {false, 0.0, 86400.0},
     nullptr,
     {"pilot"}},
    {"fight_at",
     "h[,h...]",
     "a driver holds the mount low, level or high (in turns in a fight) and fires at the "
     "bosses",
     true,
     {},
     nullptr,
     {kFixedFrames}},
    {"design_defaults", nullptr, "a first run keeps the design's settings on a software rasterizer"},
    {"unset_constants", nullptr,
     "the render's constant buffers start with leftover bytes, not zeros and declared "
     "values"},
};

// The texts of --help are broken at spaces to end before the 80th column.
constexpr int kHelpColumns = 79;
constexpr int kHelpIndent = 25;

void entry_print_help(bool all)
{
    std::printf("Usage: hollow-skyline [options]\n\n%s (also written -name, and name=value or name:value):\n",
                all ? "Options" : "The player's options");
    bool tests_said = false;
    for (const EntryOption& o : kEntryOptions) {
        if (o.text == nullptr || (o.test && !all))
            continue;
        if (o.test && !tests_said) {
            std::printf("\nThe tests' options:\n");
            tests_said = true;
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
        std::printf("\n--help-all lists the tests' options too.\n");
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
    static char command_text[4096];
    const int first_argument = entry_command_text(argc, argv, command_text, sizeof(command_text));
    st.command_line = new CommandLine(command_text);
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
    char programs[1024];
    if (os::user_folder(os::UserFolder::cache, programs, sizeof(programs) - 32) && os::make_own_folder(programs)) {
        char old_folder[PATH_MAX];
        if (os::user_data_dir(old_folder, sizeof(old_folder) - 8)) {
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
