// One frame of the test scene with 250, 500, 1,000 or 2,000 crates (the rows' argument; update and
// draw through the render pipeline on Mesa's offscreen OpenGL device, llvmpipe) against the same
// frame with as many entities of the empty prototype, whose crates' parts are absent: the
// difference over the count is a crate's cost.
//
// The crates are the game's own prototype "crate" (StaticMesh + dynamic RigidBody on a convex
// hull), read from the build's config/entity/ with the build's packages, spawned on a 32 x 32 grid
// resting on the prototype "ground", a second layer on the first past 1,024, and settled before
// the measurement: 120 updates, then until Bullet has every crate asleep (the rows' counter
// "awake" says how many were at their end, "standing" how many crates stand). A spawn the engine
// refuses fails the row and the program (exit status 1). A frame
// is what the game runs: the game world's update (the part classes), the physics step, the visual
// world's update, then the pipeline's shadow, G-buffer, lighting, forward and post passes into a
// 1280 x 720 back buffer and the present. The update rows run the same frames without the draw;
// beside them, the crates' update by hand: each awake crate body's constant force (its fall:
// engine bodies are out of the world's gravity) applied, Bullet's world stepped as the physics
// world steps it (same step length, substeps and fixed step), each awake body's velocities scaled
// by its per-update damping factors and its transform written to its entity node, then the visual
// world's update: the same entity work without the game world's and the physics world's part walks.
// Each scene is spawned and settled once, when its first row starts; the rows obey
// --benchmark_min_time and the other command-line options.
#include "BulletByHand.h"
#include "SceneFrameEngine.h"

#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/v3_Node3D.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 MaxCrates = 2000;
constexpr u32 GridCrates = 32 * 32;

scene_frame::Engine& engine()
{
    static scene_frame::Engine e(MaxCrates + 1);
    return e;
}

// A spawn was refused in some row.
bool g_refused = false;

// The dynamic bodies Bullet has awake (all of them are the crates').
u32 awake_bodies()
{
    u32 awake = 0;
    btDiscreteDynamicsWorld* world = phys::world()->dynamics_world();
    for (int i = 0; world != nullptr && i < world->getNumCollisionObjects(); ++i) {
        const btCollisionObject* o = world->getCollisionObjectArray()[i];
        if (!o->isStaticOrKinematicObject() && o->isActive())
            ++awake;
    }
    return awake;
}

// The scene standing: count entities of one type on the grid and the ground under them, settled.
struct Scene {
    std::string type;
    u32 count = 0;
    u32 refused = 0;
    std::vector<game::Handle> entities;

    void kill()
    {
        for (game::Handle entity : entities)
            game::KillEntity(entity);
        entities.clear();
        type.clear();
        engine().frame(false);
    }

    void stand(const char* wanted, u32 wanted_count)
    {
        if (type == wanted && count == wanted_count)
            return;
        kill();
        refused = 0;
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName("ground"), Matrix4::make_translation(0.0f, -0.5f, 0.0f));
        entities.push_back(h);
        for (u32 i = 0; i < wanted_count; ++i) {
            const u32 at = i % GridCrates, layer = i / GridCrates;
            const f32 x = f32(at % 32) * 1.5f - 24.0f, z = f32(at / 32) * 1.5f - 12.0f;
            h = game::InvalidHandle;
            game::SpawnEntityAt(&h, ShortName(wanted), Matrix4::make_translation(x, 0.5f + f32(layer) * 1.05f, z));
            if (h == game::InvalidHandle)
                ++refused;
            else
                entities.push_back(h);
        }
        // Settled: the crates at rest and, as Bullet lets bodies at rest sleep after two seconds
        // of it, asleep (at most ten seconds).
        for (int i = 0; i < 600 && (i < 120 || awake_bodies() != 0); ++i)
            engine().frame(false);
        type = wanted;
        count = wanted_count;
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The scene of the row's count standing, or false with the row failed.
bool stand(benchmark::State& state, const char* type)
{
    if (!engine().started) {
        state.SkipWithError("no OpenGL 4.5 device, or the game's packages and prototypes are not in the build");
        return false;
    }
    scene().stand(type, u32(state.range(0)));
    if (scene().refused != 0) {
        g_refused = true;
        state.SkipWithError(("the engine refused " + std::to_string(scene().refused) + " of " +
                             std::to_string(state.range(0)) + " spawns")
                                .c_str());
        return false;
    }
    return true;
}

void run_scene(benchmark::State& state, const char* type, bool draw)
{
    if (!stand(state, type))
        return;
    scene_frame::Engine& e = engine();
    for (auto _ : state)
        e.frame(draw);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["awake"] = double(awake_bodies());
    state.counters["standing"] = double(scene().entities.size() - 1);
}

// Each crate's entity node and its Bullet body, for the update by hand.
struct HandCrate {
    viz3::Node3D* node;
    btRigidBody* body;
    btVector3 force;
    float linear_factor;
    float angular_factor;
};

std::vector<HandCrate> hand_crates()
{
    std::vector<HandCrate> crates;
    for (game::Handle entity : scene().entities) {
        viz3::Node3D* node = game::GetEntityNode(entity);
        for (u32 i = 0; node != nullptr && i < game::GetPartCount(entity); ++i) {
            game::Handle part = game::InvalidHandle;
            game::GetPartByIndex(&part, entity, i);
            if (game::handle_type(part) != game::RigidBodyPart::TypeCode)
                continue;
            const game::RigidBodyPart* rb = game::RigidBodyPartClass::resolve(part);
            phys::RigidBody* body = rb != nullptr ? rb->rigid_body() : nullptr;
            if (body != nullptr && body->body_type() == phys::RigidBody::bodyDynamic)
                crates.push_back(HandCrate{node, body->bt_body(), phys::to_bt(body->constant_force()),
                                           body->linear_factor(), body->angular_factor()});
        }
    }
    return crates;
}

void BM_SceneUpdateCratesByHand(benchmark::State& state)
{
    if (!stand(state, "crate"))
        return;
    const std::vector<HandCrate> crates = hand_crates();
    if (crates.size() != u64(state.range(0))) {
        state.SkipWithError("not every crate has a dynamic body");
        return;
    }
    phys::World& physics = *phys::world();
    btDiscreteDynamicsWorld* world = physics.dynamics_world();
    const float dt = scene_frame::FrameMs * 0.001f;
    for (auto _ : state) {
        // A sleeping body is left as it is (Bullet solves none of it): the resting scene's
        // crates are all asleep, so none of them is forced, damped or written.
        for (const HandCrate& c : crates)
            if (c.body->isActive())
                c.body->applyCentralForce(c.force * phys::world_scale);
        world->stepSimulation(dt, int(physics.max_substep_count()), physics.fixed_time_step());
        for (const HandCrate& c : crates)
            if (c.body->isActive()) {
                damp_by_hand(c.body, c.linear_factor, c.angular_factor, dt);
                c.node->set_local_xform(phys::from_bt_transform(c.body->getWorldTransform()));
            }
        viz3::VisualWorld3D::instance().update(scene_frame::FrameMs);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SceneFrameCrates(benchmark::State& state) { run_scene(state, "crate", true); }
void BM_SceneFrameEmptyEntities(benchmark::State& state) { run_scene(state, "__Empty", true); }
// The update alone (game world, physics, visual world), to split the frame's cost.
void BM_SceneUpdateCrates(benchmark::State& state) { run_scene(state, "crate", false); }
void BM_SceneUpdateEmptyEntities(benchmark::State& state) { run_scene(state, "__Empty", false); }

} // namespace

// Each count's crates first, then its empty entities: each scene stands once for its rows.
void crate_counts(benchmark::internal::Benchmark* b)
{
    b->Arg(250)->Arg(500)->Arg(1000)->Arg(MaxCrates)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SceneFrameCrates)->Apply(crate_counts);
BENCHMARK(BM_SceneUpdateCrates)->Apply(crate_counts);
BENCHMARK(BM_SceneUpdateCratesByHand)->Apply(crate_counts);
BENCHMARK(BM_SceneFrameEmptyEntities)->Apply(crate_counts);
BENCHMARK(BM_SceneUpdateEmptyEntities)->Apply(crate_counts);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_refused ? 1 : 0;
}
