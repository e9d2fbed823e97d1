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
};
// The budget while a console line runs, nullptr otherwise.
const ConsoleBudget* console_budget_running();

// What a console line cannot reach or do (script_Library.cpp), installed once after the standard
// libraries: load, loadstring, loadfile and dofile read text only (a precompiled chunk is not
// checked by the runtime and can crash it); the debug library has no sethook (which would take
// the budget's hook away) and no debug (which waits on standard input); package loads no native
// library. While a console line runs, a pattern search that could backtrack for longer than the
// line may take is refused with an error.
void script_restrict_libraries(lua_State* L);
// Largest single block a console line may grow: past it the line gets Lua's memory error.
constexpr size_t ConsoleBlockLimit = size_t(64) << 20;

// Formats the Log arguments from stack index first on (the format, then its values) into out
// (1024 bytes). A piece takes its value only for a listed conversion (X, x, i, u, f, s) of a
// matching type; a piece with anything else, or a value of another type, prints nothing.
void script_format(lua_State* L, int first, char* out);
// Uniform in [0, 1] from the runtime library's generator.
f64 script_rand01();

} // namespace tarnel
