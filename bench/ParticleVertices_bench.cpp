// Billboard vertices of 10,000 particles: the "Billboard" renderer's vertex writer over packed
// particle records (camera orientation, alpha blending, no angle or scale, no flip-book) against
// a plain loop that writes the same 144 bytes a particle (six 24-byte vertices of the camera-facing
// quad) from an array of structs with position and packed colour, each colour byte scaled by the
// effect's alpha as the renderer's are (through a table of the 256 scaled bytes made each frame;
// the alpha read where the compiler cannot fold it). Both write into one buffer.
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

struct PlainQuad {
    Vector3 corner[4];
    float uv[4][2];
};

// Loop-vectorised, GCC 12 takes this loop four particles at a time, the lanes shuffled into the
// vertices and the table read lane by lane: six times slower than without (its vertex stores
// still paired, as in the renderer's writer, which is not loop-vectorised either).
#if defined(__clang__)
#define PLAIN_LOOP_NOT_LOOP_VECTORISED
#else
#define PLAIN_LOOP_NOT_LOOP_VECTORISED [[gnu::optimize("no-tree-loop-vectorize")]]
#endif
PLAIN_LOOP_NOT_LOOP_VECTORISED void plain_vertices(const PlainQuad& q, const u32 (&scaled)[256],
                                                   const std::vector<PlainParticle>& plain, vfx::ParticleVertex* o)
{
    for (const PlainParticle& p : plain) {
        const u32 rgba = p.color;
        const u32 color = scaled[rgba & 0xFF] | scaled[(rgba >> 8) & 0xFF] << 8 | scaled[(rgba >> 16) & 0xFF] << 16 |
                          scaled[rgba >> 24] << 24;
        const Vector3 c0 = p.pos + q.corner[0], c1 = p.pos + q.corner[1], c2 = p.pos + q.corner[2],
                      c3 = p.pos + q.corner[3];
        o[0] = vfx::ParticleVertex{c0.x, c0.y, c0.z, q.uv[0][0], q.uv[0][1], color};
        o[1] = vfx::ParticleVertex{c1.x, c1.y, c1.z, q.uv[1][0], q.uv[1][1], color};
        o[2] = vfx::ParticleVertex{c2.x, c2.y, c2.z, q.uv[2][0], q.uv[2][1], color};
        o[3] = vfx::ParticleVertex{c0.x, c0.y, c0.z, q.uv[0][0], q.uv[0][1], color};
        o[4] = vfx::ParticleVertex{c2.x, c2.y, c2.z, q.uv[2][0], q.uv[2][1], color};
        o[5] = vfx::ParticleVertex{c3.x, c3.y, c3.z, q.uv[3][0], q.uv[3][1], color};
        o += 6;
    }
}

void BM_PlainLoopVertices(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    const Vector3 R = s.camera.get_right(), U = s.camera.get_up();
    const float w = s.renderer.particle_width, h = s.renderer.particle_height;
    const PlainQuad q{{R * w - U * h, R * -w - U * h, R * -w + U * h, R * w + U * h}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    const volatile float alpha = s.ctx.alpha;
    for (auto _ : state) {
        // Each byte of the colour times the alpha, clamped to 0..255.
        const float f = alpha;
        u32 scaled[256];
        for (u32 v = 0; v < 256; ++v) {
            const float x = f * float(v);
            scaled[v] = x >= 255.0f ? 255u : x > 0.0f ? u32(x) : 0u;
        }
        plain_vertices(q, scaled, s.plain, s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Particles);
    state.SetBytesProcessed(state.iterations() * Particles * 144);
}

} // namespace

BENCHMARK(BM_RendererVertices);
BENCHMARK(BM_PlainLoopVertices);
BENCHMARK_MAIN();
