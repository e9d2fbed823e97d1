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

    enum State : i32 {
        StateNone = 0, // the previous state before the first change
        StateFlying = 10,
        StateHit = 11,
        StateDodge = 12,
        StateBrake = 13,
        StateDeathFall = 30,
        StateOut = 31,
    };

    // Runs around the flight parts' updates (the mission's).
    class UpdateHook {
    public:
        virtual ~UpdateHook() = default;
        virtual void before() {}
        virtual void after() {}
    };

    struct DetailMotion {
        ShortName motion;
        game::Handle motion_part = game::InvalidHandle;
        core::FadeEnvelope envelope;
        bool playing = false;
    };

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
        Envelope::Cursor cursor;
        bool rising = false;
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

    KeyListener _key_listener;
    PadListener _pad_listener;
    PointerListener _mouse_listener;
    const Desc* _desc = nullptr;
    i32 _gamepad_id = -2;
    bool _invert_vertical = false;
    f32 _mouse_sensitivity = 0.5f;
    bool _modifier_dodge = true;
    bool _swap_sticks = false;
    bool _mouse_steering = false;
    bool _auto_accelerate = true;
    State _state = StateFlying;
    State _prev_state = StateNone;
    f32 _accel_time = 0.0f;
    f32 _accel_from_speed = 0.0f;
    f32 _release_speed = 0.0f;
    f32 _decel_time = 0.0f;
    f32 _fall_speed = 0.0f;
    game::Handle _owner = game::InvalidHandle;
    game::Handle _player_mesh[MaxMeshes] = {};
    Matrix4 _player_mesh_xform[MaxMeshes];
    i32 _player_mesh_count = 0;
    game::Handle _player_primary_motion = game::InvalidHandle;
    f32 _fuel = 500.0f;
    f32 _max_fuel = 500.0f;
    f32 _charge = 0.0f;
    f32 _charge_hold = 0.0f;
    f32 _max_charge = 100.0f;
    f32 _charge_drain_rate = 20.0f;
    f32 _charge_hold_duration = 2.0f;
    bool _restart_pending = true;
    bool _frozen = true;
    bool _controls_enabled = true;
    f32 _controls_disabled_time = 0.0f;
    bool _can_dodge_horz = false;
    bool _can_dodge_vert = false;
    bool _can_brake = false;
    bool _speed_override_on = false;
    f32 _speed_override = 0.0f;
    f32 _forward_factor = 1.0f;
    f32 _lateral_factor = 1.0f;
    bool _fuel_rate_override_on = false;
    f32 _fuel_rate_override = 0.0f;
    f32 _bounds[4] = {-1000.0f, 1000.0f, -1000.0f, 1000.0f};
    Vector3 _position;
    f32 _speed = 0.0f;
    Vector3 _velocity;
    CArray<Vector3, TrailCapacity> _trail;
    f32 _trail_time = 0.0f;
    f32 _horz_angle = 0.0f;
    f32 _horz_rate = 0.0f;
    bool _horz_returning = false;
    f32 _horz_return_from = 0.0f;
    f32 _horz_return_time = 0.0f;
    f32 _vert_angle = 0.0f;
    f32 _vert_rate = 0.0f;
    bool _vert_returning = false;
    f32 _vert_return_from = 0.0f;
    f32 _vert_return_time = 0.0f;
    BlendedVector3 _direction;
    BlendedFloat _horz_blend;
    BlendedFloat _vert_blend;
    Envelope::Key _rise_keys[4] = {};
    Envelope::Key _fall_keys[4] = {};
    Envelope _rise_curve{_rise_keys, 4};
    Envelope _fall_curve{_fall_keys, 4};
    Weight _left_cursor;
    Weight _right_cursor;
    Weight _up_cursor;
    Weight _down_cursor;
    BlendedFloat _strafe_horz;
    BlendedFloat _strafe_vert;
    Vector3 _hit_position;
    Vector3 _hit_direction;
    f32 _hit_time = 0.0f;
    Vector3 _dodge_direction;
    f32 _dodge_time = 0.0f;
    f32 _dodge_prev_time = 0.0f;
    bool _dodging = false;
    f32 _death_fall_time = 0.0f;
    bool _death_fall_pending = false;
    f32 _out_time = 0.0f;
    f32 _brake_time = 0.0f;
    bool _braking = false;
    phys::CollisionShape* _collision_shape = nullptr;
    phys::CollisionObject* _collision_object = nullptr;
    u32 _obstacle_group = 0;
    u32 _world_group = 0;
    CArray<DetailMotion, FlyCtrlDesc::MaxDetails> _detail;
    Random _random;

private:
    void first_frame();
    // Steering, angles, direction and speed; answers this frame's speed.
    f32 steer(f32 dt);
    // The contact test of the move; updates np and answers whether the frame was clean.
    bool test_contact(Vector3& np, f32 speed);
    // The primary motion by state; prev_h_rate is the yaw rate of the previous frame.
    void animate(f32 dt, f32 prev_h_rate);
    void animate_details(f32 dt);
    void attach_listeners();
    void detach_listeners();
    const FlyCtrlOps& fly_ctrl_ops() const;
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
