// Named-allocator allocate / free of mixed sizes against plain malloc / free.
#include "Core/mem_Allocator.h"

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
    mem::Allocator* a = mem::std_mem();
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

BENCHMARK_MAIN();
