// The RigidBody part's post-step against raw Bullet on the same bodies: 1,000 entities, each with
// a dynamic RigidBody part (a falling sphere, far from the others) and two Debug parts, stepped
// 600 times by the physics world (every post_step writes its entity, whose set_xform fan-out
// reaches all three parts), against a bare btDiscreteDynamicsWorld stepping 1,000 spheres with
// the same step length and the same broadphase as the physics world's (an axis sweep over
// +-10,000 with room for 16,384 objects) doing by hand what the physics world and the part do
// for each body: the body's constant force (its fall: the world's gravity is not theirs) applied
// before the step, Bullet's damping and the part's per-update velocity factors after it, each
// with the values the engine's body of the same prototype has, and the body's transform written
// to a transform node of its own. The physics world, the entity system and the prototype are set
// up once per process, so the rows run under --benchmark_repetitions; each run spawns its
// entities at the start height again.
#include "BulletByHand.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 EntityCount = 1000;
constexpr int Steps = 600;
constexpr float StepMs = 1000.0f / 60.0f;

Vector3 place(u32 i)
{
    return Vector3(f32(i % 32) * 3.0f, 1000.0f, f32(i / 32) * 3.0f);
}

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
        // The values the prototype's body has, for the by-hand row.
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName("ball"), Matrix4());
        game::Handle part = game::InvalidHandle;
        game::FindPartByClass(&part, h, ShortName("RigidBody"));
        const game::RigidBodyPart* rb = ok ? game::RigidBodyPartClass::resolve(part) : nullptr;
        const phys::RigidBody* body = rb != nullptr ? rb->rigid_body() : nullptr;
        ok = ok && body != nullptr;
        if (ok) {
            force = body->constant_force();
            linear_damping = body->bt_body()->getLinearDamping();
            angular_damping = body->bt_body()->getAngularDamping();
            linear_factor = body->linear_factor();
            angular_factor = body->angular_factor();
            mass = body->mass();
        }
        game::KillEntity(h);
        game::UpdateEntities(0.0f);
    }

    Vector3 force;
    float linear_damping = 0.0f, angular_damping = 0.0f, linear_factor = 1.0f, angular_factor = 1.0f, mass = 1.0f;
};

EntityWorld& entity_world()
{
    static EntityWorld w;
    return w;
}

void BM_RigidBodyParts(benchmark::State& state)
{
    const EntityWorld& w = entity_world();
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

// A body of the by-hand row with what the physics world keeps for it.
struct HandBody {
    btRigidBody* body;
    btVector3 force;
    float linear_factor;
    float angular_factor;
    viz3::Node3D* node;
};

void BM_RawBullet(benchmark::State& state)
{
    const EntityWorld& w = entity_world();
    if (!w.ok) {
        state.SkipWithError("prototype refused");
        return;
    }
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btAxisSweep3 broadphase(btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000), 16384, nullptr, false);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -10, 0));
    btSphereShape sphere(0.5f);
    btVector3 inertia;
    sphere.calculateLocalInertia(w.mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // The nodes live to the end of the process, as entity nodes do; made once.
    static std::vector<viz3::Node3D*> nodes;
    while (nodes.size() < EntityCount)
        nodes.push_back(game::node::create());
    std::vector<HandBody> hand;
    for (u32 i = 0; i < EntityCount; ++i) {
        const Vector3 p = place(i);
        states.push_back(
            std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
        bodies.push_back(std::make_unique<btRigidBody>(w.mass, states.back().get(), &sphere, inertia));
        btRigidBody* b = bodies.back().get();
        world.addRigidBody(b);
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(btVector3(0, 0, 0));
        b->setDamping(w.linear_damping, w.angular_damping);
        hand.push_back(
            HandBody{b, btVector3(w.force.x, w.force.y, w.force.z), w.linear_factor, w.angular_factor, nodes[i]});
    }
    const float dt = StepMs / 1000.0f;
    for (auto _ : state)
        for (int s = 0; s < Steps; ++s) {
            for (const HandBody& h : hand)
                h.body->applyCentralForce(h.force * phys::world_scale);
            world.stepSimulation(dt, 1, dt);
            for (const HandBody& h : hand)
                damp_by_hand(h.body, h.linear_factor, h.angular_factor, dt);
            for (const HandBody& h : hand) {
                const btTransform& t = h.body->getWorldTransform();
                const btMatrix3x3& r = t.getBasis();
                const btVector3 o = t.getOrigin() / phys::world_scale;
                Matrix4 m;
                for (int row = 0; row < 3; ++row)
                    for (int c = 0; c < 3; ++c)
                        m.m[4 * row + c] = r[row][c];
                m.m[3] = o.x();
                m.m[7] = o.y();
                m.m[11] = o.z();
                game::node::set_xform(h.node, m);
            }
        }
    state.SetItemsProcessed(state.iterations() * Steps * EntityCount);
    for (auto& b : bodies)
        world.removeRigidBody(b.get());
}
BENCHMARK(BM_RawBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
