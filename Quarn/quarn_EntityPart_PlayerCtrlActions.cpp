// The player-control part's states and actions: glide, jump, brake, hit response, ground death,
// the air death fall, and the events they send.
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlHelpers.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Quarn/quarn_EntityPart_Health.h"

#include <cmath>

namespace tarnel::quarn {

using playerctrl::num;
using playerctrl::progress;

namespace {

// Sends an event that carries a name and no payload, and does nothing when the notify op is unset.
// Listeners may run inside the call, so callers have to count on part state changing under them.
void broadcast(const PlayerCtrlOps& s, const char* name)
{
    if (s.notify == nullptr)
        return;
    const game::Event e(name);
    s.notify(e);
}

} // namespace

// Keeps one step of history. A call with the state already current makes _prev_state equal to
// _state, so the earlier state is lost.
void PlayerCtrlPart::set_state(State code)
{
    _prev_state = _state;
    _state = code;
}

bool PlayerCtrlPart::alive() const
{
    // Without a health part the runner counts as alive.
    return _player_health == game::InvalidHandle || HealthPart::hp(_player_health) != 0;
}

// ---- glide ----

bool PlayerCtrlPart::can_glide() const
{
    // The negated comparison lets an exact match through: 20 units of fuel against a cost of 20
    // pass and leave 0. State::Glide itself is not excluded here; activate_glide deals with it.
    return (_flags & FlagGlideAllowed) != 0 && alive() && !(_fuel < num(_cfg->movement.glide.initial_fuel_cost)) &&
           _state != State::Brake;
}

bool PlayerCtrlPart::activate_glide()
{
    if (!can_glide())
        return false;
    // Already gliding counts as success but costs no fuel and restarts no timer, so repeated calls
    // are harmless. The state stays Glide while the glide fades, so a call in that time does not
    // cancel the fade either.
    if (_state == State::Glide)
        return true;
    _glide_time = 0.0f;
    _glide_fade_time = 0.0f;
    _glide_flags &= u8(~1u);
    set_state(State::Glide);
    _fuel -= num(_cfg->movement.glide.initial_fuel_cost);
    broadcast(player_ctrl_ops(), "quarn.GlideActivated");
    return true;
}

// The hard form goes to Run at once, whatever the state was, and sends no event. The soft form
// only starts the fade; the state stays Glide until update_glide_timer ends it.
void PlayerCtrlPart::deactivate_glide(bool soft)
{
    if (!soft) {
        _glide_flags &= u8(~1u);
        set_state(State::Run);
        return;
    }
    // A second soft call must not restart the fade or send the event again.
    if (_state != State::Glide || is_glide_fading())
        return;
    if (_flags & FlagGlideAllowed)
        broadcast(player_ctrl_ops(), "quarn.GlideDeactivated");
    _glide_flags |= 1u;
    _glide_fade_time = 0.0f;
}

// Runs the glide in two phases. With the defaults, the first frame past 3 s starts the soft end,
// and the first frame with more than 0.1 s of fade goes to Run. The end of a fade sets Run without
// looking at the current state.
void PlayerCtrlPart::update_glide_timer(f32 dt)
{
    if (is_glide_fading()) {
        _glide_fade_time += dt;
        if (_glide_fade_time > num(_cfg->movement.glide.fadeout_duration)) {
            _glide_flags &= u8(~1u);
            set_state(State::Run);
        }
        return;
    }
    _glide_time += dt;
    if (_glide_time > num(_cfg->movement.glide.max_duration))
        deactivate_glide(true);
}

// The fade ends on run.speed, so the change to State::Run brings no step in speed. With a
// fadeout_duration of 0, progress gives 1 and the run speed applies at once.
f32 PlayerCtrlPart::glide_speed() const
{
    const PlayerCtrlDesc::Movement& m = _cfg->movement;
    if (!is_glide_fading())
        return num(m.glide.speed);
    return Mathf::ease_in_quad(progress(_glide_fade_time, m.glide.fadeout_duration), num(m.glide.speed),
                               num(m.run.speed));
}

// ---- jump ----

bool PlayerCtrlPart::can_jump() const
{
    return (_flags & FlagJumpAllowed) != 0 && alive() && !is_jumping() && (_flags & FlagGrounded) != 0 &&
           _state != State::Brake && !(_fuel < num(_cfg->movement.jump.initial_fuel_cost));
}

bool PlayerCtrlPart::activate_jump()
{
    if (!can_jump())
        return false;
    // Clears what an earlier jump left behind: the hard stop drops JumpOn alone, and a finished
    // fade leaves JumpEndRequested set. Either leftover bit would cut the new jump short.
    _jump_flags = u8((_jump_flags | JumpOn) & ~(JumpFading | JumpEndRequested));
    _jump_time = 0.0f;
    _jump_speed = 0.0f;
    // can_jump needs this flag, so no second jump can start until it is set again.
    _flags &= u8(~FlagGrounded);
    _fuel -= num(_cfg->movement.jump.initial_fuel_cost);
    broadcast(player_ctrl_ops(), "quarn.JumpActivated");
    return true;
}

void PlayerCtrlPart::deactivate_jump(bool release)
{
    if (!release) {
        _jump_flags &= u8(~JumpOn);
        return;
    }
    // A release before min_duration is only noted, and update_jump starts the fade later. With a
    // minimum of 0.1 s, a release at 0.04 s takes effect on the first frame past 0.1 s.
    if (_jump_time < num(_cfg->movement.jump.min_duration)) {
        _jump_flags |= JumpEndRequested;
    } else {
        _jump_flags = u8((_jump_flags & ~JumpEndRequested) | JumpFading);
        _jump_fade_time = 0.0f;
        // The fade starts from the speed reached so far, which may still be below max_speed if the
        // release came during the fade-in.
        _jump_fade_from = _jump_speed;
    }
    if (_flags & FlagJumpAllowed)
        broadcast(player_ctrl_ops(), "quarn.JumpDeactivated");
}

void PlayerCtrlPart::update_jump(f32 dt)
{
    if (!is_jumping())
        return;
    const PlayerCtrlDesc::Jump& j = _cfg->movement.jump;
    _jump_time += dt;
    bool ends = false;
    if ((_jump_flags & JumpEndRequested) && _jump_time > num(j.min_duration))
        ends = true;
    if (_jump_time > num(j.max_duration)) {
        ends = true;
        broadcast(player_ctrl_ops(), "quarn.JumpDeactivated");
    }
    // The fade is set up once. Without the JumpFading test each later frame would reset
    // _jump_fade_time and the jump would not end.
    if (ends && !(_jump_flags & JumpFading)) {
        _jump_flags |= JumpEndRequested | JumpFading;
        _jump_fade_time = 0.0f;
        _jump_fade_from = _jump_speed;
    }
    if (_jump_flags & JumpFading) {
        _jump_fade_time += dt;
        const f32 fade = num(j.fadeout_duration);
        // With a fadeout_duration of 0, a positive dt ends the jump here, before the division
        // below is reached.
        if (_jump_fade_time > fade) {
            _jump_flags &= u8(~(JumpOn | JumpFading));
            _jump_speed = 0.0f;
        } else {
            _jump_speed = Mathf::smooth_step(_jump_fade_time / fade, _jump_fade_from, 0.0f);
        }
    } else if (_jump_time < num(j.fadein_duration)) {
        // A fadein_duration of 0 fails the test above, so it never becomes the divisor.
        _jump_speed = Mathf::ease_in_quad(_jump_time / num(j.fadein_duration), num(j.min_speed), num(j.max_speed));
    } else {
        _jump_speed = num(j.max_speed);
    }
}

// ---- brake ----

bool PlayerCtrlPart::can_brake() const
{
    // FlagGrounded is not tested, so a brake can also start in the air. Bit 0 of _brake_flags
    // marks a brake in progress and refuses a second one.
    return (_flags & FlagBrakeAllowed) != 0 && alive() && !(_brake_flags & 1u) &&
           !(_fuel < num(_cfg->movement.brake.initial_fuel_cost));
}

bool PlayerCtrlPart::activate_brake()
{
    if (!can_brake())
        return false;
    deactivate_jump(true);
    // Has to run before set_state(State::Brake): the soft end acts only in State::Glide, so later
    // it would neither start the fade nor send its event.
    deactivate_glide(true);
    _brake_flags |= 1u;
    _brake_time = 0.0f;
    _brake_from = _speed;
    _fuel -= num(_cfg->movement.brake.initial_fuel_cost);
    broadcast(player_ctrl_ops(), "quarn.BrakeActivated");
    _fall_velocity = 0.0f;
    set_state(State::Brake);
    return true;
}

void PlayerCtrlPart::deactivate_brake()
{
    // Button releases arrive here without a running brake too; going on would force State::Run
    // onto whatever state is current.
    if (!(_brake_flags & 1u))
        return;
    _brake_flags &= u8(~1u);
    _accel_time = 0.0f;
    // _brake_time still holds the brake's final time, so the run accelerates from the speed the
    // brake had actually reached.
    _accel_from = brake_speed();
    set_state(State::Run);
}

void PlayerCtrlPart::update_brake_timer(f32 dt)
{
    if (!(_brake_flags & 1u))
        return;
    _brake_time += dt;
    if (_brake_time > num(_cfg->movement.brake.max_duration))
        deactivate_brake();
}

f32 PlayerCtrlPart::brake_speed() const
{
    const PlayerCtrlDesc::Brake& b = _cfg->movement.brake;
    return Mathf::smooth_step(progress(_brake_time, b.deceleration_duration), _brake_from, num(b.speed));
}

// ---- hit response ----

void PlayerCtrlPart::start_hit_response(const Vector3& position)
{
    _hit_time = 0.0f;
    _hit_position = position;
    _accel_time = 0.0f;
    _accel_from = 0.0f;
    deactivate_jump(true);
    deactivate_glide(true);
    set_state(State::HitResponse);
}

void PlayerCtrlPart::hit_response_step(f32 dt)
{
    const PlayerCtrlDesc::HitResponse& h = _cfg->hit_response;
    _hit_time += dt;
    const f32 duration = num(h.duration);
    // A duration of 0 fails this test, which avoids the division and finishes the response in the
    // first step.
    if (_hit_time < duration) {
        const f32 t = _hit_time / duration;
        const f32 offset = num(h.offset);
        // 1 - t falls from 1 to 0, so back grows from 0 to offset, quickly at first and slowly at
        // the end. With an offset of 8, a quadratic ease has moved the entity 8 - 2 = 6 units at
        // half time.
        const f32 back = offset - Mathf::ease_in_quad(1.0f - t, 0.0f, offset);
        // Counted from the stored hit position, not from the last frame, so frame steps do not add
        // up errors.
        game::SetEntityPosition(_player_entity, _hit_position + Vector3(0.0f, 0.0f, -back));
        return;
    }
    // A death noted in bit 0 takes precedence over the return to Run; start_ground_death clears
    // the bit.
    if (_death_flags & 1u) {
        start_ground_death();
        return;
    }
    _move_flags |= MoveBlendRun;
    set_state(State::Run);
}

// ---- ground death ----

void PlayerCtrlPart::start_ground_death()
{
    const PlayerCtrlOps& s = player_ctrl_ops();
    deactivate_jump(false);
    // The hard form sets State::Run, so it must come before set_state(State::GroundDeath) below.
    // _prev_state therefore ends up as Run.
    deactivate_glide(false);
    if (_player_motion != game::InvalidHandle) {
        if (s.play_motion != nullptr)
            s.play_motion(_player_motion, _cfg->death_fall.ground.motion, 0.0f);
        const f32 d = s.playing_length != nullptr ? s.playing_length(_player_motion) : 0.0f;
        const bool long_enough = d > 0.0f;
        if (!long_enough)
            core::report_assertion("d > 0", "", "quarn_EntityPart_PlayerCtrl", 2153, false);
        // A motion of length 0 (or a duration that gives no rate) keeps the rate it has.
        const f32 rate = d / num(_cfg->death_fall.ground.duration);
        // The rate makes the motion last as long as the fall: a 1.2 s motion over 0.8 s plays at
        // 1.5. The finite test rejects the result of a division by 0.
        if (long_enough && std::isfinite(rate) && rate > 0.0f && s.set_rate != nullptr)
            s.set_rate(_player_motion, rate);
    }
    _ground_fall_time = 0.0f;
    _death_flags &= u8(~1u);
    _ground_fall_from_y = _position.y;
    _ground_fall_to_y = _ground_y;
    set_state(State::GroundDeath);
}

void PlayerCtrlPart::update_death_fall(f32 dt)
{
    if (_state != State::GroundDeath)
        return;
    _ground_fall_time += dt;
    const f32 duration = num(_cfg->death_fall.ground.duration);
    if (!(_ground_fall_time < duration))
        return;
    Matrix4 m;
    game::GetEntityXform(&m, _player_entity);
    // Starts from the current transform so that only the height changes; x and z stay as they are.
    Vector3 p = m.get_translation();
    p.y = Mathf::ease_in_quad(_ground_fall_time / duration, _ground_fall_from_y, _ground_fall_to_y);
    game::SetEntityPosition(_player_entity, p);
}

// ---- air death fall ----

f32 PlayerCtrlPart::death_fall_speed() const
{
    // Fades the last speed to 0 over the air duration; a duration of 0 or less gives 0 at once.
    return Mathf::smooth_step(progress(_air_fall_time, _cfg->death_fall.air.duration), _last_speed, 0.0f);
}

void PlayerCtrlPart::post_grounded(f32 fall_velocity)
{
    const PlayerCtrlOps& s = player_ctrl_ops();
    if (s.notify == nullptr)
        return;
    // Static, so the property name is hashed on the first call only.
    static const u32 prop = core::hash_string("fall_velocity");
    game::Event e("quarn.PlayerGrounded");
    e.set_float(prop, "fall_velocity", fall_velocity);
    s.notify(e);
}

} // namespace tarnel::quarn
