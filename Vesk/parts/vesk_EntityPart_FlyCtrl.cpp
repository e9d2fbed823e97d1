// The flight-control part and its class: creation, release, the device listeners, the seams and
// the mission's operations.
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrlHelpers.h"

#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Driver/Input/input_System.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/g_PartField.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"
#include "Quarn/quarn_EngineAdapters.h"


namespace tarnel::vesk {

namespace {

using flyctrl::live;

// The seam takes no index, so the adapter fixes it at 0.
input::Mouse* engine_mouse() { return quarn::EngineAdapters::mouse(0); }

f32 engine_motion_length(game::Handle part)
{
    // A handle that resolves to no motion part gives length 0, the same answer the seam's users
    // get when the entry is null.
    game::KeyframedMotionPart* p = game::KeyframedMotionPartClass::resolve(part);
    return p != nullptr ? p->_motion.duration() : 0.0f;
}

void engine_set_node_param(game::Handle part, u32 node, f32 value)
{
    game::KeyframedMotionPart::set_node_param(part, node, value);
}

Matrix4 engine_mesh_local_xform(game::Handle part)
{
    Matrix4 m;
    return game::SkeletalMeshPart::get_local_xform(m, part);
}


u32 collision_group(const char* name)
{
    // The name is checked before it is parsed, so a group missing from the tag set gives 0, which
    // the callers treat as no group.
    return da::TagSet::has_tag("CollisionGroup", name) ? da::TagSet::parse("CollisionGroup", name) : 0u;
}

// The index of the entity's part, or -1.
i32 part_index(game::Handle entity, game::Handle part)
{
    // A linear search, needed because GetPart answers a handle while the class of a part is asked
    // by index.
    const u32 n = game::GetPartCount(entity);
    for (u32 i = 0; i < n; ++i) {
        game::Handle h = game::InvalidHandle;
        if (game::GetPartByIndex(&h, entity, i) == part)
            return i32(i);
    }
    return -1;
}

// A member of a live part's heat gauge, or 0.
f32 charge_field(game::Handle part, f32 FlyCtrlPart::Charge::*member)
{
    const FlyCtrlPart* p = live(part);
    return p != nullptr ? p->_charge.*member : 0.0f;
}

// Bullet sweeps convex shapes only, so init drops whatever fails this test. A shape without its
// Bullet counterpart fails too.
bool is_convex(const phys::CollisionShape* shape)
{
    if (shape == nullptr || shape->bt_shape() == nullptr)
        return false;
    const i32 t = shape->type();
    // The range test relies on the order of the type constants: a type inserted between typeSphere
    // and typeBox would count as convex.
    return (t >= phys::CollisionShape::typeSphere && t <= phys::CollisionShape::typeBox) ||
           t == phys::CollisionShape::typeConvexHull;
}

} // namespace

FlyCtrlOps FlyCtrlOps::engine()
{
    // Entries start out null, which the part reads as nothing there, so an operation left out here
    // is skipped and not called through a wild pointer.
    FlyCtrlOps s{};
    s.key_down = quarn::EngineAdapters::key_down;
    s.key_held = quarn::EngineAdapters::key_held;
    s.keyboard = quarn::EngineAdapters::keyboard;
    s.gamepad = quarn::EngineAdapters::gamepad;
    s.mouse = engine_mouse;
    s.sweep = quarn::EngineAdapters::sweep;
    s.play_motion = game::KeyframedMotionPart::play_motion;
    s.play_motion_blend = game::KeyframedMotionPart::play_motion_blend;
    s.set_rate = game::KeyframedMotionPart::set_rate;
    s.motion_length = engine_motion_length;
    s.normalized_time = game::KeyframedMotionPart::normalized_time;
    s.find_node = game::KeyframedMotionPart::find_node;
    s.set_node_param = engine_set_node_param;
    s.advance = game::KeyframedMotionPart::advance;
    s.clear_motion = game::KeyframedMotionPart::clear_motion;
    s.mesh_local_xform = engine_mesh_local_xform;
    s.set_mesh_local_xform = game::SkeletalMeshPart::set_local_xform;
    s.post_event = quarn::EngineAdapters::post_event;
    s.notify = quarn::EngineAdapters::notify_event;
    return s;
}

FlyCtrlPartClass& FlyCtrlPartClass::instance()
{
    // Allocated once and never deleted, so the class is still there for code that runs while other
    // statics are destroyed.
    static FlyCtrlPartClass* made = new FlyCtrlPartClass();
    return *made;
}

void FlyCtrlPartClass::update(f32 dt)
{
    // The hook runs once per class update, not once per part, and also when no part is live.
    if (_hook != nullptr)
        _hook->before();
    for (FlyCtrlPart& record : Pool::active())
        record.update(dt);
    // The pointer is read again, so a hook set or cleared during the parts' updates decides what
    // runs here.
    if (_hook != nullptr)
        _hook->after();
}

const FlyCtrlOps& FlyCtrlPart::fly_ctrl_ops() const { return FlyCtrlPartClass::instance().fly_ctrl_ops(); }

game::Handle FlyCtrlPart::handle() const { return FlyCtrlPool::handle_of(this); }

void FlyCtrlPart::KeyListener::on_key_down(i32 key)
{
    // The pointer is null until init has filled in the record.
    if (part != nullptr)
        part->on_key(key);
}

void FlyCtrlPart::PadListener::on_button_down(i32 button, i32 pad_id)
{
    if (part != nullptr)
        part->on_button(button, pad_id);
}

void FlyCtrlPart::PointerListener::on_move(const Vector2& delta, u32)
{
    if (part != nullptr)
        part->on_mouse_move(delta);
}

// Sets every value a reused record could carry over from its last life and looks up what the owner
// offers. The part comes out frozen and without listeners: restart attaches them, and set_frozen
// lets the flight go.
void FlyCtrlPart::init(const Desc& d, viz3::Node3D*, game::EntityScene*)
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    _key_listener.part = this;
    _pad_listener.part = this;
    _mouse_listener.part = this;

    // 1-2. Description, owner and its primary motion (GetPart logs a missing one).
    _desc = &d;
    _gamepad_id = -2;
    _owner = game::GetPartOwnerV(handle());
    _player_primary_motion = game::InvalidHandle;
    game::GetPart(&_player_primary_motion, _owner, ShortName("motion.primary"));

    // 3-4. The owner's meshes, the first eight.
    _player_mesh_count = 0;
    // The class names are turned into ids once, so the loops below compare numbers.
    const u32 mesh_class = ShortName("SkeletalMesh").id();
    const u32 motion_class = ShortName("KeyframedMotion").id();
    const u32 parts = game::GetPartCount(_owner);
    u32 meshes = 0;
    for (u32 i = 0; i < parts; ++i) {
        if (game::GetPartClassByIndex(_owner, i) != mesh_class)
            continue;
        // Counts all meshes, while _player_mesh_count counts the stored ones: with ten meshes
        // eight are kept and the warning names both numbers.
        ++meshes;
        if (_player_mesh_count >= i32(MaxMeshes))
            continue;
        game::Handle h = game::InvalidHandle;
        game::GetPartByIndex(&h, _owner, i);
        _player_mesh[_player_mesh_count] = h;
        // The transform is saved before the flight turns the mesh, so each later turn can start
        // from the original and does not add up. Without the seam it is the identity.
        _player_mesh_xform[_player_mesh_count] = s.mesh_local_xform ? s.mesh_local_xform(h) : Matrix4();
        ++_player_mesh_count;
    }
    if (meshes > MaxMeshes)
        log::warning(Channel, "%u SkeletalMesh parts, turning the first %u\n", meshes, MaxMeshes);
    else if (meshes == 0)
        log::error(Channel, "the mount has no SkeletalMesh part\n");

    // 5. Detail motions, only on KeyframedMotion parts.
    _detail.clear();
    for (u32 i = 0; i < d.movement.detail.count(); ++i) {
        const FlyCtrlDesc::detail& dd = d.movement.detail[i];
        // The entry is added before its target is checked, so entry i belongs to description
        // detail i even when an earlier one is left out. The invalid motion_part marks those.
        _detail.push_back(DetailMotion());
        DetailMotion& m = *_detail.back();
        m.motion = dd.motion;
        m.motion_part = game::InvalidHandle;
        m.playing = false;
        m.envelope = core::FadeEnvelope();
        game::Handle target = game::InvalidHandle;
        game::GetPart(&target, _owner, dd.target_part);
        if (target == game::InvalidHandle)
            continue;
        const i32 k = part_index(_owner, target);
        if (k < 0 || game::GetPartClassByIndex(_owner, u32(k)) != motion_class) {
            log::error(Channel, "detail \"%s\": part \"%s\" is no KeyframedMotion part, ignoring the detail\n",
                       dd.motion.c_str(), dd.target_part.c_str());
            continue;
        }
        // Set only after both checks, so a valid handle here means a KeyframedMotion part of this
        // owner.
        m.motion_part = target;
    }

    // 6. Gauges.
    _fuel = _max_fuel = 500.0f;
    _charge = Charge();

    // 7. The swept shape: one convex shape, in group "player", testing nothing itself.
    _collision_shape = nullptr;
    _collision_object = nullptr;
    if (d.collision.shape.count() != 1) {
        log::error(Channel, "the collision has %u shapes, one convex shape is needed: no contact test\n",
                   d.collision.shape.count());
    } else {
        _collision_shape = game::BuildPartCollisionShape(d.collision);
        if (!is_convex(_collision_shape)) {
            log::error(Channel, "the collision shape is not convex: no contact test\n");
            // The shape may be null here, as is_convex refuses that too; deleting null does
            // nothing.
            delete _collision_shape;
            _collision_shape = nullptr;
        } else {
            // If the tag set has no "player" group, the object takes the group mask from the
            // description.
            const u32 player = collision_group("player");
            _collision_object =
                phys::CollisionObject::create(_collision_shape, player != 0 ? player : d.collision.group.mask(), 0);
            // Without an object the shape has no use, so it is freed here. After init the two
            // pointers are either both set or both null.
            if (_collision_object == nullptr) {
                delete _collision_shape;
                _collision_shape = nullptr;
            }
        }
    }
    // Restart reads these two again, so groups that become known after the part was made count
    // from the next run.
    _world_group = collision_group("world");
    _obstacle_group = collision_group("obstacle");
    if (_world_group == 0 || _obstacle_group == 0)
        log::warning(Channel, "the collision groups lack \"world\" or \"obstacle\": sweeps test %s\n",
                     (_world_group | _obstacle_group) != 0 ? "one group" : "nothing");

    // 8. Flags, factors, angles, bounds, input settings, permissions.
    _invert_vertical = false;
    _mouse_sensitivity = 0.5f;
    _modifier_dodge = true;
    _swap_sticks = false;
    _mouse_steering = false;
    _auto_accelerate = true;
    _state = State::Flying;
    _prev_state = State::None;
    // The set-up that needs the owner in its place is left to the first update, because the
    // mission may still move the owner after creation.
    _restart_pending = true;
    _frozen = true;
    _controls_enabled = true;
    _controls_disabled_time = 0.0f;
    _can_dodge_horz = _can_dodge_vert = _can_brake = false;
    _speed_override = Override();
    _fuel_rate_override = Override();
    _forward_factor = _lateral_factor = 1.0f;
    _bounds[0] = -1000.0f;
    _bounds[1] = 1000.0f;
    _bounds[2] = -1000.0f;
    _bounds[3] = 1000.0f;
    _horz.stop();
    _vert.stop();
    _speed = 0.0f;
    _velocity = Vector3();
    _trail.clear();
    _trail_time = 0.0f;
    _dodging = _braking = false;
    _death_fall_pending = false;
    _out_time = _death_fall_time = 0.0f;
    // The seed is fixed, so the detail motions draw the same lengths and pauses for every part
    // made.
    _random.seed(Random::DefaultSeed);
}

void FlyCtrlPart::release(game::EntityScene*)
{
    // The devices hold pointers to listeners inside this record, so they must let go before the
    // record returns to the pool.
    detach_listeners();
    // The object was created on the shape, so it goes first; the other order would leave it with a
    // deleted shape.
    phys::CollisionObject::destroy(_collision_object);
    _collision_object = nullptr;
    delete _collision_shape;
    _collision_shape = nullptr;
    _owner = game::InvalidHandle;
}

void FlyCtrlPart::dump(u32 indent)
{
    log::print_local("%*shorz.speed : %.1f\n", int(indent), "", double(_horz.rate));
    log::print_local("%*svert.speed : %.1f\n", int(indent), "", double(_vert.rate));
}

void FlyCtrlPart::attach_listeners()
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    if (input::Keyboard* k = s.keyboard ? s.keyboard() : nullptr) {
        // Removing first makes the call repeatable: restart runs it for each run, and a listener
        // added twice would get every key press twice.
        k->listeners().remove(&_key_listener);
        k->listeners().add(&_key_listener);
    }
    if (input::Gamepad* g = s.gamepad ? s.gamepad(_gamepad_id) : nullptr) {
        g->listeners().remove(&_pad_listener);
        g->listeners().add(&_pad_listener);
    }
}

void FlyCtrlPart::detach_listeners()
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    if (input::Keyboard* k = s.keyboard ? s.keyboard() : nullptr)
        k->listeners().remove(&_key_listener);
    // The pad is found through _gamepad_id, so that field must name the device that holds the
    // listener; set_gamepad changes both together.
    if (input::Gamepad* g = s.gamepad ? s.gamepad(_gamepad_id) : nullptr)
        g->listeners().remove(&_pad_listener);
    if (input::Mouse* m = s.mouse ? s.mouse() : nullptr)
        m->listeners().remove(&_mouse_listener);
}

// Puts the record back to the start of a run. The player's settings, the world bounds, the speed
// factors, the manoeuvre permissions and the maximum fuel are kept.
void FlyCtrlPart::restart(game::Handle part)
{
    FlyCtrlPart* p = live(part);
    if (p == nullptr)
        return;
    // Fills up to the current maximum, so after set_max_fuel(300) a run starts with 300, not 500.
    p->_fuel = p->_max_fuel;
    p->_charge.value = 0.0f;
    // With no hold left, the gauge may drain from the first update on.
    p->_charge.hold = 0.0f;
    // Freezes the flight again, so each restart needs a later set_frozen(part, false) before the
    // mount moves.
    p->_restart_pending = p->_frozen = p->_controls_enabled = true;
    p->_controls_disabled_time = 0.0f;
    p->_world_group = collision_group("world");
    p->_obstacle_group = collision_group("obstacle");
    p->_state = State::Flying;
    p->_prev_state = State::None;
    p->_accel_time = p->_accel_from_speed = p->_release_speed = p->_decel_time = p->_fall_speed = 0.0f;
    p->_horz.angle = p->_vert.angle = 0.0f;
    p->_dodging = p->_braking = false;
    p->_trail_time = 0.0f;
    p->_trail.clear();
    p->_death_fall_pending = false;
    p->_velocity = Vector3();
    p->_mouse_steering = false;
    p->attach_listeners();
}

// The record stays live and its handle operations still answer, but without an owner the update
// stops. Restart attaches the listeners again but does not set the owner.
void FlyCtrlPart::detach(game::Handle part)
{
    FlyCtrlPart* p = live(part);
    if (p == nullptr)
        return;
    p->_owner = game::InvalidHandle;
    p->_horz.angle = p->_vert.angle = p->_speed = 0.0f;
    p->detach_listeners();
}

void FlyCtrlPart::set_gamepad(game::Handle part, i32 id)
{
    FlyCtrlPart* p = live(part);
    if (p == nullptr)
        return;
    const FlyCtrlOps& s = p->fly_ctrl_ops();
    input::Gamepad* next = s.gamepad ? s.gamepad(id) : nullptr;
    // An id without a device changes nothing: the old pad keeps the listener and goes on steering.
    if (next == nullptr)
        return;
    // The old pad is looked up while _gamepad_id still holds its id. If both ids lead to the same
    // device, removing and then adding leaves a single registration. The seam needs no null test
    // here, since next came from it.
    if (input::Gamepad* old = s.gamepad(p->_gamepad_id))
        old->listeners().remove(&p->_pad_listener);
    next->listeners().add(&p->_pad_listener);
    p->_gamepad_id = id;
}

void FlyCtrlPart::set_frozen(game::Handle part, bool on)
{
    if (FlyCtrlPart* p = live(part))
        p->_frozen = on;
}

void FlyCtrlPart::set_controls_enabled(game::Handle part, bool on)
{
    if (FlyCtrlPart* p = live(part))
        p->_controls_enabled = on;
}

bool FlyCtrlPart::controls_enabled(game::Handle part)
{
    // A handle that is not live answers false, the same as disabled controls.
    return game::part_field<FlyCtrlPartClass>(part, &FlyCtrlPart::_controls_enabled, false);
}

void FlyCtrlPart::set_invert_vertical(game::Handle part, bool on)
{
    if (FlyCtrlPart* p = live(part))
        p->_invert_vertical = on;
}

void FlyCtrlPart::set_swap_sticks(game::Handle part, bool on)
{
    if (FlyCtrlPart* p = live(part))
        p->_swap_sticks = on;
}

void FlyCtrlPart::set_mouse_sensitivity(game::Handle part, f32 value)
{
    // A value of 0 becomes 0.01 and 5 becomes 1, so the setting can neither switch the mouse off
    // nor reverse it.
    if (FlyCtrlPart* p = live(part))
        p->_mouse_sensitivity = Mathf::clamp(value, 0.01f, 1.0f);
}

void FlyCtrlPart::set_world_bounds(game::Handle part, f32 x_min, f32 x_max, f32 y_min, f32 y_max)
{
    if (FlyCtrlPart* p = live(part)) {
        p->_bounds[0] = x_min;
        p->_bounds[1] = x_max;
        p->_bounds[2] = y_min;
        p->_bounds[3] = y_max;
    }
}

void FlyCtrlPart::set_speed_factors(game::Handle part, f32 forward, f32 lateral)
{
    if (FlyCtrlPart* p = live(part)) {
        // Factors of 1 leave the motion as described, and init starts with them; restart does not
        // touch them.
        p->_forward_factor = forward;
        p->_lateral_factor = lateral;
    }
}

f32 FlyCtrlPart::fuel(game::Handle part)
{
    return game::part_field<FlyCtrlPartClass>(part, &FlyCtrlPart::_fuel, 0.0f);
}

f32 FlyCtrlPart::max_fuel(game::Handle part)
{
    return game::part_field<FlyCtrlPartClass>(part, &FlyCtrlPart::_max_fuel, 0.0f);
}

void FlyCtrlPart::set_max_fuel(game::Handle part, f32 value)
{
    if (FlyCtrlPart* p = live(part)) {
        p->_max_fuel = value;
        // Lowering the maximum cuts the fuel: 500 under a new maximum of 300 becomes 300. Raising
        // it adds none.
        if (p->_fuel > value)
            p->_fuel = value;
    }
}

void FlyCtrlPart::add_fuel(game::Handle part, f32 value)
{
    if (FlyCtrlPart* p = live(part))
        p->_fuel = Mathf::min(p->_fuel + value, p->_max_fuel);
}

void FlyCtrlPart::spend_fuel(game::Handle part, f32 value)
{
    if (FlyCtrlPart* p = live(part)) {
        p->_fuel -= value;
        if (p->_fuel < 0.0f)
            p->_fuel = 0.0f;
        // The check comes after the clamp, so it sees 0 and not a negative amount. It may run the
        // world's listeners, which can call back into the part, so the record must be up to date
        // by then.
        p->check_fuel();
    }
}

void FlyCtrlPart::Charge::add(f32 amount)
{
    value += amount;
    // The comparison is strict: from 95, adding 5 reaches 100 without a hold, while adding 10 is
    // cut to 100 and starts the 2 second hold. A further shot at the top sets the hold back to its
    // full length.
    if (value > max) {
        value = max;
        hold = hold_duration;
    }
}

// The hold is left alone, so a gauge spent right after passing its top still waits before it
// drains.
void FlyCtrlPart::Charge::spend(f32 amount)
{
    value -= amount;
    if (value < 0.0f)
        value = 0.0f;
}

void FlyCtrlPart::Charge::update(f32 dt)
{
    // The hold goes on falling below 0 while the gauge drains. That does no harm, because add sets
    // it and does not add to it.
    hold -= dt;
    // At 20 per second a step of 0.1 takes 2, so a full gauge is empty 5 seconds after the hold
    // ends. The part of a step left over when the hold runs out is not split: the whole step
    // drains.
    if (hold < 0.0f)
        value = Mathf::max(0.0f, value - drain_rate * dt);
}

f32 FlyCtrlPart::charge(game::Handle part) { return charge_field(part, &Charge::value); }

f32 FlyCtrlPart::max_charge(game::Handle part) { return charge_field(part, &Charge::max); }

void FlyCtrlPart::add_charge(game::Handle part, i32 value)
{
    if (FlyCtrlPart* p = live(part))
        p->_charge.add(f32(value));
}

void FlyCtrlPart::spend_charge(game::Handle part, i32 value)
{
    if (FlyCtrlPart* p = live(part))
        p->_charge.spend(f32(value));
}

bool FlyCtrlPart::charge_full(game::Handle part)
{
    const FlyCtrlPart* p = live(part);
    // True from the moment the gauge reaches its top, through the hold, until the first step that
    // drains it.
    return p != nullptr && p->_charge.full();
}

f32 FlyCtrlPart::horz_angle_ratio(game::Handle part)
{
    const FlyCtrlPart* p = live(part);
    // During a dodge the yaw ratio reads 0 whatever the angle is; the pitch ratio below makes no
    // such exception.
    if (p == nullptr || p->_state == State::Dodge)
        return 0.0f;
    // The limit comes from the description on each call, so the ratio follows the tuning and not a
    // copy made at init.
    return p->_horz.ratio(p->_desc->movement.horz.max_angle);
}

f32 FlyCtrlPart::vert_angle_ratio(game::Handle part)
{
    const FlyCtrlPart* p = live(part);
    return p != nullptr ? p->_vert.ratio(p->_desc->movement.vert.max_angle) : 0.0f;
}

f32 FlyCtrlPart::speed_ratio_of(game::Handle part)
{
    // Passes a member function instead of a field, so the ratio is worked out at the time of the
    // call.
    return game::part_field<FlyCtrlPartClass>(part, &FlyCtrlPart::speed_ratio, 0.0f);
}

Vector3 FlyCtrlPart::velocity(game::Handle part)
{
    return game::part_field<FlyCtrlPartClass>(part, &FlyCtrlPart::_velocity, Vector3());
}

bool FlyCtrlPart::is_hit(game::Handle part)
{
    const FlyCtrlPart* p = live(part);
    // Tells only whether the hit response is running now; once the state moves on, the hit is no
    // longer reported.
    return p != nullptr && p->_state == State::HitResponse;
}

// There is one hook for the whole class, so setting one replaces the last. Only the pointer is
// kept: the caller owns the hook and must clear it before destroying it.
void FlyCtrlPart::set_update_hook(UpdateHook* hook) { FlyCtrlPartClass::instance().set_hook(hook); }

void FlyCtrlPart::clear_update_hook() { FlyCtrlPartClass::instance().set_hook(nullptr); }

} // namespace tarnel::vesk
