// Billboard vertices of 10,000 particles: the "Billboard" renderer's vertex writer over packed
// particle records (camera orientation, alpha blending, no angle or scale, no flip-book) against
// a plain loop that writes the same 144 bytes a particle (six 24-byte vertices of the camera-facing
// quad) from an array of structs with position and packed colour. Both write into one buffer.
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Particles = 10000;

struct PlainParticle {
    Vector3 pos;
    u32 color;
};

struct BenchScene {
    BenchScene()
    {
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -5));
        renderer.register_elements(layout);
        const u32 stride = layout.stride();
        records.assign(size_t(stride) * Particles, 0);
        i32 pos_at = -1, color_at = -1, life_at = -1;
        layout.find_element(vfx::SemPosition, 0, &pos_at);
        layout.find_element(vfx::SemColor, 0, &color_at);
        layout.find_element(vfx::SemLifeDuration, 0, &life_at);
        plain.resize(Particles);
        for (u32 i = 0; i < Particles; ++i) {
            const Vector3 p(float(i % 100), float(i / 100), 1.0f);
            const u32 c = 0xFF000000u | i;
            u8* r = records.data() + size_t(i) * stride;
            std::memcpy(r + pos_at, &p, sizeof(p));
            std::memcpy(r + color_at, &c, sizeof(c));
            const u16 one = 0x3C00; // 1.0 as a half
            std::memcpy(r + life_at, &one, sizeof(one));
            plain[i] = PlainParticle{p, c};
        }
        out.resize(size_t(Particles) * 6);
        ctx.world = &world;
    }
    vfx::RecordRange range() const
    {
        const u32 stride = layout.stride();
        return vfx::RecordRange{records.data(), records.data() + records.size(), stride, Particles};
    }

    cam::Camera camera;
    vfx::BillboardRenderer renderer;
    vfx::Data::Layout layout;
    std::vector<u8> records;
    std::vector<PlainParticle> plain;
    std::vector<vfx::ParticleVertex> out;
    Matrix4 world;
    vfx::RenderContext ctx;
};

BenchScene& bench_scene()
{
    static BenchScene s;
    return s;
}

void BM_RendererVertices(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    const vfx::RecordRange range = s.range();
    for (auto _ : state) {
        s.renderer.write_vertices(range, s.ctx, s.camera, s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Particles);
    state.SetBytesProcessed(state.iterations() * Particles * 144);
}

void BM_PlainLoopVertices(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    const Vector3 R = s.camera.get_right(), U = s.camera.get_up();
    const float w = s.renderer.particle_width, h = s.renderer.particle_height;
    const Vector3 corner[4] = {R * w - U * h, R * -w - U * h, R * -w + U * h, R * w + U * h};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        vfx::ParticleVertex* o = s.out.data();
        for (const PlainParticle& p : s.plain)
            for (int k : order) {
                const Vector3 c = p.pos + corner[k];
                *o++ = vfx::ParticleVertex{c.x, c.y, c.z, uv[k][0], uv[k][1], p.color};
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Particles);
    state.SetBytesProcessed(state.iterations() * Particles * 144);
}

} // namespace

BENCHMARK(BM_RendererVertices);
BENCHMARK(BM_PlainLoopVertices);
BENCHMARK_MAIN();
