// The member lists of the level description and its create functions.
#include "Quarn/quarn_Level.h"

#include <type_traits>

namespace tarnel::quarn {

// Elements move between array slots as raw bytes.
static_assert(std::is_trivially_copyable_v<Level::EnvPrefab> && std::is_trivially_copyable_v<Level::EntityTypeMacro> &&
              std::is_trivially_copyable_v<Level::Section>);

// Each quoted name is the key that the reflection machinery knows the member by, and it is
// separate from the field's own name, so renaming a field here need not touch existing data.
void Level::StartPos::da_describe(da::TypeOf<StartPos>& t)
{
    t.add("x", &StartPos::x, 0.0f);
    t.add("y", &StartPos::y, 0.0f);
    t.add("z", &StartPos::z, 0.0f);
}

void Level::EntityPlacing::da_describe(da::TypeOf<EntityPlacing>& t)
{
    t.add("spot_search_range", &EntityPlacing::spot_search_range, 0.0f);
    // The declared default differs from the field's initialiser: a value-initialised record holds
    // 0 here and gets -100 only once the defaults are applied.
    t.add("default_ground_y", &EntityPlacing::default_ground_y, -100.0f);
    t.add("spotless_spawn_range_extension", &EntityPlacing::spotless_spawn_range_extension, 0.0f);
}

void Level::WorldLimit::da_describe(da::TypeOf<WorldLimit>& t)
{
    // In a new record all four limits are 0, a world with no extent; the declared defaults open it
    // to 2000 units on each axis, from -1000 to 1000.
    t.add("x_min", &WorldLimit::x_min, -1000.0f);
    t.add("x_max", &WorldLimit::x_max, 1000.0f);
    t.add("y_min", &WorldLimit::y_min, -1000.0f);
    t.add("y_max", &WorldLimit::y_max, 1000.0f);
}

void Level::WorldLimitOffset::da_describe(da::TypeOf<WorldLimitOffset>& t)
{
    t.add("x_min", &WorldLimitOffset::x_min, 0.0f);
    t.add("x_max", &WorldLimitOffset::x_max, 0.0f);
}

void Level::EnvPrefab::da_describe(da::TypeOf<EnvPrefab>& t)
{
    t.add("uid", &EnvPrefab::uid, "");
    t.add("visual", &EnvPrefab::visual, "", "", "VisualStaticScene resource name");
    t.add("marker_set", &EnvPrefab::marker_set, "");
    t.add("trigger_set", &EnvPrefab::trigger_set, "");
    t.add("spawner_set", &EnvPrefab::spawner_set, "");
    t.add("path", &EnvPrefab::path, "", "", "GraphSet resource name");
    t.add("collision_world", &EnvPrefab::collision_world, "", "", "'world' CollisionGeometry resource name");
    t.add("collision_ground", &EnvPrefab::collision_ground, "", "", "'ground' CollisionGeometry resource name");
    // No name is passed, so the record goes by the one in its own TARNEL_REFLECT,
    // "world_limit_offset"; the same holds for the other unnamed add_struct and add_array calls.
    t.add_struct(&EnvPrefab::world_limit_offset);
}

void Level::EntityTypeMacro::da_describe(da::TypeOf<EntityTypeMacro>& t)
{
    t.add("name", &EntityTypeMacro::name, "");
    t.add("value", &EntityTypeMacro::value, "");
}

void Level::Path::da_describe(da::TypeOf<Path>& t)
{
    t.add("width", &Path::width, 10.0f);
    t.add("length", &Path::length, 1000.0f);
    t.add("uncharted_length", &Path::uncharted_length, 1000.0f);
}

void Level::Environment::da_describe(da::TypeOf<Environment>& t)
{
    t.add("prefab", &Environment::prefab, "");
    // The declared default is 1, while a value-initialised entry has weight 0.
    t.add("weight", &Environment::weight, 1);
}

void Level::Var::da_describe(da::TypeOf<Var>& t)
{
    t.add("name", &Var::name, "");
    t.add("value", &Var::value, 0.0f);
}

void Level::SpawnType::da_describe(da::TypeOf<SpawnType>& t)
{
    t.add("id", &SpawnType::id, "");
    t.add("weight", &SpawnType::weight, 1);
    // Holds at most MaxVars (8) elements, each under the record name "var".
    t.add_array(&SpawnType::var);
}

void Level::SpotlessSpawn::da_describe(da::TypeOf<SpotlessSpawn>& t)
{
    // Off by default, yet the radius, height and max_y below still get non-zero defaults, so
    // switching enabled on alone leaves usable figures.
    t.add("enabled", &SpotlessSpawn::enabled, false);
    t.add("add_nospawn_volume", &SpotlessSpawn::add_nospawn_volume, false);
    t.add("radius", &SpotlessSpawn::radius, 3.0f);
    t.add("height", &SpotlessSpawn::height, 1.0f);
    t.add("max_y", &SpotlessSpawn::max_y, 10.0f);
}

void Level::Spawner::da_describe(da::TypeOf<Spawner>& t)
{
    t.add("period", &Spawner::period, 2.0f);
    t.add("spawn_once", &Spawner::spawn_once, false);
    // The elements are SpawnType records, but their reflected name is "type".
    t.add_array(&Spawner::type);
    t.add_struct(&Spawner::spotless_spawn);
}

void Level::Section::da_describe(da::TypeOf<Section>& t)
{
    t.add("length", &Section::length, 1000.0f);
    t.add("is_last", &Section::is_last, false);
    t.add_array(&Section::environment);
    // The elements are Spawner records under the name "entity". This array carries most of a
    // section's size: 8 spawners of 16 types with 8 variables each make 1,024 Var slots per
    // section, used or not.
    t.add_array(&Section::entity);
}

void Level::da_describe(da::TypeOf<Level>& t)
{
    t.add_struct(&Level::start_pos, nullptr, "", "", "vector3f");
    t.add_struct(&Level::entity_placing);
    t.add_struct(&Level::world_limit);
    t.add_array(&Level::env_prefab);
    t.add_array(&Level::entity_type_macro);
    t.add_struct(&Level::path);
    t.add_array(&Level::section);
}

void Level::register_types()
{
    // A nested record added to the Level needs an entry here as well as its member list, or it
    // gets no create function. Short names such as "path" or "var" go to whichever type registers
    // them first.
    da::register_types<Level, StartPos, EntityPlacing, WorldLimit, EnvPrefab, WorldLimitOffset, EntityTypeMacro, Path,
                       Section, Environment, Spawner, SpawnType, Var, SpotlessSpawn>();
}

} // namespace tarnel::quarn
