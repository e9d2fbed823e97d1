// The player-control part's per-frame update: facing, energy, timers, steering, speed, side
// walls, gravity and jumps against the ground, the obstacle sweep, the move, the motion and fuel.
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlHelpers.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Driver/Input/input_Keyboard.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Physics20/phys_CollisionObject.h"

#include <cmath>

namespace tarnel::quarn {

using playerctrl::num;

namespace {

// Also the distance assumed when a side ray hits nothing, or when there is no ray callback: the
// gap is then 10 - 0.5 = 9.5, far above the 1.0 at which damping starts.
constexpr f32 WallRayLength = 10.0f;
// Taken off the ray's distance before damping, so sideways motion begins to fade at a hit distance
// of 1.5 and is gone at 0.7.
constexpr f32 WallGap = 0.5f;
// Compared with the cosine between the reversed facing and the wall's flat normal. 0.7 is about 45
// degrees: a more glancing contact slides, a squarer one counts as a hit.
constexpr f32 HeadOn = 0.7f;
// A swept surface whose normal rises this much or more counts as floor and does not block. 0.3 is
// a slope of roughly 72 degrees.
constexpr f32 FloorNormalY = 0.3f;
constexpr f32 StickDeadZone = 0.3f;
constexpr f32 FreeStickDeadZone = 0.25f;
const Vector3 Up(0.0f, 1.0f, 0.0f);
const Vector3 Forward(0.0f, 0.0f, 1.0f);

Vector3 normalise(const Vector3& v)
{
    return Vector3::normalized_copy(v);
}

// +z turned by the slerp of the rotations from +z to a and to b. A zero direction (a facing the
// owner never set) has no rotation: it stays where it is, or gives way to the other one.
Vector3 turn(const Vector3& a, const Vector3& b, f32 t)
{
    // The negated comparisons also send a NaN length down the zero-direction path, which a plain
    // "<=" would not.
    const bool a_zero = !(a.length_sq() > Mathf::Epsilon), b_zero = !(b.length_sq() > Mathf::Epsilon);
    if (a_zero || b_zero)
        return b_zero ? a : b;
    // Rotations are blended rather than the vectors, so the angle moves evenly with t: from +z to
    // +x at t = 0.5 the result is (0.71, 0, 0.71). The clamp on t lets callers pass dt / duration
    // even when it exceeds 1.
    const Quaternion qa = Quaternion::from_two_vectors(Forward, a);
    const Quaternion qb = Quaternion::from_two_vectors(Forward, b);
    return normalise(Quaternion::slerp(qa, qb, Mathf::clamp(t, 0.0f, 1.0f)).rotate(Forward));
}

Vector3 right_of(const Vector3& facing)
{
    // The order of the operands sets the side: with facing +z the cross product is +x. The result
    // has no vertical part, whatever the facing.
    return normalise(Vector3::cross(Up, facing));
}

f32 clamp01(f32 x)
{
    return Mathf::clamp(x, 0.0f, 1.0f);
}

bool group_has(const phys::CollisionObject* o, u32 mask)
{
    // No object means no group, so in sweep_move() a hit without an object falls through the enemy
    // and trash branches to the wall handling.
    return o != nullptr && (o->group() & mask) != 0;
}

} // namespace

// Splits a long frame into equal steps so that one step does not integrate more than
// MaxStepSeconds. A dt of 2.5 times that limit gives three steps of 0.83 times it. Once the count
// reaches MaxStepsPerFrame the steps grow longer instead, so the whole dt is still simulated.
void PlayerCtrlPart::update(f32 dt)
{
    // Written as a negation so that NaN is turned away along with zero and negative times;
    // infinity needs the second test.
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    i32 steps = 1;
    if (dt > MaxStepSeconds) {
        const f32 n = std::ceil(dt / MaxStepSeconds);
        // The comparison is made in floating point before the cast, because converting a quotient
        // too large for i32 is undefined.
        steps = n < f32(MaxStepsPerFrame) ? i32(n) : MaxStepsPerFrame;
    }
    const f32 step = dt / f32(steps);
    // The player is checked before every step, since a step posts events and code that answers
    // them may remove the entity.
    for (i32 i = 0; i < steps && game::IsEntityAlive(_player_entity); ++i)
        update_step(step);
}

// One fixed step, whose stages depend on their order: the facing is turned before the steering
// built on it, the steering gives the travel direction, and the side walls trim that before the
// fall and the sweep. pos is the entity's position before the move, while _position is where the
// previous step left it.
void PlayerCtrlPart::update_step(f32 dt)
{
    // 1-3. Owner, position and a requested reset.
    if (_player_entity == game::InvalidHandle || _cfg == nullptr || !(dt > 0.0f))
        return;
    const PlayerCtrlDesc::Movement& m = _cfg->movement;
    const PlayerCtrlOps& s = player_ctrl_ops();
    Vector3 pos;
    game::GetEntityPosition(&pos, _player_entity);
    // A reset waits in the flag until a step picks it up and is then cleared, so it runs once.
    // Taking _position from the entity matters because _velocity is later measured from it: a
    // stale value would turn a teleport into a huge speed.
    if (_flags & FlagReset) {
        _steer_blend.reset(_facing, num(m.run.direction_change_duration));
        _char_target_facing = _char_facing = _facing;
        _position = pos;
        _velocity = Vector3();
        _flags &= u8(~FlagReset);
    }

    // 4. Out of fuel or halted: nothing moves.
    if (_fuel < 0.0f && _state != State::GroundDeath)
        return;
    // Tested after the reset, so a reset asked for while halted still takes effect. Energy, timers
    // and fuel all stand still from here on.
    if (_flags & FlagHalted)
        return;

    // 5. Facing.
    const f32 turn_duration = _state == State::Glide   ? m.glide.direction_change_duration
                              : _state == State::Brake ? m.brake.direction_change_duration
                                                       : m.run.direction_change_duration;
    const f32 d = num(turn_duration);
    // The share is taken of the angle still left, not of the whole turn. With a duration of 0.2
    // and dt of 0.02 each step closes a tenth of the remainder, so the facing eases in instead of
    // arriving at exactly 0.2. A duration of zero or less turns at once.
    const f32 t = d > 0.0f ? clamp01(dt / d) : 1.0f;
    _facing = normalise(turn(_facing, _target_facing, t));

    // 6. Energy.
    _energy += num(_cfg->energy.charging_rate) * dt;
    if (_energy > _energy_capacity)
        _energy = _energy_capacity;

    // 7-8. Devices, the death fall.
    advance_death_fall_timer(dt);
    update_death_fall(dt);
    // GroundDeath is let past the fuel check so that the two death-fall calls above still run
    // without fuel; nothing after them applies to it.
    if (_state == State::GroundDeath)
        return;

    // 9. Action timers.
    update_glide_timer(dt);
    update_jump(dt);
    update_brake_timer(dt);
    bool speed_up = false, slow_down = false;

    // 10. Steering.
    f32 scale = 1.0f;
    // scale carries the strength of the input: without auto_advance it is the clamped length of
    // the move, otherwise it stays 1 and steer() reports through the two speed flags instead.
    if (!m.auto_advance) {
        core::report_assertion("", "blam!", "quarn_EntityPart_PlayerCtrl", 748, false);
        scale = free_steer();
    } else {
        steer(dt, speed_up, slow_down);
        if (!m.use_strafing)
            core::report_assertion("", "blam!", "quarn_EntityPart_PlayerCtrl", 741, false);
    }

    // 11-12. Travel and forward speed.
    const Vector3 travel = _steer_blend.current;
    Vector3 disp;
    const f32 run_speed = num(m.run.speed) * _speed_factor;
    f32 v = run_speed;
    // Speeding up wins when both flags are set. Glide and Brake replace v below, so there the
    // factors have no effect on speed.
    if (speed_up)
        v *= num(m.run.speedup_k);
    else if (slow_down)
        v *= num(m.run.slowdown_k);
    if (_state == State::Run) {
        // During the ramp v eases from _accel_from to the plain run speed, leaving out the
        // speed-up and slow-down factors. From 0 to 10 over one second, v is 5 at half a second.
        _accel_time += dt;
        if (_accel_time < num(m.run.acceleration_duration))
            v = Mathf::smooth_step(_accel_time / num(m.run.acceleration_duration), _accel_from, run_speed);
    } else if (_state == State::Glide) {
        v = glide_speed();
    } else if (_state == State::Brake) {
        v = brake_speed();
    }
    // The death fall leaves _last_speed alone, so it still holds the speed from before the fall.
    // It is stored before scale is applied, whereas _speed below includes it.
    if (_state == State::AirDeath)
        v = death_fall_speed();
    else
        _last_speed = v;
    v *= scale;
    _speed = v;
    // disp is a velocity from here until stage 15 multiplies it by dt.
    if (!(_move_flags & MoveLocked) && _state != State::Held)
        disp = travel * v;

    // 13. Side walls.
    const Vector3 right = right_of(_facing);
    const Vector3 left = right * -1.0f;
    // The rays run level, half a unit above the position, so an obstacle lower than that does not
    // damp sideways motion.
    const Vector3 mid = pos + Vector3(0.0f, 0.5f, 0.0f);
    f32 left_dist = WallRayLength, right_dist = WallRayLength;
    if (s.ray != nullptr) {
        f32 hit = 0.0f;
        if (s.ray(mid, mid + left * WallRayLength, _wall_mask, &hit))
            left_dist = hit;
        if (s.ray(mid, mid + right * WallRayLength, _wall_mask, &hit))
            right_dist = hit;
    }
    const f32 left_gap = left_dist - WallGap, right_gap = right_dist - WallGap;
    // The velocity is split into a part across the facing and a part along it, so that a wall
    // beside the player can slow the first without touching the second.
    Vector3 lat = right * Vector3::dot(disp, right);
    const Vector3 fwd = _facing * Vector3::dot(disp, _facing);
    // Motion is damped towards a near wall but not away from it. A left hit at 1.0 leaves a gap of
    // 0.5 and halves the sideways speed; a hit at 0.65 leaves 0.15, which is treated as 0 and
    // stops it.
    if (left_gap < 1.0f && Vector3::dot(lat, left) > 0.0f)
        lat = lat * Mathf::smooth_step(left_gap > 0.2f ? left_gap : 0.0f, 0.0f, 1.0f);
    else if (right_gap < 1.0f && Vector3::dot(lat, right) > 0.0f)
        lat = lat * Mathf::smooth_step(right_gap > 0.2f ? right_gap : 0.0f, 0.0f, 1.0f);
    disp = lat + fwd;

    // 14. Factors.
    disp.x *= _side_factor;
    // Like the side factor on x, this acts on a world axis, not on the facing. The same factor
    // scales the fuel used while running.
    disp.z *= _forward_factor;

    // 15. The move.
    if (_state == State::HitResponse) {
        // Replaces the whole move below, so gravity, the sweep and the _velocity update do not run
        // in this state. Held and HeldToo skip them as well, but motion and the fuel test still
        // follow.
        hit_response_step(dt);
    } else if (_state != State::Held && _state != State::HeldToo) {
        Vector3 p = pos + disp * dt;
        // Stays 0 while jumping or gliding; sweep_move() raises its path by this amount.
        f32 drop = 0.0f;
        if (is_jumping()) {
            // Cleared on each step of the jump so that the fall after it starts from rest.
            _fall_velocity = 0.0f;
            p.y += jump_speed() * dt;
        } else if (_state == State::Glide) {
            _fall_velocity = 0.0f;
            if (p.y < _ground_y)
                p.y = _ground_y;
        } else {
            f32 g = _state == State::AirDeath ? num(_cfg->death_fall.air.acceleration) : num(m.fall.acceleration);
            if (_state == State::Brake)
                g *= num(m.brake.fall_acceleration_k);
            const bool gravity = (_flags & FlagGravity) != 0;
            if (gravity) {
                // _fall_velocity is positive downwards. With g = 20, dt = 0.05 and a fall velocity
                // of 2, the drop is 0.025 + 0.1 = 0.125, and the velocity is raised to 3
                // afterwards, not before.
                drop = g * dt * dt * 0.5f + _fall_velocity * dt;
                p.y -= drop;
            }
            if (p.y < _ground_y) {
                // The impact speed is saved before it is cleared, because post_grounded() needs
                // it. FlagGrounded is set first and its old value kept, so the call is made on the
                // landing and not on each later step that presses against the ground.
                const f32 landing = _fall_velocity;
                const bool was_grounded = (_flags & FlagGrounded) != 0;
                p.y = _ground_y;
                _fall_velocity = 0.0f;
                _flags |= FlagGrounded;
                if (!was_grounded)
                    post_grounded(landing);
            }
            if (gravity) {
                // This also runs on a step that landed, so a standing player keeps g * dt of fall
                // velocity. The next step then dips below _ground_y again and is caught by the
                // clamp.
                _fall_velocity += g * dt;
                const f32 cap = num(m.fall.max_velocity);
                if (_fall_velocity > cap)
                    _fall_velocity = cap;
            } else {
                _fall_velocity = 0.0f;
            }
        }
        // A lock holds x and z but not y: falls, landings and jumps go on.
        if (_move_flags & MoveLocked) {
            p.x = pos.x;
            p.z = pos.z;
        }
        // The height is kept aside because the slide in sweep_move() rebuilds p and then puts this
        // value back.
        const f32 y1 = p.y;
        sweep_move(p, drop, y1);
        if (!m.use_strafing)
            turn_body(dt);
        // Without gravity the player is kept on the plane y = 0, whatever height the jump, the
        // ground or the sweep gave.
        if (!(_flags & FlagGravity))
            p.y = 0.0f;
        game::SetEntityPosition(_player_entity, p);
        // Measured from the move that was really made, so a player stopped by a wall reads as slow
        // even if _speed is high. It has to come before _position is overwritten, and dt was
        // checked to be above zero.
        _velocity = (p - _position) * (1.0f / dt);
        _position = p;
    }

    // 16-18. Motion, fuel.
    if (_player_motion != game::InvalidHandle)
        choose_motion(v);
    // The state is read again because the sweep may have started a hit response; that step then
    // burns no fuel.
    if (_state == State::Run) {
        // Fuel follows the same factors as speed: a consumption of 2, a speed-up of 1.5, a forward
        // factor of 1 and dt of 0.1 cost 0.3.
        const f32 f = speed_up ? num(m.run.speedup_k) : (slow_down ? num(m.run.slowdown_k) : 1.0f);
        _fuel -= f * num(m.run.fuel_consumption) * _forward_factor * dt;
    } else if (_state == State::Glide) {
        if (!is_glide_fading())
            _fuel -= num(m.glide.fuel_consumption) * dt;
    } else if (_state == State::Brake) {
        _fuel -= num(m.brake.fuel_consumption) * dt;
    }
    // Falling below zero makes the next step return at the fuel check, which keeps the event from
    // being sent again on every step. Exactly zero still moves.
    if (_fuel < 0.0f) {
        static const u32 prop = core::hash_string("part");
        game::Event e("quarn.FuelDepleted");
        e.add_object_prop(prop, "part", handle());
        if (_player_motion != game::InvalidHandle && s.play_motion != nullptr)
            s.play_motion(_player_motion, m.idle_motion, 0.0f);
        if (s.notify != nullptr)
            s.notify(e);
    }
}

// Turns the input into one signed value and from it a direction relative to the facing. Stick,
// keys and touch are taken in that order, so held steering keys replace the stick's value.
void PlayerCtrlPart::steer(f32 dt, bool& speed_up, bool& slow_down)
{
    const PlayerCtrlDesc::Movement& m = _cfg->movement;
    const PlayerCtrlOps& s = player_ctrl_ops();
    const f32 k = num(_state == State::Glide   ? m.glide.side_movement_k
                      : _state == State::Brake ? m.brake.side_movement_k
                                               : m.run.side_movement_k);
    f32 steering = 0.0f;
    if (s.gamepad != nullptr && s.gamepad(-2) != nullptr) {
        Vector2 a, b;
        stick_direction(a, 0, StickDeadZone);
        stick_direction(b, 1, StickDeadZone);
        if (Mathf::abs(a.x) > 1e-6f)
            steering = a.x * k;
        if (b.y > 0.3f)
            speed_up = true;
        else if (b.y < -0.3f)
            slow_down = true;
    }
    if (input::Keyboard* kb = s.keyboard != nullptr ? s.keyboard() : nullptr) {
        // Left wins when both directions are held.
        if (held(kb, KeyLeft, KeyLeft2))
            steering = -k;
        else if (held(kb, KeyRight, KeyRight2))
            steering = k;
        // The keys can set both flags at once; update_step() then lets speed_up win.
        if (held(kb, KeySpeedUp, KeySpeedUp2))
            speed_up = true;
        if (held(kb, KeySlowDown, KeySlowDown2))
            slow_down = true;
    }
    touch_steering(steering);
    // Kept for choose_motion(), which picks the left, right or forward run by its sign.
    _steer = steering;
    // The sideways vector is added to a unit facing, so the angle is the arctangent of steering: 1
    // gives 45 degrees and 0.5 about 27.
    const Vector3 target = normalise(_facing + right_of(_facing) * steering);
    // A turn from or to no direction at all has no rotation to blend: the target is taken at once.
    if (!(target.length_sq() > Mathf::Epsilon) || !(_steer_blend.current.length_sq() > Mathf::Epsilon))
        _steer_blend.set_all(target);
    else
        _steer_blend.set_target(target);
    _steer_blend.update(dt);
}

// Sets the blend's target and returns how strong the input is. The length is taken before
// normalising, so a move of length 0.4 gives 0.4, while forward and side together, at length 1.41,
// are held to 1.
f32 PlayerCtrlPart::free_steer()
{
    const PlayerCtrlDesc::Movement& m = _cfg->movement;
    const PlayerCtrlOps& s = player_ctrl_ops();
    const f32 k = num(m.run.side_movement_k);
    const Vector3 right = right_of(_facing);
    Vector3 move;
    if (input::Gamepad* pad = s.gamepad != nullptr ? s.gamepad(-2) : nullptr) {
        const Vector2 st = pad->apply_dead_zone(0, FreeStickDeadZone);
        const f32 y = st.y > 0.0f ? 0.0f : st.y;
        move = _facing * y + right * (k * st.x);
    }
    if (input::Keyboard* kb = s.keyboard != nullptr ? s.keyboard() : nullptr) {
        f32 l = 0.0f, f = 0.0f;
        if (held(kb, KeyLeft, KeyLeft2))
            l = -k;
        else if (held(kb, KeyRight, KeyRight2))
            l = k;
        if (held(kb, KeyForward, KeyForward2))
            f = 1.0f;
        move = _facing * f + right * (k * l);
    }
    _steer_blend.set_target(normalise(move));
    return clamp01(move.length());
}

void PlayerCtrlPart::turn_body(f32 dt)
{
    const PlayerCtrlOps& s = player_ctrl_ops();
    const f32 d = num(_cfg->movement.run.char_direction_change_duration);
    // The body's own facing advances even when there is no mesh to show it, so it is up to date
    // when one appears.
    _char_facing = normalise(turn(_char_facing, _char_target_facing, d > 0.0f ? dt / d : 1.0f));
    if (_player_mesh == game::InvalidHandle || s.set_mesh_local_xform == nullptr)
        return;
    Matrix4 basis;
    Matrix4::from_forward_up(basis, _char_facing, Up);
    // Sets the mesh back by the offset that sweep_move() adds to place the collision body.
    basis.set_translation(_body_offset * -1.0f);
    s.set_mesh_local_xform(_player_mesh, basis);
}

// Sweeps the collision body along the step and corrects p. Enemies, trash and floor-like surfaces
// leave p as it is, a glancing wall makes it slide, and a squarer one undoes the step and starts
// the hit response.
void PlayerCtrlPart::sweep_move(Vector3& p, f32 drop, f32 y1)
{
    const PlayerCtrlOps& s = player_ctrl_ops();
    if (s.sweep == nullptr || _collision == nullptr)
        return;
    // Both ends of the sweep are raised, by the step's fall so that the floor under a falling
    // player is not struck, and by min_obstacle_height so that low steps are passed over.
    const Vector3 lift(0.0f, drop + num(_cfg->movement.min_obstacle_height), 0.0f);
    SweepHit hit;
    const u32 mask = _wall_mask | _obstacle_mask | _enemy_mask | _trash_mask;
    if (!s.sweep(_collision, _position + _body_offset + lift, p + _body_offset + lift, mask, &hit))
        return;
    const phys::CollisionObject* o = hit.object;
    // Flattened so that the slide and the head-on test work in the horizontal plane even on a
    // leaning wall.
    const Vector3 n = normalise(Vector3(hit.normal.x, 0.0f, hit.normal.z));
    static const u32 entity_prop = core::hash_string("entity");
    static const u32 enemy_prop = core::hash_string("enemy");
    static const u32 normal_prop = core::hash_string("normal");
    static const u32 point_prop = core::hash_string("point");
    static const u32 body_prop = core::hash_string("body");
    static const u32 obstacle_prop = core::hash_string("obstacle");
    if (group_has(o, _enemy_mask)) {
        game::Event e("quarn.PlayerHitEnemy");
        e.add_object_prop(entity_prop, "entity", _player_entity);
        const u32 kind = o->owner_kind();
        // userdata(0) is read as a part handle just for these owner kinds; for another kind the
        // event goes out without an enemy.
        if (kind == phys::OwnerColliderObject || kind == phys::OwnerPhantom || kind == phys::OwnerRigidBody)
            e.add_object_prop(enemy_prop, "enemy", game::GetPartOwnerV(game::Handle(o->userdata(0))));
        e.add_vector3_prop(normal_prop, "normal", n);
        if (s.post_event != nullptr)
            s.post_event(e);
        return;
    }
    if (group_has(o, _trash_mask)) {
        // Trash that is not a rigid body neither blocks nor raises an event.
        if (o->owner_kind() != phys::OwnerRigidBody)
            return;
        game::Event e("quarn.PlayerHitTrash");
        e.add_vector3_prop(normal_prop, "normal", hit.normal);
        e.add_vector3_prop(point_prop, "point", hit.point);
        e.add_object_prop(body_prop, "body", game::Handle(o->userdata(0)));
        if (s.post_event != nullptr)
            s.post_event(e);
        return;
    }
    if (!(hit.normal.y < FloorNormalY))
        return;
    const f32 c = Vector3::dot(_facing * -1.0f, n);
    if (c < HeadOn) {
        Vector3 delta = p - _position;
        // Removes the part of the step that runs into the wall. A step of (0, 0, 1) against n =
        // (-0.8, 0, -0.6) has a dot product of -0.6 and becomes (-0.48, 0, 0.64), which lies along
        // the wall.
        delta = delta - n * Vector3::dot(delta, n);
        p = _position + delta;
        p.y = y1;
        return;
    }
    // A dying player stops against the wall but keeps falling, with no event and no hit response.
    if (_state == State::AirDeath) {
        p.x = _position.x;
        p.z = _position.z;
        return;
    }
    // The whole step is undone, height included.
    p = _position;
    game::Event e("quarn.PlayerHitWall");
    e.add_object_prop(entity_prop, "entity", _player_entity);
    e.add_vector3_prop(normal_prop, "normal", n);
    const bool collider =
        o != nullptr && (o->owner_kind() == phys::OwnerColliderObject || o->owner_kind() == phys::OwnerPhantom);
    // The property is added even when the wall has no usable owner, in which case it holds
    // InvalidHandle.
    e.add_object_prop(obstacle_prop, "obstacle", collider ? game::Handle(o->userdata(0)) : game::InvalidHandle);
    if (s.post_event != nullptr)
        s.post_event(e);
    start_hit_response(p);
}

void PlayerCtrlPart::choose_motion(f32 v)
{
    const PlayerCtrlDesc::Movement& m = _cfg->movement;
    const PlayerCtrlOps& s = player_ctrl_ops();
    const bool playing_ok = s.is_playing != nullptr && s.play_motion != nullptr && s.play_motion_blend != nullptr;
    if (!playing_ok)
        return;
    switch (_state) {
    case State::Run: {
        if (is_jumping()) {
            s.play_motion_blend(_player_motion, m.jump.motion, 0.0f);
            return;
        }
        // While off the ground with FlagJumpAllowed set, whatever is playing is left to run on.
        if (!(_flags & FlagGrounded) && (_flags & FlagJumpAllowed))
            return;
        const ShortName& base = (!m.auto_advance && v < 1e-6f) ? m.idle_motion : m.run.motion;
        if (s.is_playing(_player_motion, base))
            return;
        f32 blend = 0.0f;
        // The flag asks for one soft start. It is cleared here, after the early returns, so it
        // waits until a motion is really started.
        if (_move_flags & MoveBlendRun) {
            blend = 0.3f;
            _move_flags &= u8(~MoveBlendRun);
        }
        // The directional motions are used as a set: if one name is empty, the base motion plays
        // instead.
        if (!m.run.forward_motion.is_empty() && !m.run.left_motion.is_empty() && !m.run.right_motion.is_empty()) {
            const ShortName& dir = _steer < -1e-6f  ? m.run.left_motion
                                   : _steer > 1e-6f ? m.run.right_motion
                                                    : m.run.forward_motion;
            s.play_motion_blend(_player_motion, dir, blend);
        } else {
            s.play_motion(_player_motion, base, blend);
        }
        return;
    }
    case State::Glide:
        if (!s.is_playing(_player_motion, m.glide.motion))
            s.play_motion(_player_motion, m.glide.motion, 0.0f);
        return;
    case State::Brake:
        if (!s.is_playing(_player_motion, m.brake.motion))
            s.play_motion(_player_motion, m.brake.motion, 0.0f);
        return;
    case State::HitResponse: s.play_motion_blend(_player_motion, _cfg->hit_response.motion, 0.0f); return;
    default: return;
    }
}

} // namespace tarnel::quarn
