// Spotless spawning at its cap over the test track: 12 placed tiles of "Track.tp2" (level
// level/test-track.tc) and 1000 spotless finds of one update, each a ground probe and its four
// corner probes, every probe finding its tile by tile_at. The game object keeps a tile's bounds
// (its scenes' mesh boxes merged) from the first tile_at that reaches it, as placed tiles never
// move; the obvious alternative keeps them in an array from placement. Measured: the search
// alone both ways (5000 lookups, the cap's share of tile_at), and the whole spotless search at
// the cap, which shows what the lookups weigh in it.
#include "bench/SceneFrameEngine.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/AABB.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_Level.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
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
        for (look_ahead = 10.0f; quarn::game().placed_tile_count() < TileCount && look_ahead < 1000.0f;
             look_ahead += 1.0f)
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

// Main-thread CPU time of the calling thread, in milliseconds.
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The streaming frames of the whole test track as the track stage drives it (level
// level/test-track.tc with its spawners and all its prefabs, the reference moving down the track
// at 15 units a second, its height the path's, the camera 6 behind and 4 above, look-ahead 60),
// at 60 frames a second until the reference is 360 units along: the main-thread CPU time of each
// game update (tile placement, spawning and the spawns' entities). Counters: the slowest update,
// the median, the updates over 4 ms, the spots the spotless searches cast rays for, and the
// entities spawned with the sum of their first x (plus a thousandth of their z), which is the
// same wherever the same spawns are made. The track's entity types spawn without parts. Run last: it
// leaves the game on its own level.
void BM_TrackStreamingFrames(benchmark::State& state)
{
    Track& t = track();
    if (!t.engine.started) {
        state.SkipWithError("the engine did not start");
        return;
    }
    // The track's entity types, without parts (their meshes and colliders are not what is
    // measured; the bench engine registers only the prototypes whose part classes run here).
    for (const char* type : {"track-rock", "track-crate", "track-pylon", "track-gate", "track-beacon"}) {
        if (game::HasPrototype(type))
            continue;
        const std::string text = std::string("entity { type:s = \"") + type + "\" }\n";
        da::Tree tree;
        io::MemInputStream in(text.c_str(), u32(text.size()));
        if (!da::parse_stream(&in, tree) || !game::RegisterPrototype(tree.root()->child(0))) {
            state.SkipWithError("a track prototype did not register");
            return;
        }
    }
    quarn::Level level;
    level.reset();
    if (!level.load_from_file(TARNEL_BINARY_DIR "/level/test-track.tc")) {
        state.SkipWithError("the track's level did not load");
        return;
    }
    constexpr f32 Seconds = 1.0f / 60.0f, Speed = 15.0f, LookAhead = 60.0f, Length = 360.0f;
    std::vector<double> ms;
    double spots = 0.0, placement_sum = 0.0;
    u32 spawned = 0;
    std::vector<game::Handle> seen;
    for (auto _ : state) {
        ms.clear();
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        quarn::Game& g = quarn::game();
        if (!g.start(level, 0xDEADBABEu)) {
            state.SkipWithError("the track did not start");
            return;
        }
        g.restart_progress();
        Vector3 reference(0.0f, 0.0f, 0.0f);
        cam::Camera camera;
        camera.set_clip_planes(0.5f, 300.0f);
        camera.set_horz_fov(70.0f);
        while (reference.z < Length) {
            const Vector3 dir = g.track_direction(reference);
            reference = reference + dir * (Speed * Seconds);
            reference.y = g.path_height_at(reference.z);
            camera.set_position(Vector3(reference.x - dir.x * 6.0f, reference.y + 4.0f, reference.z - dir.z * 6.0f));
            camera.look_at(Vector3(reference.x + dir.x * 10.0f, reference.y, reference.z + dir.z * 10.0f));
            const double from = thread_cpu_ms();
            g.update(camera, Matrix4::make_translation(reference.x, reference.y, reference.z), LookAhead);
            ms.push_back(thread_cpu_ms() - from);
            game::UpdateEntities(Seconds);
            spots += g.update_attempts();
            for (auto it = game::EntityPool::active().begin(); it != game::EntityPool::active().end(); ++it) {
                if (std::find(seen.begin(), seen.end(), it.handle()) != seen.end())
                    continue;
                seen.push_back(it.handle());
                Matrix4 m;
                game::GetEntityXform(&m, it.handle());
                placement_sum += double(m.get_translation().x) + double(m.get_translation().z) * 1e-3;
                ++spawned;
            }
        }
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frames"] = double(ms.size());
    state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
    state.counters["median_ms"] = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    state.counters["spots_cast"] = spots;
    state.counters["placement_sum"] = placement_sum;
    state.counters["spawned"] = double(spawned);
    state.counters["over_4ms"] = double(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 4.0; }));
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
}

BENCHMARK(BM_TileAt);
BENCHMARK(BM_TileAtBoundsCached);
BENCHMARK(BM_SpotlessSearchAtCap);
BENCHMARK(BM_TrackStreamingFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
