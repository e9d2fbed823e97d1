// The phantom pass (a contact test per phantom against the world) against the obvious
// alternative on the same scene: each ghost's own overlapping-pair cache, kept by the broadphase,
// as the candidates of one contact test per pair. 50 phantoms among 500 objects; both passes
// count the touching points they find.
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_World.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tarnel;

namespace {

constexpr int ObjectCount = 500;
constexpr int PhantomCount = 50;

struct PhantomScene {
    phys::CollisionShape* body_shape = nullptr;
    phys::CollisionShape* phantom_shape = nullptr;
    std::vector<phys::CollisionObject*> objects;
    std::vector<phys::Phantom*> phantoms;

    PhantomScene()
    {
        phys::world()->start(nullptr);
        body_shape = phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(0.5f, 0.5f, 0.5f));
        phantom_shape = phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(2, 2, 2));
        // A 10 x 10 x 5 grid, 1.5 apart.
        for (int i = 0; i < ObjectCount; ++i) {
            phys::CollisionObject* o = phys::CollisionObject::create(body_shape, 1, 1);
            o->set_position(float(i % 10) * 1.5f, float(i / 100) * 1.5f, float((i / 10) % 10) * 1.5f);
            objects.push_back(o);
        }
        for (int i = 0; i < PhantomCount; ++i) {
            phys::Phantom* p = phys::Phantom::create(phantom_shape, 0.0f);
            p->set_filter(1, 1);
            p->set_position(float((i * 7) % 10) * 1.5f, float(i % 5) * 1.5f, float((i * 3) % 10) * 1.5f);
            phantoms.push_back(p);
        }
        // Into the pass, and the broadphase pairs (the ghosts' caches) made.
        phys::world()->update(16);
        phys::world()->update(16);
    }
    ~PhantomScene()
    {
        for (phys::Phantom* p : phantoms)
            phys::Phantom::release(p);
        phys::world()->update(16);
        for (phys::CollisionObject* o : objects)
            phys::CollisionObject::destroy(o);
        delete phantom_shape;
        delete body_shape;
        phys::world()->stop();
    }

    u32 engine_pass()
    {
        phys::Phantom::calc_all();
        u32 points = 0;
        for (phys::Phantom* p : phantoms)
            for (u32 i = 0; i < phys::Phantom::overlap_count(p); ++i)
                points += p->overlap(i).count;
        return points;
    }

    // The candidates from each ghost's own pair cache instead of a broadphase query: one contact
    // test per cached pair.
    u32 pair_cache_pass()
    {
        btDiscreteDynamicsWorld* w = phys::world()->dynamics_world();
        PointCounter counter;
        for (phys::Phantom* p : phantoms) {
            auto* ghost = static_cast<btPairCachingGhostObject*>(p->bt_object());
            const btBroadphasePairArray& pairs = ghost->getOverlappingPairCache()->getOverlappingPairArray();
            for (int i = 0; i < pairs.size(); ++i) {
                auto* a = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
                auto* b = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
                w->contactPairTest(ghost, a == ghost ? b : a, counter);
            }
        }
        return counter.points;
    }

    struct PointCounter final : btCollisionWorld::ContactResultCallback {
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override
        {
            ++points;
            return 1.0f;
        }
        u32 points = 0;
    };
};

PhantomScene& scene()
{
    static PhantomScene* s = new PhantomScene;
    return *s;
}

// One pass a iteration; the points of the last pass as a counter.
template <u32 (PhantomScene::*Pass)()>
void phantom_pass(benchmark::State& state)
{
    PhantomScene& s = scene();
    u32 points = 0;
    for (auto _ : state) {
        points = (s.*Pass)();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = points;
}

void BM_PhantomPass_ContactTest(benchmark::State& state)
{
    phantom_pass<&PhantomScene::engine_pass>(state);
}
BENCHMARK(BM_PhantomPass_ContactTest);

void BM_PhantomPass_GhostPairCache(benchmark::State& state)
{
    phantom_pass<&PhantomScene::pair_cache_pass>(state);
}
BENCHMARK(BM_PhantomPass_GhostPairCache);

} // namespace

BENCHMARK_MAIN();
