// quarn::Level: the level description of the shared gameplay layer (start position, entity
// placing, world limits, environment prefabs, entity-type macros, the path and the sections with
// their environments and spawners), with its thirteen nested records.
//
// Contract: every record is plain data with one member list on the reflection machinery
// (Core/da/da_Reflect.h); loading, saving, the text form, paths, data objects and bound
// properties all come from there. A Level is about 4.85 MB (every array holds all of its slots
// at every depth: 64 sections, 512 spawners, 8,192 spawn types, 65,536 variables), so it is never
// made on the stack: allocate it value-initialised (`new quarn::Level()`) or through its factory
// (da::TypeOf<quarn::Level>::create()); either gives zeros, names empty with hash 0 and every
// count 0, and the declared defaults come only from a reset. reset() writes the defaults into
// every slot of every array at every depth and leaves every count 0; reset_by_descriptor()
// applies the declared defaults, empties the arrays and leaves their slots as they were. A Level
// is copied by plain assignment (every slot; the elements below the counts are the copy that
// matters). The game's level type extends the Level with TARNEL_REFLECT_EXTENDS, so the Level
// is not final. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

struct Level : da::Serializable<Level> {
    static constexpr u32 MaxEnvPrefabs = 32;
    static constexpr u32 MaxEntityTypeMacros = 24;
    static constexpr u32 MaxSections = 64;
    static constexpr u32 MaxEnvironments = 16;
    static constexpr u32 MaxSpawners = 8;
    static constexpr u32 MaxSpawnTypes = 16;
    static constexpr u32 MaxVars = 8;

    // The player's start position.
    struct StartPos {
        TARNEL_REFLECT(StartPos, "start_pos", "start_pos");
        f32 x = 0.0f;
        f32 y = 0.0f;
        f32 z = 0.0f;
    };

    // How entities are put on the ground.
    struct EntityPlacing {
        TARNEL_REFLECT(EntityPlacing, "entity_placing", "entity_placing");
        f32 spot_search_range = 0.0f;
        f32 default_ground_y = 0.0f;
        f32 spotless_spawn_range_extension = 0.0f;
    };

    // Lateral (x) and vertical (y) limits of the world.
    struct WorldLimit {
        TARNEL_REFLECT(WorldLimit, "world_limit", "world_limit");
        f32 x_min = 0.0f;
        f32 x_max = 0.0f;
        f32 y_min = 0.0f;
        f32 y_max = 0.0f;
    };

    // A prefab's offsets to the lateral world limits.
    struct WorldLimitOffset {
        TARNEL_REFLECT(WorldLimitOffset, "world_limit_offset", "world_limit_offset");
        f32 x_min = 0.0f;
        f32 x_max = 0.0f;
    };

    // One environment prefab, named by uid, which section environments refer to. visual and
    // marker_set are lists of resource names separated by ',' or ';'.
    struct EnvPrefab {
        TARNEL_REFLECT(EnvPrefab, "env_prefab", "env_prefab");
        ShortName uid;
        ShortName visual;
        CharBuffer<64> marker_set;
        ShortName trigger_set;
        ShortName spawner_set;
        ShortName path;
        ShortName collision_world;
        ShortName collision_ground;
        WorldLimitOffset world_limit_offset;
    };

    // A named list of entity types (value split at ',' and ';').
    struct EntityTypeMacro {
        TARNEL_REFLECT(EntityTypeMacro, "entity_type_macro", "entity_type_macro");
        CharBuffer<64> name;
        CharBuffer<256> value;
    };

    struct Path {
        TARNEL_REFLECT(Path, "path", "path");
        f32 width = 0.0f;
        f32 length = 0.0f;
        f32 uncharted_length = 0.0f;
    };

    // One candidate prefab of a section's weighted choice.
    struct Environment {
        TARNEL_REFLECT(Environment, "environment", "environment");
        ShortName prefab;
        i32 weight = 0;
    };

    // One variable handed to a spawned entity.
    struct Var {
        TARNEL_REFLECT(Var, "var", "var");
        CharBuffer<64> name;
        f32 value = 0.0f;
    };

    // One entity type a spawner may choose, with its variables.
    struct SpawnType {
        TARNEL_REFLECT(SpawnType, "type", "type");
        ShortName id;
        i32 weight = 0;
        CArray<Var, MaxVars> var;
    };

    // Spawning where no spot is found.
    struct SpotlessSpawn {
        TARNEL_REFLECT(SpotlessSpawn, "spotless_spawn", "spotless_spawn");
        bool enabled = false;
        bool add_nospawn_volume = false;
        f32 radius = 0.0f;
        f32 height = 0.0f;
        f32 max_y = 0.0f;
    };

    // One spawner entry of a section.
    struct Spawner {
        TARNEL_REFLECT(Spawner, "entity", "entity");
        f32 period = 0.0f;
        bool spawn_once = false;
        CArray<SpawnType, MaxSpawnTypes> type;
        SpotlessSpawn spotless_spawn;
    };

    struct Section {
        TARNEL_REFLECT(Section, "section", "section");
        f32 length = 0.0f;
        bool is_last = false;
        CArray<Environment, MaxEnvironments> environment;
        CArray<Spawner, MaxSpawners> entity;
    };

    TARNEL_REFLECT(Level, "Level", "Level");

    // Every declared default in every slot of every array at every depth; every count 0.
    void reset() { set_defaults(); }
    // The declared defaults; arrays emptied, their slots kept.
    void reset_by_descriptor() { apply_defaults(); }
    void reset_to_declared_defaults() { apply_defaults(); }

    // Offers the create functions of the fourteen types, the Level first.
    static void register_types();

    StartPos start_pos;
    EntityPlacing entity_placing;
    WorldLimit world_limit;
    CArray<EnvPrefab, MaxEnvPrefabs> env_prefab;
    CArray<EntityTypeMacro, MaxEntityTypeMacros> entity_type_macro;
    Path path;
    CArray<Section, MaxSections> section;
};

} // namespace tarnel::quarn
