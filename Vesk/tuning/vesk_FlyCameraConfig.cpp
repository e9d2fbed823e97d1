// Member lists of the fly camera's tuning record.
#include "Vesk/tuning/vesk_FlyCameraConfig.h"

namespace tarnel::vesk {

// Declares the fly camera's tuning values as a tree of four records: the root with nine floats of
// its own, "angular_motion" with three, and "strafe" with two plus a nested "offset" of two. The
// reflection machinery reads these lists to fill, store and reset a record. Constructing a record
// does not apply the defaults given here; set_defaults() does.
void FlyCameraConfig::AngularMotion::da_describe(da::TypeOf<AngularMotion>& t)
{
    t.add("full_slerp_time", &AngularMotion::full_slerp_time, 0.2f);
    t.add("hold_restoration_duration", &AngularMotion::hold_restoration_duration, 0.5f);
    // At 200 degrees per second the camera covers 40 degrees in the 0.2 seconds of
    // full_slerp_time, so changing either value shifts the balance between the two.
    t.add("max_speed", &AngularMotion::max_speed, 200.0f, "", "degrees per second");
}

void FlyCameraConfig::Strafe::Offset::da_describe(da::TypeOf<Offset>& t)
{
    t.add("period", &Offset::period, 0.25f);
    t.add("value", &Offset::value, 1.0f);
}

void FlyCameraConfig::Strafe::da_describe(da::TypeOf<Strafe>& t)
{
    // This period and the one inside "offset" are separate values that merely share the default
    // 0.25; the nested block keeps their equal names apart.
    t.add("period", &Strafe::period, 0.25f);
    t.add("banking_angle", &Strafe::banking_angle, 15.0f);
    t.add_struct(&Strafe::offset);
}

void FlyCameraConfig::da_describe(da::TypeOf<FlyCameraConfig>& t)
{
    t.add("back_offset", &FlyCameraConfig::back_offset, 3.0f);
    t.add("height", &FlyCameraConfig::height, 2.0f);
    t.add("lookahead_distance", &FlyCameraConfig::lookahead_distance, 20.0f);
    t.add("heading_offset", &FlyCameraConfig::heading_offset, 0.0f);
    t.add("pitch_offset_up", &FlyCameraConfig::pitch_offset_up, 0.0f);
    t.add("pitch_offset_down", &FlyCameraConfig::pitch_offset_down, 0.0f);
    t.add("horz_fov", &FlyCameraConfig::horz_fov, 75.0f);
    // Nothing checks the planes, so whoever tunes them must keep near above 0 and below far, as a
    // perspective projection needs. A record without defaults has both at 0.
    t.add("near_plane", &FlyCameraConfig::near_plane, 1.0f);
    t.add("far_plane", &FlyCameraConfig::far_plane, 5000.0f);
    t.add_struct(&FlyCameraConfig::angular_motion);
    t.add_struct(&FlyCameraConfig::strafe);
}

void register_fly_camera_config_types()
{
    da::register_types<FlyCameraConfig, FlyCameraConfig::AngularMotion, FlyCameraConfig::Strafe,
                       FlyCameraConfig::Strafe::Offset>();
}

} // namespace tarnel::vesk
