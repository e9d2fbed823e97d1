// Curves: lengths and queries by distance, Bezier and spline parts, closest points and the
// "CRV1" stream records.
#include "Core/math/Curve.h"
#include "Core/io/io_MemStream.h"
#include "MathTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace tarnel;
using test::AssertTrap;
using test::expect_near;

namespace {

// Builds streams byte by byte for the reader tests.
struct StreamBuilder {
    io::MemOutputStream out;
    void u32v(u32 v) { out.write_u32(v); }
    void f32v(float v) { out.write_f32(v); }
    void vec(const Vector3& v)
    {
        f32v(v.x);
        f32v(v.y);
        f32v(v.z);
    }
    // The curve signature and its part count.
    void curve(u32 parts)
    {
        u32v(Curve::TagCurve);
        u32v(parts);
    }
    // The head of a part record: the word ahead of it, its tag, bounding sphere and element count.
    void part(u32 word, u32 tag, const Vector3& center, float radius, u32 count)
    {
        u32v(word);
        u32v(tag);
        vec(center);
        f32v(radius);
        u32v(count);
    }
    // The null check covers a stream whose data() is null, so no iterator range is built from a
    // null pointer and the result is an empty vector.
    std::vector<u8> bytes() const
    {
        const u8* d = out.data();
        return d ? std::vector<u8>(d, d + out.size()) : std::vector<u8>();
    }
};

// Feeds the whole buffer to Curve::read and hands its verdict back. The curve passed in may be
// reused between calls, as the tests for refused streams do.
bool read_curve(Curve& c, const std::vector<u8>& bytes, u32* consumed = nullptr)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    const bool ok = c.read(&in);
    // The position is copied out whether or not the read succeeded, so a test can also check how
    // far a refused stream was consumed.
    if (consumed)
        *consumed = in.position();
    return ok;
}

// A polyline record of knots along +X, all with the given tangent and curvature.
std::vector<u8> polyline_record(u32 knots, const Vector3& tangent, const Vector3& curvature)
{
    // The count must be at least 1, because knots - 1 is unsigned and would wrap for 0. Four knots
    // lie at x = 0 to 3, which gives a sphere centred at 1.5 with radius 1.5.
    StreamBuilder b;
    b.curve(1);
    b.part(0, Curve::TagPolyline, Vector3(float(knots - 1) * 0.5f, 0, 0), float(knots - 1) * 0.5f, knots);
    // Each knot is ten floats in stream order: position, curvature, tangent, distance. The
    // curvature goes before the tangent although the parameters come the other way round. Knots
    // are 1 apart, so the index doubles as the distance.
    for (u32 i = 0; i < knots; ++i) {
        b.vec(Vector3(float(i), 0, 0));
        b.vec(curvature);
        b.vec(tangent);
        b.f32v(float(i));
    }
    return b.bytes();
}

} // namespace

TEST(Curve, linear_part_by_distance)
{
    Curve c;
    // The segments measure 3 and 4, so the knots store the running distances 0, 3 and 7.
    const Vector3 pts[] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    EXPECT_EQ(c.add_linear(pts, 3), 0);
    EXPECT_EQ(c.length(), 7.0f);
    const auto* part = static_cast<const Curve::LinearPart*>(c.part_at(0).part);
    EXPECT_EQ(part->knots()[1].distance, 3.0f);
    EXPECT_EQ(part->knots()[2].distance, 7.0f);

    // The outputs start at values that no correct answer gives, so one left unwritten fails the
    // checks below.
    i32 p = -2;
    u32 seg = 9;
    float frac = -1;
    // Distance 5 lies 2 past the knot at 3, on a segment 4 long: fraction 0.5, hence y = 2.
    EXPECT_EQ(c.position_at(5.0f, 0, &p, &seg, &frac), Vector3(3, 2, 0));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(seg, 1u);
    EXPECT_EQ(frac, 0.5f);
    // A distance a hair past a knot counts as the knot itself. The segment that ends there
    // answers, with fraction exactly 1, and not the next one with a tiny fraction.
    EXPECT_EQ(c.position_at(3.0000005f, 0, &p, &seg, &frac), Vector3(3, 0, 0));
    EXPECT_EQ(seg, 0u);
    EXPECT_EQ(frac, 1.0f);
    EXPECT_EQ(c.tangent_at(5.0f), Vector3(0, 1, 0));
    // The very end has no segment after it, so the tangent comes from the last one.
    EXPECT_EQ(c.tangent_at(7.0f), Vector3(0, 1, 0));
    // Three knots make segments 0 and 1. Index 2 is clamped to the last segment and does not read
    // past the knots.
    EXPECT_EQ(part->segment_point(2, 0.25f), part->segment_point(1, 0.25f));
    EXPECT_EQ(part->curvature_at(5.0f, nullptr), Vector3());
    // The 24 bytes are the tag (4), the sphere (16) and the count (4); each knot adds a position
    // and a distance, 16 bytes. The word ahead of a part record is not counted.
    EXPECT_EQ(part->stream_size(), 24u + 3 * 16u);
}

TEST(Curve, distances_wrap_around_and_parts_chain)
{
    Curve c;
    const Vector3 a[] = {{0, 0, 0}, {4, 0, 0}};
    const Vector3 b[] = {{4, 0, 0}, {4, 6, 0}};
    c.add_linear(a, 2);
    EXPECT_EQ(c.add_linear(b, 2), 1);
    EXPECT_EQ(c.part_at(1).start, 4.0f);
    EXPECT_EQ(c.length(), 10.0f);

    // With a total length of 10, 10.5 wraps to 0.5 and -0.5 to 9.5. The wrap costs some rounding,
    // hence the comparison with a tolerance.
    expect_near(c.position_at(10.5f), c.position_at(0.5f));
    expect_near(c.position_at(-0.5f), c.position_at(9.5f));
    // The full length itself is not wrapped to 0: it answers with the end of the curve, which here
    // differs from the start.
    EXPECT_EQ(c.position_at(10.0f), Vector3(4, 6, 0));
    float d = 10.5f;
    // find_part takes the distance by pointer and writes the wrapped value back, so d has to be
    // set again before each further call.
    EXPECT_EQ(c.find_part(&d, 0), 0);
    EXPECT_NEAR(d, 0.5f, 1e-6f);
    d = 4.0f;
    EXPECT_EQ(c.find_part(&d, 0), 0); // the end of the first part
    EXPECT_EQ(c.position_at(4.0f), Vector3(4, 0, 0));

    // A hint beyond the distance restarts at part 0.
    const Vector3 e[] = {{4, 6, 0}, {0, 6, 0}};
    const Vector3 f[] = {{0, 6, 0}, {0, 0, 0}};
    // The four parts now start at 0, 4, 10 and 14. Distance 5 lies before the start of part 3, so
    // the search from that hint falls back to the beginning and finds part 1.
    c.add_linear(e, 2);
    c.add_linear(f, 2);
    d = 5.0f;
    EXPECT_EQ(c.find_part(&d, 3), 1);
    d = 1.0f;
    // A hint equal to the part count is refused outright, although distance 1 does lie on part 0.
    EXPECT_EQ(c.find_part(&d, 4), -1); // hint past the last part

    Curve empty;
    i32 p = 0;
    EXPECT_EQ(empty.position_at(1.0f, 0, &p), Vector3());
    EXPECT_EQ(p, -1);
    EXPECT_EQ(empty.length(), 0.0f);
}

TEST(Curve, short_curves_clamp_and_empty_parts_stay_in_bounds)
{
    Curve one;
    const Vector3 p(2, 3, 4);
    // One point still makes a part, of length 0. There is no length to wrap by, so distances on
    // either side, -3 as well as 8, end up at 0 and answer with the point.
    EXPECT_EQ(one.add_bezier(&p, 1), 0);
    EXPECT_EQ(one.length(), 0.0f);
    float d = 5.0f;
    one.find_part(&d, 0);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(one.position_at(-3.0f), p);
    EXPECT_EQ(one.position_at(8.0f), p);

    Curve none;
    // Adding no points still appends a part and returns its index, unlike the curve without parts
    // above. Queries then reach a part without knots and must answer with zero vectors.
    EXPECT_EQ(none.add_linear(nullptr, 0), 0);
    EXPECT_EQ(none.length(), 0.0f);
    EXPECT_EQ(none.position_at(1.0f), Vector3());
    EXPECT_EQ(none.tangent_at(1.0f), Vector3());
    EXPECT_EQ(none.part_at(0).part->segment_point(3, 0.5f), Vector3());

    Curve single;
    single.add_linear(&p, 1);
    EXPECT_EQ(single.position_at(0.0f), p);
    // One knot has a position but no segment, so there is no direction to report and the tangent
    // is the zero vector.
    EXPECT_EQ(single.tangent_at(0.0f), Vector3());
    EXPECT_EQ(single.part_at(0).part->segment_point(0, 0.5f), p);
}

// A spline part built again in place for walking answers what a curve of that one part answers,
// whatever count the part held before; a part built the usual way keeps its bounding sphere.
TEST(Curve, a_spline_walked_in_place_answers_as_the_curve_of_it)
{
    struct Case {
        std::vector<Vector3> points;
        const char* what;
    };
    const Case cases[] = {
        {{{0, 0, 0}}, "one point"},
        {{{0, 0, 0}, {4, 1, -2}}, "two points"},
        {{{0, 0, 0}, {2, 3, 1}, {5, 1, 4}}, "three points"},
        {{{-1, 0.5f, 2}, {1.3f, 3, 1}, {4.7f, 1.2f, 4.1f}, {5, -1, 5}}, "four points"},
        {{{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 2, 0}}, "a repeated start"},
        {{{1, 1, 1}, {2, 2, 2}}, "two points again"},
    };
    // The fractions stay below 1, which keeps the distances clear of the curve's end. For the
    // single point the length is 0, so all six ask for distance 0.
    const float fractions[] = {0.0f, 0.001f, 0.25f, 0.5f, 0.7399f, 0.999f};
    // This part is shared by all cases on purpose. The point counts run 1, 2, 3, 4, 4, 2, so it
    // has to grow and then shrink, and segments left over from a larger case would show up in the
    // last one.
    Curve::SplinePart walked;
    for (const Case& c : cases) {
        Curve curve;
        ASSERT_EQ(curve.add_bezier(c.points.data(), u32(c.points.size())), 0) << c.what;
        ASSERT_TRUE(walked.set_points_for_walk(c.points.data(), u32(c.points.size()))) << c.what;
        EXPECT_EQ(walked.count(), curve.part_at(0).part->count()) << c.what;
        EXPECT_EQ(walked.length(), curve.length()) << c.what;
        for (float f : fractions) {
            const float along = f * curve.length();
            // The curve finds the part and then asks it, while the walked part is asked directly.
            // The single part starts at 0, so the same distance suits both.
            const Vector3 p = curve.position_at(along), q = walked.position_at(along, nullptr, nullptr);
            const Vector3 t = curve.tangent_at(along), u = walked.tangent_at(along, nullptr);
            // The comparison is exact, coordinate by coordinate: both ways of building must arrive
            // at the same floats, not merely close ones.
            EXPECT_EQ(p.x, q.x) << c.what << " " << f;
            EXPECT_EQ(p.y, q.y) << c.what << " " << f;
            EXPECT_EQ(p.z, q.z) << c.what << " " << f;
            EXPECT_EQ(t.x, u.x) << c.what << " " << f;
            EXPECT_EQ(t.y, u.y) << c.what << " " << f;
            EXPECT_EQ(t.z, u.z) << c.what << " " << f;
        }
        // The usual build still takes the sphere around the control points.
        Curve::SplinePart built;
        // The points given to a SplinePart lie on the curve, so two or three are accepted here,
        // whereas a BezierPart wants 3n + 1 control points.
        ASSERT_TRUE(built.set_control_points(c.points.data(), u32(c.points.size())));
        const core::Sphere sphere = built.bounding_sphere();
        // The relative slack covers rounding for large spheres. The absolute 1e-5 is needed for
        // the one-point case, where the radius is 0 and a relative slack vanishes.
        for (const Vector3& v : c.points)
            EXPECT_LE((v - sphere.center).length(), sphere.radius() * 1.0001f + 1e-5f) << c.what;
    }
}

TEST(Curve, bounding_sphere_of_points)
{
    const Vector3 one(1, 2, 3);
    core::Sphere s = core::bounding_sphere(&one, 1);
    EXPECT_EQ(s.center, one);
    EXPECT_EQ(s.radius(), 0.0f);
    const Vector3 two[] = {{0, 0, 0}, {2, 0, 0}};
    s = core::bounding_sphere(two, 2);
    EXPECT_EQ(s.center, Vector3(1, 0, 0));
    EXPECT_EQ(s.radius(), 1.0f);
    EXPECT_EQ(s.radius_sq(), 1.0f);
    // Null points give a sphere of radius 0 even when the count says 3.
    EXPECT_EQ(core::bounding_sphere(nullptr, 3).radius(), 0.0f);

    const Vector3 cloud[] = {{0, 0, 0}, {5, 1, -2}, {-3, 4, 1}, {2, -6, 3}, {1, 1, 7}, {-4, -4, -4}};
    // What is required is containment within a small relative slack. Nothing here asks for the
    // smallest possible sphere.
    s = core::bounding_sphere(cloud, 6);
    for (const Vector3& q : cloud)
        EXPECT_LE((q - s.center).length(), s.radius() * 1.0001f);
}

TEST(Curve, bezier_segments_and_straight_lengths)
{
    Curve::BezierPart bz;
    const Vector3 line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // Control points at even thirds make the cubic linear: c1 = 3 (1 - 0) = 3, c2 = 3 (2 - 2 + 0)
    // = 0 and c3 = 3 - 6 + 3 - 0 = 0.
    bz.set_control_points(line, 4);
    ASSERT_EQ(bz.count(), 1u);
    EXPECT_EQ(bz.segments()[0].c1, Vector3(3, 0, 0));
    EXPECT_EQ(bz.segments()[0].c2, Vector3());
    EXPECT_EQ(bz.segments()[0].c3, Vector3());
    EXPECT_EQ(bz.length(), 3.0f);
    u32 seg = 9;
    float frac = 0;
    EXPECT_EQ(bz.position_at(1.5f, &seg, &frac), Vector3(1.5f, 0, 0));
    EXPECT_EQ(frac, 0.5f);
    // The derivative of this segment is 3 along X; the tangent comes back scaled to unit length.
    expect_near(bz.tangent_at(1.0f, nullptr), Vector3(1, 0, 0));
    EXPECT_EQ(bz.curvature_at(1.0f, nullptr), Vector3());

    // Straight segments get their exact length whatever their parameterisation.
    const Vector3 eased[] = {{0, 0, 0}, {0, 0, 0}, {0, 4, 0}, {0, 4, 0}};
    bz.set_control_points(eased, 4);
    EXPECT_EQ(bz.length(), 4.0f);
    const Vector3 uneven[] = {{1, 1, 1}, {1.5f, 1.5f, 1.5f}, {4, 4, 4}, {5, 5, 5}};
    bz.set_control_points(uneven, 4);
    EXPECT_NEAR(bz.length(), 4.0f * std::sqrt(3.0f), 1e-5f);

    // Neighbouring segments share an end point, so n segments take 3n + 1 control points: seven
    // give two.
    const Vector3 seven[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    bz.set_control_points(seven, 7);
    ASSERT_EQ(bz.count(), 2u);
    EXPECT_EQ(bz.segments()[1].end, 6.0f);
    // Distance 3 is the joint of the two segments. As on linear parts, the earlier one answers,
    // with fraction 1.
    EXPECT_EQ(bz.position_at(3.0f, &seg, &frac), Vector3(3, 0, 0));
    EXPECT_EQ(seg, 0u);
    EXPECT_EQ(frac, 1.0f);

    // The trap records the failed assertion so that the test can go on. Five points leave 5 % 3 =
    // 2: the first four make a segment and the fifth is dropped.
    AssertTrap trap;
    bz.set_control_points(seven, 5);
    EXPECT_EQ(trap.last, "point_count % 3 == 1");
    EXPECT_EQ(bz.count(), 1u); // only the whole segment

    // A quarter circle's curvature vector points inwards with the radius as its length.
    const float k = 0.5522847f;
    const Vector3 arc[] = {{1, 0, 0}, {1, k, 0}, {k, 1, 0}, {0, 1, 0}};
    bz.set_control_points(arc, 4);
    // The arc is symmetric, so half its length is its middle, at 45 degrees. The centre is the
    // origin, which makes the inward direction (-0.7071, -0.7071, 0). The length gets a tolerance
    // because a cubic only approximates a circle.
    const Vector3 cv = bz.curvature_at(0.5f * bz.length(), nullptr);
    EXPECT_NEAR(cv.length(), 1.0f, 0.02f);
    EXPECT_LT(Vector3::dot(cv, Vector3(0.7071f, 0.7071f, 0)), -0.99f);
}

TEST(Curve, spline_through_points)
{
    Curve c;
    const Vector3 two[] = {{0, 0, 0}, {4, 0, 0}};
    c.add_bezier(two, 2);
    EXPECT_EQ(c.length(), 4.0f);
    EXPECT_EQ(c.position_at(2.0f), Vector3(2, 0, 0));
    // Within a segment the fraction is distance over length, here 0.25, and the two-point spline
    // eases at its ends: 3t² - 2t³ = 0.15625, times 4 is 0.625. Distance 1 is therefore not at x =
    // 1, while the middle is exact by symmetry.
    EXPECT_NEAR(c.position_at(1.0f).x, 0.625f, 1e-6f);

    Curve four;
    const Vector3 pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    four.add_bezier(pts, 4);
    // The part made by add_bezier is read as a BezierPart, whose segments join consecutive points:
    // four points, three segments.
    const auto* part = static_cast<const Curve::BezierPart*>(four.part_at(0).part);
    ASSERT_EQ(part->count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_NEAR(part->segments()[i].end, float(i + 1), 1e-6f);
    // Middle segment: inner control points 4/3 and 5/3 give c1 = 3 (4/3 - 1) = 1.
    EXPECT_NEAR(part->segments()[1].c1.x, 1.0f, 1e-6f);
    EXPECT_NEAR(part->segments()[1].position(1.0f / 3.0f).x, 1.0f + 1.0f / 3.0f, 1e-5f);
    // Evenly spaced points give evenly paced segments, including the first and last, so x equals
    // the distance, unlike in the two-point spline above.
    for (float d : {0.0f, 0.5f, 1.5f, 2.25f, 3.0f})
        EXPECT_NEAR(four.position_at(d).x, d, 1e-5f) << d;
    expect_near(four.tangent_at(1.5f), Vector3(1, 0, 0));
}

TEST(Curve, closest_point_table)
{
    Curve c;
    const Vector3 line[] = {{0, 0, 0}, {10, 0, 0}};
    c.add_linear(line, 2);
    struct Case {
        Vector3 point;
        float max_dist;
        float result;
        i32 part, segment;
        float fraction;
    };
    // A return of 0 is ambiguous: it is the answer for a point at the start of the curve and also
    // for one out of reach. The part index tells them apart, 0 against -1. The second case lies
    // exactly 3 away with max_dist 3; it still gets its distance 4, but the indices stay at -1.
    const Case cases[] = {
        {{4, 3, 0}, 5.0f, 4.0f, 0, 0, 0.4f},
        {{4, 3, 0}, 3.0f, 4.0f, -1, -1, -1.0f}, // found, but not closer than max_dist
        {{12, 1, 0}, 5.0f, 10.0f, 0, 0, 1.0f},  // beyond the end
        {{0, 0, 0}, 1.0f, 0.0f, 0, 0, 0.0f},
        {{100, 100, 0}, 1.0f, 0.0f, -1, -1, -1.0f}, // out of reach
    };
    for (const Case& k : cases) {
        i32 p = 7, s = 7;
        float f = 7;
        EXPECT_NEAR(c.closest_point(k.point, k.max_dist, 1.0f, 0, &p, &s, &f), k.result, 1e-5f);
        EXPECT_EQ(p, k.part);
        EXPECT_EQ(s, k.segment);
        EXPECT_NEAR(f, k.fraction, 1e-6f);
    }

    // Exactly at max_dist + radius from the sphere centre is out of reach.
    i32 p = 7;
    // The sphere around the line has centre (5, 0, 0) and radius 5, and the point is 6 = 1 + 5
    // away from that centre. The limit itself already counts as outside.
    EXPECT_EQ(c.closest_point(Vector3(5, 6, 0), 1.0f, 1.0f, 0, &p), 0.0f);
    EXPECT_EQ(p, -1);

    // Three parts; a start past the end searches from part 0, and a start at the last part still
    // finds an answer on part 0 as its neighbour.
    Curve three;
    const Vector3 a[] = {{0, 0, 0}, {10, 0, 0}};
    const Vector3 b[] = {{10, 0, 0}, {10, 10, 0}};
    const Vector3 d[] = {{10, 10, 0}, {0, 1, 0}};
    three.add_linear(a, 2);
    three.add_linear(b, 2);
    three.add_linear(d, 2);
    // Part 2 passes about 2.6 from the point, beyond max_dist 2, and part 1 is 7 away. Starting at
    // part 2, the answer 3 appears only if the search carries on from the last part to the first.
    for (u32 start : {5u, 2u}) {
        i32 part = -5, seg = -5;
        float frac = -5;
        EXPECT_NEAR(three.closest_point(Vector3(3, 0.2f, 0), 2.0f, 1.0f, start, &part, &seg, &frac), 3.0f, 1e-5f);
        EXPECT_EQ(part, 0) << start;
    }

    Curve empty;
    i32 ep = 7, es = 7;
    float ef = 7;
    EXPECT_EQ(empty.closest_point(Vector3(), 5.0f, 1.0f, 0, &ep, &es, &ef), 0.0f);
    EXPECT_EQ(ep, -1);
    EXPECT_EQ(es, -1);
    EXPECT_EQ(ef, -1.0f);

    // Bezier parts sample and refine.
    const Vector3 straight[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Curve ctrl;
    // The part is allocated on the heap and not deleted here once add_part has accepted it; the
    // tag goes in beside it, since the curve keeps one per part.
    auto* part = new Curve::BezierPart();
    part->set_control_points(straight, 4);
    ASSERT_TRUE(ctrl.add_part(part, Curve::TagBezier));
    i32 bp = -1, bs = -1;
    float bf = -1;
    // The exact answer is 1.2, at fraction 1.2 / 3 = 0.4. Refining from samples leaves a small
    // error, and 0.01 in the fraction is 0.03 in distance, which is why the two tolerances differ.
    EXPECT_NEAR(ctrl.closest_point(Vector3(1.2f, 1, 0), 3.0f, 1.0f, 0, &bp, &bs, &bf), 1.2f, 0.031f);
    EXPECT_EQ(bp, 0);
    EXPECT_NEAR(bf, 0.4f, 0.011f);
}

TEST(CurveStream, empty_and_foreign_records)
{
    Curve c;
    StreamBuilder b;
    b.curve(0);
    EXPECT_TRUE(read_curve(c, b.bytes()));
    EXPECT_EQ(c.part_count(), 0u);

    const std::vector<u8> foreign = {0x43, 0x52, 0x56, 0x32, 0, 0, 0, 0};
    u32 consumed = 0;
    EXPECT_FALSE(read_curve(c, foreign, &consumed));
    // Reading stops right after the four signature bytes, before the part count.
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(c.part_count(), 0u);
    // The tag values are pinned because they are part of the stored format: a changed value would
    // turn existing streams into foreign ones.
    EXPECT_EQ(Curve::TagCurve, 0x31565243u);
    EXPECT_EQ(Curve::TagLinear, 0x524E494Cu);
}

TEST(CurveStream, linear_record_layout_and_lengths_as_stored)
{
    StreamBuilder b;
    b.curve(2);
    for (int part = 0; part < 2; ++part) {
        // The sphere fits the segment from (0, 0, 0) to (3, 4, 0): its midpoint and half its
        // length of 5. The word differs per part so that a mix-up between parts would show in
        // stream_word.
        b.part(0xABCD0000u + u32(part), Curve::TagLinear, Vector3(1.5f, 2, 0), 2.5f, 2);
        b.vec(Vector3(0, 0, 0));
        b.f32v(0);
        b.vec(Vector3(3, 4, 0));
        b.f32v(part == 0 ? 5.0f : 8.0f); // the second part's stored length is not its geometry
    }
    const std::vector<u8> bytes = b.bytes();
    // A stream is 8 bytes of curve head, then for each part a 4-byte word and 56 bytes: 24 of head
    // and two knots of 16.
    EXPECT_EQ(bytes.size(), 8u + 2 * (4 + 56));
    Curve c;
    ASSERT_TRUE(read_curve(c, bytes));
    ASSERT_EQ(c.part_count(), 2u);
    EXPECT_EQ(c.part_at(0).stream_word, 0xABCD0000u);
    EXPECT_EQ(c.part_at(1).tag, Curve::TagLinear);
    EXPECT_EQ(c.part_at(1).start, 5.0f);
    // Both parts have a geometric length of 5, but the stored 8 counts for the second: 5 + 8 = 13.
    EXPECT_EQ(c.length(), 13.0f);
    EXPECT_EQ(c.position_at(2.5f), Vector3(1.5f, 2, 0));
    EXPECT_EQ(c.part_at(0).part->bounding_sphere().radius_sq(), 6.25f);
}

TEST(CurveStream, bezier_write_then_read_is_bit_exact)
{
    Curve src;
    const Vector3 pts[] = {{0, 0, 0}, {1, 2, 0.5f}, {3, 1, -1}, {4, 4, 2}, {7, 3, 1}};
    src.add_bezier(pts, 5);
    const Vector3 lin[] = {{7, 3, 1}, {9, 9, 9}, {-1, 0.1f, 3}};
    src.add_linear(lin, 3);

    io::MemOutputStream out;
    // Part::write starts at the part's tag. The curve signature, the part count and the word ahead
    // of each part have to be written by the caller, in this order.
    out.write_u32(Curve::TagCurve);
    out.write_u32(src.part_count());
    for (u32 i = 0; i < src.part_count(); ++i) {
        const Curve::Part* p = src.part_at(i).part;
        out.write_u32(p->stream_size());
        const u32 before = out.size();
        EXPECT_TRUE(p->write(&out));
        EXPECT_EQ(out.size() - before, p->stream_size());
    }
    Curve back;
    io::MemInputStream in(out.data(), out.size());
    ASSERT_TRUE(back.read(&in));
    ASSERT_EQ(back.part_count(), 2u);
    EXPECT_EQ(back.part_at(0).tag, Curve::TagBezier);
    EXPECT_EQ(back.part_at(0).stream_word, src.part_at(0).part->stream_size());

    const auto* a = static_cast<const Curve::BezierPart*>(src.part_at(0).part);
    // The dynamic cast proves that the tag in the stream led to the right class; a static cast
    // would hide a wrong one.
    const auto* r = dynamic_cast<const Curve::BezierPart*>(back.part_at(0).part);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count(), a->count());
    // Comparing bytes is stricter than comparing floats, since 0 and -0 are equal as floats but
    // differ in their bits.
    EXPECT_EQ(std::memcmp(r->segments(), a->segments(), sizeof(Curve::BezierPart::Segment) * a->count()), 0);
    const core::Sphere sa = a->bounding_sphere(), sr = r->bounding_sphere();
    EXPECT_EQ(std::memcmp(&sa, &sr, sizeof(sa)), 0);
    EXPECT_EQ(back.length(), src.length());

    // The rewritten stream is the same bytes.
    io::MemOutputStream again;
    again.write_u32(Curve::TagCurve);
    again.write_u32(back.part_count());
    for (u32 i = 0; i < back.part_count(); ++i) {
        // The word is written back as it was read and not computed again, which the byte
        // comparison below depends on.
        again.write_u32(back.part_at(i).stream_word);
        back.part_at(i).part->write(&again);
    }
    ASSERT_EQ(again.size(), out.size());
    EXPECT_EQ(std::memcmp(again.data(), out.data(), out.size()), 0);
}

TEST(CurveStream, polyline_blends_straight_runs_without_nan)
{
    Curve c;
    // Neighbouring knots carry equal tangents and curvatures, so the angle between them is 0, and
    // a blend that divides by its sine would give NaN. The tangents have length 2, yet tangent_at
    // must return a unit vector.
    ASSERT_TRUE(read_curve(c, polyline_record(4, Vector3(2, 0, 0), Vector3(0, 0.5f, 0))));
    EXPECT_EQ(c.length(), 3.0f);
    const Vector3 t = c.tangent_at(1.3f);
    EXPECT_EQ(t, Vector3(1, 0, 0));
    const auto* part = c.part_at(0).part;
    const Vector3 k = part->curvature_at(1.3f, nullptr);
    EXPECT_FALSE(std::isnan(k.x) || std::isnan(k.y) || std::isnan(k.z));
    EXPECT_NEAR(k.y, 0.5f, 1e-6f);
    expect_near(c.position_at(1.25f), Vector3(1.25f, 0, 0));
    EXPECT_NEAR(c.closest_point(Vector3(2.5f, 0.5f, 0), 2.0f, 1.0f, 0), 2.5f, 1e-5f);
}

TEST(CurveStream, rejects_counts_beyond_the_stream_and_unknown_parts)
{
    Curve c;
    // A part count no stream of this size can hold.
    StreamBuilder many;
    many.curve(0x7fffffffu);
    EXPECT_FALSE(read_curve(c, many.bytes()));
    EXPECT_EQ(c.part_count(), 0u);

    // An element count beyond the remaining bytes.
    std::vector<u8> truncated = polyline_record(4, Vector3(1, 0, 0), Vector3());
    // One missing byte cuts into the last float of the last knot. The whole curve is refused; the
    // three complete knots are not kept.
    truncated.resize(truncated.size() - 1);
    EXPECT_FALSE(read_curve(c, truncated));
    EXPECT_EQ(c.part_count(), 0u);
    StreamBuilder huge;
    huge.curve(1);
    // This count times an element size does not fit into 32 bits, so a size check done in u32
    // could wrap and let it through.
    huge.part(0, Curve::TagBezier, Vector3(), 1, 0xffffffffu);
    EXPECT_FALSE(read_curve(c, huge.bytes()));

    // An unknown tag after a good part: the record cannot be skipped, so the curve is refused.
    StreamBuilder unknown;
    unknown.curve(2);
    unknown.part(0, Curve::TagLinear, Vector3(), 0, 0);
    unknown.part(0, curve_fourcc("XXXX"), Vector3(), 0, 0);
    EXPECT_FALSE(read_curve(c, unknown.bytes()));
    // The first part was valid, but a refused curve keeps none of the parts read before the
    // failure.
    EXPECT_EQ(c.part_count(), 0u);

    // A record with no elements is a part of length 0.
    StreamBuilder zero;
    zero.curve(1);
    zero.part(0, Curve::TagLinear, Vector3(), 0, 0);
    EXPECT_TRUE(read_curve(c, zero.bytes()));
    EXPECT_EQ(c.length(), 0.0f);
}
