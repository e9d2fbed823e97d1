// Frustum construction.
#include "Core/math/Frustum.h"
#include "Core/math/Quaternion.h"

namespace tarnel {

namespace {

// Turns a camera's placement and view angles into six inward-facing planes and an enclosing cone,
// which the culling tests read. build_planes derives the planes, then calls set_perspective for
// the cone. sixth_plane converts the stored far plane back to point and normal form, so it relies
// on build_planes having run.
Vector4 frustum_plane_through(const Vector3& n, const Vector3& p)
{
    return Vector4(n.x, n.y, n.z, -Vector3::dot(n, p));
}

} // namespace

void Frustum::build_planes(BuildDesc desc)
{
    const Vector3& P = desc.position;
    const Vector3& U = desc.up;
    const Vector3& R = desc.right;
    const Vector3& F = desc.forward;
    const float hh = 0.5f * desc.h_fov, hv = 0.5f * desc.v_fov;
    Vector3 n;
    Quaternion::rotate_about_axis(R, U, -hh, &n);
    planes[Left] = frustum_plane_through(Vector3::normalized_copy(n), P);
    Quaternion::rotate_about_axis(R, U, hh, &n);
    // Negated so that the normal points into the view, as the tests expect.
    planes[Right] = frustum_plane_through(Vector3::normalized_copy(n.negated()), P);
    Quaternion::rotate_about_axis(U, R, -hv, &n);
    planes[Top] = frustum_plane_through(Vector3::normalized_copy(n.negated()), P);
    Quaternion::rotate_about_axis(U, R, hv, &n);
    planes[Bottom] = frustum_plane_through(Vector3::normalized_copy(n), P);
    planes[Near] = Vector4(F.x, F.y, F.z, -Vector3::dot(F, P + F * desc.near_dist));
    // With P at the origin, F = (0, 0, 1) and far_dist 100, this is (0, 0, -1, 100): depth 40
    // gives 60, inside.
    planes[Far] = Vector4(-F.x, -F.y, -F.z, Vector3::dot(F, P + F * desc.far_dist));
    set_perspective(P, F, desc.far_dist, desc.h_fov, desc.v_fov);
    built = true;
}

void Frustum::set_perspective(const Vector3& p, const Vector3& f, float far_dist, float h_fov, float v_fov)
{
    apex = p;
    axis = f;
    range = far_dist;
    const float th = Mathf::tan(0.5f * h_fov), tv = Mathf::tan(0.5f * v_fov);
    // Tangent of the angle from axis to corner: two 90 degree fields give sqrt(2), about 54.7
    // degrees.
    const float t = Mathf::sqrt(th * th + tv * tv);
    const float sina = Mathf::sin(Mathf::atan(t));
    TARNEL_ASSERT(sina > Mathf::Epsilon);
    sin_sq = sina * sina;
    cos_sq = 1.0f - sin_sq;
    inv_sin = 1.0f / sina;
}

Plane Frustum::sixth_plane() const
{
    const Vector4& f = planes[Far];
    const Vector3 n(f.x, f.y, f.z);
    // Dividing by the squared length keeps the point right for normals not of unit length.
    const float len_sq = n.length_sq();
    // n·p + w = 0 at p = -w n / |n|².
    const Vector3 on_plane = len_sq > 0.0f ? n * (-f.w / len_sq) : Vector3();
    return Plane::from_point_normal(on_plane, n);
}

} // namespace tarnel
