// HashTab against std::unordered_map on the same well-mixed 32-bit keys (as name ids are):
// building a table by inserts, and lookups that hit and that miss.
#include "Core/base/HashTab.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

using namespace tarnel;

namespace {

// Present keys and absent keys, both non-zero and distinct.
struct KeySet {
    std::vector<u32> present;
    std::vector<u32> absent;
};

const KeySet& keys_for(size_t n)
{
    static std::unordered_map<size_t, KeySet> cache;
    KeySet& set = cache[n];
    if (set.present.empty()) {
        std::mt19937 rng{u32(n)};
        std::unordered_map<u32, bool> seen;
        while (set.present.size() < n || set.absent.size() < n) {
            const u32 k = u32(rng());
            if (k == 0 || seen.count(k))
                continue;
            seen[k] = true;
            (set.present.size() < n ? set.present : set.absent).push_back(k);
        }
    }
    return set;
}

void BM_HashTab_insert(benchmark::State& state)
{
    const KeySet& keys = keys_for(size_t(state.range(0)));
    for (auto _ : state) {
        HashTab<u32> table(64, mem::tmp_mem());
        for (u32 k : keys.present)
            table.insert(k, k);
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

void BM_UnorderedMap_insert(benchmark::State& state)
{
    const KeySet& keys = keys_for(size_t(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<u32, u32> table(64);
        for (u32 k : keys.present)
            table[k] = k;
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

template <bool Hit>
void BM_HashTab_find(benchmark::State& state)
{
    const KeySet& keys = keys_for(size_t(state.range(0)));
    HashTab<u32> table(64, mem::tmp_mem());
    for (u32 k : keys.present)
        table.insert(k, k);
    const std::vector<u32>& probe = Hit ? keys.present : keys.absent;
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : probe) {
            const u32* v = table.find_value(k);
            sum += v ? *v : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

template <bool Hit>
void BM_UnorderedMap_find(benchmark::State& state)
{
    const KeySet& keys = keys_for(size_t(state.range(0)));
    std::unordered_map<u32, u32> table(64);
    for (u32 k : keys.present)
        table[k] = k;
    const std::vector<u32>& probe = Hit ? keys.present : keys.absent;
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : probe) {
            auto it = table.find(k);
            sum += it != table.end() ? it->second : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

// A table that saw many removals: misses must still end at a never-used bucket.
void BM_HashTab_find_miss_after_churn(benchmark::State& state)
{
    const KeySet& keys = keys_for(size_t(state.range(0)));
    HashTab<u32> table(64, mem::tmp_mem());
    for (u32 k : keys.present)
        table.insert(k, k);
    for (size_t i = 0; i < keys.present.size(); ++i)
        if (i % 10 != 0)
            table.remove(keys.present[i]);
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : keys.absent)
            sum += table.find(k) ? 1 : 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(i64(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_HashTab_insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMap_insert)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_HashTab_find, true)->Name("BM_HashTab_find_hit")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_UnorderedMap_find, true)->Name("BM_UnorderedMap_find_hit")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_HashTab_find, false)->Name("BM_HashTab_find_miss")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_UnorderedMap_find, false)->Name("BM_UnorderedMap_find_miss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashTab_find_miss_after_churn)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
