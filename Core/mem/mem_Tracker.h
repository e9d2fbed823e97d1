// The allocation tracker and the memory snapshot.
//
// Contract: while tracking is on, every block that the locked allocator entry points hand out
// or take back is recorded per allocator (requested size, allocating and freeing call stacks).
// Recording runs inside the allocator lock. Tracking is switched once at start-up; with it off
// no table is ever created and a snapshot holds no records. A snapshot is written from the main
// thread into an output stream that can seek and skip.
#pragma once
#include "Core/mem/mem_Allocator.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::mem {

// One record of a tracking table.
struct AllocRecord {
    static constexpr u32 Allocated = 1u << 0;
    static constexpr u32 Freed = 1u << 1;
    static constexpr u32 StackDepth = 8;

    uintptr_t key; // block address; 0 = empty entry
    u32 size;      // requested size
    u32 flags;     // Allocated, Freed, tag in bits 16-31
    uintptr_t alloc_stack[StackDepth];
    uintptr_t free_stack[StackDepth];
};

struct AllocTable {
    static constexpr u32 Capacity = 16384;
    AllocRecord entries[Capacity];
};

// Stores the flag and clears the tag names.
void set_tracking(bool on);
// Read on every allocation, so inline.
extern bool g_mem_tracking;
inline bool is_tracking()
{
    return g_mem_tracking;
}

struct Tracker {
    static void record(Allocator* allocator, void* block, size_t size);
    static void forget(Allocator* allocator, void* block);
    // The record of a block, or null.
    static const AllocRecord* find(const Allocator* allocator, const void* block);
    // Frees an allocator's table (its destructor calls this).
    static void release(Allocator* allocator);
};

// Byte sizes of the snapshot file's parts.
constexpr u32 SnapshotNameBlockSize = 65536;
constexpr u32 SnapshotTagCount = 255;
constexpr u32 SnapshotHeaderSize = 4 + SnapshotNameBlockSize + 2 * SnapshotTagCount + 4;
constexpr u32 SnapshotRecordSize = 72;

// Writes the snapshot ("mem-snapshot-%04u.tms" by its caller) into stream; frame is the
// Core's frame count, written first.
void save_snapshot(io::OutputStream* stream, u32 frame);

// "DbgMem": an allocator over the C runtime heap that keeps no counters; the snapshot builds
// its name table on one so that writing a snapshot does not touch the tracked heaps.
class DbgMem : public Allocator {
public:
    DbgMem();
    size_t reset() override { return 0; }
    size_t usable_size(const void* ptr) const override;

protected:
    void* do_alloc(size_t size, size_t* out_size) override;
    void* do_alloc_aligned(size_t size, size_t alignment, size_t* out_size) override;
    void do_shrink(void* ptr, size_t size, size_t* out_size) override;
    void* do_expand(void* ptr, size_t size, size_t* out_size) override;
    void* do_resize(void* ptr, size_t size, size_t* out_size) override;
    void* do_realloc(void* ptr, size_t size, size_t* out_size) override;
    void do_free(void* ptr) override;
};

} // namespace tarnel::mem
