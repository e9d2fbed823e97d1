// The test scene's entities, spawned from their prototypes, and the console commands on them.
#include "_MainPC/SceneEntities.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_PartClass.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Engine/Visualization30/v3_Scene3D.h"

namespace tarnel::vesk {

namespace {

// Spawns the test scene's entities from named prototypes and offers the same spawning, a kill of
// everything and a report of pool use to the console. The fixed table and the g-spawn command both
// end in SpawnScenePrototype, which refuses unknown names and builds the entity's transform. A
// console command runs through an alias to a script function or straight to a native; g-spawn's
// script function checks the argument types first, so the native can pop them from the script
// stack. RegisterSceneCommands needs the script environment initialised.
constexpr const char* SceneChannel = "Scene";

// The ground's slab lies under the drawn plane; the crates fall from different heights beside
// the pillar, one onto another, turned so that they land on an edge and tumble.
const SceneEntityRow SceneRows[] = {
    {"ground", Vector3(0.0f, -0.5f, 0.0f), 0.0f}, {"pillar", Vector3(-1.2f, 2.0f, -3.6f), 0.0f},
    {"crate", Vector3(3.2f, 3.0f, -2.6f), 20.0f}, {"crate", Vector3(3.4f, 5.5f, -2.4f), 65.0f},
    {"crate", Vector3(4.6f, 7.5f, -1.2f), 40.0f}, {"figure", Vector3(-4.6f, 0.0f, -2.2f), 0.0f},
    {"beacon", Vector3(3.0f, 5.5f, 3.5f), 0.0f},  {"emitter", Vector3(-0.2f, 0.1f, -3.6f), 0.0f},
};

// The resource classes the prototypes draw on.
const char* const SceneResourceClasses[] = {"StaticMesh3",        "SkeletalMesh3", "MeshSkeleton", "Animation2",
                                            "CollisionGeometry2", "TextureAtlas3", "Texture3"};

// The separator travels in the format: the first figure passes "%s %u" and later ones ", %s %u",
// so the line neither begins nor ends with a comma.
void stats_append(CharBuffer<1024>* out, const char* format, const char* name, u32 value)
{
    CharBuffer<128> item;
    item.format(format, name, value);
    out->append(item.c_str());
}

// The command checks its words in script (an unquoted name arrives as nil) before the native
// function pops them.
constexpr const char* SpawnCommandScript =
    "function SceneSpawnCommand(t, x, y, z, yaw)\n"
    "  if type(t) == 'string' and type(x) == 'number' and type(y) == 'number' and type(z) == 'number' and\n"
    "     (yaw == nil or type(yaw) == 'number') then\n"
    "    SceneSpawn(t, x, y, z, yaw or 0)\n"
    "  else\n"
    "    SceneSpawnUsage()\n"
    "  end\n"
    "end\n";

int scene_lua_spawn_usage(lua_State*)
{
    log::warning(SceneChannel, "usage: g-spawn \"<prototype>\" <x> <y> <z> [<yaw -360..360>], ignoring the command\n");
    // Zero is the number of values handed back to script, not a status; the commands here answer
    // only through the log.
    return 0;
}

// g-spawn "<type>" <x> <y> <z> [<yaw>], checked by SceneSpawnCommand (which passes yaw 0 for none)
int scene_lua_spawn(lua_State* state)
{
    ScriptStack stack(state);
    // SceneSpawnCommand always passes five values, filling in a missing yaw with 0; the count
    // still guards against script that calls SceneSpawn directly.
    if (stack.size() != 5)
        return scene_lua_spawn_usage(state);
    // The stack gives back the last argument first, so the pops run yaw, z, y, x and then the
    // name. Changing their order would swap the coordinates.
    const f32 yaw = stack.pop_float();
    // Written as a negated range so that a NaN is refused too: each comparison with it is false.
    // Both ends, -360 and 360, are accepted.
    if (!(yaw >= -360.0f && yaw <= 360.0f))
        return scene_lua_spawn_usage(state);
    Vector3 at;
    at.z = stack.pop_float();
    at.y = stack.pop_float();
    at.x = stack.pop_float();
    char type[32];
    stack.pop_string(type, sizeof(type));
    // Inside the physics world's box: beyond it (or not a number) nothing can be placed.
    constexpr f32 Extent = 10000.0f;
    // One bad coordinate refuses the whole command before anything is spawned: 3 10001 0 fails on
    // y, while exactly 10000 still passes.
    for (const f32 v : {at.x, at.y, at.z}) {
        if (!(v >= -Extent && v <= Extent)) {
            log::warning(SceneChannel, "g-spawn \"%s\" at %g %g %g: a position is within -%g .. %g, ignoring it\n",
                         type, double(at.x), double(at.y), double(at.z), double(Extent), double(Extent));
            return 0;
        }
    }
    // An unknown prototype name is already logged as an error by SpawnScenePrototype, so the notes
    // below are written for a valid handle only.
    const game::Handle h = SpawnScenePrototype(type, at, yaw);
    if (h != game::InvalidHandle && yaw == 0.0f)
        log::note(SceneChannel, "spawned \"%s\" at %g %g %g\n", type, double(at.x), double(at.y), double(at.z));
    else if (h != game::InvalidHandle)
        log::note(SceneChannel, "spawned \"%s\" at %g %g %g turned %g\n", type, double(at.x), double(at.y),
                  double(at.z), double(yaw));
    return 0;
}

int scene_lua_kill_all(lua_State*)
{
    // Unlike the stage's start_again and tear_down, this does not follow the kill with an entity
    // update of its own.
    game::KillAllEntities();
    log::note(SceneChannel, "killed every entity\n");
    return 0;
}

int scene_lua_pool_stats(lua_State*)
{
    CharBuffer<1024> line;
    ScenePoolStats(&line);
    log::note(SceneChannel, "pools: %s\n", line.c_str());
    return 0;
}

} // namespace

// The rows have static storage, so the caller may keep the pointer and must not free it. The count
// is written unconditionally and needs a valid address.
const SceneEntityRow* SceneEntityTable(u32* count)
{
    *count = u32(sizeof(SceneRows) / sizeof(SceneRows[0]));
    return SceneRows;
}

game::Handle SpawnScenePrototype(const char* type, const Vector3& position, f32 yaw_degrees)
{
    // The null test comes first, so HasPrototype is asked about real names only, and the log gets
    // an empty string in place of a null for its %s.
    if (type == nullptr || !game::HasPrototype(type)) {
        log::error(SceneChannel, "no entity prototype \"%s\", nothing spawned\n", type != nullptr ? type : "");
        return game::InvalidHandle;
    }
    // The turn is built first and the position set afterwards, so the yaw turns the entity in
    // place and does not swing its position about the origin. The first crate's 20 degrees become
    // about 0.349 radians, and it still starts at (3.2, 3.0, -2.6).
    Matrix4 xform = Matrix4::rotation_y(Mathf::deg_to_rad(yaw_degrees));
    xform.set_translation(position);
    // Starts out invalid, so a spawn that leaves the handle unwritten reads as a failure to the
    // callers, which compare against InvalidHandle.
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName(type), xform);
    return h;
}

u32 SpawnSceneEntities()
{
    u32 n = 0, spawned = 0;
    const SceneEntityRow* rows = SceneEntityTable(&n);
    // Each comparison adds 0 or 1, and a row that fails does not stop those after it: with one
    // unknown prototype among the eight rows the answer is 7.
    for (u32 i = 0; i < n; ++i)
        spawned += SpawnScenePrototype(rows[i].type, rows[i].position, rows[i].yaw_degrees) != game::InvalidHandle;
    return spawned;
}

void ScenePoolStats(CharBuffer<1024>* out)
{
    // Clearing first lets a caller reuse its buffer without the old figures staying in front of
    // the new ones.
    out->clear();
    stats_append(out, "%s %u", "entities", game::EntityPool::used_count());
    stats_append(out, ", %s %u", "scene nodes", game::entity_scene()->node_count());
    const game::PartClassRegistry::Table& table = game::PartClassRegistry::instance().table();
    for (u32 slot = 0; slot < game::PartClassRegistry::SlotCount; ++slot) {
        // Walks the registry's hash table slot by slot. A missing bucket, a key of 0 or a null
        // class is skipped, and the classes come out in slot order, not sorted by name.
        const auto* b = table.bucket_at(slot);
        game::PartClass* cls = b != nullptr && b->key != 0 ? b->value.part_class : nullptr;
        if (cls == nullptr)
            continue;
        game::PoolStats stats;
        cls->get_stats(&stats);
        stats_append(out, ", %s %u", cls->class_name()->c_str(), stats.used);
    }
    for (const char* name : SceneResourceClasses) {
        // Pools are looked up by the hash of the class name. A class without a pool is reported as
        // 0 instead of being left out, so two lines can be compared figure by figure.
        const rc::ResourcePool* pool = rc::cache().find_class(core::hash_string(name));
        stats_append(out, ", %s %u", name, pool != nullptr ? pool->count() : 0u);
    }
}

bool RegisterSceneCommands()
{
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized()) {
        log::error(SceneChannel, "the script environment does not run, no console commands\n");
        return false;
    }
    env.register_global_function("SceneSpawn", &scene_lua_spawn);
    env.register_global_function("SceneSpawnUsage", &scene_lua_spawn_usage);
    // Running this text only defines SceneSpawnCommand. If that fails, the function returns before
    // adding an alias that would name it.
    if (!env.exec_expression(SpawnCommandScript, "scene commands", 0))
        return false;
    env.register_global_function("SceneKillAll", &scene_lua_kill_all);
    env.register_global_function("ScenePoolStats", &scene_lua_pool_stats);
    console::Console& c = app::console();
    // The chain stops at the first alias that cannot be added; those added before it stay.
    return c.add_alias("g-spawn", nullptr, "SceneSpawnCommand") && c.add_alias("g-kill-all", nullptr, "SceneKillAll") &&
           c.add_alias("g-pool-stats", nullptr, "ScenePoolStats");
}

} // namespace tarnel::vesk
