// Frustum: the view volume used for visibility culling, six planes and a bounding cone.
//
// Contract: built from a camera's position, axes, near and far distances and fields of view by
// build_planes; the tests do not read `built` (an unbuilt frustum answers from zero planes). The
// sphere test rejects through the cone first, then stops at the first plane that decides (a sphere
// straddling an earlier plane answers 2 even when a later one excludes it); test_sphere looks at
// every plane and so answers 0 for it. The box
// test uses the centre-and-extents form. Results: 0 outside, 1 inside, 2 intersecting. A value
// type owned by the thread of its camera; nothing allocates.
#pragma once
#include "Core/math/AABB.h"
#include "Core/math/Vector4.h"

namespace tarnel {

struct Frustum {
    // Camera set-up; angles in radians, forward of unit length.
    struct BuildDesc {
        Vector3 position;
        Vector3 up;
        Vector3 right;
        Vector3 forward;
        float near_dist = 0.0f;
        float far_dist = 0.0f;
        float h_fov = 0.0f;
        float v_fov = 0.0f;
    };

    enum { Left, Right, Top, Bottom, Near, Far, PlaneCount };

    // (nx, ny, nz, w): a point p is on the inner side when n·p + w > 0.
    Vector4 planes[PlaneCount];
    bool built = false;
    // The bounding cone: tip at the camera, opening around the view direction, cut at range.
    Vector3 apex;
    Vector3 axis;
    float inv_sin = 0.0f;
    float sin_sq = 0.0f;
    float cos_sq = 0.0f;
    float range = 0.0f;

    void build_planes(BuildDesc desc);
    // The cone alone; its half-angle reaches the corners of the view. A zero field of view is
    // reported (infinite inv_sin).
    void set_perspective(const Vector3& p, const Vector3& f, float far_dist, float h_fov, float v_fov);

    bool cone_overlaps_sphere(const core::Sphere& s) const
    {
        const float r = s.radius();
        const Vector3 u = apex - axis * (r * inv_sin);
        Vector3 d = s.center - u;
        float e = Vector3::dot(axis, d);
        if (e <= 0.0f || e * e - d.length_sq() * cos_sq <= -1e-6f)
            return false;
        d = s.center - apex;
        e = Vector3::dot(axis, d);
        const float dsq = d.length_sq();
        if (-e > 0.0f && e * e - dsq * sin_sq > -1e-6f) {
            if (!(dsq - s.radius_sq() < 1e-6f))
                return false;
        }
        const float reach = r + range;
        return !(dsq - reach * reach > 0.0f);
    }
    // The answer is that of the cone first, then the planes; the planes are looked at first
    // because most spheres of a scene lie wholly outside one of them, and a sphere the planes
    // reject is outside whatever the cone says, so the cone is tested only for the others.
    int intersects_sphere(const core::Sphere& s) const
    {
        const float r = s.radius();
        int result = 1;
        for (const Vector4& p : planes) {
            const float d = p.x * s.center.x + p.y * s.center.y + p.z * s.center.z + p.w;
            if (d < -r)
                return 0;
            if (r > Mathf::abs(d)) {
                result = 2;
                break;
            }
        }
        return cone_overlaps_sphere(s) ? result : 0;
    }
    // The cone, then every plane: a sphere wholly outside any plane is outside even when it
    // straddles an earlier one (the scene's cull asks only whether a node can be seen).
    int test_sphere(const core::Sphere& s) const
    {
        const float r = s.radius();
        int result = 1;
        for (const Vector4& p : planes) {
            const float d = p.x * s.center.x + p.y * s.center.y + p.z * s.center.z + p.w;
            if (d < -r)
                return 0;
            if (r > Mathf::abs(d))
                result = 2;
        }
        return cone_overlaps_sphere(s) ? result : 0;
    }
    int intersects_box(const AABB& box) const
    {
        const Vector3 c = box.center();
        const Vector3 e = box.half_extents();
        int result = 1;
        for (const Vector4& p : planes) {
            const float s = p.x * c.x + p.y * c.y + p.z * c.z;
            const float m = Mathf::abs(p.x) * e.x + Mathf::abs(p.y) * e.y + Mathf::abs(p.z) * e.z;
            if (-p.w > s + m)
                return 0;
            if (-p.w > s - m)
                result = 2;
        }
        return result;
    }
    // Planes only, no cone: 0 when the sphere lies wholly outside one plane, else 1.
    int contains_point(const core::Sphere& s) const
    {
        for (const Vector4& p : planes)
            if (p.x * s.center.x + p.y * s.center.y + p.z * s.center.z + p.w < -s.radius())
                return 0;
        return 1;
    }
    // The camera position of the last build (the origin before).
    const Vector3& eye_position() const { return apex; }
    // The far plane as a Plane through its nearest point to the origin with its inward unit normal.
    Plane sixth_plane() const;
};

} // namespace tarnel
