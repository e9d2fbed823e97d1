// Member lists of the flight-control description and its nested types.
#include "Vesk/parts/vesk_FlyCtrlDesc.h"

#include "Core/da/da_Reflect.h"

namespace tarnel::vesk {

// The listings below pair a key with a member and its declared default. A default is changed here,
// not at the zero initialisers in the header, which set_defaults() overwrites. The key is the name
// used in the data, so renaming a member is harmless while renaming a key loses the values stored
// under it.
void FlyCtrlDesc::da_describe(da::TypeOf<FlyCtrlDesc>& t)
{
    t.add_struct(&FlyCtrlDesc::collision, "collision");
    t.add_struct(&FlyCtrlDesc::movement);
    t.add_struct(&FlyCtrlDesc::hit_response);
    t.add_struct(&FlyCtrlDesc::graze);
    t.add_struct(&FlyCtrlDesc::death_fall);
    t.add_struct(&FlyCtrlDesc::user_input);
}

// The data member of the same name does not get in the way here: before a double colon the
// language looks up only types and namespaces, so this names the nested type.
void FlyCtrlDesc::movement::da_describe(da::TypeOf<movement>& t)
{
    t.add("motion", &movement::motion, "run");
    t.add("freefall_motion", &movement::freefall_motion, "idle");
    t.add("acceleration_duration", &movement::acceleration_duration, 0.1f);
    t.add("deceleration_duration", &movement::deceleration_duration, 0.1f);
    t.add("direction_change_duration", &movement::direction_change_duration, 0.1f);
    t.add("speed", &movement::speed, 20.0f);
    t.add("min_speed", &movement::min_speed, 5.0f);
    t.add("freefall_acceleration", &movement::freefall_acceleration, 10.0f);
    // At the defaults one dodge or one brake costs 50, as much as five seconds of this consumption
    // at 10 per second.
    t.add("fuel_consumption", &movement::fuel_consumption, 10.0f, "", "units per second");
    t.add("ani_duration", &movement::ani_duration, 1.0f);
    t.add("ani_rev_duration", &movement::ani_rev_duration, 0.5f);
    t.add("ani_dir_duration", &movement::ani_dir_duration, 0.15f);
    t.add_struct(&movement::horz);
    t.add_struct(&movement::vert);
    t.add_struct(&movement::strafe);
    t.add_struct(&movement::dodge);
    t.add_struct(&movement::brake);
    // The one list among the members. It takes no default of its own; the defaults come from the
    // element type's listing.
    t.add_array(&movement::detail);
}

void FlyCtrlDesc::horz::da_describe(da::TypeOf<horz>& t)
{
    t.add("max_angle", &horz::max_angle, 30.0f, "", "in degrees");
    // From level, 50 degrees per second reaches the 30 degree limit in 0.6 s.
    t.add("rotation_speed", &horz::rotation_speed, 50.0f, "", "degrees per second");
    t.add("angle_reset_duration", &horz::angle_reset_duration, 0.5f, "", "in seconds");
}

void FlyCtrlDesc::vert::da_describe(da::TypeOf<vert>& t)
{
    // The lower limit is stored as a signed angle, so it is negative. The default range spans 60
    // degrees, which takes 1.2 s at 50 degrees per second; up and down have separate speeds.
    t.add("min_angle", &vert::min_angle, -30.0f, "", "in degrees");
    t.add("max_angle", &vert::max_angle, 30.0f, "", "in degrees");
    t.add("up_rotation_speed", &vert::up_rotation_speed, 50.0f, "", "degrees per second");
    t.add("down_rotation_speed", &vert::down_rotation_speed, 50.0f, "", "degrees per second");
    t.add("angle_reset_duration", &vert::angle_reset_duration, 0.5f, "", "in seconds");
}

void FlyCtrlDesc::strafe::da_describe(da::TypeOf<strafe>& t)
{
    // Inside strafe, horz and vert are its own members, of types strafe_horz and strafe_vert, and
    // not the steering types of the same short names.
    t.add_struct(&strafe::horz);
    t.add_struct(&strafe::vert);
}

void FlyCtrlDesc::strafe_horz::da_describe(da::TypeOf<strafe_horz>& t)
{
    // A ratio, not a speed: with the default flying speed of 20, 0.1 gives 2.
    t.add("speed_ratio", &strafe_horz::speed_ratio, 0.1f);
    t.add("rise_duration", &strafe_horz::rise_duration, 0.1f);
    t.add("fall_duration", &strafe_horz::fall_duration, 0.1f);
}

void FlyCtrlDesc::strafe_vert::da_describe(da::TypeOf<strafe_vert>& t)
{
    t.add("speed_ratio", &strafe_vert::speed_ratio, 0.1f);
    t.add("rise_duration", &strafe_vert::rise_duration, 0.1f);
    t.add("fall_duration", &strafe_vert::fall_duration, 0.1f);
}

void FlyCtrlDesc::dodge::da_describe(da::TypeOf<dodge>& t)
{
    t.add("duration", &dodge::duration, 0.5f, "", "in seconds");
    // Covered within the dodge's duration: 5 m in 0.5 s averages 10 m/s.
    t.add("offset", &dodge::offset, 5.0f, "", "in meters");
    t.add("fuel_cost", &dodge::fuel_cost, 50.0f);
    t.add("motion_left", &dodge::motion_left, "");
    t.add("motion_right", &dodge::motion_right, "");
    t.add("motion_up", &dodge::motion_up, "");
    t.add("motion_down", &dodge::motion_down, "");
}

void FlyCtrlDesc::brake::da_describe(da::TypeOf<brake>& t)
{
    t.add("duration", &brake::duration, 0.5f, "", "in seconds");
    t.add("speed_k", &brake::speed_k, 0.2f, "", "in meters");
    t.add("fuel_cost", &brake::fuel_cost, 50.0f);
}

void FlyCtrlDesc::detail::da_describe(da::TypeOf<detail>& t)
{
    t.add("motion", &detail::motion, "");
    t.add("target_part", &detail::target_part, "");
    // The minimum and maximum are stored independently and nothing here puts them in order. At the
    // defaults one play and its pause take between 0.4 and 0.7 s together.
    t.add("duration_min", &detail::duration_min, 0.3f);
    t.add("duration_max", &detail::duration_max, 0.5f);
    t.add("pause_min", &detail::pause_min, 0.1f);
    t.add("pause_max", &detail::pause_max, 0.2f);
}

void FlyCtrlDesc::hit_response::da_describe(da::TypeOf<hit_response>& t)
{
    t.add("motion", &hit_response::motion, "damage");
    t.add("duration", &hit_response::duration, 0.8f);
    // Measured inside duration, not added to it: by default the fall may start halfway, at 0.4 of
    // 0.8 s. The pause is likewise contained in the 0.8 s.
    t.add("impact_duration", &hit_response::impact_duration, 0.4f, "", "after this time, 'hitfall' can be started");
    t.add("pause_duration", &hit_response::pause_duration, 0.01f, "", "part of duration");
    t.add("offset", &hit_response::offset, 8.0f);
}

void FlyCtrlDesc::graze::da_describe(da::TypeOf<graze>& t)
{
    t.add("offset", &graze::offset, 0.1f);
    t.add("speed_ratio", &graze::speed_ratio, 0.5f);
    t.add("controls_disabling_duration", &graze::controls_disabling_duration, 0.1f);
}

void FlyCtrlDesc::death_fall::da_describe(da::TypeOf<death_fall>& t)
{
    t.add_struct(&death_fall::hit);
    t.add_struct(&death_fall::out);
}

// Same fields as out, yet a type of its own, because a block takes its name from its type; one
// shared type would give both blocks the same name.
void FlyCtrlDesc::hit::da_describe(da::TypeOf<hit>& t)
{
    t.add("motion", &hit::motion, "idle");
    t.add("duration", &hit::duration, 0.8f);
}

void FlyCtrlDesc::out::da_describe(da::TypeOf<out>& t)
{
    t.add("motion", &out::motion, "idle");
    t.add("duration", &out::duration, 0.8f);
}

void FlyCtrlDesc::user_input::da_describe(da::TypeOf<user_input>& t)
{
    t.add_struct(&user_input::mouse);
}

void FlyCtrlDesc::mouse::da_describe(da::TypeOf<mouse>& t)
{
    // The smaller delta belongs to the higher sensitivity. With the defaults the lowest
    // sensitivity needs five times the mouse travel of the highest for full deflection.
    t.add("delta_min", &mouse::delta_min, 0.01f);
    t.add("delta_max", &mouse::delta_max, 0.05f);
    t.add("release_duration", &mouse::release_duration, 0.1f);
}

void FlyCtrlDesc::register_types()
{
    // Within the class a plain movement means the data member, which hides the type; the struct
    // keyword makes the lookup find the type. Keep horz and vert ahead of strafe_horz and
    // strafe_vert, which share their registered names.
    da::register_types<FlyCtrlDesc, struct movement, horz, vert, struct strafe, strafe_horz, strafe_vert, struct dodge,
                       struct brake, struct detail, struct hit_response, struct graze, struct death_fall, struct hit,
                       struct out, struct user_input, struct mouse>();
}

} // namespace tarnel::vesk
