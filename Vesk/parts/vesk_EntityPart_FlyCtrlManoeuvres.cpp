// The flight-control part's manoeuvres and gauges: hit response, death fall, out state, dodge,
// brake, fuel depletion and the key and button triggers.
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrlHelpers.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_PartField.h"
#include "Engine/Game/g_PropSet.h"

namespace tarnel::vesk {

using namespace flyctrl;

// Remembers one step back only, which animate() uses to choose its blend. Setting the current
// state again would overwrite that memory with the state itself.
void FlyCtrlPart::set_state(State state)
{
    _prev_state = _state;
    _state = state;
}

// Stops any speed build-up, then picks the direction to be pushed in: towards a trail point
// farther from the hit than the offset, or along the normal if the trail has none.
void FlyCtrlPart::start_hit_response(const Vector3& position, const Vector3& normal)
{
    _hit_time = 0.0f;
    _hit_position = position;
    _hit_direction = normal;
    _accel_time = _accel_from_speed = _release_speed = _decel_time = 0.0f;
    const f32 offset = _desc->hit_response.offset;
    // Searches from the last entry back and takes the first one that is far enough. That point,
    // the one before it and everything after are dropped: a match at index 5 leaves 4 entries, a
    // match at 0 or 1 leaves none.
    for (u32 i = _trail.count(); i-- > 0;) {
        const Vector3 to = _trail[i] - position;
        if (to.length() > offset) {
            _hit_direction = Vector3::normalized_copy(to);
            _trail.set_count(i > 0 ? i - 1 : 0);
            break;
        }
    }
    set_state(State::HitResponse);
}

// Returns the position for this step. The part holds still for pause_duration, then moves out to
// offset, fast at first and slowing towards the end.
Vector3 FlyCtrlPart::update_hit_response(f32 dt)
{
    const struct FlyCtrlDesc::hit_response& h = _desc->hit_response;
    const f32 duration = duration_of(h.duration);
    _hit_time += dt;
    if (_hit_time < duration) {
        const f32 span = duration - h.pause_duration;
        // If the pause fills the whole duration there is no span to divide by, and the move
        // becomes a single step at the end of the pause.
        const f32 u = span > Mathf::Epsilon ? clamp01((_hit_time - h.pause_duration) / span)
                                            : (_hit_time >= h.pause_duration ? 1.0f : 0.0f);
        // Equals offset * (1 - (1 - u)^2). With duration 1, pause 0.2 and 0.6 elapsed, u is 0.5
        // and s is 0.75 of the offset.
        const f32 s = h.offset - ease_in_quad(1.0f - u, 0.0f, h.offset);
        const Vector3 at = _hit_position + _hit_direction * s;
        // A waiting death fall starts once the impact time has passed. An impact longer than the
        // whole response would never pass, so the fall then starts at the first update. The
        // position was computed before the state change and is still returned.
        if (_death_fall_pending && (_hit_time > h.impact_duration || h.impact_duration > duration))
            start_death_fall();
        return at;
    }
    _fall_speed = 0.0f;
    set_state(State::Flying);
    // Ends exactly at the full offset, however far a long frame ran past the duration.
    return _hit_position + _hit_direction * h.offset;
}

void FlyCtrlPart::start_death_fall()
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    const FlyCtrlDesc::hit& fall = _desc->death_fall.hit;
    if (_player_primary_motion != game::InvalidHandle) {
        if (s.play_motion)
            s.play_motion(_player_primary_motion, fall.motion, 0.0f);
        // The play time is asked for after the motion is started, because the rate must stretch or
        // squeeze that motion to the fall's duration.
        const f32 d = s.normalized_time ? s.normalized_time(_player_primary_motion) : 0.0f;
        if (d > 0.0f) {
            if (s.set_rate)
                s.set_rate(_player_primary_motion, d / duration_of(fall.duration));
        } else {
            log::warning(Channel, "death-fall motion \"%s\" has no play time (d > 0), its rate stays\n",
                         fall.motion.c_str());
        }
    }
    // The fall is timed by this clock and not by the motion, so it also ends when there is no
    // motion to play.
    _death_fall_time = 0.0f;
    _death_fall_pending = false;
    set_state(State::DeathFall);
}

void FlyCtrlPart::update_death_fall(f32 dt)
{
    if (_state == State::DeathFall)
        _death_fall_time += dt;
}

// Reaching the duration exactly counts as done, so a duration of 0 is done as soon as the fall
// starts. The answer turns false again once start_out() changes the state.
bool FlyCtrlPart::death_fall_done() const
{
    return _state == State::DeathFall && !_death_fall_pending && !(_death_fall_time < _desc->death_fall.hit.duration);
}

// During a hit response the call is dropped, not kept for later; request_death_fall() is the one
// that waits.
void FlyCtrlPart::start_death_fall_unless_hit(game::Handle part)
{
    FlyCtrlPart* p = live(part);
    if (p != nullptr && p->_state != State::HitResponse)
        p->start_death_fall();
}

void FlyCtrlPart::request_death_fall(game::Handle part)
{
    FlyCtrlPart* p = live(part);
    if (p == nullptr)
        return;
    // update_hit_response() picks the flag up and starts the fall after the impact.
    if (p->_state == State::HitResponse)
        p->_death_fall_pending = true;
    else
        p->start_death_fall();
}

bool FlyCtrlPart::death_fall_finished(game::Handle part)
{
    return game::part_field<FlyCtrlPartClass>(part, &FlyCtrlPart::death_fall_done, false);
}

void FlyCtrlPart::start_out(game::Handle part)
{
    FlyCtrlPart* p = live(part);
    if (p == nullptr)
        return;
    const FlyCtrlOps& s = p->fly_ctrl_ops();
    if (p->_player_primary_motion != game::InvalidHandle && s.play_motion)
        s.play_motion(p->_player_primary_motion, p->_desc->death_fall.out.motion, 0.5f);
    p->set_state(State::Out);
    p->_out_time = 0.0f;
}

// Needs strictly more than the duration, so unlike the death fall a duration of 0 isn't finished
// at the moment start_out() resets the time.
bool FlyCtrlPart::out_finished(game::Handle part)
{
    const FlyCtrlPart* p = live(part);
    return p != nullptr && p->_state == State::Out && p->_out_time > p->_desc->death_fall.out.duration;
}

bool FlyCtrlPart::can_dodge() const
{
    return !_dodging && _state != State::HitResponse;
}

bool FlyCtrlPart::start_dodge(const Vector3& direction)
{
    if (!can_dodge())
        return false;
    // Unit length makes the description's offset the only measure of distance.
    _dodge_direction = Vector3::normalized_copy(direction);
    _dodge_time = _dodge_prev_time = 0.0f;
    _dodging = true;
    set_state(State::Dodge);
    // Fuel isn't tested beforehand and may drop below 0, which check_fuel() treats the same as
    // empty.
    _fuel -= _desc->movement.dodge.fuel_cost;
    _horz.angle = _vert.angle = 0.0f;
    static const ShortName dodge_started("qx.DodgeStarted");
    static const ShortName entity("entity");
    game::Event e(dodge_started);
    e.add_object_prop(entity.id(), "entity", _owner);
    if (fly_ctrl_ops().post_event)
        fly_ctrl_ops().post_event(e);
    return true;
}

Vector3 FlyCtrlPart::dodge_offset(f32 dt)
{
    if (!_dodging)
        return Vector3();
    const FlyCtrlDesc::dodge& d = _desc->movement.dodge;
    const f32 duration = duration_of(d.duration);
    // Capped so that the easing isn't evaluated past 1; reaching the cap is also what ends the
    // dodge below.
    const f32 t = Mathf::min(_dodge_time + dt, duration);
    const f32 step = ease_out_quint(t / duration) - ease_out_quint(_dodge_prev_time / duration);
    const Vector3 out = _dodge_direction * (step * d.offset);
    _dodge_prev_time = _dodge_time;
    _dodge_time = t;
    if (!(t < duration))
        end_dodge();
    return out;
}

void FlyCtrlPart::end_dodge()
{
    if (!_dodging)
        return;
    set_state(State::Flying);
    _dodging = false;
}

bool FlyCtrlPart::can_brake() const
{
    // Fuel must exceed the cost, so a brake that costs 10 is refused with exactly 10 left.
    return _state == State::Flying && !_braking && !_dodging && _fuel > _desc->movement.brake.fuel_cost;
}

bool FlyCtrlPart::start_brake()
{
    if (!can_brake())
        return false;
    _brake_time = 0.0f;
    _braking = true;
    set_state(State::Brake);
    _fuel -= _desc->movement.brake.fuel_cost;
    return true;
}

// Advances the brake and returns the speed multiplier, 1 when not braking. With speed_k 0.2 the
// factor halfway is 1 + 0.25 * (0.2 - 1) = 0.8.
f32 FlyCtrlPart::brake_factor(f32 dt)
{
    if (!_braking)
        return 1.0f;
    const FlyCtrlDesc::brake& b = _desc->movement.brake;
    const f32 duration = duration_of(b.duration);
    _brake_time += dt;
    if (_brake_time < duration)
        return ease_in_quad(_brake_time / duration, 1.0f, b.speed_k);
    // Set before end_brake(), which reads this time to work out the speed left over; at the full
    // duration that is target_speed() * speed_k.
    _brake_time = duration;
    end_brake();
    return 1.0f;
}

void FlyCtrlPart::end_brake()
{
    if (!_braking)
        return;
    const FlyCtrlDesc::brake& b = _desc->movement.brake;
    _accel_time = 0.0f;
    // Takes the factor at the moment the brake stops, so an early end halfway through hands on the
    // milder slowdown reached by then.
    _accel_from_speed = target_speed() * ease_in_quad(_brake_time / duration_of(b.duration), 1.0f, b.speed_k);
    set_state(State::Flying);
    _braking = false;
}

// Nothing records that the event was sent, so it goes out on each call with the fuel used up until
// the state is DeathFall or Out.
void FlyCtrlPart::check_fuel()
{
    if (!(_fuel < 1e-6f) || _state == State::DeathFall || _state == State::Out)
        return;
    static const ShortName depleted("quarn.FuelDepleted");
    static const ShortName part("part");
    game::Event e(depleted);
    e.add_object_prop(part.id(), "part", handle());
    if (fly_ctrl_ops().notify)
        fly_ctrl_ops().notify(e);
}

f32 FlyCtrlPart::speed_ratio() const
{
    // Braking, hit response and the fall states report 0 whatever the actual speed is.
    if (_state != State::Flying && _state != State::Dodge)
        return 0.0f;
    const f32 top = _desc->movement.speed;
    return top > Mathf::Epsilon ? clamp01(_speed / top) : 0.0f;
}

void FlyCtrlPart::on_key(i32 key)
{
    // The brake needs no modifier key, so it is handled before the dodge checks that can return
    // early.
    if (key == KeySpace && _can_brake)
        start_brake();
    if (!_modifier_dodge)
        return;
    const FlyCtrlOps& s = fly_ctrl_ops();
    if (s.key_down == nullptr || !(s.key_down(KeyControl) || s.key_down(KeyShift)))
        return;
    // Each axis has its own permission, and start_dodge() still refuses while a dodge or a hit
    // response is running.
    if ((key == KeyLeft || key == KeyA) && _can_dodge_horz)
        start_dodge(Vector3(-1.0f, 0.0f, 0.0f));
    else if ((key == KeyRight || key == KeyD) && _can_dodge_horz)
        start_dodge(Vector3(1.0f, 0.0f, 0.0f));
    else if ((key == KeyUp || key == KeyW) && _can_dodge_vert)
        start_dodge(Vector3(0.0f, 1.0f, 0.0f));
    else if ((key == KeyDown || key == KeyS) && _can_dodge_vert)
        start_dodge(Vector3(0.0f, -1.0f, 0.0f));
}

void FlyCtrlPart::on_button(i32 button, i32 pad_id)
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    input::Gamepad* pad = s.gamepad ? s.gamepad(pad_id) : nullptr;
    // The pad translates the virtual button to its own numbering before the comparison; without a
    // pad the press is ignored.
    if (pad != nullptr && button == pad->physical_button(input::vb_FaceRight) && _can_brake)
        start_brake();
}

void FlyCtrlPart::on_mouse_move(const Vector2&)
{
    _mouse_steering = true;
}

} // namespace tarnel::vesk
