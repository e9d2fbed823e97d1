// Allocation tracker, "DbgMem" and the memory snapshot file.
#include "Core/mem/mem_Tracker.h"

#include "Core/log/Crash.h"
#include "Core/base/NameTable.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_System.h"

#include <cstring>

namespace tarnel::mem {

// Records, for each allocator, the size, state and call stacks of its blocks, and writes them all
// to a snapshot stream. record() makes an allocator's table on first use; forget() only marks an
// entry as freed, so an entry keeps its slot until release() drops the whole table.
// save_snapshot() walks the tables of the registered allocators and turns stack addresses into
// names, whose table lives on DbgMem, a thin allocator over the C runtime heap. record() and
// forget() do not test this flag themselves.
constinit bool g_mem_tracking = false;

namespace {

u16 g_mem_tag = 0;
const char* g_mem_tag_names[SnapshotTagCount];

// Heap blocks are 16-byte aligned, so the address bits above the lowest four pick the slot.
inline u32 trk_start(uintptr_t key)
{
    // The mask needs a power-of-two Capacity. Blocks at 0x1000 and 0x1010 give 0x100 and 0x101
    // before the mask, so neighbours start in neighbouring slots.
    return u32(key >> 4) & (AllocTable::Capacity - 1);
}

// Linear probing from the start slot to the table's end, then round from slot 0. An empty slot
// does not stop the search, so a miss looks at every entry before it returns null.
AllocRecord* trk_lookup(AllocTable* t, uintptr_t key)
{
    u32 start = trk_start(key);
    for (u32 i = start; i < AllocTable::Capacity; ++i)
        if (t->entries[i].key == key)
            return &t->entries[i];
    for (u32 i = 0; i < start; ++i)
        if (t->entries[i].key == key)
            return &t->entries[i];
    return nullptr;
}

// Probes in the same order as trk_lookup but also accepts an empty slot. The callers come here
// after a failed lookup, so what they get is a free slot, or null when the table is full.
AllocRecord* trk_slot(AllocTable* t, uintptr_t key)
{
    u32 start = trk_start(key);
    for (u32 i = start; i < AllocTable::Capacity; ++i)
        if (t->entries[i].key == 0 || t->entries[i].key == key)
            return &t->entries[i];
    for (u32 i = 0; i < start; ++i)
        if (t->entries[i].key == 0 || t->entries[i].key == key)
            return &t->entries[i];
    return nullptr;
}

void trk_capture(uintptr_t* stack)
{
    // Cleared first so that frames the capture does not fill read as 0, which save_snapshot()
    // takes as no frame.
    std::memset(stack, 0, sizeof(uintptr_t) * AllocRecord::StackDepth);
    crash::capture_stack(stack, AllocRecord::StackDepth, 1);
}

} // namespace

void set_tracking(bool on)
{
    AllocatorLockGuard guard;
    g_mem_tracking = on;
    for (auto& n : g_mem_tag_names)
        n = nullptr;
}


// An address seen before reuses its entry. The flags are assigned, not merged, so a Freed mark
// from the block's earlier life goes away, while free_stack keeps what that earlier free left.
void Tracker::record(Allocator* allocator, void* block, size_t size)
{
    if (!allocator || !block)
        return;
    AllocatorLockGuard guard;
    // The table comes straight from the heap, not through a named allocator. When it cannot be
    // had, the record is dropped and the next call tries again.
    if (!allocator->tracking) {
        void* t = heap_malloc(sizeof(AllocTable));
        if (!t)
            return;
        std::memset(t, 0, sizeof(AllocTable));
        allocator->tracking = static_cast<AllocTable*>(t);
    }
    uintptr_t key = uintptr_t(block);
    AllocRecord* r = trk_lookup(allocator->tracking, key);
    if (!r) {
        r = trk_slot(allocator->tracking, key);
        if (!r)
            return; // table full: the record is dropped
        std::memset(r, 0, sizeof(*r));
        r->key = key;
    }
    r->size = u32(size);
    r->flags = AllocRecord::Allocated | (u32(g_mem_tag) << 16);
    trk_capture(r->alloc_stack);
}

void Tracker::forget(Allocator* allocator, void* block)
{
    if (!allocator || !block || !allocator->tracking)
        return;
    AllocatorLockGuard guard;
    uintptr_t key = uintptr_t(block);
    AllocRecord* r = trk_lookup(allocator->tracking, key);
    if (!r) {
        // A block freed without a known allocation still gets an entry, with only the Freed flag,
        // size 0 and an empty allocation stack.
        r = trk_slot(allocator->tracking, key);
        if (!r)
            return;
        std::memset(r, 0, sizeof(*r));
        r->key = key;
        r->flags = AllocRecord::Freed;
    } else {
        // Allocated and the tag stay set beside Freed, so the entry still tells that the block
        // once lived; the snapshot counts it as not live.
        r->flags |= AllocRecord::Freed;
    }
    trk_capture(r->free_stack);
}

// Also finds blocks already freed. The result points into the table, so it dies with release() and
// changes when the address is recorded again.
const AllocRecord* Tracker::find(const Allocator* allocator, const void* block)
{
    if (!allocator || !block || !allocator->tracking)
        return nullptr;
    return trk_lookup(allocator->tracking, uintptr_t(block));
}

void Tracker::release(Allocator* allocator)
{
    AllocatorLockGuard guard;
    if (allocator->tracking)
        heap_free(allocator->tracking);
    // Nulled so that a later record() builds a new table instead of writing to the freed one.
    allocator->tracking = nullptr;
}

// ---------------------------------------------------------------------------------------------
// DbgMem

DbgMem::DbgMem() : Allocator("DbgMem") {}

size_t DbgMem::usable_size(const void* ptr) const
{
    return sys_usable_size(ptr);
}

void* DbgMem::do_alloc(size_t size, size_t* out_size)
{
    void* p = sys_malloc(size);
    if (out_size)
        *out_size = sys_usable_size(p);
    return p;
}

void* DbgMem::do_alloc_aligned(size_t size, size_t alignment, size_t* out_size)
{
    (void)alignment;
    return do_alloc(size, out_size);
}

void DbgMem::do_shrink(void* ptr, size_t size, size_t* out_size)
{
    // The C runtime may move a block it shrinks; only in-place results are kept.
    size_t u = sys_usable_size(ptr);
    if (out_size)
        *out_size = u;
    (void)size;
}

void* DbgMem::do_expand(void* ptr, size_t size, size_t* out_size)
{
    size_t u = sys_usable_size(ptr);
    if (out_size)
        *out_size = u;
    return ptr && u >= size ? ptr : nullptr;
}

void* DbgMem::do_resize(void* ptr, size_t size, size_t* out_size)
{
    return resize_in_place(ptr, size, out_size);
}

void* DbgMem::do_realloc(void* ptr, size_t size, size_t* out_size)
{
    // A size of 0 is raised to 1, since a C realloc to 0 may free the block and return null, which
    // would look like a failure that left it alive.
    void* p = sys_realloc(ptr, size ? size : 1);
    if (p && out_size)
        *out_size = sys_usable_size(p);
    return p;
}

void DbgMem::do_free(void* ptr)
{
    sys_free(ptr);
}

// ---------------------------------------------------------------------------------------------
// Snapshot

namespace {

// Index of a name in the snapshot's table; names that would not fit into the name block get
// the index of "<unknown>".
struct SnapNames {
    NameTable& table;
    u32 unknown;

    u16 index(const char* name)
    {
        // Looked up first, so a name already in the table costs nothing and is found even when the
        // block is full.
        i32 found = table.find(name);
        if (found >= 0)
            return u16(found);
        // The name with its terminating zero, rounded up to 4 bytes: 3 characters cost 4, 5 cost 8
        // and 8 cost 12. The limit below keeps 4 bytes back for the length word written after the
        // table.
        u32 cost = u32((std::strlen(name) + 4) & ~size_t(3));
        if (table.count() >= NameTable::MaxNames || table.stream_size() + cost > SnapshotNameBlockSize - 4)
            return u16(unknown);
        u32 i = table.add(name);
        return i == NameTable::Full ? u16(unknown) : u16(i);
    }
};

} // namespace

void save_snapshot(io::OutputStream* out, u32 frame)
{
    if (!out)
        return;
    // Declared outside the inner scope so that it outlives the name table that allocates from it.
    DbgMem dbg;
    {
        NameTable table(&dbg);
        u32 e = table.add("");
        out->write_u32(frame);
        u32 name_block_at = out->position();
        // Names only turn up while the records are written, so their block is reserved here and
        // filled in at the end by seeking back. The record count further down is a placeholder for
        // the same reason.
        out->fill(SnapshotNameBlockSize, 0);
        for (u32 i = 0; i < SnapshotTagCount; ++i) {
            (void)g_mem_tag_names[i]; // no tag is ever named in this program
            out->write_u16(u16(e));
        }
        out->write_u32(0);
        // Added before any other lookup, while there is room, so the fallback index exists when
        // the block fills up.
        SnapNames names{table, table.add("<unknown>")};
        u32 records = 0;
        crash::AddressInfo info;
        for (u32 a = 0; a < allocator_count(); ++a) {
            Allocator* alloc = allocator_at(a);
            if (!alloc || !alloc->tracking)
                continue;
            u16 ai = names.index(alloc->name());
            const AllocTable* t = alloc->tracking;
            for (u32 s = 0; s < AllocTable::Capacity; ++s) {
                const AllocRecord& r = t->entries[s];
                if (!r.key)
                    continue;
                ++records;
                bool live = (r.flags & AllocRecord::Allocated) && !(r.flags & AllocRecord::Freed);
                out->write_u32(r.size);
                // Allocator name index in the low 16 bits, the tag's low 8 bits above it, the live
                // mark on top: index 3, tag 5 and live give 0x80050003.
                out->write_u32(u32(ai) | (((r.flags >> 16) & 0xFF) << 16) | (live ? 0x80000000u : 0u));
                // Every frame is written, resolved or not, so each record takes 8 + 8 * StackDepth
                // bytes.
                for (u32 k = 0; k < AllocRecord::StackDepth; ++k) {
                    u16 fn = u16(e), file = u16(e), line = 0;
                    if (r.alloc_stack[k]) {
                        info = crash::AddressInfo{};
                        info.address = r.alloc_stack[k];
                        if (crash::resolve_address(&info, 0)) {
                            // Keeps the strlen in index() inside the arrays, whatever the resolver
                            // left at their ends.
                            info.symbol[sizeof(info.symbol) - 1] = 0;
                            info.file[sizeof(info.file) - 1] = 0;
                            fn = names.index(info.symbol);
                            file = names.index(info.file);
                            line = u16(info.line);
                        }
                    }
                    out->write_u16(fn);
                    out->write_u16(file);
                    out->write_u16(line);
                    out->write_u16(0);
                }
            }
        }
        u32 end = out->position();
        out->seek(name_block_at);
        table.write(out);
        // Table, this word and the padding add up to exactly SnapshotNameBlockSize, so the skip
        // over the tag indices lands on the record count.
        u32 rest = SnapshotNameBlockSize - 4 - table.stream_size();
        out->write_u32(rest);
        out->fill(rest, 0xAA);
        out->skip(2 * SnapshotTagCount);
        out->write_u32(records);
        // Moves past the records already written, leaving the stream at the snapshot's end.
        if (end > out->position())
            out->skip(end - out->position());
        table.clear();
    }
}

} // namespace tarnel::mem
