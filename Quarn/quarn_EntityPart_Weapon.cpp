/*
 * Fires projectiles from the sockets of the owner's skeletal mesh, or from the owner itself when
 * it has none. A trigger press fires the first volley at once; in Burst and Auto it also leaves
 * FlagFiring set while more are due, and update() fires those as _cooldown runs out. Each ordinary
 * shot takes its transform from barrel_transform(), spawns the projectile and its flash, sends the
 * shot event and moves to the next barrel, while a blast spreads many projectiles from one
 * transform. init() has to come first, because the shots read their settings through _cfg.
 */
#include "Quarn/quarn_EntityPart_Weapon.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PartField.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"

#include <cmath>

namespace tarnel::quarn {

namespace {

constexpr const char* kWeaponChannel = "quarn.Weapon";
// Serves as zero in three places: a cooldown below it has run out, an interval below it means one
// volley an update, and a deviation not above it is ignored.
constexpr f32 kWeaponTiny = 1e-6f;

// Desc values that cannot work read as 0: no NaN may reach a spawn transform.
f32 finite_or_zero(f32 v) { return std::isfinite(v) ? v : 0.0f; }
// Negative intervals also become 0, so adding one to the cooldown cannot move it backwards.
f32 interval_of(f32 v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

const ShortName& skeletal_mesh_class()
{
    static const ShortName name("SkeletalMesh");
    return name;
}

// A direction turned about axis_a by a, then about axis_b by b.
Vector3 turned(const Vector3& d, const Vector3& axis_a, f32 a, const Vector3& axis_b, f32 b)
{
    // Both axes stay as they were passed in: the first turn does not carry the second axis with
    // it.
    const Matrix4 r = Matrix4::multiplied(Matrix4::rotation_axis(axis_b, b), Matrix4::rotation_axis(axis_a, a));
    return r.rotate_vector3(d);
}

} // namespace

WeaponPartClass& WeaponPartClass::instance()
{
    static WeaponPartClass the_class;
    return the_class;
}

void WeaponPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    // The address is kept, not a copy, so desc must outlive the part.
    _cfg = &desc;
    _mode = Mode::Single;
    _barrel_mode = BarrelsAll;
    _cooldown = 0.0f;
    _flags = 0;
    _barrel_locator.assign("");
    _shot_event = ShortName();
    _barrel_index = 0;
    // Zero means not counted yet; fire() reads the barrels when it finds it, so the mesh need not
    // be there during init().
    _barrel_count = 0;
}

game::Handle WeaponPart::self() const { return WeaponPartClass::Pool::handle_of(this); }

game::Handle WeaponPart::owner() const { return game::GetPartOwnerV(self()); }

const char* WeaponPart::barrel_locator_name() const
{
    // A name given through set_barrels() takes precedence over the configured one. The pointer
    // belongs to whichever string was chosen, so it should not be held across a change of locator.
    return _barrel_locator.length() != 0 ? _barrel_locator.c_str() : _cfg->shot.attach_locator.name.c_str();
}

void WeaponPart::read_barrels()
{
    game::Handle mesh = game::InvalidHandle;
    game::FindPartByClass(&mesh, owner(), skeletal_mesh_class());
    if (mesh == game::InvalidHandle) {
        // Without a mesh there are no sockets to count, and a single barrel lets fire() go ahead
        // from the owner.
        _barrel_count = 1;
        return;
    }
    const char* name = barrel_locator_name();
    _barrel_count = game::SkeletalMeshPart::skeleton_lookup(mesh, name);
    // The count stays 0, so the next fire() looks again and logs again. In BarrelsAll a count of 0
    // also means a volley without shots.
    if (_barrel_count == 0) {
        log::error(kWeaponChannel, "weapon has no barrels (skeletal-mesh has no sockets named \"%s\")\n", name);
        TARNEL_ASSERT(_barrel_count);
    }
}

// Builds the shot's frame in steps, each working on the direction left by the one before: the
// barrel's own axis, the random deviation, the flattening and last the target point. The order
// decides which setting wins.
Matrix4 WeaponPart::barrel_transform()
{
    const game::Handle host = owner();
    Matrix4 owner_xform;
    game::GetEntityXform(&owner_xform, host);
    Matrix4 barrel = owner_xform;
    Vector3 offset(0.0f, 0.0f, 0.0f);
    const char* locator = barrel_locator_name();
    if (locator[0] != 0) {
        game::Handle mesh = game::InvalidHandle;
        game::FindPartByClass(&mesh, host, skeletal_mesh_class());
        const struct {
            game::Handle part;
            bool is_valid() const { return part != game::InvalidHandle; }
        } smesh{mesh};
        TARNEL_ASSERT(smesh.is_valid());
        // Without the socket the shot leaves from the owner itself.
        if (!smesh.is_valid() || !game::SkeletalMeshPart::socket_world_xform(mesh, locator, _barrel_index, barrel))
            barrel = owner_xform;
        // How far the barrel sits from the owner's origin; the target step uses it to keep shots
        // from several barrels parallel.
        offset = barrel.get_translation() - owner_xform.get_translation();
    }

    const Vector3 side = barrel.get_axis_x();
    const Vector3 up = barrel.get_axis_y();
    Vector3 dir = Vector3::normalized_copy(barrel.get_axis_z());

    const WeaponDesc::Firing& firing = _cfg->firing;
    f32 deviation = 0.0f;
    if (_mode == Mode::Burst && firing.burst_mode.shot.count() != 0) {
        const u32 last = firing.burst_mode.shot.count() - 1;
        // Past the end of the table its last entry repeats: with three entries, _shot_count 0, 1,
        // 2 and 5 read entries 0, 1, 2 and 2.
        deviation = firing.burst_mode.shot[_shot_count < last ? _shot_count : last].deviation;
    } else if (_mode == Mode::Auto && firing.auto_mode.shot.count() != 0) {
        const u32 last = firing.auto_mode.shot.count() - 1;
        deviation = firing.auto_mode.shot[_shot_count < last ? _shot_count : last].deviation;
    }
    deviation = finite_or_zero(deviation);
    if (deviation > kWeaponTiny) {
        // Shifts the draw to lie around zero: a deviation of 3 gives -3 to 3 degrees, drawn
        // separately for each axis.
        const f32 a = _random.next_float(2.0f * deviation) - deviation;
        const f32 b = _random.next_float(2.0f * deviation) - deviation;
        dir = turned(dir, up, Mathf::deg_to_rad(a), side, Mathf::deg_to_rad(b));
    }
    if (firing.fire_straight_forward) {
        dir.y = 0.0f;
        dir = Vector3::normalized_copy(dir);
    }
    // Replaces the direction outright, so with a target neither the deviation nor the flattening
    // above has an effect. With the owner at the origin, a barrel at (1, 0, 0) and a target of (0,
    // 0, 10), a focused shot converges on the target; otherwise the aim moves to (1, 0, 10) and
    // the shot flies along +z.
    if ((_flags & FlagHasTarget) != 0) {
        Vector3 target = _target_point;
        if (!firing.focused_shot)
            target = target + offset;
        dir = Vector3::normalized_copy(target - barrel.get_translation());
    }

    Matrix4 shot;
    Matrix4::from_forward_up(shot, dir, up);
    // Pushed out along the final direction, so this has to follow every change to dir.
    shot.set_translation(barrel.get_translation() + dir * finite_or_zero(_cfg->projectile_offset));
    return shot;
}

void WeaponPart::spawn_shot_fx(const Matrix4& shot)
{
    if (_cfg->shot.fx_type.is_empty())
        return;
    const game::Handle host = owner();
    // A host that holds as many entities as it can (flashes of a fast stream among them) shows
    // this shot without its flash: the earlier ones still burn.
    if (game::GetEntityChildCount(host) >= game::Entity::MaxChildren)
        return;
    const char* locator = barrel_locator_name();
    game::Handle fx = game::InvalidHandle;
    if (locator[0] == 0) {
        const WeaponDesc::AttachPos& at = _cfg->shot.attach_pos;
        // attach_pos is added along the world axes; it does not turn with the shot.
        const Vector3 where = shot.get_translation() + Vector3(finite_or_zero(at.x), finite_or_zero(at.y), finite_or_zero(at.z));
        game::SpawnEntityAt(&fx, _cfg->shot.fx_type, Matrix4::make_translation(where.x, where.y, where.z));
        if (fx != game::InvalidHandle)
            game::AttachEntityInPlace(host, fx);
    } else {
        // Tied to the socket of the current barrel, which is why fire() calls this before
        // advance_barrel().
        game::SpawnEntityAt(&fx, _cfg->shot.fx_type, Matrix4::identity());
        if (fx != game::InvalidHandle)
            game::AttachEntityToSocket(host, fx, locator, _barrel_index);
    }
}

void WeaponPart::notify_shot(i32 blast_count, bool with_count)
{
    // Nothing is sent until set_shot_event() has given a name.
    if (_shot_event.is_empty())
        return;
    static const u32 weapon_prop = core::hash_string("weapon");
    static const u32 count_prop = core::hash_string("blast_count");
    game::Event e(_shot_event);
    e.add_object_prop(weapon_prop, "weapon", self());
    if (with_count)
        e.set_int_wrap(count_prop, "blast_count", blast_count);
    game::World::instance().listeners().notify(e);
}

void WeaponPart::advance_barrel()
{
    // In BarrelsAll this walks the volley from barrel to barrel; in BarrelsInTurn it moves on once
    // per volley. Three barrels give 0, 1, 2, 0.
    if (_barrel_mode == BarrelsAll || _barrel_mode == BarrelsInTurn) {
        ++_barrel_index;
        if (_barrel_index >= _barrel_count)
            _barrel_index = 0;
    } else if (_barrel_mode == BarrelsRandom) {
        // Draws again to avoid using the same barrel twice running, but at most ten times; if all
        // ten repeat, the barrel stays. A single barrel is accepted at the first draw.
        for (int i = 0; i < 10; ++i) {
            const u32 r = u32(_random.next_int(i32(_barrel_count)));
            if (r != _barrel_index || _barrel_count == 1) {
                _barrel_index = r;
                break;
            }
        }
    }
}

void WeaponPart::fire()
{
    if (_barrel_count == 0)
        read_barrels();
    u32 n = 1;
    // Starting from 0 and advancing after each shot makes the loop visit each barrel once and end
    // back at 0. Every shot gets its own transform, and so its own deviation.
    if (_barrel_mode == BarrelsAll) {
        n = _barrel_count;
        _barrel_index = 0;
    }
    for (u32 i = 0; i < n; ++i) {
        const Matrix4 shot = barrel_transform();
        game::Handle projectile = game::InvalidHandle;
        game::SpawnEntityAt(&projectile, _cfg->projectile_type, shot);
        spawn_shot_fx(shot);
        notify_shot(0, false);
        advance_barrel();
    }
}

void WeaponPart::fire_blast()
{
    const WeaponDesc::BlastMode& blast = _cfg->firing.blast_mode;
    // spread is the full angle: 20 gives up to 10 degrees to either side on each axis.
    const f32 h = Mathf::deg_to_rad(finite_or_zero(blast.spread) * 0.5f);
    const Matrix4 shot = barrel_transform();
    const Vector3 side = shot.get_axis_x();
    const Vector3 up = shot.get_axis_y();
    const Vector3 forward = shot.get_axis_z();
    const Vector3 at = shot.get_translation();
    // A negative count is taken as none; the flash and the event, with a count of 0, still follow.
    const i32 count = blast.shot_count > 0 ? blast.shot_count : 0;
    for (i32 i = 0; i < count; ++i) {
        const f32 a = _random.range(-h, h);
        const f32 b = _random.range(-h, h);
        const Vector3 d = turned(forward, up, a, side, b);
        // Rebuilds a right-angled frame around the turned direction. With up at +y and d at +z
        // this gives x = +x and y = +y; reversing either product would mirror the projectile.
        const Vector3 x = Vector3::cross(up, d);
        const Vector3 y = Vector3::cross(d, x);
        Matrix4 m = Matrix4::from_axes(Vector3::normalized_copy(x), Vector3::normalized_copy(y),
                                       Vector3::normalized_copy(d));
        m.set_translation(at);
        game::Handle projectile = game::InvalidHandle;
        game::SpawnEntityAt(&projectile, blast.projectile_type, m);
    }
    spawn_shot_fx(shot);
    notify_shot(count, true);
}

void WeaponPart::press_trigger(game::Handle part)
{
    WeaponPart* inst = WeaponPartClass::resolve(part);
    if (inst == nullptr)
        return;
    // Cleared before the switch so that the press's own volley reads the first entry of the
    // deviation table.
    inst->_shot_count = 0;
    const WeaponDesc::Firing& firing = inst->_cfg->firing;
    switch (inst->_mode) {
    case Mode::Single:
        TARNEL_ASSERT(inst->_cfg->firing.single_mode.available);
        // Here the cooldown limits repeated presses; the other modes go by FlagFiring instead.
        if (inst->_cooldown < kWeaponTiny) {
            inst->fire();
            inst->_cooldown = interval_of(firing.single_mode.min_interval);
        }
        // With the flag clear, update() fires nothing in this mode, so each shot needs its own
        // press.
        inst->_flags &= u8(~FlagFiring);
        break;
    case Mode::Burst:
        TARNEL_ASSERT(inst->_cfg->firing.burst_mode.available);
        if ((inst->_flags & FlagFiring) != 0)
            break;
        inst->fire();
        inst->_cooldown = interval_of(firing.burst_mode.min_interval);
        inst->_shot_count = 1;
        inst->_flags |= FlagFiring;
        // A burst of one (or of nothing) is over with the press's volley.
        if (i64(inst->_shot_count) >= i64(firing.burst_mode.count))
            inst->_flags &= u8(~FlagFiring);
        break;
    case Mode::Auto:
        TARNEL_ASSERT(inst->_cfg->firing.auto_mode.available);
        if ((inst->_flags & FlagFiring) != 0)
            break;
        inst->fire();
        inst->_cooldown = interval_of(firing.auto_mode.min_interval);
        inst->_shot_count = 1;
        inst->_flags |= FlagFiring;
        break;
    case Mode::Blast:
        TARNEL_ASSERT(inst->_cfg->firing.blast_mode.available);
        // The flag stays set until the trigger is released, and update() does not fire in this
        // mode, so holding the trigger gives one blast.
        if ((inst->_flags & FlagFiring) != 0)
            break;
        inst->fire_blast();
        inst->_cooldown = interval_of(firing.blast_mode.min_interval);
        inst->_shot_count = 1;
        inst->_flags |= FlagFiring;
        break;
    default:
        break;
    }
}

// Clearing the flag ends automatic fire and lets the next press fire a new blast. The cooldown is
// left running, so a quick second press in Single still has to wait.
void WeaponPart::release_trigger(game::Handle part)
{
    WeaponPart* inst = WeaponPartClass::resolve(part);
    if (inst == nullptr)
        return;
    // A burst runs to its end.
    if (inst->_mode == Mode::Single || inst->_mode == Mode::Auto || inst->_mode == Mode::Blast)
        inst->_flags &= u8(~FlagFiring);
}

void WeaponPart::update(f32 dt)
{
    // Keeps falling below zero while the weapon is idle. That does not build up volleys, because a
    // press that fires sets the cooldown afresh instead of adding to it.
    _cooldown -= dt;
    if (_cooldown >= kWeaponTiny || (_flags & FlagFiring) == 0)
        return;
    const WeaponDesc::Firing& firing = _cfg->firing;
    if (_mode != Mode::Burst && _mode != Mode::Auto)
        return;
    // The interval runs on from where the last volley was due, not from this update: a long
    // update fires every volley that fell due in it, so the rate does not follow the frame time.
    // A zero interval gives one volley an update; MaxVolleysPerUpdate bounds a tiny one.
    const f32 interval =
        interval_of(_mode == Mode::Burst ? firing.burst_mode.min_interval : firing.auto_mode.min_interval);
    // With an interval of 0.1, a cooldown of 0.05 and dt of 0.3, the cooldown starts at -0.25 and
    // goes to -0.15, -0.05 and 0.05: three volleys.
    for (u32 volleys = 0; _cooldown < kWeaponTiny && (_flags & FlagFiring) != 0; ++volleys) {
        if (volleys == MaxVolleysPerUpdate) {
            // Drops whatever is still owed, so the backlog does not carry over into later updates.
            _cooldown = interval;
            break;
        }
        fire();
        ++_shot_count;
        // The press has already counted one volley, so a burst of 3 fires two more here. Both
        // sides are widened to i64 so that signed and unsigned counts compare by value.
        if (_mode == Mode::Burst && i64(_shot_count) >= i64(firing.burst_mode.count))
            _flags &= u8(~FlagFiring);
        else
            _cooldown = interval < kWeaponTiny ? interval : _cooldown + interval;
        if (interval < kWeaponTiny)
            break;
    }
}

void WeaponPart::set_mode(game::Handle part, Mode mode)
{
    // The flags, the cooldown and the shot count are kept, so a switch from Auto to Burst while
    // firing carries on under the burst's interval and count.
    if (WeaponPart* inst = WeaponPartClass::resolve(part))
        inst->_mode = mode;
}

WeaponPart::Mode WeaponPart::mode(game::Handle part)
{
    return game::part_field<WeaponPartClass>(part, &WeaponPart::_mode, Mode::None);
}

void WeaponPart::set_barrels(game::Handle part, const char* locator, i32 barrel_mode)
{
    WeaponPart* inst = WeaponPartClass::resolve(part);
    if (inst == nullptr)
        return;
    // A null or empty locator falls back to the configured one.
    inst->_barrel_locator.assign(locator != nullptr ? locator : "");
    inst->_barrel_mode = barrel_mode;
    inst->_barrel_index = 0;
    // Counted again at once, since the old count belonged to the previous locator and fire()
    // recounts just when it is 0.
    inst->read_barrels();
}

void WeaponPart::set_target_point(game::Handle part, f32 x, f32 y, f32 z)
{
    WeaponPart* inst = WeaponPartClass::resolve(part);
    if (inst == nullptr)
        return;
    // The point is stored, not followed: a moving target needs a new call each time it moves.
    inst->_target_point = Vector3(x, y, z);
    inst->_flags |= FlagHasTarget;
}

void WeaponPart::set_shot_event(game::Handle part, const ShortName& event)
{
    if (WeaponPart* inst = WeaponPartClass::resolve(part))
        inst->_shot_event = event;
}

void WeaponPart::dump(u32 indent)
{
    char pad[128];
    game::MakeDumpIndent(indent, pad);
    log::print_local("%sprj.type = \"%s\"\n", pad, _cfg->projectile_type.c_str());
}

} // namespace tarnel::quarn
