// Bounding volumes and the view frustum.
#include "Core/math/AABB.h"
#include "Core/math/Frustum.h"
#include "MathTestSupport.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;
using test::AssertTrap;

namespace {

// A camera at (1, 2, 3) looking along +Z, 90° by 90°, near 1, far 100.
Frustum make_camera_frustum()
{
    Frustum::BuildDesc d;
    d.position = Vector3(1, 2, 3);
    d.up = Vector3(0, 1, 0);
    d.right = Vector3(1, 0, 0);
    // The order of the operands matters: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1), while swapping
    // them would turn the camera to face -Z and upset the expected answers below.
    d.forward = Vector3::cross(d.right, d.up);
    d.near_dist = 1.0f;
    d.far_dist = 100.0f;
    // With 90° on both axes, the view's half-width equals the depth. At z = 53 the depth is 50, so
    // the side planes pass through x = -49 and x = 51, and the bottom and top ones through y = -48
    // and y = 52. The tables below take their coordinates from this.
    d.h_fov = d.v_fov = 0.5f * Mathf::Pi;
    Frustum f;
    f.build_planes(d);
    return f;
}

} // namespace

TEST(AABB, corners_tolerate_epsilon_and_merge_is_a_union)
{
    // The trap must be in place before the boxes are built, because it counts the assertions their
    // constructors fail and keeps the text of the last one.
    AssertTrap trap;
    // The two inverted boxes bracket the tolerance: an x extent of -5e-7 is accepted and -2e-6 is
    // not.
    AABB ok(0, 0, 0, -5e-7f, 1, 1);
    EXPECT_EQ(trap.count, 0);
    AABB bad(0, 0, 0, -2e-6f, 1, 1);
    EXPECT_EQ(trap.count, 1);
    EXPECT_EQ(trap.last, "max_pt.x - min_pt.x > -Mathf::Epsilon");

    AABB a(0, 0, 0, 1, 1, 1), b(-1, 0.5f, 0, 0.5f, 3, 2);
    AABB self = a;
    self.merge(a);
    EXPECT_EQ(self.min_pt, a.min_pt);
    EXPECT_EQ(self.max_pt, a.max_pt);
    AABB ab = a, ba = b;
    // Both merges start from copies, so a and b stay unchanged and the two orders can be compared.
    ab.merge(b);
    ba.merge(a);
    EXPECT_EQ(ab.min_pt, Vector3(-1, 0, 0));
    EXPECT_EQ(ab.max_pt, Vector3(1, 3, 2));
    EXPECT_EQ(ab.min_pt, ba.min_pt);
    EXPECT_EQ(ab.max_pt, ba.max_pt);

    const AABB p = AABB::from_center_extents(Vector3(1, 2, 3), Vector3());
    EXPECT_EQ(p.min_pt, Vector3(1, 2, 3));
    EXPECT_EQ(p.max_pt, Vector3(1, 2, 3));
    EXPECT_EQ(a.center(), Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(b.half_extents(), Vector3(0.75f, 1.25f, 1.0f));
}

TEST(AABB, transformed_box_encloses_the_moved_corners)
{
    const AABB box(-1, -2, -3, 1, 2, 3);
    // A quarter turn about z swaps the x and y half extents, (1, 2, 3) becoming (2, 1, 3). Moving
    // by 10 in x then gives x from 8 to 12 and y from -1 to 1. The box is centred on the origin,
    // so the direction of the turn does not affect the result.
    Matrix4 m = Matrix4::rotation_z(0.5f * Mathf::Pi);
    m.set_position(10, 0, 0);
    AABB out;
    AABB::transformed(box, m, out);
    EXPECT_NEAR(out.min_pt.x, 8.0f, 1e-5f);
    EXPECT_NEAR(out.max_pt.x, 12.0f, 1e-5f);
    EXPECT_NEAR(out.min_pt.y, -1.0f, 1e-5f);
    EXPECT_NEAR(out.max_pt.z, 3.0f, 1e-5f);
}

TEST(Plane, passes_through_its_point)
{
    const Vector3 p(3, -4, 7);
    // The normal passed in is deliberately not of unit length. Unless it is normalised, stepping 2
    // along it would not give a distance of 2.
    const Plane pl = Plane::from_point_normal(p, Vector3(0, 2, 2));
    EXPECT_NEAR(pl.distance(p), 0.0f, 1e-5f);
    EXPECT_NEAR(pl.normal.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(pl.distance(p + pl.normal * 2.0f), 2.0f, 1e-5f);
    EXPECT_EQ(Plane::from_point_normal(Vector3(), Vector3(0, 0, 1)).d, 0.0f);
}

TEST(Frustum, classifies_spheres_on_one_camera)
{
    const Frustum f = make_camera_frustum();
    EXPECT_TRUE(f.built);
    struct Case {
        Vector3 centre;
        float radius;
        int expected;
        const char* what;
    };
    // Results are 0 for outside, 1 for wholly inside and 2 for crossing. The far plane is at z =
    // 103, so radius 1 at z = 104.5 is 1.5 beyond it and outside, while at z = 103.5 it crosses.
    // The sphere centred on the camera gives 2 because a side plane through the apex decides
    // before the near plane, which is 1 ahead and would reject radius 0.5.
    const Case cases[] = {
        {{1, 2, 53}, 1.0f, 1, "straight ahead"},           {{1, 2, -10}, 1.0f, 0, "behind the camera"},
        {{1, 2, 300}, 1.0f, 0, "beyond the far distance"}, {{1, 2, 104.5f}, 1.0f, 0, "just past the far plane"},
        {{1, 2, 103.5f}, 1.0f, 2, "across the far plane"}, {{-49, 2, 53}, 2.0f, 2, "on the left plane"},
        {{51, 2, 53}, 2.0f, 2, "on the right plane"},      {{1, 52, 53}, 2.0f, 2, "on the top plane"},
        {{-60, 2, 53}, 1.0f, 0, "left of the view"},       {{1, 2, 3.5f}, 1.0f, 2, "around the near plane"},
        {{1, 2, 3}, 0.5f, 2, "centred on the camera"},     {{1, 2, 3}, 0.0f, 0, "a point at the apex"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.intersects_sphere(core::Sphere(c.centre, c.radius)), c.expected) << c.what;

    // At the apex the cone accepts even a tiny positive radius but refuses zero, so the comparison
    // there is strict.
    EXPECT_TRUE(f.cone_overlaps_sphere(core::Sphere(Vector3(1, 2, 3), 1e-3f)));
    EXPECT_FALSE(f.cone_overlaps_sphere(core::Sphere(Vector3(1, 2, 3), 0.0f)));
    EXPECT_EQ(f.contains_point(core::Sphere(Vector3(1, 2, 53), 1.0f)), 1);
    EXPECT_EQ(f.contains_point(core::Sphere(Vector3(1, 2, -10), 1.0f)), 0);
    EXPECT_EQ(f.eye_position(), Vector3(1, 2, 3));
}

// The scene's test looks at every plane; the ordered test answers at the first plane that
// decides, so a sphere straddling the left plane and wholly below the bottom one is "intersecting"
// to it and outside to the scene's test.
TEST(Frustum, scene_test_rejects_a_sphere_outside_a_later_plane)
{
    const Frustum f = make_camera_frustum();
    struct Case {
        Vector3 centre;
        float radius;
        int ordered;
        int every_plane;
        const char* what;
    };
    // The offset of 1.6 is chosen for planes tilted at 45°: y = -49.6 is 1.6 below the bottom
    // plane's y = -48, a perpendicular distance of 1.6 / √2, about 1.13. That just exceeds the
    // radius of 1, so the sphere is fully outside that plane while its centre lies on the left
    // one.
    const Case cases[] = {
        {{-49, -49.6f, 53}, 1.0f, 2, 0, "on the left plane, below the bottom one"},
        {{-49, 53.6f, 53}, 1.0f, 2, 0, "on the left plane, above the top one"},
        {{51, -49.6f, 53}, 1.0f, 2, 0, "on the right plane, below the bottom one"},
        {{-49, -48, 53}, 1.0f, 2, 2, "on the left and the bottom planes"},
        {{-49, 2, 53}, 2.0f, 2, 2, "on the left plane only"},
        {{1, 2, 53}, 1.0f, 1, 1, "straight ahead"},
        {{-60, 2, 53}, 1.0f, 0, 0, "left of the view"},
        {{1, 2, 104.5f}, 1.0f, 0, 0, "just past the far plane"},
        {{1, 2, 3}, 0.0f, 0, 0, "a point at the apex"},
    };
    for (const Case& c : cases) {
        const core::Sphere s(c.centre, c.radius);
        EXPECT_EQ(f.intersects_sphere(s), c.ordered) << c.what;
        EXPECT_EQ(f.test_sphere(s), c.every_plane) << c.what;
    }
}

// The sphere tests look at the planes before the cone; their answers stay those of the cone
// first, then the planes in order (or every plane), on spheres all around the camera, on the
// planes and at the cone's edge.
TEST(Frustum, sphere_answers_do_not_depend_on_testing_the_cone_last)
{
    const Frustum f = make_camera_frustum();
    // Reference version of both sphere tests, written out plainly so the results can be compared.
    // The flag selects between stopping at the first deciding plane and visiting all of them.
    auto cone_first = [&f](const core::Sphere& s, bool every_plane) {
        if (!f.cone_overlaps_sphere(s))
            return 0;
        int result = 1;
        for (const Vector4& p : f.planes) {
            // Plane normals point into the view, so a negative distance means the centre is on the
            // outer side.
            const float d = p.x * s.center.x + p.y * s.center.y + p.z * s.center.z + p.w;
            // Both comparisons are strict, so a sphere that exactly touches a plane, from either
            // side, neither crosses it nor is rejected by it.
            if (s.radius() > Mathf::abs(d)) {
                if (!every_plane)
                    return 2;
                // Crossing is only provisional here, since a later plane may still reject the
                // sphere and return 0.
                result = 2;
            } else if (d < -s.radius()) {
                return 0;
            }
        }
        return result;
    };
    struct Case {
        u32 seed;
        float spread;
        float max_radius;
    };
    // The spreads and radii vary the kind of sphere: 150 reaches behind the camera and past the
    // far plane, 110 allows large spheres, and 5 crowds small ones around the apex and near plane.
    const Case cases[] = {{1, 150.0f, 20.0f}, {2, 60.0f, 2.0f}, {3, 110.0f, 60.0f}, {4, 5.0f, 0.5f}};
    for (const Case& c : cases) {
        // The generator advances this copy, so each row repeats the same sequence on every run and
        // a failure can be reproduced from its seed and index.
        u32 seed = c.seed;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the quotient is
            // at least 0 and strictly below 1.
            return f32(seed >> 8) / f32(1u << 24);
        };
        u32 counts[3] = {};
        for (int i = 0; i < 4000; ++i) {
            // C++ does not fix the order in which these arguments are evaluated, so compilers may
            // assign the draws to different axes. The comparison still holds because both sides
            // receive the same sphere.
            const core::Sphere s(Vector3(1 + (next() * 2 - 1) * c.spread, 2 + (next() * 2 - 1) * c.spread,
                                         3 + (next() * 2 - 1) * c.spread),
                                 next() * c.max_radius);
            const int ordered = f.intersects_sphere(s);
            ASSERT_EQ(ordered, cone_first(s, false)) << c.seed << " " << i;
            ASSERT_EQ(f.test_sphere(s), cone_first(s, true)) << c.seed << " " << i;
            // The assertion above has already matched this value to one of 0, 1 or 2, which keeps
            // the index within the array.
            ++counts[ordered];
        }
        // Each kind of answer occurs, so the table reaches every branch.
        EXPECT_GT(counts[0], 0u) << c.seed;
        EXPECT_GT(counts[2], 0u) << c.seed;
    }
}

TEST(Frustum, classifies_boxes_on_the_same_camera)
{
    const Frustum f = make_camera_frustum();
    struct Case {
        Vector3 centre, half;
        int expected;
        const char* what;
    };
    // The last row spans z from 4 to 6 and touches the near plane at z = 4, which still counts as
    // inside. The box of half size 200 contains the whole view, so it crosses the planes and gives
    // 2 rather than 1.
    const Case cases[] = {
        {{1, 2, 53}, {1, 1, 1}, 1, "straight ahead"},
        {{1, 2, -20}, {1, 1, 1}, 0, "behind the camera"},
        {{1, 2, 200}, {1, 1, 1}, 0, "beyond the far plane"},
        {{1, 2, 4}, {0.25f, 0.25f, 0.5f}, 2, "across the near plane"},
        {{-49, 2, 53}, {2, 2, 2}, 2, "across the left plane"},
        {{1, 2, 53}, {200, 200, 200}, 2, "around the whole view"},
        {{1, 2, 5}, {0.5f, 0.5f, 1}, 1, "touching the near plane from inside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.intersects_box(AABB::from_center_extents(c.centre, c.half)), c.expected) << c.what;
}

TEST(Frustum, far_plane_as_a_plane)
{
    const Frustum f = make_camera_frustum();
    // The far plane faces back towards the camera, so points in front of it have positive
    // distances. Any x and y will do for the zero check as long as z is 103.
    const Plane p = f.sixth_plane();
    EXPECT_NEAR(p.normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(p.distance(Vector3(7, -3, 103)), 0.0f, 1e-4f);
    EXPECT_GT(p.distance(Vector3(1, 2, 50)), 0.0f);
}

TEST(Frustum, zero_field_of_view_is_reported)
{
    AssertTrap trap;
    Frustum f;
    f.set_perspective(Vector3(), Vector3(0, 0, 1), 10.0f, 0.0f, 0.0f);
    // Only the text of the last failed assertion is checked, so the test does not limit how many
    // fail during the call.
    EXPECT_EQ(trap.last, "sina > Mathf::Epsilon");
}
