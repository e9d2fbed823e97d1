// Phantoms: the ghost objects, the contact-test pass, the lists and the post-pass.
#include "Engine/Physics20/phys_Phantom.h"

#include "Core/base/CArray.h"
#include "Core/base/Lasting.h"
#include "Core/base/Stats.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionShape.h"

namespace tarnel::phys {

namespace {

// Tracks which objects touch each phantom and tells its listener who entered, left or made a new
// contact. create puts a phantom in pending, post_all moves it to active, and calc_all sweeps the
// registered movers and then runs calc on the active phantoms that are not dirty. All of this
// shares one PhantomState, whose scratch lists each calc reuses. Listeners may release phantoms or
// destroy objects from inside a call: release therefore defers deletion to post_all while the
// world runs, and forget_object nulls entries in the lists being walked. For the same reason
// post_all must not be called from a listener.
constexpr const char* PhantomChannel = "Phantom";

using ObjectList = Array<const btCollisionObject*>;

// An object whose way between two passes is swept: its transform at the last pass (a column-major
// 4x4 matrix, so that the list needs no 16-byte alignment) and the way the last pass swept, in
// engine units (zero for a jump).
struct SweptMover {
    CollisionObject* object = nullptr;
    const btCollisionObject* bt = nullptr; // compared only, once the object is gone
    btScalar last[16] = {};
    Vector3 passed_way;
};

// A tracked phantom a mover's sweep went through in this pass: the mover, the first touch and
// the normal from the mover towards the phantom.
struct PassedThrough {
    const CollisionObject* phantom = nullptr;
    const btCollisionObject* object = nullptr;
    Vector3 point;
    Vector3 normal;
};

// The phantom lists and the scratch arrays every pass reuses.
struct PhantomState {
    Array<Phantom*> active{mem::tmp_mem()}; // null entries between a release and the post-pass
    Array<Phantom*> pending{mem::tmp_mem()};
    Array<Phantom*> released{mem::tmp_mem()};
    ObjectList entered{mem::tmp_mem()};
    ObjectList left{mem::tmp_mem()};
    ObjectList new_objects{mem::tmp_mem()};
    Array<Vector3> new_points{mem::tmp_mem()};
    Array<Vector3> new_normals{mem::tmp_mem()};
    Array<float> new_distances{mem::tmp_mem()};
    // Object lists whose notifications are under way (release's own copies): an object
    // destroyed meanwhile is nulled in them.
    Array<ObjectList*> in_flight{mem::tmp_mem()};
    Array<SweptMover> movers{mem::tmp_mem()};
    Array<PassedThrough> passed{mem::tmp_mem()}; // rebuilt by every pass
    u32 total_id = 0xFFFFFFFFu;
    u32 active_id = 0xFFFFFFFFu;
    u32 passes = 0;
};

// Made on first use, a pointer read from then on: the per-shot reads (pass_count, swept_count)
// carry no guard.
inline PhantomState& state()
{
    return lasting<PhantomState>();
}

// Takes whatever the user pointer holds as a CollisionObject, unchecked; the Phantom constructor
// stores the phantom itself there.
CollisionObject* owner_of(const btCollisionObject* object)
{
    return static_cast<CollisionObject*>(object->getUserPointer());
}

// Entries are nulled, not erased, so loops under way keep their index and new_objects stays in
// step with its points, normals and distances. The search goes on after a match because
// new_objects has one entry per contact and may name an object several times.
void null_in(ObjectList& list, const btCollisionObject* object)
{
    for (const btCollisionObject*& entry : list)
        if (entry == object)
            entry = nullptr;
}

bool contains(const ObjectList& list, const btCollisionObject* object)
{
    for (const btCollisionObject* entry : list)
        if (entry == object)
            return true;
    return false;
}

// The contacts of one pass of one phantom, on the stack.
struct PhantomHits {
    // The four arrays run in parallel: index i is one contact, and an object with several contacts
    // appears several times.
    CArray<const btCollisionObject*, Phantom::MaxHits> objects;
    CArray<Vector3, Phantom::MaxHits> points;
    CArray<Vector3, Phantom::MaxHits> normals;
    CArray<float, Phantom::MaxHits> distances;
    const btCollisionObject* ghost = nullptr;
    float inv_scale = 1.0f;

    bool holds(const btCollisionObject* object) const
    {
        for (const btCollisionObject* o : objects)
            if (o == object)
                return true;
        return false;
    }
};

class PhantomContactCollector final : public btCollisionWorld::ContactResultCallback {
public:
    // The test uses the ghost's own filter words from the broadphase, so the phantom meets the
    // objects its filter admits and not those of the callback's defaults.
    PhantomContactCollector(PhantomHits& hits, const btBroadphaseProxy* proxy) : _hits(hits)
    {
        m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        m_collisionFilterMask = proxy->m_collisionFilterMask;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                             const btCollisionObjectWrapper* wrap1, int part1, int index1) override
    {
        (void)part0, (void)index0, (void)part1, (void)index1;
        const btCollisionObject* a = wrap0->getCollisionObject();
        const btCollisionObject* b = wrap1->getCollisionObject();
        if (a == _hits.ghost && b == _hits.ghost)
            return 1.0f;
        // Bullet may pass the ghost as either side, so the other object is picked by comparison.
        const bool ghost_first = a == _hits.ghost;
        // Contacts beyond MaxHits are dropped, which keeps the stack arrays within bounds.
        if (_hits.objects.count() < Phantom::MaxHits) {
            _hits.objects.push_back(ghost_first ? b : a);
            _hits.points.push_back(from_bt(cp.m_positionWorldOnB) * _hits.inv_scale);
            // Bullet's normal points from B towards A. Negating it when the ghost is B makes the
            // stored normal point from the object towards the phantom in both cases.
            _hits.normals.push_back(from_bt(ghost_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB));
            _hits.distances.push_back(cp.m_distance1 * _hits.inv_scale);
        }
        return 1.0f;
    }

private:
    PhantomHits& _hits;
};

// Every ghost a mover's convex shape passes on its way, with the mover's own filter; the hit
// fraction is never narrowed, so every object on the way is reported.
class PassCollector final : public btCollisionWorld::ConvexResultCallback {
public:
    PassCollector(Array<PassedThrough>& out, const btCollisionObject* mover, const btBroadphaseProxy* proxy)
        : _out(out), _mover(mover)
    {
        m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        m_collisionFilterMask = proxy->m_collisionFilterMask;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // Leaves out the mover itself and everything that is not a ghost before the usual group
        // and mask check, so solid objects never end up in the list.
        const btCollisionObject* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != _mover && o->getInternalType() == btCollisionObject::CO_GHOST_OBJECT &&
               btCollisionWorld::ConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world_space) override
    {
        // Bullet may report the normal in the hit object's local space; only the rotation is
        // applied, since a direction has no position.
        const btVector3 n = normal_in_world_space
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        PassedThrough t;
        t.phantom = owner_of(r.m_hitCollisionObject);
        t.object = _mover;
        t.point = from_bt(r.m_hitPointLocal) * (1.0f / world_scale);
        // The hit normal faces back to the mover, so it is negated to match the direction
        // PhantomContactCollector stores.
        t.normal = from_bt(-n);
        _out.push_back(t);
        // Returning the untouched fraction keeps the sweep at full length, so ghosts behind the
        // first one are reported too.
        return m_closestHitFraction;
    }

private:
    Array<PassedThrough>& _out;
    const btCollisionObject* _mover;
};

// The passes through tracked phantoms of every mover since the previous pass; each mover's
// transform now becomes the start of its next sweep.
void sweep_movers(PhantomState& s)
{
    s.passed.clear();
    btDiscreteDynamicsWorld* bt_world = world()->dynamics_world();
    if (bt_world == nullptr)
        return;
    // MaxSweep is in engine units, while the distances below are in Bullet's.
    const btScalar max_sweep = Phantom::MaxSweep * world_scale;
    for (SweptMover& m : s.movers) {
        const btCollisionObject* o = m.object->bt_object();
        btTransform from;
        from.setFromOpenGLMatrix(m.last);
        const btTransform& to = o->getWorldTransform();
        // The start of the next sweep is stored before any of the skips below, so a mover that is
        // out of the world or has jumped does not later sweep the stretch it missed.
        to.getOpenGLMatrix(m.last);
        const btScalar way = (to.getOrigin() - from.getOrigin()).length2();
        // way is a squared length, hence the squared limit. A longer move counts as a teleport: it
        // touches nothing in between and its passed_way is zero.
        const bool jump = way > max_sweep * max_sweep;
        m.passed_way = jump ? Vector3() : from_bt(to.getOrigin() - from.getOrigin()) * (1.0f / world_scale);
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        const btCollisionShape* shape = o->getCollisionShape();
        // A null proxy means the object is not in the broadphase at present. The shape is tested
        // again here because it may have changed since set_swept accepted it.
        if (proxy == nullptr || shape == nullptr || !shape->isConvex())
            continue;
        // 1e-10 squared is a move of 1e-5 Bullet units, in effect standing still. Written as a
        // negated comparison, the test also skips a way that is not a number.
        if (!(way > btScalar(1e-10)) || jump)
            continue;
        PassCollector collector(s.passed, o, proxy);
        bt_world->convexSweepTest(static_cast<const btConvexShape*>(shape), from, to, collector, 0.0f);
    }
}

// Shape kinds a margin can be given to: a copy of the same type and extent exists.
bool copyable(const CollisionShape* shape)
{
    const i32 t = shape->type();
    return (t >= CollisionShape::typeSphere && t <= CollisionShape::typeBox) || t == CollisionShape::typeStaticPlane;
}

} // namespace

// Sets the ghost up completely and enters it into the world last, since the world needs its shape
// and flags by then. With owns set, the shape is deleted along with the phantom; otherwise the
// caller must keep it alive for as long.
Phantom::Phantom(CollisionShape* shape, bool owns, u32 group, u32 mask, bool tracked)
    : CollisionObject(group, mask), _overlaps(mem::tmp_mem()), _points(mem::tmp_mem()), _normals(mem::tmp_mem()),
      _distances(mem::tmp_mem()), _tracked(tracked)
{
    // Exactly the filter given, zero words included.
    _default_filter = false;
    _shape = shape;
    _bt_shape = shape->bt_shape();
    if (owns)
        _flags |= owns_shape;
    btPairCachingGhostObject* ghost = new btPairCachingGhostObject;
    _bt_object = ghost;
    // The destructor below deletes the ghost itself, so the base class is told that it does not
    // own it.
    _owns_bt_object = false;
    // Contacts are still found but push nothing, so bodies move through the phantom.
    ghost->setCollisionFlags(ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    ghost->setCollisionShape(_bt_shape);
    ghost->setUserPointer(this);
    ghost->activate(true);
    add_to_world();
}

// Goes from the outside in: the world lets go of the ghost, the ghost is deleted, and only then
// the shape it pointed to.
Phantom::~Phantom()
{
    if (_enabled && !_detached)
        remove_from_world();
    // The base destructor forgets the pointer value; it compares it only.
    delete static_cast<btPairCachingGhostObject*>(_bt_object);
    if ((_flags & owns_shape) && _shape != nullptr)
        delete _shape;
    _shape = nullptr;
}

namespace {

// A phantom needs a started world and a shape with a Bullet shape; false is logged.
bool can_make(const CollisionShape* shape)
{
    if (!world()->is_started()) {
        log::error(PhantomChannel, "the physics world is not started, no phantom made\n");
        return false;
    }
    // This also turns away the empty mesh create_trimesh makes from zero points or faces, which
    // exists as a shape but has no Bullet shape.
    if (shape == nullptr || shape->bt_shape() == nullptr) {
        log::error(PhantomChannel, "no collision shape given, no phantom made\n");
        return false;
    }
    return true;
}

} // namespace

Phantom* Phantom::create(CollisionShape* shape, float margin)
{
    if (!can_make(shape))
        return nullptr;
    CollisionShape* used = shape;
    bool owns = false;
    // Margins up to 1e-6 count as none, and the phantom then shares the caller's shape. The same
    // happens when the shape cannot be copied or the clone fails, so owns is set only once a copy
    // is in use.
    if (margin > 1e-6f) {
        if (!copyable(shape)) {
            log::warning(PhantomChannel, "a shape of type %d cannot take a margin, using it unscaled\n", shape->type());
        } else if (CollisionShape* copy = CollisionShape::clone(shape)) {
            btVector3 s = shape->bt_shape()->getLocalScaling();
            // The margin is a fraction of the size, not a distance: with a base scale and local
            // scaling of 1, a margin of 0.1 gives 1.1. The copy takes the scaling so that other
            // users of the original shape are not enlarged.
            copy->set_scaling(from_bt(s) * (1.0f + margin));
            used = copy;
            owns = true;
        }
    }
    Phantom* phantom = new Phantom(used, owns, 0, 0, true);
    // Waits in pending until the next post_all, so a phantom created by a listener does not join
    // the active list while calc_all is walking it.
    state().pending.push_back(phantom);
    return phantom;
}

// Joins neither pending nor active, so calc_all never visits it and its listener gets no calls
// from there. The shape stays the caller's. release still queues it for deletion like a tracked
// one.
Phantom* Phantom::create_for(CollisionShape* shape, u32 group, u32 mask)
{
    if (!can_make(shape))
        return nullptr;
    return new Phantom(shape, false, group, mask, false);
}

// Only swaps the pointer. calc keeps records even without a listener, so one set late gets no
// on_enter for objects that are already inside.
void Phantom::set_listener(Phantom* phantom, PhantomListener* listener)
{
    if (phantom)
        phantom->_listener = listener;
}

u32 Phantom::overlap_count(const Phantom* phantom)
{
    return phantom ? phantom->_overlaps.count() : 0;
}

// calc_all passes over dirty phantoms, so clearing the flag lets an active one be calculated
// again.
void Phantom::clear_dirty(Phantom* phantom)
{
    if (phantom)
        phantom->_flags &= u8(~dirty);
}

// The index holds only until _overlaps next changes; -1 means the object is not recorded.
i32 Phantom::find_record(const btCollisionObject* object) const
{
    for (u32 i = 0; i < _overlaps.count(); ++i)
        if (_overlaps.data()[i].object == object)
            return i32(i);
    return -1;
}

// The records index into the three contact arrays, so all four are emptied together.
void Phantom::clear_overlaps()
{
    _overlaps.clear();
    _points.clear();
    _normals.clear();
    _distances.clear();
}

// Tells the listener that every recorded object leaves, disables the phantom, queues it and cuts
// the listener off. While the world runs the memory stays valid until post_all, which lets calc go
// on safely reading _listener when the release came from one of its own calls. Null is ignored.
void Phantom::release(Phantom* phantom)
{
    if (phantom == nullptr)
        return;
    PhantomState& s = state();
    if (phantom->_listener && phantom->_overlaps.count()) {
        // A copy, so that objects destroyed by the listener meanwhile are skipped.
        ObjectList leaving(mem::tmp_mem());
        for (const PhantomOverlap& r : phantom->_overlaps)
            leaving.push_back(r.object);
        // The list is a local, so its address must be taken out of in_flight again before this
        // function returns.
        s.in_flight.push_back(&leaving);
        for (u32 i = 0; i < leaving.count() && phantom->_listener; ++i)
            if (leaving[i])
                phantom->_listener->on_leave(owner_of(leaving[i]));
        s.in_flight.erase(s.in_flight.find(&leaving) - s.in_flight.begin());
    }
    if (!phantom->_detached)
        phantom->set_enabled(false);
    // A second release before the post-pass finds _queued set and does not queue the phantom for a
    // second deletion.
    if (!phantom->_queued) {
        // An active entry is nulled because calc_all may be walking that array; a pending entry
        // can be erased at once, as no pass walks pending.
        if (Phantom** found = s.active.find(phantom); found != s.active.end())
            *found = nullptr;
        else if (Phantom** waiting = s.pending.find(phantom); waiting != s.pending.end())
            s.pending.erase(u32(waiting - s.pending.begin()));
        phantom->_queued = true;
        s.released.push_back(phantom);
    }
    phantom->_flags |= dirty;
    phantom->clear_overlaps();
    phantom->_listener = nullptr;
    // Without a world no post-pass will come.
    if (!world()->is_started()) {
        s.released.erase(u32(s.released.find(phantom) - s.released.begin()));
        delete phantom;
    }
}

// The sweep comes first because each calc reads its results from passed. The active list is walked
// by index and each entry read afresh, as a listener called for one phantom may null the entry of
// another.
void Phantom::calc_all()
{
    PhantomState& s = state();
    ++s.passes;
    sweep_movers(s);
    u32 processed = 0;
    for (u32 i = 0; i < s.active.count(); ++i) {
        Phantom* p = s.active.data()[i];
        if (p == nullptr || (p->_flags & dirty))
            continue;
        p->calc();
        ++processed;
    }
    stats::set(s.active_id, processed, processed);
    // The total still counts entries nulled by release, which go at the next post_all.
    stats::set(s.total_id, s.active.count(), s.active.count());
}

// Collects this pass's contacts, compares them with the records of the last pass, rebuilds the
// records and only then notifies: leaves first, then enters, then new contacts. The records are
// thus already up to date when a listener queries the phantom. Objects that stayed inside produce
// no call.
void Phantom::calc()
{
    btPairCachingGhostObject* ghost = static_cast<btPairCachingGhostObject*>(_bt_object);
    const btBroadphaseProxy* proxy = ghost->getBroadphaseHandle();
    btDiscreteDynamicsWorld* bt_world = world()->dynamics_world();
    // Without a broadphase proxy there is nothing to test: the old records stay and the listener
    // hears nothing.
    if (proxy == nullptr || bt_world == nullptr)
        return;
    PhantomHits hits;
    hits.ghost = ghost;
    hits.inv_scale = 1.0f / world_scale;
    PhantomContactCollector collector(hits, proxy);
    bt_world->contactTest(ghost, collector);

    PhantomState& s = state();
    // Movers that went through since the last pass without staying: they enter now.
    for (const PassedThrough& t : s.passed)
        if (t.phantom == this && t.object != nullptr && hits.objects.count() < MaxHits && !hits.holds(t.object) &&
            find_record(t.object) < 0) {
            // A passing mover gets a single made-up contact with distance 0. Since recorded
            // objects are not added again this way, it enters in this pass and leaves in the next
            // one unless it really touches by then.
            hits.objects.push_back(t.object);
            hits.points.push_back(t.point);
            hits.normals.push_back(t.normal);
            hits.distances.push_back(0.0f);
        }
    s.left.clear();
    if (hits.objects.count() == 0) {
        for (const PhantomOverlap& r : _overlaps)
            s.left.push_back(r.object);
        // Cleared before the calls, so overlap_count already gives 0 inside on_leave.
        clear_overlaps();
        for (u32 i = 0; i < s.left.count() && _listener; ++i)
            if (const btCollisionObject* o = s.left[i])
                _listener->on_leave(owner_of(o));
        return;
    }

    const u32 n = hits.objects.count();
    s.entered.clear();
    s.new_objects.clear();
    s.new_points.clear();
    s.new_normals.clear();
    s.new_distances.clear();
    for (u32 i = 0; i < n; ++i) {
        const btCollisionObject* o = hits.objects[i];
        // Must run while _overlaps still holds the previous pass; after the rebuild below every
        // object would look known.
        if (find_record(o) >= 0)
            continue;
        s.new_objects.push_back(o);
        s.new_points.push_back(hits.points[i]);
        s.new_normals.push_back(hits.normals[i]);
        s.new_distances.push_back(hits.distances[i]);
        // entered gets each object once, new_objects once per contact: a new object with three
        // contacts causes one on_enter and three on_contact calls.
        if (!contains(s.entered, o))
            s.entered.push_back(o);
    }
    for (const PhantomOverlap& r : _overlaps)
        if (!hits.holds(r.object))
            s.left.push_back(r.object);

    // One record per object in order of first contact, its contacts side by side.
    _overlaps.clear();
    u32 record_of[MaxHits];
    // First of two steps that group contacts by object: make the records, count their contacts and
    // note which record each contact belongs to.
    for (u32 i = 0; i < n; ++i) {
        i32 r = find_record(hits.objects[i]);
        if (r < 0) {
            PhantomOverlap made;
            made.object = hits.objects[i];
            r = _overlaps.push_back(made);
            if (r < 0) { // out of memory: reported by the array
                clear_overlaps();
                return;
            }
        }
        record_of[i] = u32(r);
        ++_overlaps.data()[r].count;
    }
    u32 first = 0;
    // Turns counts into start positions. For contacts A, B, A the counts are 2 and 1, so A starts
    // at 0 and B at 2.
    for (PhantomOverlap& r : _overlaps) {
        r.first = first;
        first += r.count;
        // Set back to zero to serve as the write position below, where it grows to the full count
        // again.
        r.count = 0;
    }
    _points.resize(n);
    _normals.resize(n);
    _distances.resize(n);
    for (u32 i = 0; i < n; ++i) {
        PhantomOverlap& r = _overlaps.data()[record_of[i]];
        // In the example A, B, A the contacts land in slots 0, 2 and 1, leaving both of A's side
        // by side.
        const u32 at = r.first + r.count++;
        _points.data()[at] = hits.points[i];
        _normals.data()[at] = hits.normals[i];
        _distances.data()[at] = hits.distances[i];
    }

    // The listener may destroy objects (nulled in the lists) or release this phantom (which
    // clears the listener) at any call.
    for (u32 i = 0; i < s.left.count() && _listener; ++i)
        if (const btCollisionObject* o = s.left[i])
            _listener->on_leave(owner_of(o));
    for (u32 i = 0; i < s.entered.count() && _listener; ++i)
        if (const btCollisionObject* o = s.entered[i])
            _listener->on_enter(owner_of(o));
    for (u32 i = 0; i < s.new_objects.count() && _listener; ++i)
        if (const btCollisionObject* o = s.new_objects[i])
            _listener->on_contact(owner_of(o), s.new_points[i], s.new_normals[i], s.new_distances[i]);
}

// The one place where active shrinks or grows while the world runs. Released phantoms are deleted
// first, then gaps are closed and pending ones appended, so a new phantom has its first calc in
// the pass after this.
void Phantom::post_all()
{
    PhantomState& s = state();
    for (Phantom* p : s.released) {
        if (!p->_detached)
            p->set_enabled(false);
        delete p;
    }
    s.released.clear();
    u32 kept = 0;
    // Closes the gaps in place and keeps the order: A, null, B becomes A, B with kept at 2. kept
    // never overtakes i, so no unread entry is overwritten.
    for (u32 i = 0; i < s.active.count(); ++i)
        if (Phantom* p = s.active.data()[i])
            s.active.data()[kept++] = p;
    s.active.resize(kept);
    if (s.pending.count()) {
        s.active.append(s.pending.count(), s.pending.data());
        s.pending.clear();
    }
}

// Purges an object from every list that could still name it. The address is only compared, never
// followed. No on_leave is sent for it.
void Phantom::forget_object(const btCollisionObject* object)
{
    if (object == nullptr)
        return;
    PhantomState& s = state();
    for (Phantom* p : s.active) {
        if (p == nullptr)
            continue;
        // Only the record goes; its contacts stay in the arrays, so the first index of the other
        // records remains right until the next calc rebuilds them.
        const i32 r = p->find_record(object);
        if (r >= 0)
            p->_overlaps.erase(u32(r));
    }
    // The pass in progress and release's notifications skip it from now on.
    null_in(s.entered, object);
    null_in(s.left, object);
    null_in(s.new_objects, object);
    for (ObjectList* list : s.in_flight)
        null_in(*list, object);
    for (PassedThrough& t : s.passed)
        if (t.object == object)
            t.object = nullptr;
    // Stops at the first match, since set_swept keeps at most one entry per object.
    for (u32 i = 0; i < s.movers.count(); ++i)
        if (s.movers[i].bt == object) {
            s.movers.erase(i);
            break;
        }
}

// True means the object is now in the state asked for, so switching on twice or switching off an
// unknown object also succeeds. Switching on again does not reset the stored start transform.
bool Phantom::set_swept(CollisionObject* object, bool on)
{
    if (object == nullptr || object->bt_object() == nullptr)
        return false;
    PhantomState& s = state();
    for (u32 i = 0; i < s.movers.count(); ++i)
        if (s.movers[i].object == object) {
            if (!on)
                s.movers.erase(i);
            return true;
        }
    if (!on)
        return true;
    // Bullet's sweep test takes convex shapes only, and sweep_movers casts to one on that ground.
    const btCollisionShape* shape = object->bt_object()->getCollisionShape();
    if (shape == nullptr || !shape->isConvex()) {
        log::warning(PhantomChannel, "a shape of type %d is not convex, its way is not swept\n",
                     shape ? shape->getShapeType() : -1);
        return false;
    }
    SweptMover m;
    m.object = object;
    m.bt = object->bt_object();
    // Starting from the present transform keeps the first sweep from covering any movement made
    // before registration.
    object->bt_object()->getWorldTransform().getOpenGLMatrix(m.last);
    return s.movers.push_back(m) >= 0;
}

bool Phantom::is_swept(const CollisionObject* object)
{
    for (const SweptMover& m : state().movers)
        if (m.object == object)
            return true;
    return false;
}

u32 Phantom::swept_count()
{
    return state().movers.count();
}

CollisionObject* Phantom::swept_object(u32 i)
{
    const PhantomState& s = state();
    return i < s.movers.count() ? s.movers[i].object : nullptr;
}

// The way since the last pass, not yet swept, whereas passed_way gives the stretch the last pass
// dealt with. An index past the end gives a zero vector.
Vector3 Phantom::swept_way(u32 i)
{
    const PhantomState& s = state();
    if (i >= s.movers.count())
        return Vector3();
    const SweptMover& m = s.movers[i];
    // In a column-major matrix elements 12 to 14 are the translation.
    const btVector3 from(m.last[12], m.last[13], m.last[14]);
    return from_bt(m.object->bt_object()->getWorldTransform().getOrigin() - from) * (1.0f / world_scale);
}

Vector3 Phantom::passed_way(u32 i)
{
    const PhantomState& s = state();
    return i < s.movers.count() ? s.movers[i].passed_way : Vector3();
}

u32 Phantom::pass_count()
{
    return state().passes;
}

u32 Phantom::swept_count(u32& passes)
{
    const PhantomState& s = state();
    passes = s.passes;
    return s.movers.count();
}

// The initial id doubles as the sign that nothing is registered, so repeated calls do no harm.
void Phantom::register_counters_phantom()
{
    PhantomState& s = state();
    if (s.total_id != 0xFFFFFFFFu)
        return;
    s.total_id = stats::register_counter2("phys'phantom.total-count", "total", -1);
    s.active_id = stats::register_counter2("phys'phantom.active-count", "active", -1);
}

// Deletes only phantoms already released; active and pending ones are merely dropped from the
// lists. Releasing one of those later, with the world stopped, deletes it on the spot.
void Phantom::shutdown_all()
{
    PhantomState& s = state();
    for (Phantom* p : s.released)
        delete p;
    s.released.clear();
    s.active.clear();
    s.pending.clear();
    s.movers.clear();
    s.passed.clear();
}

// Includes the null entries that release leaves until the next post_all.
u32 Phantom::active_count()
{
    return state().active.count();
}
u32 Phantom::pending_count()
{
    return state().pending.count();
}
u32 Phantom::released_count()
{
    return state().released.count();
}

} // namespace tarnel::phys
