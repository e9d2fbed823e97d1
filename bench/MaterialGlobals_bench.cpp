// Global material parameters: 40 float4 constants written into 30 materials of 4 variants and 2
// passes each (both stages declare every constant) through Material::set_global_param, against
// the same writes made with rhi::update_const_buffer on buffers and registers looked up once.
// Both run on the null device.
#include "Core/base/CoreObject.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "Platform/d3d11/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

// Together 30 materials x 4 variants x 2 passes make 240 variant passes to reach.
constexpr u32 Constants = 40;
constexpr u32 Materials = 30;
constexpr u32 Variants = 4;

// A numbered name ("G7") without string concatenation.
std::string bench_name(const char* prefix, u32 n)
{
    // A u32 takes at most 10 digits, which leaves room for a prefix of 21 characters; snprintf
    // would cut a longer one.
    char text[32];
    std::snprintf(text, sizeof(text), "%s%u", prefix, n);
    return text;
}

// Each stage adds up all the constants ("G0 + G1 + ..."), so every one is used and not merely
// declared. The vertex stage multiplies the sum by 0.0 to leave the position as it was.
std::string bench_program(bool vertex)
{
    std::string s, sum;
    for (u32 c = 0; c < Constants; ++c) {
        const std::string name = bench_name("G", c);
        s.append("[global] property float4 ").append(name).append(";\n");
        sum.append(c > 0 ? " + " : "").append(name);
    }
    if (vertex)
        return s
            .append("vertex_in { float2 pos : POSITION; };\nvertex_out { float4 pos : SV_POSITION; };\n"
                    "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0) + (")
            .append(sum)
            .append(") * 0.0; return o; }\n");
    return s.append("fragment_out { float4 color : SV_TARGET; };\nfragment_out main() { fragment_out o; o.color = ")
        .append(sum)
        .append("; return o; }\n");
}

// Index c means the same constant in names and targets, and both benchmarks rely on that.
struct BenchMaterials {
    d3d::NullDevice device;
    bool ok = true;
    std::vector<std::string> names;
    // Per constant: every (buffer, register) that the table's writes reach.
    std::vector<std::vector<std::pair<rhi::Handle, u32>>> targets;

    BenchMaterials()
    {
        // Set before any material is created. The pointer is to a member, so this object has to
        // stay where it is while the device is in use.
        rhi::dx11::set_device(&device);
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnel-bench-material";
        std::filesystem::create_directories(dir);
        const char* files[4] = {"pa.vs.fx", "pa.fs.fx", "pb.vs.fx", "pb.fs.fx"};
        // Even indices are vertex programs, odd ones fragment programs. Each temporary stream
        // closes at the end of its statement, so the text is on disk before a material names the
        // file.
        for (u32 f = 0; f < 4; ++f)
            std::ofstream(dir / files[f]) << bench_program(f % 2 == 0);
        for (u32 c = 0; c < Constants; ++c)
            names.push_back(bench_name("G", c));
        // Sized up front, so a constant that no pass refers to has an empty list instead of a
        // missing one.
        targets.resize(Constants);
        for (u32 m = 0; m < Materials && ok; ++m) {
            viz3::Material* mat = viz3::Material::create();
            viz3::MaterialDef& d = mat->definition();
            d.uid = bench_name("bench.mat", m).c_str();
            d.pass.set_count(2);
            for (u32 p = 0; p < 2; ++p) {
                d.pass[p].uid = p == 0 ? "a" : "b";
                // Pass 0 takes files 0 and 1, pass 1 takes files 2 and 3.
                d.pass[p].vprog_src.assign((dir / files[2 * p]).c_str());
                d.pass[p].fprog_src.assign((dir / files[2 * p + 1]).c_str());
            }
            d.pin.set_count(1);
            d.pin[0].uid = "PIN";
            // One pin with four values, V0 to V3, gives the four variants.
            d.pin[0].value.set_count(Variants);
            for (u32 v = 0; v < Variants; ++v)
                d.pin[0].value[v].define = bench_name("V", v).c_str();
            // The definition is filled in completely before the material is added and its variants
            // are requested.
            viz3::Material::add(mat);
            for (u32 v = 0; v < Variants && ok; ++v) {
                // With a single pin, the signature is one id: that of the chosen value's define.
                const u32 signature = d.pin[0].value[v].define.id();
                viz3::MaterialVariant* variant = mat->get_variant(&signature, 1);
                ok = variant != nullptr;
                // Testing ok first keeps a null variant from being dereferenced. Each matching
                // reference adds its own entry, so a constant found in several buffers is written
                // once per reference by the direct benchmark.
                for (u32 p = 0; ok && p < variant->pass_count(); ++p)
                    for (const viz3::MaterialVariant::GlobalRef& g : variant->pass(p)->globals)
                        for (u32 c = 0; c < Constants; ++c)
                            if (g.name_id == ShortName(names[c].c_str()).id())
                                targets[c].push_back({g.buf, g.reg});
            }
        }
        // Reached on failure too, since the loops stop through ok instead of returning; by then
        // all variants have been requested.
        std::filesystem::remove_all(dir);
    }
};

// The materials, built on first use; null (the benchmark skipped) when they did not build.
BenchMaterials* bench_materials(benchmark::State& state)
{
    // Built by whichever benchmark runs first, before its timed loop, and shared by the other.
    static BenchMaterials b;
    if (!b.ok)
        state.SkipWithError("materials did not build");
    return b.ok ? &b : nullptr;
}

void BM_SetGlobalParam(benchmark::State& state)
{
    BenchMaterials* b = bench_materials(state);
    if (b == nullptr)
        return;
    f32 value[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        for (u32 c = 0; c < Constants; ++c) {
            // G7 gets {7, 2, 3, 4} in every iteration and in both benchmarks, so the two sides
            // write equal data.
            value[0] = f32(c);
            // Takes the name as text, so whatever it costs to get from name to buffers is timed
            // here.
            benchmark::DoNotOptimize(viz3::Material::set_global_param(b->names[c].c_str(), value));
        }
    }
    // One item is one constant set, however many buffers that reaches.
    state.SetItemsProcessed(state.iterations() * Constants);
}
BENCHMARK(BM_SetGlobalParam);

void BM_UpdateConstBufferDirect(benchmark::State& state)
{
    BenchMaterials* b = bench_materials(state);
    if (b == nullptr)
        return;
    f32 value[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        for (u32 c = 0; c < Constants; ++c) {
            value[0] = f32(c);
            // The pairs were collected in the constructor, so the loop holds only the writes, with
            // no lookup by name.
            for (const auto& [buffer, reg] : b->targets[c])
                benchmark::DoNotOptimize(rhi::update_const_buffer(buffer, reg, 1, value));
        }
    }
    // Counts constants and not buffer writes, 40 per iteration, so the rate compares directly with
    // BM_SetGlobalParam.
    state.SetItemsProcessed(state.iterations() * Constants);
}
BENCHMARK(BM_UpdateConstBufferDirect);

} // namespace

BENCHMARK_MAIN();
