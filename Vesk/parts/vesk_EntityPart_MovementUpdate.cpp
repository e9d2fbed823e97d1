// The movement part's frame: steering, the step with its smoothing, the motion kind, the world
// probe, the facing and the orientation written back to the entity.
#include "Vesk/parts/vesk_EntityPart_Movement.h"

#include "Core/math/Math.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Vesk/world/vesk_PlayerState.h"

namespace tarnel::vesk {

void MovementPart::update(f32 dt)
{
    // 1. Steering toward the target, from where the part stands at the start of the frame.
    f32 factor = 1.0f;
    bool arrived = false;
    f32 to_target = -1.0f;
    if (_moving) {
        Vector3 t = _move_target;
        if (_follow_player_height && (_kind == Kind::Advance || _kind == Kind::ZigZag || _kind == Kind::Lurk))
            t.y = PlayerState::position().y;
        t.y = Mathf::clamp(t.y, _min_y, _max_y);
        retarget(t, _speed.target);
        const f32 d = (t - position()).length();
        factor = speed_factor(d);
        to_target = d;
        if (d < ArrivalRadius) {
            _moving = false;
            arrived = true;
            if (_move_event != game::InvalidHandle) {
                game::MarkBehaviourEventHandled(_move_event);
                game::ReleaseBehaviourEvent(_move_event);
                _move_event = game::InvalidHandle;
            }
            _speed.set_target(0.0f, StopBlend);
        }
    }

    // 2. The blends.
    _move_dir.update(dt);
    _speed.update(dt);

    // 3. The step, smoothed per axis; a running curve places the entity itself.
    if (!_curve_running) {
        Vector3 delta = move_direction() * (dt * _speed.current * factor);
        // A step never carries past the target: at long frames a fast move would swing across
        // it for ever instead of arriving.
        const f32 step = delta.length();
        if (to_target >= 0.0f && step > to_target)
            delta = delta * (to_target / step);
        if (delta.length() > MinStep) {
            const Vector3 p = position() + delta;
            _smooth_x.set_target(p.x, Smoothing);
            _smooth_y.set_target(p.y, Smoothing);
            _smooth_z.set_target(p.z, Smoothing);
            _smooth_x.update(dt);
            _smooth_y.update(dt);
            _smooth_z.update(dt);
            _xform.set_translation(Vector3(_smooth_x.current, _smooth_y.current, _smooth_z.current));
        }
    }

    // 4. The motion kind.
    step_kind(dt, arrived);

    // 5. The level along the path of this frame.
    probe_world();

    // 6-7. Facing and orientation.
    face();
    orient(dt);
}

void MovementPart::probe_world()
{
    MovementPartClass& cls = MovementPartClass::instance();
    if (_probe_pending && _probe.done) {
        if (_probe.hit) {
            static const ShortName event_name(HitWorldEvent);
            static const ShortName enemy("enemy");
            game::Event e(event_name);
            e.add_object_prop(enemy.id(), "enemy", _entity);
            if (movement_ops().post_event)
                movement_ops().post_event(e);
        }
        _probe_pending = false;
    }
    if (_probe_pending || cls.probe_object() == nullptr)
        return;
    const Vector3 to = position();
    _probe.object = cls.probe_object();
    _probe.query.from = Matrix4::make_translation(_last_position.x, _last_position.y, _last_position.z);
    _probe.query.to = Matrix4::make_translation(to.x, to.y, to.z);
    _probe.query.group_mask = cls.world_group();
    _probe.hit = false;
    quarn::collision_requests().submit(&_probe);
    _probe_pending = true;
}

void MovementPart::face()
{
    const Vector3 pos = position();
    Vector3 target;
    switch (_face_mode) {
    case FaceMode::Forward: target = Vector3(0.0f, 0.0f, -1.0f); break;
    case FaceMode::Movement: target = move_direction(); break;
    case FaceMode::Player: {
        const Vector3 q = PlayerState::position() + PlayerState::vector() * _face_lead;
        Vector3 a = q - pos;
        a.y = Mathf::clamp(a.y, -_aim_rise_limit, _aim_rise_limit);
        target = Vector3::normalized_copy(a);
        break;
    }
    case FaceMode::PlayerLevel: {
        const Vector3 q = PlayerState::position() + PlayerState::vector() * _face_lead;
        const Vector3 a = q - pos;
        target = Vector3::normalized_copy(Vector3(a.x, 0.0f, a.z));
        break;
    }
    default: return;
    }
    // No direction to turn to (the player on the spot, no travel): the facing stays.
    if (target.length() > Mathf::Epsilon)
        _face_dir.set_target(target, _face_duration);
}

void MovementPart::orient(f32 dt)
{
    _face_dir.update(dt);
    Vector3 f = _face_dir.current;
    if (f.length() <= Mathf::Epsilon) {
        const Vector3 z = _xform.get_axis_z();
        f = z.length() > Mathf::Epsilon ? Vector3::normalized_copy(z) : Vector3(0.0f, 0.0f, 1.0f);
        _face_dir.set_all(f);
    }
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Vector3 side = Vector3::cross(up, f);
    Vector3 rise;
    if (side.length() > Mathf::Epsilon) {
        side = Vector3::normalized_copy(side);
        rise = Vector3::normalized_copy(Vector3::cross(f, side));
    } else {
        // Facing straight up or down: the previous side axis, made square to the facing.
        side = _side - f * Vector3::dot(_side, f);
        if (side.length() <= Mathf::Epsilon)
            side = Mathf::abs(f.x) < 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
        side = Vector3::normalized_copy(side - f * Vector3::dot(side, f));
        rise = Vector3::normalized_copy(Vector3::cross(f, side));
    }
    _side = side;
    _xform.set_axes(side, rise, f);
    // The entity passes the transform back to every part, this one included (set_xform).
    game::SetEntityXform(_entity, _xform);
    _last_position = position();
}

} // namespace tarnel::vesk
