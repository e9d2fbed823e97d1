// The pipeline's packet sort of 5,000 G-buffer packets (keys drawn from 40 presets, as a frame's
// collect gives them: long runs of equal high words) against std::sort with the same 64-bit key.
#include "Engine/Visualization30/drp_RenderPipeline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Packets = 5000;

std::vector<rhi::Packet> packet_sort_input()
{
    std::mt19937 rng(11);
    std::vector<rhi::Packet> packets(Packets);
    for (rhi::Packet& p : packets) {
        p.words[1] = rng() % 40;
        p.words[0] = rng();
    }
    return packets;
}

void BM_SortPackets(benchmark::State& state)
{
    const std::vector<rhi::Packet> input = packet_sort_input();
    std::vector<rhi::Packet> work = input;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        drp::sort_packets(work.data(), u32(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * Packets);
}
BENCHMARK(BM_SortPackets);

void BM_StdSort(benchmark::State& state)
{
    const std::vector<rhi::Packet> input = packet_sort_input();
    std::vector<rhi::Packet> work = input;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(),
                  [](const rhi::Packet& a, const rhi::Packet& b) { return drp::packet_key(a) < drp::packet_key(b); });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * Packets);
}
BENCHMARK(BM_StdSort);

} // namespace

BENCHMARK_MAIN();
