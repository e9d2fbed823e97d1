// Fuzz target: level descriptions in configuration text (any format the front detects). The
// input's "Level" block is read into a reset Level, written by the text writer and read back
// into a second reset Level; the two must agree on every count at every depth, every name and
// text, and the bits of every number. Seeds: the two-section Level and one with each array full
// at its depth, written by the text writer.
#include "Core/base/ShortName.h"
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Quarn/quarn_Level.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace tarnel;
using quarn::Level;

namespace {

bool same_float(f32 a, f32 b)
{
    u32 x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// Names by their kept text: a cut name keeps the id of the longer text it came from, which the
// written text cannot carry.
template <class Text>
bool same_text(const Text& a, const Text& b)
{
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

bool same_spawner(const Level::Spawner& a, const Level::Spawner& b)
{
    if (!same_float(a.period, b.period) || a.spawn_once != b.spawn_once || a.type.count() != b.type.count())
        return false;
    const Level::SpotlessSpawn& s = a.spotless_spawn;
    const Level::SpotlessSpawn& t = b.spotless_spawn;
    if (s.enabled != t.enabled || s.add_nospawn_volume != t.add_nospawn_volume || !same_float(s.radius, t.radius) ||
        !same_float(s.height, t.height) || !same_float(s.max_y, t.max_y))
        return false;
    for (u32 i = 0; i < a.type.count(); ++i) {
        const Level::SpawnType& x = a.type[i];
        const Level::SpawnType& y = b.type[i];
        if (!same_text(x.id, y.id) || x.weight != y.weight || x.var.count() != y.var.count())
            return false;
        for (u32 k = 0; k < x.var.count(); ++k)
            if (!same_text(x.var[k].name, y.var[k].name) || !same_float(x.var[k].value, y.var[k].value))
                return false;
    }
    return true;
}

bool same_level(const Level& a, const Level& b)
{
    const f32 fa[] = {a.start_pos.x,
                      a.start_pos.y,
                      a.start_pos.z,
                      a.entity_placing.spot_search_range,
                      a.entity_placing.default_ground_y,
                      a.entity_placing.spotless_spawn_range_extension,
                      a.world_limit.x_min,
                      a.world_limit.x_max,
                      a.world_limit.y_min,
                      a.world_limit.y_max,
                      a.path.width,
                      a.path.length,
                      a.path.uncharted_length};
    const f32 fb[] = {b.start_pos.x,
                      b.start_pos.y,
                      b.start_pos.z,
                      b.entity_placing.spot_search_range,
                      b.entity_placing.default_ground_y,
                      b.entity_placing.spotless_spawn_range_extension,
                      b.world_limit.x_min,
                      b.world_limit.x_max,
                      b.world_limit.y_min,
                      b.world_limit.y_max,
                      b.path.width,
                      b.path.length,
                      b.path.uncharted_length};
    for (u32 i = 0; i < sizeof(fa) / sizeof(fa[0]); ++i)
        if (!same_float(fa[i], fb[i]))
            return false;
    if (a.env_prefab.count() != b.env_prefab.count() || a.entity_type_macro.count() != b.entity_type_macro.count() ||
        a.section.count() != b.section.count())
        return false;
    for (u32 i = 0; i < a.env_prefab.count(); ++i) {
        const Level::EnvPrefab& x = a.env_prefab[i];
        const Level::EnvPrefab& y = b.env_prefab[i];
        if (!same_text(x.uid, y.uid) || !same_text(x.visual, y.visual) || !same_text(x.marker_set, y.marker_set) ||
            !same_text(x.trigger_set, y.trigger_set) || !same_text(x.spawner_set, y.spawner_set) ||
            !same_text(x.path, y.path) || !same_text(x.collision_world, y.collision_world) ||
            !same_text(x.collision_ground, y.collision_ground) ||
            !same_float(x.world_limit_offset.x_min, y.world_limit_offset.x_min) ||
            !same_float(x.world_limit_offset.x_max, y.world_limit_offset.x_max))
            return false;
    }
    for (u32 i = 0; i < a.entity_type_macro.count(); ++i)
        if (!same_text(a.entity_type_macro[i].name, b.entity_type_macro[i].name) ||
            !same_text(a.entity_type_macro[i].value, b.entity_type_macro[i].value))
            return false;
    for (u32 i = 0; i < a.section.count(); ++i) {
        const Level::Section& x = a.section[i];
        const Level::Section& y = b.section[i];
        if (!same_float(x.length, y.length) || x.is_last != y.is_last ||
            x.environment.count() != y.environment.count() || x.entity.count() != y.entity.count())
            return false;
        for (u32 k = 0; k < x.environment.count(); ++k)
            if (!same_text(x.environment[k].prefab, y.environment[k].prefab) ||
                x.environment[k].weight != y.environment[k].weight)
                return false;
        for (u32 k = 0; k < x.entity.count(); ++k)
            if (!same_spawner(x.entity[k], y.entity[k]))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    // Two Levels for the whole run (about 4.85 MB each), each set to a reset Level for every
    // input by a plain copy: a reset walks every slot at every depth, which under the fuzzer's
    // instrumentation cost ten times the rest of the input.
    static const std::unique_ptr<Level> reset = [] {
        auto level = std::make_unique<Level>();
        level->reset();
        return level;
    }();
    static const std::unique_ptr<Level> first = std::make_unique<Level>();
    static const std::unique_ptr<Level> back = std::make_unique<Level>();
    *first = *reset;
    io::MemInputStream in(data, u32(size));
    if (!first->load_from_stream(&in))
        return 0;
    io::MemOutputStream out;
    if (!da::TypeOf<Level>::get().write_text(first.get(), &out))
        return 0;
    *back = *reset;
    io::MemInputStream again(out.data(), out.size());
    if (!back->load_from_stream(&again) || !same_level(*first, *back))
        __builtin_trap();
    return 0;
}
