// HashTab against std::unordered_map and absl::flat_hash_map (when built with absl) on the same
// well-mixed 32-bit keys, as name ids are. The standard containers run on the C library's heap
// (this program keeps the system's global new); HashTab takes "TmpMem", as the engine does.
//
// One key set for every side: random distinct keys, as many as 0.5, 0.75 or 0.9 of 1,024 or
// 65,536 buckets would hold, none left out for any table's sake. HashTab is built the way the
// engine builds its tables (a small reserve, then inserts, so that it grows by its own rule, and
// may end with more buckets than the row names when a probe runs to its last bucket);
// "HashTab_reserved" is the same table after a reserve for the key count, as the call sites that
// know their size make. Each run reports the load it ended at.
#include "SystemNew.h"

#include "Core/base/HashTab.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#ifdef TARNEL_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

using namespace tarnel;

namespace {

struct KeySet {
    std::vector<u32> present;
    std::vector<u32> absent;
};

// Distinct random non-zero keys, capacity * load_percent / 100 of them; misses are keys that
// were never inserted.
KeySet make_keys(u32 capacity, u32 load_percent)
{
    KeySet set;
    const u32 want = capacity * load_percent / 100;
    std::mt19937 rng(capacity + load_percent);
    std::unordered_set<u32> seen;
    while (set.present.size() < want) {
        const u32 k = u32(rng());
        if (k != 0 && seen.insert(k).second)
            set.present.push_back(k);
    }
    while (set.absent.size() < set.present.size()) {
        const u32 k = u32(rng());
        if (k != 0 && seen.insert(k).second)
            set.absent.push_back(k);
    }
    return set;
}

const KeySet& keys_for(u32 capacity, u32 load_percent)
{
    static std::unordered_map<u64, KeySet> cache;
    KeySet& set = cache[(u64(capacity) << 32) | load_percent];
    if (set.present.empty())
        set = make_keys(capacity, load_percent);
    return set;
}

const KeySet& bench_keys(const benchmark::State& state)
{
    return keys_for(u32(state.range(0)), u32(state.range(1)));
}

struct EngineTable {
    HashTab<u32> table{8, mem::tmp_mem()};
    explicit EngineTable(size_t) {}
    void insert(u32 k) { table.insert(k, k); }
    const u32* find(u32 k) const { return table.find_value(k); }
    double load() const { return double(table.count()) / table.capacity(); }
};

struct ReservedEngineTable : EngineTable {
    explicit ReservedEngineTable(size_t n) : EngineTable(n) { table.reserve(u32(n)); }
};

template <class Map>
struct StdTable {
    Map table;
    explicit StdTable(size_t) {}
    void insert(u32 k) { table[k] = k; }
    const u32* find(u32 k) const
    {
        auto it = table.find(k);
        return it != table.end() ? &it->second : nullptr;
    }
    double load() const { return double(table.size()) / double(table.bucket_count()); }
};

using UnorderedTable = StdTable<std::unordered_map<u32, u32>>;
#ifdef TARNEL_BENCH_ABSL
using AbslTable = StdTable<absl::flat_hash_map<u32, u32>>;
#endif

template <class T>
void build(benchmark::State& state)
{
    const KeySet& keys = bench_keys(state);
    double load = 0;
    for (auto _ : state) {
        T t(keys.present.size());
        for (u32 k : keys.present)
            t.insert(k);
        load = t.load();
        benchmark::DoNotOptimize(t.find(keys.present[0]));
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(keys.present.size()));
    state.counters["load"] = load;
}

template <class T, bool Hit>
void find(benchmark::State& state)
{
    const KeySet& keys = bench_keys(state);
    T t(keys.present.size());
    for (u32 k : keys.present)
        t.insert(k);
    const std::vector<u32>& probe = Hit ? keys.present : keys.absent;
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : probe) {
            const u32* v = t.find(k);
            sum += v ? *v : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(probe.size()));
    state.counters["load"] = t.load();
}

// A table that saw many removals: misses must still end early.
void HashTab_find_miss_after_churn(benchmark::State& state)
{
    const KeySet& keys = bench_keys(state);
    HashTab<u32> table(8, mem::tmp_mem());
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
    state.SetItemsProcessed(i64(state.iterations()) * i64(keys.absent.size()));
}

void key_sets(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"buckets", "load%"});
    for (i64 capacity : {1024, 65536})
        for (i64 load : {50, 75, 90})
            b->Args({capacity, load});
}

template <class T>
void register_table(const char* name)
{
    const std::string n = name;
    benchmark::RegisterBenchmark((n + "_build").c_str(), build<T>)->Apply(key_sets);
    benchmark::RegisterBenchmark((n + "_find_hit").c_str(), find<T, true>)->Apply(key_sets);
    benchmark::RegisterBenchmark((n + "_find_miss").c_str(), find<T, false>)->Apply(key_sets);
}

} // namespace

int main(int argc, char** argv)
{
    register_table<EngineTable>("HashTab");
    register_table<ReservedEngineTable>("HashTab_reserved");
    register_table<UnorderedTable>("UnorderedMap");
#ifdef TARNEL_BENCH_ABSL
    register_table<AbslTable>("AbslFlatHashMap");
#endif
    benchmark::RegisterBenchmark("HashTab_find_miss_after_churn", HashTab_find_miss_after_churn)->Apply(key_sets);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
