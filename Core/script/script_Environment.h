// The script environment: the one Lua virtual machine of the program, its allocator, the native
// functions and bound Lua functions engine code calls, module files, and the per-frame work
// (script threads, module reload, a bounded garbage-collector step).
//
// Contract: one ScriptEnv, created on first use by ScriptEnv::instance and alive until the
// process ends; it has the engine-module interface under the name "ScriptEnv" and logs on that
// channel. Until initialise runs, every entry point that needs the Lua state refuses with "not
// initialized, ignoring %s\n" and does nothing; exec_expression and load_module also work while
// initialising. Main thread only, except the debugger operations (script_Debugger.cpp), which
// the request handlers call from another thread under the debugger lock.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/app/g_Module.h"

#include <cstddef>

struct lua_State;
struct lua_Debug;

namespace tarnel::mem {
class Allocator;
}

namespace tarnel {

using ScriptNative = int (*)(lua_State*);

// Typed access to the arguments of a native function. A pop of the wrong type prints the call
// stack with locals, logs on "ScriptStack" and answers "" or 0; so does a pop of an empty stack.
class ScriptStack {
public:
    explicit ScriptStack(lua_State* state) : _state(state) {}

    u32 size() const;
    // Copies the text at the top into out (cut to size - 1 characters) and pops it; answers out.
    const char* pop_string(char* out, u32 size);
    u32 pop_uint();
    f32 pop_float();
    void push_string(const char* text);
    void push_uint(u32 value);
    void push_bool(bool value);
    void push_float(f32 value);

    lua_State* state() const { return _state; }

private:
    lua_State* _state;
};

// A Lua function engine code calls, bound through the registry.
struct ScriptFunctionInfo {
    static constexpr i32 InvalidRegistryIndex = -2;
    CharBuffer<64> function;
    CharBuffer<64> table; // "GLOBAL" for a global function
    i32 registry_index = InvalidRegistryIndex;
};

// One call of a bound Lua function as a coroutine on a state (a script thread's, or the main one).
class ScriptFunction {
public:
    ScriptFunction(lua_State* state, const ScriptFunctionInfo& info);

    void push_uint(u32 value);
    void push_float(f32 value);
    void push_bool(bool value);
    void push_string(const char* text);
    // Runs until the coroutine yields (true), ends (true, finished) or fails (false, logged).
    bool resume();
    // TerminateCoroutine[id] := false, then resume; with console_budget, under the console's
    // instruction, time and memory budget, as a console line runs (past it the resume fails).
    bool resume_thread(u32 id, bool console_budget = false);
    // Asks the coroutine to end (TerminateCoroutine[id] := true) and resumes it once.
    void terminate(u32 id);
    bool finished() const { return _finished; }

private:
    void count_push();
    void drop_results();

    lua_State* _state;
    ScriptStack _stack;
    u32 _arg_count = 0;
    bool _call_done = false;
    const char* _function;
    const char* _table;
    i32 _registry_index;
    int _base = 0; // stack height below the call
    bool _finished = false;
};

// A module file remembered by ensure_module_loaded: for reload and for the debugger (its index is
// the debugger's file id).
struct ScriptModuleRecord {
    CharBuffer<128> path; // lower-cased, for matching
    CharBuffer<128> file; // as requested, for opening: file names are case-sensitive here
    CharBuffer<64> name;  // the file name part, case kept
    u64 file_time = 0;
    Array<char*> line_starts;
    char* source = nullptr; // with CR and LF replaced by NUL; only when debugging was on
};

class ScriptEnv : public Module {
public:
    static constexpr u32 FlagConsole = 1; // compile errors raw, no call stack after run errors
    static constexpr u32 FlagDump = 2;    // numbered listing of every chunk
    static constexpr u32 MaxModuleSize = 65536;

    static ScriptEnv& instance();

    const char* name() const override { return "ScriptEnv"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override;
    void update(float milliseconds) override;

    void set_flags(u32 flags) { _flags = flags; }
    u32 flags() const { return _flags; }
    bool initialized() const { return _initialized; }
    bool initializing() const { return _initializing; }
    lua_State* context() const { return _context; }
    lua_State* current_state() const { return _current; }
    mem::Allocator* allocator() const { return _allocator; }
    // The bytes the state holds, by the sizes Lua gives its allocator.
    size_t lua_bytes() const { return _lua_bytes; }

    void register_global_function(const char* name, ScriptNative function);
    // Index of the info of function in table (null or "" for a global), bound on first request;
    // -1 when it cannot be bound.
    i32 function_index(const char* function, const char* table);
    bool bind_function(const char* function, const char* table, ScriptFunctionInfo* info);
    void unbind_function(u32 index);
    void rebind_functions();
    u32 function_count() const { return _script_func_info.count(); }
    const ScriptFunctionInfo* function_info(u32 index) const { return _script_func_info.at(index); }
    ScriptFunction function_object(u32 index, lua_State* state = nullptr);

    // The registry reference of the table "TerminateCoroutine" made at bootstrap (LUA_NOREF
    // before it), which the thread steps write without looking the global up by name.
    int terminate_table_ref() const { return _terminate_ref; }

    // A coroutine state anchored in the global table under its address text.
    lua_State* new_thread();
    void release_thread(lua_State* thread);
    void set_current_state(lua_State* state) { _current = state; }
    void reset_current_state() { _current = _context; }

    // Compiles and runs text once in the global environment; true when it ran without error.
    // In console mode the run (with every coroutine it makes) may take at most the console's
    // instruction budget: past it the script is stopped with the error "console script stopped
    // after N instructions", which no pcall inside it can catch for good, and the caller goes on.
    bool exec_expression(const char* text, const char* chunk_name, u32 flags);
    // It also may take at most the console's time (frame time, natives' work included): past it
    // the error is "console script stopped after T ms of frame time". Its natives' work, message
    // handlers and the collector's steps are charged to the same budget, and while it runs the
    // state may hold at most ConsoleMemoryLimit (script_Library.h): past it, or when the allocator
    // cannot serve it, the line gets Lua's memory error ("not enough memory"), never a crash. The
    // top of the limit is kept for the start of each line, so a line that kept all it could
    // leaves the next one room to print, free what it kept or call os.exit.
    static constexpr u32 DefaultConsoleBudget = 50000000;
    static constexpr float DefaultConsoleTimeMs = 1000.0f;
    void set_console_budget(u32 instructions) { _console_budget = instructions; }
    u32 console_budget() const { return _console_budget; }
    void set_console_time_limit(float milliseconds) { _console_time_ms = milliseconds; }
    float console_time_limit() const { return _console_time_ms; }

    // Reads and runs a module file of slot 3; answers the milliseconds taken (0 when refused).
    float load_module(const char* path, bool remember);
    // Loads the module unless a remembered one has that path.
    void ensure_module_loaded(const char* path);
    void reload_modules();
    // The first remembered module whose path holds the source text (lower-cased), or -1.
    i32 find_module(const char* source) const;
    u32 module_count() const { return _modules.count(); }
    const ScriptModuleRecord* module_record(u32 index) const { return _modules.at(index); }

    void print_call_stack(lua_State* state, bool locals);
    void memory_report();
    static const char* error_name(int status);
    void set_debug_enabled(bool on);
    void set_tracing(bool on);
    bool debug_enabled() const { return _debug_enabled; }
    bool tracing() const { return _tracing; }
    float reload_interval_ms() const { return _reload_interval_ms; }

    // Debugger operations (script_Debugger.cpp), each under the debugger lock.
    void break_at(i32 thread, i32 file, i32 line);
    void debug_step();
    void debug_run();
    static void debug_hook(lua_State* state, lua_Debug* record);
    // What freezes and unfreezes the game clock for a break; installed by the shell.
    using FreezeFunction = void (*)(bool frozen);
    static void set_freeze_function(FreezeFunction freeze);
    // What os.exit(code) does: scripts never end the process on the spot (the static objects
    // would go in an order shutdown does not choose); the owner installs a function that ends
    // the program through its own shutdown with that code. Without one os.exit is an error.
    using ExitFunction = void (*)(int code);
    static void set_exit_function(ExitFunction exit);

private:
    ScriptEnv();
    static void* lua_alloc(void* user, void* block, size_t old_size, size_t new_size);
    // The steps of initialise that ask Lua for memory, each run by setup_step under a protected
    // call; false (logged, after line_end as a raw print) when it raised an error or one of its
    // chunks failed.
    bool setup_step(void (ScriptEnv::*step)(), const char* line_end = nullptr);
    void open_libraries();
    void run_bootstrap();
    void create_script_types();
    // Drops what a refused initialise set up; close_state ends the state and its allocator.
    void abandon_setup();
    void close_state();
    bool refuse(const char* what) const;
    void clear_modules();

    u32 _flags = 0;
    u32 _console_budget = DefaultConsoleBudget;
    float _console_time_ms = DefaultConsoleTimeMs;
    lua_State* _context = nullptr;
    lua_State* _current = nullptr;
    int _terminate_ref = -2; // LUA_NOREF
    Array<ScriptFunctionInfo> _script_func_info;
    mem::Allocator* _allocator = nullptr;
    size_t _lua_bytes = 0;
    void* _block = nullptr;
    u32 _last_reported_use = 0;
    Array<ScriptModuleRecord> _modules;
    float _reload_countdown_ms = 0.0f;
    float _reload_interval_ms = 1000.0f;
    u32 _failed_chunks = 0; // runs of exec_expression that failed, for initialise
    u32 _memory_counter = 0;
    bool _memory_counter_made = false;
    bool _space = false;
    bool _initialized = false;
    bool _initializing = false;
    bool _alloc_may_fail = false; // a setup step runs or the state closes: Lua copes with it
    bool _debug_enabled = false;
    bool _tracing = false;

public:
    // When set, the line hook records the source position and the allocator logs every growing
    // allocation with it. Nothing in the program sets it.
    bool alloc_trace = false;
};

} // namespace tarnel
