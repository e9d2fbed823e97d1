// The flight-control part "vesk.FlyCtrl": flies the player's mount along the level corridor under
// keyboard and gamepad steering, sweeps it against the world and the obstacles (hits and grazes),
// runs the hit response, the death fall, the out state, dodge and brake, keeps the fuel and heat
// gauges and animates the mount through its KeyframedMotion parts.
//
// Contract: one record per player entity, made by the entity system (init) and driven by the
// mission through the handle operations below; every operation takes the handle of a live part
// (others are refused by the pool and change nothing). The part reaches the input devices, the
// physics sweep, the motion and mesh parts and the world's event queue only through the class's
// seams (FlyCtrlOps, the engine's by default), so tests script them. Descriptions are used as
// loaded: durations below 1e-4 count as 1e-4, an angle limit of 0 gives a ratio of 0, and an
// update with dt <= 0 does nothing. A part whose owner lacks "motion.primary" is flown without
// animation; a detail whose target names no KeyframedMotion part is left out; without exactly one
// convex collision shape there is no contact test (each logged once, at init). release takes
// the device listeners back. Main thread only; "quarn.FuelDepleted" runs the world's listeners
// inside the update, and they may call back into the part.
#pragma once
#include "Core/app/app_InputListeners.h"
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/math/Blended.h"
#include "Core/math/Envelope.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Driver/Input/input_Gamepad.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_Handle.h"
#include "Quarn/quarn_EngineAdapters.h"
#include "Vesk/parts/vesk_FlyCtrlDesc.h"

namespace tarnel::phys {
class CollisionObject;
class CollisionShape;
} // namespace tarnel::phys

namespace tarnel::input {
class Keyboard;
class Mouse;
} // namespace tarnel::input

namespace tarnel::game {
class Event;
}

namespace tarnel::vesk {

// Everything the part asks of the engine outside its own record. Null entries count as "nothing
// there" (no key down, no device, no hit, motion queries answer 0 or -1).
struct FlyCtrlOps {
    bool (*key_down)(u32 key);
    // The share of [from, to] (fractions of the frame being updated) the key was held; null reads
    // key_down's state for the whole frame.
    f32 (*key_held)(u32 key, f32 from, f32 to);
    input::Keyboard* (*keyboard)();
    input::Gamepad* (*gamepad)(i32 id);
    input::Mouse* (*mouse)();
    // Sweep of the object's shape from one position to another (identity rotation) against mask.
    bool (*sweep)(phys::CollisionObject* object, const Vector3& from, const Vector3& to, u32 mask,
                  quarn::SweepHit* out);
    // KeyframedMotion parts.
    void (*play_motion)(game::Handle part, const ShortName& motion, f32 blend);
    bool (*play_motion_blend)(game::Handle part, const ShortName& motion, f32 blend);
    void (*set_rate)(game::Handle part, f32 rate);
    f32 (*motion_length)(game::Handle part);   // the current motion's length at rate 1
    f32 (*normalized_time)(game::Handle part); // its play time at the current rate
    i32 (*find_node)(game::Handle part, const ShortName& node);
    void (*set_node_param)(game::Handle part, u32 node, f32 value);
    void (*advance)(game::Handle part, f32 seconds);
    void (*clear_motion)(game::Handle part);
    // SkeletalMesh parts.
    Matrix4 (*mesh_local_xform)(game::Handle part);
    void (*set_mesh_local_xform)(game::Handle part, const Matrix4& m);
    // The world: queue an event, or hand it to the listeners at once.
    void (*post_event)(const game::Event& e);
    void (*notify)(const game::Event& e);

    // The engine's operations.
    static FlyCtrlOps engine();
};

struct FlyCtrlPart {
    using Desc = FlyCtrlDesc;
    static constexpr u32 TypeCode = 210;
    static constexpr const char* ClassName = "vesk.FlyCtrl";
    static constexpr const char* Channel = "vesk.FlyCtrl";
    static constexpr u32 MaxMeshes = 8;
    static constexpr u32 TrailCapacity = 128;

    // The flight state. The numbers stay as they are: the flight stage's status line prints them.
    enum class State : i32 {
        None = 0, // the previous state before the first change
        Flying = 10,
        HitResponse = 11,
        Dodge = 12,
        Brake = 13,
        DeathFall = 30,
        Out = 31,
    };

    // Runs around the flight parts' updates (the mission's).
    class UpdateHook {
    public:
        virtual ~UpdateHook() = default;
        virtual void before() {}
        virtual void after() {}
    };

    // A detail motion of the mount, replayed at random lengths and pauses.
    struct DetailMotion {
        ShortName motion;                               // started anew on each run
        game::Handle motion_part = game::InvalidHandle; // the KeyframedMotion part; invalid leaves it out
        core::FadeEnvelope envelope;                    // a run and the pause after it
        bool playing = false;                           // the envelope runs; once finished the next run starts
    };

    // The devices' callbacks, each set at init to the record it calls.
    struct KeyListener final : input::KeyboardListener {
        FlyCtrlPart* part = nullptr;
        void on_key_down(i32 key) override;
    };
    struct PadListener final : input::GamepadListener {
        FlyCtrlPart* part = nullptr;
        void on_button_down(i32 button, i32 pad_id) override;
    };
    struct PointerListener final : input::MouseListener {
        FlyCtrlPart* part = nullptr;
        void on_move(const Vector2& delta, u32 elapsed) override;
    };

    // A directional animation weight: a cursor on the rise or the fall curve.
    struct Weight {
        Envelope::Cursor cursor; // its place on the curve; the value is the weight
        bool rising = false; // which curve the cursor is on, so a switch re-places it first
    };

    // One steering axis, yaw (horizontal) or pitch (vertical): the input turns the angle at a
    // rate, and once the input stops the angle eases back to straight ahead.
    struct SteeringAxis {
        f32 angle = 0.0f;       // degrees off straight ahead; the steered direction is made of the two
        f32 rate = 0.0f;        // degrees per second the input turns by; 0 without input
        bool returning = false; // the eased return to 0 runs (set once when the input stops)
        f32 return_from = 0.0f; // the angle the return started at, which it scales down
        f32 return_time = 0.0f; // time since the return started, against the axis' reset duration

        // A frame with the input held one way (direction -1 or 1, magnitude 1 unless a stick gives
        // less) at the axis' speed in degrees per second; direction 0 stops the turn and starts the
        // return unless it runs.
        void steer(i32 direction, f32 magnitude, f32 speed);
        // The return's step: the angle follows from x (1 - t)^5 over reset_duration, then is 0.
        void ease_back(f32 dt, f32 reset_duration);
        // The angle moved by the rate, kept within [min, max].
        void turn(f32 dt, f32 min, f32 max);
        // Straight ahead at rest, without a return.
        void stop();
        // The angle as a share of the limit; 0 for a limit of 0.
        f32 ratio(f32 limit) const;
    };

    // A value used instead of the description's while switched on (nothing switches the part's
    // overrides on yet; they are kept for the game rules that would).
    struct Override {
        bool on = false;  // the rule's switch
        f32 value = 0.0f; // what is used while it is on

        f32 value_or(f32 fallback) const { return on ? value : fallback; }
    };

    // The heat gauge: the mission adds heat for each shot and spends it; a gauge pushed past its
    // top stays full for the hold, after that it drains every frame.
    struct Charge {
        f32 value = 0.0f;         // the heat now, 0 to max
        f32 hold = 0.0f;          // hold time left; the gauge drains only once it is below 0
        f32 max = 100.0f;         // the top, where a further shot starts the hold
        f32 drain_rate = 20.0f;   // heat lost per second once the hold has run out
        f32 hold_duration = 2.0f; // the hold a shot past the top starts

        // Adds, capped at max; passing max (not reaching it) restarts the hold.
        void add(f32 amount);
        // Takes away, not below 0.
        void spend(f32 amount);
        bool full() const { return !(value < max); }
        // The frame's part: the hold runs down, then the gauge drains.
        void update(f32 dt);
    };

    FlyCtrlPart() = default;
    FlyCtrlPart(const FlyCtrlPart&) = delete;
    FlyCtrlPart& operator=(const FlyCtrlPart&) = delete;

    // Part hooks.
    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void release(game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    game::Handle handle() const;

    // Manoeuvres and gauges (the update's and the tests').
    void set_state(State state);
    void start_hit_response(const Vector3& position, const Vector3& normal);
    Vector3 update_hit_response(f32 dt);
    void start_death_fall();
    void update_death_fall(f32 dt);
    bool death_fall_done() const;
    bool can_dodge() const;
    bool start_dodge(const Vector3& direction);
    Vector3 dodge_offset(f32 dt);
    void end_dodge();
    bool can_brake() const;
    bool start_brake();
    f32 brake_factor(f32 dt);
    void end_brake();
    void check_fuel();
    f32 speed_ratio() const;
    void on_key(i32 key);
    void on_button(i32 button, i32 pad_id);
    void on_mouse_move(const Vector2& delta);

    // Operations of the mission and the application, by handle.
    static void restart(game::Handle part);
    static void detach(game::Handle part);
    static void set_gamepad(game::Handle part, i32 id);
    static void set_frozen(game::Handle part, bool on);
    static void set_controls_enabled(game::Handle part, bool on);
    static bool controls_enabled(game::Handle part);
    static void set_invert_vertical(game::Handle part, bool on);
    static void set_swap_sticks(game::Handle part, bool on);
    static void set_mouse_sensitivity(game::Handle part, f32 value);
    static void set_world_bounds(game::Handle part, f32 x_min, f32 x_max, f32 y_min, f32 y_max);
    static void set_speed_factors(game::Handle part, f32 forward, f32 lateral);
    static f32 fuel(game::Handle part);
    static f32 max_fuel(game::Handle part);
    static void set_max_fuel(game::Handle part, f32 value);
    static void add_fuel(game::Handle part, f32 value);
    static void spend_fuel(game::Handle part, f32 value);
    static f32 charge(game::Handle part);
    static f32 max_charge(game::Handle part);
    static void add_charge(game::Handle part, i32 value);
    static void spend_charge(game::Handle part, i32 value);
    static bool charge_full(game::Handle part);
    static f32 horz_angle_ratio(game::Handle part);
    static f32 vert_angle_ratio(game::Handle part);
    static f32 speed_ratio_of(game::Handle part);
    static Vector3 velocity(game::Handle part);
    static bool is_hit(game::Handle part);
    static void start_death_fall_unless_hit(game::Handle part);
    static void request_death_fall(game::Handle part);
    static bool death_fall_finished(game::Handle part);
    static void start_out(game::Handle part);
    static bool out_finished(game::Handle part);
    static void set_update_hook(UpdateHook* hook);
    static void clear_update_hook();

    // The mission's names for some of these.
    static void prepare_run(game::Handle part) { restart(part); }
    static void bind_gamepad(game::Handle part, i32 id) { set_gamepad(part, id); }
    static void set_suspended(game::Handle part, bool on) { set_frozen(part, on); }
    static void reset_motion(game::Handle part) { detach(part); }
    static Vector3 get_vector(game::Handle part) { return velocity(part); }
    static void set_invert_y(game::Handle part, bool on) { set_invert_vertical(part, on); }
    static void set_scale(game::Handle part, f32 value) { set_mouse_sensitivity(part, value); }

    // The devices call the part back through these (the mouse one is never registered).
    KeyListener _key_listener;
    PadListener _pad_listener;
    PointerListener _mouse_listener;
    const Desc* _desc = nullptr;        // the tuning, read every frame, never written
    i32 _gamepad_id = -2;               // the pad that steers and holds the pad listener; -2 the first connected
    bool _invert_vertical = false;      // the player's setting: up on the controls flies down
    f32 _mouse_sensitivity = 0.5f;      // the player's setting, 0.01 to 1, kept for mouse steering (none yet)
    bool _modifier_dodge = true;        // a direction with Ctrl or Shift, or the second stick, dodges
    bool _swap_sticks = false;          // the player's setting: the second stick steers, the first dodges
    bool _mouse_steering = false;       // the mouse moved last; key or stick steering clears it (none reads it yet)
    bool _auto_accelerate = true;       // the mount speeds up without a button held
    State _state = State::Flying;       // what the update does this frame
    State _prev_state = State::None;    // the state before the last change: the motion's blend after it
    // The acceleration towards the target speed, restarted by a hit, a graze and a brake's end.
    f32 _accel_time = 0.0f;             // time since it began, against acceleration_duration
    f32 _accel_from_speed = 0.0f;       // the speed it starts from, so a contact slows the mount first
    f32 _release_speed = 0.0f;          // the last speed it reached, where a deceleration would start
    f32 _decel_time = 0.0f;             // time since it stopped: 0, as the flight always accelerates
    f32 _fall_speed = 0.0f;             // downward speed of a free fall: 0, as the mount never free-falls yet
    game::Handle _owner = game::InvalidHandle; // the entity flown; invalid after detach, which stops the update
    // The owner's meshes, turned along the flight when the primary motion lacks its blend nodes.
    game::Handle _player_mesh[MaxMeshes] = {};
    Matrix4 _player_mesh_xform[MaxMeshes]; // each mesh's own transform at init, the turn goes before it
    i32 _player_mesh_count = 0;
    game::Handle _player_primary_motion = game::InvalidHandle; // "motion.primary": the mount's motions by state
    f32 _fuel = 500.0f;                 // burnt by flying, dodging and braking; below 0 the flight holds still
    f32 _max_fuel = 500.0f;             // what a restart fills up to and pickups stop at
    Charge _charge;                     // the heat gauge the mission fills per shot
    bool _restart_pending = true;       // the next update does the first-frame set-up, with the owner placed
    bool _frozen = true;                // the mission holds the flight (start, pause, end)
    bool _controls_enabled = true;      // steering input is read; off while a graze throws the mount aside
    f32 _controls_disabled_time = 0.0f; // time left until a graze gives the controls back
    // Manoeuvre permissions, for the rules that would grant them (off as the game is).
    bool _can_dodge_horz = false;
    bool _can_dodge_vert = false;
    bool _can_brake = false;
    Override _speed_override;           // the target speed instead of movement.speed
    f32 _forward_factor = 1.0f;         // the level's scale of the forward motion and the fuel use
    f32 _lateral_factor = 1.0f;         // the level's scale of the sideways motion
    Override _fuel_rate_override;       // the fuel use per second instead of movement.fuel_consumption
    f32 _bounds[4] = {-1000.0f, 1000.0f, -1000.0f, 1000.0f}; // the corridor: x_min, x_max, y_min, y_max
    Vector3 _position;                  // where the part last put its owner: each sweep starts there
    f32 _speed = 0.0f;                  // the last update's forward speed: a frame that sets none keeps it
    Vector3 _velocity;                  // the last update's move over its step; sizes the graze probe
    CArray<Vector3, TrailCapacity> _trail; // recent clean positions, oldest first: a hit recoils towards them
    f32 _trail_time = 0.0f;             // time left until the next trail sample (one each 0.1 s)
    SteeringAxis _horz;                 // yaw, within movement.horz's limits
    SteeringAxis _vert;                 // pitch, within movement.vert's limits
    BlendedVector3 _direction;          // the flight direction, turning towards the steered one
    // Animation weights of turning (0 left, 0.5 straight, 1 right) and climbing (0 down, 1 up).
    BlendedFloat _horz_blend;
    BlendedFloat _vert_blend;
    // The directional weights' ramps: up over ani_duration, down over ani_rev_duration.
    Envelope::Key _rise_keys[4] = {};
    Envelope::Key _fall_keys[4] = {};
    Envelope _rise_curve{_rise_keys, 4};
    Envelope _fall_curve{_fall_keys, 4};
    // The motion's "left", "right", "up" and "down" weights.
    Weight _left_cursor;
    Weight _right_cursor;
    Weight _up_cursor;
    Weight _down_cursor;
    // Strafe amounts: the flight takes no strafe input, so they stay at 0.
    BlendedFloat _strafe_horz;
    BlendedFloat _strafe_vert;
    Vector3 _hit_position;              // where the last hit happened: the recoil starts there
    Vector3 _hit_direction;             // the recoil's direction, towards the trail or along the normal
    f32 _hit_time = 0.0f;               // time since the hit, against hit_response's durations
    Vector3 _dodge_direction;           // unit direction of the dodge, which also picks its motion
    f32 _dodge_time = 0.0f;             // time into the dodge now
    f32 _dodge_prev_time = 0.0f;        // and one step earlier: each step moves by the eased difference
    bool _dodging = false;              // a dodge runs (no second one, and a contact ends it)
    f32 _death_fall_time = 0.0f;        // time since the death fall began, against its duration
    bool _death_fall_pending = false;   // asked for during a hit response: starts after the impact
    f32 _out_time = 0.0f;               // time in the out state, against its duration
    f32 _brake_time = 0.0f;             // time since the brake began: its speed factor, and the speed after it
    bool _braking = false;              // a brake runs (a contact ends it)
    // The swept shape and its object, owned; null without one convex shape (no contact test).
    phys::CollisionShape* _collision_shape = nullptr;
    phys::CollisionObject* _collision_object = nullptr;
    // The groups the sweeps test, read again at each restart.
    u32 _obstacle_group = 0;
    u32 _world_group = 0;
    CArray<DetailMotion, FlyCtrlDesc::MaxDetails> _detail; // one per description detail, in its order
    Random _random;                     // the detail motions' lengths and pauses, seeded at init

private:
    void first_frame();
    // Steering, angles, direction and speed over the part [from, to] of the frame (fractions),
    // dt long; answers its speed.
    f32 steer(f32 dt, f32 from, f32 to);
    // The share of [from, to] of the frame the key was held.
    f32 key_share(u32 key, f32 from, f32 to) const;
    // The contact test of the move; updates np and answers whether the frame was clean.
    bool test_contact(Vector3& np, f32 speed);
    // The primary motion by state; prev_h_rate is the yaw rate of the previous frame.
    void animate(f32 dt, f32 prev_h_rate);
    void animate_details(f32 dt);
    void attach_listeners();
    void detach_listeners();
    const FlyCtrlOps& fly_ctrl_ops() const;
    // The speed the flight accelerates to: the override's or movement.speed.
    f32 target_speed() const;
};

class FlyCtrlPartClass final : public game::EntityImpl<FlyCtrlPart> {
public:
    static constexpr i32 UpdatePriority = 2000;

    static FlyCtrlPartClass& instance();

    // The hook's before, every live part's update in pool order, the hook's after.
    void update(f32 dt) override;

    FlyCtrlPart::UpdateHook* hook() const { return _hook; }
    void set_hook(FlyCtrlPart::UpdateHook* hook) { _hook = hook; }

    // The seams every part of the class uses; tests replace entries and put the engine's back.
    FlyCtrlOps& fly_ctrl_ops() { return _fly_ctrl_ops; }
    void reset_fly_ctrl_ops() { _fly_ctrl_ops = FlyCtrlOps::engine(); }

private:
    FlyCtrlPartClass() : _fly_ctrl_ops(FlyCtrlOps::engine()) {}

    FlyCtrlPart::UpdateHook* _hook = nullptr;
    FlyCtrlOps _fly_ctrl_ops;
};

using FlyCtrlPool = FlyCtrlPartClass::Pool;

} // namespace tarnel::vesk
