// The Core object: the engine's root service. It records the executable and its windows, owns
// the engine-module list, runs the per-frame update of every updatable object and keeps the
// frame statistics (frame time, frames per second, game time) other parts read.
//
// Contract: created on first use (also during static initialisation) and alive until the
// process ends; init and uninit bracket its working life. Flags and the executable path are set
// on the main thread during start-up; any thread may read them. Everything else is main-thread
// only. The operations that reach the command line and the engine modules (init, uninit,
// update, print_stats and the module list) are built with the application shell (Engine/Game),
// so programs that call them link the shell's library.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel {
class CommandLine;
class Module;
namespace da {
class Node;
class Tree;
} // namespace da
} // namespace tarnel

namespace tarnel::core {

// What the window layer lets the core ask of a window (installed by the window code).
struct WindowOps {
    // false when the size cannot be read.
    bool (*client_size)(void* window, i32* width, i32* height) = nullptr;
    void (*set_title)(void* window, const char* text) = nullptr;
};

class Core {
public:
    static constexpr i32 VersionMajor = 1;
    static constexpr i32 VersionMinor = 0;
    static constexpr i32 VersionBuild = 1811;

    struct ModuleEntry {
        Module* module;
        double update_ms; // the module's update time of the last frame
    };
    // Called after each module's initialisation with (index, module count).
    using ProgressFn = void (*)(u32 index, u32 count);

    Core() = default;

    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Stores the path and a copy of the command line, announces the version, reads the
    // smoke-test switch and registers the engine-wide enumerations.
    void init(void* instance, const char* exe_path, const CommandLine* command_line);
    // Drops the command line copy.
    void uninit();
    const CommandLine* command_line() const { return _command_line; }

    // Set by the command-line switch "smoketest": no message boxes, the assertion dialog answers false.
    bool smoke_test_flag() const { return _smoke_test; }
    bool smoke_test() const { return _smoke_test; }
    void set_smoke_test(bool on) { _smoke_test = on; }

    // Automatic re-load of bound files; set_autoreload logs the new state on channel "Core".
    bool autoreload() const { return _autoreload; }
    void set_autoreload(bool on);

    // Windows by index (index 1 and 0 both hold the main window).
    void set_window(void* handle, u32 index);
    void* window(u32 index) const { return index < 2 ? _windows[index] : nullptr; }
    void set_window_ops(const WindowOps& ops) { _window_ops = ops; }
    // The client size of that window, 640 x 480 when it cannot be read.
    void client_size(u32 index, i32* width, i32* height) const;
    // Formats at most 256 characters into the title of window 0.
    void set_window_title(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void set_exclusive_fullscreen(bool on) { _exclusive_fullscreen = on; }
    bool is_exclusive_fullscreen() const { return _exclusive_fullscreen; }

    // Frame bracket: frame_begin starts the frame stopwatch and resets the per-frame statistics;
    // frame_end stops it, takes frame time and rate from drawn frames and counts every frame.
    void frame_begin();
    void frame_end(bool drawn = false);
    // Runs every active updatable with the step (steps below 1e-5 ms do nothing), takes the
    // modules' times and adds the whole milliseconds to the game time.
    void update(float milliseconds);
    // The frame report of the debug keys: rate, updatable time and each module's share.
    void print_stats(const char* title) const;

    // Frames ended so far.
    u32 frame_count() const { return _frame_count; }
    float frame_ms() const { return _last_frame_ms; }
    float fps() const { return _fps; }
    u32 game_time() const { return _game_time; }
    // Update time of the last Core::update not spent in modules.
    double updatables_ms() const { return _updatables_ms; }

    // Engine modules: register appends and activates; init_modules initialises them in order
    // from /config/module (tree may be null); uninit_modules shuts them down in reverse.
    void register_module(Module* module);
    void init_modules(const da::Tree* tree, ProgressFn progress);
    void uninit_modules();
    u32 module_count() const { return _modules.count(); }
    const ModuleEntry* module_entry(u32 index) const { return _modules.at(index); }

    // "Platform", "Semantics", "Axis", "Interpolation" and "AnimationType", each once.
    static void register_enums();
    // Checks the process's processor set; true when nothing had to be done.
    bool set_affinity();

    // Logical processors the program may run on.
    static u32 processor_count();

    // The executable's path: the one stored at start-up, else the running program's own.
    const char* executable_path();
    void set_executable_path(const char* path);

private:
    void* _instance = nullptr;
    void* _windows[2] = {};
    WindowOps _window_ops;
    bool _exclusive_fullscreen = false;
    bool _smoke_test = false;
    bool _autoreload = false;
    u32 _frame_count = 0;
    u32 _game_time = 0;
    float _fps = 0.0f;
    float _last_frame_ms = 0.0f;
    double _updatables_ms = 0.0;
    u64 _process_affinity = 0;
    char _exe_path[1024] = {};
    CommandLine* _command_line = nullptr;
    Array<ModuleEntry> _modules;
};

Core& core();

} // namespace tarnel::core
