// The member lists of the player-control description and its check.
#include "Quarn/quarn_EntityPart_PlayerCtrlDesc.h"
#include "Core/da/da_Reflect.h"
#include "Core/log/Log.h"

namespace tarnel::quarn {

namespace {

constexpr const char* kFuelRate = "units per second";

} // namespace

// A field added to one of these records also needs a line in its member list. Construction does
// not write the numbers, so a field left out would get neither a default nor a value from the
// data.
void PlayerCtrlDesc::da_describe(da::TypeOf<PlayerCtrlDesc>& t)
{
    t.add_struct(&PlayerCtrlDesc::collision, "collision");
    t.add_struct(&PlayerCtrlDesc::movement);
    t.add_struct(&PlayerCtrlDesc::hit_response);
    t.add_struct(&PlayerCtrlDesc::death_fall);
    t.add_struct(&PlayerCtrlDesc::energy);
    t.add_struct(&PlayerCtrlDesc::touch);
    t.add_struct(&PlayerCtrlDesc::mouse);
}

void PlayerCtrlDesc::Movement::da_describe(da::TypeOf<Movement>& t)
{
    t.add("idle_motion", &Movement::idle_motion, "idle");
    t.add("min_obstacle_height", &Movement::min_obstacle_height, 0.1f);
    // When off, a jump key that is also bound to forward no longer jumps; the key handlers test
    // this on press and release alike.
    t.add("auto_advance", &Movement::auto_advance, true);
    t.add("use_strafing", &Movement::use_strafing, true);
    t.add("speedup_enabled", &Movement::speedup_enabled, false);
    // When on, the keyboard's brake keys no longer start or end a brake. The gamepad's brake
    // button does not look at this setting.
    t.add("slowdown_enabled", &Movement::slowdown_enabled, false);
    t.add_struct(&Movement::fall);
    t.add_struct(&Movement::run);
    t.add_struct(&Movement::glide);
    t.add_struct(&Movement::brake);
    t.add_struct(&Movement::jump);
}

void PlayerCtrlDesc::Fall::da_describe(da::TypeOf<Fall>& t)
{
    t.add("acceleration", &Fall::acceleration, 100.0f);
    t.add("max_velocity", &Fall::max_velocity, 100.0f);
}

void PlayerCtrlDesc::Run::da_describe(da::TypeOf<Run>& t)
{
    t.add("motion", &Run::motion, "run");
    t.add("left_motion", &Run::left_motion, "");
    t.add("right_motion", &Run::right_motion, "");
    t.add("forward_motion", &Run::forward_motion, "");
    // Also the speed a fading glide ends on. It equals the glide's default, so with defaults the
    // fade changes nothing.
    t.add("speed", &Run::speed, 2.0f);
    t.add("acceleration_duration", &Run::acceleration_duration, 0.1f);
    t.add("direction_change_duration", &Run::direction_change_duration, 0.1f);
    t.add("char_direction_change_duration", &Run::char_direction_change_duration, 0.5f);
    t.add("side_movement_k", &Run::side_movement_k, 1.0f);
    t.add("fuel_consumption", &Run::fuel_consumption, 10.0f, "", kFuelRate);
    t.add("speedup_k", &Run::speedup_k, 2.0f);
    t.add("slowdown_k", &Run::slowdown_k, 0.5f);
}

void PlayerCtrlDesc::Glide::da_describe(da::TypeOf<Glide>& t)
{
    t.add("motion", &Glide::motion, "glide");
    t.add("speed", &Glide::speed, 2.0f);
    t.add("direction_change_duration", &Glide::direction_change_duration, 0.1f);
    t.add("side_movement_k", &Glide::side_movement_k, 1.0f);
    // Counts up to the start of the fade, which comes on top: with the defaults a held glide lasts
    // about 3.1 s.
    t.add("max_duration", &Glide::max_duration, 3.0f);
    t.add("fadeout_duration", &Glide::fadeout_duration, 0.1f);
    // Taken once at the start, while fuel_consumption is a rate. By their units, a full 3 s glide
    // costs 20 + 3 * 20 = 80 of the default capacity of 100, before any recharge.
    t.add("initial_fuel_cost", &Glide::initial_fuel_cost, 20.0f);
    t.add("fuel_consumption", &Glide::fuel_consumption, 20.0f, "", kFuelRate);
}

void PlayerCtrlDesc::Brake::da_describe(da::TypeOf<Brake>& t)
{
    t.add("motion", &Brake::motion, "brake");
    t.add("speed", &Brake::speed, 2.0f);
    // Equal to max_duration by default, so the curve reaches the brake speed just as the brake
    // runs out. A longer deceleration would be cut off, and the run would then accelerate from the
    // speed reached by that point.
    t.add("deceleration_duration", &Brake::deceleration_duration, 0.1f);
    t.add("max_duration", &Brake::max_duration, 0.1f);
    t.add("direction_change_duration", &Brake::direction_change_duration, 0.1f);
    t.add("side_movement_k", &Brake::side_movement_k, 1.0f);
    t.add("fall_acceleration_k", &Brake::fall_acceleration_k, 0.1f);
    t.add("initial_fuel_cost", &Brake::initial_fuel_cost, 20.0f);
    t.add("fuel_consumption", &Brake::fuel_consumption, 10.0f, "", kFuelRate);
}

void PlayerCtrlDesc::Jump::da_describe(da::TypeOf<Jump>& t)
{
    t.add("motion", &Jump::motion, "jump");
    // With the minimum equal to the maximum, holding the button longer changes nothing: both an
    // early release and a held button start the fade just after 0.1 s. A larger max_duration makes
    // the jump length depend on the press.
    t.add("min_duration", &Jump::min_duration, 0.1f);
    t.add("max_duration", &Jump::max_duration, 0.1f);
    t.add("min_speed", &Jump::min_speed, 1.0f);
    t.add("max_speed", &Jump::max_speed, 1.0f);
    t.add("fadein_duration", &Jump::fadein_duration, 0.1f);
    t.add("fadeout_duration", &Jump::fadeout_duration, 0.1f);
    t.add("initial_fuel_cost", &Jump::initial_fuel_cost, 20.0f);
}

void PlayerCtrlDesc::HitResponse::da_describe(da::TypeOf<HitResponse>& t)
{
    t.add("motion", &HitResponse::motion, "damage");
    // A duration of 0 skips the push back altogether, and offset then has no effect.
    t.add("duration", &HitResponse::duration, 0.8f);
    t.add("offset", &HitResponse::offset, 8.0f);
}

void PlayerCtrlDesc::DeathFall::da_describe(da::TypeOf<DeathFall>& t)
{
    t.add_struct(&DeathFall::air);
    t.add_struct(&DeathFall::ground);
}

void PlayerCtrlDesc::Air::da_describe(da::TypeOf<Air>& t)
{
    t.add("motion", &Air::motion, "damage");
    t.add("duration", &Air::duration, 0.8f);
    t.add("acceleration", &Air::acceleration, 1.0f);
}

void PlayerCtrlDesc::Ground::da_describe(da::TypeOf<Ground>& t)
{
    t.add("motion", &Ground::motion, "damage");
    // The same constant is the fallback in da_check, so the declared default and the repaired
    // value cannot drift apart.
    t.add("duration", &Ground::duration, DefaultGroundDuration);
    t.add("acceleration", &Ground::acceleration, 1.0f);
}

void PlayerCtrlDesc::Energy::da_describe(da::TypeOf<Energy>& t)
{
    t.add("capacity", &Energy::capacity, 100.0f);
    // By its units, an empty store of the default capacity fills in 100 / 50 = 2 s.
    t.add("charging_rate", &Energy::charging_rate, 50.0f);
}

void PlayerCtrlDesc::Touch::da_describe(da::TypeOf<Touch>& t)
{
    t.add_struct(&Touch::ctrl_zone);
}

void PlayerCtrlDesc::CtrlZone::da_describe(da::TypeOf<CtrlZone>& t)
{
    // Measured up from the bottom edge: on a client 480 high, 0.2 puts the zone below y = 384.
    t.add("height", &CtrlZone::height, 0.2f, "", "relative to screen-height");
    // The width of each of the two side strips. On a client 640 wide, 0.4 gives 256 on either side
    // and leaves 128 in the middle for jump and glide touches.
    t.add("move_width", &CtrlZone::move_width, DefaultMoveWidth, "", "relative to screen-width");
}

void PlayerCtrlDesc::Mouse::da_describe(da::TypeOf<Mouse>& t)
{
    t.add_struct(&Mouse::horz_movement);
}

void PlayerCtrlDesc::HorzMovement::da_describe(da::TypeOf<HorzMovement>& t)
{
    t.add("threshold", &HorzMovement::threshold, 0.1f);
    t.add("damping_duration", &HorzMovement::damping_duration, 10.0f, "", "decay to zero duration, millisecods");
}

void PlayerCtrlDesc::da_check(PlayerCtrlDesc& desc)
{
    const char* channel = da_type_name;
    f32& width = desc.touch.ctrl_zone.move_width;
    // Written as a negated range so that NaN, which fails every comparison, is replaced too. 0 is
    // allowed and simply leaves no side strips; at 0.5 the strips would meet and the middle zone
    // would vanish.
    if (!(width >= 0.0f && width < MaxMoveWidth)) {
        // Logged before the assignment, since width refers to the field itself and the message has
        // to show the rejected value.
        log::warning(channel, "touch.ctrl_zone.move_width = %g is outside [0, %g), using %g\n", double(width),
                     double(MaxMoveWidth), double(DefaultMoveWidth));
        width = DefaultMoveWidth;
    }
    f32& duration = desc.death_fall.ground.duration;
    // The ground fall divides by this value, both for the motion's rate and for the height curve.
    // The negated test catches NaN as well.
    if (!(duration > 0.0f)) {
        log::warning(channel, "death_fall.ground.duration = %g is not above 0, using %g\n", double(duration),
                     double(DefaultGroundDuration));
        duration = DefaultGroundDuration;
    }
}

void PlayerCtrlDesc::register_types()
{
    // A new nested record has to be added to this list as well as to its parent's member list.
    da::register_types<PlayerCtrlDesc, Movement, Fall, Run, Glide, Brake, Jump, HitResponse, DeathFall, Air, Ground,
                       Energy, Touch, CtrlZone, Mouse, HorzMovement>();
}

} // namespace tarnel::quarn
