// The RigidBody part's post-step against raw Bullet on the same bodies: 1,000 entities, each with
// a dynamic RigidBody part (a falling sphere, far from the others) and two Debug parts, stepped
// 600 times by the physics world (every post_step writes its entity, whose set_xform fan-out
// reaches all three parts), against a bare btDiscreteDynamicsWorld stepping 1,000 spheres with
// the same step length and the same broadphase as the physics world's (an axis sweep over
// +-10,000 with room for 16,384 objects). The physics world, the entity system and the
// prototype are set up once per process, so the rows run under --benchmark_repetitions; each
// run spawns its entities at the start height again.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPart_RigidBody.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_World.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 EntityCount = 1000;
constexpr int Steps = 600;
constexpr float StepMs = 1000.0f / 60.0f;

Vector3 place(u32 i) { return Vector3(f32(i % 32) * 3.0f, 1000.0f, f32(i / 32) * 3.0f); }

const char* const Prototype = "entity\n{\n type:s = \"ball\"\n part\n {\n  type:s = \"RigidBody\"\n }\n"
                              " part\n {\n  type:s = \"Debug\"\n }\n part\n {\n  type:s = \"Debug\"\n }\n}\n";

// The physics world and the entity system with the prototype, set up on first use.
struct EntityWorld {
    bool ok = false;

    EntityWorld()
    {
        phys::world()->start(nullptr);
        game::ProvideFrameworkPartClasses();
        game::ProvidePhysicalPartClasses();
        game::StartEntitySystem(nullptr);
        da::Tree tree;
        io::MemInputStream in(Prototype, u32(std::char_traits<char>::length(Prototype)));
        ok = da::parse_stream(&in, tree) && game::RegisterPrototype(tree.root()->child(0));
    }
};

void BM_RigidBodyParts(benchmark::State& state)
{
    static EntityWorld w;
    if (!w.ok) {
        state.SkipWithError("prototype refused");
        return;
    }
    std::vector<game::Handle> entities;
    for (u32 i = 0; i < EntityCount; ++i) {
        const Vector3 p = place(i);
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName("ball"), Matrix4::make_translation(p.x, p.y, p.z));
        entities.push_back(h);
    }
    for (auto _ : state)
        for (int s = 0; s < Steps; ++s)
            phys::world()->update(StepMs);
    state.SetItemsProcessed(state.iterations() * Steps * EntityCount);
    for (game::Handle h : entities)
        game::KillEntity(h);
    game::UpdateEntities(0.0f);
}
BENCHMARK(BM_RigidBodyParts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawBullet(benchmark::State& state)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btAxisSweep3 broadphase(btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000), 16384, nullptr, false);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -10, 0));
    btSphereShape sphere(0.5f);
    btVector3 inertia;
    sphere.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (u32 i = 0; i < EntityCount; ++i) {
        const Vector3 p = place(i);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
        bodies.push_back(std::make_unique<btRigidBody>(1.0f, states.back().get(), &sphere, inertia));
        world.addRigidBody(bodies.back().get());
    }
    for (auto _ : state)
        for (int s = 0; s < Steps; ++s)
            world.stepSimulation(StepMs / 1000.0f, 1, StepMs / 1000.0f);
    state.SetItemsProcessed(state.iterations() * Steps * EntityCount);
    for (auto& b : bodies)
        world.removeRigidBody(b.get());
}
BENCHMARK(BM_RawBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
