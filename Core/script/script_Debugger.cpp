// The script debugger: break, step and run, the line hook, and the request handlers with their
// JSON answers (the debugger's eight and the script threads' three).
#include "Core/script/script_Debugger.h"

#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mt/mt_Thread.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_Lua.h"
#include "Core/script/script_RemoteRequest.h"
#include "Core/script/script_Thread.h"

#include <cstdio>
#include <cstring>

namespace tarnel {

// Text of the last traced line; debug_hook rewrites it while alloc_trace is on, and otherwise it
// keeps its last value.
char g_script_position[256] = {};

namespace {

constexpr const char* DbgChannel = "ScriptEnv";
// Pause between polls in dbg_wait_for_hook and in the hold loop of debug_hook, so either side may
// notice a change about 100 ms late.
constexpr int WaitStepMs = 100;

ScriptEnv::FreezeFunction g_freeze = nullptr;

// Does nothing until a function is set. The callers hold the debugger's lock, so the function must
// not wait for another thread that needs that lock.
void dbg_freeze(bool on)
{
    if (g_freeze != nullptr)
        g_freeze(on);
}

using Params = RemoteRequest::Params;
using Response = RemoteRequest::Response;

// A request number that names a 32-bit value; false (the request is ignored) otherwise.
bool dbg_number(const Params& p, const char* key, i64* out)
{
    return p.number(key, out);
}

const ScriptModuleRecord* dbg_module(i64 file_id)
{
    ScriptEnv& env = ScriptEnv::instance();
    // The range is checked in 64 bits before narrowing: 4294967296 cast first would become 0 and
    // name the first module.
    return file_id >= 0 && file_id < i64(env.module_count()) ? env.module_record(u32(file_id)) : nullptr;
}

bool dbg_has_breakpoint(i32 file, u32 line)
{
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    for (const ScriptBreakpoint& bp : d.breakpoints)
        if (bp.file_id == file && bp.line == line)
            return true;
    return false;
}

// Blocks the request until debug_hook ends a pass. Callers raise hook_waited beforehand and must
// not hold the lock here, because the hook takes it to record a stop.
void dbg_wait_for_hook()
{
    while (script_debugger().hook_waited.load())
        mt::sleep_ms(WaitStepMs);
}

// ---- Handlers

void req_script_code(const Params& p, Response& r)
{
    r.append("{ \"script\" : { \"line\" : [ ");
    i64 file_id = 0;
    // A missing or unknown file_id leaves the line list empty, and the answer is still closed
    // properly.
    const ScriptModuleRecord* m = dbg_number(p, "file_id", &file_id) ? dbg_module(file_id) : nullptr;
    if (m != nullptr) {
        ScriptDebugger& d = script_debugger();
        const u32 n = m->line_starts.count();
        for (u32 i = 0; i < n; ++i) {
            const u32 line = i + 1;
            const bool bp = dbg_has_breakpoint(i32(file_id), line);
            const bool step = d.stepping.load() && d.break_file.load() == i32(file_id) && d.break_line.load() == line;
            char text[512];
            core::StringUtil::escape_quoted(m->line_starts[i], sizeof(text), text);
            r.append("{ \"bp\":%u, \"step\":%u, \"num\" : %u, \"text\" : \"%s\" }%s ", bp ? 1u : 0u, step ? 1u : 0u,
                     line, text, i + 1 < n ? "," : "");
        }
    }
    r.append(" ] } }");
}

void req_breakpoint_clearall(const Params&, Response&)
{
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    d.breakpoints.clear();
    // This count mirrors the list so that debug_hook can skip the lock and the scan when there are
    // no breakpoints; each change of the list must update it under the same lock.
    d.breakpoint_count.store(0);
}

void req_breakpoint_toggle(const Params& p, Response&)
{
    i64 tid = 0, file_id = 0, line = 0;
    // All three numbers are required, even when the toggle only clears.
    if (!dbg_number(p, "tid", &tid) || !dbg_number(p, "file_id", &file_id) || !dbg_number(p, "line", &line))
        return;
    const ScriptModuleRecord* m = dbg_module(file_id);
    if (file_id == -1 || m == nullptr)
        return;
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    for (u32 i = 0; i < d.breakpoints.count(); ++i) {
        const ScriptBreakpoint& bp = d.breakpoints[i];
        // The thread takes no part in the match: a breakpoint set for thread 3 is cleared by a
        // toggle that names thread 7. So a line of a file has one breakpoint at most.
        if (bp.file_id == i32(file_id) && bp.line == u32(line)) {
            log::note(DbgChannel, "bp-clear %s : %u\n", m->name.c_str(), u32(line));
            d.breakpoints.erase(i);
            d.breakpoint_count.store(d.breakpoints.count());
            return;
        }
    }
    d.breakpoints.push_back(ScriptBreakpoint{i32(file_id), u32(line), u32(tid)});
    // Taken from the list, not incremented, so it stays right even if the push failed.
    d.breakpoint_count.store(d.breakpoints.count());
    log::note(DbgChannel, "bp-set  %s : %u (thread %u)\n", m->name.c_str(), u32(line), u32(tid));
}

void req_breakpoint_active(const Params&, Response& r)
{
    ScriptDebugger& d = script_debugger();
    // File and line are written under this lock, so holding it keeps the pair from being mixed
    // from two stops.
    mt::ScopedLock guard(d.lock);
    r.append("{ \"breakpoint\" : { \"active\" : %u, \"file_id\" : %i, \"line\" : %u } }", d.stepping.load() ? 1u : 0u,
             d.break_file.load(), d.break_line.load());
}

void req_cur_line(const Params&, Response& r)
{
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    r.append("{ \"file_id\" : %i, \"line\" : %u }", d.break_file.load(), d.break_line.load());
}

void req_debug_break(const Params& p, Response& r)
{
    ScriptDebugger& d = script_debugger();
    i64 tid = 0;
    if (!dbg_number(p, "tid", &tid))
        return;
    {
        mt::ScopedLock guard(d.lock);
        // A break already in force leaves the answer empty. break_pending stays set through steps
        // and falls only in debug_run.
        if (d.break_pending.load())
            return;
        d.hook_waited.store(true);
        // break_at takes the lock again on this thread, so it must be a lock that its owner can
        // take twice. File -1 accepts the thread's next line in any file.
        ScriptEnv::instance().break_at(i32(tid), -1, -1);
    }
    dbg_wait_for_hook();
    r.append("{ \"file_id\" : %i, \"line_n\" : %u }", d.break_file.load(), d.break_line.load());
    log::note(DbgChannel, "dbg-break %u\n", u32(tid));
}

void req_debug_step(const Params&, Response& r)
{
    ScriptDebugger& d = script_debugger();
    // Raised before the script is let go; the other way round, the hook could finish its pass
    // first and this request would wait for a further one.
    d.hook_waited.store(true);
    d.hold.store(false);
    ScriptEnv::instance().debug_step();
    dbg_wait_for_hook();
    r.append("{ \"file_id\" : %i, \"line_n\" : %u }", d.break_file.load(), d.break_line.load());
    log::note(DbgChannel, "dbg-step\n");
}

void req_debug_run(const Params&, Response&)
{
    log::note(DbgChannel, "dbg-run\n");
    ScriptEnv::instance().debug_run();
}

void req_thread_list(const Params&, Response& r)
{
    r.append("{ \"thread\" : [ ");
    bool first = true;
    for (u32 i = 0; i < ScriptThread::SlotCount; ++i) {
        const ScriptThread* t = ScriptThread::slot(i);
        if (t == nullptr || !t->is_alive() || !t->is_active())
            continue;
        // The comma depends on first, not on i, because slots are skipped: with threads in slots 2
        // and 5 only, the entry of slot 5 gets one.
        r.append("%s { \"id\" : %i, \"name\" : \"%s\" }", first ? "" : ",", i32(t->id()), t->function_name());
        first = false;
    }
    r.append(" ] }");
}

// Null for a missing tid, an unknown thread or one without a Lua state; both callers then leave
// the answer empty.
const ScriptThread* dbg_thread(const Params& p)
{
    i64 tid = 0;
    if (!dbg_number(p, "tid", &tid))
        return nullptr;
    const ScriptThread* t = ScriptThread::find(u32(tid));
    return t != nullptr && t->lua() != nullptr ? t : nullptr;
}

void req_thread_call_stack(const Params& p, Response& r)
{
    const ScriptThread* t = dbg_thread(p);
    if (t == nullptr)
        return;
    lua_State* L = t->lua();
    r.append("{ \"frame\" : [ ");
    lua_Debug ar;
    // Level 0 is the innermost function, and lua_getstack answers 0 past the outermost one, which
    // ends the loop. "Sln" fills in source and what, the current line, and the name fields.
    for (int level = 0; lua_getstack(L, level, &ar) != 0 && lua_getinfo(L, "Sln", &ar) != 0; ++level) {
        r.append("%s { \"level\" : %i, \"file_id\" : %i, \"file_name\" : \"%s\", \"line\" : %i, \"func\" : \"%s\", "
                 "\"type\" : \"%-4s,%-6s\" } ",
                 level == 0 ? "" : ",", level, ScriptEnv::instance().find_module(ar.source), ar.source ? ar.source : "",
                 ar.currentline, ar.name ? ar.name : "", ar.what ? ar.what : "", ar.namewhat ? ar.namewhat : "");
    }
    r.append(" ] }");
}

void req_thread_locals(const Params& p, Response& r)
{
    const ScriptThread* t = dbg_thread(p);
    i64 level = 0;
    if (t == nullptr || !dbg_number(p, "level", &level))
        return;
    lua_State* L = t->lua();
    r.append("{ \"thread_local\" : { \"variable\" : [ ");
    lua_Debug ar;
    // Bounded before the cast to int, or level 4294967296 would become 0 and show the innermost
    // frame. A level without a frame gives an empty list.
    if (level >= 0 && level <= 0x7FFFFFFF && lua_getstack(L, int(level), &ar) != 0) {
        bool first = true;
        const char* name = nullptr;
        // lua_getlocal pushes the value when it finds a local and nothing when it answers null, so
        // each turn owes exactly one pop, skipped names included.
        for (int i = 1; (name = lua_getlocal(L, &ar, i)) != nullptr; ++i) {
            // Names starting with a parenthesis are Lua's own, such as loop state and temporaries.
            // They still use up an index, so i moves on past them.
            if (name[0] != '(') {
                const char* sep = first ? "" : ",";
                first = false;
                switch (lua_type(L, -1)) {
                case LUA_TNIL: r.append("%s{ \"name\" : \"%s\", \"val\" : \"nil\" }", sep, name); break;
                case LUA_TBOOLEAN:
                    r.append("%s{ \"name\" : \"%s\", \"val\" : \"%s\" }", sep, name,
                             lua_toboolean(L, -1) ? "true" : "false");
                    break;
                case LUA_TNUMBER:
                    // Numbers go out unquoted with six decimals: 3 becomes 3.000000.
                    r.append("%s{ \"name\" : \"%s\", \"val\" : %f }", sep, name, lua_tonumber(L, -1));
                    break;
                case LUA_TSTRING:
                    // The value is already a string here, so lua_tostring converts nothing in the
                    // running function's local.
                    r.append("%s{ \"name\" : \"%s\", \"val\" : \"%s\" }", sep, name, lua_tostring(L, -1));
                    break;
                // The contents of a table are not walked; "{}" stands for any table, empty or not.
                case LUA_TTABLE: r.append("%s{ \"name\" : \"%s\", \"val\" : \"{}\" }", sep, name); break;
                case LUA_TFUNCTION: r.append("%s{ \"name\" : \"%s\", \"val\" : \"(func)\" }", sep, name); break;
                case LUA_TLIGHTUSERDATA:
                case LUA_TUSERDATA:
                case LUA_TTHREAD:
                    r.append("%s{ \"name\" : \"%s\", \"val\" : \"%p\" }", sep, name, lua_topointer(L, -1));
                    break;
                default: r.append("%s{ \"name\" : \"%s\", \"val\" : \"\" }", sep, name); break;
                }
            }
            lua_pop(L, 1);
        }
    }
    r.append(" ] } }");
}

} // namespace

ScriptDebugger& script_debugger()
{
    // Made on the first call, and only once even when a script thread and a request arrive
    // together.
    static ScriptDebugger d;
    return d;
}

// The handlers are local to this source file, so other code reaches them only through these names.
void script_register_debugger_requests()
{
    RemoteRequest::register_json("script-env/script-code", &req_script_code);
    RemoteRequest::register_http("script-env/breakpoint-clearall", &req_breakpoint_clearall);
    RemoteRequest::register_http("script-env/breakpoint-toggle", &req_breakpoint_toggle);
    RemoteRequest::register_http("script-env/breakpoint-active", &req_breakpoint_active);
    RemoteRequest::register_json("script-env/cur-line", &req_cur_line);
    RemoteRequest::register_http("script-env/debug-break", &req_debug_break);
    RemoteRequest::register_json("script-env/debug-step", &req_debug_step);
    RemoteRequest::register_http("script-env/debug-run", &req_debug_run);
}

// None of these three uses the debugger's state, so they work without the debugger's own requests.
void script_register_thread_requests()
{
    RemoteRequest::register_json("script-env/thread-list", &req_thread_list);
    RemoteRequest::register_json("script-env/thread-call-stack", &req_thread_call_stack);
    RemoteRequest::register_json("script-env/thread-locals", &req_thread_locals);
}

// ---- Debugger operations

void ScriptEnv::set_freeze_function(FreezeFunction freeze)
{
    // Null is accepted and turns freezing off.
    g_freeze = freeze;
}

// Arms a stop: the given thread is to halt in file, or in any file for -1. The hook does not
// compare the line, which is only for display until a stop overwrites it; -1 is stored as
// 4294967295.
void ScriptEnv::break_at(i32 thread, i32 file, i32 line)
{
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    d.break_thread.store(thread);
    d.break_file.store(file);
    d.break_line.store(u32(line));
    d.break_pending.store(true);
    // Set after the target, since debug_hook reads these values without the lock and must find the
    // thread and file in place once it sees stepping.
    d.stepping.store(true);
    ScriptThread::hold_others(u32(thread));
    dbg_freeze(true);
}

// Ends the session: the target goes back to none, held threads go on, and the freeze is lifted.
// Breakpoints stay and can stop the script again.
void ScriptEnv::debug_run()
{
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    d.break_thread.store(-1);
    d.break_file.store(-1);
    d.break_line.store(0);
    d.break_pending.store(false);
    d.stepping.store(false);
    d.hold.store(false);
    ScriptThread::release_all();
    dbg_freeze(false);
}

// Relies on the thread and file left by the last stop. It does not clear hold, so the caller has
// to, or the stopped thread stays in the loop at the top of debug_hook.
void ScriptEnv::debug_step()
{
    ScriptDebugger& d = script_debugger();
    mt::ScopedLock guard(d.lock);
    d.stepping.store(true);
    dbg_freeze(false);
}

// Runs on the script's own thread. A pass waits out an earlier stop, writes the traces, checks for
// a step or a breakpoint, and finally releases a waiting request.
void ScriptEnv::debug_hook(lua_State* L, lua_Debug* ar)
{
    ScriptDebugger& d = script_debugger();
    ScriptEnv& env = instance();
    // The wait comes at the start of the pass after the stop, so the pass that stopped can still
    // reach its end and let the request answer. The flag is shared, so each thread that enters the
    // hook meanwhile waits too.
    while (d.hold.load())
        mt::sleep_ms(WaitStepMs);
    bool info = false;
    // Fetches the line's details on first need and at most once with success. It stands last in
    // each condition below, so a pass with nothing to do skips the cost of lua_getinfo.
    auto need_info = [&] {
        if (!info)
            info = lua_getinfo(L, "Sln", ar) != 0;
        return info;
    };
    if (env.alloc_trace && need_info())
        std::snprintf(g_script_position, sizeof(g_script_position), "[%-4s,%-6s] %s : %i  in %s()",
                      ar->what ? ar->what : "", ar->namewhat ? ar->namewhat : "", ar->source ? ar->source : "",
                      ar->currentline, ar->name ? ar->name : "");
    if (env._debug_enabled && env._tracing && need_info())
        log::print("%s()  %s : %u\n", ar->name ? ar->name : "", ar->source ? ar->source : "", u32(ar->currentline));
    const bool stepping = d.stepping.load();
    // Without breakpoints, a step counts only while break_pending is set, that is, between
    // break_at and debug_run.
    if (env._debug_enabled && (d.breakpoint_count.load() > 0 || (d.break_pending.load() && stepping)) && need_info()) {
        const i32 file = env.find_module(ar->source);
        const u32 line = u32(ar->currentline);
        // While a step is awaited, breakpoints are not looked at.
        if (stepping) {
            // After a stop this is the file of that stop, so a step stays in it: from file 2,
            // lines run in file 5 pass by until the thread is back in file 2.
            const i32 want = d.break_file.load();
            if (ScriptThread::current_id() == d.break_thread.load() && (want == -1 || want == file)) {
                log::note(DbgChannel, "step  %s : %u\n", ar->source ? ar->source : "", line);
                mt::ScopedLock guard(d.lock);
                d.break_file.store(file);
                d.break_line.store(line);
                // The step is used up; hold now stops the thread at its next pass.
                d.stepping.store(false);
                d.hold.store(true);
                dbg_freeze(true);
            }
        } else {
            // Wider than a 32-bit thread id, so -1 for no hit cannot be mistaken for one, not even
            // for 4294967295.
            i64 hit = -1;
            {
                mt::ScopedLock guard(d.lock);
                for (const ScriptBreakpoint& bp : d.breakpoints)
                    if (bp.file_id == file && bp.line == line) {
                        hit = bp.thread_id;
                        break;
                    }
            }
            if (hit >= 0) {
                // Called after the scan's guard has ended. It takes the breakpoint's own thread as
                // the target and makes this file the one that later steps stay in.
                env.break_at(i32(hit), file, i32(line));
                // break_at has just armed a step, but the stop is already reached, so the step is
                // withdrawn and hold takes over.
                d.stepping.store(false);
                d.hold.store(true);
                log::note(DbgChannel, "bp-hit  %s : %u\n", ar->source ? ar->source : "", line);
            }
        }
    }
    // Lowered last, after a stop has recorded its file and line, so the request that waits for it
    // reads the new position. Passes that stop nowhere lower it as well.
    d.hook_waited.store(false);
}

} // namespace tarnel
