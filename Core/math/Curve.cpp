// Curve container, the bounding sphere of point sets, and the linear and polyline parts.
//
// Sections: bounding sphere; the curve's part table and distance lookups; linear part; polyline
// part. Closest-point queries live in CurveQuery.cpp, Bezier parts in CurveBezier.cpp, stream
// records in CurveStream.cpp.
#include "Core/math/Curve.h"
#include "Core/log/Log.h"
#include <new>

namespace tarnel {

// ---- Bounding sphere

namespace {

// One growth pass over the points from a start sphere; R is the precision the radius is kept in.
template <typename R>
void curve_grow_sphere(const Vector3* points, u32 count, Vector3& c, R& r)
{
    // A point outside the sphere yields the smallest sphere holding both the old sphere and that
    // point, so points already covered stay covered, up to rounding. The result depends on point
    // order. With centre 0, radius 5 and a point at 7 on one axis, the radius becomes 6 and the
    // centre moves to 1, spanning -5 to 7.
    for (u32 i = 0; i < count; ++i) {
        const Vector3 d = points[i] - c;
        const float s = d.length_sq();
        if ((double)s > (double)r * (double)r) {
            const float dist = Mathf::sqrt(s);
            r = (r + (R)dist) * (R)0.5;
            // Uses the radius just enlarged, so the update of r must come first. The division by
            // dist below cannot be by zero, because this branch needs a squared distance above r
            // squared.
            const float shift = dist - (float)r;
            c = c + d * (shift / dist);
        }
    }
}

} // namespace

// Finds the extreme points on each axis, starts two candidate spheres from one pair of them, grows
// both over all points and returns the smaller. The result encloses the points but is not
// guaranteed to be the minimal sphere. A null pointer or a zero count gives a sphere of radius 0.
core::Sphere core::bounding_sphere(const Vector3* points, u32 count)
{
    if (!points || count == 0)
        return Sphere();
    const Vector3* lo_pt[3] = {points, points, points};
    const Vector3* hi_pt[3] = {points, points, points};
    for (u32 i = 0; i < count; ++i) {
        // Reads the point as three consecutive floats, so Vector3 must keep x, y and z adjacent
        // and in that order.
        const float* p = &points[i].x;
        for (int a = 0; a < 3; ++a) {
            // Both extremes begin at the first point, so no value can be below the minimum and
            // above the maximum at once; the else loses nothing.
            if (p[a] < (&lo_pt[a]->x)[a])
                lo_pt[a] = &points[i];
            else if (p[a] > (&hi_pt[a]->x)[a])
                hi_pt[a] = &points[i];
        }
    }
    Vector3 lo = *lo_pt[0], hi = *hi_pt[0];
    if (hi_pt[1]->y - lo_pt[1]->y > hi.x - lo.x) {
        lo = *lo_pt[1];
        hi = *hi_pt[1];
    }
    if (hi_pt[2]->z - lo_pt[2]->z > hi.y - lo.y) {
        lo = *lo_pt[2];
        hi = *hi_pt[2];
    }
    const Vector3 diag = hi - lo;
    const Vector3 centre0 = lo + diag * 0.5f;

    Vector3 ca = centre0;
    // The first candidate has the chosen pair as its diameter and keeps its radius in double while
    // growing.
    double ra = (double)(diag * 0.5f).length();
    curve_grow_sphere(points, count, ca, ra);

    Vector3 cb = centre0;
    // The second candidate shares the centre but starts from the pair's largest axis extent, in
    // float. For a pair 10 apart along x only, this start is 10 where the first is 5. A different
    // start radius moves the centre differently during growth.
    float rb = Mathf::max(Mathf::max(diag.x, diag.y), diag.z);
    curve_grow_sphere(points, count, cb, rb);

    if ((double)rb < ra)
        return Sphere(cb, rb);
    return Sphere(ca, (float)ra);
}

// ---- Curve

Curve::Curve() : _parts(mem::tmp_mem()) {}

// The entries hold raw owning pointers, so the parts are deleted before the buffer that lists them
// is released.
Curve::~Curve()
{
    clear();
    _parts.free_buffer();
}

void Curve::clear()
{
    for (PartEntry& e : _parts)
        delete e.part;
    _parts.clear();
}

// Returns the new part's index, or -1 on failure. A zero count still adds a part, one with no
// knots and length 0.
i32 Curve::add_linear(const Vector3* points, u32 count)
{
    LinearPart* part = new (std::nothrow) LinearPart();
    if (!part)
        return -1;
    if (!part->set_points(points, count)) {
        delete part;
        return -1;
    }
    // From here add_part owns the part and deletes it if the table cannot take it, so deleting it
    // again on this path would be a double free.
    return add_part(part, TagLinear) ? i32(_parts.count()) - 1 : -1;
}

i32 Curve::add_bezier(const Vector3* points, u32 count)
{
    SplinePart* part = new (std::nothrow) SplinePart();
    if (!part)
        return -1;
    // Until add_part is called the part belongs to this function, which is why a rejected set of
    // control points is deleted here.
    if (!part->set_control_points(points, count)) {
        delete part;
        return -1;
    }
    return add_part(part, TagBezier) ? i32(_parts.count()) - 1 : -1;
}

// Takes ownership of part whatever the outcome: it is stored in the table or deleted. A null part
// is refused.
bool Curve::add_part(Part* part, u32 tag)
{
    if (!part)
        return false;
    PartEntry entry;
    entry.part = part;
    entry.tag = tag;
    const u32 n = _parts.count();
    if (n > 0) {
        const PartEntry& last = _parts[n - 1];
        // Each start is the running total of the lengths before it: parts of length 4 and 6 start
        // at 0 and 4. It is computed once, on adding, so a part must have its final length by
        // then.
        entry.start = last.start + last.part->length();
    }
    if (_parts.push_back(entry, 8) < 0) {
        delete part;
        return false;
    }
    return true;
}

float Curve::length() const
{
    const u32 n = _parts.count();
    if (n == 0)
        return 0.0f;
    const PartEntry& last = _parts[n - 1];
    return last.start + last.part->length();
}

// Maps a distance along the whole curve to a part index, or -1 for a null pos, an empty curve or a
// start beyond the table. It also writes the wrapped or clamped distance back through pos; callers
// rely on that when they subtract the part's start. The start argument is a search hint, useful
// when successive queries move forward.
i32 Curve::find_part(float* pos, u32 start) const
{
    TARNEL_ASSERT(pos);
    if (!pos)
        return -1;
    const u32 n = _parts.count();
    if (n == 0) {
        log::warning("Curve", "There are no parts in curve\n");
        return -1;
    }
    if (start >= n) {
        log::warning("Curve", "Trying to start search from part that dont exist\n");
        return -1;
    }
    const float total = length();
    float d = *pos;
    // A curve with real length is treated as a loop through wrap. A near-zero total is no usable
    // period, so the distance is clamped instead.
    if (total > 1e-6f)
        d = Mathf::wrap(d, 0.0f, total);
    else
        d = Mathf::clamp_eps(d, 0.0f, total, 1e-6f);
    *pos = d;
    // The scan only moves forward, so a hint at or past the distance falls back to part 0. A
    // distance on a joint thus gets the earlier part with any valid hint: with lengths 4 and 6,
    // distance 4 and hint 1, the scan restarts at 0 and stops there, as 4 is not above 4.
    if (d - _parts[start].start < 1e-6f)
        start = 0;
    u32 i = start;
    // Streamed lengths are not trusted to add up: never scan past the last part.
    while (i + 1 < n && d > _parts[i].start + _parts[i].part->length())
        ++i;
    return i32(i);
}

// Resolves the part first, then asks it with a distance relative to its own start. When no part is
// found, part receives -1, while segment and fraction are left unwritten.
Vector3 Curve::position_at(float distance, u32 start, i32* part, u32* segment, float* fraction) const
{
    Vector3 result;
    const i32 i = find_part(&distance, start);
    if (i >= 0) {
        const PartEntry& e = _parts[u32(i)];
        // distance was adjusted in place by find_part, so this subtraction uses the wrapped value,
        // not the caller's.
        result = e.part->position_at(distance - e.start, segment, fraction);
    }
    if (part)
        *part = i;
    return result;
}

Vector3 Curve::tangent_at(float distance, u32 start, i32* part, u32* segment) const
{
    Vector3 result;
    const i32 i = find_part(&distance, start);
    if (i >= 0) {
        const PartEntry& e = _parts[u32(i)];
        result = e.part->tangent_at(distance - e.start, segment);
    }
    if (part)
        *part = i;
    return result;
}

// ---- Knot parts (shared by the linear and polyline parts)

namespace {

// The knot that starts the segment holding distance d: a distance within 1e-6 after a knot still
// belongs to the segment that ends there.
template <typename K>
u32 curve_knot_index(const K* knots, u32 count, float d)
{
    if (count == 0)
        return 0;
    // The end of the part gives the last knot, which starts no segment; callers must handle count
    // - 1 before reading the next knot. This test also ensures the loop below stops in range.
    if (d >= knots[count - 1].distance)
        return count - 1;
    u32 index = 0;
    while (d - knots[index].distance > 1e-6f) {
        ++index;
        TARNEL_ASSERT(index < count);
        if (index >= count)
            return count - 1;
    }
    // The loop stops at the first knot not more than 1e-6 below d, so the segment begins one knot
    // earlier. With knots at 0, 2 and 5, distance 3 gives 1, distance 2 gives 0 and distance 5
    // gives 2.
    return index ? index - 1 : 0;
}

// Knot distances are cumulative, so the last one is the length; a single knot at 0 gives 0.
template <typename K>
float curve_knot_length(const K* knots, u32 count)
{
    if (count == 0) {
        log::warning("Curve", "There are no points in this part\n");
        return 0.0f;
    }
    return knots[count - 1].distance;
}

// Interpolates along the straight chord between two knots. With knots at 0, 2 and 5, distance 3
// reports segment 1 and fraction 1/3, while distance 5 reports segment 2 and fraction 1.
// curve_knot_segment_point accepts such a pair and returns the same point.
template <typename K>
Vector3 curve_knot_position(const K* knots, u32 count, float len, float d, u32* segment, float* fraction)
{
    if (count == 0) {
        if (segment)
            *segment = 0;
        if (fraction)
            *fraction = 0.0f;
        return Vector3();
    }
    d = Mathf::clamp_eps(d, 0.0f, len, 1e-6f);
    const u32 i = curve_knot_index(knots, count, d);
    float f = 0.0f;
    Vector3 result;
    if (i + 1 < count) {
        const K& a = knots[i];
        const K& b = knots[i + 1];
        const Vector3 chord = b.position - a.position;
        const float segment_len = chord.length();
        TARNEL_ASSERT(segment_len > Mathf::Epsilon);
        const float local = d - a.distance;
        // Near either end the knot's own position is returned, so joints are exact and free of
        // rounding. The second test also catches a local distance beyond the chord, keeping the
        // fraction at or below 1.
        if (Mathf::abs(local) < 1e-6f) {
            result = a.position;
        } else if (segment_len - local < 1e-6f) {
            result = b.position;
            f = 1.0f;
        } else {
            f = local / segment_len;
            result = a.position + chord * f;
        }
    } else {
        result = knots[count - 1].position;
        f = 1.0f;
    }
    if (segment)
        *segment = i;
    if (fraction)
        *fraction = f;
    return result;
}

template <typename K>
Vector3 curve_knot_segment_point(const K* knots, u32 count, u32 index, float t, const char* channel)
{
    t = Mathf::clamp_eps(t, 0.0f, 1.0f, 1e-6f);
    if (count == 0) {
        log::warning(channel, "there are no segments in this part\n");
        return Vector3();
    }
    if (index >= count) {
        log::warning(channel, "requested invalid segment\n");
        index = count - 1;
    }
    if (count == 1)
        return knots[0].position;
    // The last knot has no segment after it, so its index means the segment that ends there.
    // Fraction 1 gives the last knot itself, matching what curve_knot_position reports at the end.
    if (index == count - 1) {
        const Vector3& a = knots[index - 1].position;
        const Vector3& b = knots[index].position;
        return b + (a - b) * (1.0f - t);
    }
    const Vector3& a = knots[index].position;
    const Vector3& b = knots[index + 1].position;
    return a + (b - a) * t;
}

// Projects p onto each segment and keeps the nearest result, returning its distance along the
// part. For knots at x = 0 and x = 10 and p = (3, 4, 0), the projection is t = 3, the squared
// distance 16, the fraction 0.3 and the return value 3.
template <typename K>
float curve_knot_closest(const K* knots, u32 count, const Vector3& p, bool polyline, float* dist_sq, i32* segment,
                         float* fraction)
{
    if (count == 0) {
        // Nothing to measure: a squared distance no search radius accepts.
        if (dist_sq)
            *dist_sq = 3.0e38f;
        if (segment)
            *segment = 0;
        if (fraction)
            *fraction = 0.0f;
        return 0.0f;
    }
    // Seeding with the first knot gives a valid answer even for a single knot or when every
    // segment is skipped.
    float best = (p - knots[0].position).length_sq();
    u32 best_segment = 0;
    float best_t = 0.0f, best_len = 0.0f;
    for (u32 i = 0; i + 1 < count; ++i) {
        // Taken from the stored distances, not the chord, so that t can be added to a knot's
        // distance for the return value.
        const float segment_length = knots[i + 1].distance - knots[i].distance;
        if (polyline)
            TARNEL_ASSERT(segment_length > Mathf::Epsilon);
        // A segment without length adds no point its knots do not already offer.
        if (!(segment_length > Mathf::Epsilon))
            continue;
        const Vector3 dir = (knots[i + 1].position - knots[i].position) / segment_length;
        float t = Vector3::dot(p - knots[i].position, dir);
        t = Mathf::clamp_eps(t, 0.0f, segment_length, 1e-6f);
        const Vector3 q = knots[i].position + dir * t;
        const float s = (p - q).length_sq();
        // The strict comparison keeps the earliest segment on a tie, so a nearest point on a
        // shared knot is reported as the end of the segment before it.
        if (s < best) {
            best = s;
            best_segment = i;
            best_t = t;
            best_len = segment_length;
        }
    }
    if (dist_sq)
        *dist_sq = best;
    if (segment)
        *segment = i32(best_segment);
    if (fraction)
        *fraction = best_len > 0.0f ? best_t / best_len : 0.0f;
    return knots[best_segment].distance + best_t;
}

} // namespace

// ---- Linear part

bool Curve::LinearPart::set_points(const Vector3* point, u32 count)
{
    if (count == 0)
        return true;
    TARNEL_ASSERT(point);
    if (!point)
        return true;
    _knot.allocate(count);
    Knot* k = _knot.begin();
    if (!k)
        return true;
    k[0].position = point[0];
    k[0].distance = 0.0f;
    for (u32 i = 1; i < count; ++i) {
        k[i].position = point[i];
        // Distances accumulate chord lengths from 0: points at x = 0, 3 and 7 get 0, 3 and 7. A
        // repeated point gets the same distance as its predecessor.
        k[i].distance = k[i - 1].distance + (point[i] - point[i - 1]).length();
    }
    _sphere = core::bounding_sphere(point, count);
    return true;
}

u32 Curve::LinearPart::knot_index(float distance) const
{
    return curve_knot_index(knots(), count(), distance);
}

float Curve::LinearPart::length() const
{
    return curve_knot_length(knots(), count());
}

Vector3 Curve::LinearPart::segment_point(u32 index, float t) const
{
    return curve_knot_segment_point(knots(), count(), index, t, "Curve::LinearPart");
}

Vector3 Curve::LinearPart::position_at(float distance, u32* segment, float* fraction) const
{
    // The length is read from the last knot directly, as length() would log a warning for an empty
    // part.
    return curve_knot_position(knots(), count(), count() ? knots()[count() - 1].distance : 0.0f, distance, segment,
                               fraction);
}

// The tangent is constant along a segment and jumps at a knot. Exactly on an inner knot it is the
// direction of the segment arriving there, following knot_index. Fewer than two knots have no
// direction and give a default vector.
Vector3 Curve::LinearPart::tangent_at(float distance, u32* segment) const
{
    const u32 n = count();
    if (n < 2) {
        if (segment)
            *segment = 0;
        return Vector3();
    }
    const Knot* k = knots();
    distance = Mathf::clamp_eps(distance, 0.0f, k[n - 1].distance, 1e-6f);
    u32 i = knot_index(distance);
    // At the very end knot_index returns the last knot; stepping back uses the final segment and
    // keeps k[i + 1] in range.
    if (i == n - 1)
        --i;
    if (segment)
        *segment = i;
    return Vector3::normalized(k[i + 1].position - k[i].position);
}

// Straight segments have no curvature, so the distance only matters for the reported segment.
Vector3 Curve::LinearPart::curvature_at(float distance, u32* segment) const
{
    if (segment) {
        const u32 n = count();
        distance = Mathf::clamp_eps(distance, 0.0f, n ? knots()[n - 1].distance : 0.0f, 1e-6f);
        *segment = knot_index(distance);
    }
    return Vector3();
}

float Curve::LinearPart::closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                                       float* fraction) const
{
    (void)subd_rate;
    return curve_knot_closest(knots(), count(), point, false, dist_sq, segment, fraction);
}

void Curve::LinearPart::dump(const char* label) const
{
    log::print("\t%s\n\tlinear part{\n", label ? label : "");
    for (u32 i = 0; i < count(); ++i)
        knots()[i].position.print("\t\t");
    log::print("\t\tlength = %.3f\n", (double)(count() ? knots()[count() - 1].distance : 0.0f));
    _sphere.center.print("\t\tBounding Sphere center: ");
    log::print("\t\tBounding Sphere radius: %.3f\n", (double)_sphere.radius());
    log::print("\t}\n");
}

// ---- Polyline part

u32 Curve::PolylinePart::knot_index(float distance) const
{
    return curve_knot_index(knots(), count(), distance);
}

float Curve::PolylinePart::length() const
{
    return curve_knot_length(knots(), count());
}

Vector3 Curve::PolylinePart::segment_point(u32 index, float t) const
{
    return curve_knot_segment_point(knots(), count(), index, t, "Curve::PolylinePart");
}

Vector3 Curve::PolylinePart::position_at(float distance, u32* segment, float* fraction) const
{
    return curve_knot_position(knots(), count(), count() ? knots()[count() - 1].distance : 0.0f, distance, segment,
                               fraction);
}

// Shared interpolation for tangents and curvatures, chosen by the flag. The angle is measured
// between unit copies, but the spherical weights are applied to the stored vectors, so their
// lengths are blended too.
Vector3 Curve::PolylinePart::blend(float distance, u32* segment, bool tangents) const
{
    const u32 n = count();
    if (n == 0) {
        if (segment)
            *segment = 0;
        return Vector3();
    }
    const Knot* k = knots();
    distance = Mathf::clamp_eps(distance, 0.0f, k[n - 1].distance, 1e-6f);
    const u32 i = knot_index(distance);
    if (segment)
        *segment = i;
    const Knot& a = k[i];
    // On a knot the stored vector is returned unblended. The last knot must also leave here, since
    // there is no next knot to read.
    if (Mathf::abs(a.distance - distance) < 1e-6f || i + 1 >= n)
        return tangents ? a.tangent : a.curvature;
    const Knot& b = k[i + 1];
    const float chord = (b.position - a.position).length();
    const float u = chord > Mathf::Epsilon ? (distance - a.distance) / chord : 0.0f;
    const Vector3& va = tangents ? a.tangent : a.curvature;
    const Vector3& vb = tangents ? b.tangent : b.curvature;
    Vector3 ta = va, tb = vb;
    // A near-zero vector, such as the curvature of a straight stretch, is left undivided. The dot
    // product is then about 0, the angle about 90 degrees, and the other vector simply fades in or
    // out.
    if (ta.length_sq() > 1e-12f)
        ta = ta / Mathf::sqrt(ta.length_sq());
    if (tb.length_sq() > 1e-12f)
        tb = tb / Mathf::sqrt(tb.length_sq());
    float c = Vector3::dot(ta, tb);
    // Rounding can push the dot product of unit vectors slightly outside [-1, 1], where acos has
    // no result.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const float theta = Mathf::acos(c);
    const float s = Mathf::sin(theta);
    // Parallel (a straight run) or opposite vectors have no spherical weights: blend linearly.
    if (Mathf::abs(s) < 1e-6f)
        return va * (1.0f - u) + vb * u;
    // For perpendicular unit vectors at u = 0.5 both weights are about 0.707, so the result keeps
    // unit length where a linear blend would shrink to 0.707.
    return va * (Mathf::sin((1.0f - u) * theta) / s) + vb * (Mathf::sin(u * theta) / s);
}

Vector3 Curve::PolylinePart::tangent_at(float distance, u32* segment) const
{
    Vector3 r = blend(distance, segment, true);
    // The linear fallback and stored tangents of other lengths can yield a non-unit vector, so it
    // is rescaled here. Opposite tangents can cancel midway; that near-zero result is returned as
    // it is.
    if (r.length_sq() > 1e-12f)
        r = r / Mathf::sqrt(r.length_sq());
    return r;
}

Vector3 Curve::PolylinePart::curvature_at(float distance, u32* segment) const
{
    return blend(distance, segment, false);
}

float Curve::PolylinePart::closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                                         float* fraction) const
{
    (void)subd_rate;
    // A polyline is expected to have knots before it is queried.
    TARNEL_ASSERT(_knot.count());
    return curve_knot_closest(knots(), count(), point, true, dist_sq, segment, fraction);
}

// Curvature is printed as a magnitude only, and the tangents are not printed. A null label prints
// as empty.
void Curve::PolylinePart::dump(const char* label) const
{
    log::print("\t%s\n\tpolyline part{\n", label ? label : "");
    for (u32 i = 0; i < count(); ++i) {
        const Knot& k = knots()[i];
        log::print("%s\n\t\tpos = { %.2f %.2f %.2f }; crv = %.2f; len = %.2f\n", "\t\t", (double)k.position.x,
                   (double)k.position.y, (double)k.position.z, (double)k.curvature.length(), (double)k.distance);
    }
    log::print("\t\tlength = %.3f\n", (double)(count() ? knots()[count() - 1].distance : 0.0f));
    _sphere.center.print("\t\tBounding Sphere center: ");
    log::print("\t\tBounding Sphere radius: %.3f\n", (double)_sphere.radius());
    log::print("\t}\n");
}

} // namespace tarnel
