// A part class's update walk over its pool (ObjectPool::for_each_live, what every part class's
// update runs) with 1, 16 or 1,024 live parts in a pool of 1,024 slots (the rows' argument),
// against the same records reached through a list of their addresses, and against a walk that
// reads every slot's flags up to the capacity (the walk before it ended at the pool's high-water
// mark). Each record's update adds the step to a float. "past_freed" rows: one live part in slot
// 63 after the 63 slots before it were freed, as a mission leaves a pool whose first parts died.
#include "Core/base/Types.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Game/g_ObjectPool.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tarnel;

namespace {

struct Part {
    f32 time = 0.0f;
    f32 pad[7] = {};
    void update(f32 dt) { time += dt; }
};

template <int N>
using PartPool = game::ObjectPool<Part, 240 + N>;

constexpr f32 Step = 1.0f / 60.0f;

// The pool's live parts as the row asks: count live in slots 0.. or one in slot 63.
template <class Pool>
std::vector<Part*> fill(u32 live, bool past_freed)
{
    std::vector<game::Handle> handles;
    const u32 made = past_freed ? 64 : live;
    for (u32 i = 0; i < made; ++i)
        handles.push_back(Pool::alloc());
    if (past_freed)
        for (u32 i = 0; i + 1 < made; ++i)
            Pool::free(handles[i]);
    std::vector<Part*> parts;
    for (auto& p : Pool::active())
        parts.push_back(&p);
    return parts;
}

template <class Pool>
void run_pool(benchmark::State& state, bool past_freed)
{
    const std::vector<Part*> parts = fill<Pool>(u32(state.range(0)), past_freed);
    for (auto _ : state) {
        Pool::for_each_live([](Part& p) { p.update(Step); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * i64(parts.size()));
}

template <class Pool>
void run_list(benchmark::State& state, bool past_freed)
{
    const std::vector<Part*> parts = fill<Pool>(u32(state.range(0)), past_freed);
    for (auto _ : state) {
        for (Part* p : parts)
            p->update(Step);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * i64(parts.size()));
}

template <class Pool>
void run_capacity(benchmark::State& state, bool past_freed)
{
    const std::vector<Part*> parts = fill<Pool>(u32(state.range(0)), past_freed);
    const game::PoolCore& core = Pool::core();
    for (auto _ : state) {
        for (u32 i = 0; i < core.capacity(); ++i) {
            const u32 flags = *reinterpret_cast<const u32*>(core.storage() + size_t(i) * core.entry_size() +
                                                            ((sizeof(Part) + 3) & ~3u));
            if (game::PoolCore::is_live_flags(flags))
                reinterpret_cast<Part*>(core.storage() + size_t(i) * core.entry_size())->update(Step);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * i64(parts.size()));
}

void BM_PartPoolUpdate(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: run_pool<PartPool<0>>(state, false); break;
    case 16: run_pool<PartPool<1>>(state, false); break;
    default: run_pool<PartPool<2>>(state, false); break;
    }
}
void BM_PartListUpdate(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: run_list<PartPool<3>>(state, false); break;
    case 16: run_list<PartPool<4>>(state, false); break;
    default: run_list<PartPool<5>>(state, false); break;
    }
}
void BM_PartCapacityWalkUpdate(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: run_capacity<PartPool<6>>(state, false); break;
    case 16: run_capacity<PartPool<7>>(state, false); break;
    default: run_capacity<PartPool<8>>(state, false); break;
    }
}
void BM_PartPoolUpdate_past_freed(benchmark::State& state)
{
    run_pool<PartPool<9>>(state, true);
}
void BM_PartListUpdate_past_freed(benchmark::State& state)
{
    run_list<PartPool<10>>(state, true);
}
void BM_PartCapacityWalkUpdate_past_freed(benchmark::State& state)
{
    run_capacity<PartPool<11>>(state, true);
}

} // namespace

BENCHMARK(BM_PartPoolUpdate)->Arg(1)->Arg(16)->Arg(1024);
BENCHMARK(BM_PartListUpdate)->Arg(1)->Arg(16)->Arg(1024);
BENCHMARK(BM_PartCapacityWalkUpdate)->Arg(1)->Arg(16)->Arg(1024);
BENCHMARK(BM_PartPoolUpdate_past_freed)->Arg(1);
BENCHMARK(BM_PartListUpdate_past_freed)->Arg(1);
BENCHMARK(BM_PartCapacityWalkUpdate_past_freed)->Arg(1);

BENCHMARK_MAIN();
