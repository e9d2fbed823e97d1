// The script environment: singleton, argument stack, Lua allocator, initialise, update and
// uninitialise, bound functions, coroutine anchors, call stacks and the memory report.
// Expressions and calls live in script_Function.cpp, modules in script_Module.cpp, the base
// library in script_Library.cpp and the debugger in script_Debugger.cpp.
#include "Core/script/script_Environment.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/base/Stats.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Tree.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/rc/rc_Cache.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_LuaScript.h"
#include "Core/script/script_Lua.h"
#include "Core/script/script_Shadow.h"
#include "Core/script/script_Thread.h"

#include <cstdio>
#include <cstring>

namespace tarnel {

namespace {

constexpr const char* EnvChannel = "ScriptEnv";

// Held outside the environment object, so closing the state leaves it set and a later initialise
// finds it again.
ScriptEnv::ExitFunction g_exit_function = nullptr;

// os.exit([code]): the owner's orderly end; true as code is 0 and false 1, as in the library. A
// process ends with 0..255: any other number (a fraction, a huge one, no number) ends it with 255.
int env_os_exit(lua_State* L)
{
    int code = 0;
    if (lua_isboolean(L, 1)) {
        code = lua_toboolean(L, 1) ? 0 : 1;
    } else if (!lua_isnoneornil(L, 1)) {
        const lua_Number asked = luaL_checknumber(L, 1);
        // The range tests come before the cast, so int() sees only values it can hold, and NaN
        // fails the first of them. 3 gives 3; 2.5 becomes 2, differs from the number asked for and
        // ends as 255; so does 256. A string that is no number never gets here, as
        // luaL_checknumber raises a Lua error.
        if (asked >= 0.0 && asked <= 255.0 && asked == lua_Number(int(asked))) {
            code = int(asked);
        } else {
            code = 255;
            log::warning(EnvChannel, "os.exit(%.17g): an exit code is 0..255, exiting with 255\n", double(asked));
        }
    }
    if (g_exit_function == nullptr)
        return luaL_error(L, "os.exit is not available here");
    log::note(EnvChannel, "os.exit(%d): ending the program\n", code);
    // If the installed function returns, os.exit returns too, with no results, and the script goes
    // on.
    g_exit_function(code);
    return 0;
}

// The one "LuaScript" pool, registered while the environment is initialised.
rc::ResourcePoolOf<LuaScript>& lua_script_pool()
{
    // Built on the first call. Initialise and uninitialise must hand the cache the same object, so
    // both come through here.
    static rc::ResourcePoolOf<LuaScript> pool;
    return pool;
}

void env_print_dashes()
{
    // Two spaces, 80 dashes and the closing NUL at index 82.
    char line[83];
    line[0] = line[1] = ' ';
    std::memset(line + 2, '-', 80);
    line[82] = 0;
    log::print("%s\n", line);
}

// Reports a pop of the wrong type: the call stack with locals, then the message.
void stack_type_error(lua_State* state, const char* what)
{
    // Must run before the caller pops: the message reads the type of the value still on top.
    // print_call_stack pops each local it fetches, so the top is unchanged afterwards.
    ScriptEnv::instance().print_call_stack(state, true);
    const char* type = lua_gettop(state) > 0 ? lua_typename(state, lua_type(state, -1)) : "no value";
    log::error("ScriptStack", "expected %s value (%s)\n", what, type);
}

// Lets the pop functions finish the same way on an empty stack, where a plain lua_pop would move
// the top below the function's own base.
void pop_if_any(lua_State* state)
{
    if (lua_gettop(state) > 0)
        lua_pop(state, 1);
}

} // namespace

// ---- ScriptStack

u32 ScriptStack::size() const
{
    return u32(lua_gettop(_state));
}

const char* ScriptStack::pop_string(char* out, u32 size)
{
    // Written first, so a type error leaves "" in out. With size 0 nothing is written at all, but
    // the value is still popped.
    if (size > 0)
        out[0] = 0;
    // lua_isstring also accepts numbers; lua_tolstring then turns the stack slot itself into a
    // string.
    const bool ok = lua_gettop(_state) > 0 && lua_isstring(_state, -1);
    if (!ok) {
        stack_type_error(_state, "string");
    } else if (size > 0) {
        size_t len = 0;
        const char* text = lua_tolstring(_state, -1, &len);
        // With size 8 and a text of 10 characters, 7 are copied and the NUL goes to out[7]. The
        // copy must precede the pop, because the text belongs to the Lua string on the stack.
        const size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(out, text, n);
        out[n] = 0;
    }
    pop_if_any(_state);
    return out;
}

u32 ScriptStack::pop_uint()
{
    u32 value = 0;
    if (lua_gettop(_state) > 0 && lua_isnumber(_state, -1))
        value = lua_tounsigned(_state, -1);
    else
        stack_type_error(_state, "numeric");
    pop_if_any(_state);
    return value;
}

f32 ScriptStack::pop_float()
{
    f32 value = 0.0f;
    if (lua_gettop(_state) > 0 && lua_isnumber(_state, -1))
        value = f32(lua_tonumber(_state, -1));
    else
        stack_type_error(_state, "numeric");
    pop_if_any(_state);
    return value;
}

void ScriptStack::push_string(const char* text)
{
    lua_pushstring(_state, text);
}
void ScriptStack::push_uint(u32 value)
{
    lua_pushnumber(_state, lua_Number(value));
}
void ScriptStack::push_bool(bool value)
{
    lua_pushboolean(_state, value ? 1 : 0);
}
void ScriptStack::push_float(f32 value)
{
    lua_pushnumber(_state, lua_Number(value));
}

// ---- ScriptEnv: life cycle

ScriptEnv::ScriptEnv() : _script_func_info(mem::tmp_mem()), _modules(mem::tmp_mem())
{
    // Not a listed module: nothing updates it until an owner registers it.
    updatable().active = 0;
}

ScriptEnv& ScriptEnv::instance()
{
    static ScriptEnv env;
    return env;
}

// Used as a guard: true means the caller should turn back. The state counts as usable from the
// start of initialise, so setup steps may go through guarded entry points.
bool ScriptEnv::refuse(const char* what) const
{
    if (_initialized || _initializing)
        return false;
    log::error(EnvChannel, "not initialized, ignoring %s\n", what);
    return true;
}

void* ScriptEnv::lua_alloc(void* user, void* block, size_t old_size, size_t new_size)
{
    // The environment was given to lua_newstate as the user pointer. The function follows Lua's
    // allocator protocol: new size 0 frees, a null block allocates, everything else resizes.
    ScriptEnv* env = static_cast<ScriptEnv*>(user);
    if (new_size == 0) {
        if (block != nullptr && old_size != 0) {
            env->_allocator->free(block);
            env->_lua_bytes -= old_size;
        }
        return nullptr;
    }
    // Lua passes a type tag instead of a size for new blocks.
    if (block == nullptr)
        old_size = 0;
    if (old_size < new_size && env->alloc_trace) {
        log::note(EnvChannel, "(re)alloc %u bytes at:    %s\n", u32(new_size - old_size), g_script_position);
        env->print_call_stack(nullptr, true);
    }
    // A console line that would take the state past its limit, or that the allocator cannot
    // serve, gets Lua's memory error, not the crash below.
    const bool line = console_budget_running() != nullptr;
    const bool grows = new_size > old_size;
    // Only the growth counts: a block going from 100 to 160 bytes asks the budget for 60. A
    // refusal returns before the old block is touched, as Lua still owns it and goes on using it.
    if (line && grows) {
        if (!console_budget_may_grow(env->_lua_bytes, new_size - old_size))
            return nullptr;
        console_budget_allocated(new_size - old_size);
    }
    // Lua takes a block made smaller for granted; a space allocator's realloc refuses any size
    // that does not fit beside what is in use, also a smaller one. A shrink stays in place.
    void* p = nullptr;
    if (block != nullptr && new_size <= old_size) {
        env->_allocator->shrink(block, new_size);
        p = block;
    } else {
        p = env->_allocator->realloc(block, new_size);
    }
    if (p == nullptr) {
        // While initialise sets the state up, Lua's memory error ends in its protected calls and
        // initialise refuses; while the state closes, Lua drops the errors of its finalizers.
        // Nothing crashes then.
        if ((line && grows) || env->_alloc_may_fail)
            return nullptr;
        log::error(EnvChannel, "out of memory, the program will crash now\n");
        core::report_assertion("Out of memory in ScriptEnv", "", ScriptEnvFile, __LINE__, false);
        return nullptr;
    }
    // Changed only on success, so after a refusal the total still matches the blocks Lua holds.
    // For a new block old_size was set to 0 above; had the tag stayed, a new table (LUA_TTABLE is
    // 5) would be counted 5 bytes short.
    env->_lua_bytes += new_size;
    env->_lua_bytes -= old_size;
    return p;
}

// Picks the allocator, creates the state on it, then runs the setup steps in order. A refusal
// undoes what was built so far and answers false, so initialise can be called again. A call while
// already initialised ignores its node and answers true.
bool ScriptEnv::initialize(const da::Node* node)
{
    if (_initialized) {
        log::warning(EnvChannel, "already initialized, ignoring\n");
        return true;
    }
    _initializing = true;
    i32 mem_bytes = 0;
    bool debug = false, trace = false;
    _reload_interval_ms = 1000.0f;
    if (node != nullptr) {
        const da::Attribute* a = node->find_attribute("dump_all_scripts");
        // With a node the flags are replaced, including those given through set_flags; without one
        // they stay as they were.
        _flags = (a != nullptr && a->as_bool()) ? FlagDump : 0;
        if ((a = node->find_attribute("mem_size")) != nullptr) {
            // Sizes past what 32 bits hold are taken as the largest; that block cannot be had.
            const double bytes = double(a->as_number()) * 1024.0;
            // mem_size counts units of 1024 bytes: 2048 gives 2097152 bytes. 2097152 would give
            // 2147483648, one past the largest i32, and is clamped before the cast, which is
            // undefined for values out of range.
            mem_bytes = bytes >= 2147483647.0 ? 2147483647 : bytes <= -2147483648.0 ? i32(-2147483647 - 1) : i32(bytes);
        }
        if ((a = node->find_attribute("script_autoreload_interval")) != nullptr)
            _reload_interval_ms = 1000.0f * a->as_number();
        if ((a = node->find_attribute("debug_enabled")) != nullptr)
            debug = a->as_bool();
        if ((a = node->find_attribute("trace_script")) != nullptr)
            trace = a->as_bool();
    }
    // A negative size is logged and then treated like a missing one: the state runs on the heap
    // allocator.
    if (mem_bytes < 0) {
        log::error(EnvChannel, "invalid mem_size specified (%i)\n", mem_bytes);
        mem_bytes = 0;
    }
    if (mem_bytes <= 0) {
        _allocator = new mem::HeapAllocator("LuaMem");
        _block = nullptr;
        _space = false;
        log::note(EnvChannel, "using std-alloc\n");
    } else {
        // The whole space is taken at once and owned by the environment. It has to outlive both
        // the state and the SpaceAlloc built on it; close_state frees it last.
        _block = mem::std_mem()->alloc(size_t(mem_bytes));
        if (_block == nullptr) {
            char size[64];
            core::StringUtil::format_grouped(mem_bytes, '\'', size);
            log::error(EnvChannel, "failed to alloc %s bytes for the LuaMem space, not initialized\n", size);
            // No allocator or state exists yet, so this flag is all there is to undo;
            // abandon_setup would close a state that was never made.
            _initializing = false;
            return false;
        }
        _allocator = new mem::SpaceAlloc("LuaMem", _block, u32(mem_bytes));
        _space = true;
        _last_reported_use = 0;
        log::note(EnvChannel, "using space-alloc\n");
    }
    mem::register_allocator(_allocator);

    // The line is left open on purpose: either "done" below or the "failed" passed to setup_step
    // completes it.
    log::note(EnvChannel, "initializing Lua...");
    // Lua allocates through lua_alloc during this very call, so _allocator must already be set.
    _context = lua_newstate(&ScriptEnv::lua_alloc, this);
    if (_context == nullptr)
        log::fatal(EnvChannel, "can't create Lua context");
    _current = _context;
    // A pause below 100 makes the collector start its next cycle without waiting for memory use to
    // grow.
    lua_gc(_context, LUA_GCSETPAUSE, 50);
    // Every step that asks Lua for memory runs under a protected call: a space too small for
    // the libraries, the bootstrap or the shadow tables makes Lua raise its memory error, which
    // outside one ends the process. A step that fails, or a chunk of it that does not run,
    // refuses the initialisation with a line saying why.
    if (!setup_step(&ScriptEnv::open_libraries, "failed\n")) {
        abandon_setup();
        return false;
    }
    log::print("done\n");
    log::note(EnvChannel, "using %s\n", "Lua 5.2.2");

    if (!setup_step(&ScriptEnv::run_bootstrap)) {
        abandon_setup();
        return false;
    }

    // The flags change before the last step, so create_script_types runs in an environment that
    // counts as initialised, as new_thread asserts. If that step fails, abandon_setup takes both
    // flags back.
    _initializing = false;
    _initialized = true;
    log::note(EnvChannel, "scripting initialized\n");

    if (!setup_step(&ScriptEnv::create_script_types)) {
        ScriptThread::shutdown_system();
        abandon_setup();
        return false;
    }
    // Registered after the last step that can refuse, because abandon_setup does not unregister
    // the pool.
    rc::cache().register_class(&lua_script_pool());
    memory_report();

    script_register_debugger_requests();

    // The counter outlives uninitialise; a second initialise uses the same id again.
    if (!_memory_counter_made) {
        _memory_counter = stats::register_counter2("script'inuse-mem-size", "mem", -1);
        _memory_counter_made = true;
    }
    // Needs the state: without a context the call would store the flag but install no hook.
    set_debug_enabled(debug);
    set_tracing(trace);
    return true;
}

namespace {

// The one step a protected call runs: its light userdata names the environment and the step.
struct SetupStep {
    // A pointer to member cannot travel in a void*, so the address of this struct is passed
    // instead. It lives on setup_step's stack, which is enough because lua_pcall returns before
    // setup_step does.
    ScriptEnv* env;
    void (ScriptEnv::*step)();
};

int env_run_setup_step(lua_State* L)
{
    const SetupStep* s = static_cast<const SetupStep*>(lua_touserdata(L, 1));
    (s->env->*(s->step))();
    return 0;
}

} // namespace

bool ScriptEnv::setup_step(void (ScriptEnv::*step)(), const char* line_end)
{
    SetupStep s{this, step};
    // A chunk that fails inside exec_expression need not raise an error through the protected
    // call, so the status alone can be LUA_OK. Comparing the failure count before and after
    // catches that case.
    const u32 failed_before = _failed_chunks;
    const int top = lua_gettop(_context);
    // These two pushes happen outside the protected call. In Lua 5.2 a C function without upvalues
    // and a light userdata need no memory, so neither can raise the memory error.
    lua_pushcfunction(_context, &env_run_setup_step);
    lua_pushlightuserdata(_context, &s);
    _alloc_may_fail = true;
    const int status = lua_pcall(_context, 1, 0, 0);
    _alloc_may_fail = false;
    if (status == LUA_OK && _failed_chunks == failed_before)
        return true;
    if (line_end != nullptr)
        log::print("%s", line_end);
    // The text belongs to the error value on the stack, so lua_settop may drop it only after the
    // log line. An error value that is no string gives null, and the reason is printed alone;
    // otherwise it reads like "memory allocation error: not enough memory".
    const char* message = status != LUA_OK ? lua_tostring(_context, -1) : nullptr;
    const char* why = status != LUA_OK ? error_name(status) : "a setup chunk failed";
    char size[64] = "";
    // The cast holds only while _space is set, which happens where the SpaceAlloc is made.
    if (_space)
        core::StringUtil::format_grouped(i64(static_cast<const mem::SpaceAlloc*>(_allocator)->capacity()), '\'', size);
    log::error(EnvChannel, "can't set up Lua%s%s%s (%s%s%s), not initialized\n", _space ? " in a LuaMem space of " : "",
               size, _space ? " bytes" : "", why, message != nullptr ? ": " : "", message != nullptr ? message : "");
    lua_settop(_context, top);
    return false;
}

void ScriptEnv::abandon_setup()
{
    // Registry references are not released one by one here: they vanish with the state.
    _script_func_info.clear();
    clear_modules();
    close_state();
    _initializing = false;
    _initialized = false;
}

void ScriptEnv::close_state()
{
    _alloc_may_fail = true;
    // lua_close runs finalizers and returns every block through lua_alloc, so the allocator must
    // still exist. Then it is unregistered and deleted, and last the block beneath it is freed.
    lua_close(_context);
    _alloc_may_fail = false;
    _context = nullptr;
    _lua_bytes = 0;
    // The reference pointed into the registry of the closed state and would mean nothing in the
    // next one.
    _terminate_ref = LUA_NOREF;
    _current = nullptr;
    mem::unregister_allocator(_allocator);
    delete _allocator;
    _allocator = nullptr;
    if (_block != nullptr)
        mem::std_mem()->free(_block);
    _block = nullptr;
    _space = false;
}

void ScriptEnv::open_libraries()
{
    luaL_openlibs(_context);
    lua_getglobal(_context, "os");
    if (lua_istable(_context, -1)) {
        // Replaces the library's exit, so it has to follow luaL_openlibs, which would otherwise
        // put its own back.
        lua_pushcfunction(_context, &env_os_exit);
        lua_setfield(_context, -2, "exit");
    }
    lua_pop(_context, 1);
    script_restrict_libraries(_context);
}

void ScriptEnv::create_script_types()
{
    // Shadows come first and threads second; uninitialise takes them down in the opposite order.
    ScriptableBase::create_all_shadows();
    ScriptThread::initialize_system();
}

void ScriptEnv::run_bootstrap()
{
    script_register_module_functions();
    script_run_library_bootstrap();
    lua_createtable(_context, 0, 0);
    // luaL_ref pops this copy and lua_setglobal the original, so the reference and the global name
    // the same table. If a script assigns another table to the global, the reference keeps the
    // first one.
    lua_pushvalue(_context, -1);
    _terminate_ref = luaL_ref(_context, LUA_REGISTRYINDEX);
    lua_setglobal(_context, "TerminateCoroutine");
}

void ScriptEnv::update(float milliseconds)
{
    if (!_initialized)
        return;
    ScriptThread::update_all(milliseconds * 0.001f);
    if (core::core().autoreload()) {
        // The countdown starts at 0, so the first update with autoreload on and time passing
        // reloads at once. After that, with 1000 ms and updates of 16 ms, the 63rd brings it to -8
        // and reloads. It stands still while autoreload is off.
        _reload_countdown_ms -= milliseconds;
        if (_reload_countdown_ms < 0.0f) {
            reload_modules();
            _reload_countdown_ms = _reload_interval_ms;
        }
    }
    core::Stopwatch watch;
    watch.start();
    // Collects in small steps for about 100 microseconds per update, or less when a step reports
    // the end of a cycle. Time is checked between steps, so one long step can run over.
    while (watch.elapsed_us() < 100)
        if (lua_gc(_context, LUA_GCSTEP, 0) != 0)
            break;
    stats::set(_memory_counter, u32(lua_gc(_context, LUA_GCCOUNT, 0)), 0);
}

bool ScriptEnv::uninitialize()
{
    if (!_initialized) {
        log::warning(EnvChannel, "not initialized, ignoring uninitializing\n");
        return true;
    }
    // Script threads go first, while the state their coroutines belong to is still open.
    ScriptThread::shutdown_system();
    rc::cache().unregister_class(&lua_script_pool());
    for (u32 i = 0; i < _script_func_info.count(); ++i)
        unbind_function(i);
    // The infos name functions of the state that closes below; a later initialise binds anew.
    _script_func_info.clear();
    ScriptableBase::destroy_all_shadows();
    clear_modules();

    close_state();
    log::note(EnvChannel, "uninitialized\n");
    // Cleared last, because unbind_function above asserts that the environment is initialised.
    _initialized = false;
    return true;
}

// ---- Native functions and bound Lua functions

void ScriptEnv::register_global_function(const char* name, ScriptNative function)
{
    TARNEL_SCRIPT_ASSERT(_context, ScriptEnvFile);
    if (_context == nullptr)
        return;
    lua_pushcclosure(_context, function, 0);
    lua_setglobal(_context, name);
}

// A linear search by name, then a bind on a miss. Entries are never removed singly, so an index
// stays good until uninitialise or a refused setup clears the list.
i32 ScriptEnv::function_index(const char* function, const char* table)
{
    const char* t = table != nullptr ? table : "";
    for (u32 i = 0; i < _script_func_info.count(); ++i) {
        const ScriptFunctionInfo& info = _script_func_info[i];
        if (std::strcmp(info.function.c_str(), function) != 0)
            continue;
        // Globals are stored under "GLOBAL", so null, "" and "GLOBAL" all find the same entry.
        if (std::strcmp(info.table.c_str(), t) == 0 || (t[0] == 0 && std::strcmp(info.table.c_str(), "GLOBAL") == 0))
            return i32(i);
    }
    ScriptFunctionInfo info;
    // A failed bind stores nothing, so the next request looks the function up again.
    if (!bind_function(function, t[0] != 0 ? t : nullptr, &info))
        return -1;
    info.function = function;
    info.table = t[0] != 0 ? t : "GLOBAL";
    return _script_func_info.push_back(info);
}

bool ScriptEnv::bind_function(const char* function, const char* table, ScriptFunctionInfo* info)
{
    TARNEL_SCRIPT_ASSERT(_context, ScriptEnvFile);
    if (_context == nullptr)
        return false;
    const bool global = table == nullptr || table[0] == 0 || std::strcmp(table, "GLOBAL") == 0;
    if (!global) {
        lua_getglobal(_context, table);
        if (lua_isnil(_context, -1)) {
            lua_pop(_context, 1);
            log::error(EnvChannel, "table \"%s\" doesn't exist, aborting func \"%s\" registration\n", table, function);
            return false;
        }
        lua_getfield(_context, -1, function);
        if (!lua_isfunction(_context, -1)) {
            lua_pop(_context, 2);
            log::error(EnvChannel, "%s.%s is not function, aborting func registration\n", table, function);
            return false;
        }
    } else {
        lua_getglobal(_context, function);
    }
    // luaL_ref pops the value; for nil it stores nothing and answers LUA_REFNIL, which is how a
    // missing global shows up below. The table path has already turned away everything but
    // functions.
    const int ref = luaL_ref(_context, LUA_REGISTRYINDEX);
    // The table fetched for the lookup still lies on the stack under the function just popped.
    if (!global)
        lua_pop(_context, 1);
    if (ref == LUA_REFNIL) {
        log::error(EnvChannel, "can't register unknown function \"%s\" (table \"%s\")\n", function,
                   global ? "GLOBAL" : table);
        return false;
    }
    info->registry_index = ref;
    return true;
}

void ScriptEnv::unbind_function(u32 index)
{
    TARNEL_SCRIPT_ASSERT(_initialized, ScriptEnvFile);
    TARNEL_SCRIPT_ASSERT(index < _script_func_info.count(), ScriptEnvFile);
    if (index >= _script_func_info.count() || _context == nullptr)
        return;
    ScriptFunctionInfo& info = _script_func_info[index];
    if (info.registry_index != ScriptFunctionInfo::InvalidRegistryIndex) {
        luaL_unref(_context, LUA_REGISTRYINDEX, info.registry_index);
        // Marking the entry makes a second unbind do nothing; releasing a reference twice could
        // hand one registry slot to two owners. The entry itself stays, so other indices do not
        // shift.
        info.registry_index = ScriptFunctionInfo::InvalidRegistryIndex;
    }
}

// A reference holds the function object it was made from, even after a script redefines the name.
// Dropping them all and looking the names up again picks up the new ones. A function no longer
// found keeps its index with an invalid reference.
void ScriptEnv::rebind_functions()
{
    for (u32 i = 0; i < _script_func_info.count(); ++i)
        unbind_function(i);
    for (ScriptFunctionInfo& info : _script_func_info)
        bind_function(info.function.c_str(), info.table.c_str(), &info);
}

// ---- Coroutine anchors

namespace {
// new_thread and release_thread must form the same key, so both use this. The array is taken by
// reference so that sizeof gives 32 and not the size of a pointer.
void env_anchor_name(lua_State* thread, char (&out)[32])
{
    std::snprintf(out, sizeof(out), "%p", (void*)thread);
}
} // namespace

lua_State* ScriptEnv::new_thread()
{
    TARNEL_SCRIPT_ASSERT(_initialized, ScriptEnvFile);
    if (_context == nullptr)
        return nullptr;
    lua_State* thread = lua_newthread(_context);
    char name[32];
    env_anchor_name(thread, name);
    // Pops the coroutine from the main stack and stores it as a global. Without that anchor the
    // collector could free it while engine code still holds the pointer.
    lua_setglobal(_context, name);
    return thread;
}

void ScriptEnv::release_thread(lua_State* thread)
{
    if (_context == nullptr || thread == nullptr)
        return;
    char name[32];
    env_anchor_name(thread, name);
    // Only removes the anchor: the collector frees the coroutine later, so the pointer must not be
    // used after this call.
    lua_pushnil(_context);
    lua_setglobal(_context, name);
}

// ---- Reports

void ScriptEnv::print_call_stack(lua_State* state, bool locals)
{
    lua_State* L = state != nullptr ? state : _current;
    if (L == nullptr)
        return;
    lua_Debug ar;
    // With no active function nothing is printed, not even the dashes.
    if (lua_getstack(L, 0, &ar) == 0)
        return;
    env_print_dashes();
    for (int level = 0; lua_getstack(L, level, &ar) != 0 && lua_getinfo(L, "Sln", &ar) != 0; ++level) {
        log::print("  [%-4s,%-6s] %s : %i  in %s()\n", ar.what ? ar.what : "", ar.namewhat ? ar.namewhat : "",
                   ar.source ? ar.source : "", ar.currentline, ar.name ? ar.name : "");
        if (locals) {
            const char* name = nullptr;
            for (int i = 1; (name = lua_getlocal(L, &ar, i)) != nullptr; ++i) {
                // Names starting with '(' are Lua's own temporaries. They are skipped in print,
                // but their value was pushed all the same, so the pop below runs for them too.
                if (name[0] != '(') {
                    switch (lua_type(L, -1)) {
                    case LUA_TNIL: log::print("    %s = nil\n", name); break;
                    case LUA_TBOOLEAN:
                        log::print("    %s = %s\n", name, lua_toboolean(L, -1) ? "true" : "false");
                        break;
                    case LUA_TNUMBER: log::print("    %s = %f\n", name, lua_tonumber(L, -1)); break;
                    case LUA_TSTRING: log::print("    %s = \"%s\"\n", name, lua_tostring(L, -1)); break;
                    case LUA_TTABLE: log::print("    %s = {}\n", name); break;
                    case LUA_TFUNCTION: log::print("    %s = (func)\n", name); break;
                    case LUA_TLIGHTUSERDATA:
                    case LUA_TUSERDATA:
                    case LUA_TTHREAD: log::print("    %s = %p\n", name, lua_topointer(L, -1)); break;
                    default: log::print("    %s = \n", name); break;
                    }
                }
                lua_pop(L, 1);
            }
        }
        env_print_dashes();
    }
}

void ScriptEnv::memory_report()
{
    if (!_space || _allocator == nullptr || _context == nullptr)
        return;
    const mem::SpaceAlloc* space = static_cast<const mem::SpaceAlloc*>(_allocator);
    const u32 size = space->capacity();
    const u32 used = size - u32(space->free_space());
    char a[64], b[64], c[64];
    core::StringUtil::format_grouped(used, '\'', a);
    core::StringUtil::format_grouped(size, '\'', b);
    // The direction is settled first, because an unsigned difference would wrap: from 500 to 300
    // prints '-' and 200.
    const bool grew = used > _last_reported_use;
    core::StringUtil::format_grouped(grew ? i64(used - _last_reported_use) : i64(_last_reported_use - used), '\'', c);
    // Lua's figure is whole kilobytes and the bytes left over, not grouped thousands: 1536 bytes
    // print as 1'512.
    log::print("LuaMem usage = %s / %s (%c%s)   Lua in-use = %i'%i\n", a, b, grew ? '+' : '-', c,
               lua_gc(_context, LUA_GCCOUNT, 0), lua_gc(_context, LUA_GCCOUNTB, 0));
    _last_reported_use = used;
}

const char* ScriptEnv::error_name(int status)
{
    switch (status) {
    case LUA_ERRRUN: return "runtime error";
    case LUA_ERRSYNTAX: return "syntax error during pre-compilation";
    case LUA_ERRMEM: return "memory allocation error";
    case LUA_ERRGCMM: return "GC error";
    case LUA_ERRERR: return "error while running the error handler function";
    default: return "unspecified error";
    }
}

void ScriptEnv::set_exit_function(ExitFunction exit)
{
    g_exit_function = exit;
}

void ScriptEnv::set_debug_enabled(bool on)
{
    _debug_enabled = on;
    if (_context != nullptr) {
        // Coroutines made later inherit the main state's hook; the live ones are set here.
        const bool hook = on || alloc_trace;
        auto set = [hook](lua_State* L) {
            if (hook)
                lua_sethook(L, &ScriptEnv::debug_hook, LUA_MASKLINE, 0);
            else
                lua_sethook(L, nullptr, 0, 0);
        };
        set(_context);
        for (u32 i = 0; i < ScriptThread::SlotCount; ++i)
            if (const ScriptThread* t = ScriptThread::slot(i); t != nullptr && t->lua() != nullptr)
                set(t->lua());
    }
    log::note(EnvChannel, "debugging %s\n", on ? "enabled" : "disabled");
}

void ScriptEnv::set_tracing(bool on)
{
    _tracing = on;
    log::note(EnvChannel, "script-tracing %s\n", on ? "enabled" : "disabled");
}

} // namespace tarnel
