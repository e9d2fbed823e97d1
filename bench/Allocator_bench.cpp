// Named-allocator allocate / free of mixed sizes against plain malloc / free: single-threaded,
// with 4 threads, and again once the process has threads.
#include "Core/mem/mem_Allocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Count = 4096;

std::vector<u32> bench_sizes()
{
    std::mt19937 rng(3);
    std::vector<u32> sizes(Count);
    for (u32& s : sizes) {
        u32 kind = rng() % 16;
        s = kind < 12 ? 8 + rng() % 120 : kind < 15 ? 128 + rng() % 2048 : 4096 + rng() % 16384;
    }
    return sizes;
}

void named_allocator(benchmark::State& state)
{
    const std::vector<u32> sizes = bench_sizes();
    std::vector<void*> blocks(Count);
    // One allocator per thread, as subsystems on different threads use different allocators;
    // they still share the one heap.
    mem::Allocator* a = state.thread_index() % 2 ? mem::tmp_mem() : mem::std_mem();
    for (auto _ : state) {
        for (u32 i = 0; i < Count; ++i)
            blocks[i] = a->alloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        // Free in an order unlike the allocation order.
        for (u32 i = 0; i < Count; i += 2)
            a->free(blocks[i]);
        for (u32 i = 1; i < Count; i += 2)
            a->free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void plain_malloc(benchmark::State& state)
{
    const std::vector<u32> sizes = bench_sizes();
    std::vector<void*> blocks(Count);
    for (auto _ : state) {
        for (u32 i = 0; i < Count; ++i)
            blocks[i] = std::malloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (u32 i = 0; i < Count; i += 2)
            std::free(blocks[i]);
        for (u32 i = 1; i < Count; i += 2)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(named_allocator);
BENCHMARK(plain_malloc);
BENCHMARK(named_allocator)->Threads(4)->UseRealTime();
BENCHMARK(plain_malloc)->Threads(4)->UseRealTime();
// The threaded runs above leave the process multi-threaded, so from here on the C library's malloc
// takes its locks too, as it always does in the game.
BENCHMARK(named_allocator)->Name("named_allocator/threaded_process");
BENCHMARK(plain_malloc)->Name("plain_malloc/threaded_process");

BENCHMARK_MAIN();
