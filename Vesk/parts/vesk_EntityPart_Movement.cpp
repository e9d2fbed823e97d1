// The movement part and its class: the shared probe, creation, release, outside transforms, the
// dump, the configuration and facing operations and the steering the kinds share.
#include "Vesk/parts/vesk_EntityPart_Movement.h"

#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"

namespace tarnel::vesk {


namespace {

// Sets up and tears down the parts that move enemy entities, and holds the helpers and settings
// their motion code shares. init copies the entity's transform into the part, starts all blends
// from it and registers with the single class object, which makes the shared probe; release undoes
// this, and the last part to go takes the probe with it. retarget and cancel_move only set blend
// targets, and the operations taking a handle only store settings, so nothing here moves the
// entity. Calls to the motion part go through the class's table of function pointers.
enum MovementWarning : u32 { WarnRate = 1, WarnMotion = 2 };

bool movement_has_motion(const ShortName& motion)
{
    return game::find_motion_desc(motion) != nullptr;
}
void movement_post(const game::Event& e)
{
    game::World::instance().post_event(e);
}

u32 movement_group(const char* name)
{
    // The name is looked up before parsing, so an undefined group gives 0, a mask without bits,
    // and is never parsed.
    return da::TagSet::has_tag("CollisionGroup", name) ? da::TagSet::parse("CollisionGroup", name) : 0u;
}

const char* movement_prototype_of(game::Handle entity)
{
    const ShortName* type = game::GetEntityType(entity);
    // The result goes straight into "%s" in the messages, so it must never be null.
    return type != nullptr ? type->c_str() : "?";
}

} // namespace

MovementOps MovementOps::engine()
{
    // The braces zero the whole table first, so an entry that is not assigned below is null, which
    // the callers test for.
    MovementOps s{};
    s.play_motion = game::KeyframedMotionPart::play_motion;
    s.set_rate = game::KeyframedMotionPart::set_rate;
    s.has_motion = movement_has_motion;
    s.post_event = movement_post;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Class

MovementPartClass& MovementPartClass::instance()
{
    // The object is never deleted, so it remains usable while other statics are destroyed at exit.
    static MovementPartClass* made = new MovementPartClass();
    return *made;
}

void MovementPartClass::make_probe()
{
    // Runs for each part added, not just the first: if physics had not started or creation failed,
    // a later part tries again. Once the probe exists this returns at once.
    if (_probe_object != nullptr || !phys::world()->is_started())
        return;
    // Bullet's sweep takes rigid transforms only: the unit sphere's double is a sphere of radius 2.
    _probe_shape = phys::CollisionShape::create(
        phys::CollisionShape::typeSphere,
        Vector3(MovementPart::ProbeRadius, MovementPart::ProbeRadius, MovementPart::ProbeRadius));
    if (_probe_shape == nullptr)
        return;
    _probe_object = phys::CollisionObject::create(_probe_shape, 0, 0);
    if (_probe_object == nullptr) {
        // The shape is given up with the failed object. Keeping it would leak it, as the next
        // attempt overwrites the pointer.
        delete _probe_shape;
        _probe_shape = nullptr;
        return;
    }
    // In "enemy", testing nothing: no query ever meets it. Parked away from the level.
    _probe_object->set_filter_by_names("enemy", "");
    _probe_object->set_position(0.0f, -1000.0f, 0.0f);
    _enemy_group = movement_group("enemy");
    _world_group = movement_group("world");
    if (_world_group == 0)
        log::warning(MovementPart::Channel, "no collision group \"world\": the probes test nothing\n");
}

void MovementPartClass::shutdown()
{
    // The object goes before the shape it was created from, and the pointers are nulled so that
    // make_probe can build both again for a later part.
    phys::CollisionObject::destroy(_probe_object);
    _probe_object = nullptr;
    delete _probe_shape;
    _probe_shape = nullptr;
    _enemy_group = _world_group = 0;
}

void MovementPartClass::part_added()
{
    ++_live_parts;
    make_probe();
}

void MovementPartClass::part_removed()
{
    // The count is unsigned, so taking one from 0 would wrap to a huge number and the probe would
    // never be released.
    if (_live_parts > 0)
        --_live_parts;
    if (_live_parts == 0)
        shutdown();
}

bool MovementPartClass::first_warning(const Desc* desc, u32 kind)
{
    // Descriptions are told apart by address and the list survives shutdown, so a warning is not
    // repeated when the last part goes and new ones are made from the same description.
    for (const Warned& w : _warned)
        if (w.desc == desc && w.kind == kind)
            return false;
    _warned.push_back(Warned{desc, kind}, 8);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Part

const MovementOps& MovementPart::movement_ops() const
{
    return MovementPartClass::instance().movement_ops();
}

game::Handle MovementPart::handle() const
{
    return MovementPool::handle_of(this);
}

f32 MovementPart::speed_factor(f32 distance)
{
    // Written so that a NaN distance also gives the full speed.
    if (!(distance < SlowDownDistance))
        return 1.0f;
    // The distance is scaled to 0..1 first: 4 units is 0.5, the middle of the curve, and gives a
    // factor of 0.55.
    return Mathf::smooth_step(distance * (1.0f / SlowDownDistance), 0.1f, 1.0f);
}

const char* MovementPart::kind_name(Kind kind)
{
    switch (kind) {
    case Kind::None: return "None";
    case Kind::Descend: return "Descend";
    case Kind::Ascend: return "Ascend";
    case Kind::Advance: return "Advance";
    case Kind::ZigZag: return "ZigZag";
    case Kind::Lurk: return "Lurk";
    case Kind::FollowPlayerXY: return "FollowPlayerXY";
    case Kind::FollowPlayerY: return "FollowPlayerY";
    case Kind::EvadePlayer: return "EvadePlayer";
    default: return "";
    }
}

const char* MovementPart::face_name(FaceMode mode)
{
    switch (mode) {
    case FaceMode::Forward: return "Forward";
    case FaceMode::Player: return "Player";
    default: return "";
    }
}

void MovementPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    MovementPartClass& cls = MovementPartClass::instance();
    const game::Handle self = handle();

    _kind = Kind::None;
    _entity = game::GetPartOwnerV(self);
    _keyframed_motion = game::InvalidHandle;
    // The handle is set to invalid beforehand, so a lookup that writes nothing leaves a value that
    // start_idle_motion recognises.
    game::FindPartByClass(&_keyframed_motion, _entity, ShortName("KeyframedMotion"));
    _xform = Matrix4();
    // position() reads _xform, so the transform has to be fetched before any starting point is
    // taken from it.
    game::GetEntityXform(&_xform, _entity);
    _last_position = position();

    _face_mode = FaceMode::Forward;
    _face_duration = FaceBlend;
    _face_lead = 0.0f;
    _face_dir.reset(_xform.get_axis_z(), FaceBlend);
    const Vector3 side = _xform.get_axis_x();
    // A transform whose x axis has no length gets the world's x axis, since normalising needs a
    // length above zero.
    _side = side.length() > Mathf::Epsilon ? Vector3::normalized_copy(side) : Vector3(1.0f, 0.0f, 0.0f);

    _z_locked = false;
    _follow_player_height = false;
    _locked_z = 0.0f;
    _min_y = -HeightLimit;
    _max_y = HeightLimit;
    _aim_rise_limit = AimRiseLimit;

    // Mixing both handles gives different parts different sequences, while the same pair of
    // handles repeats the same one.
    _random.seed(u32(self) ^ u32(_entity));
    _desc = &desc;
    _curve_running = false;
    _curve_time = 0.0f;
    _curve_event = game::InvalidHandle;
    _move_event = game::InvalidHandle;
    _probe_pending = false;
    _probe = quarn::CollisionRequests::Request();
    _moving = false;
    _zigzag_side = false;

    _move_dir.reset(Vector3(0.0f, 0.0f, -1.0f), DirectionBlend);
    _speed = BlendedFloat(BlendedFloat::ModeLinear);
    // Starting at speed 0 means the first retarget takes its direction at once instead of blending
    // from the default -z.
    _speed.set_all(0.0f);
    const Vector3 p = position();
    _smooth_x = BlendedFloat(BlendedFloat::ModeSmoothStep);
    _smooth_y = BlendedFloat(BlendedFloat::ModeSmoothStep);
    _smooth_z = BlendedFloat(BlendedFloat::ModeSmoothStep);
    // The smoothing starts at the entity's own place; starting elsewhere would make it glide in
    // from there.
    _smooth_x.init(p.x, Smoothing);
    _smooth_y.init(p.y, Smoothing);
    _smooth_z.init(p.z, Smoothing);

    cls.part_added();
    // Comes last because it needs the motion part's handle, and the entity for its messages.
    start_idle_motion(desc);
}

void MovementPart::start_idle_motion(const Desc& desc)
{
    if (desc.idle.motion.is_empty() || _keyframed_motion == game::InvalidHandle)
        return;
    MovementPartClass& cls = MovementPartClass::instance();
    const MovementOps& s = movement_ops();
    // With no has_motion entry, every motion counts as undefined and nothing is played.
    if (s.has_motion == nullptr || !s.has_motion(desc.idle.motion)) {
        if (cls.first_warning(&desc, WarnMotion))
            log::error(Channel, "\"%s\": no motion \"%s\" is defined, the entity does not idle\n",
                       movement_prototype_of(_entity), desc.idle.motion.c_str());
        return;
    }
    f32 rate = desc.idle.motion_rate;
    // This form catches NaN as well as zero and negative rates. Only the local copy is replaced,
    // so the description keeps its value, and the motion still plays when the warning has already
    // been given.
    if (!(rate > 0.0f)) {
        if (cls.first_warning(&desc, WarnRate))
            log::warning(Channel, "\"%s\": idle motion_rate %g is not above 0, playing at rate 1\n",
                         movement_prototype_of(_entity), double(rate));
        rate = 1.0f;
    }
    if (s.play_motion)
        s.play_motion(_keyframed_motion, desc.idle.motion, 0.0f);
    if (s.set_rate)
        s.set_rate(_keyframed_motion, rate);
}

void MovementPart::release(game::EntityScene*)
{
    // The request is a member of this record, so it must leave the queue before the record goes.
    // It also has to be cancelled before part_removed, which may destroy the probe object that all
    // parts share.
    quarn::collision_requests().cancel(&_probe);
    _probe_pending = false;
    // The caller keeps its reference; the part's own goes without a verdict.
    if (_move_event != game::InvalidHandle)
        game::ReleaseBehaviourEvent(_move_event);
    if (_curve_event != game::InvalidHandle)
        game::ReleaseBehaviourEvent(_curve_event);
    _move_event = _curve_event = game::InvalidHandle;
    _curve = ani2::Channel();
    MovementPartClass::instance().part_removed();
}

void MovementPart::set_xform(const Matrix4& m)
{
    // Only the part's copies change. A running move is not ended: _moving, the target and the
    // speed stay as they were.
    _xform = m;
    _face_dir.set_all(m.get_axis_z());
    const Vector3 side = m.get_axis_x();
    // Unlike init, an x axis without length keeps the previous side axis here.
    if (side.length() > Mathf::Epsilon)
        _side = Vector3::normalized_copy(side);
    // Wherever the entity was put, the next probe starts there and the smoothing with it.
    const Vector3 p = m.get_translation();
    // If the old place were kept, the next probe would sweep across the whole jump and could
    // report a hit on something the entity never passed.
    _last_position = p;
    // Both ends of each blend are set, so the smoothing does not drag the entity back toward where
    // it was.
    _smooth_x.set_all(p.x);
    _smooth_y.set_all(p.y);
    _smooth_z.set_all(p.z);
}

void MovementPart::dump(u32 indent)
{
    // The width for "%*s" must be an int; the cap also keeps a huge indent from turning negative
    // in the conversion.
    const int n = int(indent < 127 ? indent : 127);
    log::print_local("%*smotion : %s\n", n, "", kind_name(_kind));
    log::print_local("%*sface   : %s\n", n, "", face_name(_face_mode));
}

// ---------------------------------------------------------------------------------------------
// Steering shared by the kinds

void MovementPart::retarget(const Vector3& target, f32 speed)
{
    const Vector3 dir = Vector3::normalized_copy(target - position());
    _moving = true;
    _move_target = target;
    // An entity that is practically at rest has no visible heading to turn from, so it takes the
    // new direction at once. A moving one blends over 0.3 s while its speed blends over 0.2 s from
    // its present value.
    if (_speed.current < MinStep)
        _move_dir.set_all(dir);
    else
        _move_dir.set_target(dir, DirectionBlend);
    _speed.set_target(speed, SpeedBlend);
}

void MovementPart::cancel_move()
{
    // Without this test, repeated calls would each restart the stop blend. The direction, the
    // target and the move's event are left alone; only the speed runs down.
    if (!_moving)
        return;
    _moving = false;
    _speed.set_target(0.0f, StopBlend);
}

Vector3 MovementPart::move_direction() const
{
    Vector3 d = _move_dir.current;
    if (_z_locked) {
        // Renormalising makes up for the dropped part, so the travel speed is not reduced: (0.6,
        // 0, 0.8) becomes (1, 0, 0), not 0.6 of it.
        d.z = 0.0f;
        d = Vector3::normalized_copy(d);
    }
    return d;
}

// ---------------------------------------------------------------------------------------------
// Configuration and facing

void MovementPart::lock_z(game::Handle part, f32 z)
{
    // Records the plane and turns the lock on, without shifting the entity itself. Calling it
    // again replaces the plane.
    if (MovementPart* p = movement::live(part)) {
        p->_locked_z = z;
        p->_z_locked = true;
    }
}

void MovementPart::set_follow_player_height(game::Handle part, bool on)
{
    if (MovementPart* p = movement::live(part))
        p->_follow_player_height = on;
}

void MovementPart::set_height_range(game::Handle part, f32 min_y, f32 max_y)
{
    if (MovementPart* p = movement::live(part)) {
        p->_min_y = min_y;
        p->_max_y = max_y;
    }
}

void MovementPart::set_aim_rise_limit(game::Handle part, f32 limit)
{
    if (MovementPart* p = movement::live(part))
        p->_aim_rise_limit = limit;
}

void MovementPart::clear_face_target(game::Handle part)
{
    // Also the way to change the settings of an active mode: after this, the same facing operation
    // is accepted again with new values.
    MovementPart* p = movement::live(part);
    if (p != nullptr && p->_face_mode != FaceMode::None)
        p->_face_mode = FaceMode::None;
}

void MovementPart::face_forward(game::Handle part, f32 duration)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_face_mode == FaceMode::Forward)
        return;
    // _face_dir is not touched by a change of mode, so the turn starts from the present facing.
    p->_face_mode = FaceMode::Forward;
    p->_face_duration = duration;
}

void MovementPart::face_player(game::Handle part, f32 lead, f32 duration)
{
    MovementPart* p = movement::live(part);
    // A repeated call drops its arguments too: after a lead of 0.5, another call with 1.0 leaves
    // 0.5 in force until a different mode has been set.
    if (p == nullptr || p->_face_mode == FaceMode::Player)
        return;
    p->_face_mode = FaceMode::Player;
    p->_face_duration = duration;
    p->_face_lead = lead;
}

void MovementPart::face_player_level(game::Handle part, f32 duration)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_face_mode == FaceMode::PlayerLevel)
        return;
    // Takes no lead of its own, so _face_lead keeps the value of the last face_player, or 0 from
    // init.
    p->_face_mode = FaceMode::PlayerLevel;
    p->_face_duration = duration;
}

void MovementPart::face_movement(game::Handle part, f32 duration)
{
    MovementPart* p = movement::live(part);
    if (p == nullptr || p->_face_mode == FaceMode::Movement)
        return;
    // The duration is stored only when the mode changes, so a new blend time alone has no effect
    // while this mode is active.
    p->_face_mode = FaceMode::Movement;
    p->_face_duration = duration;
}

} // namespace tarnel::vesk
