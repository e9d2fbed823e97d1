// Spotless spawning at its cap over the test track: 12 placed tiles of "Track.tp2" (level
// level/test-track.tc) and 1000 spotless finds of one update, each a ground probe and its four
// corner probes, every probe finding its tile by tile_at. The game object keeps a tile's bounds
// (its scenes' mesh boxes merged) from the first tile_at that reaches it, as placed tiles never
// move; the obvious alternative keeps them in an array from placement. Measured: the search
// alone both ways (5000 lookups, the cap's share of tile_at), and the whole spotless search at
// the cap, which shows what the lookups weigh in it.
#include "bench/SceneFrameEngine.h"

#include "Core/math/AABB.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_Level.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 TileCount = 12;
constexpr u32 Finds = 1000;
constexpr u32 LookupsPerFind = 5;

struct Track {
    bool ready = false;
    scene_frame::Engine engine{64};
    std::unique_ptr<quarn::Level> level = std::make_unique<quarn::Level>();
    cam::Camera camera;
    Matrix4 reference;
    f32 far_z = 0.0f;
    f32 look_ahead = 0.0f;

    Track()
    {
        if (!engine.started || !rc::cache().load_package("Track.tp2")) {
            std::fprintf(stderr, "the engine or the track's package did not start\n");
            return;
        }
        quarn::game().set_default_collision_groups();
        level->reset();
        if (!level->load_from_file(TARNEL_BINARY_DIR "/level/test-track.tc"))
            return;
        // No spawner (the spawns would add entities, not lookups), and straight tiles only: theirs
        // are the floors the spawn probe sees.
        for (quarn::Level::Section& s : level->section) {
            s.entity.clear();
            for (quarn::Level::Environment& e : s.environment)
                e.prefab = "straight";
        }
        if (!quarn::game().start(*level, 0xDEADBABEu))
            return;
        quarn::game().restart_progress();
        camera.set_clip_planes(0.5f, 300.0f);
        camera.set_horz_fov(70.0f);
        camera.set_position(Vector3(0, 4, -6));
        camera.look_at(Vector3(0, 0, 10));
        // The look-ahead grows until the track holds the tiles (the prefabs differ in depth).
        for (look_ahead = 10.0f; quarn::game().placed_tile_count() < TileCount && look_ahead < 1000.0f; look_ahead += 1.0f)
            quarn::game().update(camera, reference, look_ahead);
        far_z = quarn::game().furthest_tile_z();
        ready = quarn::game().placed_tile_count() == TileCount;
        if (!ready)
            std::fprintf(stderr, "%u tiles placed, to z %.1f\n", quarn::game().placed_tile_count(), double(far_z));
    }
    ~Track()
    {
        quarn::game().shutdown();
        quarn::game().free_collision_shapes();
        quarn::collision_requests().release_probe();
        engine.stop();
    }
    // A fresh probe budget: an update where nothing moves.
    void next_update() { quarn::game().update(camera, reference, look_ahead); }
    // The depth of find i, spread over the placed track.
    f32 depth(u32 i) const { return 1.0f + (far_z - 2.0f) * f32(i) / f32(Finds); }
};

Track& track()
{
    static Track t;
    return t;
}

// The lookups of the cap through the game object's tile_at (bounds kept from its first lookup).
void BM_TileAt(benchmark::State& state)
{
    Track& t = track();
    if (!t.ready) {
        state.SkipWithError("the track did not build 12 tiles");
        return;
    }
    for (auto _ : state) {
        u32 found = 0;
        for (u32 i = 0; i < Finds * LookupsPerFind; ++i)
            found += quarn::game().tile_at(Vector3(0.0f, 0.0f, t.depth(i / LookupsPerFind))) != nullptr ? 1u : 0u;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * Finds * LookupsPerFind);
}

// The same search over bounds kept from placement.
void BM_TileAtBoundsCached(benchmark::State& state)
{
    Track& t = track();
    if (!t.ready) {
        state.SkipWithError("the track did not build 12 tiles");
        return;
    }
    std::vector<AABB> boxes;
    for (u32 k = 0; k < quarn::game().placed_tile_count(); ++k)
        boxes.push_back(quarn::Game::tile_bounds(quarn::game().placed_tile(k)));
    for (auto _ : state) {
        u32 found = 0;
        for (u32 i = 0; i < Finds * LookupsPerFind; ++i) {
            const f32 z = t.depth(i / LookupsPerFind);
            const quarn::Game::PlacedTile* hit = nullptr;
            for (u32 k = 0; k < boxes.size() && hit == nullptr; ++k)
                if (boxes[k].min_pt.z - 0.01f < z && z < boxes[k].max_pt.z + 0.01f)
                    hit = &quarn::game().placed_tile(k);
            found += hit != nullptr ? 1u : 0u;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * Finds * LookupsPerFind);
}

// The whole search at the cap: an update for the budget, then 1000 finds that each pass with one
// probe and its four corners over the flat floors (those that hit a pillar's top are refused
// after one probe; "passed" counts the others).
void BM_SpotlessSearchAtCap(benchmark::State& state)
{
    Track& t = track();
    if (!t.ready) {
        state.SkipWithError("the track did not build 12 tiles");
        return;
    }
    for (auto _ : state) {
        t.next_update();
        u32 found = 0;
        Matrix4 at;
        for (u32 i = 0; i < Finds; ++i)
            found += quarn::game().find_spotless_spot(Vector3(0.0f, 0.0f, t.depth(i)), 0.5f, 1.0f, 3.0f, &at) ? 1u : 0u;
        benchmark::DoNotOptimize(found);
        state.counters["passed"] = f32(found);
    }
    state.SetItemsProcessed(state.iterations() * Finds);
}

BENCHMARK(BM_TileAt);
BENCHMARK(BM_TileAtBoundsCached);
BENCHMARK(BM_SpotlessSearchAtCap);

} // namespace

BENCHMARK_MAIN();
