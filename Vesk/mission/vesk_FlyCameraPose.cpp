// The fly camera's sub-step: the restoration timer, the configuration blend, the pose, the
// animations, the strafe sway and the camera's adjustments.
#include "Vesk/mission/vesk_FlyCamera.h"

#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix3.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_Node3D.h"
#include "Quarn/quarn_Game.h"

#include <algorithm>
#include <cmath>

namespace tarnel::vesk {

namespace {

f32 unit_clamp(f32 t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

f32 smooth(f32 t)
{
    return Mathf::smooth_step(t, 0.0f, 1.0f);
}

Vector3 lerp(const Vector3& a, const Vector3& b, f32 t)
{
    return a + (b - a) * t;
}

// One of the strafe values toward its target with the time constant period; never past it.
void approach(f32& value, f32 target, f32 dt, f32 period)
{
    // With value 0, target 10, dt 0.1 and period 0.5 the step adds 2. With dt 1 it would land on
    // 20; the remaining distance then has the opposite sign to d, the product is negative and the
    // value is set to 10.
    const f32 d = target - value;
    value += dt / period * d;
    if ((target - value) * d < 0.0f)
        value = target;
}

} // namespace

// Matches the probe signature that set_ground_probe takes, with the game as its untyped context.
// Without a game it returns false and leaves ground unwritten, and compute_pose then keeps its
// look point as it is.
bool FlyCamera::game_ground_probe(void* game, const Vector3& point, f32 raise, Vector3* ground)
{
    if (game == nullptr)
        return false;
    static_cast<const quarn::Game*>(game)->probe_ground(point, raise, ground, nullptr);
    return true;
}

// Works from the stored state but writes its results only to the returned Pose. That lets step
// call it twice during a blend, both calls turning from the same previous orientation.
FlyCamera::Pose FlyCamera::compute_pose(const Config& cfg, f32 dt)
{
    Pose out;
    viz3::Node3D* target = single_target();
    // The reference orientation.
    const Quaternion own = target->world_orientation();
    Quaternion q = _hold ? _held_orientation : own;
    if (_restoring) {
        // The share falls from 1 to 0 as the timer runs out, which turns the view from the held
        // orientation back to the target's own. With a duration of 2 and 0.5 left, the share is
        // 0.25 and the slerp stands at 0.75.
        const f32 share = unit_clamp(_restore_time / _base_config.angular_motion.hold_restoration_duration);
        q = Quaternion::slerp(_held_orientation, own, 1.0f - share);
    }
    // The target's position, forward and horizontal heading.
    const Vector3 pt = target->world_position();
    const Vector3 f = q.rotate(Vector3(0.0f, 0.0f, 1.0f));
    Vector3 h(f.x, 0.0f, f.z);
    const f32 hl = h.length();
    // A target facing straight up or down has almost no horizontal heading. It is then left
    // unnormalised, which avoids a division by zero and puts the look point practically at the
    // target.
    if (hl > 1e-6f)
        h = h * (1.0f / hl);
    // The look point, raised to the ground below it.
    Vector3 look = pt + h * cfg.lookahead_distance;
    look.x += _input_y * cfg.heading_offset;
    look.y += _input_z * (_input_z > 0.0f ? cfg.pitch_offset_up : cfg.pitch_offset_down);
    Vector3 ground;
    if (_probe != nullptr && _probe(_probe_context, look, GroundProbeRaise, &ground) && ground.y > look.y)
        look.y = ground.y;
    out.look_point = look;
    // The wanted position, unsmoothed.
    out.wanted_position = pt + Vector3(0.0f, cfg.height, 0.0f) - f * cfg.back_offset;
    out.position = out.wanted_position;
    // The orientation looking from there at the look point, upright; a degenerate view keeps
    // the last one.
    out.wanted_orientation = _wanted_orientation;
    const Vector3 to_look = look - out.wanted_position;
    const Vector3 side = Vector3::cross(Vector3(0.0f, 1.0f, 0.0f), to_look);
    // The cross product with the up axis vanishes when the view is vertical. Scaling the limit by
    // the view's length makes this a test of the angle, whatever the distance, and keeps zero
    // vectors out of the normalisation.
    if (to_look.length() > 1e-6f && side.length() > 1e-6f * to_look.length()) {
        const Vector3 z = Vector3::normalized_copy(to_look);
        const Vector3 x = Vector3::normalized_copy(Vector3::cross(Vector3(0.0f, 1.0f, 0.0f), z));
        const Vector3 y = Vector3::normalized_copy(Vector3::cross(z, x));
        Matrix3 m;
        Matrix3::from_columns(m, x, y, z);
        Quaternion::from_matrix3(m, &out.wanted_orientation);
    }
    // The turn, a share of the remaining angle per second capped by the turning rate.
    const Quaternion previous = _snap ? out.wanted_orientation : _orientation;
    f32 t = unit_clamp(dt / cfg.angular_motion.full_slerp_time);
    const Vector3 a = Vector3::normalized_copy(previous.rotate(Vector3(0.0f, 0.0f, 1.0f)));
    const Vector3 b = Vector3::normalized_copy(out.wanted_orientation.rotate(Vector3(0.0f, 0.0f, 1.0f)));
    // Rounding can carry the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const f32 angle = std::acos(std::clamp(Vector3::dot(a, b), -1.0f, 1.0f));
    const f32 max_rate = Mathf::deg_to_rad(cfg.angular_motion.max_speed);
    // With dt 0.02 and a full slerp time of 0.5, t is 0.04; an angle of 2 radians would then turn
    // at 4 radians per second. A limit of 90 degrees per second, about 1.571 radians, cuts t to
    // 1.571 * 0.02 / 2, about 0.0157. The test on dt also avoids dividing by zero.
    if (dt > 0.0f && t * angle / dt > max_rate)
        t = max_rate * dt / angle;
    out.orientation = Quaternion::slerp(previous, out.wanted_orientation, t);
    return out;
}

void FlyCamera::step(float milliseconds)
{
    if (!state_flag() || _target.count() == 0)
        return;
    cam::Camera* cam = camera();
    if (cam == nullptr) {
        core::report_assertion("cam", "", __FILE__, __LINE__, false);
        return;
    }
    const f32 dt = milliseconds * 0.001f;

    // The restoration timer.
    if (_restoring) {
        // The timer runs before the pose is computed, so the step that ends the restoration
        // already uses the plain reference orientation, and compute_pose never sees a negative
        // time.
        _restore_time -= dt;
        if (_restore_time < 1e-6f)
            _restoring = false;
    }

    // The configuration blend.
    if (!_steady) {
        if (_blend_time > _blend_duration) {
            _config = _blend_to;
        } else {
            const f32 s = smooth(unit_clamp(_blend_time / _blend_duration));
            // The whole target configuration is copied first and four fields are then blended over
            // it. The others, such as the strafe values and the clip planes, therefore change at
            // once when a blend starts.
            _config = _blend_to;
            _config.horz_fov = Mathf::lerp(s, _blend_from.horz_fov, _blend_to.horz_fov);
            _config.height = Mathf::lerp(s, _blend_from.height, _blend_to.height);
            _config.back_offset = Mathf::lerp(s, _blend_from.back_offset, _blend_to.back_offset);
            _config.lookahead_distance = Mathf::lerp(s, _blend_from.lookahead_distance, _blend_to.lookahead_distance);
        }
        _blend_time += dt;
    }

    // The pose.
    if (_steady) {
        const Pose p = compute_pose(_base_config, dt);
        _wanted_position = p.wanted_position;
        _wanted_orientation = p.wanted_orientation;
        _position = p.position;
        _orientation = p.orientation;
        _look_point = p.look_point;
    } else {
        // Each configuration gets a full pose of its own and the results are mixed. The look point
        // alone is taken straight from the target configuration.
        const f32 s = smooth(unit_clamp(_blend_time / _blend_duration));
        const Pose a = compute_pose(_blend_from, dt);
        const Pose b = compute_pose(_blend_to, dt);
        _wanted_position = lerp(a.wanted_position, b.wanted_position, s);
        _position = lerp(a.position, b.position, s);
        _wanted_orientation = Quaternion::slerp(a.wanted_orientation, b.wanted_orientation, s);
        _orientation = Quaternion::slerp(a.orientation, b.orientation, s);
        _look_point = b.look_point;
    }

    // The snap.
    if (_snap) {
        // compute_pose reads the flag too, to start its turn from the wanted orientation, so it
        // may be cleared only after the poses are done. A snap lasts one step.
        _position = _wanted_position;
        _orientation = _wanted_orientation;
        _snap = false;
    }

    // The camera animations.
    Vector3 offset(0.0f, 0.0f, 0.0f);
    f32 banking = 0.0f, pitch = 0.0f;
    advance_animations(dt, &offset, &banking, &pitch);

    // The position and the camera's transform.
    Vector3 p = _position + shake_offset() + offset;
    // The height is replaced after the shake and the animations are added, so neither can move a
    // frozen camera vertically; x and z still follow.
    if (_freeze)
        p.y = _frozen_position.y;
    // The transform is written afresh each step and the adjustments below are applied on top of
    // it. Sway, roll and animation pitch are not stored back in _position or _orientation, so they
    // cannot pile up from step to step.
    cam->set_transform(_orientation, p);

    // The strafe's banking and sway.
    _bank_target = -_input_x * _config.strafe.banking_angle;
    _sway_target = _input_x * _config.strafe.offset.value;
    approach(_bank, _bank_target, dt, _config.strafe.period);
    approach(_sway, _sway_target, dt, _config.strafe.offset.period);

    // The camera's adjustments.
    cam->move_right(_sway);
    cam->roll(Mathf::deg_to_rad(_bank + banking));
    cam->pitch(Mathf::deg_to_rad(pitch));
    cam->set_horz_fov(_config.horz_fov);
    cam->set_clip_planes(_config.near_plane, _config.far_plane);
}

} // namespace tarnel::vesk
