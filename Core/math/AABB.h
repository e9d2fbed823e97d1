// Bounding volumes: AABB (axis-aligned box), core::Sphere and Plane.
//
// Contract: plain values, inline, no allocation; any thread. A box's maximum corner is not below
// its minimum by more than Epsilon on any axis (a zero-size box is allowed); the corner constructor
// reports a violation and stores the values anyway. A plane's signed distance is normal·p - d.
#pragma once
#include "Core/math/Matrix4.h"

namespace tarnel {

namespace core {

struct Sphere {
    Vector3 center;
    float r = 0.0f;
    float r_sq = 0.0f;

    Sphere() = default;
    Sphere(float x, float y, float z, float radius) : center(x, y, z), r(radius), r_sq(radius * radius) {}
    Sphere(const Vector3& c, float radius) : center(c), r(radius), r_sq(radius * radius) {}

    float radius() const { return r; }
    float radius_sq() const { return r_sq; }
};

} // namespace core

struct AABB {
    Vector3 min_pt;
    Vector3 max_pt;

    AABB() = default;
    AABB(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z)
        : min_pt(min_x, min_y, min_z), max_pt(max_x, max_y, max_z)
    {
        TARNEL_ASSERT(max_pt.x - min_pt.x > -Mathf::Epsilon);
        TARNEL_ASSERT(max_pt.y - min_pt.y > -Mathf::Epsilon);
        TARNEL_ASSERT(max_pt.z - min_pt.z > -Mathf::Epsilon);
    }
    static AABB from_center_extents(const Vector3& c, const Vector3& e)
    {
        AABB b;
        b.min_pt = c - e;
        b.max_pt = c + e;
        return b;
    }

    // Grows this box to enclose other.
    void merge(const AABB& other)
    {
        min_pt = Vector3(Mathf::min(other.min_pt.x, min_pt.x), Mathf::min(other.min_pt.y, min_pt.y),
                         Mathf::min(other.min_pt.z, min_pt.z));
        max_pt = Vector3(Mathf::max(other.max_pt.x, max_pt.x), Mathf::max(other.max_pt.y, max_pt.y),
                         Mathf::max(other.max_pt.z, max_pt.z));
    }
    Vector3 center() const { return min_pt + (max_pt - min_pt) * 0.5f; }
    Vector3 half_extents() const { return (max_pt - min_pt) * 0.5f; }

    // The box enclosing box under m: the centre transformed, the half extents through the
    // absolute values of m's upper 3×3.
    static void transformed(const AABB& box, const Matrix4& m, AABB& out)
    {
        const Vector3 c = Vector3::transformed(box.center(), m);
        const Vector3 e = box.half_extents();
        const float* a = m.m;
        const Vector3 ne(Mathf::abs(a[0]) * e.x + Mathf::abs(a[1]) * e.y + Mathf::abs(a[2]) * e.z,
                         Mathf::abs(a[4]) * e.x + Mathf::abs(a[5]) * e.y + Mathf::abs(a[6]) * e.z,
                         Mathf::abs(a[8]) * e.x + Mathf::abs(a[9]) * e.y + Mathf::abs(a[10]) * e.z);
        out = from_center_extents(c, ne);
    }
};

struct Plane {
    Vector3 normal;
    float d = 0.0f;

    Plane() = default;
    Plane(const Vector3& n, float d_) : normal(n), d(d_) {}

    // Unit normal through p; d equals normal·p except within Epsilon of the origin, where it is 0.
    static Plane from_point_normal(const Vector3& p, const Vector3& n)
    {
        const Vector3 nn = Vector3::normalized_copy(n);
        return Plane(nn, Vector3::dot(nn, Vector3::normalized_copy(p)) * p.length());
    }
    float distance(const Vector3& p) const { return Vector3::dot(normal, p) - d; }
};

} // namespace tarnel
