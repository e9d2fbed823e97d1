// The movement part "vesk.Movement": moves an enemy entity through the level for its behaviour.
// Every frame it steers toward a target point with a blended speed and direction, smooths the
// position, turns the entity toward a facing direction, writes the transform back to the entity and
// probes the path it travelled against the level ("world"); a probe that hits queues the event
// "vesk.EnemyHitWorld" with the property "enemy" (the entity). The behaviours choose the goals
// through the handle operations below and the motion kinds (move to a point, descend, ascend,
// advance, zigzag, lurk, follow the player, evade the player).
//
// Contract: the operations take the handle of a live movement part; any other handle changes
// nothing (the pool reports it). Each kind starter does nothing while its kind already runs, and
// each facing operation nothing while its mode is active. Completion events of move_to, descend
// and ascend are behaviour-event tokens made with two references, one written to the caller; the
// part marks its token handled when the motion completes and drops its own reference then, or
// without marking it when the part is destroyed, stop_move_to ends the move, or a later start
// replaces the descent or ascent (lurk and evade_player end it too). A moved entity (set_xform
// from outside) starts its next probe where it was put. The orientation is regular at every
// facing: a facing along the up axis keeps the previous side axis. All parts share one probe
// sphere of radius 2 in the group "enemy" testing nothing itself, made while the first part lives
// and destroyed with the last one (so it never outlives the physics world); each part keeps one
// request in flight in quarn::collision_requests() from its first update on, cancelled at
// destroy. The idle motion starts at init on the owner's KeyframedMotion part; a rate of 0 or
// less plays at rate 1 and a motion that is not defined is not started, each said once per
// description. The part reaches the motion part, the motion list and the event queue through the
// class's seams (the engine's by default), so tests script them. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Blended.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Animation/ani_Channel.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_Handle.h"
#include "Quarn/quarn_Common.h"
#include "Vesk/parts/vesk_MovementDesc.h"

namespace tarnel::phys {
class CollisionObject;
class CollisionShape;
} // namespace tarnel::phys

namespace tarnel::game {
class Event;
}

namespace tarnel::vesk {

// What the part asks of the engine outside its record; null entries do nothing (has_motion: no).
struct MovementOps {
    void (*play_motion)(game::Handle part, const ShortName& motion, f32 blend);
    void (*set_rate)(game::Handle part, f32 rate);
    bool (*has_motion)(const ShortName& motion);
    void (*post_event)(const game::Event& e);

    // The engine's operations.
    static MovementOps engine();
};

struct MovementPart {
    using Desc = MovementDesc;
    static constexpr u32 TypeCode = 212;
    static constexpr const char* ClassName = "vesk.Movement";
    static constexpr const char* Channel = "vesk.Movement";
    static constexpr const char* HitWorldEvent = "vesk.EnemyHitWorld";

    // The motion kind that runs (one at a time).
    enum class Kind : i32 {
        None = 0,
        MoveTo = 1,
        Descend = 10,
        Ascend = 11,
        Advance = 20,
        ZigZag = 21,
        Lurk = 22,
        FollowPlayerXY = 31,
        FollowPlayerY = 32,
        EvadePlayer = 40
    };
    // How the entity turns: not at all, along -z, toward the player (aiming, or level), or along
    // its travel.
    enum class FaceMode : i32 { None = 0, Forward = 1, Player = 2, PlayerLevel = 3, Movement = 4 };

    static constexpr f32 ArrivalRadius = 0.5f;
    static constexpr f32 SlowDownDistance = 8.0f;
    static constexpr f32 DirectionBlend = 0.3f;
    static constexpr f32 SpeedBlend = 0.2f;
    static constexpr f32 StopBlend = 0.1f;
    static constexpr f32 Smoothing = 0.013f;
    static constexpr f32 MinStep = 1e-6f;
    static constexpr f32 FaceBlend = 0.1f;
    static constexpr f32 HeightLimit = 10000000.0f;
    static constexpr f32 AimRiseLimit = 0.99f;
    // The probe: a sphere of radius 2 (the unit sphere scaled by 2 on each axis).
    static constexpr f32 ProbeRadius = 2.0f;
    // Descents and ascents shorter than this run for this long.
    static constexpr f32 MinCurveDuration = 1e-4f;

    // The factor of the travel speed at a distance from the target: 1 from 8 units on, easing
    // to 0.1 at the target.
    static f32 speed_factor(f32 distance);
    // The kind and facing names the dump prints ("" for the others).
    static const char* kind_name(Kind kind);
    static const char* face_name(FaceMode mode);

    // Part hooks.
    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void release(game::EntityScene* scene);
    void update(f32 dt);
    void set_xform(const Matrix4& m);
    void dump(u32 indent);

    game::Handle handle() const;
    Vector3 position() const { return _xform.get_translation(); }

    // Shared by the kinds: aim at a point with a speed; end the move (the speed falls to 0 over
    // 0.1 s); the direction of travel, flat while z is locked.
    void retarget(const Vector3& target, f32 speed);
    void cancel_move();
    Vector3 move_direction() const;

    // The kinds' own steps.
    void start_curve(Kind kind, const Vector3& point, f32 height, f32 duration, game::Handle* event);
    void step_curve(f32 dt);
    void step_kind(f32 dt, bool arrived);
    void next_zigzag_leg(const Vector3& p, f32 leg);
    void next_lurk_point();
    void next_evade_point();

    // Configuration and facing, by handle.
    static void lock_z(game::Handle part, f32 z);
    static void set_follow_player_height(game::Handle part, bool on);
    static void set_height_range(game::Handle part, f32 min_y, f32 max_y);
    static void set_aim_rise_limit(game::Handle part, f32 limit);
    static void clear_face_target(game::Handle part);
    static void face_forward(game::Handle part, f32 duration);
    static void face_player(game::Handle part, f32 lead, f32 duration);
    static void face_player_level(game::Handle part, f32 duration);
    static void face_movement(game::Handle part, f32 duration);

    // Motion kinds, by handle.
    static void stop(game::Handle part);
    static void move_to(game::Handle part, const Vector3& point, f32 speed, game::Handle* event);
    static void stop_move_to(game::Handle part);
    static void descend(game::Handle part, const Vector3& point, f32 height, f32 duration, game::Handle* event);
    static void ascend(game::Handle part, const Vector3& point, f32 height, f32 duration, game::Handle* event);
    static void advance(game::Handle part, const Vector3& direction, f32 speed);
    static void zigzag(game::Handle part, const Vector3& direction, f32 speed, f32 leg);
    static void lurk(game::Handle part, f32 radius, f32 speed);
    // Lurk about the centre given instead of the entity's place.
    static void lurk_about(game::Handle part, const Vector3& centre, f32 radius, f32 speed);
    static void follow_player_xy(game::Handle part, f32 speed);
    static void follow_player_y(game::Handle part, f32 speed);
    static void evade_player(game::Handle part, f32 range, f32 speed);

    // The mission's names for some of these.
    static void set_max_pitch(game::Handle part, f32 limit) { set_aim_rise_limit(part, limit); }
    static void face_mode3(game::Handle part, f32 duration) { face_player_level(part, duration); }
    static void face_mode4(game::Handle part, f32 duration) { face_movement(part, duration); }

    const Desc* _desc = nullptr; // the description it was made from, not owned; nothing reads it back yet
    Kind _kind = Kind::None;     // the motion kind that runs: the update steps it, each starter tests it first
    Matrix4 _xform;              // the part's copy of the entity's transform, written back each update
    game::Handle _entity = game::InvalidHandle; // the owner, whose transform the part moves; the hit event names it
    game::Handle _keyframed_motion = game::InvalidHandle; // the owner's KeyframedMotion part: plays the idle
    Vector3 _last_position;                  // where the last update ended: the next world probe starts there
    FaceMode _face_mode = FaceMode::Forward; // how the update turns the entity; the same mode again is ignored
    f32 _face_duration = FaceBlend;          // blend time of each new facing target
    f32 _face_lead = 0.0f;    // seconds of the player's velocity added to the aim point (the Player modes)
    BlendedVector3 _face_dir; // the facing direction, blended to each new target: the entity's z axis
    // The side axis of the last orientation, kept when the facing runs along the up axis.
    Vector3 _side{1.0f, 0.0f, 0.0f};
    f32 _locked_z = 0.0f;               // the plane the movement keeps to while _z_locked
    bool _z_locked = false;             // set by lock_z for life: travel stays flat, the kinds' points take _locked_z
    bool _follow_player_height = false; // Advance, ZigZag and Lurk targets take the player's y
    f32 _min_y = -HeightLimit;          // the range every move target's y is kept in
    f32 _max_y = HeightLimit;
    f32 _aim_rise_limit = AimRiseLimit; // bound of the aim's vertical part when facing the player
    ani2::Channel _curve;               // the height curve of the running descent or ascent
    ani2::Channel::State _curve_state;  // its cursor and value: the value is the entity's y while the curve runs
    f32 _curve_time = 0.0f;             // time since the descent or ascent started; it ends at the curve's duration
    game::Handle _curve_event = game::InvalidHandle; // the caller's token, marked handled when the curve ends
    Vector3 _curve_target;                           // the curve's end point: x and z are held there while it runs
    bool _curve_running = false; // a descent or ascent runs (a second one is ignored, stop freezes it)
    bool _zigzag_side = false;   // the side of the next zigzag leg, flipped at each leg
    f32 _zigzag_speed = 0.0f;    // speed of each leg
    f32 _zigzag_leg = 0.0f;      // the leg length; each leg swings out by a random share of it
    Vector3 _zigzag_start;       // where the zigzag began: the legs swing about the line from there
    Vector3 _zigzag_axis;        // that line's unit direction
    Vector3 _lurk_center;        // where the lurk began, or lurk_about's centre: its points' box
    f32 _lurk_radius = 0.0f;     // the box's half-size
    f32 _lurk_speed = 0.0f;      // speed to each lurk point
    Random _random;              // zigzag widths and sides, lurk and evade points; seeded per part
    f32 _follow_speed = 0.0f;    // speed of the follow kinds
    f32 _follow_z = 0.0f;        // the z a follow keeps (its start) unless z is locked
    f32 _follow_x = 0.0f;        // the x FollowPlayerY keeps (its start)
    f32 _evade_speed = 0.0f;     // speed to each evasion point
    f32 _evade_range = 0.0f;     // radius of the evasion ring, and how close the player comes before it moves
    Vector3 _evade_center;       // where the evasion began: the ring's centre
    f32 _evade_z = 0.0f;         // the z of evasion points unless z is locked
    BlendedVector3 _move_dir;    // direction of travel, blended to each new target
    // Speed of travel, blended to a new target's speed and down to 0 when a move ends.
    BlendedFloat _speed{BlendedFloat::ModeLinear};
    Vector3 _move_target; // the point the part travels to
    bool _moving = false; // travelling to _move_target; arrival ends it and completes the kind's step
    game::Handle _move_event = game::InvalidHandle; // move_to's token, marked handled on arrival
    // Per-axis smoothing of the position, so a new target never jerks the entity.
    BlendedFloat _smooth_x{BlendedFloat::ModeSmoothStep};
    BlendedFloat _smooth_y{BlendedFloat::ModeSmoothStep};
    BlendedFloat _smooth_z{BlendedFloat::ModeSmoothStep};
    quarn::CollisionRequests::Request _probe; // the sweep from _last_position to the new position against "world"
    bool _probe_pending = false;              // _probe is queued and its result not yet read (cancelled at release)

private:
    void start_idle_motion(const Desc& desc);
    void probe_world();
    void face();
    void orient(f32 dt);
    const MovementOps& movement_ops() const;
};

class MovementPartClass final : public game::EntityImpl<MovementPart> {
public:
    static MovementPartClass& instance();

    // Destroys the shared probe (no part may live).
    void shutdown() override;

    // The shared probe, made while the physics world runs; null when it cannot be made.
    phys::CollisionObject* probe_object() const { return _probe_object; }
    // The group bits of "enemy" and "world" read when the probe was made; "world" masks every probe.
    u32 enemy_group() const { return _enemy_group; }
    u32 world_group() const { return _world_group; }
    // A part came or went: the first makes the probe, the last destroys it.
    void part_added();
    void part_removed();
    u32 live_parts() const { return _live_parts; }

    // True the first time a warning of that kind is asked for about a description.
    bool first_warning(const Desc* desc, u32 kind);

    // The seams every part of the class uses; tests replace entries and put the engine's back.
    MovementOps& movement_ops() { return _movement_ops; }
    void reset_movement_ops() { _movement_ops = MovementOps::engine(); }

private:
    MovementPartClass() : _movement_ops(MovementOps::engine()) {}
    void make_probe();

    phys::CollisionShape* _probe_shape = nullptr;
    phys::CollisionObject* _probe_object = nullptr;
    u32 _enemy_group = 0;
    u32 _world_group = 0;
    u32 _live_parts = 0;
    struct Warned {
        const Desc* desc;
        u32 kind;
    };
    Array<Warned> _warned;
    MovementOps _movement_ops;
};

using MovementPool = MovementPartClass::Pool;

namespace movement {
// The record of a live movement part; null (reported) for any other handle.
inline MovementPart* live(game::Handle part)
{
    return MovementPartClass::resolve(part);
}
} // namespace movement

} // namespace tarnel::vesk
