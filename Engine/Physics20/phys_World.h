// The physics world: the engine module "PhysWorld", owner of the one Bullet dynamics world, its
// configuration (world scale, collision groups, surfaces, step values), the per-update step with
// the phantom and rigid-body passes around it, the debug drawing, the physics resource classes and
// the closest-hit ray and convex-sweep queries.
//
// Contract: phys::world() constructs the single world on first use; the module manager starts it
// (initialize -> start) and stops it (uninitialize -> stop). Collision objects and bodies exist
// only between the two; stop takes any still alive out of Bullet and logs them. Bullet allocates
// from the allocator "PhysMem". Bad configuration values are refused with a warning and the old
// value stays. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Lasting.h"
#include "Core/mem/StringPool.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Core/app/g_Module.h"

class btDiscreteDynamicsWorld;

namespace tarnel::phys {

class CollisionObject;
class DebugDrawer;
struct BulletParts;

// Engine units times world_scale give Bullet units (1.0 until configured).
extern float world_scale;

struct SurfaceInfo {
    const char* name = nullptr;
    u32 dbg_color = 0;
};

struct RayQuery {
    enum Flag : u8 {
        HitPhantoms = 0x01,
        HitCollisionObjects = 0x02,
        HitRigidBodies = 0x04,
        MatchKindA = 0x08,
        MatchKindB = 0x10,
    };
    // Each end starts a 16-byte half of the query: a caller's stores of one end and the
    // world's loads of it then meet in whole (a load across two stores waits for both to retire).
    Vector3 from;
    u32 group_mask = 0xFFFFFFFFu; // objects whose group shares a bit with it
    Vector3 to;
    u32 kind_a = 0;
    u32 kind_b = 0;
    u8 flags = HitCollisionObjects | HitRigidBodies;

    void set_group_mask(u32 mask) { group_mask = mask; }
    void set_flag(u8 flag, bool on) { flags = on ? u8(flags | flag) : u8(flags & ~flag); }
    bool has(u8 flag) const { return (flags & flag) != 0; }
};

struct RayQueryResult {
    CollisionObject* object = nullptr;
    float distance = 0.0f; // engine units from the start
    Vector3 normal;
    i32 triangle = -1;
};

struct SweepQuery {
    Matrix4 from;
    Matrix4 to;
    u32 group_mask = 0xFFFFFFFFu;
};

struct SweepResult {
    CollisionObject* object = nullptr;
    Vector3 point; // engine units
    Vector3 normal;
    i32 triangle = -1;
};

class World final : public Module {
public:
    World();
    ~World() override;

    const char* name() const override { return "PhysWorld"; }
    bool initialize(const da::Node* node) override { return start(node); }
    bool uninitialize() override { return stop(); }
    void configure(const da::Node* node) override;
    void update(float milliseconds) override;

    bool start(const da::Node* node);
    bool stop();
    bool is_started() const { return _bt != nullptr; }
    // A run of the game begins (a mission, a test stage's run): the time carried toward the next
    // fixed step goes back to none and the solver to its first seed (and an empty broadphase to its
    // first layout), so that the run steps as it would first thing after start, however long the
    // world ran before it.
    void begin_run();

    // Closest hit; the result is written only when something was hit.
    bool ray_test(const RayQuery& query, RayQueryResult& result);
    // Closest hit of the object's convex shape moved between the two transforms, never the object
    // itself; false (reported) for a shape that is not convex.
    bool convex_sweep(const CollisionObject& object, const SweepQuery& query, SweepResult& result);

    void set_debug_draw(bool on) { _draw_clip_mesh = on; }
    void set_debug_draw_contacts(bool on) { _draw_world = on; }
    // With the wireframe flag on, Bullet draws every collision object through the debug drawer,
    // whose lines go out as one batch with view-projection x view (phys_DebugDraw.h).
    void draw_debug(const Matrix4& view, const Matrix4& view_projection, u32 list);
    DebugDrawer* debug_drawer() const { return _debug_drawer; }

    // The Bullet world, null while stopped.
    btDiscreteDynamicsWorld* dynamics_world() const;
    u32 max_substep_count() const { return _max_substep_count; }
    float fixed_time_step() const { return _fixed_time_step; }
    bool multipoint_enabled() const { return _multipoint_enabled; }
    u32 perturbation_count() const { return _perturbation_count; }
    u32 min_point_perturbation_threshold() const { return _min_point_perturbation_threshold; }
    const Array<SurfaceInfo>& surfaces() const { return _surfaces; }

    // Live collision objects, kept so that stop can take them out of Bullet.
    void attach(CollisionObject* object);
    void detach(CollisionObject* object);
    // A plain object awake until the next simulation step, after which it sleeps again (below).
    void keep_awake_for_step(CollisionObject* object);

private:
    BulletParts* _bt = nullptr;
    DebugDrawer* _debug_drawer = nullptr;
    static constexpr u32 MaxSubsteps = 100;
    static constexpr f32 MinFixedStep = 0.001f;
    static constexpr f32 MaxFixedStep = 0.1f;
    static constexpr u32 DefaultSubsteps = 10;
    static constexpr f32 DefaultFixedStep = 1.0f / 60.0f;
    static constexpr u32 DefaultPerturbations = 4;
    u32 _max_substep_count = DefaultSubsteps;
    float _fixed_time_step = DefaultFixedStep;
    u32 _perturbation_count = DefaultPerturbations;
    u32 _min_point_perturbation_threshold = DefaultPerturbations;
    bool _multipoint_enabled = false;
    core::StringPool _names{1024};
    bool _draw_world = false;
    bool _draw_clip_mesh = true;
    Array<SurfaceInfo> _surfaces;
    Array<CollisionObject*> _objects;
    // Plain objects made, moved or woken since the last simulation step. Bullet keeps its static
    // bodies asleep and tests a pair only while one of the two is awake; a plain object is
    // static too, but Bullet leaves it awake, so every body resting on it would be tested on
    // every step. Each step's moves and wakes reach the step after them (the pairs, their
    // contacts and the object's broadphase bounds), then the object sleeps until the next:
    // no body behaves otherwise, and resting bodies cost nothing until something awake meets them.
    Array<CollisionObject*> _awake_plain;
    void put_plain_objects_to_sleep();
};

// The one world, made on first use and never destroyed; in line, as every query asks for it.
inline World* world()
{
    return &lasting<World>();
}

} // namespace tarnel::phys
