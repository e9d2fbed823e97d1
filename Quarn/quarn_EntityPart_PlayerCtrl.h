// The player-control part ("quarn.PlayerCtrl", type code 200): steers a runner along its facing,
// sideways under keys, gamepad stick and touches; glides, jumps and brakes; falls under gravity
// onto the ground height the owner supplies; scrapes along side walls, is thrown back by head-on
// obstacles, reports enemies and debris it sweeps into, and spends fuel while it moves.
//
// Contract: the record begins with its five listener interfaces (keyboard, gamepad, mouse, touch,
// world events; the last does nothing and is never registered). init finds the owner's
// SkeletalMesh, "motion.primary", "quarn.Health" and RigidBody parts; a missing one is reported
// and its work skipped (no health part counts as alive, no RigidBody gives a body offset of 0, no
// mesh sets no mesh transform, no motion part plays no motions and keeps the ground-death rate).
// The owner supplies the control values through the handle operations below and requests a
// reset before the first update; bind_input joins the keyboard, every raw gamepad, the mice and
// touch panel 0, unbind_input (also run by release) leaves them. Description values are file data:
// non-finite ones count as 0, and a duration of 0 or less gives its curve's end value at once.
// The key and button handlers ignore input while it is blocked or the game clock is frozen; the
// mouse and touch handlers only while it is blocked. Every engine call outside the record goes
// through the class's seams (the engine's by default), so tests script them. Hit events are
// queued on the world; the state, grounded and fuel events are handed to the world's listeners at
// once, which may call back into the part. Main thread only.
#pragma once
#include "Core/app/app_InputListeners.h"
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Blended.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_TouchPanel.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Quarn/quarn_EngineAdapters.h"
#include "Engine/Game/g_World.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlDesc.h"

namespace tarnel::phys {
class CollisionObject;
class CollisionShape;
} // namespace tarnel::phys

namespace tarnel::input {
class Keyboard;
class Mouse;
} // namespace tarnel::input

namespace tarnel::cam {
class Camera;
}

namespace tarnel::quarn {

// Everything the part asks of the engine outside its record. Null entries count as "nothing
// there" (no device, no hit, motion queries answer 0).
struct PlayerCtrlOps {
    input::Keyboard* (*keyboard)();
    // The raw pad of that id; -2 is the first connected one.
    input::Gamepad* (*gamepad)(i32 id);
    // Copies at most capacity connected pad ids; answers how many.
    u32 (*gamepad_ids)(u32* out, u32 capacity);
    input::Mouse* (*mouse)(u32 index);
    input::TouchPanel* (*touch_panel)(u32 index);
    // The client size of the Core's window 1.
    void (*client_size)(i32* width, i32* height);
    bool (*clock_frozen)();
    // A ray against plain objects and bodies (not phantoms) of the mask; the hit's distance.
    bool (*ray)(const Vector3& from, const Vector3& to, u32 mask, f32* distance);
    // The object's shape swept between two positions (identity rotation) against the mask.
    bool (*sweep)(phys::CollisionObject* object, const Vector3& from, const Vector3& to, u32 mask, SweepHit* out);
    // KeyframedMotion parts.
    void (*play_motion)(game::Handle part, const ShortName& motion, f32 blend);
    bool (*play_motion_blend)(game::Handle part, const ShortName& motion, f32 blend);
    bool (*is_playing)(game::Handle part, const ShortName& motion);
    void (*set_rate)(game::Handle part, f32 rate);
    f32 (*playing_length)(game::Handle part);
    // SkeletalMesh parts.
    Matrix4 (*mesh_world_xform)(game::Handle part);
    void (*set_mesh_local_xform)(game::Handle part, const Matrix4& m);
    // The box of a RigidBody part's object about its own origin; false without one.
    bool (*body_bounds)(game::Handle part, f32 out[6]);
    // The world: queue an event, or hand it to the listeners at once.
    void (*post_event)(const game::Event& e);
    void (*notify)(const game::Event& e);

    static PlayerCtrlOps engine();
};

struct PlayerCtrlPart final : input::KeyboardListener,
                              input::GamepadListener,
                              input::MouseListener,
                              input::TouchListener,
                              game::EventListener {
    using Desc = PlayerCtrlDesc;
    static constexpr u32 TypeCode = 200;
    static constexpr const char* ClassName = "quarn.PlayerCtrl";
    static constexpr const char* Channel = "quarn.PlayerCtrl";

    // The movement state (one at a time; a jump runs beside it). None until the first reset.
    enum class State : i32 {
        None = 0,
        Run = 10,
        Glide = 11,
        HitResponse = 12,
        Brake = 13,
        Held = 20,
        HeldToo = 21,
        AirDeath = 30,
        GroundDeath = 31
    };
    enum Flag : u8 {
        FlagGravity = 1u << 0,
        FlagJumpAllowed = 1u << 1,
        FlagGlideAllowed = 1u << 2,
        FlagBrakeAllowed = 1u << 3,
        FlagReset = 1u << 4,
        FlagHalted = 1u << 5,
        FlagInputBlocked = 1u << 6,
        FlagGrounded = 1u << 7,
    };
    enum MoveFlag : u8 { MoveLocked = 1u << 0, MoveBlendRun = 1u << 1 };
    enum JumpFlag : u8 { JumpOn = 1u << 0, JumpEndRequested = 1u << 1, JumpFading = 1u << 2 };
    enum Binding : u32 {
        KeyLeft = 0,
        KeyRight,
        KeyGlide,
        KeyJump,
        KeyBrake,
        KeyForward,
        KeySpeedUp,
        KeySlowDown,
        KeyLeft2,
        KeyRight2,
        KeyGlide2,
        KeyJump2,
        KeyBrake2,
        KeyForward2,
        KeySpeedUp2,
        KeySlowDown2,
        KeySpare,
        KeySpare2,
        PadGlide,
        PadJump,
        PadBrake,
        BindingCount
    };

    struct Touch {
        u32 id = 0;
        Vector2 start;
        Vector2 current;
    };

    PlayerCtrlPart();
    ~PlayerCtrlPart() override = default;
    PlayerCtrlPart(const PlayerCtrlPart&) = delete;
    PlayerCtrlPart& operator=(const PlayerCtrlPart&) = delete;

    // Part hooks.
    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void release(game::EntityScene* scene);
    // A frame longer than MaxStepSeconds (a slow machine) runs as equal steps no longer than it:
    // one long step would let a jump's or a glide's whole span pass without lifting the runner.
    void update(f32 dt);
    void update_step(f32 dt);
    static constexpr f32 MaxStepSeconds = 0.05f;
    static constexpr i32 MaxStepsPerFrame = 64;

    game::Handle handle() const;

    // States and actions.
    void set_state(State code);
    bool can_glide() const;
    bool activate_glide();
    void deactivate_glide(bool soft);
    void update_glide_timer(f32 dt);
    f32 glide_speed() const;
    bool is_gliding() const { return _state == State::Glide; }
    bool is_glide_fading() const { return (_glide_flags & 1u) != 0; }
    bool can_jump() const;
    bool activate_jump();
    void deactivate_jump(bool release);
    void update_jump(f32 dt);
    bool is_jumping() const { return (_jump_flags & JumpOn) != 0; }
    f32 jump_speed() const { return _jump_speed; }
    bool can_brake() const;
    bool activate_brake();
    void deactivate_brake();
    void update_brake_timer(f32 dt);
    f32 brake_speed() const;
    void start_hit_response(const Vector3& position);
    void start_ground_death();
    void update_death_fall(f32 dt);
    void advance_death_fall_timer(f32 dt) { _air_fall_time += dt; }
    f32 death_fall_speed() const;
    void post_grounded(f32 fall_velocity);

    // Input handlers.
    void on_key_down(i32 key) override;
    void on_key_up(i32 key) override;
    void on_gamepad_button_down(i32 button, i32 pad_id);
    void on_gamepad_button_up(i32 button, i32 pad_id);
    void on_mouse_move(f32 x, f32 y, u32 ignored);
    void on_touch_began(u32 id) override;
    void on_touch_ended(u32 id) override;
    void on_touch_moved(u32 id, float dx, float dy) override;
    i32 touch_zone(const Vector2& p) const;
    bool touch_steering(f32& steering) const;
    void stick_direction(Vector2& out, u32 stick, f32 dead_zone) const;
    static u32 touch_device(u32 id) { return id / input::TouchPanel::MaxID - 1u; }

    // The interfaces' remaining entries.
    void on_button_down(i32 button, i32 pad_id) override { on_gamepad_button_down(button, pad_id); }
    void on_button_up(i32 button, i32 pad_id) override { on_gamepad_button_up(button, pad_id); }
    void on_move(const Vector2& delta, u32 elapsed) override { on_mouse_move(delta.x, delta.y, elapsed); }
    using input::MouseListener::on_button_down;
    using input::MouseListener::on_button_up;

    // The owner's operations, by handle; a handle that is not a live part changes nothing and
    // reads 0.
    static void set_facing(game::Handle part, const Vector3& facing);
    static void set_target_facing(game::Handle part, const Vector3& facing);
    static void set_camera(game::Handle part, const cam::Camera* camera);
    static void set_speed_factors(game::Handle part, f32 speed, f32 forward, f32 side);
    static void set_ground_y(game::Handle part, f32 y);
    static void set_collision_masks(game::Handle part, u32 wall, u32 obstacle, u32 enemy, u32 trash);
    static void request_reset(game::Handle part);
    static void set_halted(game::Handle part, bool on);
    static void set_input_blocked(game::Handle part, bool on);
    static void set_horizontal_lock(game::Handle part, bool on);
    static void set_ground_death_pending(game::Handle part, bool on);
    // 20, 21 or 30 (30 also restarts the air fall's clock); other codes are refused (logged).
    static void enter_state(game::Handle part, State code);
    static State state(game::Handle part);
    static f32 fuel(game::Handle part);
    static f32 energy(game::Handle part);
    static f32 speed(game::Handle part);
    static Vector3 velocity(game::Handle part);
    static void bind_input(game::Handle part);
    static void unbind_input(game::Handle part);

    // The owner and the parts the update drives.
    game::Handle _player_entity = game::InvalidHandle; // the runner: positioned every update, named by the events
    game::Handle _player_mesh = game::InvalidHandle;   // its SkeletalMesh part, turned to the body's facing
    game::Handle _player_motion = game::InvalidHandle; // its "motion.primary" part, which plays the state's motion
    game::Handle _player_health = game::InvalidHandle; // its health part: the runner acts only while it has hit points
    Vector3 _body_offset;                              // (0, body centre height, 0): positions are the node's less this
    Vector3 _position;            // where the last update put the runner: the next sweep starts there
    Vector3 _velocity;            // the last update's move over its step, which the owner reads
    f32 _steer = 0.0f;            // the last update's steering (left < 0): picks the run's side motion
    const Desc* _cfg = nullptr;   // the tuning, read every update; not owned
    u8 _flags = 0;                // Flag bits: what the owner allows or asks (reset, halt, no input); grounded
    i32 _keys[BindingCount] = {}; // the controls by Binding: key codes, then the pad's logical buttons
    f32 _speed = 0.0f;            // the last update's forward speed: the motion and a brake's start read it
    f32 _speed_factor = 0.0f;     // the owner's scale of movement.run.speed
    f32 _forward_factor = 0.0f;   // the owner's scale of the forward motion and of the running fuel use
    f32 _side_factor = 0.0f;      // the owner's scale of the sideways motion
    // The build-up of the run speed, restarted when a state hands the run back.
    f32 _accel_time = 0.0f;          // time since it started
    f32 _accel_from = 0.0f;          // the speed it started from
    State _state = State::None;      // what the update does this frame
    State _prev_state = State::None; // the state before the last change, which picks the motion's blend
    u8 _move_flags = 0;              // MoveFlag bits: the owner's sideways lock, and a run motion to blend in
    f32 _fall_velocity = 0.0f;       // downward speed under gravity (0 or more); landing clears it
    f32 _ground_y = 0.0f;            // the owner's ground height: the runner lands on it
    Vector3 _target_facing;          // the owner's facing, which _facing turns toward
    Vector3 _facing;                 // the unit run direction; its cross with up is the runner's right
    // The jump: its upward speed, its time, its fade-out (time and the speed it fades from) and JumpFlag bits.
    f32 _jump_speed = 0.0f;
    f32 _jump_time = 0.0f;
    f32 _jump_fade_time = 0.0f;
    f32 _jump_fade_from = 0.0f;
    u8 _jump_flags = 0;
    // The brake: its time (against its deceleration), the speed it began at, bit 0 braking.
    f32 _brake_time = 0.0f;
    f32 _brake_from = 0.0f;
    u8 _brake_flags = 0;
    // The glide: its time (fuel and duration), its fade-out time, bit 0 fading out.
    f32 _glide_time = 0.0f;
    f32 _glide_fade_time = 0.0f;
    u8 _glide_flags = 0;
    f32 _last_speed = 0.0f;         // the speed before an air death: its fall slows from it to 0
    f32 _air_fall_time = 0.0f;      // time into the air death, against death_fall.air.duration
    f32 _ground_fall_time = 0.0f;   // time into the ground death's drop
    f32 _ground_fall_from_y = 0.0f; // the height the drop starts from
    f32 _ground_fall_to_y = 0.0f;   // and the one it eases to
    u8 _death_flags = 0;            // bit 0: the owner asked for a ground death, started at the next update
    // The owner's collision groups: side walls (the rays), then what the sweep also tests and reports.
    u32 _wall_mask = 0;
    u32 _obstacle_mask = 0;
    u32 _enemy_mask = 0;
    u32 _trash_mask = 0;
    BlendedVector3 _steer_blend; // the travel direction, blended toward the steered one
    // The body's own facing when strafing is off: its target and where it has turned to.
    Vector3 _char_target_facing;
    Vector3 _char_facing;
    Array<Touch> _touches; // the touches down, at most 8: a touch steers by the zone it started in
    Vector2 _mouse_pos;    // the pointer's last position; nothing steers by the mouse, so nothing reads it
    // The owner's view (may be null), whose direction turns the stick into world directions.
    const cam::Camera* _camera = nullptr;
    phys::CollisionShape* _shape = nullptr;      // owned: the shape the sweep moves
    phys::CollisionObject* _collision = nullptr; // owned: that shape's object in the physics world
    Vector3 _hit_position;                       // where the last obstacle hit happened: the throw-back runs from there
    f32 _hit_time = 0.0f;                        // time since that hit, against hit_response.duration
    f32 _fuel_capacity = 0.0f;                   // the tank (500 at set-up); nothing caps the fuel by it
    f32 _fuel = 0.0f;                            // spent by running, gliding, braking and jumping; the owner reads it
    f32 _energy_capacity = 0.0f;                 // the top the charging stops at
    f32 _energy = 0.0f;                          // charged every update; nothing here spends it
    bool _bound = false; // the listeners are registered with the devices, so unbind has something to do

private:
    bool alive() const;
    void hit_response_step(f32 dt);
    // Steering of the auto-advance mode; sets speed-up and slow-down.
    void steer(f32 dt, bool& speed_up, bool& slow_down);
    // The free-movement steering; answers the speed scale.
    f32 free_steer();
    // The sweep of the move to p; y1 is p's height before it.
    void sweep_move(Vector3& p, f32 drop, f32 y1);
    void choose_motion(f32 v);
    void turn_body(f32 dt);
    void bind();
    void unbind();
    bool key_is(i32 key, Binding a, Binding b) const { return key == _keys[a] || key == _keys[b]; }
    bool held(input::Keyboard* k, Binding a, Binding b) const;
    bool gate() const;
    void client_size(f32& w, f32& h) const;
    const PlayerCtrlOps& player_ctrl_ops() const;
};

class PlayerCtrlPartClass final : public game::EntityImpl<PlayerCtrlPart> {
public:
    static PlayerCtrlPartClass& instance();

    // The seams every part of the class uses; tests replace entries and put the engine's back.
    PlayerCtrlOps& player_ctrl_ops() { return _player_ctrl_ops; }
    void reset_player_ctrl_ops() { _player_ctrl_ops = PlayerCtrlOps::engine(); }

private:
    PlayerCtrlPartClass() : _player_ctrl_ops(PlayerCtrlOps::engine()) {}
    PlayerCtrlOps _player_ctrl_ops;
};

using PlayerCtrlPool = PlayerCtrlPartClass::Pool;

} // namespace tarnel::quarn
