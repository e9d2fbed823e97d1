// Name hashing on typical engine names: the word-loading hash against a byte-at-a-time form of
// the same function and against std::hash of the same texts.
#include "Core/base/Name.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <string_view>

using namespace tarnel;

namespace {

// Lengths run from 4 characters ("main") to 30, so the hashes see short and long texts alike.
const char* const kNames[] = {
    "FileLogOutput",
    "/config/video",
    "quarn.PlayerDied",
    "main",
    "game.EntityPart.Billboard.Desc",
    "ResCache.Loader",
    "rhi.Texture.Format",
    "HStrMem",
    "vesk.EntityPart.FlyCtrl.Desc",
    "Thread.Priority",
};
// Bytes of the array over bytes of one pointer, 10 here; a name added above enters the item counts
// by itself.
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);

void BM_hash_string(benchmark::State& state)
{
    // Wraps freely: the sum exists only to give every hash a use, so that the calls can't be
    // dropped.
    u32 sum = 0;
    for (auto _ : state) {
        for (const char* name : kNames)
            sum += core::hash_string(name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNameCount);
}
BENCHMARK(BM_hash_string);

void BM_hash_bytewise(benchmark::State& state)
{
    u32 sum = 0;
    for (auto _ : state) {
        for (const char* name : kNames) {
            const char* p = name;
            // Hides the pointer's value from the compiler, which could otherwise work out the
            // length and hash of a constant text at compile time.
            benchmark::DoNotOptimize(p);
            // The strlen is inside the timed loop, so this figure includes finding the length.
            sum += core::name_detail::lookup2_const(p, static_cast<u32>(std::strlen(p)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNameCount);
}
BENCHMARK(BM_hash_bytewise);

void BM_std_hash(benchmark::State& state)
{
    size_t sum = 0;
    for (auto _ : state) {
        // Building the string_view scans for the terminator too, so the length is paid for here as
        // well.
        for (const char* name : kNames)
            sum += std::hash<std::string_view>{}(std::string_view(name));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNameCount);
}
BENCHMARK(BM_std_hash);

} // namespace

BENCHMARK_MAIN();
