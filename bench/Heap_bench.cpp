// The engine heap against glibc malloc: many small same-size blocks, mixed sizes with random
// frees, and realloc growth; single-threaded and with the allocator lock shared by 4 threads.
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Heap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace tarnel;

namespace {

// Every heap call pays the allocator lock, as the named allocators do.
struct EngineHeap {
    static void* alloc(size_t n)
    {
        mem::AllocatorLockGuard g;
        return mem::heap_malloc(n);
    }
    static void* realloc(void* p, size_t n)
    {
        mem::AllocatorLockGuard g;
        return mem::heap_realloc(p, n);
    }
    static void free(void* p)
    {
        mem::AllocatorLockGuard g;
        mem::heap_free(p);
    }
};

struct SystemHeap {
    static void* alloc(size_t n) { return std::malloc(n); }
    static void* realloc(void* p, size_t n) { return std::realloc(p, n); }
    static void free(void* p) { std::free(p); }
};

constexpr u32 SmallCount = 4096;

template <class H>
void small_same_size(benchmark::State& state)
{
    std::vector<void*> blocks(SmallCount);
    for (auto _ : state) {
        for (u32 i = 0; i < SmallCount; ++i)
            blocks[i] = H::alloc(32);
        benchmark::DoNotOptimize(blocks.data());
        for (u32 i = 0; i < SmallCount; ++i)
            H::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * SmallCount);
}

// Sizes 16 B - 64 KB, spread evenly over the powers of two.
std::vector<u32> mixed_sizes(u32 count, u32 seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> e(4.0, 16.0);
    std::vector<u32> sizes(count);
    for (u32& s : sizes)
        s = u32(std::pow(2.0, e(rng)));
    return sizes;
}

constexpr u32 MixedSlots = 1024;
constexpr u32 MixedSteps = 8192;

template <class H>
void mixed_random(benchmark::State& state)
{
    const std::vector<u32> sizes = mixed_sizes(MixedSteps, 7 + u32(state.thread_index()));
    std::vector<u32> slots(MixedSteps);
    std::mt19937 rng(11 + u32(state.thread_index()));
    for (u32& s : slots)
        s = rng() % MixedSlots;
    std::vector<void*> live(MixedSlots, nullptr);
    for (auto _ : state) {
        for (u32 i = 0; i < MixedSteps; ++i) {
            void*& slot = live[slots[i]];
            if (slot)
                H::free(slot);
            slot = H::alloc(sizes[i]);
            static_cast<char*>(slot)[0] = 1;
        }
        for (void*& p : live) {
            H::free(p);
            p = nullptr;
        }
    }
    state.SetItemsProcessed(state.iterations() * MixedSteps);
}

constexpr u32 GrowBuffers = 8;

template <class H>
void realloc_growth(benchmark::State& state)
{
    void* buffers[GrowBuffers];
    u64 steps = 0;
    for (auto _ : state) {
        for (void*& b : buffers)
            b = nullptr;
        // Buffers grow side by side, as arrays filled in turn do.
        for (size_t size = 64; size <= 256 * 1024; size += size / 2 + 16) {
            for (void*& b : buffers) {
                b = H::realloc(b, size);
                static_cast<char*>(b)[size - 1] = 1;
                ++steps;
            }
        }
        for (void* b : buffers)
            H::free(b);
    }
    state.SetItemsProcessed(i64(steps));
}

} // namespace

BENCHMARK_TEMPLATE(small_same_size, EngineHeap);
BENCHMARK_TEMPLATE(small_same_size, SystemHeap);
BENCHMARK_TEMPLATE(mixed_random, EngineHeap);
BENCHMARK_TEMPLATE(mixed_random, SystemHeap);
BENCHMARK_TEMPLATE(realloc_growth, EngineHeap);
BENCHMARK_TEMPLATE(realloc_growth, SystemHeap);
BENCHMARK_TEMPLATE(small_same_size, EngineHeap)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(small_same_size, SystemHeap)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(mixed_random, EngineHeap)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(mixed_random, SystemHeap)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(realloc_growth, EngineHeap)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(realloc_growth, SystemHeap)->Threads(4)->UseRealTime();

// Once the threaded runs above have started threads the process stays multi-threaded: the C
// library's malloc then takes its locks as it does in the game, and the engine heap pays its lock,
// uncontended, as it always does.
BENCHMARK_TEMPLATE(small_same_size, EngineHeap)->Name("small_same_size<EngineHeap>/locked");
BENCHMARK_TEMPLATE(small_same_size, SystemHeap)->Name("small_same_size<SystemHeap>/threaded_process");
BENCHMARK_TEMPLATE(mixed_random, EngineHeap)->Name("mixed_random<EngineHeap>/locked");
BENCHMARK_TEMPLATE(mixed_random, SystemHeap)->Name("mixed_random<SystemHeap>/threaded_process");
BENCHMARK_TEMPLATE(realloc_growth, EngineHeap)->Name("realloc_growth<EngineHeap>/locked");
BENCHMARK_TEMPLATE(realloc_growth, SystemHeap)->Name("realloc_growth<SystemHeap>/threaded_process");

BENCHMARK_MAIN();
