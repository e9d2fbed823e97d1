// The flight-control description "vesk_EntityPart_FlyCtrl" ("vesk.EntityPart.FlyCtrl.Desc"): all
// the tuning of the player's mount (collision, flight movement with its steering limits, strafe,
// dodge, brake and detail motions, the hit response, grazing, the death fall and the mouse input).
//
// Contract: plain reflected structures, one member list each; every nested member but
// `collision` is named by its nested type, the detail array by its element type ("detail").
// The nested types carry the names the flight-control part spells them by (FlyCtrlDesc::horz,
// FlyCtrlDesc::strafe_horz, ...); the five that are also members of the description itself
// (movement, hit_response, graze, death_fall, user_input) are reached as types through
// `struct FlyCtrlDesc::movement` or decltype. Movement's steering pair and strafe's pair are
// distinct types that both read and print as blocks "horz" and "vert"; the factory table keeps
// movement's, which register first. A constructed description is all zero with empty names (as
// a factory-made one); set_defaults() writes the declared defaults, the collision member's
// included, and fills all 8 detail slots with the element defaults while the count stays 0.
// Reading keeps what a node does not mention, caps the detail list at 8 (each element reset to
// its defaults first) and cuts names at 27 characters. No value is validated here; that is the
// flight-control part's. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Physics20/phys_CollisionDesc.h"

namespace tarnel::vesk {

struct FlyCtrlDesc : da::Serializable<FlyCtrlDesc> {
    static constexpr u32 MaxDetails = 8;

    // Steering limits of normal flight, horizontal (movement.horz).
    struct horz : da::Serializable<horz> {
        TARNEL_REFLECT(horz, "horz", "horz");
        f32 max_angle = 0.0f;            // degrees
        f32 rotation_speed = 0.0f;       // degrees per second
        f32 angle_reset_duration = 0.0f; // seconds
    };
    // Steering limits of normal flight, vertical (movement.vert).
    struct vert : da::Serializable<vert> {
        TARNEL_REFLECT(vert, "vert", "vert");
        f32 min_angle = 0.0f;
        f32 max_angle = 0.0f;
        f32 up_rotation_speed = 0.0f;
        f32 down_rotation_speed = 0.0f;
        f32 angle_reset_duration = 0.0f;
    };
    // The strafe ramp sideways (movement.strafe.horz).
    struct strafe_horz : da::Serializable<strafe_horz> {
        TARNEL_REFLECT(strafe_horz, "horz", "horz");
        f32 speed_ratio = 0.0f; // of the flying speed
        f32 rise_duration = 0.0f;
        f32 fall_duration = 0.0f;
    };
    // The strafe ramp up and down (movement.strafe.vert).
    struct strafe_vert : da::Serializable<strafe_vert> {
        TARNEL_REFLECT(strafe_vert, "vert", "vert");
        f32 speed_ratio = 0.0f;
        f32 rise_duration = 0.0f;
        f32 fall_duration = 0.0f;
    };
    struct strafe : da::Serializable<strafe> {
        TARNEL_REFLECT(strafe, "strafe", "strafe");
        FlyCtrlDesc::strafe_horz horz;
        FlyCtrlDesc::strafe_vert vert;
    };
    struct dodge : da::Serializable<dodge> {
        TARNEL_REFLECT(dodge, "dodge", "dodge");
        f32 duration = 0.0f;
        f32 offset = 0.0f;
        f32 fuel_cost = 0.0f;
        ShortName motion_left;
        ShortName motion_right;
        ShortName motion_up;
        ShortName motion_down;
    };
    struct brake : da::Serializable<brake> {
        TARNEL_REFLECT(brake, "brake", "brake");
        f32 duration = 0.0f;
        f32 speed_k = 0.0f; // speed factor at the end of the brake
        f32 fuel_cost = 0.0f;
    };
    // A secondary motion played at random lengths and pauses on another motion part.
    struct detail : da::Serializable<detail> {
        TARNEL_REFLECT(detail, "detail", "detail");
        ShortName motion;
        ShortName target_part;
        f32 duration_min = 0.0f;
        f32 duration_max = 0.0f;
        f32 pause_min = 0.0f;
        f32 pause_max = 0.0f;
    };
    struct movement : da::Serializable<movement> {
        TARNEL_REFLECT(movement, "movement", "movement");
        ShortName motion;
        ShortName freefall_motion;
        f32 acceleration_duration = 0.0f;
        f32 deceleration_duration = 0.0f;
        f32 direction_change_duration = 0.0f;
        f32 speed = 0.0f;
        f32 min_speed = 0.0f;
        f32 freefall_acceleration = 0.0f;
        f32 fuel_consumption = 0.0f; // units per second
        f32 ani_duration = 0.0f;
        f32 ani_rev_duration = 0.0f;
        f32 ani_dir_duration = 0.0f;
        FlyCtrlDesc::horz horz;
        FlyCtrlDesc::vert vert;
        FlyCtrlDesc::strafe strafe;
        FlyCtrlDesc::dodge dodge;
        FlyCtrlDesc::brake brake;
        CArray<FlyCtrlDesc::detail, MaxDetails> detail;
    };
    // The knock-back after hitting a wall.
    struct hit_response : da::Serializable<hit_response> {
        TARNEL_REFLECT(hit_response, "hit_response", "hit_response");
        ShortName motion;
        f32 duration = 0.0f;
        f32 impact_duration = 0.0f;
        f32 pause_duration = 0.0f;
        f32 offset = 0.0f;
    };
    struct graze : da::Serializable<graze> {
        TARNEL_REFLECT(graze, "graze", "graze");
        f32 offset = 0.0f;
        f32 speed_ratio = 0.0f;
        f32 controls_disabling_duration = 0.0f;
    };
    // The death fall (death_fall.hit) and the out state after it (death_fall.out).
    struct hit : da::Serializable<hit> {
        TARNEL_REFLECT(hit, "hit", "hit");
        ShortName motion;
        f32 duration = 0.0f;
    };
    struct out : da::Serializable<out> {
        TARNEL_REFLECT(out, "out", "out");
        ShortName motion;
        f32 duration = 0.0f;
    };
    struct death_fall : da::Serializable<death_fall> {
        TARNEL_REFLECT(death_fall, "death_fall", "death_fall");
        FlyCtrlDesc::hit hit;
        FlyCtrlDesc::out out;
    };
    struct mouse : da::Serializable<mouse> {
        TARNEL_REFLECT(mouse, "mouse", "mouse");
        f32 delta_min = 0.0f; // full deflection at the highest sensitivity
        f32 delta_max = 0.0f; // full deflection at the lowest sensitivity
        f32 release_duration = 0.0f;
    };
    struct user_input : da::Serializable<user_input> {
        TARNEL_REFLECT(user_input, "user_input", "user_input");
        FlyCtrlDesc::mouse mouse;
    };

    TARNEL_REFLECT(FlyCtrlDesc, "vesk_EntityPart_FlyCtrl", "vesk.EntityPart.FlyCtrl.Desc");

    phys::CollisionDesc collision;
    struct movement movement;
    struct hit_response hit_response;
    struct graze graze;
    struct death_fall death_fall;
    struct user_input user_input;

    // The seventeen types in their registration order, description first; the factory table
    // keeps a name registered before ("horz" and "vert" stay movement's).
    static void register_types();
};

} // namespace tarnel::vesk
