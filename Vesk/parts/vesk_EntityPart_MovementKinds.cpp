// The movement part's motion kinds: their starters, their per-frame steps and the targets they
// pick (zigzag legs, lurk points, evasion points), and the vertical curves of descend and ascend.
#include "Vesk/parts/vesk_EntityPart_Movement.h"

#include "Core/math/Math.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/world/vesk_PlayerState.h"

namespace tarnel::vesk {


namespace {

// A completion token with one reference for the caller and one for the part.
game::Handle make_movement_event(game::Handle* out)
{
    if (out == nullptr)
        return game::InvalidHandle;
    game::Handle h = game::InvalidHandle;
    game::BehaviourEvent(&h, 2);
    *out = h;
    return h;
}

// Gives up the part's reference without a verdict; the caller's stays.
void drop_movement_event(game::Handle& token)
{
    if (token != game::InvalidHandle)
        game::ReleaseBehaviourEvent(token);
    token = game::InvalidHandle;
}

// Marks the token handled and gives up the part's reference.
void complete_movement_event(game::Handle& token)
{
    if (token == game::InvalidHandle)
        return;
    // The mark comes before the release because, once released, the part holds no reference that
    // keeps the event valid.
    game::MarkBehaviourEventHandled(token);
    game::ReleaseBehaviourEvent(token);
    token = game::InvalidHandle;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Per frame

void MovementPart::step_kind(f32 dt, bool arrived)
{
    // Runs after the smoothed step of update. There, arrived is true just for the frame in which
    // the distance to the target fell below ArrivalRadius, so ZigZag and Lurk have to choose their
    // next target in that same frame. MoveTo and Advance keep the target their starter gave and
    // fall to the default.
    switch (_kind) {
    case Kind::Descend:
    case Kind::Ascend:
        if (_curve_running)
            step_curve(dt);
        break;
    case Kind::ZigZag:
        if (arrived)
            next_zigzag_leg(position(), _zigzag_leg);
        break;
    case Kind::Lurk:
        if (arrived)
            next_lurk_point();
        break;
    case Kind::FollowPlayerXY:
    case Kind::FollowPlayerY: {
        const Vector3 p = PlayerState::position();
        const Vector3 pos = position();
        // Depth takes no part in this test. While the player is within ArrivalRadius on both axes
        // the earlier target stands, so small player movements do not steer the part.
        if (Mathf::abs(p.x - pos.x) > ArrivalRadius || Mathf::abs(p.y - pos.y) > ArrivalRadius) {
            const f32 z = _z_locked ? _locked_z : _follow_z;
            const f32 x = _kind == Kind::FollowPlayerXY ? p.x : _follow_x;
            retarget(Vector3(x, p.y, z), _follow_speed);
        }
        break;
    }
    case Kind::EvadePlayer: {
        // The offset to the player is measured along the player's own x and y axes, not the
        // world's, so the test turns with the player. One near axis is enough: with a range of 5,
        // offsets of 3 and 20 pick a new point.
        const Vector3 d = PlayerState::position() - position();
        const Matrix4& m = PlayerState::matrix();
        const f32 a = Vector3::dot(d, m.get_axis_x());
        const f32 b = Vector3::dot(d, m.get_axis_y());
        if (_evade_range > Mathf::abs(a) || _evade_range > Mathf::abs(b))
            next_evade_point();
        break;
    }
    default: break;
    }
}

void MovementPart::step_curve(f32 dt)
{
    _curve_time += dt;
    if (_curve.duration() > _curve_time) {
        _curve.advance(dt, &_curve_state);
        // The curve supplies the height alone; x and z stay on the target for the whole run.
        _xform.set_translation(Vector3(_curve_target.x, _curve_state.value[0], _curve_target.z));
        return;
    }
    // The last frame usually oversteps the end of the curve, so the exact target is written
    // instead of a sampled height.
    _xform.set_translation(_curve_target);
    complete_movement_event(_curve_event);
    _kind = Kind::None;
    _curve_running = false;
    _speed.set_all(0.0f);
    // While a curve runs, update skips the per-axis smoothing, so these blends still hold values
    // from before it. Without the reset the next move would pull the entity back toward its old
    // place.
    _smooth_x.set_all(_curve_target.x);
    _smooth_y.set_all(_curve_target.y);
    _smooth_z.set_all(_curve_target.z);
}

// Both kinds end at point: a descent starts height above it, an ascent height below. The curve
// passes the point by 0.5% of height, then settles during an extra quarter of the duration. With
// point.y 10, height 4 and duration 2, a descent starts at 14, reaches 9.98 after 2 seconds and
// rests at 10 after 2.5, which is when the event completes.
void MovementPart::start_curve(Kind kind, const Vector3& point, f32 height, f32 duration, game::Handle* event)
{
    const f32 z = _z_locked ? _locked_z : point.z;
    const f32 sign = kind == Kind::Descend ? 1.0f : -1.0f;
    const f32 y = point.y;
    const Vector3 s(point.x, y + sign * height, z);
    // Keys in strictly increasing time: a curve of no length lasts a moment and ends at once.
    const f32 t = duration > MinCurveDuration ? duration : MinCurveDuration;
    _curve.reset(ani2::Channel::dataFloat1, 1u);
    _curve.add_key(0.0f, s.y, 1.0f, 1.0f, 0.0f);
    _curve.add_key(t, y - sign * 0.005f * height, 1.0f, 1.0f, 0.0f);
    _curve.add_key(1.25f * t, y, 1.0f, 1.0f, 0.0f);
    _curve.init_state(&_curve_state);
    _curve_time = 0.0f;
    _kind = kind;
    _curve_target = Vector3(point.x, y, z);
    _curve_running = true;
    // A descent or ascent that replaces a running one leaves that one's token unhandled.
    drop_movement_event(_curve_event);
    _curve_event = make_movement_event(event);
    _xform.set_translation(s);
    // The world probe runs from _last_position to the current position, so moving both to the
    // start keeps the jump there out of the probed path.
    _last_position = s;
    game::SetEntityXform(_entity, _xform);
}

// ---------------------------------------------------------------------------------------------
// Targets

void MovementPart::next_zigzag_leg(const Vector3& p, f32 leg)
{
    const Vector3& axis = _zigzag_axis;
    Vector3 side = Vector3::cross(Vector3(0.0f, 1.0f, 0.0f), axis);
    const f32 s = Vector3::dot(p - _zigzag_start, axis);
    const Vector3 c = _zigzag_start + axis * s;
    side = side * (_zigzag_side ? -1.0f : 1.0f);
    side.y = 0.0f;
    // An axis that climbs or dives gives a cross product shorter than 1; normalizing keeps the
    // width independent of the slope.
    side = Vector3::normalized_copy(side);
    _zigzag_side = !_zigzag_side;
    const Vector3 ahead = c + axis * (0.5f * leg);
    const f32 w = (_random.next_float(0.5f) + 0.35f) * leg;
    retarget(ahead + side * w, _zigzag_speed);
}

void MovementPart::next_lurk_point()
{
    const f32 r = _lurk_radius;
    // Points are drawn around the fixed centre, not the current position, so the part cannot
    // wander off. They fill a box, not a sphere: with a radius of 2 a corner is about 3.46 away. A
    // locked z flattens the box to a square.
    Vector3 p = _lurk_center;
    p.x += _random.range(-r, r);
    p.y += _random.range(-r, r);
    if (_z_locked)
        p.z = _locked_z;
    else
        p.z += _random.range(-r, r);
    retarget(p, _lurk_speed);
}

void MovementPart::next_evade_point()
{
    const f32 u = _random.range(-1.0f, 1.0f);
    const f32 w = _random.range(-1.0f, 1.0f);
    // The draw gives a direction only, and the point always lies at _evade_range from the centre
    // in x and y. With a range of 5, draws of (0.3, 0.4) and (0.6, 0.8) both give an offset of (3,
    // 4).
    Vector3 p = _evade_center + Vector3::normalized_copy(Vector3(u, w, 0.0f)) * _evade_range;
    p.z = _z_locked ? _locked_z : _evade_z;
    retarget(p, _evade_speed);
}

// ---------------------------------------------------------------------------------------------
// Starters

void MovementPart::stop(game::Handle part)
{
    if (MovementPart* p = movement::live(part)) {
        p->cancel_move();
        p->_kind = Kind::None;
    }
}

void MovementPart::move_to(game::Handle part, const Vector3& point, f32 speed, game::Handle* event)
{
    MovementPart* p = movement::live(part);
    // A call during a MoveTo is ignored whole: point, speed and event are dropped and *event is
    // not written. Arrival leaves the kind at MoveTo, so another move needs stop, stop_move_to or
    // a different kind first.
    if (p == nullptr || p->_kind == Kind::MoveTo)
        return;
    p->_kind = Kind::MoveTo;
    p->retarget(point, speed);
    drop_movement_event(p->_move_event);
    p->_move_event = make_movement_event(event);
}

void MovementPart::stop_move_to(game::Handle part)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind != Kind::MoveTo)
        return;
    p->cancel_move();
    p->_kind = Kind::None;
    // The caller's token stays unhandled, so an abandoned move is never reported as an arrival.
    drop_movement_event(p->_move_event);
}

void MovementPart::descend(game::Handle part, const Vector3& point, f32 height, f32 duration, game::Handle* event)
{
    MovementPart* p = movement::live(part);
    // Repeating a running descent is ignored, but a descent may replace a running ascent.
    // step_curve sets the kind back to None at the end, after which a new descent is accepted.
    if (p != nullptr && p->_kind != Kind::Descend)
        p->start_curve(Kind::Descend, point, height, duration, event);
}

void MovementPart::ascend(game::Handle part, const Vector3& point, f32 height, f32 duration, game::Handle* event)
{
    MovementPart* p = movement::live(part);
    if (p != nullptr && p->_kind != Kind::Ascend)
        p->start_curve(Kind::Ascend, point, height, duration, event);
}

void MovementPart::advance(game::Handle part, const Vector3& direction, f32 speed)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind == Kind::Advance)
        return;
    // The target is fixed once, and the distance scales with the length of direction, which is not
    // normalized here.
    p->retarget(p->position() + direction * 1000.0f, speed);
    p->_kind = Kind::Advance;
}

void MovementPart::zigzag(game::Handle part, const Vector3& direction, f32 speed, f32 leg)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind == Kind::ZigZag)
        return;
    // next_zigzag_leg uses the axis both to project and to step, so it must have length 1 for leg
    // to be a true distance.
    p->_zigzag_axis = Vector3::normalized_copy(direction);
    p->_kind = Kind::ZigZag;
    p->_zigzag_side = (p->_random.next_int(8) & 1) != 0;
    p->_zigzag_speed = speed;
    p->_zigzag_leg = leg;
    Matrix4 m;
    game::GetEntityXform(&m, p->_entity);
    p->_zigzag_start = m.get_translation();
    // The first leg is chosen here because step_kind picks one only on arrival.
    p->next_zigzag_leg(p->position(), leg);
}

void MovementPart::lurk(game::Handle part, f32 radius, f32 speed)
{
    if (MovementPart* p = movement::live(part))
        lurk_about(part, p->position(), radius, speed);
}

void MovementPart::lurk_about(game::Handle part, const Vector3& centre, f32 radius, f32 speed)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind == Kind::Lurk)
        return;
    p->_kind = Kind::Lurk;
    // update takes no steps toward a target while a curve is running, so a descent or ascent has
    // to end here for the lurking to move the part. Its token is released unhandled.
    p->_curve_running = false;
    drop_movement_event(p->_curve_event);
    p->_lurk_center = centre;
    p->_lurk_radius = radius;
    p->_lurk_speed = speed;
    p->next_lurk_point();
}

void MovementPart::follow_player_xy(game::Handle part, f32 speed)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind == Kind::FollowPlayerXY)
        return;
    p->_kind = Kind::FollowPlayerXY;
    p->_follow_speed = speed;
    // The depth at the start is kept for the whole follow, unless z is locked. No target is set
    // here; step_kind does that on its next run.
    p->_follow_z = p->position().z;
}

void MovementPart::follow_player_y(game::Handle part, f32 speed)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind == Kind::FollowPlayerY)
        return;
    p->_kind = Kind::FollowPlayerY;
    p->_follow_speed = speed;
    p->_follow_z = p->position().z;
    // step_kind uses this x in place of the player's, so the part keeps its column and follows in
    // height.
    p->_follow_x = p->position().x;
}

void MovementPart::evade_player(game::Handle part, f32 range, f32 speed)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_kind == Kind::EvadePlayer)
        return;
    p->_kind = Kind::EvadePlayer;
    p->_curve_running = false;
    drop_movement_event(p->_curve_event);
    p->_evade_speed = speed;
    p->_evade_range = range;
    // Later evasion points are placed around this starting position too, not around the spot the
    // part has reached by then.
    p->_evade_center = p->position();
    p->_evade_z = p->position().z;
    p->next_evade_point();
}

} // namespace tarnel::vesk
