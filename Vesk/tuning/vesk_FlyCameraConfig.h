// The fly camera's tuning record "Config": where the camera sits behind and above its target, how
// far ahead it looks, how the look point follows the steering inputs, the field of view and clip
// planes, how fast it may turn ("angular_motion") and how it banks and sways while the mount
// strafes ("strafe" with its "offset").
//
// Contract: a plain record of sixteen floats, copied as a unit; the fly camera keeps its working
// copies of it and the parameter database six. A constructed record is all zero (as a factory-made
// one); set_defaults() writes the declared defaults. Loading, saving, printing and member paths are
// the reflection machinery's (Core/README-reflection.md). No value is validated. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk {

struct FlyCameraConfig : da::Serializable<FlyCameraConfig> {
    struct AngularMotion : da::Serializable<AngularMotion> {
        TARNEL_REFLECT(AngularMotion, "angular_motion", "angular_motion");
        f32 full_slerp_time = 0.0f;           // seconds for the whole remaining turn
        f32 hold_restoration_duration = 0.0f; // seconds
        f32 max_speed = 0.0f;                 // degrees per second
    };
    struct Strafe : da::Serializable<Strafe> {
        struct Offset : da::Serializable<Offset> {
            TARNEL_REFLECT(Offset, "offset", "offset");
            f32 period = 0.0f; // seconds
            f32 value = 0.0f;  // sideways distance at full input
        };
        TARNEL_REFLECT(Strafe, "strafe", "strafe");
        f32 period = 0.0f;        // seconds
        f32 banking_angle = 0.0f; // degrees at full input
        Offset offset;
    };

    TARNEL_REFLECT(FlyCameraConfig, "Config", "Config");

    f32 back_offset = 0.0f;
    f32 height = 0.0f;
    f32 lookahead_distance = 0.0f;
    f32 heading_offset = 0.0f;
    f32 pitch_offset_up = 0.0f;
    f32 pitch_offset_down = 0.0f;
    f32 horz_fov = 0.0f; // degrees
    f32 near_plane = 0.0f;
    f32 far_plane = 0.0f;
    AngularMotion angular_motion;
    Strafe strafe;
};

// The four record types in their registration order ("Config", "angular_motion", "strafe",
// "offset"); the factory table keeps a name registered before.
void register_fly_camera_config_types();

} // namespace tarnel::vesk
