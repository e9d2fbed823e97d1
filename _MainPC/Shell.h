// The game shell: the settings read from the application configuration file, the process-wide
// shell state, the main window procedure with the splash and the developer keys, the deferred
// initialisation and the terminal console.
//
// Contract: settings() and shell() live for the process. read_app_config takes the first file
// of the list that opens beside the executable (at most 16,384 bytes of it) and parses it;
// apply_app_config then applies /config/application, /config/video, /config/debug and
// /config/console in that order (the caller hands /config/file_system to the file systems
// first). app_window_proc consumes the window layer's Windows-shaped messages; the first
// logo-timer tick runs the deferred initialisation once. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/shell/g_MainLoop.h"

namespace tarnel {
class CommandLine;
namespace da {
class Tree;
}
} // namespace tarnel

namespace tarnel::app {

class Application;

// What the game supplies to the entry.
struct AppDefinition {
    u32 splash_image_size = 0;
    Application* (*factory)() = nullptr;
    const char* config_files = "";
    u8 memory_tracking = 0;
    const u8* icon_png = nullptr; // the window's icon, a PNG file's bytes
    u32 icon_size = 0;
};
// The game's definition (defined by the game's application code).
const AppDefinition& app_definition();

struct LogoSlot {
    char image[252] = {};
    void* bitmap = nullptr;
    i32 width = 0;
    i32 height = 0;
    float duration = 0.0f; // seconds
};

struct ShellSettings {
    static constexpr u32 LogoTimerId = 777;
    static constexpr u32 MaxLogos = 4;

    ShellConfig loop; // fps limit, update spans, timeline step, sleep when inactive
    u32 window_height = 100;
    u32 window_width = 200;
    bool console_enabled = true;
    bool fullscreen = false;
    bool windowed_fullscreen = false;
    bool use_native_fullscreen_resolution = false;
    bool console_show_at_start = false;
    u32 console_height = 0; // 0: automatic
    u32 console_width = 0;
    LogoSlot logos[MaxLogos];
    u32 logo_count = 0;
};

struct ScreenSize {
    u32 width = 640;
    u32 height = 480;
};

struct ShellState {
    void* window = nullptr;
    CommandLine* command_line = nullptr;
    char exe_path[1024] = {};
    char exe_dir[1024] = "."; // the executable's folder, or the installed data folder (the app's folder)
    Application* app = nullptr;
    da::Tree* config = nullptr; // null while no configuration file was parsed
    LoopState loop;             // started, active, frame counters, statistics request
    bool has_focus = true;
    u32 current_logo = 0;
    u32 logo_start = 0;
    bool painted_self = false;
    bool console_shown = false;
    bool console_output_added = false;
    bool app_initialized = false; // the application's init has run (its save data is loaded)
    int exit_code = 0;            // what the process returns after a normal end (os.exit from script sets it)
};

ShellSettings& settings();
ShellState& shell();

// Splits the list at ',' and ';' into at most 4 non-empty names (leading blanks dropped, names
// cut to 128 characters); answers the count.
u32 split_config_list(const char* list, char names[4][129]);
// Parses the first file of the list that opens in dir; false when none opens or it does not parse.
bool read_app_config(const char* dir, const char* list, da::Tree& tree);
void apply_app_config(const da::Tree& tree, ShellSettings& s, const ScreenSize& screen);

// Modifier bits as the developer keys read them.
enum : u32 { ModifierShift = 1, ModifierCtrl = 2, ModifierAlt = 4 };
using ModifierReader = u32 (*)();
// Replaces the reader of the held modifiers (null: the window layer's).
void set_modifier_reader(ModifierReader reader);

i64 app_window_proc(void* window, u32 message, u32 wparam, i32 lparam);
// Progress of the module initialisation: advances the logos or draws the progress bar. With the
// command-line option "-hold_splash=<ms>" the last report keeps the splash on screen that long
// (at most 60 s) before the modules' start goes on.
void paint_splash(u32 done, u32 total);
// The developer keys of one key-up.
void debug_keys(u32 vk);
void deferred_init();

// The terminal console: "ConsoleLogOutput" writes to standard output; lines typed on standard
// input run as console commands, or as script text after a leading '!'.
void create_console_window();
// Warnings and errors also on standard error from the start of the program until the console's
// output is enabled (detach), so that the start-up's own failures reach the terminal.
void attach_startup_output();
void detach_startup_output();
void show_console(bool show);
u32 console_output_id();
void console_handle_line(const char* line);
void console_poll_input();

// The window layer's messages as the main loop's message source. With report_keys (a run of
// fixed frames) the key presses and releases dispatched since the last frame are logged on
// "WinMain" ("the frame takes key <virtual key> down|up") once the queue is empty, just before
// the frame that sees them, and before each of the next MaxFramesReported frames how many frames
// have run since ("<n> frames after the last key change"; the main loop's first frames are
// counted the same way): a test that waits for the lines knows that its next key comes in a
// later frame, and how many frames the state before it lasted.
class WindowMessageSource : public MessageSource {
public:
    static constexpr u32 MaxReportedKeys = 16;
    static constexpr u32 MaxFramesReported = 8;

    bool next(LoopMessage* out) override;
    void dispatch(const LoopMessage& message) override;

    bool report_keys = false;

private:
    struct TakenKey {
        u32 key;
        bool down;
    };
    TakenKey _taken[MaxReportedKeys] = {};
    u32 _taken_count = 0;
    u32 _taken_dropped = 0;
    u32 _frames_after_change = 0;
    bool _counting = false; // the main loop runs its frames
};

// The program: start-up, window, main loop and shutdown; answers the exit code.
int run_shell(int argc, char** argv);
// Shutdown after the main loop, in the shell's order.
void shutdown_shell();

} // namespace tarnel::app
