// The entity proximity queries against the obvious alternatives on the same data:
// FindEntitiesInRadius over 1,000 entities (tree built once, then queried) against a linear scan
// of the same positions that keeps the 32 nearest; frames of moves and queries (a tenth or all of
// the entities moved by SetEntityPosition, then one or eight queries) against the same moves
// followed by the linear scan reading each entity's position from its node, as a scan after the
// moves must; and 10,000 events posted on the world and
// dispatched to a listener by the world's update against a std::vector queue handed out as the
// world does it: swapped with a second vector before the first is handed out, the second emptied
// afterwards (both keep their blocks). The world's update first updates the 1,000 entities; the
// vector side makes the same UpdateEntities call, so both rows hold the same entity work.
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PointTree.h"
#include "Engine/Game/g_World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 EntityCount = 1000;
constexpr u32 QueryCount = 64;
constexpr f32 Radius = 25.0f;

struct Scene {
    std::vector<game::Handle> handles;
    std::vector<Vector3> positions;
    std::vector<u32> tags;
    std::vector<Vector3> centres;
    u32 mask = 0;
};

f32 next_random(u32& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return f32(seed >> 8) / f32(1u << 24) * 200.0f - 100.0f;
}

// 1,000 entities in a 200-unit cube, every second one tagged.
Scene& scene()
{
    static Scene s = [] {
        Scene made;
        game::StartEntitySystem(nullptr);
        game::RegisterEntityTag("target");
        made.mask = game::ParseEntityTags("target");
        u32 seed = 7;
        for (u32 i = 0; i < EntityCount; ++i) {
            const Vector3 p(next_random(seed), next_random(seed), next_random(seed));
            game::Handle h = game::InvalidHandle;
            game::SpawnEntityAt(&h, ShortName("__Empty"), Matrix4::make_translation(p.x, p.y, p.z));
            if (i % 2 == 0)
                game::AddEntityTags(h, made.mask);
            made.handles.push_back(h);
            made.positions.push_back(p);
            made.tags.push_back(i % 2 == 0 ? made.mask : 0);
        }
        game::SetEntityPosition(made.handles[0], made.positions[0]);
        for (u32 i = 0; i < QueryCount; ++i)
            made.centres.emplace_back(next_random(seed), next_random(seed), next_random(seed));
        return made;
    }();
    return s;
}

void BM_FindEntitiesInRadius(benchmark::State& state)
{
    Scene& s = scene();
    Array<game::Handle> out;
    u64 found = 0;
    for (auto _ : state)
        for (const Vector3& c : s.centres)
            found += game::FindEntitiesInRadius(c, Radius, s.mask, out);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QueryCount);
}
BENCHMARK(BM_FindEntitiesInRadius);

// The 32 nearest of the positions the source gives, tagged ones kept, by a linear scan.
template <typename Position>
u64 linear_scan(Scene& s, const Vector3* centres, u32 centre_count, std::vector<std::pair<f32, u32>>& hits,
                std::vector<game::Handle>& out, Position&& position)
{
    u64 found = 0;
    for (u32 k = 0; k < centre_count; ++k) {
        const Vector3& c = centres[k];
        hits.clear();
        for (u32 i = 0; i < EntityCount; ++i) {
            const Vector3 p = position(i);
            const f32 dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
            const f32 d = dx * dx + dy * dy + dz * dz;
            if (d < Radius * Radius)
                hits.push_back({d, i});
        }
        const size_t keep = std::min<size_t>(hits.size(), 32);
        std::partial_sort(hits.begin(), hits.begin() + keep, hits.end());
        out.clear();
        for (size_t i = 0; i < keep; ++i)
            if (s.tags[hits[i].second] & s.mask)
                out.push_back(s.handles[hits[i].second]);
        found += out.size();
    }
    return found;
}

// The scan's buffers, kept across iterations, and each entity's node for the rows that read the
// positions from the nodes.
struct ScanScratch {
    std::vector<std::pair<f32, u32>> hits;
    std::vector<game::Handle> out;
    std::vector<viz3::Node3D*> nodes;

    explicit ScanScratch(const Scene& s)
    {
        hits.reserve(EntityCount);
        out.reserve(32);
        for (game::Handle h : s.handles)
            nodes.push_back(game::GetEntityNode(h));
    }
    // The queries at the centres, each entity's position read from its node.
    u64 live(Scene& s, const Vector3* centres, u32 count)
    {
        return linear_scan(s, centres, count, hits, out,
                           [this](u32 i) { return game::node::world_position(nodes[i]); });
    }
};

void BM_LinearScan(benchmark::State& state)
{
    Scene& s = scene();
    ScanScratch scan(s);
    u64 found = 0;
    for (auto _ : state)
        found +=
            linear_scan(s, s.centres.data(), QueryCount, scan.hits, scan.out, [&s](u32 i) { return s.positions[i]; });
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QueryCount);
}
BENCHMARK(BM_LinearScan);

// The scan after the moves: each entity's position read from its node for every query.
void BM_LinearScan_live_positions(benchmark::State& state)
{
    Scene& s = scene();
    ScanScratch scan(s);
    u64 found = 0;
    for (auto _ : state)
        found += scan.live(s, s.centres.data(), QueryCount);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QueryCount);
}
BENCHMARK(BM_LinearScan_live_positions);

// A frame's moves: `count` entities, the next ones in a ring, each put a step off its place or
// back onto it in turn, as both frame rows make them.
struct Mover {
    u32 next = 0;
    std::vector<u8> off = std::vector<u8>(EntityCount, 0);

    void move(Scene& s, u32 count)
    {
        for (u32 m = 0; m < count; ++m, next = next + 1 == EntityCount ? 0 : next + 1) {
            const Vector3& p = s.positions[next];
            off[next] ^= 1;
            const f32 d = off[next] ? 0.75f : 0.0f;
            game::SetEntityPosition(s.handles[next], Vector3(p.x + d, p.y - d, p.z + d));
        }
    }
    // Every entity back on its place, for the rows after.
    void restore(Scene& s)
    {
        for (u32 i = 0; i < EntityCount; ++i)
            if (off[i])
                game::SetEntityPosition(s.handles[i], s.positions[i]);
    }
};

// Frames of moves and queries: state.range(0) percent of the entities move, then state.range(1)
// queries (the next centres in turn).
void BM_FindEntitiesInRadius_moved(benchmark::State& state)
{
    Scene& s = scene();
    const u32 moving = u32(state.range(0)) * EntityCount / 100;
    const u32 queries = u32(state.range(1));
    Mover mover;
    Array<game::Handle> out;
    u64 found = 0;
    u32 centre = 0;
    for (auto _ : state) {
        mover.move(s, moving);
        for (u32 q = 0; q < queries; ++q, centre = (centre + 1) % QueryCount)
            found += game::FindEntitiesInRadius(s.centres[centre], Radius, s.mask, out);
    }
    mover.restore(s);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * queries);
}
BENCHMARK(BM_FindEntitiesInRadius_moved)->Args({10, 1})->Args({10, 8})->Args({100, 1})->Args({100, 8});

void BM_LinearScan_moved(benchmark::State& state)
{
    Scene& s = scene();
    const u32 moving = u32(state.range(0)) * EntityCount / 100;
    const u32 queries = u32(state.range(1));
    Mover mover;
    ScanScratch scan(s);
    u64 found = 0;
    u32 centre = 0;
    for (auto _ : state) {
        mover.move(s, moving);
        for (u32 q = 0; q < queries; ++q, centre = (centre + 1) % QueryCount)
            found += scan.live(s, &s.centres[centre], 1);
    }
    mover.restore(s);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * queries);
}
BENCHMARK(BM_LinearScan_moved)->Args({10, 1})->Args({10, 8})->Args({100, 1})->Args({100, 8});

constexpr u32 EventCount = 10000;

class CountingListener final : public game::EventListener {
public:
    void on_event(const game::Event& event) override { sum += event.get_int(key); }
    u32 key = core::hash_string("n");
    i64 sum = 0;
};

game::Event sample_event(i32 n)
{
    game::Event e("quarn.PlayerHitWall");
    e.set_int(core::hash_string("n"), "n", n);
    e.add_object_prop(core::hash_string("entity"), "entity", game::InvalidHandle);
    return e;
}

void BM_WorldPostAndDispatch(benchmark::State& state)
{
    scene();
    game::World& world = game::World::instance();
    CountingListener listener;
    world.add(&listener);
    const game::Event e = sample_event(1);
    for (auto _ : state) {
        for (u32 i = 0; i < EventCount; ++i)
            world.post_event(e);
        world.update(16.0f);
    }
    world.remove(&listener);
    benchmark::DoNotOptimize(listener.sum);
    state.SetItemsProcessed(state.iterations() * EventCount);
}
BENCHMARK(BM_WorldPostAndDispatch);

void BM_VectorCopyAndDispatch(benchmark::State& state)
{
    scene();
    CountingListener listener;
    std::vector<game::Event> queue;
    std::vector<game::Event> dispatching;
    const game::Event e = sample_event(1);
    for (auto _ : state) {
        for (u32 i = 0; i < EventCount; ++i)
            queue.push_back(e);
        game::UpdateEntities(0.016f);
        // Out of the queue before the first is handed out, so listeners may post meanwhile.
        std::swap(queue, dispatching);
        for (size_t i = 0; i < dispatching.size(); ++i)
            listener.on_event(dispatching[i]);
        dispatching.clear();
    }
    benchmark::DoNotOptimize(listener.sum);
    state.SetItemsProcessed(state.iterations() * EventCount);
}
BENCHMARK(BM_VectorCopyAndDispatch);

} // namespace

BENCHMARK_MAIN();
