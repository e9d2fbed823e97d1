// The physics world module: Bullet's objects, the configuration reader, the update and the two
// queries.
#include "Engine/Physics20/phys_World.h"

#include "Core/base/ProfilerEx.h"
#include "Core/base/Stats.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_DebugDrawer.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tarnel::phys {

// Runs one Bullet dynamics world behind the engine's module interface and converts between engine
// units and Bullet units with world_scale. World::start builds the Bullet objects, restores
// default step values and then applies the configuration; World::stop takes remaining collision
// objects out and frees the parts in dependency order. Each update works out the phantoms,
// prepares the bodies, steps Bullet, then runs the body and phantom post passes. Ray tests and
// convex sweeps hand Bullet a callback that filters hits and keeps the nearest. A null _bt means
// stopped, and the update, drawing and query methods test it first.
float world_scale = 1.0f;

namespace {

constexpr const char* WorldChannel = "PhysWorld";
constexpr u32 ProfileWorld = 50;
constexpr u32 ProfileStep = 51;
constexpr u32 ProfilePhantoms = 52;

// Bullet's memory: made on first use and never torn down, since Bullet may free late.
mem::Allocator* phys_mem()
{
    static mem::Allocator* allocator = new mem::HeapAllocator("PhysMem");
    return allocator;
}

void* bt_alloc(size_t size)
{
    return phys_mem()->alloc(size);
}
void bt_free(void* ptr)
{
    phys_mem()->free(ptr);
}

// The hooks go in once, before Bullet's first allocation, and stay: a block must go back to the
// allocator it came from.
void install_allocator()
{
    // Lives as long as the process, so a world that is stopped and started again keeps the hooks
    // and registers the allocator once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    mem::register_allocator(phys_mem());
    btAlignedAllocSetCustom(bt_alloc, bt_free);
}

struct WorldStats {
    // The ids stay all ones until register_world_stats fills them in. The queries return early
    // while no world exists, so they count only with registered ids.
    u32 contacts = 0xFFFFFFFFu;
    u32 raytests = 0xFFFFFFFFu;
    u32 shapecasts = 0xFFFFFFFFu;
};
WorldStats g_stats;

void register_world_stats()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    g_stats.contacts = stats::register_counter("phys'contact-count", "contact count", -1);
    g_stats.raytests = stats::register_counter("phys'raytest-count", "ray-test count", -1);
    g_stats.shapecasts = stats::register_counter("phys'shapecast-count", "shape-cast count", -1);
}

// Profiler sections only while the profiler runs (tests and tools have none).
struct ProfileScope {
    // The profiler state is read once and kept in _on, so a begin is matched by an end even if the
    // profiler starts or stops while the scope is open.
    explicit ProfileScope(u32 id) : _id(id), _on(profiler::is_initialized())
    {
        if (_on)
            profiler::counter_begin(_id);
    }
    ~ProfileScope()
    {
        if (_on)
            profiler::counter_end(_id);
    }
    u32 _id;
    bool _on;
};

// Installed for pairs whose objects ask for custom material callbacks; none of ours do.
bool on_contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                      const btCollisionObjectWrapper* wrap1, int part1, int index1)
{
    (void)part0, (void)index0;
    // Bullet's helper expects the triangle's side first and returns without change when that side
    // is not a triangle. The wrappers are therefore passed in swapped order, together with the
    // part and index of the second one.
    btAdjustInternalEdgeContacts(cp, wrap1, wrap0, part1, index1, 0);
    return true;
}

// A string attribute's text, or null when it is missing, of another type or empty.
const char* string_attribute(const da::Node* node, const char* name)
{
    const da::Attribute* a = node->find_attribute(name);
    if (a == nullptr || a->type() != da::typeString)
        return nullptr;
    const char* text = a->as_string();
    return text && text[0] ? text : nullptr;
}

// Bullet's dynamics world with the time it carries from one update to the next (the part of a
// fixed step not yet simulated) in reach, so that a run can begin at a whole step.
class RunWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void clear_carried_time() { m_localTime = 0; }
};

// Bullet's solver, which first gives a body woken within the step (a sleeping body the pre-step
// left unforced) its constant force: Bullet reads the forces of the bodies it solves here.
class ForcingSolver final : public btSequentialImpulseConstraintSolver {
public:
    btScalar solveGroup(btCollisionObject** bodies, int count, btPersistentManifold** manifolds, int manifold_count,
                        btTypedConstraint** constraints, int constraint_count, const btContactSolverInfo& info,
                        btIDebugDraw* debug_drawer, btDispatcher* dispatcher) override
    {
        // Must run before the base call, which copies the bodies' forces into its solver data; a
        // force added afterwards would miss this step.
        RigidBody::force_woken(bodies, count);
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, count, manifolds, manifold_count, constraints,
                                                               constraint_count, info, debug_drawer, dispatcher);
    }
};

} // namespace

World::World() : _surfaces(mem::tmp_mem()), _objects(mem::std_mem()) {}

World::~World()
{
    stop();
}

btDiscreteDynamicsWorld* World::dynamics_world() const
{
    return _bt ? _bt->world : nullptr;
}

// Calling it on a running world changes nothing and returns true; the new node is not read. A null
// node is allowed and gives a world with default values.
bool World::start(const da::Node* node)
{
    if (_bt) {
        log::warning(WorldChannel, "already started, ignoring\n");
        return true;
    }
    install_allocator();
    bool parallel = false;
    if (node)
        da::Utility::get_bool(node, "use_parallel_dispatcher", &parallel);

    // Each part takes earlier ones in its constructor: the dispatcher needs the configuration, and
    // the world needs dispatcher, broadphase, solver and configuration. Keep the order when adding
    // a part, and add its delete to stop.
    _bt = new BulletParts;
    btDefaultCollisionConstructionInfo info;
    _bt->configuration = new btDefaultCollisionConfiguration(info);
    if (parallel)
        log::warning(WorldChannel, "no parallel collision-dispatcher in this build, falling back to the plain one\n");
    _bt->dispatcher = new btCollisionDispatcher(_bt->configuration);
    log::note(WorldChannel, "using non-parallel collision-dispatcher\n");
    // The bounds are in Bullet units, so the engine range depends on world_scale: at a scale of 2
    // they span -5000 to 5000 engine units. The broadphase is created with room for 16384 handles,
    // and the final false keeps Bullet's ray-cast accelerator on.
    _bt->broadphase =
        new btAxisSweep3(btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000), 16384, nullptr, false);
    _bt->ghost_pair_callback = new btGhostPairCallback;
    _bt->solver = new ForcingSolver;
    // Has to be a RunWorld, because begin_run casts the stored pointer to that type without a
    // check.
    _bt->world = new RunWorld(_bt->dispatcher, _bt->broadphase, _bt->solver, _bt->configuration);
    _bt->world->setGravity(btVector3(0, -10, 0));
    // Without this callback in the pair cache, Bullet's ghost objects are not told which objects
    // overlap them.
    _bt->broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(_bt->ghost_pair_callback);
    _debug_drawer = new DebugDrawer(dynamic_line_memory());
    _bt->world->setDebugDrawer(_debug_drawer);
    _debug_drawer->setDebugMode(btIDebugDraw::DBG_DrawWireframe);

    updatable().active = 1;
    // A world started again steps as its new configuration says, not as the last one did.
    _max_substep_count = DefaultSubsteps;
    _fixed_time_step = DefaultFixedStep;
    _multipoint_enabled = false;
    _perturbation_count = DefaultPerturbations;
    _min_point_perturbation_threshold = DefaultPerturbations;
    register_shape_types();
    if (!da::TagSet::is_registered("CollisionGroup"))
        da::TagSet::register_type("CollisionGroup");
    // The surfaces have their "default" even when the configuration names none.
    if (!da::Enum::is_registered("CollisionSurface"))
        da::Enum::register_type("CollisionSurface");
    // Value 0 is the default surface here as well as in configure, so it means the same with or
    // without a configured table.
    if (da::Enum::item_count("CollisionSurface") == 0)
        da::Enum::register_item("CollisionSurface", 0, "default");
    // Runs once _bt exists, since the multipoint values go straight into Bullet's configuration
    // object. The dispatcher already holds pointers to that object's algorithm creators, so a
    // change made now still reaches it.
    configure(node);

    register_world_stats();
    if (profiler::is_initialized()) {
        profiler::set_counter_name(ProfileWorld, "PhysWorld");
        profiler::set_counter_name(ProfileStep, "simulation step");
        profiler::set_counter_name(ProfilePhantoms, "phantom calc");
    }
    // A Bullet global, not a member of this world; stop sets it back to null.
    gContactAddedCallback = on_contact_added;
    RigidBody::register_types();
    ClipMesh::register_class();
    CollisionGeometry::register_class();
    Phantom::register_counters_phantom();
    CollisionDesc::register_types();
    return true;
}

// Missing sections leave the current values alone. Surfaces are read only when a
// collision-group-list is present, although they are children of the root node and not of that
// list.
void World::configure(const da::Node* node)
{
    if (node == nullptr)
        return;
    const da::Node* groups = node->find_child("collision-group-list");
    const da::Node* collision = node->find_child("collision");
    const da::Node* simulation = node->find_child("simulation");

    f32 scale = 0.0f;
    if (da::Utility::get_float(node, "scale", &scale)) {
        // Tested before the lower limit because every comparison with NaN is false: NaN would pass
        // the check against 0.1 and end up in world_scale.
        if (!std::isfinite(scale))
            log::warning(WorldChannel, "world-scale is not a finite number, ignoring\n");
        else if (scale < 0.1f)
            log::warning(WorldChannel, "world-scale is too small (%.f), ignoring\n", double(scale));
        else {
            world_scale = scale;
            log::note(WorldChannel, "using scale %.3f\n", double(scale));
        }
    }

    if (groups) {
        Array<da::Node*> list;
        groups->find_children("group", list);
        _names.release_region();
        if (!da::TagSet::is_registered("CollisionGroup"))
            da::TagSet::register_type("CollisionGroup");
        da::TagSet::unregister_tags("CollisionGroup");
        for (u32 i = 0; i < list.count(); ++i) {
            const char* text = string_attribute(list[i], "name");
            if (text == nullptr) {
                log::warning(WorldChannel, "collision-group %u has no name specified, ignoring\n", i);
                continue;
            }
            // Tags and surface items point at the pooled copy, not at the attribute's text, so
            // they do not depend on the node outliving this call.
            const char* pooled = _names.add(text);
            if (pooled == nullptr)
                continue;
            da::TagSet::register_tag("CollisionGroup", pooled);
            log::note(WorldChannel, "\"%s\" collision-group added\n", pooled);
        }

        Array<da::Node*> surfaces;
        node->find_children("surface", surfaces);
        // The enum's record stays (the surface values made so far are bound to it); its items
        // are the new table's.
        if (da::Enum::is_registered("CollisionSurface"))
            da::Enum::unregister_items("CollisionSurface");
        else
            da::Enum::register_type("CollisionSurface");
        _surfaces.clear();
        // Sized once before the loop, one entry more than the configured surfaces, so the
        // reference taken to each entry stays valid while it is filled.
        _surfaces.resize(surfaces.count() + 1);
        _surfaces[0] = SurfaceInfo{_names.add("default"), 0};
        if (_surfaces[0].name)
            da::Enum::register_item("CollisionSurface", 0, _surfaces[0].name);
        // The index in the file plus one is the surface value, and a nameless surface still uses
        // up its number. With "stone", a nameless one and "wood", default is 0, stone 1 and wood
        // 3; entry 2 exists in _surfaces but has no enum item.
        for (u32 i = 0; i < surfaces.count(); ++i) {
            SurfaceInfo& entry = _surfaces[i + 1];
            entry = SurfaceInfo{};
            const char* text = string_attribute(surfaces[i], "name");
            const char* pooled = text ? _names.add(text) : nullptr;
            if (pooled) {
                da::Enum::register_item("CollisionSurface", i + 1, pooled);
                entry.name = pooled;
            } else {
                // A literal, not a pooled string, because the entry always needs a printable name
                // even when there was nothing to pool.
                entry.name = "<unnamed>";
            }
            const da::Attribute* color = surfaces[i]->find_attribute("dbg_color");
            if (color && color->type() == da::typeColor)
                entry.dbg_color = color->as_color();
        }
    }

    if (simulation) {
        // Every substep is a whole Bullet step: the count and the step bound the work of one
        // update (at most 100 steps of at least 1 ms); Bullet divides by the step.
        if (da::Utility::get_uint_in(simulation, "max_substep_count", 1, MaxSubsteps, &_max_substep_count,
                                     WorldChannel))
            log::note(WorldChannel, "using %u max.susteps\n", _max_substep_count);
        if (da::Utility::get_float_in(simulation, "fixed_time_step", MinFixedStep, MaxFixedStep, &_fixed_time_step,
                                      WorldChannel))
            log::note(WorldChannel, "using fixed timestep %.3f (%.1f Hz)\n", double(_fixed_time_step),
                      double(1.0f / _fixed_time_step));
    }

    if (collision) {
        if (const da::Node* multipoint = collision->find_child("convex_multipoint_iteration")) {
            da::Utility::get_bool(multipoint, "enabled", &_multipoint_enabled);
            da::Utility::get_uint(multipoint, "perturbation_count", &_perturbation_count);
            da::Utility::get_uint(multipoint, "min_point_perturbation_threshold", &_min_point_perturbation_threshold);
            // configure can also be called while stopped; the values are then only stored, and a
            // later start puts the defaults back before reading its own node.
            if (_multipoint_enabled && _bt)
                _bt->configuration->setConvexConvexMultipointIterations(int(_perturbation_count),
                                                                        int(_min_point_perturbation_threshold));
        }
    }
}

// Takes milliseconds, while Bullet and the post step get seconds. The order matters: the pre-step
// prepares forces that the step consumes, and the post passes follow the step so that they see its
// outcome.
void World::update(float milliseconds)
{
    if (_bt == nullptr)
        return;
    const float dt = milliseconds * 0.001f;
    ProfileScope whole(ProfileWorld);
    {
        ProfileScope phantoms(ProfilePhantoms);
        Phantom::calc_all();
    }
    RigidBody::pre_step_all();
    {
        ProfileScope step(ProfileStep);
        // Bullet adds dt to its carried time and runs the whole fixed steps that fit. At 1/60 s,
        // an update of 40 ms runs 2 steps and carries about 6.7 ms. With a limit of 10, an update
        // of 300 ms has 18 steps due, runs 10 and drops the rest. A result of 0 means nothing was
        // simulated, so the listed plain objects stay awake until a step has seen them.
        if (_bt->world->stepSimulation(dt, int(_max_substep_count), _fixed_time_step) > 0)
            put_plain_objects_to_sleep();
    }
    {
        // Counted in the same profiler section as the phantom pass above, so that section shows
        // the sum of both.
        ProfileScope post(ProfilePhantoms);
        RigidBody::post_step_all(dt);
    }
    Phantom::post_all();
}

void World::begin_run()
{
    if (_bt == nullptr)
        return;
    // The cast holds because start creates no other kind of world. Clearing the carried time stops
    // a leftover, say 10 ms, from making the new run's first step come early.
    static_cast<RunWorld*>(_bt->world)->clear_carried_time();
    _bt->solver->reset();
    // Bullet resets the axis-sweep layout only when it holds no handles; with objects still in the
    // world this call leaves the layout as it is.
    _bt->broadphase->resetPool(_bt->dispatcher);
}

void World::draw_debug(const Matrix4& view, const Matrix4& view_projection, u32 list)
{
    // The flag tested is the one set_debug_draw_contacts writes; set_debug_draw changes a
    // different one and has no effect here.
    if (_bt == nullptr || !_draw_world)
        return;
    _bt->world->debugDrawWorld();
    _debug_drawer->flush(Matrix4::multiplied(view_projection, view), list);
}

// Does nothing on a stopped world, so uninitialize and the destructor can both call it.
bool World::stop()
{
    if (_bt == nullptr)
        return true;
    CollisionGeometry::unregister_class();
    ClipMesh::unregister_class();
    // Released phantoms go now; the others stay with their owners.
    Phantom::shutdown_all();
    if (_objects.count()) {
        log::warning(WorldChannel, "%u collision object(s) still alive at stop, taking them out of the world\n",
                     _objects.count());
        // Must happen while the Bullet world still exists, as the objects are removed from it. The
        // loop changes only the objects' own flags, and _objects is emptied after it, so the array
        // does not change under the iteration.
        for (CollisionObject* object : _objects) {
            if (object->_enabled)
                object->remove_from_world();
            object->_enabled = false;
            object->_detached = true;
            // The flag has to agree with membership of _awake_plain, which is cleared below. Left
            // set, it would make keep_awake_for_step return early and never list the object again.
            object->_awake_for_step = false;
        }
        _objects.clear();
    }
    _awake_plain.clear();
    // The tags and surface items point into the pooled names.
    da::TagSet::unregister_tags("CollisionGroup");
    if (da::Enum::is_registered("CollisionSurface"))
        da::Enum::unregister_items("CollisionSurface");
    _surfaces.clear();
    _names.release_region();

    gContactAddedCallback = nullptr;
    // The world lets go of the drawer before the drawer is deleted, so the world's own teardown
    // holds no dangling pointer to it.
    _bt->world->setDebugDrawer(nullptr);
    delete _debug_drawer;
    _debug_drawer = nullptr;
    // The world goes first because its destructor still uses the broadphase and the dispatcher to
    // clean up proxies and pairs. The configuration goes last because it owns the memory pools the
    // dispatcher allocates from.
    delete _bt->world;
    delete _bt->solver;
    delete _bt->ghost_pair_callback;
    delete _bt->broadphase;
    delete _bt->dispatcher;
    delete _bt->configuration;
    delete _bt;
    // From here is_started is false and the update and queries return at once; a later start
    // builds everything anew.
    _bt = nullptr;
    return true;
}

// Does not look for duplicates, while detach erases a single entry, so an object must be attached
// only once.
void World::attach(CollisionObject* object)
{
    _objects.push_back(object);
}

void World::detach(CollisionObject* object)
{
    if (CollisionObject** found = _objects.find(object))
        _objects.erase(found);
    // The flag spares a search of the awake list for objects that are not in it. A listed object
    // must come out, or the next step would follow a pointer to an object that may be gone.
    if (object->_awake_for_step) {
        if (CollisionObject** found = _awake_plain.find(object))
            _awake_plain.erase(found);
        object->_awake_for_step = false;
    }
}

// Only puts the object on the list; it does not change Bullet's activation state. The flag keeps
// entries unique: an object moved three times between two steps is listed once.
void World::keep_awake_for_step(CollisionObject* object)
{
    if (object->_awake_for_step)
        return;
    object->_awake_for_step = true;
    _awake_plain.push_back(object, 64);
}

void World::put_plain_objects_to_sleep()
{
    // Each flag is cleared even when the object has no Bullet counterpart or is in another state,
    // because the whole list is emptied afterwards and flag and list must match.
    for (CollisionObject* object : _awake_plain) {
        object->_awake_for_step = false;
        btCollisionObject* o = object->_bt_object;
        // Bullet keeps a disabled deactivation or simulation as it is.
        if (o != nullptr && (o->getActivationState() == ACTIVE_TAG || o->getActivationState() == WANTS_DEACTIVATION))
            o->setActivationState(ISLAND_SLEEPING);
    }
    _awake_plain.clear();
}

namespace {

// v * s as Bullet's vector, written with one 16-byte store where SSE is at hand: built from
// three scalar stores, the 16-byte copies Bullet makes of it would wait on store forwarding. The
// three floats are read one by one: a caller has just stored them, maybe in two stores that one
// wider load would wait on.
inline btVector3 phys_scaled_bt(const Vector3& v, float s)
{
#if defined(__SSE2__)
    btVector3 out;
    // _mm_set_ps takes its arguments from the highest lane down, so x lands in the first float and
    // the unused fourth becomes 0. The unaligned store makes no demand on the address of the
    // result.
    _mm_storeu_ps(out.m_floats, _mm_mul_ps(_mm_set_ps(0.0f, v.z, v.y, v.x), _mm_set1_ps(s)));
    return out;
#else
    return to_bt(v) * s;
#endif
}

} // namespace

// Scales both ends to Bullet units and lets the callback write straight into result. Each accepted
// hit overwrites the one before, so the nearest remains; with no hit, result keeps what the caller
// had in it.
bool World::ray_test(const RayQuery& query, RayQueryResult& result)
{
    if (_bt == nullptr)
        return false;
    const float s = world_scale;
    const btVector3 from = phys_scaled_bt(query.from, s), to = phys_scaled_bt(query.to, s);
    ClosestRayCallback callback(from, to, query, result);
    _bt->world->rayTest(from, to, callback);
    stats::add(g_stats.raytests, 1, 1);
    return callback.hit;
}

bool World::convex_sweep(const CollisionObject& object, const SweepQuery& query, SweepResult& result)
{
    if (_bt == nullptr)
        return false;
    // Counted before the shape is checked, so a refused sweep adds to the statistic too.
    stats::add(g_stats.shapecasts, 1, 1);
    const btCollisionShape* shape = object.shape() ? object.shape()->bt_shape() : nullptr;
    // Needed before the static_cast below: Bullet sweeps only convex shapes, and a mesh or
    // compound cast to btConvexShape would be undefined behaviour. A missing shape or shape object
    // is refused in the same way.
    if (shape == nullptr || !shape->isConvex()) {
        if (core::report_assertion("shape->isConvex()", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return false;
    }
    // Gets the object itself, to be skipped as a hit, and the start position in engine units, from
    // which the callback measures how near each hit is.
    ClosestSweepCallback callback(object.bt_object(), query.group_mask, query.from.get_translation());
    btTransform from, to;
    to_bt_transform(query.from, from);
    to_bt_transform(query.to, to);
    _bt->world->convexSweepTest(static_cast<const btConvexShape*>(shape), from, to, callback, 0.0f);
    // The callback gathers the hit in its own fields, and they are copied only on success, so a
    // miss leaves the caller's result untouched.
    if (callback.hit_object == nullptr)
        return false;
    result.object = callback.hit_object;
    result.point = callback.point;
    result.normal = callback.normal;
    result.triangle = callback.triangle;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Query callbacks

ClosestRayCallback::ClosestRayCallback(const btVector3& from, const btVector3& to, const RayQuery& query,
                                       RayQueryResult& result)
    : btCollisionWorld::ClosestRayResultCallback(from, to), _query(query), _result(result)
{
    // All group bits are set, so an object's own mask cannot turn the ray away unless it is zero.
    // What remains is the query's mask against the object's group: a mask of 4 lets through
    // objects whose group has bit 4.
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = i32(query.group_mask);
}

// Bullet calls this for each candidate hit. Rejected hits return 1, which leaves the ray at full
// length; an accepted one returns its fraction, which shortens the search.
btScalar ClosestRayCallback::addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool normal_in_world_space)
{
    // The small tolerance lets a hit level with the current best replace it: with 0.5 stored,
    // 0.5000005 is still accepted. Written as a negated less-than, the test also rejects a NaN
    // fraction.
    if (!(ray_result.m_hitFraction < m_closestHitFraction + 1e-6f))
        return 1.0f;
    const btCollisionObject* object = ray_result.m_collisionObject;
    switch (object->getInternalType()) {
    case btCollisionObject::CO_COLLISION_OBJECT:
        if (!_query.has(RayQuery::HitCollisionObjects))
            return 1.0f;
        break;
    case btCollisionObject::CO_RIGID_BODY:
        if (!_query.has(RayQuery::HitRigidBodies))
            return 1.0f;
        break;
    case btCollisionObject::CO_GHOST_OBJECT:
        if (!_query.has(RayQuery::HitPhantoms))
            return 1.0f;
        break;
    // Object types without a flag of their own are accepted whatever the query's flags say.
    default: break;
    }
    // May be null for a Bullet object with no owner. Such a hit still counts when no kind is asked
    // for, so ray_test can return true with a null result.object.
    CollisionObject* owner = static_cast<CollisionObject*>(object->getUserPointer());
    if (_query.has(RayQuery::MatchKindA) && (owner == nullptr || owner->kind != _query.kind_a))
        return 1.0f;
    if (_query.has(RayQuery::MatchKindB) && (owner == nullptr || owner->kind != _query.kind_b))
        return 1.0f;

    m_closestHitFraction = ray_result.m_hitFraction;
    m_collisionObject = object;
    // Bullet says whether the normal is already in world space; if not, the object's rotation
    // turns it there.
    m_hitNormalWorld = normal_in_world_space ? ray_result.m_hitNormalLocal
                                             : object->getWorldTransform().getBasis() * ray_result.m_hitNormalLocal;
    m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, ray_result.m_hitFraction);

    const btCollisionShape* shape = object->getCollisionShape();
    _result.object = owner;
    // The ray's length only once something is hit: most rays meet nothing.
    _result.distance = ray_result.m_hitFraction * (m_rayToWorld - m_rayFromWorld).length() / world_scale;
    _result.normal = from_bt(m_hitNormalWorld);
    // For a compound shape Bullet puts the child's index in the triangle field, so compounds
    // report -1 and not a number that looks like a triangle.
    _result.triangle = ray_result.m_localShapeInfo && shape && !shape->isCompound()
                           ? ray_result.m_localShapeInfo->m_triangleIndex
                           : -1;
    hit = true;
    return ray_result.m_hitFraction;
}

ClosestSweepCallback::ClosestSweepCallback(const btCollisionObject* self, u32 group_mask, const Vector3& start)
    : _self(self), _inv_scale(1.0f / world_scale), _group_mask(group_mask), _start(start)
{
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = i32(group_mask);
}

// Nearness is the squared distance from the start position to the hit point, not Bullet's hit
// fraction. m_closestHitFraction is never lowered here, so Bullet goes on reporting hits at any
// fraction and this method does the choosing.
btScalar ClosestSweepCallback::addSingleResult(btCollisionWorld::LocalConvexResult& convex_result,
                                               bool normal_in_world_space)
{
    const btCollisionObject* object = convex_result.m_hitCollisionObject;
    // Despite the field's name, Bullet gives a sweep's hit point in world space, so only the scale
    // has to be undone.
    const Vector3 hit_point = from_bt(convex_result.m_hitPointLocal) * _inv_scale;
    const float d_sq = (hit_point - _start).length_sq();
    CollisionObject* owner = static_cast<CollisionObject*>(object->getUserPointer());
    // Unlike the ray callback, this one drops hits without an owner, which lets convex_sweep use a
    // null hit_object to mean no hit. On equal distances the first hit stays, and a NaN distance
    // is rejected.
    if (object == _self || owner == nullptr || (owner->group() & _group_mask) == 0 || !(d_sq < _best_sq))
        return 1e10f;
    hit_object = owner;
    point = hit_point;
    normal = from_bt(normal_in_world_space ? convex_result.m_hitNormalLocal
                                           : object->getWorldTransform().getBasis() * convex_result.m_hitNormalLocal);
    triangle = convex_result.m_localShapeInfo ? convex_result.m_localShapeInfo->m_triangleIndex : -1;
    // Stored squared, as d_sq is, which avoids a square root: a hit 3 units away (9) replaces one
    // at 5 units (25).
    _best_sq = d_sq;
    return 1.0f;
}

} // namespace tarnel::phys
