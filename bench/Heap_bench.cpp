// The engine heap (its arenas, as every heap allocator calls it) against the C
// library's malloc; built a second time as bench_Heap_mimalloc_bench, where malloc is mimalloc's.
// Each side calls the allocator it names. Patterns: many small same-size blocks, mixed sizes
// with random frees, buffers growing side by side by realloc, and one buffer growing by realloc
// from 16 B to 64 KB in 16-byte steps. Every pattern runs single-threaded, then with 4 threads
// (items per second is the total of all threads), then single-threaded again: the last runs show
// whether the heap's state suffered from the threaded phase.
//
// Google Benchmark's items_per_second divides a threaded run by the mean of the threads' own
// times, which flatters a lock that lets one thread finish long before the others, and a
// single-threaded run by CPU time, which flatters it on a loaded machine. wall_items_per_second
// divides the same items by the real time from the first thread's start to the last thread's
// end in every run, so threaded and single-threaded figures compare.
#include "Core/mem/mem_Heap.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#ifdef TARNEL_BENCH_MIMALLOC
#include <mimalloc.h>
#endif

using namespace tarnel;

namespace {

// The heap calls the heap allocators make; each takes the lock of its arena.
struct EngineHeap {
    static void* alloc(size_t n) { return mem::heap_malloc(n); }
    static void* realloc(void* p, size_t n) { return mem::heap_realloc(p, n); }
    static void free(void* p) { mem::heap_free(p); }
};

#ifdef TARNEL_BENCH_MIMALLOC
struct Mimalloc {
    static void* alloc(size_t n) { return mi_malloc(n); }
    static void* realloc(void* p, size_t n) { return mi_realloc(p, n); }
    static void free(void* p) { mi_free(p); }
};
using OtherHeap = Mimalloc;
#else
struct Glibc {
    static void* alloc(size_t n) { return std::malloc(n); }
    static void* realloc(void* p, size_t n) { return std::realloc(p, n); }
    static void free(void* p) { std::free(p); }
};
using OtherHeap = Glibc;
#endif

// The engine heap's committed memory, so that growth that never stops shows.
void count_heap(benchmark::State& state)
{
    if (state.thread_index() == 0)
        state.counters["engine_heap_MB"] = double(mem::morecore_total()) / (1 << 20);
}

// Whole-phase real time of a run: every thread notes the clock at its first iteration (the first
// of them is the start) and again after the loop, which ends at the benchmark's closing barrier,
// when the slowest thread is done.
std::atomic<i64> g_phase_start{LLONG_MAX};

i64 phase_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class PhaseClock {
public:
    explicit PhaseClock(benchmark::State& state) : _state(state)
    {
        // Before the opening barrier: no other thread of this run has started yet.
        if (state.thread_index() == 0)
            g_phase_start.store(LLONG_MAX, std::memory_order_relaxed);
    }
    // Called at the top of each iteration; only the first call reads the clock.
    void begin()
    {
        if (_begun)
            return;
        _begun = true;
        i64 now = phase_now();
        i64 seen = g_phase_start.load(std::memory_order_relaxed);
        while (now < seen && !g_phase_start.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
    // After the loop: this thread's items over the whole phase; the benchmark sums the threads.
    void finish(i64 items)
    {
        const double seconds = double(phase_now() - g_phase_start.load(std::memory_order_relaxed)) * 1e-9;
        if (seconds > 0)
            _state.counters["wall_items_per_second"] = double(items) / seconds;
    }

private:
    benchmark::State& _state;
    bool _begun = false;
};

constexpr u32 SmallCount = 4096;

template <class H>
void small_same_size(benchmark::State& state)
{
    std::vector<void*> blocks(SmallCount);
    PhaseClock clock(state);
    for (auto _ : state) {
        clock.begin();
        for (u32 i = 0; i < SmallCount; ++i)
            blocks[i] = H::alloc(32);
        benchmark::DoNotOptimize(blocks.data());
        for (u32 i = 0; i < SmallCount; ++i)
            H::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * SmallCount);
    clock.finish(state.iterations() * SmallCount);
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

// Each thread keeps 1,024 x Scale blocks live and replaces one at random per step. With Scale 4
// one thread holds as much live data as four threads of the plain pattern (about 32 MB), the
// fair single-threaded reference for them: a larger working set costs every heap cache misses,
// with or without a lock.
template <class H, u32 Scale>
void mixed_random(benchmark::State& state)
{
    const u32 slot_count = MixedSlots * Scale;
    const u32 step_count = MixedSteps * Scale;
    const std::vector<u32> sizes = mixed_sizes(step_count, 7 + u32(state.thread_index()));
    std::vector<u32> slots(step_count);
    std::mt19937 rng(11 + u32(state.thread_index()));
    for (u32& s : slots)
        s = rng() % slot_count;
    std::vector<void*> live(slot_count, nullptr);
    PhaseClock clock(state);
    for (auto _ : state) {
        clock.begin();
        for (u32 i = 0; i < step_count; ++i) {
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
    state.SetItemsProcessed(state.iterations() * step_count);
    clock.finish(state.iterations() * step_count);
    count_heap(state);
}

constexpr u32 GrowBuffers = 8;

template <class H>
void realloc_side_by_side(benchmark::State& state)
{
    void* buffers[GrowBuffers];
    u64 steps = 0;
    PhaseClock clock(state);
    for (auto _ : state) {
        clock.begin();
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
    clock.finish(i64(steps));
}

// One buffer growing by 16 bytes a step, as a text or array grown by appends without a growth
// step does, while a few small blocks come and go beside it.
template <class H>
void realloc_one_buffer(benchmark::State& state)
{
    u64 steps = 0;
    void* small[4] = {};
    PhaseClock clock(state);
    for (auto _ : state) {
        clock.begin();
        void* b = nullptr;
        for (size_t size = 16; size <= 64 * 1024; size += 16) {
            b = H::realloc(b, size);
            static_cast<char*>(b)[size - 1] = 1;
            if ((size & 1023) == 0) {
                void*& s = small[(size >> 10) & 3];
                H::free(s);
                s = H::alloc(48);
            }
            ++steps;
        }
        H::free(b);
    }
    for (void* s : small)
        H::free(s);
    state.SetItemsProcessed(i64(steps));
    clock.finish(i64(steps));
}

template <class H>
void register_side(const char* heap, int threads, const char* suffix)
{
    auto add = [&](const char* pattern, void (*fn)(benchmark::State&)) {
        std::string name = std::string(pattern) + "<" + heap + ">" + suffix;
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), fn);
        if (threads > 1)
            b->Threads(threads)->UseRealTime();
    };
    add("small_same_size", small_same_size<H>);
    add("mixed_random", mixed_random<H, 1>);
    add("realloc_side_by_side", realloc_side_by_side<H>);
    add("realloc_one_buffer", realloc_one_buffer<H>);
}

// The single-threaded reference for the threaded mixed pattern: the same live data in one thread.
template <class H>
void register_four_sets(const char* heap)
{
    std::string name = std::string("mixed_random_4x_data<") + heap + ">/fresh";
    benchmark::RegisterBenchmark(name.c_str(), mixed_random<H, 4>);
}

#ifdef TARNEL_BENCH_MIMALLOC
constexpr const char* OtherName = "Mimalloc";
#else
constexpr const char* OtherName = "Glibc";
#endif

} // namespace

int main(int argc, char** argv)
{
    // The C library's malloc runs faster while the process has one thread; the engine heap always
    // pays its arena's lock. The first phase is that of a fresh single-threaded process, the last that of
    // a process that has had threads, as the game always has.
    register_side<EngineHeap>("EngineHeap", 1, "/fresh");
    register_side<OtherHeap>(OtherName, 1, "/fresh");
    register_four_sets<EngineHeap>("EngineHeap");
    register_four_sets<OtherHeap>(OtherName);
    register_side<EngineHeap>("EngineHeap", 4, "");
    register_side<OtherHeap>(OtherName, 4, "");
    register_side<EngineHeap>("EngineHeap", 1, "/after_threads");
    register_side<OtherHeap>(OtherName, 1, "/after_threads");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
