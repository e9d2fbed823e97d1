// Script threads: the slot pool, the per-frame resume, termination and the debugger's holds.
#include "Core/script/script_Thread.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/base/Stats.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/StringUtil.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_Lua.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel {

namespace {

constexpr const char* ThrChannel = "ScriptThread";
constexpr const char* ThreadFile = "script_Thread.cpp";

// Null means the system is down; the functions that walk the pool test it first.
ScriptThread* g_threads = nullptr;
// Incremented before use, so the first id is 1. Shutdown does not reset it, so ids stay unique
// across a restart of the system.
u32 g_next_id = 0;
// Holds -1 unless update() is inside a resume. It is atomic so that current_id() can be asked from
// another thread.
std::atomic<i32> g_current_id{-1};

struct ThreadCounters {
    u32 total = 0, alive = 0, active = 0;
    bool made = false;
};

// The counter ids outlive shutdown_system(), and made keeps a second initialisation from
// registering them again.
ThreadCounters& thread_counters()
{
    static ThreadCounters c;
    return c;
}

} // namespace

void ScriptThread::script_describe(ScriptTypeInfo& t)
{
    t.add_static<&ScriptThread::lua_create>("Create");
    t.add_static<&ScriptThread::lua_destroy>("Destroy");
    t.add_static<&ScriptThread::lua_suspend>("Suspend");
    t.add_static<&ScriptThread::lua_resume>("Resume");
    t.add_static<&ScriptThread::lua_wait>("Wait");
    t.add_static<&ScriptThread::lua_wait_for>("WaitFor");
    t.add_static<&ScriptThread::lua_freeze>("Freeze");
    t.add_static<&ScriptThread::lua_unfreeze>("UnFreeze");
}

ScriptThread::~ScriptThread() = default;

void ScriptThread::reset()
{
    _state = Free;
    _id = NoId;
    _function_index = -1;
    _lua = nullptr;
    _name = "";
    _arg_count = 0;
    _wait_s = 0.0f;
    _flags.store(0);
}

// A second call keeps the existing pool but resets every slot.
void ScriptThread::initialize_system()
{
    if (g_threads == nullptr)
        g_threads = new ScriptThread[SlotCount];
    for (u32 i = 0; i < SlotCount; ++i)
        g_threads[i].reset();
    const ScriptTypeInfo& info = ScriptTypeOf<ScriptThread>::get();
    ScriptableBase::register_type_info(&info);
    // Registering only lists the type. If a context is already up without this table, the table is
    // generated here; one that already has it is left as it is.
    lua_State* L = ScriptEnv::instance().context();
    if (L != nullptr) {
        lua_getglobal(L, ScriptTypeName);
        const bool present = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!present)
            ScriptableBase::create_shadow(info);
    }
    script_register_thread_requests();
    ThreadCounters& c = thread_counters();
    if (!c.made) {
        c.total = stats::register_counter2("script'thread-total-count", "total", -1);
        c.alive = stats::register_counter2("script'thread-alive-count", "alive", -1);
        c.active = stats::register_counter2("script'thread-active-count", "total", -1);
        c.made = true;
    }
}

void ScriptThread::shutdown_system()
{
    if (g_threads == nullptr)
        return;
    for (u32 i = 0; i < SlotCount; ++i) {
        ScriptThread& t = g_threads[i];
        t._state = Finished;
        t._id = NoId;
        t._function_index = -1;
        // The slots only drop their pointers here: unlike terminate(), shutdown does not run the
        // threads a last time or release their coroutines.
        t._lua = nullptr;
    }
    delete[] g_threads;
    g_threads = nullptr;
    g_current_id.store(-1, std::memory_order_release);
}

bool ScriptThread::system_ready()
{
    return g_threads != nullptr;
}

ScriptThread* ScriptThread::slot(u32 index)
{
    return g_threads != nullptr && index < SlotCount ? &g_threads[index] : nullptr;
}

ScriptThread* ScriptThread::find(u32 id)
{
    // Unused slots carry NoId, so searching for it would match one of them. A thread that ended by
    // itself keeps its id and is still found until its slot is reused.
    if (g_threads == nullptr || id == NoId)
        return nullptr;
    for (u32 i = 0; i < SlotCount; ++i)
        if (g_threads[i]._id == id)
            return &g_threads[i];
    return nullptr;
}

i32 ScriptThread::current_id()
{
    return g_current_id.load(std::memory_order_acquire);
}

// The function and the new coroutine are obtained before the slot is touched, so a failure leaves
// the slot as it was. The thread does not run here but when update_all() next reaches its slot:
// created from slot 3 into slot 5 it runs in the same pass, into slot 1 only in the next.
bool ScriptThread::create(const char* function, const Argument* args, u32 arg_count)
{
    ScriptEnv& env = ScriptEnv::instance();
    const i32 index = env.function_index(function, nullptr);
    if (index < 0)
        return false;
    lua_State* L = env.new_thread();
    if (L == nullptr) {
        log::error(ThrChannel, "failed to create new thread\n");
        return false;
    }
    // A slot reused after its thread finished by itself still anchors the old coroutine.
    if (_lua != nullptr)
        env.release_thread(_lua);
    _lua = L;
    _name = function;
    _function_index = index;
    _id = ++g_next_id;
    _wait_s = 0.0f;
    // A plain store also clears a hold or freeze left by the slot's previous thread.
    _flags.store(console_budget_running() != nullptr ? FlagConsole : 0);
    _state = Waiting;
    // Null args count as none, and more than MaxArguments are cut to the first four.
    _arg_count = args != nullptr ? (arg_count < MaxArguments ? arg_count : MaxArguments) : 0;
    for (u32 i = 0; i < _arg_count; ++i)
        _args[i] = args[i];
    return true;
}

void ScriptThread::update_all(f32 seconds)
{
    g_current_id.store(-1, std::memory_order_release);
    if (g_threads == nullptr)
        return;
    u32 alive = 0, active = 0;
    for (u32 i = 0; i < SlotCount; ++i) {
        ScriptThread& t = g_threads[i];
        // Destruction is carried out here, outside any resume, so a thread may ask for its own end
        // while its coroutine is running. This test comes before the frozen one, so a frozen
        // thread can be destroyed too.
        if (t._state == DestroyRequested) {
            t.terminate();
        } else if (t.is_alive() && !t.frozen()) {
            if (t._state != Finished)
                t.update(seconds);
            ++alive;
            if (t.is_active())
                ++active;
        }
    }
    const ThreadCounters& c = thread_counters();
    stats::set(c.total, SlotCount, 0);
    stats::set(c.alive, alive, 0);
    stats::set(c.active, active, 0);
    g_current_id.store(-1, std::memory_order_release);
}

f32 ScriptThread::update(f32 seconds)
{
    TARNEL_SCRIPT_ASSERT(is_alive(), ThreadFile);
    // The wait runs down even while the debugger holds the thread. WaitFor 0.05 at 0.02 per frame
    // leaves 0.03, 0.01 and then -0.01, so the third update resumes it. The small tolerance lets a
    // rounding remainder count as expired.
    _wait_s -= seconds;
    if (!(_wait_s < 0.000001f) || held())
        return 0.0f;
    ScriptEnv& env = ScriptEnv::instance();
    TARNEL_SCRIPT_ASSERT(env.context(), ThreadFile);
    if (env.context() == nullptr || _lua == nullptr)
        return 0.0f;
    g_current_id.store(i32(_id), std::memory_order_release);
    env.set_current_state(_lua);
    ScriptFunction f = env.function_object(u32(_function_index), _lua);
    // Set before the resume because the script may change it through Wait, WaitFor or Destroy, and
    // that value must survive. A thread that yields without calling these stays Running and is
    // resumed next frame.
    _state = Running;
    core::Stopwatch watch;
    watch.start();
    // The id goes first, then the arguments given to create(), on every resume. Scripts need the
    // id to call functions such as ScriptThread.Wait.
    f.push_uint(_id);
    for (u32 i = 0; i < _arg_count; ++i) {
        const Argument& a = _args[i];
        if (a.type == ArgFloat)
            f.push_float(a.value.f);
        else if (a.type == ArgBool)
            f.push_bool(a.value.b);
        else
            f.push_string(a.value.s);
    }
    const bool ok = f.resume_thread(_id, from_console());
    watch.stop();
    env.reset_current_state();
    g_current_id.store(-1, std::memory_order_release);
    // A failed resume ends the thread just like a normal finish. _id and _lua are kept: find()
    // still answers the slot, and create() releases the coroutine when it reuses it.
    if (f.finished() || !ok) {
        _function_index = -1;
        _state = Finished;
    }
    return f32(watch.elapsed_ms());
}

// Gives a thread that has not finished a last call with its id, then releases the coroutine and
// clears the slot. A thread that already finished is left for create() to clean up.
void ScriptThread::terminate()
{
    if (_state == Finished)
        return;
    ScriptEnv& env = ScriptEnv::instance();
    TARNEL_SCRIPT_ASSERT(env.context(), ThreadFile);
    if (env.context() != nullptr && _lua != nullptr && _function_index >= 0) {
        env.set_current_state(_lua);
        ScriptFunction f = env.function_object(u32(_function_index), _lua);
        _state = Running;
        f.push_uint(_id);
        f.terminate(_id);
        env.reset_current_state();
    }
    env.release_thread(_lua);
    _state = Finished;
    // With the id gone, find() no longer answers this slot, and the null _lua below tells create()
    // that there is nothing to release.
    _id = NoId;
    _function_index = -1;
    _lua = nullptr;
}

void ScriptThread::hold_others(u32 id)
{
    if (g_threads == nullptr)
        return;
    // Passing NoId holds every thread that has an id. The flag does not carry over to a thread
    // created later, as create() overwrites the flags.
    for (u32 i = 0; i < SlotCount; ++i)
        g_threads[i].set_flag(FlagHeld, g_threads[i]._id != id);
}

void ScriptThread::release_all()
{
    if (g_threads == nullptr)
        return;
    for (u32 i = 0; i < SlotCount; ++i)
        g_threads[i].set_flag(FlagHeld, false);
}

namespace {

// Appends formatted text to a bounded buffer; a full buffer takes nothing more.
[[gnu::format(printf, 4, 5)]] void append_bounded(char* text, u32 size, u32& used, const char* fmt, ...)
{
    if (used + 1 >= size)
        return;
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text + used, size - used, fmt, args);
    va_end(args);
    if (n > 0)
        used = used + u32(n) < size ? used + u32(n) : size - 1;
}

} // namespace

void ScriptThread::dump_stats()
{
    u32 alive = 0, active = 0;
    char list[512];
    u32 used = 0;
    list[0] = 0;
    // Without a pool the loop is skipped and the report shows zeros. Each active thread is listed
    // in the form Name(loud=true,tag="x"), and the list is cut when its 512 bytes are full.
    for (u32 i = 0; g_threads != nullptr && i < SlotCount; ++i) {
        const ScriptThread& t = g_threads[i];
        if (t.is_alive())
            ++alive;
        if (!t.is_alive() || !t.is_active())
            continue;
        ++active;
        append_bounded(list, sizeof(list), used, "%s(", t._name.c_str());
        for (u32 a = 0; a < t._arg_count; ++a) {
            const Argument& arg = t._args[a];
            char value[64];
            if (arg.type == ArgFloat)
                core::StringUtil::format_float(value, arg.value.f);
            else if (arg.type == ArgBool)
                std::snprintf(value, sizeof(value), "%s", arg.value.b ? "true" : "false");
            else
                std::snprintf(value, sizeof(value), "\"%.31s\"", arg.value.s);
            append_bounded(list, sizeof(list), used, "%s%s=%s", a > 0 ? "," : "", arg.name.c_str(), value);
        }
        append_bounded(list, sizeof(list), used, ") ");
    }
    char buf[4096];
    std::snprintf(buf, sizeof(buf),
                  "===================\nScript-Thread stats\n-------------------\n  alive  : %u\n  active : %u\n"
                  "-------------------\n  active threads : %s\n===================\n",
                  alive, active, list);
    // Printed through "%s" because function names and string arguments may contain percent signs.
    log::print("%s", buf);
}

// ---- The functions scripts call

u32 ScriptThread::lua_create(const char* function)
{
    if (g_threads == nullptr)
        return NoId;
    for (u32 i = 0; i < SlotCount; ++i) {
        ScriptThread& t = g_threads[i];
        // Finished slots are reused like free ones, but one marked DestroyRequested must first
        // pass through update_all(). A failed create() ends the search, and the script gets NoId.
        if (t._state == Free || t._state == Finished)
            return t.create(function, nullptr, 0) ? t._id : NoId;
    }
    return NoId;
}

bool ScriptThread::lua_destroy(u32 id)
{
    ScriptThread* t = find(id);
    if (t == nullptr)
        return false;
    // Only marks the thread; update_all() terminates it on its next pass. A finished thread that
    // is still found is left unchanged and also answers true.
    if (t->_state != Finished)
        t->_state = DestroyRequested;
    return true;
}

void ScriptThread::lua_suspend(u32 id)
{
    if (ScriptThread* t = find(id))
        t->_wait_s = 1e20f;
}

void ScriptThread::lua_resume(u32 id)
{
    if (ScriptThread* t = find(id))
        t->_wait_s = 0.0f;
}

void ScriptThread::lua_wait(u32 id)
{
    if (ScriptThread* t = find(id)) {
        // Zero makes the thread due at its next update. Nothing here yields; the call only sets
        // the slot's state.
        t->_wait_s = 0.0f;
        t->_state = Waiting;
    }
}

void ScriptThread::lua_wait_for(u32 id, f32 seconds)
{
    ScriptThread* t = find(id);
    if (t == nullptr)
        return;
    TARNEL_SCRIPT_ASSERT(t->is_alive(), ThreadFile);
    // Written as a negated comparison so that NaN is reported too. Tiny negative values from
    // rounding pass, and the value is stored in either case.
    if (!(seconds > -Mathf::Epsilon))
        core::report_assertion("time_s > -Mathf::Epsilon", "", ThreadFile, __LINE__, false);
    t->_wait_s = seconds;
    t->_state = Waiting;
}

// Unlike Suspend, this keeps the remaining wait, which continues from the same value after
// UnFreeze.
void ScriptThread::lua_freeze(u32 id)
{
    if (ScriptThread* t = find(id))
        t->set_flag(FlagFrozen, true);
}

void ScriptThread::lua_unfreeze(u32 id)
{
    if (ScriptThread* t = find(id))
        t->set_flag(FlagFrozen, false);
}

} // namespace tarnel
