// Cameras: the eye through which a scene is drawn.
//
// Contract: a position, three unit axes (forward, up, right; view space has x along right, y
// along up and z along forward, so a point in front has positive view z), a horizontal and a
// vertical field of view in radians and two clip distances. The view matrix, the projection,
// its reversed-depth form and the frustum are cached, each behind its own flag: the pose setters
// clear the view and frustum flags, the projection setters the projection, reversed projection
// and frustum flags, and the getters rebuild what is stale. The projection maps the near plane
// to depth 0 and the far plane to 1; the reversed one maps them to 1 and 0. set_horz_fov derives
// the vertical angle from the main window's client size and changes nothing while that size is
// not within 1..19999 in both dimensions. Programming errors (a field of view not above 1e-6, a
// look-at target on the eye, a zero axis, a null output) are reported; look_at then leaves the
// pose as it was. The camera registers itself in the handle table for its lifetime. Main thread.
#pragma once
#include "Core/base/Handle.h"
#include "Core/math/Frustum.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector2.h"

namespace tarnel::cam {

class Camera : public HandleObject {
public:
    static constexpr float DefaultNear = 1.0f;
    static constexpr float DefaultFar = 10000.0f;
    static constexpr float DefaultHorzFov = 85.0f;

    Camera();
    ~Camera() override = default;
    Camera(const Camera&) = default;
    Camera& operator=(const Camera&) = default;

    // ---- Pose.
    Vector3 get_position() const { return _position; }
    Vector3 get_direction() const { return _forward; }
    Vector3 get_up() const { return _up; }
    Vector3 get_right() const { return _right; }

    void set_position(const Vector3& p);
    // Each axis divided by its length (a zero axis is reported).
    void set_axes(Vector3 forward, Vector3 up, Vector3 right, Vector3 position);
    // right, up and forward from the first three elements of rows 0, 1 and 2, unnormalised.
    void set_from_matrix(const Matrix4& m, const Vector3& position);
    void set_from_rotation(const Quaternion& q, const Vector3& position);
    // right, up and forward := the orientation applied to the unit x, y and z axes (the columns
    // of its matrix).
    void set_transform(const Quaternion& orientation, const Vector3& position);
    // The rotation whose matrix has the columns right, up and forward.
    Quaternion get_rotation() const;
    void look_at(const Vector3& pos);
    void look_at_with_up(const Vector3& up_hint, const Vector3& target);
    void move_forward(float d);
    void move_right(float d);
    // A positive yaw turns forward toward right, a positive pitch turns forward toward -up, a
    // positive roll turns right toward up (radians).
    void yaw(float angle);
    void pitch(float angle);
    void roll(float angle);

    // ---- Projection parameters.
    void set_horz_fov(float horz_fov_deg);
    // Both angles to the same value (no aspect correction).
    void set_fov(float degrees);
    void set_clip_planes(float near_dist, float far_dist);
    float get_near() const { return _near; }
    float get_far() const { return _far; }
    float horizontal_angle() const { return _horz_angle; }
    float vertical_angle() const { return _vert_angle; }

    // ---- Derived results (rebuilt when stale).
    const Matrix4& get_view_matrix();
    const Matrix4& get_projection_matrix();
    const Matrix4& get_reversed_projection();
    const Frustum& get_frustum();
    // The plain projection × the view.
    Matrix4 get_view_projection() { return Matrix4::multiplied(get_projection_matrix(), get_view_matrix()); }

    bool view_valid() const { return _view_valid; }
    bool projection_valid() const { return _projection_valid; }
    bool reversed_projection_valid() const { return _reversed_valid; }
    bool frustum_valid() const { return _frustum_valid; }

    // ---- Screen conversions; pixel (0, 0) is the top-left corner, y grows downward.
    // False when the point lies behind the near plane (the pixel is written anyway).
    bool project_to_screen(const Vector3& p, Vector2& out);
    bool project_to_screen(float x, float y, float z, i32 width, i32 height, Vector2& out);
    // The point at that distance along the ray through the pixel; a non-positive size counts
    // as 800 x 600. Answers world_point.
    Vector3* screen_to_world(const Vector2& pixel, float distance, Vector3* world_point) const;
    Vector3* screen_to_world(float x, float y, i32 width, i32 height, float distance, Vector3* world_point) const;
    Vector3* unproject(const Vector2& pixel, const Vector2i& size, float distance, Vector3* world_point) const
    {
        return screen_to_world(pixel.x, pixel.y, size.x, size.y, distance, world_point);
    }

private:
    // Rotates a and b about the unit axis k (a copy: it may be one of the camera's own axes).
    void turn(Vector3 k, Vector3& a, Vector3& b, float angle);
    void pose_changed()
    {
        _view_valid = false;
        _frustum_valid = false;
    }
    void projection_changed()
    {
        _projection_valid = false;
        _reversed_valid = false;
        _frustum_valid = false;
    }

    Matrix4 _view;
    bool _view_valid = false;
    Matrix4 _projection;
    Matrix4 _reversed;
    bool _projection_valid = false;
    bool _reversed_valid = false;
    bool _frustum_valid = false;
    Frustum _frustum;
    Vector3 _forward{0.0f, 0.0f, 1.0f};
    Vector3 _up{0.0f, 1.0f, 0.0f};
    Vector3 _right{1.0f, 0.0f, 0.0f};
    float _horz_angle;
    float _vert_angle;
    float _near = DefaultNear;
    float _far = DefaultFar;
    Vector3 _position;
};

} // namespace tarnel::cam
