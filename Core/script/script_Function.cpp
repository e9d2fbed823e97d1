// Expressions and calls into scripts: exec_expression compiles and runs a text once; a
// ScriptFunction resumes a bound Lua function as a coroutine with typed arguments.
#include "Core/log/Log.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_Lua.h"

#include <cstdio>
#include <cstring>

namespace tarnel {

namespace {

constexpr const char* FnChannel = "ScriptEnv";
constexpr const char* FunctionChannel = "ScriptFunction";

void fn_print_rule(const char* head, u32 dashes)
{
    char line[96];
    const u32 n = u32(std::strlen(head));
    std::memcpy(line, head, n);
    std::memset(line + n, '-', dashes);
    line[n + dashes] = 0;
    log::print("%s\n", line);
}

// The numbered listing of a chunk: a run of CR and LF ends one line; lines are cut at 511
// characters; the last line is listed also without a line end.
void fn_dump_listing(const char* text, const char* chunk_name)
{
    log::print("\n");
    fn_print_rule("", 80);
    log::print("lua| \"%s\" expression:\n", chunk_name);
    fn_print_rule("---+", 76);
    u32 number = 1;
    const char* p = text;
    while (*p != 0) {
        const char* end = p;
        while (*end != 0 && *end != '\r' && *end != '\n')
            ++end;
        char line[512];
        const u32 len = u32(end - p) < 511 ? u32(end - p) : 511;
        std::memcpy(line, p, len);
        line[len] = 0;
        log::print("%03u|%s\n", number++, line);
        while (*end == '\r' || *end == '\n')
            ++end;
        p = end;
    }
    fn_print_rule("", 80);
}

// The message at the top of the stack, popped.
const char* fn_pop_message(lua_State* state, char* out, u32 size)
{
    ScriptStack stack(state);
    return stack.pop_string(out, size);
}

void fn_set_terminate(lua_State* state, u32 id, int value)
{
    // The table made at bootstrap, by its registry reference: a step does not hash the name.
    const int ref = ScriptEnv::instance().terminate_table_ref();
    if (ref != LUA_NOREF)
        lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
    else
        lua_getglobal(state, "TerminateCoroutine");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_pushnumber(state, lua_Number(id));
    if (value < 0)
        lua_pushnil(state);
    else
        lua_pushboolean(state, value);
    lua_settable(state, -3);
    lua_pop(state, 1);
}

// The message handler of a run outside console mode: the error is reported where it happened,
// while the failing frames (and their locals) still exist; the message goes back unchanged.
int fn_report_run_error(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    log::error(FnChannel, "error executing expression (%s)\n  at %s\n", ScriptEnv::error_name(LUA_ERRRUN),
               message != nullptr ? message : "");
    ScriptEnv::instance().print_call_stack(L, true);
    return 1;
}

// The budget of a console run: instructions and time. The count hook fires every BudgetStride
// instructions and the call hook before every function (so before every native one, whose own
// work the count never sees); past the instruction budget or the time limit the hook fires on
// every instruction and raises the error again, so a pcall that catches it is left at the next
// instruction outside it. The hook the state had before (the debugger's line hook) keeps getting
// its own events.
constexpr int BudgetStride = 1000;

ConsoleBudget& fn_budget()
{
    static ConsoleBudget budget;
    return budget;
}

// Counts work on the running budget; false once the budget is spent (why is kept in it).
bool fn_budget_lasts(ConsoleBudget& b, u64 work)
{
    if (b.spent)
        return false;
    b.used += work;
    const float ms = b.clock.elapsed_now_ms();
    if (b.used >= b.limit)
        b.reason = 1;
    else if (b.time_limit_ms > 0.0f && ms >= b.time_limit_ms)
        b.reason = 2;
    else
        return true;
    b.spent = true;
    b.spent_ms = ms;
    return false;
}

// One piece of the collector's work (kb of it), charged first at one unit per 16 bytes; false
// once the budget is spent.
bool fn_collector_piece(lua_State* L, u32 kb, bool* cycle_ended)
{
    if (!console_budget_charge(L, u64(kb) * 1024 / 16))
        return false;
    *cycle_ended = lua_gc(L, LUA_GCSTEP, int(kb)) != 0;
    return true;
}

// The collector's work for what the line allocated since it last stepped: twice the bytes, so
// that a cycle ends before the garbage made meanwhile outgrows the live data; false once spent.
bool fn_collector_keeps_up(lua_State* L, ConsoleBudget& b)
{
    constexpr u64 Piece = u64(CollectorPieceKb) * 1024 / 2;
    bool ended = false;
    while (b.allocated >= Piece) {
        b.allocated -= Piece;
        if (!fn_collector_piece(L, CollectorPieceKb, &ended))
            return false;
    }
    return true;
}

void fn_budget_hook(lua_State* L, lua_Debug* record)
{
    ConsoleBudget& b = fn_budget();
    const bool counted = record->event == LUA_HOOKCOUNT;
    const bool call = record->event == LUA_HOOKCALL || record->event == LUA_HOOKTAILCALL;
    if (!counted && b.previous != nullptr && (b.previous_mask & (1 << record->event)) != 0)
        b.previous(L, record);
    if (!counted && !call)
        return;
    if (!b.active) {
        // A coroutine made by an earlier console run, resumed later: it runs without a budget.
        lua_sethook(L, b.previous, b.previous_mask, b.previous_count);
        return;
    }
    // A call is a unit of its own (a native's compare callbacks are calls).
    if (fn_budget_lasts(b, counted ? BudgetStride : 1) && fn_collector_keeps_up(L, b))
        return;
    lua_sethook(L, &fn_budget_hook, LUA_MASKCOUNT | LUA_MASKCALL | (b.previous_mask & ~LUA_MASKCOUNT), 1);
    console_budget_error(L);
}

// Installs the budget on the state for one console run and takes it off again.
class BudgetScope {
public:
    BudgetScope(lua_State* L, u32 limit, float time_limit_ms) : _state(L)
    {
        ConsoleBudget& b = fn_budget();
        if (limit == 0 || b.active) {
            _state = nullptr;
            return;
        }
        const lua_Hook current = lua_gethook(L);
        if (current != &fn_budget_hook) {
            b.previous = current;
            b.previous_mask = lua_gethookmask(L);
            b.previous_count = lua_gethookcount(L);
        }
        b.active = true;
        b.spent = false;
        b.reason = 0;
        b.used = 0;
        b.limit = limit;
        b.time_limit_ms = time_limit_ms;
        b.clock.start();
        b.allocated = 0;
        b.line_allocated = 0;
        // The hook steps the collector for the line's allocations, charged.
        b.collector_was_running = lua_gc(L, LUA_GCISRUNNING, 0) != 0;
        if (b.collector_was_running)
            lua_gc(L, LUA_GCSTOP, 0);
        lua_sethook(L, &fn_budget_hook, LUA_MASKCOUNT | LUA_MASKCALL | (b.previous_mask & ~LUA_MASKCOUNT),
                    BudgetStride);
    }
    ~BudgetScope()
    {
        if (_state == nullptr)
            return;
        ConsoleBudget& b = fn_budget();
        b.active = false;
        // A line that allocated much, or leaves the state over half its limit, has a full
        // collection now (one pass over at most the limit's bytes): the next line starts with
        // that garbage gone (the collector does not step by itself inside a line, so nothing
        // frees it there), its memory and budget whole.
        if (b.line_allocated > CollectAfterLine || ScriptEnv::instance().lua_bytes() > ConsoleMemoryLimit / 2)
            lua_gc(_state, LUA_GCCOLLECT, 0);
        if (b.collector_was_running)
            lua_gc(_state, LUA_GCRESTART, 0);
        lua_sethook(_state, b.previous, b.previous_mask, b.previous_count);
    }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    lua_State* _state;
};

} // namespace

const ConsoleBudget* console_budget_running()
{
    const ConsoleBudget& b = fn_budget();
    return b.active ? &b : nullptr;
}

bool console_budget_charge(lua_State* L, u64 work)
{
    ConsoleBudget& b = fn_budget();
    if (!b.active || fn_budget_lasts(b, work))
        return true;
    // The next instruction of the line, whatever catches the caller's error, is stopped.
    lua_sethook(L, &fn_budget_hook, LUA_MASKCOUNT | LUA_MASKCALL | (b.previous_mask & ~LUA_MASKCOUNT), 1);
    return false;
}

int console_budget_error(lua_State* L)
{
    const ConsoleBudget& b = fn_budget();
    if (b.reason == 1)
        return luaL_error(L, "console script stopped after %d instructions (an endless loop?)",
                          int(b.used < 0x7FFFFFFFu ? b.used : 0x7FFFFFFFu));
    // The runtime's own formatting knows no precision.
    char text[128];
    std::snprintf(text, sizeof(text),
                  "console script stopped after %.0f ms of frame time (a console line may take %.0f ms)",
                  double(b.spent_ms), double(b.time_limit_ms));
    return luaL_error(L, "%s", text);
}

bool console_budget_may_grow(size_t state_bytes, size_t bytes)
{
    if (bytes > ConsoleMemoryLimit || state_bytes > ConsoleMemoryLimit - bytes)
        return false;
    if (state_bytes + bytes <= ConsoleMemoryLimit - ConsoleLineReserve)
        return true;
    const ConsoleBudget& b = fn_budget();
    return b.line_allocated + bytes <= ConsoleLineStart;
}

void console_budget_allocated(size_t bytes)
{
    ConsoleBudget& b = fn_budget();
    if (b.active) {
        b.allocated += bytes;
        b.line_allocated += bytes;
    }
}

bool console_collector_steps(lua_State* L, u32 kb, u32 cycles, bool* cycle_ended)
{
    *cycle_ended = false;
    if (!fn_budget().active) {
        if (cycles == 0) {
            *cycle_ended = lua_gc(L, LUA_GCSTEP, int(kb)) != 0;
        } else {
            lua_gc(L, LUA_GCCOLLECT, 0);
            *cycle_ended = true;
        }
        return true;
    }
    bool ended = false;
    if (cycles == 0 && kb == 0)
        kb = 1; // a step of no size is one basic step, as the collector's own
    for (u32 done = 0; cycles > 0 ? done < cycles : kb > 0;) {
        const u32 piece = cycles > 0 || kb > CollectorPieceKb ? CollectorPieceKb : kb;
        if (!fn_collector_piece(L, piece, &ended))
            return false;
        *cycle_ended = *cycle_ended || ended;
        if (cycles > 0)
            done += ended ? 1 : 0;
        else if (ended)
            break; // a step ends at the end of a cycle, as the collector's own does
        else
            kb -= piece;
    }
    return true;
}

bool ScriptEnv::exec_expression(const char* text, const char* chunk_name, u32 flags)
{
    if (refuse("ScriptEnv::exec_expression"))
        return false;
    if (text == nullptr)
        text = "";
    flags |= _flags;
    if (flags & FlagDump)
        fn_dump_listing(text, chunk_name);
    // What a console line causes is its answer: none of its lines is held back as a repeat.
    const log::EveryLineScope every_line((flags & FlagConsole) != 0);
    char message[1024];
    int status = luaL_loadbufferx(_context, text, std::strlen(text), chunk_name, nullptr);
    if (status != LUA_OK) {
        fn_pop_message(_context, message, sizeof(message));
        ++_failed_chunks;
        if (flags & FlagConsole)
            log::print("error pre-compiling expression (%s)\n%s\n", error_name(status), message);
        else
            log::error(FnChannel, "error pre-compiling expression (%s)\n  at %s\n", error_name(status), message);
        return false;
    }
    // Outside console mode the handler reports run-time errors with the stack of the failure.
    const bool console = (flags & FlagConsole) != 0;
    int handler = 0;
    if (!console) {
        lua_pushcfunction(_context, &fn_report_run_error);
        lua_insert(_context, -2);
        handler = lua_gettop(_context) - 1;
    }
    {
        BudgetScope budget(_context, console ? _console_budget : 0, _console_time_ms);
        status = lua_pcallk(_context, 0, 0, handler, 0, nullptr);
    }
    if (status != LUA_OK) {
        fn_pop_message(_context, message, sizeof(message));
        ++_failed_chunks;
        if (console || status != LUA_ERRRUN)
            log::error(FnChannel, "error executing expression (%s)\n  at %s\n", error_name(status), message);
    }
    if (handler != 0)
        lua_remove(_context, handler);
    return status == LUA_OK;
}

ScriptFunction ScriptEnv::function_object(u32 index, lua_State* state)
{
    TARNEL_SCRIPT_ASSERT(index < _script_func_info.count(), ScriptEnvFile);
    static const ScriptFunctionInfo unbound;
    const ScriptFunctionInfo& info = index < _script_func_info.count() ? _script_func_info[index] : unbound;
    TARNEL_SCRIPT_ASSERT(info.registry_index != ScriptFunctionInfo::InvalidRegistryIndex, ScriptEnvFile);
    return ScriptFunction(state != nullptr ? state : _context, info);
}

// ---- ScriptFunction

ScriptFunction::ScriptFunction(lua_State* state, const ScriptFunctionInfo& info)
    : _state(state), _stack(state), _function(info.function.c_str()), _table(info.table.c_str()),
      _registry_index(info.registry_index)
{
    // A suspended coroutine continues where it yielded: only a fresh call needs the function,
    // and anything more would pile up on the coroutine's stack one slot per step.
    if (lua_status(_state) != LUA_YIELD) {
        _base = lua_gettop(_state);
        lua_rawgeti(_state, LUA_REGISTRYINDEX, _registry_index);
    }
}

void ScriptFunction::drop_results()
{
    // What the coroutine yielded or returned is not read; it leaves the stack.
    if (lua_gettop(_state) > _base)
        lua_settop(_state, _base);
}

void ScriptFunction::count_push()
{
    if (_call_done)
        log::fatal(FunctionChannel, "attempt to push arg AFTER call done");
    ++_arg_count;
}

void ScriptFunction::push_uint(u32 value)
{
    count_push();
    _stack.push_uint(value);
}

void ScriptFunction::push_float(f32 value)
{
    count_push();
    _stack.push_float(value);
}

void ScriptFunction::push_bool(bool value)
{
    count_push();
    _stack.push_bool(value);
}

void ScriptFunction::push_string(const char* text)
{
    count_push();
    _stack.push_string(text);
}

bool ScriptFunction::resume()
{
    const int status = lua_resume(_state, _state, int(_arg_count));
    if (status == LUA_OK || status == LUA_YIELD) {
        drop_results();
        _finished = status == LUA_OK;
        return true;
    }
    char message[1024];
    fn_pop_message(_state, message, sizeof(message));
    log::error(FunctionChannel, "error resuming function (%s)\n  at %s\n", ScriptEnv::error_name(status), message);
    ScriptEnv::instance().print_call_stack(_state, false);
    return false;
}

bool ScriptFunction::resume_thread(u32 id, bool console_budget)
{
    fn_set_terminate(_state, id, 0);
    if (!console_budget)
        return resume();
    const ScriptEnv& env = ScriptEnv::instance();
    BudgetScope budget(_state, env.console_budget(), env.console_time_limit());
    return resume();
}

void ScriptFunction::terminate(u32 id)
{
    lua_State* main = ScriptEnv::instance().context();
    fn_set_terminate(main, id, 1);
    const int status = lua_resume(_state, _state, int(_arg_count));
    if (status == LUA_OK)
        log::error(FunctionChannel, "failed to terminate function\n");
    if (status == LUA_OK || status == LUA_YIELD)
        drop_results();
    else
        lua_settop(_state, 0);
    _finished = true;
    fn_set_terminate(main, id, -1);
}

} // namespace tarnel
