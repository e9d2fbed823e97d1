// Helpers of the script base library that its tests reach directly, and the console run's
// budget that the library's guards read.
#pragma once
#include "Core/base/Stopwatch.h"
#include "Core/base/Types.h"

#include <cstddef>

struct lua_State;
struct lua_Debug;

namespace tarnel {

// The budget of the console run in progress (script_Function.cpp): instructions counted, the
// clock since the line started, and why it was stopped (1 instructions, 2 time).
//
// While a line runs the collector does not step by itself (its pause makes one step of an
// allocation walk half the heap, outside any count): the budget's hook steps it in pieces of
// CollectorPieceKb of its work, two bytes of work for a byte the line allocated, and charges each
// piece. A line that allocated more than CollectAfterLine, or leaves the state over half its
// memory limit, has a full collection at its end: the next line starts without its garbage.
struct ConsoleBudget {
    bool active = false;
    bool spent = false;
    u32 reason = 0;
    u64 used = 0;
    u64 limit = 0;
    float time_limit_ms = 0.0f;
    float spent_ms = 0.0f;
    core::Stopwatch clock;
    void (*previous)(lua_State*, lua_Debug*) = nullptr;
    int previous_mask = 0;
    int previous_count = 0;
    bool collector_was_running = false;
    u64 allocated = 0;      // bytes the line allocated since the collector last stepped
    u64 line_allocated = 0; // bytes the line allocated in all
};
// The budget while a console line runs, nullptr otherwise.
const ConsoleBudget* console_budget_running();
// What the script state's allocator tells the running budget: a block grew by bytes. With the
// collector stepping only in the hook, what a line allocates between two hook events is bounded
// by its memory limit.
void console_budget_allocated(size_t bytes);
// The collector's work of one piece; a piece is charged one unit per 16 bytes of it.
constexpr u32 CollectorPieceKb = 64;
constexpr u64 CollectAfterLine = u64(4) << 20;
// Runs the collector's steps for a console line, one charged piece at a time: until `cycles`
// cycles ended (0: just `kb` KB of work). False when the budget ran out first (the caller
// raises its error); true at once when no console line runs, the steps done whole.
bool console_collector_steps(lua_State* L, u32 kb, u32 cycles, bool* cycle_ended);
// Counts work that a native function did for the running console line (its steps, as if they
// were instructions) and reads the clock; false once the line's budget is spent: the caller
// raises its error and the budget's hook, from then on at every instruction of L, stops whatever
// the line runs after it. True when no console line runs.
bool console_budget_charge(lua_State* L, u64 work);
// Raises the spent budget's error on L ("console script stopped after ...").
int console_budget_error(lua_State* L);

// What script text (a console line above all) cannot reach or do (script_Library.cpp), installed
// once after the standard libraries. None of the functions put in place keeps another function,
// so nothing in reach of a line holds what they guard.
// - load, loadstring, loadfile and dofile read text only (a precompiled chunk is not checked by
//   the runtime and can crash it).
// - Files: io.open, loadfile, dofile, os.remove and os.rename take a name inside the game's data
//   folder (no absolute name, no ".." part) and open regular files only; standard input, io.input,
//   io.output, io.lines, io.read, io.popen, io.tmpfile, os.tmpname, os.execute and os.setlocale
//   are gone. A file's methods are reached, its metatable is not.
// - debug keeps getinfo and traceback only: nothing reads or writes upvalues, locals, the
//   registry, metatables or the hook.
// - setmetatable refuses a metatable with "__gc": the runtime runs finalizers with every hook off,
//   so outside any budget.
// - package loads preloaded modules only.
// - xpcall's message handler is not run once the console line's budget is spent (the runtime
//   would run it inside the budget's hook, where no hook fires): the message stays as it is.
// - collectgarbage runs "collect" and "step" as the budget's counted steps during a console
//   line, which may not change the collector's settings or stop it (they are the game's).
// - table.sort compares through a function call during a console line, which the budget sees
//   (the stock sort is kept in the registry).
// - Files are reached through no symbolic link below the data folder.
// - string.find, match, gmatch and gsub count their matcher's steps (a set or a frontier costs
//   its length, a compare one step per 16 bytes, a plain search the bytes it may compare, in
//   linear time); while a console line runs they are charged to its budget (script_Pattern.cpp).
void script_restrict_libraries(lua_State* L);
// Puts the counted pattern functions into the string table (script_Pattern.cpp).
void script_install_pattern_functions(lua_State* L);
// Makes a script's file name a path inside the game's data folder into out (size bytes); false
// (out holds why) for a name that is empty, absolute, has a ".." part or a backslash, or when
// there is no data folder.
bool script_data_path(const char* name, char* out, u32 size);
// What the script state may hold in all while a console line runs: an allocation of the line
// past it gets Lua's memory error, as does one the allocator cannot serve.
constexpr size_t ConsoleMemoryLimit = size_t(128) << 20;
// The top of that limit is kept for the start of a line: a line grows the state past
// ConsoleMemoryLimit - ConsoleLineReserve only with the first ConsoleLineStart bytes it allocates.
// A line that kept all it could still leaves the next one room for its call, a print, freeing
// what the other kept or os.exit; each line can keep at most ConsoleLineStart of the reserve.
constexpr size_t ConsoleLineReserve = size_t(16) << 20;
constexpr size_t ConsoleLineStart = size_t(128) << 10;
// Whether the running console line may grow a state of state_bytes by bytes (see above).
bool console_budget_may_grow(size_t state_bytes, size_t bytes);

// Formats the Log arguments from stack index first on (the format, then its values) into out
// (1024 bytes). A piece takes its value only for a listed conversion (X, x, i, u, f, s) of a
// matching type; a piece with anything else, or a value of another type, prints nothing.
void script_format(lua_State* L, int first, char* out);
// Uniform in [0, 1] from the runtime library's generator.
f64 script_rand01();

} // namespace tarnel
