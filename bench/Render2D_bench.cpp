// A 2D frame of 5,000 image draws over 20 (layer, texture) combinations, flushed by the 2D
// renderer's end, against writing the same vertices straight into the dynamic vertex buffer and
// submitting the same packets by hand. Both run on the null device, with the same scene, packet
// list and present around them.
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

#include <cstring>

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
u32 combination(u32 i) { return (i * 7) % Combinations; }
f32 pos_x(u32 i) { return f32(i % 600); }
f32 pos_y(u32 i) { return f32((i / 600) * 16 % 460); }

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

// The same quads written straight into the dynamic buffer, grouped by combination in the
// renderer's drawing order, and the same packets.
void BM_direct_vertices_and_packets(benchmark::State& state)
{
    Bench2D& b = bench();
    if (!b.ok) {
        state.SkipWithError("no 2D renderer on the null device");
        return;
    }
    r2d::Render2D& r = r2d::Render2D::instance();
    const u32 color = Color(1, 1, 1, 1).to_rgba32();
    const rhi::Handle pipeline = r.pipeline_state(r2d::blendAlpha);
    const rhi::Handle cb = r.const_buffer(r2d::blendAlpha);
    const f32 xform[16] = {2.0f / 640, 0, 0, -1, 0, 2.0f / 480, 0, 1, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1};
    rhi::DynamicData& dynamic = rhi::dynamic_data();
    u32 per_combination[Combinations] = {};
    for (u32 i = 0; i < Draws; ++i)
        ++per_combination[combination(i)];
    for (auto _ : state) {
        b.open();
        rhi::update_const_buffer(cb, 0, 4, xform);
        rhi::Packet packet;
        packet.stream_count = 1;
        packet.vertex_const_buffer_count = 1;
        packet.vertex_const_buffers[0] = cb;
        packet.pipeline_state = pipeline;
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
                auto* v = reinterpret_cast<r2d::VertexPTC*>(base + offset);
                const f32 z = r2d::layer_depth(layer);
                // combination(d) == c for d = 3c modulo 20 (7 * 3 = 21): its draws in call order.
                for (u32 d = (3 * c) % Combinations; d < Draws; d += Combinations) {
                    const f32 x0 = pos_x(d), y0 = -pos_y(d), x1 = x0 + 16, y1 = y0 - 16;
                    v[0] = {x0, y0, z, 0, 0, color};
                    v[1] = {x1, y0, z, 1, 0, color};
                    v[2] = {x1, y1, z, 1, 1, color};
                    v[3] = v[0];
                    v[4] = v[2];
                    v[5] = {x0, y1, z, 0, 1, color};
                    v += 6;
                }
                packet.streams[0] = dynamic.vertex_buffer();
                packet.base_vertex = u32(offset) / sizeof(r2d::VertexPTC);
                packet.primitive_count = quads * 2;
                packet.texture_set = b.sets[t];
                rhi::submit_packet(b.list, packet);
            }
        }
        b.close();
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_direct_vertices_and_packets)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
