// An object pool against new/delete of the same records: 10,000 objects allocated, read back by
// handle (pointer), released and collected (deleted), one round per iteration.
#include "Engine/Game/g_ObjectPool.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Count = 10000;

// A part-sized record.
struct Record {
    // The benchmarks touch only value[0]; the other fields give the record its size and must be
    // initialized on creation.
    u32 owner = 0;
    f32 value[6] = {};
    void* pointer = nullptr;
};

using Pool = game::ObjectPool<Record, 200>;

void BM_ObjectPool_round(benchmark::State& state)
{
    // Set once, before the first alloc and outside the timing. The capacity equals one round's
    // allocations.
    Pool::set_capacity(Count);
    std::vector<game::Handle> handles(Count);
    for (auto _ : state) {
        for (u32 i = 0; i < Count; ++i)
            handles[i] = Pool::alloc();
        f32 sum = 0.0f;
        for (u32 i = 0; i < Count; ++i) {
            Record* r = Pool::get(handles[i]);
            r->value[0] = f32(i);
            sum += r->value[0];
        }
        benchmark::DoNotOptimize(sum);
        for (u32 i = 0; i < Count; ++i)
            Pool::release(handles[i]);
        // Release alone does not finish the round. Collecting here, inside the timing, returns the
        // slots, all of which the next round needs.
        Pool::collect_zombies();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_ObjectPool_round);

void BM_NewDelete_round(benchmark::State& state)
{
    std::vector<Record*> records(Count);
    for (auto _ : state) {
        // Allocation, use and deletion run in separate loops so that all the records are alive at
        // once, as in the pool's round, instead of one block being reused.
        for (u32 i = 0; i < Count; ++i)
            records[i] = new Record();
        f32 sum = 0.0f;
        for (u32 i = 0; i < Count; ++i) {
            Record* r = records[i];
            r->value[0] = f32(i);
            sum += r->value[0];
        }
        benchmark::DoNotOptimize(sum);
        for (u32 i = 0; i < Count; ++i)
            delete records[i];
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_NewDelete_round);

} // namespace

BENCHMARK_MAIN();
