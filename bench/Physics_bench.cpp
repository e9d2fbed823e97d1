// The physics world's update and ray test against Bullet called directly on the same scene:
// 500 dynamic boxes over a static ground. The update is measured apart in its two regimes: the
// boxes falling and piling up (the first 120 steps from the placement, a new scene for every
// iteration, its set-up untimed) and the settled pile (one step per iteration after 600 untimed
// steps), so that neither side's figure depends on how many iterations it ran.
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr int BoxCount = 500;
constexpr int RayCount = 10000;
// The engine's update takes this in milliseconds; the Bullet calls below multiply it by 0.001,
// since stepSimulation wants seconds.
constexpr float StepMs = 1000.0f / 60.0f;

// Lays the boxes out as a wall one box deep: 25 columns 1.5 apart and 20 rows 1.2 apart, all at z
// = 0. Box 30 is column 5, row 1, so it starts at (-10.5, 2.2, 0). The boxes have sides of 1, so
// they start with gaps of 0.5 sideways and 0.2 upwards and none overlap. Both scenes place their
// boxes through this function, which keeps them comparable.
btVector3 box_position(int i)
{
    return btVector3(float(i % 25) * 1.5f - 18.0f, 1.0f + float(i / 25) * 1.2f, 0.0f);
}

// The scene through the engine.
struct EngineScene {
    phys::CollisionShape* ground_shape = nullptr;
    phys::CollisionShape* box_shape = nullptr;
    phys::CollisionObject* ground = nullptr;
    std::vector<phys::RigidBody*> boxes;

    EngineScene()
    {
        phys::world()->start(nullptr);
        ground_shape = phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(50, 0.5f, 50));
        box_shape = phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(0.5f, 0.5f, 0.5f));
        ground = phys::CollisionObject::create(ground_shape, 0, 0);
        // The half height is 0.5, so this puts the ground's top face at y = 0, half a unit below
        // the lowest row of boxes.
        ground->set_position(0, -0.5f, 0);
        for (int i = 0; i < BoxCount; ++i) {
            phys::RigidBody* body = phys::RigidBody::create(box_shape, phys::RigidBody::bodyDynamic, 0, 0);
            const btVector3 p = box_position(i);
            body->set_position(p.x(), p.y(), p.z());
            boxes.push_back(body);
        }
    }
    // Objects go before the shapes they were created with, and the world stops last. The world is
    // shared, so one scene must be gone before the next is built.
    ~EngineScene()
    {
        for (phys::RigidBody* body : boxes)
            phys::CollisionObject::destroy(body);
        phys::CollisionObject::destroy(ground);
        delete box_shape;
        delete ground_shape;
        phys::world()->stop();
    }
};

// The same scene in a Bullet world built by hand, with Bullet's own gravity.
struct RawScene {
    // The order of these members matters: the dispatcher points to the configuration and the world
    // to all four objects above it, so they must be built first and, by reverse destruction,
    // outlive the world.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    // The last argument caps the broadphase's handles; this scene needs 501, for the boxes and the
    // ground.
    btAxisSweep3 broadphase{btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000), 16384};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape ground_shape{btVector3(50, 0.5f, 50)};
    btBoxShape box_shape{btVector3(0.5f, 0.5f, 0.5f)};
    btCollisionObject ground;
    std::vector<btDefaultMotionState*> states;
    std::vector<btRigidBody*> boxes;

    RawScene()
    {
        world.setGravity(btVector3(0, -10, 0));
        ground.setCollisionShape(&ground_shape);
        // Set before the ground is added, because adding it computes its broadphase bounds from
        // the transform.
        ground.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        world.addCollisionObject(&ground);
        btVector3 inertia(0, 0, 0);
        // Mass 1 and sides of 1 give 1/6 about each axis. One result serves all the boxes, which
        // share shape and mass; left at zero, it would keep them from rotating.
        box_shape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < BoxCount; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(box_position(i));
            states.push_back(new btDefaultMotionState(t));
            boxes.push_back(new btRigidBody(1.0f, states.back(), &box_shape, inertia));
            world.addRigidBody(boxes.back());
        }
    }
    ~RawScene()
    {
        // The world keeps plain pointers, so each body leaves it before being deleted, and its
        // motion state goes after the body that uses it.
        for (size_t i = 0; i < boxes.size(); ++i) {
            world.removeRigidBody(boxes[i]);
            delete boxes[i];
            delete states[i];
        }
        world.removeCollisionObject(&ground);
    }
};

constexpr int FallSteps = 120;
constexpr int SettleSteps = 600;

void PhysWorld_update_500_boxes_falling(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<EngineScene>();
        state.ResumeTiming();
        for (int s = 0; s < FallSteps; ++s)
            phys::world()->update(StepMs);
        state.PauseTiming();
        // Destroys the scene while the clock is stopped; left to the end of the scope, the
        // teardown would run after ResumeTiming and be counted.
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * FallSteps);
}
BENCHMARK(PhysWorld_update_500_boxes_falling)->Unit(benchmark::kMillisecond);

void Bullet_stepSimulation_500_boxes_falling(benchmark::State& state)
{
    EngineScene engine; // Bullet's allocation hooks go in with the engine world
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<RawScene>();
        state.ResumeTiming();
        // Each call passes about 0.016667 s, the same as the fixed step in the third argument, so
        // it amounts to one substep; Bullet carries any rounding remainder into the next call.
        for (int s = 0; s < FallSteps; ++s)
            scene->world.stepSimulation(StepMs * 0.001f, 10, 1.0f / 60.0f);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * FallSteps);
}
BENCHMARK(Bullet_stepSimulation_500_boxes_falling)->Unit(benchmark::kMillisecond);

void PhysWorld_update_500_boxes_settled(benchmark::State& state)
{
    EngineScene scene;
    for (int s = 0; s < SettleSteps; ++s)
        phys::world()->update(StepMs);
    for (auto _ : state)
        phys::world()->update(StepMs);
}
BENCHMARK(PhysWorld_update_500_boxes_settled)->Unit(benchmark::kMicrosecond);

void Bullet_stepSimulation_500_boxes_settled(benchmark::State& state)
{
    // Declared before the Bullet scene, so the engine world starts before that scene allocates and
    // stops only after it has been freed.
    EngineScene engine;
    RawScene scene;
    for (int s = 0; s < SettleSteps; ++s)
        scene.world.stepSimulation(StepMs * 0.001f, 10, 1.0f / 60.0f);
    for (auto _ : state)
        scene.world.stepSimulation(StepMs * 0.001f, 10, 1.0f / 60.0f);
}
BENCHMARK(Bullet_stepSimulation_500_boxes_settled)->Unit(benchmark::kMicrosecond);

// Vertical rays over the box field, spread so that some hit boxes and some only the ground.
btVector3 ray_start(int i)
{
    // Gives 1,000 distinct starts, x from -20 to 19.6 and z from -1 to 0.8, so 10,000 rays go
    // through them ten times. Ray 0 at (-20, 20, -1) passes outside the wall; ray 550 at (0, 20,
    // 0) comes down on a column of boxes.
    return btVector3(float(i % 100) * 0.4f - 20.0f, 20.0f, float(i / 100 % 10) * 0.2f - 1.0f);
}

void PhysWorld_ray_test_10000(benchmark::State& state)
{
    EngineScene scene;
    // One step before timing, matched in the Bullet version so that both cast rays at boxes that
    // have moved equally little.
    phys::world()->update(StepMs);
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < RayCount; ++i) {
            const btVector3 p = ray_start(i);
            phys::RayQuery query;
            query.from = Vector3(p.x(), p.y(), p.z());
            // Ends below the ground's underside at y = -1, so a ray that misses the boxes still
            // crosses the ground.
            query.to = Vector3(p.x(), -5.0f, p.z());
            phys::RayQueryResult result;
            hits += phys::world()->ray_test(query, result) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(PhysWorld_ray_test_10000)->Unit(benchmark::kMillisecond);

void Bullet_rayTest_10000(benchmark::State& state)
{
    EngineScene engine;
    RawScene scene;
    scene.world.stepSimulation(StepMs * 0.001f, 10, 1.0f / 60.0f);
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < RayCount; ++i) {
            const btVector3 from = ray_start(i), to(from.x(), -5.0f, from.z());
            // Made anew for each ray because it remembers the closest hit so far; a reused one
            // would report an earlier ray's hit.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            scene.world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    // Using the count keeps the compiler from discarding the work that produced it.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(Bullet_rayTest_10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
