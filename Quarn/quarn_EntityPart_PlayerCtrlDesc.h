// The player-control description ("quarn.EntityPart.PlayerCtrl.Desc", block
// "quarn_EntityPart_PlayerCtrl"): every tuning value of the player's mount control. The player's
// collision description, then the movement settings (idle, fall, run, glide, brake, jump), the
// response to a hit, the fall after death (in the air, on the ground), the energy store, and the
// touch and mouse control settings.
//
// Contract: plain reflected records, one member list each (in the .cpp); the nested records are
// known by their type names ("movement", "run", ...), the collision description by its own member
// name "collision". Construction empties the names and writes nothing else; set_defaults writes
// every declared default (the collision's four shape slots included). Durations are seconds of
// the part's frame time, speeds world units per second, fuel rates units per second. Once read,
// da_check mends the two values the part cannot take: a touch.ctrl_zone.move_width outside
// [0, 0.5) becomes 0.4 and a death_fall.ground.duration not above 0 becomes 0.8, each with one
// warning on "quarn_EntityPart_PlayerCtrl". Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Physics20/phys_CollisionDesc.h"

namespace tarnel::quarn {

struct PlayerCtrlDesc : da::Serializable<PlayerCtrlDesc> {
    struct Fall : da::Serializable<Fall> {
        TARNEL_REFLECT(Fall, "fall", "fall");
        f32 acceleration;
        f32 max_velocity;
    };
    struct Run : da::Serializable<Run> {
        TARNEL_REFLECT(Run, "run", "run");
        ShortName motion;
        ShortName left_motion;
        ShortName right_motion;
        ShortName forward_motion;
        f32 speed;
        f32 acceleration_duration;
        f32 direction_change_duration;
        f32 char_direction_change_duration;
        f32 side_movement_k;
        f32 fuel_consumption;
        f32 speedup_k;
        f32 slowdown_k;
    };
    struct Glide : da::Serializable<Glide> {
        TARNEL_REFLECT(Glide, "glide", "glide");
        ShortName motion;
        f32 speed;
        f32 direction_change_duration;
        f32 side_movement_k;
        f32 max_duration;
        f32 fadeout_duration;
        f32 initial_fuel_cost;
        f32 fuel_consumption;
    };
    struct Brake : da::Serializable<Brake> {
        TARNEL_REFLECT(Brake, "brake", "brake");
        ShortName motion;
        f32 speed;
        f32 deceleration_duration;
        f32 max_duration;
        f32 direction_change_duration;
        f32 side_movement_k;
        f32 fall_acceleration_k;
        f32 initial_fuel_cost;
        f32 fuel_consumption;
    };
    struct Jump : da::Serializable<Jump> {
        TARNEL_REFLECT(Jump, "jump", "jump");
        ShortName motion;
        f32 min_duration;
        f32 max_duration;
        f32 min_speed;
        f32 max_speed;
        f32 fadein_duration;
        f32 fadeout_duration;
        f32 initial_fuel_cost;
    };
    struct Movement : da::Serializable<Movement> {
        TARNEL_REFLECT(Movement, "movement", "movement");
        ShortName idle_motion;
        f32 min_obstacle_height;
        bool auto_advance;
        bool use_strafing;
        bool speedup_enabled;
        bool slowdown_enabled;
        Fall fall;
        Run run;
        Glide glide;
        Brake brake;
        Jump jump;
    };
    struct HitResponse : da::Serializable<HitResponse> {
        TARNEL_REFLECT(HitResponse, "hit_response", "hit_response");
        ShortName motion;
        f32 duration;
        f32 offset;
    };
    struct Air : da::Serializable<Air> {
        TARNEL_REFLECT(Air, "air", "air");
        ShortName motion;
        f32 duration;
        f32 acceleration;
    };
    struct Ground : da::Serializable<Ground> {
        TARNEL_REFLECT(Ground, "ground", "ground");
        ShortName motion;
        f32 duration;
        f32 acceleration;
    };
    struct DeathFall : da::Serializable<DeathFall> {
        TARNEL_REFLECT(DeathFall, "death_fall", "death_fall");
        Air air;
        Ground ground;
    };
    struct Energy : da::Serializable<Energy> {
        TARNEL_REFLECT(Energy, "energy", "energy");
        f32 capacity;
        f32 charging_rate;
    };
    struct CtrlZone : da::Serializable<CtrlZone> {
        TARNEL_REFLECT(CtrlZone, "ctrl_zone", "ctrl_zone");
        f32 height;
        f32 move_width;
    };
    struct Touch : da::Serializable<Touch> {
        TARNEL_REFLECT(Touch, "touch", "touch");
        CtrlZone ctrl_zone;
    };
    struct HorzMovement : da::Serializable<HorzMovement> {
        TARNEL_REFLECT(HorzMovement, "horz_movement", "horz_movement");
        f32 threshold;
        f32 damping_duration;
    };
    struct Mouse : da::Serializable<Mouse> {
        TARNEL_REFLECT(Mouse, "mouse", "mouse");
        HorzMovement horz_movement;
    };

    // What the player-control part takes: the move strips below half the screen width each, a
    // ground phase of some length.
    static constexpr f32 DefaultMoveWidth = 0.4f;
    static constexpr f32 MaxMoveWidth = 0.5f;
    static constexpr f32 DefaultGroundDuration = 0.8f;

    TARNEL_REFLECT(PlayerCtrlDesc, "quarn_EntityPart_PlayerCtrl", "quarn.EntityPart.PlayerCtrl.Desc");
    static void da_check(PlayerCtrlDesc& desc);

    phys::CollisionDesc collision;
    Movement movement;
    HitResponse hit_response;
    DeathFall death_fall;
    Energy energy;
    Touch touch;
    Mouse mouse;

    // The create functions of the sixteen records, the description first.
    static void register_types();
};

} // namespace tarnel::quarn
