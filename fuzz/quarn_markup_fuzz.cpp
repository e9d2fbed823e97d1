// Fuzz target: a tile's markup as the game object reads it from a marker set when it builds a
// section: the begin, end and start locators, "Entity" spots with "type" (names or entity-type
// macros), "keep_scale" and "always_spawn", and "nospawn" volumes. The input is one "MarkerSet"
// record stream; a set that loads is read into a fresh element, whose lists must pair up, stay
// within their bounds and hold finite transforms and volumes only. Seeds: records of
// l3d::MarkerSet::write_record (fuzz_make_seeds).
#include "Engine/Logic3D/l3d_Marker.h"
#include "Quarn/quarn_Game.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace tarnel;
using quarn::Game;

namespace {

bool finite(const Matrix4& m)
{
    for (f32 v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool sound(const Game::EnvElement& e, const l3d::MarkerSet& set)
{
    if (e.spawn_spot.count() != e.spot_types.count() || e.always_spot.count() != e.always_types.count())
        return false;
    for (u32 i = 0; i < e.spawn_spot.count(); ++i)
        if (!finite(e.spawn_spot[i]) || e.spot_types[i].count > Game::MaxSpotTypes)
            return false;
    for (u32 i = 0; i < e.always_spot.count(); ++i)
        if (!finite(e.always_spot[i]) || e.always_types[i].count > Game::MaxSpotTypes)
            return false;
    for (const Game::NoSpawnVolume& v : e.nospawn)
        if (!std::isfinite(v.centre.x) || !std::isfinite(v.centre.y) || !std::isfinite(v.centre.z) ||
            !std::isfinite(v.radius_sq) || !std::isfinite(v.half_height))
            return false;
    // Every locator is a marker of the set.
    const auto in_set = [&](const l3d::Marker* m) {
        for (u32 i = 0; i < set.count(); ++i)
            if (&set.marker(i) == m)
                return true;
        return false;
    };
    if (e.loc_begin != nullptr && !in_set(e.loc_begin))
        return false;
    for (const l3d::Marker* m : e.loc_end)
        if (!in_set(m))
            return false;
    for (const l3d::Marker* m : e.loc_start)
        if (!in_set(m))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    Game& game = quarn::game();
    static const bool macros = [&] {
        // A spot naming these overflows its 16 types: each macro brings 16.
        game.clear_entity_type_macros();
        game.add_entity_type_macro("obstacles", "crate;pylon");
        game.add_entity_type_macro("many", "a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p");
        game.add_entity_type_macro("more", "q;r;s;t;u;v;w;x;y;z;aa;ab;ac;ad;ae;af");
        return true;
    }();
    (void)macros;
    io::MemInputStream in(data, u32(size));
    l3d::MarkerSet set("fuzz");
    if (!set.load(&in))
        return 0;
    Game::EnvElement e;
    e.visual_count = 1;
    e.visual[0] = "fuzz";
    game.read_tile_markup(e, set, "fuzz", 0);
    // Reading twice adds the spots again (duplicates dropped) and replaces the volumes.
    game.read_tile_markup(e, set, "fuzz", 0);
    if (!sound(e, set))
        __builtin_trap();
    return 0;
}
