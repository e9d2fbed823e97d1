// Frustum culling of 10k spheres and boxes against the obvious alternatives (planes without the
// cone, eight box corners per plane), and curve closest-point queries (tracked with the part hint
// against a search from part 0, knot parts and spline parts).
#include "Core/math/Curve.h"
#include "Core/math/Frustum.h"
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace tarnel;

namespace {

// Both sphere rows and both box rows loop over exactly this many objects and pass it to
// SetItemsProcessed, so their rates read as objects per second and can be compared directly.
constexpr int ObjectCount = 10000;

Frustum bench_frustum()
{
    Frustum::BuildDesc d;
    d.position = Vector3(0, 0, 0);
    d.up = Vector3(0, 1, 0);
    d.right = Vector3(1, 0, 0);
    d.forward = Vector3(0, 0, 1);
    d.near_dist = 0.5f;
    d.far_dist = 500.0f;
    d.h_fov = 1.4f;
    d.v_fov = 0.9f;
    Frustum f;
    f.build_planes(d);
    return f;
}

// Objects scattered all around the camera, so that most lie outside the view.
std::vector<core::Sphere> bench_spheres()
{
    // The fixed seed gives both sphere benchmarks the same spheres, so those rows differ only in
    // the test they call.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-600.0f, 600.0f), rad(0.5f, 20.0f);
    std::vector<core::Sphere> v;
    // The order in which the constructor's arguments draw from rng is left to the compiler, so
    // another compiler may scatter the objects differently.
    for (int i = 0; i < ObjectCount; ++i)
        v.emplace_back(Vector3(pos(rng), pos(rng), pos(rng)), rad(rng));
    return v;
}

std::vector<AABB> bench_boxes()
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> pos(-600.0f, 600.0f), ext(0.5f, 20.0f);
    std::vector<AABB> v;
    for (int i = 0; i < ObjectCount; ++i)
        v.push_back(
            AABB::from_center_extents(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(ext(rng), ext(rng), ext(rng))));
    return v;
}

// The textbook box test: all eight corners against each plane.
int corner_box_test(const Frustum& f, const AABB& b)
{
    // Result codes: 0 is outside, 1 is inside every plane, 2 means that at least one plane cuts
    // the box.
    int result = 1;
    for (const Vector4& p : f.planes) {
        int inside = 0;
        for (int c = 0; c < 8; ++c) {
            // The bits of c pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. For example c
            // = 5 (binary 101) takes max x, min y and max z.
            const Vector3 q(c & 1 ? b.max_pt.x : b.min_pt.x, c & 2 ? b.max_pt.y : b.min_pt.y,
                            c & 4 ? b.max_pt.z : b.min_pt.z);
            // The positive side of a plane is the inside. The comparison is strict, so a corner
            // lying exactly on the plane counts as outside.
            if (p.x * q.x + p.y * q.y + p.z * q.z + p.w > 0.0f)
                ++inside;
        }
        // All eight corners behind a single plane prove the box is outside. A box that is outside
        // the view but not wholly behind one plane gets past this and is still reported as 2.
        if (inside == 0)
            return 0;
        // A cut plane only lowers the result to 2. Returning here would be wrong, because a later
        // plane may still reject the box.
        if (inside < 8)
            result = 2;
    }
    return result;
}

void BM_FrustumSpheres(benchmark::State& state)
{
    const Frustum f = bench_frustum();
    const std::vector<core::Sphere> spheres = bench_spheres();
    for (auto _ : state) {
        int visible = 0;
        for (const core::Sphere& s : spheres)
            visible += f.intersects_sphere(s) != 0;
        // Keeps the count observable; without a use of it the compiler could drop the whole loop.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_FrustumSpheres);

void BM_FrustumSpheresPlanesOnly(benchmark::State& state)
{
    const Frustum f = bench_frustum();
    const std::vector<core::Sphere> spheres = bench_spheres();
    for (auto _ : state) {
        int visible = 0;
        for (const core::Sphere& s : spheres)
            visible += f.contains_point(s) != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_FrustumSpheresPlanesOnly);

void BM_FrustumBoxes(benchmark::State& state)
{
    const Frustum f = bench_frustum();
    const std::vector<AABB> boxes = bench_boxes();
    for (auto _ : state) {
        int visible = 0;
        for (const AABB& b : boxes)
            visible += f.intersects_box(b) != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_FrustumBoxes);

void BM_FrustumBoxesCorners(benchmark::State& state)
{
    const Frustum f = bench_frustum();
    const std::vector<AABB> boxes = bench_boxes();
    for (auto _ : state) {
        int visible = 0;
        for (const AABB& b : boxes)
            visible += corner_box_test(f, b) != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_FrustumBoxesCorners);

// A winding path of 64 linear parts of 8 knots each.
void build_path(Curve& c)
{
    Vector3 p;
    for (int part = 0; part < 64; ++part) {
        Vector3 pts[8];
        for (int k = 0; k < 8; ++k) {
            pts[k] = p;
            // The index part * 7 + k makes neighbouring parts agree on their shared knot: k = 7 of
            // part 0 and k = 0 of part 1 both give 7, so the heading carries on across the joint.
            const float a = 0.05f * float(part * 7 + k);
            p += Vector3(Mathf::cos(a) * 4.0f, 0.0f, Mathf::sin(a) * 4.0f);
        }
        // The loop has already stepped p one segment past the last knot. Going back to pts[7]
        // starts the next part where this one ends; otherwise there would be a gap of 4 units.
        p = pts[7];
        c.add_linear(pts, 8);
    }
}

// An object walking along the curve, one metre off it, asking where it is.
void walk_curve(benchmark::State& state, const Curve& c, bool track, float subd_rate)
{
    const float len = c.length();
    const int steps = 1000;
    for (auto _ : state) {
        // The hint lives through one walk and starts again at part 0 in the next, so each
        // iteration does the same work.
        i32 part = 0;
        float sum = 0.0f;
        for (int i = 0; i < steps; ++i) {
            // Samples sit in the middle of 1000 equal intervals, which keeps them off both ends of
            // the curve: with a length of 1000 they run from 0.5 to 999.5.
            const float d = len * (float(i) + 0.5f) / float(steps);
            const Vector3 q = c.position_at(d, 0) + Vector3(0.0f, 1.0f, 0.0f);
            // A negative part means there is no usable hint. It has to be caught before the cast,
            // which would turn it into a huge unsigned index.
            const u32 start = track && part >= 0 ? u32(part) : 0;
            sum += c.closest_point(q, 5.0f, subd_rate, start, &part);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * steps);
}

void BM_CurveClosestTracked(benchmark::State& state)
{
    Curve c;
    build_path(c);
    walk_curve(state, c, true, 1.0f);
}
BENCHMARK(BM_CurveClosestTracked);

void BM_CurveClosestFromStart(benchmark::State& state)
{
    Curve c;
    build_path(c);
    walk_curve(state, c, false, 1.0f);
}
BENCHMARK(BM_CurveClosestFromStart);

void BM_CurveClosestSpline(benchmark::State& state)
{
    Curve c;
    Vector3 pts[16];
    for (int i = 0; i < 16; ++i)
        pts[i] = Vector3(float(i) * 5.0f, Mathf::sin(float(i)) * 3.0f, Mathf::cos(float(i) * 0.5f) * 4.0f);
    c.add_bezier(pts, 16);
    // The arguments 1, 2 and 8 become subdivision rates of 0.5, 1 and 4.
    walk_curve(state, c, true, float(state.range(0)) * 0.5f);
}
BENCHMARK(BM_CurveClosestSpline)->Arg(1)->Arg(2)->Arg(8);

} // namespace

BENCHMARK_MAIN();
