// Closest-point queries of curves and Bezier parts (knot parts project in Curve.cpp).
#include "Core/math/Curve.h"
#include "Core/log/Log.h"

namespace tarnel {

namespace {

// Hostile stream data (huge segment ends) must not turn one query into billions of samples.
constexpr float CurveMaxSamplesPerSegment = 65536.0f;

// Best of n evenly spaced parameters on one segment; t = 0 alone for n of 0 or 1.
float curve_sample_segment(const Curve::BezierPart::Segment& s, const Vector3& p, u32 n, float* best_sq)
{
    float best_t = 0.0f;
    float best = (p - s.position(0.0f)).length_sq();
    if (n >= 2) {
        // The samples include both ends: n = 5 gives steps of 0.25 from 0 to 1.
        const float step = 1.0f / float(n - 1);
        for (u32 i = 1; i < n; ++i) {
            const float t = float(i) * step;
            const float d = (p - s.position(t)).length_sq();
            if (d < best) {
                best = d;
                best_t = t;
            }
        }
    }
    *best_sq = best;
    return best_t;
}

// Steps of 0.01 within 0.1 either side of t0.
float curve_refine_segment(const Curve::BezierPart::Segment& s, const Vector3& p, float t0, float* best_sq)
{
    const float lo = Mathf::clamp(t0 - 0.1f, 0.0f, 1.0f);
    const float hi = Mathf::clamp(t0 + 0.1f, 0.0f, 1.0f);
    // Only a strictly smaller distance replaces t0, so refining never gives a worse point than the
    // coarse pass.
    float best_t = t0;
    float best = (p - s.position(t0)).length_sq();
    auto consider = [&](float t) {
        const float d = (p - s.position(t)).length_sq();
        if (d < best) {
            best = d;
            best_t = t;
        }
    };
    for (float t = t0; t > lo; t -= 0.01f)
        consider(t);
    for (float t = t0; t < hi; t += 0.01f)
        consider(t);
    *best_sq = best;
    return best_t;
}

bool curve_within_reach(const Curve::Part* part, const Vector3& point, float max_dist)
{
    const core::Sphere s = part->bounding_sphere();
    // The test trusts the part's sphere to enclose it. Passing means only that the sphere is near
    // enough; the part itself may still be farther than max_dist.
    return (point - s.center).length() < max_dist + s.radius();
}

} // namespace

float Curve::BezierPart::closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                                       float* fraction) const
{
    const u32 n = count();
    // The huge distance makes an empty part lose against a neighbour with an ordinary distance in
    // Curve::closest_point.
    if (n == 0) {
        if (dist_sq)
            *dist_sq = 3.0e38f;
        if (segment)
            *segment = 0;
        if (fraction)
            *fraction = 0.0f;
        return 0.0f;
    }
    const Segment* seg = segments();
    float best = (point - seg[0].position(0.0f)).length_sq();
    u32 best_segment = 0;
    float best_t = 0.0f;
    for (u32 k = 0; k < n; ++k) {
        const float len = seg[k].end - (k > 0 ? seg[k - 1].end : 0.0f);
        // About 2 * subd_rate samples per unit of length: rate 0.5 on a segment of length 10 takes
        // 10 samples.
        float samples = 2.0f * subd_rate * len;
        // The negated comparison also catches NaN, which stored ends can produce. Converting NaN
        // or an oversized float to u32 is undefined, so both limits must come before the cast.
        if (!(samples > 0.0f))
            samples = 0.0f;
        if (samples > CurveMaxSamplesPerSegment)
            samples = CurveMaxSamplesPerSegment;
        float d = 0.0f;
        const float t = curve_sample_segment(seg[k], point, u32(samples), &d);
        if (d < best) {
            best = d;
            best_segment = k;
            best_t = t;
        }
    }
    // Only the winning segment is refined, so the fine steps are paid for once per query.
    const float t = curve_refine_segment(seg[best_segment], point, best_t, &best);
    const float prev_end = best_segment > 0 ? seg[best_segment - 1].end : 0.0f;
    if (dist_sq)
        *dist_sq = best;
    if (segment)
        *segment = i32(best_segment);
    if (fraction)
        *fraction = t;
    // The inverse of parameter(): with ends 2 and 5, t = 0.5 gives distance 3.5, which maps back
    // to the same t.
    return t * (seg[best_segment].end - prev_end) + prev_end;
}

float Curve::closest_point(const Vector3& point, float max_dist, float subd_rate, u32 start, i32* part, i32* segment,
                           float* fraction) const
{
    TARNEL_ASSERT(subd_rate > Mathf::Epsilon);
    float result = 0.0f, best = 0.0f;
    i32 found = -1, seg = -1;
    float frac = -1.0f;
    const u32 n = _parts.count();
    if (n == 0) {
        log::warning("Curve", "there are no parts in curve\n");
    } else {
        if (start >= n) {
            log::warning("Curve", "trying to start search from part that doesn't exist\n");
            start = 0;
        }
        // i == n means nothing found yet. The two loops visit the parts from start and then wrap:
        // with 4 parts and start 2 the order is 2, 3, 0, 1. The first part in reach wins, not the
        // nearest.
        u32 i = n;
        for (u32 j = start; j < n && i == n; ++j)
            if (curve_within_reach(_parts[j].part, point, max_dist))
                i = j;
        for (u32 j = 0; j < start && i == n; ++j)
            if (curve_within_reach(_parts[j].part, point, max_dist))
                i = j;
        if (i < n) {
            const PartEntry& e = _parts[i];
            result = e.start + e.part->closest_point(point, subd_rate, &best, &seg, &frac);
            found = i32(i);
            // Neighbours wrap around the ends: of 4 parts, part 0 has neighbours 3 and 1. With one
            // part both are the part itself, and with two both are the other one; the strict
            // comparison below makes the repeat harmless.
            const u32 neighbours[2] = {i == 0 ? n - 1 : i - 1, i + 1 == n ? 0 : i + 1};
            for (u32 j : neighbours) {
                const PartEntry& ne = _parts[j];
                if (!curve_within_reach(ne.part, point, max_dist))
                    continue;
                float d = 0.0f;
                i32 s = -1;
                float f = -1.0f;
                // The neighbour reports into its own locals, so the best answer so far survives if
                // it loses.
                const float local = ne.part->closest_point(point, subd_rate, &d, &s, &f);
                if (d < best) {
                    result = ne.start + local;
                    best = d;
                    found = i32(j);
                    seg = s;
                    frac = f;
                }
            }
        }
    }
    // best is a squared distance, so it is compared with max_dist squared. This exact test is
    // needed because the search chose parts by sphere only.
    const bool hit = found >= 0 && best < max_dist * max_dist;
    if (part)
        *part = hit ? found : -1;
    if (segment)
        *segment = hit ? seg : -1;
    if (fraction)
        *fraction = hit ? frac : -1.0f;
    return result;
}

} // namespace tarnel
