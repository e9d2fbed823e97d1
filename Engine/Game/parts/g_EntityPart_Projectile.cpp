/*
 * Flies an entity forward in a straight line or toward a chosen target, and turns what it meets on
 * the way into an event and possibly the entity's death. init copies the description into flat
 * fields and settles once whether contacts are tested by a convex sweep or by a ray; after that,
 * update runs a fixed order of transform pick-up, homing, move, spin, write-back, contact and
 * energy. The stages share _xform, the position and heading being worked on, and the _state bits,
 * which carry facts from one update to the next. A contact or the end of the energy curve may kill
 * the entity, so those calls come last and nothing reads the part after them.
 */
#include "Engine/Game/parts/g_EntityPart_Projectile.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/AABB.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PartFade.h"
#include "Engine/Game/g_PointTree.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_CollisionEventProps.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_World.h"

#include <cmath>
#include <utility>

namespace tarnel::game {

namespace {

// The candidates of every target search; made once, kept for the process.
Array<Handle>& candidates()
{
    // Held through a pointer that is never deleted, so no destructor runs at process exit.
    static Array<Handle>* list = new Array<Handle>(mem::tmp_mem());
    return *list;
}

// The part a hit object names: user word 0 for the bodies and the Collider objects.
Handle hit_part_of(const phys::CollisionObject* object)
{
    // A query may report a hit without an object; the event then carries InvalidHandle as its
    // part. User word 0 is read as a handle only for the three owner kinds below.
    if (object == nullptr)
        return InvalidHandle;
    const u32 kind = object->owner_kind();
    if (kind == phys::OwnerPhantom || kind == phys::OwnerRigidBody || kind == phys::OwnerColliderObject)
        return Handle(object->userdata(0));
    return InvalidHandle;
}

bool is_convex(const phys::CollisionShape* shape)
{
    return shape != nullptr && shape->bt_shape() != nullptr && shape->bt_shape()->isConvex();
}

// Whether the segment a -> b comes within reach of the box (a slab test of the box grown by reach).
bool comes_near(const Vector3& a, const Vector3& b, const AABB& box, f32 reach)
{
    // Positions on the segment are fractions from 0 at a to 1 at b, and each axis cuts down the
    // range that lies inside the grown box. With x running from 0 to 10, a box from 4 to 6 and a
    // reach of 1, the slab is 3 to 7 and the range left is 0.3 to 0.7.
    const f32 from[3] = {a.x, a.y, a.z};
    const f32 way[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const f32 lo[3] = {box.min_pt.x - reach, box.min_pt.y - reach, box.min_pt.z - reach};
    const f32 hi[3] = {box.max_pt.x + reach, box.max_pt.y + reach, box.max_pt.z + reach};
    f32 t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        // No movement along this axis: dividing by it would give huge or undefined fractions, and
        // the start alone tells whether the whole segment lies in the slab.
        if (std::fabs(way[k]) < 1e-9f) {
            if (from[k] < lo[k] || from[k] > hi[k])
                return false;
            continue;
        }
        f32 u = (lo[k] - from[k]) / way[k];
        f32 v = (hi[k] - from[k]) / way[k];
        // Travel toward the negative side meets the high face first, so the two fractions are put
        // in order.
        if (u > v)
            std::swap(u, v);
        t0 = u > t0 ? u : t0;
        t1 = v < t1 ? v : t1;
        if (t0 > t1)
            return false;
    }
    // Growing a box leaves square corners, so a path passing a corner slightly beyond reach is
    // accepted too. That costs one query more; a path within reach is not turned away.
    return true;
}

} // namespace

void ProjectilePart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add_struct(&Desc::collision, "collision");
    t.add("length", &Desc::length, 0.5f);
    t.add("contact_event", &Desc::contact_event, "");
    t.add("die_on_contact", &Desc::die_on_contact, true);
    t.add_struct(&Desc::movement);
    t.add_struct(&Desc::targeting, nullptr, "", "collapsed_by_default=yes;");
    t.add_struct(&Desc::rotation, nullptr, "", "collapsed_by_default=yes;");
    t.add_struct(&Desc::decay, nullptr, "", "collapsed_by_default=yes;");
}

void ProjectilePart::Desc::Movement::da_describe(da::TypeOf<Movement>& t)
{
    t.add("velocity", &Movement::velocity, 1.0f);
}

void ProjectilePart::Desc::Targeting::da_describe(da::TypeOf<Targeting>& t)
{
    t.add("enabled", &Targeting::enabled, false);
    t.add("front_only", &Targeting::front_only, false);
    t.add("activation_delay", &Targeting::activation_delay, 0.0f);
    t.add("lockon_range", &Targeting::lockon_range, 100.0f);
    t.add("lockon_angle", &Targeting::lockon_angle, 90.0f);
    t.add("lockon_lookahead", &Targeting::lockon_lookahead, 0.0f);
    t.add("cutoff_distance", &Targeting::cutoff_distance, 10.0f);
    t.add("target_selection_interval", &Targeting::target_selection_interval, 0.2f);
    t.add("course_correction_interval", &Targeting::course_correction_interval, 0.5f);
    t.add_tagset("entity_tags", &Targeting::entity_tags, "game.Entity.Tags", "", "", "comma-separated list of tags");
}

void ProjectilePart::Desc::Rotation::da_describe(da::TypeOf<Rotation>& t)
{
    t.add("enabled", &Rotation::enabled, false);
    t.add("speed", &Rotation::speed, 20.0f, "", "degrees per second");
}

void ProjectilePart::Desc::Decay::da_describe(da::TypeOf<Decay>& t)
{
    t.add("fade_by_energy", &Decay::fade_by_energy, true);
    t.add_array(&Decay::point);
}

void ProjectilePart::Desc::Point::da_describe(da::TypeOf<Point>& t)
{
    t.add("time", &Point::time, 0.0f);
    t.add("energy", &Point::energy, 0.0f);
}

void ProjectilePart::Desc::register_types()
{
    da::register_types<Desc, Movement, Targeting, Rotation, Decay, Point>();
}

ProjectilePartClass& ProjectilePartClass::instance()
{
    static ProjectilePartClass part_class;
    return part_class;
}

void ProjectilePartClass::update(f32 dt)
{
    // While life times are off, the projectiles freeze as a whole: neither movement nor homing
    // delays nor energy curves advance.
    if (LifeTimesEnabled())
        EntityImpl<ProjectilePart>::update(dt);
}

Handle ProjectilePart::handle() const
{
    return ProjectilePool::handle_of(this);
}

void ProjectilePart::init(const Desc& d, viz3::Node3D*, EntityScene*)
{
    // Needed by update, which hands it to SetEntityXform so that this part is passed over when the
    // parts are told.
    _self = handle();
    _owner = GetPartOwnerV(_self);
    _entity = _owner != InvalidHandle ? EntityPool::get(_owner) : nullptr;
    _group = d.collision.group.mask();
    _mask = d.collision.mask.mask();
    _length = d.length;
    _velocity = d.movement.velocity;

    _shape = nullptr;
    _collision_object = nullptr;
    // A plain assignment, which drops every other bit; DieOnContact and FadeByEnergy are therefore
    // added further down. XformPending without XformHeld makes the first update read the transform
    // from the entity's node.
    _state = XformPending;
    // From here on _shape and _collision_object are either both set or both null. query_move and
    // move_reach look at the object alone to choose between sweep and ray, so each failure below
    // also deletes the shape.
    if (d.collision.shape.count() > 0) {
        _shape = BuildPartCollisionShape(d.collision);
        if (_shape != nullptr && !is_convex(_shape)) {
            // Bullet sweeps convex shapes only.
            log::warning("game.Entity", "a Projectile sweeps convex shapes only (type %d given), testing with a ray\n",
                         _shape->type());
            delete _shape;
            _shape = nullptr;
        }
        if (_shape != nullptr) {
            // The swept object stays out of the world: nothing collides with it.
            _collision_object = phys::CollisionObject::create(_shape, _group, _mask);
            if (_collision_object != nullptr) {
                _collision_object->set_enabled(false);
            } else {
                delete _shape;
                _shape = nullptr;
            }
        }
    }

    _contact_event = d.contact_event;
    _energy = 1.0f;
    _decay_time = 0.0f;

    const Desc::Targeting& t = d.targeting;
    _targeting = u8((t.enabled ? HomingOn : 0) | (t.front_only ? FrontOnly : 0));
    _activation_countdown = t.activation_delay;
    _entity_tags = t.entity_tags.mask();
    _lockon_range = t.lockon_range;
    _cutoff_distance = t.cutoff_distance;
    // Stored as a cosine so that find_target can compare it with a dot product. A lockon_angle of
    // 60 gives 0.5; the default of 90 gives about 0, which admits the whole half-space ahead.
    _lockon_cos = std::cos(Mathf::deg_to_rad(t.lockon_angle));
    _lockon_lookahead = t.lockon_lookahead;
    _selection_interval = t.target_selection_interval;
    _correction_interval = t.course_correction_interval;
    // Starts full and is counted down only in find_target, which waits for the activation delay.
    // With a delay of 0.5 s and an interval of 0.2 s, the first search comes about 0.7 s after the
    // homing starts counting.
    _selection_countdown = t.target_selection_interval;

    _spin = d.rotation.enabled ? 1 : 0;
    _spin_speed = Mathf::deg_to_rad(d.rotation.speed);
    _roll = 0.0f;

    _ignored_targets.clear();
    _segment_start = nullptr;
    _segment_end = nullptr;
    _last_point = nullptr;
    if (d.die_on_contact)
        _state |= DieOnContact;

    const u32 n = d.decay.point.count();
    // A single point gives a constant energy: no segment is set, so the curve neither fades the
    // parts nor ends the entity. Without points the energy stays at 1.
    if (n == 1) {
        _energy = d.decay.point[0].energy;
    } else if (n >= 2) {
        // These pointers lead into the description itself, so it must stay in place and unchanged
        // for as long as the part runs its curve.
        const Desc::Point* points = d.decay.point.data();
        _segment_start = points;
        _segment_end = points + 1;
        _last_point = points + (n - 1);
        if (d.decay.fade_by_energy)
            _state |= FadeByEnergy;
    }
}

void ProjectilePart::release(EntityScene*)
{
    // The object was created on the shape, so it goes first and the shape is deleted after it.
    phys::CollisionObject::destroy(_collision_object);
    _collision_object = nullptr;
    delete _shape;
    _shape = nullptr;
    _ignored_targets.clear();
}

void ProjectilePart::set_xform(const Matrix4& world)
{
    // The world transform pushed to the entity's parts is what the entity reads back; keeping
    // it spares the next update a look-up of the entity and its node.
    _xform = world;
    _state |= XformPending | XformHeld;
}

void ProjectilePart::set_enabled(Handle part, bool on)
{
    // Only the bit changes: the countdowns and the ignored targets stay as they were. Switching on
    // also revives a front-only homing that find_target has ended.
    if (ProjectilePart* r = ProjectilePartClass::resolve(part))
        r->_targeting = on ? u8(r->_targeting | HomingOn) : u8(r->_targeting & ~HomingOn);
}

void ProjectilePart::set_activation_delay(Handle part, f32 seconds)
{
    // Replaces whatever is left of the delay, also after it has run out, so a positive value
    // suspends an active homing again. The countdown falls only in updates with homing on.
    if (ProjectilePart* r = ProjectilePartClass::resolve(part))
        r->_activation_countdown = seconds;
}

[[gnu::noinline]] bool ProjectilePart::sweep_move(const Vector3& p0, const Vector3& p1, u32 groups,
                                                  phys::CollisionObject*& hit, Vector3& point, Vector3& normal) const
{
    // Only the two positions enter the sweep; heading and roll do not turn the shape.
    phys::SweepQuery q;
    q.from = Matrix4::make_translation(p0.x, p0.y, p0.z);
    q.to = Matrix4::make_translation(p1.x, p1.y, p1.z);
    q.group_mask = groups;
    phys::SweepResult r;
    if (!phys::world()->convex_sweep(*_collision_object, q, r))
        return false;
    hit = r.object;
    point = r.point;
    normal = r.normal;
    return true;
}

// In line in test_contact, its only caller; the sweep is out of line.
[[gnu::always_inline]] inline bool ProjectilePart::query_move(const Vector3& p0, const Vector3& p1, const Vector3& z,
                                                              u32 groups, phys::CollisionObject*& hit, Vector3& point,
                                                              Vector3& normal) const
{
    if (_collision_object != nullptr)
        return sweep_move(p0, p1, groups, hit, point, normal);
    // With a length of 0.5 and a move from 0 to 1, the ray runs from -0.25 to 1.25, so the shot's
    // tail and tip are covered as well as its centre.
    const Vector3 half = z * (_length * 0.5f);
    phys::RayQuery q;
    q.from = p0 - half;
    q.to = p1 + half;
    q.group_mask = groups;
    q.flags = phys::RayQuery::HitPhantoms | phys::RayQuery::HitCollisionObjects | phys::RayQuery::HitRigidBodies;
    phys::RayQueryResult r;
    if (!phys::world()->ray_test(q, r))
        return false;
    hit = r.object;
    // The distance counts from the ray's own start, behind p0. In the example above, a distance of
    // 0.75 is the point 0.5 along the move.
    point = q.from + Vector3::normalized_copy(q.to - q.from) * r.distance;
    normal = r.normal;
    return true;
}

// In line in the update, its only caller.
[[gnu::always_inline]] inline bool ProjectilePart::test_contact(const Vector3& p0, const Vector3& p1, const Vector3& z)
{
    phys::CollisionObject* hit = nullptr;
    Vector3 point;
    Vector3 normal;
    if (!query_move(p0, p1, z, _mask, hit, point, normal)) {
        // The move is kept for the movers' test of the next update.
        u32 pass = 0;
        const u32 movers = phys::Phantom::swept_count(pass);
        auto keep_move = [&] {
            _move_from = p0;
            _move_pass = pass;
            _state |= MoveKept;
        };
        // The move is kept even with no mover about, as one may be registered by the next update,
        // which then needs this move's start.
        if (movers == 0) {
            keep_move();
            return false;
        }
        // Must be worked out before keep_move overwrites the fields. True when exactly one physics
        // update lies between the two moves: a move kept at pass 7 counts at pass 8, but not at 7
        // or 9.
        const bool last_kept = (_state & MoveKept) != 0 && _move_pass + 1 == pass;
        const Vector3 last_from = _move_from;
        keep_move();
        if (!query_movers(p0, p1, z, last_kept, last_from, hit, point, normal))
            return false;
    }
    report_contact(hit, point, normal);
    return true;
}

void ProjectilePart::update(f32 dt)
{
    // 1. The entity transform set since the last update (this part's own write included).
    if (_state & XformPending) {
        if (!(_state & XformHeld) && _entity != nullptr)
            _xform = node::world_matrix(_entity->node);
        _state &= u8(~(XformPending | XformHeld));
        // The picked-up heading becomes the start of the course, and its opposite the reference
        // that limits front-only turns below.
        if (_targeting & HomingOn) {
            const Vector3 z = _xform.get_axis_z();
            _course.reset(z, _correction_interval);
            _reference = -z;
        }
    }

    // 2. Homing: the orientation is rebuilt from the course.
    const bool rebuilt = (_targeting & HomingOn) != 0;
    // Remembered now because find_target may clear HomingOn, while the spin step still has to know
    // how this update's orientation was made.
    if (rebuilt) {
        _activation_countdown -= dt;
        if (_activation_countdown < 0.0f)
            find_target(dt);
        Vector3 c = _course.current;
        if (_targeting & FrontOnly) {
            // Adds the size of the course's forward part once more along the heading. A course of
            // 0.8 sideways and 0.6 forward becomes 0.8 and 1.2, a turn of about 34 degrees instead
            // of 53; one of 0.87 sideways and 0.5 backward loses its backward part and ends square
            // to the heading.
            const f32 d = Vector3::dot(_reference, c);
            c = Vector3::normalized_copy(c - _reference * std::fabs(d));
        }
        const Vector3 at = _xform.get_translation();
        Matrix4::from_forward(_xform, c);
        _xform.set_translation(at);
    }

    // 3. Move along the stored heading.
    const Vector3 p0 = _xform.get_translation();
    // Read after the homing step, so a new course already steers this update's move. The contact
    // test needs both ends, hence p0 is taken before the translation changes.
    const Vector3 z = _xform.get_axis_z();
    const Vector3 p1 = p0 + z * (_velocity * dt);
    _xform.set_translation(p1);

    // 4. Spin about the heading at _spin_speed, whichever way the orientation was made.
    if (_spin & 1) {
        // A rebuilt orientation has lost its earlier spin and needs the whole roll; a kept one
        // already contains it and needs only this update's share. At 20 degrees per second and
        // steps of 0.1 s, the third update applies 6 degrees in the first case and 2 in the
        // second.
        _roll += _spin_speed * dt;
        _xform = Matrix4::multiplied(_xform, Matrix4::rotation_z(rebuilt ? _roll : _spin_speed * dt));
    }

    // 5. Write (the entity's node takes the transform before the parts are told). This part holds
    // it already; passed over, it marks itself told, as its set_xform would.
    if (_entity != nullptr && SetEntityXform(*_entity, _xform, _self))
        _state |= XformPending | XformHeld;

    // 6. Contact; a frame with a hit ends here.
    if (test_contact(p0, p1, z))
        return;

    // 7. Energy.
    if (_segment_start != nullptr)
        run_energy_curve(dt);
}

// Out of line: the event's properties would make every update's frame large.
[[gnu::noinline]] void ProjectilePart::report_contact(phys::CollisionObject* hit, const Vector3& point,
                                                      const Vector3& normal)
{
    const CollisionEventProps& p = collision_event_props();
    // Copied to locals before the event goes out: a listener may kill the entity, so no member is
    // read after notify.
    const Handle self = handle();
    const Handle owner = _owner;
    const bool die = (_state & DieOnContact) != 0;
    Event e(_contact_event);
    e.add_vector3_prop(p.point, "point", point).add_vector3_prop(p.normal, "normal", normal);
    e.add_object_prop(p.part, "part", hit_part_of(hit)).add_object_prop(p.self_part, "self_part", self);
    World::instance().listeners().notify(e);
    // A listener may have killed the entity already.
    if (die && IsEntityAlive(owner))
        KillEntity(owner);
}

f32 ProjectilePart::move_reach() const
{
    if (_collision_object == nullptr)
        return _length * 0.5f;
    btVector3 centre;
    btScalar radius = 0.0f;
    _shape->bt_shape()->getBoundingSphere(centre, radius);
    // The sphere may lie off the shape's origin, so the offset adds to the radius: 0.3 with a
    // centre 0.4 away reaches 0.7. Bullet's lengths are divided by world_scale to match the world
    // units of the path.
    return f32(radius + centre.length()) / phys::world_scale;
}

bool ProjectilePart::query_movers(const Vector3& p0, const Vector3& p1, const Vector3& z, bool last_kept,
                                  const Vector3& last_from, phys::CollisionObject*& hit, Vector3& point,
                                  Vector3& normal)
{
    const f32 reach = move_reach();
    for (u32 i = 0; i < phys::Phantom::swept_count(); ++i) {
        phys::CollisionObject* mover = phys::Phantom::swept_object(i);
        if (mover == nullptr || (mover->group() & _mask) == 0 || !mover->is_enabled())
            continue;
        // A mover that moved since the last physics update (before the shots): this move from
        // where the shot stood relative to it then. One that stands where that update left it
        // (moved after the shots, or not at all): the last move relative to its way in that
        // update's step, which it made after the shot's test.
        Vector3 way = phys::Phantom::swept_way(i);
        Vector3 from = p0, to = p1;
        // The limit is on the squared length, so ways up to 0.0001 count as standing still.
        if (!(way.length_sq() > 1e-8f) && last_kept) {
            way = phys::Phantom::passed_way(i);
            from = last_from;
            to = p0;
        }
        // Without a way in either step there is nothing to add: the plain test of this move has
        // met the mover where it stands.
        if (!(way.length_sq() > 1e-8f))
            continue;
        // Moving the start by the mover's way lets the query run against the mover where it is
        // now. A shot going from 0 to 1 while a mover goes from 2 to -1 has a way of -3, so the
        // path tested is -3 to 1 and crosses the mover at -1.
        from += way;
        if (!comes_near(from, to, mover->get_aabb(), reach))
            continue;
        // The path is made up for this one mover, so another object of its group met first does
        // not count. The first mover met in list order wins, not the nearest.
        if (query_move(from, to, z, mover->group(), hit, point, normal) && hit == mover)
            return true;
    }
    return false;
}

void ProjectilePart::run_energy_curve(f32 dt)
{
    if (_segment_start == nullptr)
        return;
    _decay_time += dt;
    const Desc::Point& s = *_segment_start;
    const Desc::Point& e = *_segment_end;
    if (_decay_time < e.time) {
        // A segment without a positive time span has no slope: the energy holds on it.
        const f32 span = e.time - s.time;
        if (span > 0.0f) {
            // Between a point at 1 s with energy 1 and one at 3 s with energy 0, a time of 2.5 s
            // gives a fraction of 0.75 and an energy of 0.25.
            const f32 f = (_decay_time - s.time) / span;
            _energy = s.energy + f * (e.energy - s.energy);
            if (_state & FadeByEnergy)
                FadeEntityParts(_owner, _energy);
        }
    } else if (_segment_end == _last_point) {
        // The end energy is 0 whatever the last point says. Clearing the segment first stops
        // update from running the curve again, and the kill stays the last step.
        _energy = 0.0f;
        _segment_start = nullptr;
        _segment_end = nullptr;
        KillEntity(_owner);
    } else {
        // One segment per update at most, and the energy is not recomputed until the next one,
        // even when a long frame has passed several points.
        ++_segment_start;
        ++_segment_end;
    }
}

void ProjectilePart::find_target(f32 dt)
{
    _selection_countdown -= dt;
    // Between searches the course only goes on blending toward the target it has.
    if (_selection_countdown >= 0.0f) {
        _course.update(dt);
        return;
    }
    const Vector3 p = _xform.get_translation();
    const Vector3 f = _xform.get_axis_z();
    const bool front_only = (_targeting & FrontOnly) != 0;
    Array<Handle>& list = candidates();
    if (FindEntitiesInRadius(p, _lockon_range, _entity_tags, list) > 0) {
        f32 best_distance = 1e9f;
        Handle best = InvalidHandle;
        Vector3 best_aim;
        for (u32 i = 0; i < list.count(); ++i) {
            const Handle h = list[i];
            Matrix4 m;
            GetEntityXform(&m, h);
            const Vector3 q = m.get_translation();
            const Vector3 tz = m.get_axis_z();
            const f32 dx = q.x - p.x;
            const f32 dz = q.z - p.z;
            // Height is left out of the ranking only; the radius search and the cone test use the
            // full positions.
            const f32 d = std::sqrt(dx * dx + dz * dz);
            // Behind the plane through the target facing along its Z axis.
            if (front_only && Vector3::dot(Vector3::normalized_copy(tz), p - q) < 0.0f)
                continue;
            if (_ignored_targets.find(h) != _ignored_targets.end())
                continue;
            // Nearer than the cutoff in front of the target, or behind it: never again.
            if (Vector3::dot(p - q, tz) < _cutoff_distance) {
                // With a cutoff of 10 and a target at the origin facing along +Z, a projectile at
                // z = 8 drops it for good, while one at z = 15 may still choose it. In front-only
                // mode, targets already passed are skipped by the earlier test and do not enter
                // this list.
                _ignored_targets.push_back(h);
                continue;
            }
            if (!(Vector3::dot(f, Vector3::normalized_copy(q - p)) > _lockon_cos))
                continue;
            if (!(d < best_distance))
                continue;
            // The aim lies ahead of the target along its own facing, by lockon_lookahead; only the
            // aim sets the course, while the ranking uses the target's position.
            const Vector3 aim = q + tz * _lockon_lookahead;
            // Front-only homing takes a target only while the projectile is ahead of the aim.
            if (front_only && !(Vector3::dot(tz, aim - p) < -0.1f))
                continue;
            best_distance = d;
            best = h;
            best_aim = aim;
        }
        // Front-only homing ends here when candidates were in range but none passed the tests. An
        // empty search does not get this far and leaves homing on.
        if (best != InvalidHandle)
            _course.set_target(Vector3::normalized_copy(best_aim - p), 0.0f);
        else if (front_only)
            _targeting &= u8(~HomingOn);
    }
    // Restarted after every search, successful or not. The course is updated after the target is
    // set, so a new target takes effect in the same update.
    _selection_countdown = _selection_interval;
    _course.update(dt);
}

void ProjectilePart::dump(u32 indent)
{
    PrintPartCollisionFilter(indent, _group, _mask);
}

void ProvideColliderAndProjectilePartClasses()
{
    // Both description types are registered before the classes are provided under their names.
    ColliderPart::Desc::register_types();
    ProjectilePart::Desc::register_types();
    ProvidePartClass(ColliderPart::ClassName, ColliderPartClass::instance());
    ProvidePartClass(ProjectilePart::ClassName, ProjectilePartClass::instance());
}

} // namespace tarnel::game
