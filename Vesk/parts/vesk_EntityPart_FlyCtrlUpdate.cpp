// The flight-control part's per-frame flight: input, turning, speed, the move along the corridor,
// the contact sweeps (hit or graze), the trail, fuel and heat.
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrlHelpers.h"

#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Physics20/phys_CollisionObject.h"

#include <cmath>
#include <utility>

namespace tarnel::vesk {

namespace {

// Turns held keys, sticks and buttons into two steering angles, a heading and a speed, and those
// into one new position per frame. update drives it: it splits the frame into steps, calls steer
// for each and sums their motion, lets the current state alter the sum, clamps it and hands it to
// test_contact, which may replace it. Velocity, entity, trail and fuel are settled after that, so
// the contact test works from the last frame's position and velocity. _state picks which input,
// speed and move apply, and a pending restart runs first_frame before any steering.
constexpr f32 EdgeMargin = 2.0f;
constexpr f32 DegreesToRadians = 0.017453289f;
constexpr f32 StickDeadZone = 0.3f;
// The longest step the steering takes: a longer frame is flown in steps of at most this, each
// with the share of the presses that falls within it.
constexpr f32 SteerStep = 1.0f / 64.0f;
// Bounds the loop for very long frames: past 64 steps (a frame of about one second) the steps
// themselves grow longer than SteerStep instead.
constexpr u32 MaxSteerSteps = 64;

// How many steering steps a frame of dt takes (a frame a hair over a whole number of steps,
// as measured frames are, takes no extra one).
u32 steer_steps(f32 dt)
{
    // A frame of 1/60 s is 1.067 steps, so it is flown in two steps of 1/120 s, while one of
    // 1.0005 steps still takes one. A tiny dt gives a ceiling of 0, which the next line raises to
    // 1 because the caller divides by the count.
    const f32 n = std::ceil(dt / SteerStep - 1e-3f);
    return n < 1.0f ? 1u : (n > f32(MaxSteerSteps) ? MaxSteerSteps : u32(n));
}

// The forward axis pitched by p about x, then turned by h about y (degrees).
Vector3 steered_direction(f32 h, f32 p)
{
    // The result has unit length by construction, so callers may scale it by a speed directly.
    // Angles 0, 0 give (0, 0, 1); h = 90 gives (1, 0, 0), and a positive p points up.
    const f32 hr = h * DegreesToRadians, pr = p * DegreesToRadians;
    const f32 cp = std::cos(pr);
    return Vector3(std::sin(hr) * cp, std::sin(pr), std::cos(hr) * cp);
}

// The part a hit object belongs to: word 0 of a Collider's or a body's object.
game::Handle obstacle_of(const phys::CollisionObject* object)
{
    if (object == nullptr)
        return game::InvalidHandle;
    // The first user word is read as a handle only for these three owner kinds; an object of
    // another kind gives the invalid handle.
    const u32 kind = object->owner_kind();
    if (kind == phys::OwnerColliderObject || kind == phys::OwnerRigidBody || kind == phys::OwnerPhantom)
        return game::Handle(object->userdata(0));
    return game::InvalidHandle;
}

} // namespace

void FlyCtrlPart::SteeringAxis::steer(i32 direction, f32 magnitude, f32 speed)
{
    // A held direction sets the turning rate and drops a running return, so the angle continues
    // from wherever the return had brought it.
    if (direction != 0) {
        rate = f32(direction) * speed * magnitude;
        returning = false;
        return;
    }
    rate = 0.0f;
    // Only the first call after a release records the starting angle and restarts the clock. Doing
    // so on each released step would hold the return at its beginning. Once the return has
    // finished, the next released call starts another from angle 0, which changes nothing.
    if (!returning) {
        returning = true;
        return_from = angle;
        return_time = 0.0f;
    }
}

void FlyCtrlPart::SteeringAxis::ease_back(f32 dt, f32 reset_duration)
{
    if (!returning)
        return;
    // The angle is computed from return_from rather than from its own last value, so the shape of
    // the return does not depend on the number of steps. On reaching the duration it is set to
    // exactly 0, leaving no remainder.
    return_time += dt;
    const f32 d = flyctrl::duration_of(reset_duration);
    if (return_time < d) {
        angle = return_from * (1.0f - flyctrl::ease_out_quint(return_time / d));
    } else {
        angle = 0.0f;
        returning = false;
    }
}

// During a return the rate is 0, so this only keeps the eased angle within the limits.
void FlyCtrlPart::SteeringAxis::turn(f32 dt, f32 min, f32 max) { angle = Mathf::clamp(angle + rate * dt, min, max); }

void FlyCtrlPart::SteeringAxis::stop()
{
    // return_from and return_time may keep old values, as steer writes both before the next return
    // uses them.
    angle = rate = 0.0f;
    returning = false;
}

f32 FlyCtrlPart::SteeringAxis::ratio(f32 limit) const
{
    // Dividing by a negative limit gives a positive share: an angle of -15 against a limit of -30
    // is 0.5. A limit near zero gives 0 instead of a division by it.
    return Mathf::abs(limit) > Mathf::Epsilon ? angle / limit : 0.0f;
}

f32 FlyCtrlPart::target_speed() const { return _speed_override.value_or(_desc->movement.speed); }

void FlyCtrlPart::first_frame()
{
    const struct FlyCtrlDesc::movement& m = _desc->movement;
    _horz.stop();
    _vert.stop();
    // The position is taken from the entity here; after this, update carries its own copy forward
    // and writes it to the entity.
    game::GetEntityPosition(&_position, _owner);
    _speed = 0.0f;
    _direction.reset(Vector3(0.0f, 0.0f, 1.0f), flyctrl::duration_of(m.direction_change_duration));
    _horz_blend.init(0.0f, flyctrl::duration_of(m.ani_dir_duration));
    _vert_blend.init(0.0f, flyctrl::duration_of(m.ani_dir_duration));
    _rise_curve.clear();
    _rise_curve.add_key(Envelope::Linear, 0.0f, 0.0f);
    _rise_curve.add_key(Envelope::Linear, flyctrl::duration_of(m.ani_duration), 1.0f);
    _fall_curve.clear();
    _fall_curve.add_key(Envelope::OutQuintic, 0.0f, 1.0f);
    _fall_curve.add_key(Envelope::Linear, flyctrl::duration_of(m.ani_rev_duration), 0.0f);
    // The cursors are looked up on the fall curve, so its keys must be in place first. That curve
    // reaches 0 at its last key, and with rising off each weight starts from rest.
    for (Weight* w : {&_left_cursor, &_right_cursor, &_up_cursor, &_down_cursor}) {
        _fall_curve.find_time(0.0f, w->cursor);
        w->rising = false;
    }
    _strafe_horz.init(0.0f, 0.1f);
    _strafe_vert.init(0.0f, 0.1f);
    _controls_disabled_time = 0.0f;
    _restart_pending = false;
}

f32 FlyCtrlPart::key_share(u32 key, f32 from, f32 to) const
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    // from and to are fractions of the frame, not seconds. Without key_held the fallback knows
    // only up or down, so a key that is down counts for the whole step.
    if (s.key_held != nullptr)
        return s.key_held(key, from, to);
    return s.key_down != nullptr && s.key_down(key) ? 1.0f : 0.0f;
}

f32 FlyCtrlPart::steer(f32 dt, f32 from, f32 to)
{
    const struct FlyCtrlDesc::movement& m = _desc->movement;
    const FlyCtrlOps& s = fly_ctrl_ops();
    // Input: a key or a pad's button counts for the share of the step it was held, a stick for
    // where it stands.
    i32 h = 0, v = 0;
    f32 h_mag = 1.0f, v_mag = 1.0f;
    bool accelerating = _auto_accelerate;
    if (_controls_enabled && _state == State::Flying) {
        using namespace flyctrl;
        // Either key of a pair holds its direction for as long as one of them is down.
        auto pair = [this, from, to](u32 a, u32 b) { return Mathf::max(key_share(a, from, to), key_share(b, from, to)); };
        const f32 left = pair(KeyLeft, KeyA), right = pair(KeyRight, KeyD);
        const f32 up = pair(KeyUp, KeyW), down = pair(KeyDown, KeyS);
        // With both directions held, left wins over right and, below, up wins over down.
        if (left > 0.0f) {
            h = -1;
            h_mag = left;
        } else if (right > 0.0f) {
            h = 1;
            h_mag = right;
        }
        if (up > 0.0f) {
            v = 1;
            v_mag = up;
        } else if (down > 0.0f) {
            v = -1;
            v_mag = down;
        }
        if (input::Gamepad* pad = s.gamepad ? s.gamepad(_gamepad_id) : nullptr) {
            Vector2 first = pad->apply_dead_zone(0, StickDeadZone);
            Vector2 second = pad->apply_dead_zone(1, StickDeadZone);
            if (_swap_sticks)
                std::swap(first, second);
            // A stick past its threshold replaces what the keys gave on that axis; below it the
            // keys' result stands. Pushing the stick to negative y means up, hence the swapped
            // signs for v.
            if (first.x < -0.2f || first.x > 0.2f) {
                h = first.x < 0.0f ? -1 : 1;
                h_mag = Mathf::abs(first.x);
            }
            if (first.y < -0.3f || first.y > 0.3f) {
                v = first.y < 0.0f ? 1 : -1;
                v_mag = Mathf::abs(first.y);
            }
            // The direction pad's buttons, at the magnitude the stick left, for their share.
            const f32 pad_left = pad->held_share(input::vb_Left, from, to);
            const f32 pad_right = pad->held_share(input::vb_Right, from, to);
            const f32 pad_up = pad->held_share(input::vb_Up, from, to);
            const f32 pad_down = pad->held_share(input::vb_Down, from, to);
            if (pad_left > 0.0f) {
                h = -1;
                // The share multiplies the magnitude already there: a stick at 0.6 and a button
                // held for half the step give 0.3. With no other input on the axis the magnitude
                // is 1, so the share counts alone.
                h_mag *= pad_left;
            } else if (pad_right > 0.0f) {
                h = 1;
                h_mag *= pad_right;
            }
            if (pad_up > 0.0f) {
                v = 1;
                v_mag *= pad_up;
            } else if (pad_down > 0.0f) {
                v = -1;
                v_mag *= pad_down;
            }
            if (pad->is_button_down(input::vb_FaceDown))
                accelerating = true;
            if (_modifier_dodge) {
                // A sideways push is tested first, so a diagonal one that passes both thresholds
                // dodges sideways when that is allowed.
                if (Mathf::abs(second.x) > 0.3f && _can_dodge_horz)
                    start_dodge(Vector3(second.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f));
                else if (Mathf::abs(second.y) > 0.8f && _can_dodge_vert)
                    start_dodge(Vector3(0.0f, second.y < 0.0f ? 1.0f : -1.0f, 0.0f));
            }
        }
        if (h != 0 || v != 0)
            _mouse_steering = false;
    }
    // The inversion comes before the edge tests, so that they judge the direction really flown.
    if (_invert_vertical)
        v = -v;
    // Close to an edge, input toward it counts as released, so the axis eases back to level before
    // the clamp in update is reached. With an upper bound of 20, upward input stops counting above
    // 18.
    if ((v > 0 && _position.y > _bounds[3] - EdgeMargin) || (v < 0 && _position.y < _bounds[2] + EdgeMargin))
        v = 0;
    if ((h < 0 && _position.x < _bounds[0] + EdgeMargin) || (h > 0 && _position.x > _bounds[1] - EdgeMargin))
        h = 0;

    // Angles.
    _horz.steer(h, h_mag, m.horz.rotation_speed);
    _vert.steer(v, v_mag, v > 0 ? m.vert.up_rotation_speed : m.vert.down_rotation_speed);
    // steer has just marked both axes as returning, since no input is read in this state. Clearing
    // the marks keeps the angles where they are until the response ends; the return then starts
    // from there.
    if (_state == State::HitResponse)
        _horz.returning = _vert.returning = false;
    _horz.ease_back(dt, m.horz.angle_reset_duration);
    _vert.ease_back(dt, m.vert.angle_reset_duration);
    _horz.turn(dt, -m.horz.max_angle, m.horz.max_angle);
    _vert.turn(dt, m.vert.min_angle, m.vert.max_angle);
    const Vector3 steered = steered_direction(_horz.angle, _vert.angle);

    // Speed.
    const f32 target = target_speed();
    const f32 accel_duration = flyctrl::duration_of(m.acceleration_duration);
    // When none of the branches below applies, the speed carries over unchanged from the last
    // step.
    f32 speed = _speed;
    if (_state == State::HitResponse) {
        speed = 0.0f;
    } else if (_state == State::Dodge || _state == State::Brake) {
        speed = target;
    } else if (accelerating) {
        _accel_time += dt;
        _decel_time = 0.0f;
        if (_accel_time < accel_duration) {
            const f32 t = _accel_time / accel_duration;
            // A smooth step from the speed at which the ramp began: from 10 to 30, a quarter of
            // the way through gives 10 + 20 * 0.156, about 13.1, and halfway gives 20.
            speed = _accel_from_speed + (target - _accel_from_speed) * (3.0f * t * t - 2.0f * t * t * t);
        } else {
            speed = target;
        }
        _release_speed = speed;
    }

    // Direction.
    const f32 turn = flyctrl::duration_of(m.direction_change_duration);
    // While the speed ramp is unfinished the heading takes three times as long to follow the
    // angles. A graze resets _accel_time, so this slower turn applies after it too.
    _direction.set_target(steered, _accel_time < accel_duration ? 3.0f * turn : turn);
    if (_state != State::HitResponse)
        _direction.update(dt);
    _speed = speed;
    return speed;
}

// np comes in as the wanted position and is replaced when a contact stops or deflects the flight.
// The result is true only for a frame without contact outside the hit response, and update lays
// the trail on that.
bool FlyCtrlPart::test_contact(Vector3& np, f32 speed)
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    if (_collision_object == nullptr || s.sweep == nullptr)
        return _state != State::HitResponse;
    const u32 mask = _world_group | _obstacle_group;
    quarn::SweepHit hit;
    if (!s.sweep(_collision_object, _position, np, mask, &hit))
        return _state != State::HitResponse;
    // A contact during the response raises no second event and leaves np as the response placed
    // it.
    if (_state == State::HitResponse)
        return false;

    const game::Handle obstacle = obstacle_of(hit.object);
    end_dodge();
    end_brake();

    // The probe: moved off the contact, a short sweep along the corridor.
    const struct FlyCtrlDesc::graze& g = _desc->graze;
    const Vector3 p1 = _position + hit.normal * g.offset;
    // _velocity is still the last frame's. At 30 units per second the probe starts 0.3 behind and
    // reaches 3 ahead; at rest both lengths are 0.01, so the sweep never has zero length.
    const f32 v = _velocity.length();
    const f32 back = Mathf::max(0.01f * v, 0.01f);
    const f32 ahead = Mathf::max(0.1f * v, 0.01f);
    const Vector3 z(0.0f, 0.0f, 1.0f);
    quarn::SweepHit probe;
    const bool blocked = s.sweep(_collision_object, p1 - z * back, p1 + z * ahead, mask, &probe);

    static const ShortName hit_wall("quarn.PlayerHitWall");
    static const ShortName grazed_wall("quarn.PlayerGrazedWall");
    static const ShortName entity("entity");
    static const ShortName normal("normal");
    static const ShortName obstacle_name("obstacle");
    game::Event e(blocked ? hit_wall : grazed_wall);
    e.add_object_prop(entity.id(), "entity", _owner)
        .add_vector3_prop(normal.id(), "normal", hit.normal)
        .add_object_prop(obstacle_name.id(), "obstacle", obstacle);
    if (s.post_event)
        s.post_event(e);

    if (blocked) {
        start_hit_response(_position, hit.normal);
        // This frame's motion is discarded: the entity stays where the frame began and the
        // response moves it from the next frame on.
        np = _position;
        return false;
    }
    np = p1;
    // Adding the normal bends the heading away from the surface: (0, 0, 1) with normal (1, 0, 0)
    // becomes about (0.71, 0, 0.71). If the two cancel out, the normal alone serves as the
    // heading.
    const Vector3 sum = _direction.current + hit.normal;
    _direction.set_all(sum.length() > Mathf::Epsilon ? Vector3::normalized_copy(sum) : hit.normal);
    // The speed ramp begins again from a share of the speed at contact: with a ratio of 0.5 and a
    // speed of 40, it starts at 20.
    _accel_time = 0.0f;
    _accel_from_speed = g.speed_ratio * speed;
    _controls_enabled = false;
    _controls_disabled_time = g.controls_disabling_duration;
    // With both angles at 0 the steered target is straight along the corridor, so the deflected
    // heading blends back to it.
    _horz.stop();
    _vert.stop();
    return false;
}

void FlyCtrlPart::update(f32 dt)
{
    // Written this way the test also turns away a NaN. dt must be positive because the velocity is
    // divided by it below.
    if (!(dt > 0.0f))
        return;
    // 1-2.
    if (_owner == game::InvalidHandle || _frozen)
        return;
    // first_frame clears the member, so the flag is kept in a local for the motion advance further
    // down.
    const bool restart_frame = _restart_pending;
    if (restart_frame)
        first_frame();
    // 3-5.
    if (_fuel < 0.0f && _state != State::HitResponse && _state != State::DeathFall && _state != State::Out)
        return;
    const FlyCtrlOps& s = fly_ctrl_ops();
    if (_state == State::Out) {
        if (_player_primary_motion != game::InvalidHandle && s.play_motion_blend)
            s.play_motion_blend(_player_primary_motion, _desc->movement.freefall_motion, 0.0f);
        _out_time += dt;
        return;
    }
    update_death_fall(dt);
    if (_state == State::DeathFall)
        return;
    // 6-8, in steps of at most SteerStep: the controls' return, the steering with each step's
    // share of the presses, and the way flown, so that a press gives the same flight whatever
    // the frame time.
    const f32 prev_h_rate = _horz.rate;
    const u32 steps = steer_steps(dt);
    const f32 step = dt / f32(steps);
    f32 speed = 0.0f;
    Vector3 way(0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < steps; ++i) {
        if (_controls_disabled_time > 0.0f) {
            _controls_disabled_time -= step;
            if (_controls_disabled_time < 0.0f)
                _controls_enabled = true;
        }
        speed = steer(step, f32(i) / f32(steps), f32(i + 1) / f32(steps));
        // Only x and z are scaled; climbing and sinking keep the full speed.
        Vector3 motion = _direction.current * speed;
        motion.x *= _lateral_factor;
        motion.z *= _forward_factor;
        way = way + motion * step;
    }

    // 8-9.
    Vector3 np;
    // The state is read after the steps because steer can start a dodge among them.
    switch (_state) {
    case State::HitResponse: np = update_hit_response(dt); break;
    case State::Dodge: np = _position + way + dodge_offset(dt); break;
    case State::Brake: np = _position + way * brake_factor(dt); break;
    default:
        np = _position + way;
        _fall_speed = 0.0f;
        break;
    }
    // Clamping comes before the sweep, so the path tested is the one inside the bounds. z is left
    // free.
    np.x = Mathf::clamp(np.x, _bounds[0], _bounds[1]);
    np.y = Mathf::clamp(np.y, _bounds[2], _bounds[3]);

    // 10.
    bool clean = false;
    // Both states returned earlier in this function, so this matters only if a call since then has
    // changed the state.
    if (_state != State::DeathFall && _state != State::Out)
        clean = test_contact(np, speed);

    // 11-13.
    animate(dt, prev_h_rate);
    if (restart_frame) {
        if (s.advance != nullptr) {
            if (_player_primary_motion != game::InvalidHandle)
                s.advance(_player_primary_motion, 1.0f);
            for (const DetailMotion& d : _detail)
                if (d.motion_part != game::InvalidHandle)
                    s.advance(d.motion_part, 1.0f);
        }
    }
    animate_details(dt);

    // 14.
    const Vector3 moved = np - _position;
    _velocity = Vector3(moved.x / dt, moved.y / dt, moved.z / dt);
    if (_owner != game::InvalidHandle)
        game::SetEntityPosition(_owner, np);
    _position = np;

    // 15.
    if (clean) {
        // Time counts only over clear frames, and the wait restarts at a full 0.1 s, so a long
        // frame adds one point and not several. Points are pushed at the back, which makes index 0
        // the oldest and the one dropped.
        _trail_time -= dt;
        if (_trail_time < 1e-6f) {
            if (_trail.is_full())
                _trail.erase(0);
            _trail.push_back(np);
            _trail_time = 0.1f;
        }
    }

    // 16.
    f32 rate = _fuel_rate_override.value_or(_desc->movement.fuel_consumption) * _forward_factor;
    const f32 y_max = _bounds[3];
    const f32 h = 0.8f * y_max;
    // The top fifth of the height costs extra, rising linearly. With y_max = 50 the surcharge
    // starts at 40, is 2.5 per second at 45 and 5 at 50. The width test keeps a bound of zero or
    // less from being divided by.
    if (y_max - h > 1e-6f && np.y > h)
        rate += 5.0f * (np.y - h) / (y_max - h);
    _fuel -= rate * dt;
    check_fuel();
    _charge.update(dt);
}

} // namespace tarnel::vesk
