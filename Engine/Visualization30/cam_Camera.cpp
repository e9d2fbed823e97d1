// Cameras: pose, projections, frustum and screen conversions.
#include "Engine/Visualization30/cam_Camera.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"

namespace tarnel::cam {

namespace {

// Every component within 1e-6.
bool camera_near_equal(const Vector3& a, const Vector3& b)
{
    return Mathf::abs(a.x - b.x) <= 1e-6f && Mathf::abs(a.y - b.y) <= 1e-6f && Mathf::abs(a.z - b.z) <= 1e-6f;
}

// v rotated about the unit axis k by angle a (right-handed).
Vector3 camera_rotated(const Vector3& v, const Vector3& k, float c, float s)
{
    // c and s are the cosine and sine of the angle, so one pair serves both vectors in turn. With
    // k = y, v = z and a quarter turn, c is 0 and s is 1, and the cross product alone gives x:
    // forward turns to right.
    return v * c + Vector3::cross(k, v) * s + k * (Vector3::dot(k, v) * (1.0f - c));
}

// Divided by its length when that is above 1e-6, else the fallback.
Vector3 camera_unit_or(const Vector3& v, const Vector3& fallback)
{
    const float len = v.length();
    return len > 1e-6f ? v / len : fallback;
}

} // namespace

// Both angles start at 60 degrees and keep that value if set_horz_fov finds no usable client size;
// otherwise it replaces them at once.
Camera::Camera() : _horz_angle(Mathf::deg_to_rad(60.0f)), _vert_angle(Mathf::deg_to_rad(60.0f))
{
    _view.make_identity();
    set_horz_fov(DefaultHorzFov);
}

void Camera::set_position(const Vector3& p)
{
    _position = p;
    pose_changed();
}

void Camera::set_axes(Vector3 forward, Vector3 up, Vector3 right, Vector3 position)
{
    // Only the lengths are corrected. The axes are not made perpendicular to each other, so the
    // caller must pass them so.
    _forward = Vector3::normalized(forward);
    _up = Vector3::normalized(up);
    _right = Vector3::normalized(right);
    _position = position;
    pose_changed();
}

void Camera::set_from_matrix(const Matrix4& m, const Vector3& position)
{
    _right = Vector3(m.m[0], m.m[1], m.m[2]);
    _up = Vector3(m.m[4], m.m[5], m.m[6]);
    _forward = Vector3(m.m[8], m.m[9], m.m[10]);
    _position = position;
    pose_changed();
}

void Camera::set_from_rotation(const Quaternion& q, const Vector3& position)
{
    // set_from_matrix reads the rows of this matrix while set_transform reads the columns, so the
    // same quaternion gives opposite rotations through the two setters.
    Matrix4 m;
    Quaternion::to_matrix4(q, &m);
    set_from_matrix(m, position);
}

void Camera::set_transform(const Quaternion& orientation, const Vector3& position)
{
    Matrix4 m;
    Quaternion::to_matrix4(orientation, &m);
    _right = m.get_axis_x();
    _up = m.get_axis_y();
    _forward = m.get_axis_z();
    _position = position;
    pose_changed();
}

Quaternion Camera::get_rotation() const
{
    // Columns, as in set_transform: this reads back the orientation given there, whereas after
    // set_from_rotation it gives the inverse of the one passed in.
    Matrix3 m;
    Matrix3::from_columns(m, _right, _up, _forward);
    Quaternion q;
    Quaternion::from_matrix3(m, &q);
    return q;
}

void Camera::look_at(const Vector3& pos)
{
    if (camera_near_equal(pos, _position)) {
        if (core::report_assertion("pos != _pos", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    _forward = Vector3::normalized(pos - _position);
    // Looking straight up or down, world up has no part perpendicular to forward, so a fixed up is
    // chosen; in both cases right comes out as +x. Otherwise up is world up less its part along
    // forward: forward (0, 0.6, 0.8) leaves (0, 0.64, -0.48), which normalises to (0, 0.8, -0.6).
    if (camera_near_equal(_forward, Vector3(0.0f, 1.0f, 0.0f)))
        _up = Vector3(0.0f, 0.0f, -1.0f);
    else if (camera_near_equal(_forward, Vector3(0.0f, -1.0f, 0.0f)))
        _up = Vector3(0.0f, 0.0f, 1.0f);
    else
        _up = Vector3::normalized(Vector3(0.0f, 1.0f, 0.0f) - _forward * _forward.y);
    _right = camera_unit_or(Vector3::cross(_up, _forward), Vector3(1.0f, 0.0f, 0.0f));
    pose_changed();
}

void Camera::look_at_with_up(const Vector3& up_hint, const Vector3& target)
{
    _forward = Vector3::normalized_copy(target - _position);
    // The hint need not be perpendicular to the view, but a parallel one makes this cross product
    // zero. Right must come before up, since the final up is rebuilt from forward and right and so
    // is perpendicular to both.
    _right = Vector3::normalized_copy(Vector3::cross(up_hint, _forward));
    _up = Vector3::normalized_copy(Vector3::cross(_forward, _right));
    pose_changed();
}

void Camera::move_forward(float d)
{
    _position += _forward * d;
    pose_changed();
}

void Camera::move_right(float d)
{
    _position += _right * d;
    pose_changed();
}

void Camera::turn(Vector3 k, Vector3& a, Vector3& b, float angle)
{
    const float c = Mathf::cos(angle), s = Mathf::sin(angle);
    // Normalising after each turn stops rounding from changing the axis lengths over many small
    // rotations. It does not restore the right angle between them.
    a = Vector3::normalized(camera_rotated(a, k, c, s));
    b = Vector3::normalized(camera_rotated(b, k, c, s));
    pose_changed();
}

void Camera::yaw(float angle)
{
    // The axis is the camera's own up, not world up, so a yaw after a pitch turns about the tilted
    // axis.
    turn(_up, _forward, _right, angle);
}

void Camera::pitch(float angle)
{
    turn(_right, _forward, _up, angle);
}

void Camera::roll(float angle)
{
    turn(_forward, _right, _up, angle);
}

void Camera::set_horz_fov(float horz_fov_deg)
{
    TARNEL_ASSERT(horz_fov_deg > Mathf::Epsilon);
    if (Mathf::abs(horz_fov_deg - 90.0f) < 1e-6f)
        horz_fov_deg += 0.001f;
    i32 width = 0, height = 0;
    core::core().client_size(1, &width, &height);
    // Tested before any member is written, so the old angles and cached matrices stay valid
    // together; it also keeps a zero width out of the division below.
    if (width <= 0 || width >= 20000 || height <= 0 || height >= 20000)
        return;
    _horz_angle = Mathf::deg_to_rad(horz_fov_deg);
    // The aspect ratio scales the tangents of the half angles, not the angles: 85 degrees at 1600
    // x 900 gives about 54.5 degrees, not 47.8. The result is stored, so a later change of window
    // size has no effect until this is called again.
    _vert_angle = 2.0f * Mathf::atan(Mathf::tan(0.5f * _horz_angle) * float(height) / float(width));
    projection_changed();
}

void Camera::set_fov(float degrees)
{
    _horz_angle = _vert_angle = Mathf::deg_to_rad(degrees);
    projection_changed();
}

void Camera::set_clip_planes(float near_dist, float far_dist)
{
    _near = near_dist;
    _far = far_dist;
    projection_changed();
}

const Matrix4& Camera::get_view_matrix()
{
    // Each row holds an axis and minus its dot product with the position, so the eye maps to zero.
    // With the default axes and the eye at (0, 0, -5), row 2 is (0, 0, 1, 5) and the world origin
    // gets view z 5. The returned reference is to the cache and shows a later pose once that is
    // rebuilt.
    if (!_view_valid) {
        const Vector3* axes[3] = {&_right, &_up, &_forward};
        for (int r = 0; r < 3; ++r) {
            const Vector3& a = *axes[r];
            float* row = _view.m + 4 * r;
            row[0] = a.x;
            row[1] = a.y;
            row[2] = a.z;
            row[3] = -Vector3::dot(a, _position);
        }
        _view.m[12] = _view.m[13] = _view.m[14] = 0.0f;
        _view.m[15] = 1.0f;
        _view_valid = true;
    }
    return _view;
}

const Matrix4& Camera::get_projection_matrix()
{
    if (!_projection_valid) {
        Matrix4::set_perspective(_projection, _near, _far, _horz_angle, _vert_angle);
        _projection_valid = true;
    }
    return _projection;
}

const Matrix4& Camera::get_reversed_projection()
{
    if (!_reversed_valid) {
        // The plain projection is rebuilt into its cache; its own flag stays as it was.
        Matrix4::set_perspective(_projection, _near, _far, _horz_angle, _vert_angle);
        // Only the depth row is changed below; x, y and w are shared, so both projections put a
        // point on the same pixel.
        _reversed = _projection;
        // The depth flip (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, -1, 1), (0, 0, 0, 1) applied after
        // the projection: clip z becomes w - z.
        for (int c = 0; c < 4; ++c)
            _reversed.m[8 + c] = _projection.m[12 + c] - _projection.m[8 + c];
        _reversed_valid = true;
    }
    return _reversed;
}

const Frustum& Camera::get_frustum()
{
    if (!_frustum_valid) {
        // Built directly from the pose, the clip distances and the full angles, so neither cached
        // matrix has to be current.
        Frustum::BuildDesc desc;
        desc.position = _position;
        desc.up = _up;
        desc.right = _right;
        desc.forward = _forward;
        desc.near_dist = _near;
        desc.far_dist = _far;
        desc.h_fov = _horz_angle;
        desc.v_fov = _vert_angle;
        _frustum.build_planes(desc);
        _frustum_valid = true;
    }
    return _frustum;
}

bool Camera::project_to_screen(const Vector3& p, Vector2& out)
{
    i32 width = 0, height = 0;
    core::core().client_size(1, &width, &height);
    return project_to_screen(p.x, p.y, p.z, width, height, out);
}

bool Camera::project_to_screen(float x, float y, float z, i32 width, i32 height, Vector2& out)
{
    const Vector3 v = Vector3::transformed(Vector3(x, y, z), get_view_matrix());
    // A point exactly on the near plane counts as in front. The far plane and the screen edges are
    // not tested, so true can come with a pixel outside the window.
    const bool in_front = !(v.z < _near);
    const float* p = get_projection_matrix().m;
    float cx = p[0] * v.x + p[1] * v.y + p[2] * v.z + p[3];
    float cy = p[4] * v.x + p[5] * v.y + p[6] * v.z + p[7];
    const float cw = p[12] * v.x + p[13] * v.y + p[14] * v.z + p[15];
    // At or behind the eye the division is skipped, and the pixel is then no perspective position;
    // callers should go by the return value.
    if (cw > 1e-6f) {
        cx /= cw;
        cy /= cw;
    }
    const float w = float(width), h = float(height);
    // Clip -1..1 is mapped to 0..size and y is flipped: on 800 x 600, (0.5, 0.5) becomes pixel
    // (600, 150).
    out.x = cx * w * 0.5f + w * 0.5f;
    out.y = h - (cy * h * 0.5f + h * 0.5f);
    return in_front;
}

Vector3* Camera::screen_to_world(const Vector2& pixel, float distance, Vector3* world_point) const
{
    i32 width = 0, height = 0;
    core::core().client_size(1, &width, &height);
    return screen_to_world(pixel.x, pixel.y, width, height, distance, world_point);
}

Vector3* Camera::screen_to_world(float x, float y, i32 width, i32 height, float distance, Vector3* world_point) const
{
    TARNEL_ASSERT(world_point);
    if (world_point == nullptr)
        return nullptr;
    if (width <= 0 || height <= 0) {
        width = 800;
        height = 600;
    }
    const float hh = 0.5f * _horz_angle, hv = 0.5f * _vert_angle;
    // Full width of the view plane at this distance, which is measured along forward and not along
    // the slanted ray. With a 90 degree angle and distance 10 it is 20, so pixel x 800 of 800 lies
    // 10 to the right and 10 ahead, about 14.1 from the eye.
    const float ex = 2.0f * distance * (Mathf::sin(hh) / Mathf::cos(hh));
    const float ey = 2.0f * distance * (Mathf::sin(hv) / Mathf::cos(hv));
    const float w = float(width), h = float(height);
    *world_point =
        _position + _forward * distance + _right * ((x - w * 0.5f) / w * ex) + _up * ((h * 0.5f - y) / h * ey);
    return world_point;
}

} // namespace tarnel::cam
