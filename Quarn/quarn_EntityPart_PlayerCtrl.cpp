// The player-control part and its class: the seams, construction, set-up, release, the input
// bindings and the owner's operations.
#include "Quarn/quarn_EngineAdapters.h"
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlHelpers.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Driver/Input/input_System.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/g_PartField.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"

namespace tarnel::quarn {

namespace {

u32 engine_gamepad_ids(u32* out, u32 capacity)
{
    return input::system().raw_gamepads(out, capacity);
}
input::TouchPanel* engine_touch_panel(u32 index)
{
    return input::system().touch_panel(index);
}
void engine_client_size(i32* w, i32* h)
{
    core::core().client_size(1, w, h);
}
bool engine_clock_frozen()
{
    return core::timeline().is_frozen();
}

// Answers false while there is no started physics world. The distance is written only on a hit, so
// a caller must not read it after false; it may be null when only the hit matters.
bool engine_ray(const Vector3& from, const Vector3& to, u32 mask, f32* distance)
{
    phys::World* world = phys::world();
    if (world == nullptr || !world->is_started())
        return false;
    phys::RayQuery q;
    q.from = from;
    q.to = to;
    q.group_mask = mask;
    q.flags = phys::RayQuery::HitCollisionObjects | phys::RayQuery::HitRigidBodies;
    phys::RayQueryResult r;
    if (!world->ray_test(q, r))
        return false;
    if (distance != nullptr)
        *distance = r.distance;
    return true;
}

// The world is tested before the adapter is called, so a sweep without a started world counts as
// no hit and never reaches it.
bool engine_sweep(phys::CollisionObject* object, const Vector3& from, const Vector3& to, u32 mask, SweepHit* out)
{
    phys::World* world = phys::world();
    return world != nullptr && world->is_started() && EngineAdapters::sweep(object, from, to, mask, out);
}

f32 engine_playing_length(game::Handle part)
{
    return game::KeyframedMotionPart::playing_length(part);
}

Matrix4 engine_mesh_world_xform(game::Handle part)
{
    return game::SkeletalMeshPart::get_world_xform(part);
}

// The body's box measured from its object's origin: the spawn may place the entity after its
// parts are made, so the world box alone does not say how high the body's centre sits.
bool engine_body_bounds(game::Handle part, f32 out[6])
{
    const game::RigidBodyPart* body = game::RigidBodyPartClass::resolve(part);
    if (body == nullptr || body->object == nullptr || !game::RigidBodyPart::get_bounds(part, out))
        return false;
    const Vector3 origin = body->object->get_xform().get_translation();
    // Two passes, the low corner at 0 and the high one at 3. An object at y 4 with a world box
    // from 4 to 6 gives 0 to 2, wherever the entity stands at that moment.
    for (u32 i = 0; i < 6; i += 3) {
        out[i] -= origin.x;
        out[i + 1] -= origin.y;
        out[i + 2] -= origin.z;
    }
    return true;
}


// The control bindings every part starts with: key codes, then logical gamepad buttons.
constexpr i32 DefaultBindings[PlayerCtrlPart::BindingCount] = {
    0x25, 0x27, 0x10, 0x26, 0x28, 0x26, 0x26, 0x28, // arrows and Shift
    'A',  'D',  'W',  0x20, 'S',  'W',  'W',  'S',  // second keys
    -1,   -1,                                       // spare
    4,    0,    3,                                  // gamepad glide, jump, brake
};

} // namespace

PlayerCtrlOps PlayerCtrlOps::engine()
{
    // Starts with every entry null, so one that is added to the struct but not filled here reads
    // as absent instead of holding a stray pointer.
    PlayerCtrlOps s{};
    s.keyboard = EngineAdapters::keyboard;
    s.gamepad = EngineAdapters::gamepad;
    s.gamepad_ids = engine_gamepad_ids;
    s.mouse = EngineAdapters::mouse;
    s.touch_panel = engine_touch_panel;
    s.client_size = engine_client_size;
    s.clock_frozen = engine_clock_frozen;
    s.ray = engine_ray;
    s.sweep = engine_sweep;
    s.play_motion = game::KeyframedMotionPart::play_motion;
    s.play_motion_blend = game::KeyframedMotionPart::play_motion_blend;
    s.is_playing = game::KeyframedMotionPart::is_playing;
    s.set_rate = game::KeyframedMotionPart::set_rate;
    s.playing_length = engine_playing_length;
    s.mesh_world_xform = engine_mesh_world_xform;
    s.set_mesh_local_xform = game::SkeletalMeshPart::set_local_xform;
    s.body_bounds = engine_body_bounds;
    s.post_event = EngineAdapters::post_event;
    s.notify = EngineAdapters::notify_event;
    return s;
}

PlayerCtrlPartClass& PlayerCtrlPartClass::instance()
{
    // Allocated on the first call and never deleted, so the class and its parts stay usable while
    // other static objects are destroyed at exit.
    static PlayerCtrlPartClass* made = new PlayerCtrlPartClass();
    return *made;
}

const PlayerCtrlOps& PlayerCtrlPart::player_ctrl_ops() const
{
    // Looked up on each call and not cached in the part, so an entry replaced in the class takes
    // effect for live parts at their next use.
    return PlayerCtrlPartClass::instance().player_ctrl_ops();
}

game::Handle PlayerCtrlPart::handle() const
{
    return PlayerCtrlPool::handle_of(this);
}

PlayerCtrlPart::PlayerCtrlPart() : _touches(mem::tmp_mem())
{
    _steer_blend.reset(Vector3(), 0.0f);
}

void PlayerCtrlPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    const PlayerCtrlOps& s = player_ctrl_ops();
    // A reused slot starts like a new one: everything the set-up does not set is zero and clear.
    const Vector3 zero;
    _position = _velocity = _target_facing = _facing = _char_target_facing = _char_facing = _hit_position = zero;
    _steer_blend.reset(zero, 0.0f);
    _steer = _speed = _speed_factor = _forward_factor = _side_factor = _accel_time = _accel_from = 0.0f;
    _state = _prev_state = State::None;
    _move_flags = 0;
    _fall_velocity = _ground_y = 0.0f;
    _jump_speed = _jump_time = _jump_fade_time = _jump_fade_from = 0.0f;
    _jump_flags = _brake_flags = _glide_flags = 0;
    _brake_time = _brake_from = _glide_time = _glide_fade_time = 0.0f;
    _last_speed = _air_fall_time = _ground_fall_time = _ground_fall_from_y = _ground_fall_to_y = 0.0f;
    _death_flags = 0;
    _wall_mask = _obstacle_mask = _enemy_mask = _trash_mask = 0;
    _touches.clear();
    _mouse_pos = Vector2();
    _hit_time = 0.0f;
    _bound = false;

    // 1-4. The owner and its parts.
    _player_entity = game::GetPartOwnerV(handle());
    // Cleared first because a reused slot still holds the last owner's handles, and the checks
    // further down compare with InvalidHandle.
    _player_mesh = _player_motion = _player_health = game::InvalidHandle;
    game::FindPartByClass(&_player_mesh, _player_entity, ShortName("SkeletalMesh"));
    // This one is looked up by the part's own name, not by its class, so the runner's motion part
    // must be called exactly that.
    game::GetPart(&_player_motion, _player_entity, ShortName("motion.primary"));
    game::FindPartByClass(&_player_health, _player_entity, ShortName("quarn.Health"));
    if (_player_health == game::InvalidHandle)
        core::report_assertion("_player_health != game::InvalidHandle", "", "quarn_EntityPart_PlayerCtrl", 481, false);

    // 5-7. Description, flags, bindings, fuel and energy.
    _cfg = &desc;
    _camera = nullptr;
    // Assigns the whole byte, so reset, halted, input-blocked and grounded all start clear. The
    // reset does not come by itself: the owner has to ask for it with request_reset.
    _flags = FlagGravity | FlagJumpAllowed | FlagGlideAllowed | FlagBrakeAllowed;
    // Each part gets its own copy, so changing an entry of _keys affects this runner only.
    for (u32 i = 0; i < BindingCount; ++i)
        _keys[i] = DefaultBindings[i];
    // The tank and the energy both start full.
    _fuel_capacity = _fuel = 500.0f;
    _energy_capacity = _energy = playerctrl::num(desc.energy.capacity);

    // 8. The swept shape, in "player", colliding with nothing itself.
    _shape = game::BuildPartCollisionShape(desc.collision);
    // The object is built on the shape, which must therefore live longer; release takes them down
    // in the opposite order. Without a shape there is no object, and set-up goes on after a
    // warning.
    _collision = _shape != nullptr ? phys::CollisionObject::create(_shape, 0, 0) : nullptr;
    if (_collision != nullptr)
        _collision->set_filter_by_names("player", "");
    else
        log::warning(Channel, "no collision object for the part: no obstacle sweep\n");

    // 9. The body's centre height.
    game::Handle body = game::InvalidHandle;
    game::FindPartByClass(&body, _player_entity, ShortName("RigidBody"));
    _body_offset = zero;
    if (body == game::InvalidHandle) {
        core::report_assertion("body != game::InvalidHandle", "", "quarn_EntityPart_PlayerCtrl", 538, false);
    } else {
        f32 box[6] = {0, 0, 0, 0, 0, 0};
        // The mean of bottom and top is the centre's height above the body's origin: a box from 0
        // to 1.8 gives 0.9, one from -1 to 1 gives 0. Only y is used, so a body that sits
        // off-centre sideways does not shift the runner. If the box cannot be had, the offset
        // stays zero.
        if (s.body_bounds != nullptr && s.body_bounds(body, box))
            _body_offset = Vector3(0.0f, playerctrl::num(0.5f * (box[1] + box[4])), 0.0f);
    }

    // 10. The owner's position lies the body's centre height below its node; the mesh with it.
    game::SetEntityPositionOffset(_player_entity, _body_offset);
    if (_player_mesh != game::InvalidHandle && s.mesh_world_xform != nullptr && s.set_mesh_local_xform != nullptr) {
        Matrix4 m = s.mesh_world_xform(_player_mesh);
        m.set_translation(m.get_translation() - _body_offset);
        s.set_mesh_local_xform(_player_mesh, m);
    }
}

void PlayerCtrlPart::release(game::EntityScene*)
{
    // The listeners go first, so no device keeps a pointer to a part that is being released. The
    // collision object goes before the shape it was made from, and both pointers are cleared, so a
    // second release finds nothing to do.
    unbind();
    if (_collision != nullptr) {
        phys::CollisionObject::destroy(_collision);
        _collision = nullptr;
    }
    if (_shape != nullptr) {
        delete _shape;
        _shape = nullptr;
    }
}

// ---- input bindings ----

void PlayerCtrlPart::bind()
{
    const PlayerCtrlOps& s = player_ctrl_ops();
    // The cast picks the base that this list holds. Each listener base has its own address inside
    // the part, so unbind has to use the same casts to remove what was added here.
    if (input::Keyboard* k = s.keyboard ? s.keyboard() : nullptr)
        k->listeners().add(static_cast<input::KeyboardListener*>(this));
    if (s.gamepad_ids != nullptr && s.gamepad != nullptr) {
        u32 ids[input::System::MaxRawDevices];
        // Covers only the pads connected at this moment; one that is plugged in later is not
        // joined by this call.
        const u32 n = s.gamepad_ids(ids, input::System::MaxRawDevices);
        // The count comes from a replaceable function, so it is checked against the array size as
        // well, which keeps the read within ids even if the answer is larger than the capacity.
        for (u32 i = 0; i < n && i < input::System::MaxRawDevices; ++i)
            if (input::Gamepad* g = s.gamepad(i32(ids[i])))
                g->listeners().add(static_cast<input::GamepadListener*>(this));
    }
    for (u32 i = 0; i < input::System::MaxMice; ++i)
        if (input::Mouse* m = s.mouse ? s.mouse(i) : nullptr)
            m->listeners().add(static_cast<input::MouseListener*>(this));
    if (input::TouchPanel* t = s.touch_panel ? s.touch_panel(0) : nullptr)
        t->add(static_cast<input::TouchListener*>(this));
    // Set even when no device was found: it records that bind ran, not that something was joined.
    _bound = true;
}

void PlayerCtrlPart::unbind()
{
    // release calls this for every part, also for those that were never bound or were already
    // unbound; they leave here without touching a device.
    if (!_bound)
        return;
    // The devices of now: a pad that went away took its list (and our entry) with it.
    const PlayerCtrlOps& s = player_ctrl_ops();
    if (input::Keyboard* k = s.keyboard ? s.keyboard() : nullptr)
        k->listeners().remove(static_cast<input::KeyboardListener*>(this));
    if (s.gamepad_ids != nullptr && s.gamepad != nullptr) {
        u32 ids[input::System::MaxRawDevices];
        const u32 n = s.gamepad_ids(ids, input::System::MaxRawDevices);
        for (u32 i = 0; i < n && i < input::System::MaxRawDevices; ++i)
            if (input::Gamepad* g = s.gamepad(i32(ids[i])))
                g->listeners().remove(static_cast<input::GamepadListener*>(this));
    }
    for (u32 i = 0; i < input::System::MaxMice; ++i)
        if (input::Mouse* m = s.mouse ? s.mouse(i) : nullptr)
            m->listeners().remove(static_cast<input::MouseListener*>(this));
    if (input::TouchPanel* t = s.touch_panel ? s.touch_panel(0) : nullptr)
        t->remove(static_cast<input::TouchListener*>(this));
    _bound = false;
}

// ---- owner's operations ----

using playerctrl::live;

// Stored as given, without normalising, so the caller must pass a unit vector. The target facing
// is left alone; for a turn that is to last, set both, or the runner turns back toward the old
// target.
void PlayerCtrlPart::set_facing(game::Handle part, const Vector3& facing)
{
    if (PlayerCtrlPart* p = live(part))
        p->_facing = facing;
}

void PlayerCtrlPart::set_target_facing(game::Handle part, const Vector3& facing)
{
    if (PlayerCtrlPart* p = live(part))
        p->_target_facing = facing;
}

// Only the pointer is kept. The owner must pass null before the camera goes away.
void PlayerCtrlPart::set_camera(game::Handle part, const cam::Camera* camera)
{
    if (PlayerCtrlPart* p = live(part))
        p->_camera = camera;
}

// init sets all three factors to 0, so the runner has no run speed of its own until the owner has
// called this. The values are not checked or clamped.
void PlayerCtrlPart::set_speed_factors(game::Handle part, f32 speed, f32 forward, f32 side)
{
    if (PlayerCtrlPart* p = live(part)) {
        p->_speed_factor = speed;
        p->_forward_factor = forward;
        p->_side_factor = side;
    }
}

void PlayerCtrlPart::set_ground_y(game::Handle part, f32 y)
{
    if (PlayerCtrlPart* p = live(part))
        p->_ground_y = y;
}

// All four masks are 0 after init, which matches no group, so walls, obstacles, enemies and trash
// go unnoticed until they are set. Each call replaces all four.
void PlayerCtrlPart::set_collision_masks(game::Handle part, u32 wall, u32 obstacle, u32 enemy, u32 trash)
{
    if (PlayerCtrlPart* p = live(part)) {
        p->_wall_mask = wall;
        p->_obstacle_mask = obstacle;
        p->_enemy_mask = enemy;
        p->_trash_mask = trash;
    }
}

namespace {
// Changes one bit and keeps the rest. With flags 15 and bit 32, on gives 47 and off gives 15
// again. The casts are needed because the bit operations yield int.
void set_bit(u8& flags, u8 bit, bool on)
{
    flags = on ? u8(flags | bit) : u8(flags & ~bit);
}
} // namespace

void PlayerCtrlPart::request_reset(game::Handle part)
{
    // Only raises the bit, so the state and position are still the old ones when this returns.
    // There is no matching call to withdraw the request.
    if (PlayerCtrlPart* p = live(part))
        p->_flags |= FlagReset;
}

void PlayerCtrlPart::set_halted(game::Handle part, bool on)
{
    if (PlayerCtrlPart* p = live(part))
        set_bit(p->_flags, FlagHalted, on);
}

void PlayerCtrlPart::set_input_blocked(game::Handle part, bool on)
{
    if (PlayerCtrlPart* p = live(part))
        set_bit(p->_flags, FlagInputBlocked, on);
}

void PlayerCtrlPart::set_horizontal_lock(game::Handle part, bool on)
{
    if (PlayerCtrlPart* p = live(part))
        set_bit(p->_move_flags, MoveLocked, on);
}

void PlayerCtrlPart::set_ground_death_pending(game::Handle part, bool on)
{
    if (PlayerCtrlPart* p = live(part))
        set_bit(p->_death_flags, 1u, on);
}

// A dead handle returns silently, before the code is looked at. A refused code is logged and
// leaves both the state and the air fall's clock as they were.
void PlayerCtrlPart::enter_state(game::Handle part, State code)
{
    PlayerCtrlPart* p = live(part);
    if (p == nullptr)
        return;
    if (code != State::Held && code != State::HeldToo && code != State::AirDeath) {
        log::warning(Channel, "the owner can enter the states 20, 21 and 30, not %i\n", i32(code));
        return;
    }
    // Cleared before set_state, since listeners may be told of the new state at once and call back
    // into the part; they then see a fall at its beginning. Entering AirDeath again restarts the
    // fall as well.
    if (code == State::AirDeath)
        p->_air_fall_time = 0.0f;
    p->set_state(code);
}

// None has two meanings here: the handle is not a live part, or the part has not had its first
// reset yet.
PlayerCtrlPart::State PlayerCtrlPart::state(game::Handle part)
{
    return game::part_field<PlayerCtrlPartClass>(part, &PlayerCtrlPart::_state, State::None);
}

// An answer of 0 can be an empty tank or a dead handle; a caller that must tell them apart has to
// test the handle itself.
f32 PlayerCtrlPart::fuel(game::Handle part)
{
    return game::part_field<PlayerCtrlPartClass>(part, &PlayerCtrlPart::_fuel, 0.0f);
}

f32 PlayerCtrlPart::energy(game::Handle part)
{
    return game::part_field<PlayerCtrlPartClass>(part, &PlayerCtrlPart::_energy, 0.0f);
}

f32 PlayerCtrlPart::speed(game::Handle part)
{
    return game::part_field<PlayerCtrlPartClass>(part, &PlayerCtrlPart::_speed, 0.0f);
}

// This is the measured move of the last update, so it is zero after init until an update has run.
Vector3 PlayerCtrlPart::velocity(game::Handle part)
{
    return game::part_field<PlayerCtrlPartClass>(part, &PlayerCtrlPart::_velocity, Vector3());
}

void PlayerCtrlPart::bind_input(game::Handle part)
{
    if (PlayerCtrlPart* p = live(part)) {
        // Leaving first keeps a repeated call from registering the part twice, and lets the owner
        // call this again to pick up pads connected since the last time.
        p->unbind();
        p->bind();
    }
}

void PlayerCtrlPart::unbind_input(game::Handle part)
{
    if (PlayerCtrlPart* p = live(part))
        p->unbind();
}

} // namespace tarnel::quarn
