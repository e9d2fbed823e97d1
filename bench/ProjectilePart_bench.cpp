// The Projectile part's frame against the bare ray tests it makes: 1,000 entities, each with one
// Projectile part (no shape, so a ray per frame, no homing, no curve), flown for 600 entity
// updates of 1/60 s through a world of 64 static boxes that no ray meets, against the same frame
// by hand: each projectile's transform moved along its heading and written to a node of its own
// (as the part moves its entity), then the same 1,000 Bullet closest-hit rays (half a length
// behind the old position to half a length ahead of the new one) on the same Bullet world, each
// end taken to Bullet's units by the world scale and each ray counted in the physics world's
// ray-test counter, as the engine must (the game reads the counter); a ray that meets nothing is
// followed by the look at the swept movers (none here) and the move is kept for the next
// update's, as the engine's shots are tested against the movers.
#include "Core/base/Array.h"
#include "Core/base/Stats.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/v3_Node3D.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 ProjectileCount = 1000;
constexpr int Frames = 600;
constexpr float FrameSeconds = 1.0f / 60.0f;
constexpr float Velocity = 10.0f;
constexpr float Length = 0.5f;

Vector3 start_of(u32 i)
{
    return Vector3(f32(i % 32) * 2.0f, 10.0f, f32(i / 32) * 2.0f);
}

const char* const Prototype = "entity\n{\n type:s = \"bolt\"\n part\n {\n  type:s = \"Projectile\"\n"
                              "  length = 0.5\n  movement\n  {\n   velocity = 10\n  }\n }\n}\n";

// The world both sides test against: static boxes below every ray's path.
struct Scenery {
    std::unique_ptr<phys::CollisionShape> shape;
    std::vector<phys::CollisionObject*> boxes;

    Scenery()
    {
        phys::world()->start(nullptr);
        shape.reset(phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 1, 1)));
        for (u32 i = 0; i < 64; ++i) {
            phys::CollisionObject* o = phys::CollisionObject::create(shape.get(), 0, 0);
            o->set_world_xform(Matrix4::make_translation(f32(i % 8) * 8.0f, 0.0f, f32(i / 8) * 40.0f));
            boxes.push_back(o);
        }
        phys::world()->update(FrameSeconds * 1000.0f); // the broadphase takes the boxes in
    }
    ~Scenery()
    {
        for (phys::CollisionObject* o : boxes)
            phys::CollisionObject::destroy(o);
        phys::world()->stop();
    }
};

void BM_ProjectileParts(benchmark::State& state)
{
    Scenery scenery;
    game::ProvideFrameworkPartClasses();
    game::ProvideColliderAndProjectilePartClasses();
    game::StartEntitySystem(nullptr);
    // Prototypes stay registered: a repetition finds the first one's.
    static bool registered = false;
    if (!registered) {
        da::Tree tree;
        io::MemInputStream in(Prototype, u32(std::char_traits<char>::length(Prototype)));
        if (!da::parse_stream(&in, tree) || !game::RegisterPrototype(tree.root()->child(0))) {
            state.SkipWithError("prototype refused");
            return;
        }
        registered = true;
    }
    std::vector<game::Handle> bolts;
    for (u32 i = 0; i < ProjectileCount; ++i) {
        const Vector3 p = start_of(i);
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName("bolt"), Matrix4::make_translation(p.x, p.y, p.z));
        bolts.push_back(h);
    }
    for (auto _ : state)
        for (int f = 0; f < Frames; ++f)
            game::UpdateEntities(FrameSeconds);
    u32 alive = 0;
    for (game::Handle h : bolts)
        alive += game::IsEntityAlive(h) ? 1 : 0;
    if (alive != ProjectileCount)
        state.SkipWithError("a ray met something");
    state.SetItemsProcessed(state.iterations() * Frames * ProjectileCount);
    for (game::Handle h : bolts)
        game::KillEntity(h);
    game::UpdateEntities(0.0f);
}
BENCHMARK(BM_ProjectileParts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletRays(benchmark::State& state)
{
    Scenery scenery;
    btDiscreteDynamicsWorld* world = phys::world()->dynamics_world();
    const btScalar scale = phys::world_scale;
    Array<u32> counters;
    stats::find("phys'raytest-count", -1, &counters);
    if (counters.count() == 0) {
        state.SkipWithError("no ray-test counter");
        return;
    }
    const u32 raytests = counters[0];
    std::vector<btVector3> at;
    for (u32 i = 0; i < ProjectileCount; ++i) {
        const Vector3 p = start_of(i);
        at.emplace_back(p.x, p.y, p.z);
    }
    std::vector<viz3::Node3D*> nodes;
    std::vector<Matrix4> xforms;
    struct KeptMove {
        btVector3 from;
        u32 pass = 0;
    };
    std::vector<KeptMove> kept(ProjectileCount);
    u32 mover_tests = 0;
    for (u32 i = 0; i < ProjectileCount; ++i) {
        const Vector3 p = start_of(i);
        nodes.push_back(game::node::create());
        xforms.push_back(Matrix4::make_translation(p.x, p.y, p.z));
    }
    const btVector3 step(0.0f, 0.0f, Velocity * FrameSeconds);
    const btVector3 half(0.0f, 0.0f, Length * 0.5f);
    u32 hits = 0;
    for (auto _ : state)
        for (int f = 0; f < Frames; ++f)
            for (u32 i = 0; i < ProjectileCount; ++i) {
                btVector3& p = at[i];
                const btVector3 from = p - half;
                p += step;
                Matrix4& m = xforms[i];
                const Vector3 moved = m.get_translation() + m.get_axis_z() * (Velocity * FrameSeconds);
                m.set_translation(moved);
                game::node::set_xform(nodes[i], m);
                const btVector3 to = p + half;
                btCollisionWorld::ClosestRayResultCallback cb(from * scale, to * scale);
                world->rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
                stats::add(raytests, 1, 1);
                if (cb.hasHit()) {
                    ++hits;
                    continue;
                }
                u32 pass = 0;
                mover_tests += phys::Phantom::swept_count(pass);
                kept[i] = KeptMove{from, pass};
            }
    for (viz3::Node3D* n : nodes)
        delete n;
    if (hits != 0 || mover_tests != 0)
        state.SkipWithError("a ray met something, or a mover is swept");
    state.SetItemsProcessed(state.iterations() * Frames * ProjectileCount);
}
BENCHMARK(BM_BulletRays)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
