// Billboards: prepare of 2,000 billboards of one texture into one blended list (the dynamic
// vertex allocation, the six vertices and the appended packet each), against memcpy of the same
// 2,000 quads, built once beforehand, into the same dynamic vertex buffer. Both run on the null
// device; the billboards draw through a preset with one "default" binding (the variant path
// differs only in where its packet comes from).
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Engine/Visualization30/v3_Billboard.h"
#include "Platform/d3d11/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Billboards = 2000;
constexpr u32 QuadBytes = viz3::Billboard::VertexCount * sizeof(viz3::BillboardVertex);

struct BenchPreset : viz3::BillboardPreset {
    ShortName name{"default"};
    u32 binding_count() const override { return 1; }
    const ShortName& binding_name(u32) const override { return name; }
    void apply_pass(u32, rhi::Packet&) override {}
    bool find_texture_set_desc(const ShortName&, rhi::TextureSetDesc& out) const override
    {
        out = rhi::TextureSetDesc{};
        out.count = 1;
        out.name[0] = ShortName("Albedo");
        return true;
    }
    bool set_pass_param(u32, const char*, const float*, rhi::Packet&) override { return false; }
    void release_pass(u32, rhi::Packet&) override {}
};

BenchPreset g_bench_preset;
viz3::BillboardPreset* bench_find_preset(const char*, const char*) { return &g_bench_preset; }

struct BenchScene {
    d3d::NullDevice device;
    std::vector<std::unique_ptr<viz3::Billboard>> billboards;
    std::vector<viz3::BillboardVertex> quads;
    Array<rhi::Packet> blended;

    BenchScene()
    {
        rhi::dx11::set_device(&device);
        rhi::dynamic_data().init(Billboards * QuadBytes + 4096, 1024, 2);
        viz3::Billboard::set_preset_finder(&bench_find_preset);
        quads.resize(Billboards * viz3::Billboard::VertexCount);
        for (u32 i = 0; i < Billboards; ++i) {
            auto b = std::make_unique<viz3::Billboard>();
            b->set_local_trs(Vector3(float(i % 50), float(i / 50), 10.0f), Vector3(), Vector3(1, 1, 1));
            b->set_size(1.0f, 0.5f);
            b->image().set(0x1E000001u, 0.0f, 0.0f, 1.0f, 1.0f, false);
            b->set_opacity(0.8f);
            b->set_preset("fx", "bench");
            b->write_vertices(&quads[i * viz3::Billboard::VertexCount]);
            billboards.push_back(std::move(b));
        }

    }
    ~BenchScene()
    {
        billboards.clear();
        viz3::Billboard::set_preset_finder(nullptr);
        rhi::dynamic_data().shutdown();
        rhi::dx11::set_device(nullptr);
    }
};

BenchScene& bench_scene()
{
    static BenchScene scene;
    return scene;
}

void BM_Billboard_Prepare(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    const ShortName pass("default");
    for (auto _ : state) {
        s.blended.clear();
        for (auto& b : s.billboards)
            b->prepare(pass, nullptr, &s.blended);
        benchmark::DoNotOptimize(s.blended.data());
        rhi::dynamic_data().next_frame();
    }
    state.SetItemsProcessed(state.iterations() * Billboards);
    if (s.blended.count() != Billboards)
        state.SkipWithError("not every billboard made its packet");
}
BENCHMARK(BM_Billboard_Prepare);

void BM_Billboard_MemcpyVertices(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    for (auto _ : state) {
        rhi::DynamicData& dd = rhi::dynamic_data();
        const i32 offset = dd.alloc_vertices(Billboards * QuadBytes, sizeof(viz3::BillboardVertex));
        u8* base = dd.vertex_base();
        if (offset < 0 || base == nullptr) {
            state.SkipWithError("no dynamic memory");
            break;
        }
        std::memcpy(base + offset, s.quads.data(), Billboards * QuadBytes);
        benchmark::DoNotOptimize(base);
        benchmark::ClobberMemory();
        dd.next_frame();
    }
    state.SetItemsProcessed(state.iterations() * Billboards);
}
BENCHMARK(BM_Billboard_MemcpyVertices);

} // namespace
BENCHMARK_MAIN();
