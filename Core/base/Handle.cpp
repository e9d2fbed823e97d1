/*
 * Hands out 32-bit handles from one process-wide array whose free entries are chained by index
 * through their own words. Registering takes the entry at the head of that chain and unregistering
 * pushes it back there, so a freed index is the first to be reused. The counter kept in each entry
 * tells the old handle from the new one. Every public call takes the table's lock for its whole
 * duration.
 */
#include "Core/base/Handle.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Mutex.h"

namespace tarnel::core {

namespace {

// word: bits 0-15 next free index, bits 16-29 counter, bit 30 end mark, bit 31 active.
struct HandleEntry {
    u32 word = 0;
    void* object = nullptr;

    u32 next() const { return word & 0xFFFFu; }
    u32 counter() const { return (word >> 16) & 0x3FFFu; }
    bool is_end() const { return (word & (1u << 30)) != 0; }
    bool is_active() const { return (word & (1u << 31)) != 0; }
};

struct HandleTableState {
    HandleTableState() { reset(); }

    void reset()
    {
        const u32 last = HandleTable::EntryCount - 1;
        for (u32 i = 0; i < last; ++i) {
            entries[i].word = (i + 1) | (1u << 16);
            entries[i].object = nullptr;
        }
        // The end mark stays at the tail because entries are only added and taken at the head.
        // This entry is never handed out, which is why 65,536 entries hold at most 65,535 objects.
        entries[last].word = 0 | (1u << 16) | (1u << 30);
        entries[last].object = nullptr;
        active_entry_count = 0;
        free_head = 0;
    }

    HandleEntry entries[HandleTable::EntryCount];
    u32 active_entry_count = 0;
    u32 free_head = 0;
    mt::Mutex lock;
};

void handle_report(const char* expression, int line)
{
    if (report_assertion(expression, "", __FILE__, line, false))
        TARNEL_DEBUG_BREAK();
}

HandleTableState& handle_table_state()
{
    // Built on first use, so objects registered during static initialization find a ready table.
    static HandleTableState state;
    return state;
}

} // namespace

Handle HandleTable::alloc(void* object, u32 kind)
{
    HandleTableState& t = handle_table_state();
    mt::ScopedLock guard(t.lock);
    const bool has_room = t.active_entry_count < EntryCount - 1;
    if (!has_room)
        handle_report("unsigned(_active_entry_count) < (sizeof(_entry)/sizeof(_entry[0]))-1", __LINE__);
    if (!(kind < 31))
        handle_report("type < 31", __LINE__);
    const u32 index = t.free_head;
    HandleEntry* entry = index < EntryCount ? &t.entries[index] : nullptr;
    if (!has_room || entry == nullptr || entry->is_active() || entry->is_end()) {
        log::error("Handle", "handle table full (%u objects registered), registration refused\n", t.active_entry_count);
        return InvalidHandle;
    }

    // The link shares the word with the flags, so it must be read before the word is overwritten
    // below.
    t.free_head = entry->next();
    // Wraps past 0: 16383 + 1 gives 0, which becomes 1. Handle value 0 therefore never matches an
    // entry.
    u32 counter = (entry->counter() + 1) % (MaxCounter + 1);
    if (counter == 0)
        counter = 1;
    entry->word = (counter << 16) | (1u << 31);
    entry->object = object;
    ++t.active_entry_count;
    return index | (counter << 16);
}

void HandleTable::free(Handle handle)
{
    HandleTableState& t = handle_table_state();
    mt::ScopedLock guard(t.lock);
    const u32 index = index_of(handle);
    HandleEntry* entry = &t.entries[index];
    // A stale or inactive handle must not enter the free list a second time.
    if (entry->counter() != counter_of(handle) || !entry->is_active()) {
        log::error("Handle", "attempt to free %s handle 0x%08x, ignoring\n", entry->is_active() ? "stale" : "inactive",
                   handle);
        return;
    }
    entry->word = t.free_head & 0xFFFFu;
    // Keeping the counter lets the next registration advance it: after 0x00020000 is freed, index
    // 0 comes back as 0x00030000.
    entry->word |= (counter_of(handle) & 0x3FFFu) << 16;
    t.free_head = index;
    --t.active_entry_count;
}

void* HandleTable::resolve(Handle handle)
{
    HandleTableState& t = handle_table_state();
    mt::ScopedLock guard(t.lock);
    const HandleEntry& entry = t.entries[index_of(handle)];
    // counter_of keeps bits 30-31, so InvalidHandle yields 0xFFFF, which no 14-bit counter equals.
    if (entry.counter() == counter_of(handle) && entry.is_active())
        return entry.object;
    return nullptr;
}

void HandleTable::clear()
{
    HandleTableState& t = handle_table_state();
    mt::ScopedLock guard(t.lock);
    t.reset();
}

u32 HandleTable::active_count()
{
    HandleTableState& t = handle_table_state();
    mt::ScopedLock guard(t.lock);
    return t.active_entry_count;
}

} // namespace tarnel::core
