/*
 * Pairs each part class with its pool size, update priority and profiler counter as it registers,
 * keyed by the hash of its name. A pool size is read only at registration, so it has to be
 * configured first. Registrations, restores and priority changes mark the update order dirty; the
 * stamp moves only when a name may have come to mean another class.
 */
#include "Engine/Game/g_PartClassRegistry.h"

#include "Core/log/Log.h"
#include "Core/base/ProfilerEx.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_Allocator.h"

namespace tarnel::game {

PartClassRegistry::PartClassRegistry() : _pool_sizes(64, mem::tmp_mem()) {}

PartClassRegistry& PartClassRegistry::instance()
{
    // Built on the first call, so a class registered during static initialisation finds the
    // registry ready.
    static PartClassRegistry registry;
    return registry;
}

void PartClassRegistry::set_pool_size(u32 name_hash, u32 size)
{
    _pool_sizes.insert(name_hash, size);
}

void PartClassRegistry::register_class(PartClass& part_class, i32 priority)
{
    const ShortName* name = part_class.class_name();
    const u32* configured = _pool_sizes.find_value(name->id());
    // The test is on the pointer, not the value: a configured size of 0 is passed on as 0 and does
    // not fall back to the default.
    const u32 pool_size = configured ? *configured : _default_pool_size;

    ++_registered;
    // The id is used up even when the profiler is not running or the name replaces an entry: the
    // third registration gets 22 + 3 = 25 either way.
    const u32 counter_id = FirstCounterId + _registered;
    if (profiler::is_initialized())
        profiler::set_counter_name(counter_id, name->c_str());

    part_class.set_pool_size(pool_size);
    _table.insert(name->id(), Entry{&part_class, priority, counter_id});
    _order_dirty = true;
    next_stamp();

    char grouped[64];
    log::note_verbose("game.Entity", "added \"%s\" part-class (pool-sz= %s)\n", name->c_str(),
                      core::StringUtil::format_grouped(pool_size, '\'', grouped));
}

void PartClassRegistry::save(Saved* out) const
{
    out->table = _table;
    out->registered = _registered;
    out->default_pool_size = _default_pool_size;
    out->pool_sizes.clear();
    // The walk only reads the table; HashTab offers no const iteration.
    for (const HashTab<u32>::Bucket& bucket : const_cast<HashTab<u32>&>(_pool_sizes)) {
        const PoolSize size{bucket.key, bucket.value};
        out->pool_sizes.push_back(size);
    }
}

void PartClassRegistry::restore(const Saved& saved)
{
    _table = saved.table;
    _registered = saved.registered;
    _default_pool_size = saved.default_pool_size;
    // Emptied first, so that sizes configured after the save do not survive the restore.
    _pool_sizes.clear_keys();
    for (const PoolSize& size : saved.pool_sizes)
        _pool_sizes.insert(size.name_hash, size.size);
    _order_dirty = true;
    // The stamp moves on instead of going back to its saved value, which would make look-ups done
    // since the save seem current.
    next_stamp();
}

PartClassRegistry::Entry* PartClassRegistry::find(u32 name_hash)
{
    Table::Bucket* bucket = _table.find(name_hash);
    return bucket ? &bucket->value : nullptr;
}

bool PartClassRegistry::set_priority(const ShortName& name, i32 priority)
{
    Entry* entry = find(name.id());
    if (entry == nullptr) {
        log::error("game.Entity", "unknown part-class \"%s\", ignoring SetPartClassUpdatePriority\n", name.c_str());
        return false;
    }
    entry->priority = priority;
    // The stamp stays as it is, since the name still leads to the same class.
    _order_dirty = true;
    return true;
}

i32 PartClassRegistry::priority(const ShortName& name) const
{
    const Table::Bucket* bucket = _table.find(name.id());
    if (bucket == nullptr) {
        log::error("game.Entity", "unknown part-class \"%s\", returning default for PartClassUpdatePriority\n",
                   name.c_str());
        return DefaultPartClassPriority;
    }
    return bucket->value.priority;
}

void RegisterPartClass(PartClass& part_class, i32 priority)
{
    PartClassRegistry::instance().register_class(part_class, priority);
}

void RegisterPartClassDefault(PartClass& part_class)
{
    RegisterPartClass(part_class, DefaultPartClassPriority);
}

} // namespace tarnel::game

namespace tarnel {

void SetPartClassUpdatePriority(const ShortName& name, i32 priority)
{
    game::PartClassRegistry::instance().set_priority(name, priority);
}

i32 PartClassUpdatePriority(const ShortName& name)
{
    return game::PartClassRegistry::instance().priority(name);
}

} // namespace tarnel
