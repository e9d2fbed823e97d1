/*
 * Runs the entity system: it registers the provided part classes at start and then advances
 * everything once per frame. Part classes are first placed in the engine table by
 * ProvidePartClass, and StartEntitySystem registers those it finds there. UpdateEntities then
 * updates the classes by priority, reloads changed configuration files, kills entities whose life
 * has run out and lets the pools collect their zombies. One static state holds the update order,
 * kill list and watched files, and a snapshot can save and restore it together with the registry
 * and the prototypes.
 */
#include "Engine/Game/g_EntitySystem.h"

#include "Core/base/Array.h"
#include "Core/base/Name.h"
#include "Core/base/ProfilerEx.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_DebugPart.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_PartClassRegistry.h"

#include <cmath>
#include <cstring>

namespace tarnel::game {

namespace {

constexpr const char* SystemChannel = "game.Entity";
constexpr u32 EntityCounter = 20;
constexpr u32 LifeTimeCounter = 21;
constexpr i32 Default = DefaultPartClassPriority;

// Higher priorities update earlier, so the Default + 100 rows run before the Default ones and
// Behaviour runs last among these. The pointers stay null until ProvidePartClass fills them.
EnginePartClassRow g_rows[EnginePartClassCount] = {
    {"Debug", Default, nullptr},
    {"Animation", Default, nullptr},
    {"StaticScene", Default, nullptr},
    {"StaticMesh", Default, nullptr},
    {"SkeletalMesh", Default, nullptr},
    {"KeyframedMotion", Default, nullptr},
    {"SimulatedMotion", Default + 100, nullptr},
    {"SkeletalTracker", Default, nullptr},
    {"SpineModel", Default, nullptr},
    {"ParticleSystem", Default, nullptr},
    {"VisualFX", Default, nullptr},
    {"Billboard", Default, nullptr},
    {"SegmentBillboard", Default, nullptr},
    {"RigidBody", Default + 100, nullptr},
    {"Collider", Default + 100, nullptr},
    {"BreakableMesh", Default, nullptr},
    {"Projectile", Default, nullptr},
    {"FixedConstraint", Default, nullptr},
    {"XformAnimation", Default, nullptr},
    {"Sound3D", Default, nullptr},
    {"Behaviour", Default - 100, nullptr},
};

// The time is the file's write time as last seen, against which the next scan compares.
struct WatchedFile {
    core::PathBuffer path;
    da::Date time;
};

// The order holds copies of registry entries, so a registry change reaches the update loop only
// through rebuild_order. The kill list is a member so that its storage can be used again each
// frame.
struct SystemState {
    Array<PartClassRegistry::Entry> order{mem::tmp_mem()};
    Array<Handle> kill_list{mem::tmp_mem()};
    Array<WatchedFile> watched{mem::tmp_mem()};
    f32 reload_countdown = 1.0f;
    bool life_times = true;
};

SystemState& state()
{
    static SystemState s;
    return s;
}

da::Date last_write(const char* path)
{
    return io::FileSystem::get(3)->file_time(path, 2);
}

// A pool size from the configuration, or false (with a warning) for a value no pool can take.
bool pool_size_of(const da::Attribute* a, u32* out, const char* what = "part_pool_size ")
{
    const f32 v = a->as_number();
    // The range is tested before the cast, since converting a negative, too large or non-finite
    // float to u32 is undefined. handleIndexMask itself is refused, and fractions are cut off: 2.7
    // gives 2.
    if (!std::isfinite(v) || v < 0.0f || v >= f32(handleIndexMask)) {
        log::warning(SystemChannel, "%s\"%s\" = %g refused: not a pool size (0 .. %u)\n", what, a->name_text(),
                     double(v), handleIndexMask - 1);
        return false;
    }
    *out = u32(v);
    return true;
}

} // namespace

void ApplyPartPoolSizes(const da::Node* node)
{
    const da::Node* sizes = node ? node->find_child("part_pool_size") : nullptr;
    if (sizes == nullptr)
        return;
    PartClassRegistry& registry = PartClassRegistry::instance();
    u32 size = 0;
    // The default goes to the registry before any of the sizes set by name.
    if (const da::Attribute* d = sizes->find_attribute("default"))
        if (d->type() == da::typeNumber && pool_size_of(d, &size))
            registry.set_default_pool_size(size);
    for (u32 i = 0; i < sizes->attribute_count(); ++i) {
        const da::Attribute* a = sizes->attribute(i);
        if (a->type() == da::typeNumber && pool_size_of(a, &size))
            registry.set_pool_size(a->name_id(), size);
    }
}

void ApplyEntityPoolSize(const da::Node* node)
{
    const da::Attribute* a = node ? node->find_attribute("entity_pool_size") : nullptr;
    u32 size = 0;
    if (a == nullptr || a->type() != da::typeNumber || !pool_size_of(a, &size, ""))
        return;
    // Once the pool has storage, its capacity can't change. With a pool made for 512 entities, 512
    // is accepted again and 1024 is refused.
    if (EntityPool::core().storage() != nullptr && size != EntityPool::core().capacity()) {
        log::warning(SystemChannel, "entity_pool_size = %u refused: the pool was made for %u entities\n", size,
                     EntityPool::core().capacity());
        return;
    }
    EntityPool::set_capacity(size);
}

namespace {

void rebuild_order()
{
    SystemState& s = state();
    PartClassRegistry& registry = PartClassRegistry::instance();
    s.order.clear();
    const PartClassRegistry::Table& table = registry.table();
    for (u32 slot = 0; slot < PartClassRegistry::SlotCount; ++slot) {
        // Slots are visited in hash-table order, and key 0 marks an empty one.
        const auto* b = table.bucket_at(slot);
        if (b == nullptr || b->key == 0)
            continue;
        // Finds the place after all entries of equal or higher priority. With 200 and 100 in the
        // list, 150 goes to index 1 and another 100 to index 2, so equal priorities keep their
        // slot order.
        u32 at = 0;
        while (at < s.order.count() && s.order[at].priority >= b->value.priority)
            ++at;
        s.order.insert(at, 1, &b->value, 32);
    }
    // Without this the order would be rebuilt every frame.
    registry.clear_order_dirty();
}

} // namespace

const EnginePartClassRow* EnginePartClassTable()
{
    return g_rows;
}

bool ProvidePartClass(const char* name, PartClass& instance)
{
    // This fills the table row only. StartEntitySystem reads the rows, so a class provided after
    // it has run is not registered until the next start. A null name matches no row and ends in
    // the error below.
    for (EnginePartClassRow& row : g_rows)
        if (name != nullptr && std::strcmp(row.name, name) == 0) {
            row.part_class = &instance;
            return true;
        }
    log::error(SystemChannel, "no engine part class is named \"%s\", ignoring ProvidePartClass\n", name ? name : "");
    return false;
}

void ProvideFrameworkPartClasses()
{
    ProvidePartClass("Debug", DebugPartClass::instance());
    ProvidePartClass("Behaviour", BehaviourPartClass::instance());
}

void StartEntitySystem(const da::Node* node)
{
    if (profiler::is_initialized()) {
        profiler::set_counter_name(EntityCounter, "Entity");
        profiler::set_counter_name(LifeTimeCounter, "Entity-LifeTime");
    }
    ApplyEntityPoolSize(node);
    ApplyPartPoolSizes(node);
    EnsureEntityTagSet();
    for (const EnginePartClassRow& row : g_rows) {
        // An absent class is no error at this point, but a prototype with a part of that type is
        // refused unless the class gets registered some other way.
        if (row.part_class == nullptr) {
            log::note(SystemChannel, "no \"%s\" part class provided, skipped\n", row.name);
            continue;
        }
        RegisterPartClassDefault(*row.part_class);
        // The priority is set under the row's name, not under the name the class reports.
        SetPartClassUpdatePriority(ShortName(row.name), row.priority);
    }
    AddEmptyPrototype();
}

void UpdateEntities(f32 dt)
{
    // Read once, so that every counter_begin in this frame gets its counter_end even if the
    // profiler's state changes in between.
    const bool profiling = profiler::is_initialized();
    SystemState& s = state();
    if (profiling)
        profiler::counter_begin(EntityCounter);
    if (PartClassRegistry::instance().order_dirty())
        rebuild_order();

    for (u32 i = 0; i < s.order.count(); ++i) {
        // A copy, so the begin and end calls use the same counter whatever the update does.
        const PartClassRegistry::Entry e = s.order[i];
        if (profiling)
            profiler::counter_begin(e.counter_id);
        e.part_class->update(dt);
        PoolStats stats;
        e.part_class->get_stats(&stats);
        if (profiling) {
            profiler::counter_end(e.counter_id);
            profiler::set_counter_value(e.counter_id, i32(stats.used));
        }
    }

    // Runs after the class updates, so parts see reloaded descs from the next frame's update on.
    ReloadChangedPrototypes(dt);

    if (profiling)
        profiler::counter_begin(LifeTimeCounter);
    if (s.life_times) {
        // Expired entities are gathered first and killed afterwards, so KillEntity does not run
        // while the life-time list is being walked.
        s.kill_list.clear();
        for (Entity* e : EntityLifeTimeList()) {
            if ((e->flags & Entity::FlagHasLifeTime) == 0)
                continue;
            e->life -= dt;
            // Life must fall below 0, not just reach it: 0.5 with steps of 0.25 goes to 0.25, 0,
            // -0.25, and the entity is killed on the third frame.
            if (e->life < 0.0f)
                s.kill_list.push_back(EntityPool::handle_of(e), 16);
        }
        for (Handle h : s.kill_list)
            KillEntity(h);
        s.kill_list.clear();
    }
    if (profiling)
        profiler::counter_end(LifeTimeCounter);

    // Walks the registry instead of the update order, so a class registered during this frame is
    // covered as well. It comes after the kills, and the entity pool follows the part pools.
    const PartClassRegistry::Table& table = PartClassRegistry::instance().table();
    for (u32 slot = 0; slot < PartClassRegistry::SlotCount; ++slot) {
        const auto* b = table.bucket_at(slot);
        if (b != nullptr && b->key != 0)
            b->value.part_class->collect_zombies();
    }
    EntityPool::collect_zombies();
    if (profiling)
        profiler::counter_end(EntityCounter);
}

void ReloadChangedPrototypes(f32 dt)
{
    SystemState& s = state();
    s.reload_countdown -= dt;
    // Files are looked at only once the countdown is below 0. From 1.0 with steps of 0.25 that is
    // the fifth call, as the fourth ends at exactly 0.
    if (!(s.reload_countdown < 0.0f))
        return;
    for (WatchedFile& w : s.watched) {
        // The time is read before parsing, so a write that lands during the parse still looks
        // newer at the next scan. Only a later time triggers a reload, not an earlier one.
        const da::Date now = last_write(w.path.c_str());
        if (!(w.time < now))
            continue;
        da::Tree tree;
        da::DataParser parser;
        parser.set_flags(1);
        if (parser.parse_file(w.path.c_str(), tree) && tree.root() != nullptr) {
            const da::Node* root = tree.root();
            for (u32 i = 0; i < root->child_count(); ++i)
                if (std::strcmp(root->child(i)->name(), "entity") == 0)
                    UpdatePrototype(root->child(i));
        }
        // Stored even when the parse failed: the prototypes keep their values, and the file is
        // tried again after its next write.
        w.time = now;
    }
    s.reload_countdown = 1.0f;
}

void AddWatchedFile(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return;
    const size_t length = std::strlen(path);
    // A path of exactly Capacity characters is still accepted.
    if (length > core::PathBuffer::Capacity) {
        log::warning(SystemChannel, "path of %zu characters not watched (at most %u): \"%.64s...\"\n", length,
                     core::PathBuffer::Capacity, path);
        return;
    }
    SystemState& s = state();
    // A file already watched keeps its entry and its stored time.
    for (const WatchedFile& w : s.watched)
        if (core::StringUtil::path_equal(w.path.c_str(), path))
            return;
    WatchedFile made;
    made.path = path;
    // Taking the current time means only writes after this call cause a reload; LoadEntityConfig
    // therefore registers the contents first.
    made.time = last_write(made.path.c_str());
    s.watched.push_back(made, 8);
}

// Watched files are kept as two parallel arrays, path i belonging to time i. The update order and
// kill list are left out, being derived data.
struct EntitySystemSnapshot {
    PartClassRegistry::Saved registry;
    PrototypeTable::Table prototypes;
    PartClass* provided[EnginePartClassCount];
    Array<core::PathBuffer> watched_paths{mem::tmp_mem()};
    Array<da::Date> watched_times{mem::tmp_mem()};
    f32 reload_countdown;
    bool life_times;
};

EntitySystemSnapshot* SaveEntitySystem()
{
    // The caller owns the snapshot until RestoreEntitySystem deletes it, so each one can be
    // restored once.
    auto* saved = new EntitySystemSnapshot;
    PartClassRegistry::instance().save(&saved->registry);
    saved->prototypes = PrototypeTable::instance().table();
    for (u32 i = 0; i < EnginePartClassCount; ++i)
        saved->provided[i] = g_rows[i].part_class;
    const SystemState& s = state();
    for (const WatchedFile& w : s.watched) {
        saved->watched_paths.push_back(w.path);
        saved->watched_times.push_back(w.time);
    }
    saved->reload_countdown = s.reload_countdown;
    saved->life_times = s.life_times;
    return saved;
}

void RestoreEntitySystem(EntitySystemSnapshot* saved)
{
    if (saved == nullptr)
        return;
    PartClassRegistry::instance().restore(saved->registry);
    PrototypeTable::instance().restore(saved->prototypes);
    for (u32 i = 0; i < EnginePartClassCount; ++i)
        g_rows[i].part_class = saved->provided[i];
    SystemState& s = state();
    // Nothing from the time before the restore may linger: these hold part-class pointers, entity
    // handles and files that the snapshot may not know.
    s.order.clear();
    s.kill_list.clear();
    s.watched.clear();
    for (u32 i = 0; i < saved->watched_paths.count(); ++i)
        s.watched.push_back(WatchedFile{saved->watched_paths[i], saved->watched_times[i]});
    s.reload_countdown = saved->reload_countdown;
    s.life_times = saved->life_times;
    delete saved;
}

u32 WatchedFileCount()
{
    return state().watched.count();
}

bool LifeTimesEnabled()
{
    return state().life_times;
}

} // namespace tarnel::game
