// Bezier and spline curve parts: segments from control points, their lengths, and the queries by
// distance (a distance maps to the Bezier parameter of its segment proportionally).
#include "Core/math/Curve.h"
#include "Core/log/Log.h"

namespace tarnel {

// Turns control points into cubic coefficients with a running end distance per segment, then
// answers position, tangent and curvature from those alone. Plain Bezier parts pass their points
// straight to build_segments, while spline parts first derive the inner points in spline_controls.
// Distance queries go through curve_bezier_locate, which clamps the distance, picks the segment
// and yields t, after which the segment's polynomial is evaluated. Segments are filled in order,
// because each end is added to the one before it.
float Curve::BezierPart::Segment::length() const
{
    // Squared speed |B'(t)|² as a quartic; dot products in single, the polynomial in double.
    const double a = 9.0 * (double)Vector3::dot(c3, c3);
    const double b = 12.0 * (double)Vector3::dot(c3, c2);
    // B'(t) is 3 c3 t² + 2 c2 t + c1. Squared, its t² term collects both (2 c2)² and twice 3 c3 ·
    // c1, hence the two products here.
    const double c = 4.0 * (double)Vector3::dot(c2, c2) + 6.0 * (double)Vector3::dot(c3, c1);
    const double d = 4.0 * (double)Vector3::dot(c2, c1);
    const double e = (double)Vector3::dot(c1, c1);
    auto speed = [=](double t) { return Mathf::sqrt_nonneg((((a * t + b) * t + c) * t + d) * t + e); };
    const double t1 = 0.8872983346207417, t2 = 0.5, t3 = 0.11270166537925831;
    // The weights sum to 18, so a constant speed comes back unchanged: speed 3 gives (15 + 24 +
    // 15) / 18 = 3.
    return (float)((5.0 * speed(t1) + 8.0 * speed(t2) + 5.0 * speed(t3)) / 18.0);
}

bool Curve::BezierPart::set_control_points(const Vector3* point, u32 point_count)
{
    if (!build_segments(point, point_count))
        return true;
    // A Bezier segment stays inside the convex hull of its control points, so a sphere around them
    // also holds the curve. The closest-point search rejects parts by this sphere.
    _sphere = core::bounding_sphere(point, point_count);
    return true;
}

bool Curve::BezierPart::build_segments(const Vector3* point, u32 point_count)
{
    if (point_count == 0)
        return false;
    TARNEL_ASSERT(point_count % 3 == 1);
    TARNEL_ASSERT(point);
    if (!point)
        return false;
    // Only whole segments are built: surplus points after the last full segment are ignored.
    // A block of the same count that the part owns is written again in place.
    const u32 n = (point_count - 1) / 3;
    if (_segment.count() != n || !_segment.owns_storage())
        _segment.allocate(n);
    Segment* seg = _segment.begin();
    // A single point gives n = 0, which needs no storage, so a null block is a failure only when
    // segments were wanted.
    if (n > 0 && !seg)
        return false;
    for (u32 k = 0; k < n; ++k) {
        const Vector3* P = point + 3 * k;
        Segment& s = seg[k];
        s.c0 = P[0];
        // Bernstein form to powers of t. For points 0, 1, 2, 3 on a line: c1 = 3, c2 = (0 - 2 + 2)
        // * 3 = 0 and c3 = 0 + (1 - 2) * 3 + 3 = 0, so B(t) = 3t.
        s.c1 = (P[1] - P[0]) * 3.0f;
        s.c2 = (P[0] - P[1] * 2.0f + P[2]) * 3.0f;
        s.c3 = P[0].negated() + (P[1] - P[2]) * 3.0f + P[3];
        // length() reads the coefficients, so they must all be set before this line.
        s.end = s.length() + (k > 0 ? seg[k - 1].end : 0.0f);
    }
    return true;
}

float Curve::BezierPart::length() const
{
    const u32 n = count();
    return n ? segments()[n - 1].end : 0.0f;
}

u32 Curve::BezierPart::segment_index(float distance) const
{
    const u32 n = count();
    if (n == 0)
        return 0;
    const Segment* s = segments();
    // Past this test the distance lies below the last end, so the scan stops at the last segment
    // at the latest, even if stored ends do not ascend.
    if (distance - s[n - 1].end > -1e-6f)
        return n - 1;
    u32 index = 0;
    // A distance exactly on an end belongs to the segment that ends there. With ends 2, 5, 9,
    // distance 5 gives index 1 and 5.1 gives index 2.
    while (distance > s[index].end) {
        ++index;
        TARNEL_ASSERT(index < _segment.count());
        if (index >= n)
            return n - 1;
    }
    return index;
}

float Curve::BezierPart::parameter(float distance, u32 k) const
{
    const Segment* s = segments();
    if (k >= count())
        return 0.0f;
    const float end = s[k].end;
    if (Mathf::abs(end - distance) < 1e-6f)
        return 1.0f;
    const float start = k > 0 ? s[k - 1].end : 0.0f;
    const float span = end - start;
    // With ends 2 and 5, distance 3 gives t = 1/3. A segment of zero length answers its end point
    // instead of dividing by zero.
    return span != 0.0f ? (distance - start) / span : 1.0f;
}

namespace {

// The segment holding a distance (clamped to the part) and its Bezier parameter; false, with
// *segment = 0, for a part without segments.
bool curve_bezier_locate(const Curve::BezierPart& part, float distance, u32* segment, u32& k, float& t)
{
    if (part.count() == 0) {
        if (segment)
            *segment = 0;
        return false;
    }
    // Unclamped, a distance below 0 would give a negative t and one past the end a t above 1,
    // evaluating the cubic outside its segment.
    distance = Mathf::clamp_eps(distance, 0.0f, part.length(), 1e-6f);
    k = part.segment_index(distance);
    t = part.parameter(distance, k);
    if (segment)
        *segment = k;
    return true;
}

} // namespace

Vector3 Curve::BezierPart::position_at(float distance, u32* segment, float* fraction) const
{
    u32 k = 0;
    float t = 0.0f;
    const bool found = curve_bezier_locate(*this, distance, segment, k, t);
    if (fraction)
        *fraction = t;
    return found ? segments()[k].position(t) : Vector3();
}

Vector3 Curve::BezierPart::tangent_at(float distance, u32* segment) const
{
    u32 k = 0;
    float t = 0.0f;
    if (!curve_bezier_locate(*this, distance, segment, k, t))
        return Vector3();
    Vector3 d = segments()[k].derivative(t);
    const float len_sq = d.length_sq();
    // A derivative no longer than 0.001 is returned unscaled, so the result is not unit length
    // near a stationary point.
    if (len_sq > 1e-6f)
        d = d / Mathf::sqrt(len_sq);
    return d;
}

Vector3 Curve::BezierPart::curvature_at(float distance, u32* segment) const
{
    u32 k = 0;
    float t = 0.0f;
    if (!curve_bezier_locate(*this, distance, segment, k, t))
        return Vector3();
    const Vector3 d1 = segments()[k].derivative(t);
    const Vector3 d2 = segments()[k].second_derivative(t);
    const Vector3 b = Vector3::cross(d1, d2);
    // |B' x B''| / |B'|³ does not depend on how fast t runs along the curve, so the proportional
    // mapping of distance to t does not distort it.
    const float kappa = b.length() / std::pow(d1.length(), 3.0f);
    // A stationary point (zero first derivative) gives no finite curvature: treated as straight.
    if (!(kappa > 1e-6f) || !std::isfinite(kappa))
        return Vector3();
    // (B' x B'') x B' is the part of B'' at right angles to the tangent, pointing to the inside of
    // the bend. A curvature of 0.25 gives a vector of length 4.
    return Vector3::normalized_copy(Vector3::cross(b, d1)) / kappa;
}

Vector3 Curve::BezierPart::segment_point(u32 index, float t) const
{
    t = Mathf::clamp_eps(t, 0.0f, 1.0f, 1e-6f);
    const u32 n = count();
    if (n == 0) {
        log::warning("Curve::BezierPart", "there are no segments in this part\n");
        return Vector3();
    }
    if (index >= n) {
        log::warning("Curve::BezierPart", "requested invalid segment\n");
        index = n - 1;
    }
    return segments()[index].position(t);
}

void Curve::BezierPart::dump(const char* label) const
{
    log::print("\t%s\n\tbezier part{\n", label ? label : "");
    for (u32 i = 0; i < count(); ++i) {
        const Segment& s = segments()[i];
        s.c0.print("\t\t");
        s.c1.print("\t\t");
        s.c2.print("\t\t");
        s.c3.print("\t\t");
    }
    log::print("\t\tlength = %.3f\n", (double)length());
    _sphere.center.print("\t\tBounding Sphere center: ");
    log::print("\t\tBounding Sphere radius: %.3f\n", (double)_sphere.radius());
    log::print("\t}\n");
}

// ---- Spline part

namespace {

// The Bezier control points of the spline through the points: 3 x count - 2 of them (4 for one
// point), written to ctrl.
void spline_controls(const Vector3* P, u32 count, Vector3* ctrl)
{
    if (count == 1) {
        ctrl[0] = ctrl[1] = ctrl[2] = ctrl[3] = P[0];
    } else if (count == 2) {
        // The doubled end points give a straight segment with zero derivative at both ends: t =
        // 0.25 lands at 0.156 of the chord, t = 0.5 at its middle.
        ctrl[0] = ctrl[1] = P[0];
        ctrl[2] = ctrl[3] = P[1];
    } else {
        const u32 n = count;
        for (u32 i = 0; i + 1 < n; ++i) {
            // The first point has no predecessor, so one is extrapolated with a zero third
            // difference. For 0, 1, 4 it is (0 - 1) * 3 + 4 = 1, continuing the squares. The last
            // segment does the same for q3.
            const Vector3 q0 = i == 0 ? (P[0] - P[1]) * 3.0f + P[2] : P[i - 1];
            const Vector3 q1 = P[i];
            const Vector3 q2 = P[i + 1];
            const Vector3 q3 = i == n - 2 ? (P[n - 1] - P[n - 2]) * 3.0f + P[n - 3] : P[i + 2];
            ctrl[3 * i] = q1;
            ctrl[3 * i + 3] = q2;
            const float a = (q2 - q1).length();
            const float b = (q1 - q0).length();
            // Coincident neighbours would make the chord ratio infinite; the inner point then
            // falls on q1.
            if (b > 1e-6f) {
                const float r = a / b;
                // With equal chords r is 1 and the offset becomes (q2 - q0) / 6, the plain
                // Catmull-Rom tangent.
                ctrl[3 * i + 1] = q1 + ((q2 - q1) - (q0 - q1) * r) / (3.0f * (r + 1.0f));
            } else {
                ctrl[3 * i + 1] = q1;
            }
            const float c = (q3 - q2).length();
            if (c > 1e-6f) {
                const float r = a / c;
                ctrl[3 * i + 2] = q2 + ((q1 - q2) - (q3 - q2) * r) / (3.0f * (r + 1.0f));
            } else {
                ctrl[3 * i + 2] = q2;
            }
        }
    }
}

// Control points of splines through at most this many points stay on the stack.
constexpr u32 StackControls = 16;

} // namespace

bool Curve::SplinePart::set_control_points(const Vector3* point, u32 count)
{
    return build(point, count, true);
}

bool Curve::SplinePart::set_points_for_walk(const Vector3* point, u32 count)
{
    return build(point, count, false);
}

bool Curve::SplinePart::build(const Vector3* point, u32 count, bool sphere)
{
    if (count == 0)
        return true;
    TARNEL_ASSERT(point);
    if (!point)
        return true;
    const u32 m = count >= 2 ? 3 * count - 2 : 4;
    // 0x55555555 is the largest count whose triple still fits in a u32. Above it m has wrapped, so
    // it must not be used before this check.
    if (count > 0x55555555u) {
        log::warning("Curve::SplinePart", "too many points (%u), ignoring the part\n", count);
        return false;
    }
    // Six points need 16 control points and stay on the stack; seven need 19 and take a block.
    Vector3 stack[StackControls];
    Vector3* ctrl =
        m <= StackControls ? stack : static_cast<Vector3*>(mem::tmp_mem()->alloc(sizeof(Vector3) * size_t(m)));
    if (!ctrl) {
        log::warning("Curve::SplinePart", "no memory for %u control points, ignoring the part\n", m);
        return false;
    }
    spline_controls(point, count, ctrl);
    // The base class must be named: the unqualified call would reach this class's override, which
    // calls build again with control points taken as points to pass.
    if (sphere)
        BezierPart::set_control_points(ctrl, m);
    else
        build_segments(ctrl, m);
    // The segments hold computed coefficients and no pointers into ctrl, so the block can go now.
    if (ctrl != stack)
        mem::tmp_mem()->free(ctrl);
    return true;
}

} // namespace tarnel
