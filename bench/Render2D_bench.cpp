// A 2D frame of 5,000 image draws over 20 (layer, texture) combinations, flushed by the 2D
// renderer's end, against the same frame by hand (each draw's quad appended to its
// combination's vertices, copied into the dynamic vertex buffer at the end with the same
// packets), and against writing the quads straight into the dynamic buffer in drawing order (the
// floor). All run on the null device, with the same scene, packet list and present around them.
#include "Core/math/Color.h"
#include "Core/base/CoreObject.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Platform/d3d11/NullDevice.h"
#include "bench/Null2DFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Draws = 5000;
constexpr u32 Layers = 5;
constexpr u32 Textures = 4;
constexpr u32 Combinations = Layers * Textures;

struct Bench2D : bench2d::Null2DFrame {
    d3d::NullDevice* device = nullptr;
    bool ok = false;
    rhi::Handle textures[Textures] = {};
    rhi::Handle sets[Textures] = {};
    rhi::TextureFrame frames[Textures];

    Bench2D()
    {
        ok = bench2d::start_null_2d(640, 480);
        device = static_cast<d3d::NullDevice*>(rhi::dx11::device_state().device);
        for (u32 t = 0; t < Textures; ++t) {
            rhi::TextureDesc d;
            d.format = rhi::fmtA8R8G8B8;
            d.width = d.height = 16;
            textures[t] = rhi::create_texture(d);
            rhi::TextureSetDesc sd;
            sd.count = 1;
            sd.texture[0] = textures[t];
            sets[t] = rhi::acquire_texture_set(sd);
            frames[t].texture = textures[t];
            frames[t].right = frames[t].bottom = 1;
            // The renderer's list takes the textures in this order, so both paths share the indices.
            r2d::Render2D::instance().texture_index(textures[t]);
        }
    }
    void open()
    {
        device->clear_calls();
        Null2DFrame::open();
    }
};

Bench2D& bench()
{
    static Bench2D b;
    return b;
}

// Draw i's combination and position.
u32 combination(u32 i)
{
    return (i * 7) % Combinations;
}
f32 pos_x(u32 i)
{
    return f32(i % 600);
}
f32 pos_y(u32 i)
{
    return f32((i / 600) * 16 % 460);
}

void BM_Render2D_draw_image_frame(benchmark::State& state)
{
    Bench2D& b = bench();
    if (!b.ok) {
        state.SkipWithError("no 2D renderer on the null device");
        return;
    }
    r2d::Render2D& r = r2d::Render2D::instance();
    const Color white(1, 1, 1, 1);
    for (auto _ : state) {
        b.open();
        r.begin();
        for (u32 i = 0; i < Draws; ++i) {
            const u32 c = combination(i);
            r.draw_image(b.frames[c % Textures], pos_x(i), pos_y(i), 16, 16, c / Textures, white, r2d::blendAlpha,
                         r2d::fitStretch);
        }
        r.end(b.list, {});
        b.close();
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_Render2D_draw_image_frame)->Unit(benchmark::kMicrosecond);

// The packets of one frame in the renderer's drawing order (layer 4 first, then by texture),
// each combination's vertices taken from vertex_of(c, quads) with quads its draw count.
template <typename VertexOf>
void submit_combinations(Bench2D& b, const u32 (&per_combination)[Combinations], VertexOf vertex_of)
{
    r2d::Render2D& r = r2d::Render2D::instance();
    const rhi::Handle cb = r.const_buffer(r2d::blendAlpha);
    const f32 xform[16] = {2.0f / 640, 0, 0, -1, 0, 2.0f / 480, 0, 1, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1};
    rhi::DynamicData& dynamic = rhi::dynamic_data();
    rhi::update_const_buffer(cb, 0, 4, xform);
    rhi::Packet packet;
    packet.stream_count = 1;
    packet.vertex_const_buffer_count = 1;
    packet.vertex_const_buffers[0] = cb;
    packet.pipeline_state = r.pipeline_state(r2d::blendAlpha);
    packet.depth_stencil_state = r.depth_stencil_state();
    packet.sampler_state = r.sampler_state();
    for (u32 layer = Layers; layer-- > 0;) {
        for (u32 t = 0; t < Textures; ++t) {
            const u32 c = layer * Textures + t;
            const u32 quads = per_combination[c];
            const i32 offset = dynamic.alloc_vertices(quads * 6 * sizeof(r2d::VertexPTC), sizeof(r2d::VertexPTC));
            u8* base = dynamic.vertex_base();
            if (offset < 0 || base == nullptr)
                continue;
            vertex_of(c, quads, reinterpret_cast<r2d::VertexPTC*>(base + offset));
            packet.streams[0] = dynamic.vertex_buffer();
            packet.base_vertex = u32(offset) / sizeof(r2d::VertexPTC);
            packet.primitive_count = quads * 2;
            packet.texture_set = b.sets[t];
            rhi::submit_packet(b.list, packet);
        }
    }
}

void write_hand_quad(r2d::VertexPTC* v, f32 x0, f32 y0, f32 z, u32 color)
{
    const f32 x1 = x0 + 16, y1 = y0 - 16;
    // Written from registers: the block is not read back.
    const r2d::VertexPTC tl{x0, y0, z, 0, 0, color}, br{x1, y1, z, 1, 1, color};
    v[0] = tl;
    v[1] = {x1, y0, z, 1, 0, color};
    v[2] = br;
    v[3] = tl;
    v[4] = br;
    v[5] = {x0, y1, z, 0, 1, color};
}

// The same frame by hand, doing what the renderer must: the draws come in call order, their
// combinations mixed, and are drawn grouped by combination in the drawing order, so each draw's
// quad goes to its combination's vertices (kept from frame to frame, grown when a frame needs
// more), and the frame's end copies each combination's vertices into the dynamic buffer and
// submits its packet. The combination is the draw's own index here; the renderer finds it from
// the draw's layer, texture and blend mode.
void BM_by_hand_grouped_then_copied(benchmark::State& state)
{
    Bench2D& b = bench();
    if (!b.ok) {
        state.SkipWithError("no 2D renderer on the null device");
        return;
    }
    struct Combination {
        std::vector<r2d::VertexPTC> vertices;
        u32 used = 0;
        f32 depth = 0;
    };
    Combination combinations[Combinations];
    for (u32 c = 0; c < Combinations; ++c)
        combinations[c].depth = r2d::layer_depth(c / Textures);
    const u32 color = Color(1, 1, 1, 1).to_rgba32();
    u32 per_combination[Combinations] = {};
    for (auto _ : state) {
        b.open();
        for (u32 i = 0; i < Draws; ++i) {
            Combination& k = combinations[combination(i)];
            if (k.used + 6 > k.vertices.size())
                k.vertices.resize(std::max<size_t>(k.used + 6, 2 * k.vertices.size()));
            write_hand_quad(k.vertices.data() + k.used, pos_x(i), -pos_y(i), k.depth, color);
            k.used += 6;
        }
        for (u32 c = 0; c < Combinations; ++c)
            per_combination[c] = combinations[c].used / 6;
        submit_combinations(b, per_combination, [&](u32 c, u32 quads, r2d::VertexPTC* out) {
            std::memcpy(out, combinations[c].vertices.data(), quads * 6 * sizeof(r2d::VertexPTC));
        });
        for (Combination& k : combinations)
            k.used = 0;
        b.close();
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_by_hand_grouped_then_copied)->Unit(benchmark::kMicrosecond);

// The floor: the same quads written straight into the dynamic buffer in the drawing order, each
// combination's draw count known beforehand (no grouping, no copy), and the same packets.
void BM_direct_vertices_and_packets(benchmark::State& state)
{
    Bench2D& b = bench();
    if (!b.ok) {
        state.SkipWithError("no 2D renderer on the null device");
        return;
    }
    const u32 color = Color(1, 1, 1, 1).to_rgba32();
    u32 per_combination[Combinations] = {};
    for (u32 i = 0; i < Draws; ++i)
        ++per_combination[combination(i)];
    for (auto _ : state) {
        b.open();
        submit_combinations(b, per_combination, [&](u32 c, u32, r2d::VertexPTC* v) {
            const f32 z = r2d::layer_depth(c / Textures);
            // combination(d) == c for d = 3c modulo 20 (7 * 3 = 21): its draws in call order.
            for (u32 d = (3 * c) % Combinations; d < Draws; d += Combinations, v += 6)
                write_hand_quad(v, pos_x(d), -pos_y(d), z, color);
        });
        b.close();
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_direct_vertices_and_packets)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
