// One effect part of 10,000 particles under Kinematics, AlphaEnvelope and ColorEnvelope for 600
// steps of 1/60 s, against a plain array of structs that does the same arithmetic (the same
// envelopes, their keys and the acceleration unknown to the compiler as the effect's are, the
// same integration, the same removal); the Attract effector apart, which
// rebuilds a spline path per particle and step, against a plain loop that builds the same path by
// hand (the spline's control points through the start, the two inner points and the target, the
// segments' lengths by the same quadrature, the point and heading at the age's share of the
// length).
#include "Core/math/Color.h"
#include "Core/math/Curve.h"
#include "Core/math/Envelope.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 ParticleCount = 10000;
constexpr int Steps = 600;
constexpr float Dt = 1.0f / 60.0f;

void start_once()
{
    static bool started = false;
    if (!started) {
        vfx::register_particle_types(4 * 1024 * 1024);
        started = true;
    }
}

// A part of ParticleCount particles born at once, living 30 s, under the given effectors.
void build(vfx::Effect& e, std::initializer_list<const char*> effectors)
{
    e.add_part();
    e.part(0)->max_particle_count = ParticleCount;
    vfx::Emitter* m = e.add_emitter(0, "Omni");
    if (m == nullptr)
        std::abort();
    m->single_shot = true;
    m->burst_count = ParticleCount;
    m->min_life_duration = m->max_life_duration = 30.0f;
    for (const char* type : effectors)
        if (e.add_effector(0, type) == nullptr)
            std::abort();
}

void BM_EffectParticles(benchmark::State& state)
{
    start_once();
    vfx::Effect e;
    build(e, {"Kinematics", "AlphaEnvelope", "ColorEnvelope"});
    for (auto _ : state) {
        e.activate(0.0f, 1);
        for (int i = 0; i < Steps; ++i)
            e.update(Dt);
        benchmark::DoNotOptimize(e.live_count());
        e.deactivate(true);
    }
    state.SetItemsProcessed(state.iterations() * i64(ParticleCount) * Steps);
}
BENCHMARK(BM_EffectParticles)->Unit(benchmark::kMillisecond);

struct PlainParticle {
    float age;
    float life;
    Vector3 position;
    Vector3 velocity;
    u32 color;
};

// A value the compiler cannot see through: the effect reads its keys and acceleration from its
// description, so the plain loop must not have them folded in as constants (GCC would drop the
// white-to-white colour envelope and the acceleration's zero axes altogether).
template <class T>
T unseen(T value)
{
    volatile T kept = value;
    return kept;
}

void BM_PlainStructArray(benchmark::State& state)
{
    Envelope::Key alpha_keys[4];
    Envelope alpha(alpha_keys, 4);
    alpha.add_key(unseen(i32(Envelope::Linear)), unseen(0.0f), unseen(1.0f));
    alpha.add_key(unseen(i32(Envelope::Linear)), unseen(1.0f), unseen(0.0f));
    alpha.count = unseen(alpha.count);
    Envelope4::Key color_keys[4];
    Envelope4 color(color_keys, 4);
    for (const float at : {0.0f, 1.0f})
        color.add_key(unseen(at), unseen(1.0f), unseen(1.0f), unseen(1.0f), unseen(1.0f));
    color.count = unseen(color.count);
    const Vector3 acceleration(unseen(0.0f), unseen(5.0f), unseen(0.0f));
    std::vector<PlainParticle> p(ParticleCount);
    Random random;
    for (auto _ : state) {
        random.seed(1);
        p.resize(ParticleCount);
        for (PlainParticle& q : p) {
            const Vector3 n =
                Vector3::normalized_copy(Vector3(random.range(-1, 1), random.range(-1, 1), random.range(-1, 1)));
            q = PlainParticle{0.0f, 30.0f, Vector3(), n * random.range(1.0f, 1.5f), 0xFFFFFFFFu};
        }
        for (int s = 0; s < Steps; ++s) {
            for (size_t i = 0; i < p.size();) {
                PlainParticle& q = p[i];
                q.age += Dt / q.life;
                if (q.age >= 1.0f) {
                    q = p.back();
                    p.pop_back();
                    continue;
                }
                q.position += q.velocity * Dt;
                q.velocity += acceleration * Dt;
                Envelope::Cursor a;
                alpha.begin(a);
                alpha.advance(q.age, a);
                q.color = (q.color & 0x00FFFFFFu) | u32(vfx::alpha_byte(a.value)) << 24;
                // The colour envelope below overwrites the whole colour, as the effect's does:
                // without this the compiler drops the alpha work the effect still does.
                benchmark::DoNotOptimize(q.color);
                Envelope4::Cursor c;
                color.begin(c);
                color.advance(q.age, c);
                q.color = Color(c.value[0], c.value[1], c.value[2], c.value[3]).to_rgba32();
                ++i;
            }
        }
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations() * i64(ParticleCount) * Steps);
}
BENCHMARK(BM_PlainStructArray)->Unit(benchmark::kMillisecond);

// Attract: 60 steps only (each particle step builds a curve).
void BM_EffectAttract(benchmark::State& state)
{
    start_once();
    vfx::Effect e;
    build(e, {"Attract"});
    for (auto _ : state) {
        e.activate(0.0f, 1);
        for (int i = 0; i < 60; ++i)
            e.update(Dt);
        benchmark::DoNotOptimize(e.live_count());
        e.deactivate(true);
    }
    state.SetItemsProcessed(state.iterations() * i64(ParticleCount) * 60);
}
BENCHMARK(BM_EffectAttract)->Unit(benchmark::kMillisecond);

// One inner control point of the spline through q1 towards q2, leaning away from q0.
Vector3 spline_inner(const Vector3& q0, const Vector3& q1, const Vector3& q2)
{
    const float a = (q2 - q1).length();
    const float b = (q1 - q0).length();
    if (!(b > 1e-6f))
        return q1;
    const float r = a / b;
    return q1 + ((q2 - q1) - (q0 - q1) * r) / (3.0f * (r + 1.0f));
}

void BM_PlainAttract(benchmark::State& state)
{
    struct P {
        float age;
        Vector3 start;
        Vector3 position;
        Vector3 velocity;
    };
    // The effector's defaults: the target (5, 1, 5) facing down, no deviation along a zero
    // direction, the inner points at 0.3 of the way and 0.3 / 0.1 off along the normal.
    const Vector3 target(5.0f, 1.0f, 5.0f), normal(0.0f, -1.0f, 0.0f);
    const Vector3 e = target;
    std::vector<P> p(ParticleCount);
    Random random;
    using Segment = Curve::BezierPart::Segment;
    for (auto _ : state) {
        random.seed(1);
        for (P& q : p)
            q = P{0.0f, Vector3(random.range(-1, 1), random.range(-1, 1), random.range(-1, 1)), Vector3(), Vector3()};
        for (int s = 0; s < 60; ++s) {
            for (P& q : p) {
                q.age += Dt / 30.0f;
                const Vector3 p0 = q.start;
                const Vector3 c1 = p0 + (e - p0) * 0.3f - normal * 0.3f;
                const Vector3 c2 = e - normal * 0.1f;
                const Vector3 k[4] = {p0, c1, c2, e};
                // Control points of the three segments, the ends' outer neighbours mirrored.
                const Vector3 before = (k[0] - k[1]) * 3.0f + k[2], after = (k[3] - k[2]) * 3.0f + k[1];
                Segment seg[3];
                float end = 0.0f;
                for (u32 i = 0; i < 3; ++i) {
                    const Vector3 q0 = i == 0 ? before : k[i - 1], q1 = k[i], q2 = k[i + 1];
                    const Vector3 q3 = i == 2 ? after : k[i + 2];
                    const Vector3 b1 = spline_inner(q0, q1, q2), b2 = spline_inner(q3, q2, q1);
                    Segment& g = seg[i];
                    g.c0 = q1;
                    g.c1 = (b1 - q1) * 3.0f;
                    g.c2 = (q1 - b1 * 2.0f + b2) * 3.0f;
                    g.c3 = q1.negated() + (b1 - b2) * 3.0f + q2;
                    end += g.length();
                    g.end = end;
                }
                const float along = q.age * end;
                u32 i = 0;
                while (i < 2 && along > seg[i].end)
                    ++i;
                const float from = i > 0 ? seg[i - 1].end : 0.0f;
                const float t = seg[i].end > from ? (along - from) / (seg[i].end - from) : 1.0f;
                q.position = seg[i].position(t);
                q.velocity = Vector3::normalized_copy(seg[i].derivative(t));
            }
        }
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations() * i64(ParticleCount) * 60);
}
BENCHMARK(BM_PlainAttract)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
