// One frame of script threads: ScriptThread::update_all over 512 threads that yield at once,
// against lua_resume of the same coroutines by hand (the floor: the Lua work alone).
#include "Core/script/script_Environment.h"
#include "Core/script/script_Thread.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

using namespace tarnel;

namespace {

// An environment with every slot running a coroutine that yields at once.
struct FullPool {
    FullPool()
    {
        ScriptEnv& env = ScriptEnv::instance();
        env.initialize(nullptr);
        env.exec_expression("function y( id ) while true do coroutine.yield() end end", "bench", 0);
        for (u32 i = 0; i < ScriptThread::SlotCount; ++i)
            ScriptThread::lua_create("y");
        ScriptThread::update_all(0.016f); // started: each now waits in its yield
    }
    ~FullPool() { ScriptEnv::instance().uninitialize(); }
};

void update_all(benchmark::State& state)
{
    FullPool pool;
    for (auto _ : state)
        ScriptThread::update_all(0.016f);
    state.SetItemsProcessed(i64(state.iterations()) * ScriptThread::SlotCount);
}

void raw_resume(benchmark::State& state)
{
    FullPool pool;
    for (auto _ : state) {
        for (u32 i = 0; i < ScriptThread::SlotCount; ++i) {
            lua_State* co = ScriptThread::slot(i)->lua();
            lua_pushnumber(co, lua_Number(i + 1));
            benchmark::DoNotOptimize(lua_resume(co, co, 1));
            lua_settop(co, 0);
        }
    }
    state.SetItemsProcessed(i64(state.iterations()) * ScriptThread::SlotCount);
}

} // namespace

BENCHMARK(update_all);
BENCHMARK(raw_resume);
BENCHMARK_MAIN();
