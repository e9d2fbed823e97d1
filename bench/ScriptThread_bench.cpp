// One frame of script threads: ScriptThread::update_all over 512 threads that yield at once,
// against the same steps by hand on the same coroutines. A step of a thread is more than its
// lua_resume: before each resume the engine sets TerminateCoroutine[id] := false (the flag a
// script reads to learn that it is asked to end) and it times each resume with a stopwatch (the
// step answers its milliseconds), so the hand-made side does both as plain code would: the
// global looked up by name and the entry set, and the clock read before and after the resume.
#include "Core/script/script_Environment.h"
#include "Core/script/script_Thread.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>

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
    double ms = 0.0;
    for (auto _ : state) {
        for (u32 i = 0; i < ScriptThread::SlotCount; ++i) {
            lua_State* co = ScriptThread::slot(i)->lua();
            const lua_Number id = lua_Number(i + 1);
            lua_getglobal(co, "TerminateCoroutine");
            lua_pushnumber(co, id);
            lua_pushboolean(co, 0);
            lua_settable(co, -3);
            lua_pop(co, 1);
            const auto start = std::chrono::steady_clock::now();
            lua_pushnumber(co, id);
            benchmark::DoNotOptimize(lua_resume(co, co, 1));
            lua_settop(co, 0);
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    benchmark::DoNotOptimize(ms);
    state.SetItemsProcessed(i64(state.iterations()) * ScriptThread::SlotCount);
}

} // namespace

BENCHMARK(update_all);
BENCHMARK(raw_resume);
BENCHMARK_MAIN();
