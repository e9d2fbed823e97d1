// The part-class registry: every part class of the entity system by the hash of its name, with
// its update priority and profiler counter, and the pool sizes classes get when registered.
//
// Contract: a fixed table of 128 slots (home slot hash & 127, linear probing); registering a
// name again replaces its entry in place, and a full table stores nothing more (the class's pool
// size, counter and note are still set). Registration gives the class its pool size (the
// configured size of its name, else the default, 1024 unless configured) through
// set_pool_size, names the next profiler counter (the first class gets 23) when the profiler
// runs, sets the order-dirty flag and logs "added \"%s\" part-class (pool-sz= %s)\n" on
// "game.Entity" at the most verbose level. Pool sizes configured later apply only to classes
// registered later. Unknown names in the priority operations log an error and change nothing
// (the reader answers 1000). Nothing is ever unregistered; restore puts a saved table back whole
// (test fixtures). game::RegisterPartClass and the other
// free functions work on the process's one registry. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Engine/Game/g_PartClass.h"

namespace tarnel::game {

class PartClassRegistry {
public:
    static constexpr u32 SlotCount = 128;
    static constexpr u32 FirstCounterId = 22;

    struct Entry {
        PartClass* part_class;
        i32 priority;
        u32 counter_id;
    };
    using Table = FixedHashTab<Entry, SlotCount>;

    PartClassRegistry();
    PartClassRegistry(const PartClassRegistry&) = delete;
    PartClassRegistry& operator=(const PartClassRegistry&) = delete;

    static PartClassRegistry& instance();

    void register_class(PartClass& part_class, i32 priority);
    // False (with the error line) for a name not registered.
    bool set_priority(const ShortName& name, i32 priority);
    i32 priority(const ShortName& name) const;
    // The entry of a class-name hash, or null.
    Entry* find(u32 name_hash);

    // Pool sizes for classes registered from now on.
    void set_default_pool_size(u32 size) { _default_pool_size = size; }
    u32 default_pool_size() const { return _default_pool_size; }
    void set_pool_size(u32 name_hash, u32 size);

    // Set by every registration and priority change; the update order is rebuilt when it is set.
    bool order_dirty() const { return _order_dirty; }
    void clear_order_dirty() { _order_dirty = false; }
    // The slots in slot order, for the update walk.
    const Table& table() const { return _table; }
    u32 class_count() const { return _registered; }
    // Changes with every registration and restore, never 0: a class found by name hash stays the
    // class of that name while the stamp it was found under holds.
    static u32 stamp() { return s_stamp; }

    // What a test fixture needs to put the registry back as it found it: the class table, the
    // registration count and the configured pool sizes, copied whole.
    struct PoolSize {
        u32 name_hash;
        u32 size;
    };
    struct Saved {
        Table table;
        u32 registered;
        u32 default_pool_size;
        Array<PoolSize> pool_sizes;
    };
    void save(Saved* out) const;
    void restore(const Saved& saved);

private:
    Table _table;
    HashTab<u32> _pool_sizes;
    u32 _default_pool_size = 1024;
    u32 _registered = 0;
    bool _order_dirty = true;
    static inline u32 s_stamp = 1;
    static void next_stamp() { s_stamp = s_stamp + 1 != 0 ? s_stamp + 1 : 1; }
};

void RegisterPartClass(PartClass& part_class, i32 priority);
void RegisterPartClassDefault(PartClass& part_class);
constexpr i32 DefaultPartClassUpdatePriority()
{
    return DefaultPartClassPriority;
}

} // namespace tarnel::game

namespace tarnel {
void SetPartClassUpdatePriority(const ShortName& name, i32 priority);
i32 PartClassUpdatePriority(const ShortName& name);
} // namespace tarnel
