// The allocator interface: every block of the engine comes from a named allocator and goes back
// to the same one. It sits with the containers, which take any allocator; the allocators
// themselves, the heap and the lock are in Core/mem (mem_Allocator.h and the files beside it).
//
// Contract: any thread may call the entry points (alloc, alloc_aligned, shrink, expand, resize,
// realloc, free). They take the one process-wide recursive allocator lock around the class's do_*
// operation, except for a class that keeps itself safe under threads (the heap allocators) while
// tracking is off. The six standard allocators ("StdMem", "TmpMem", "StrMem", "HStrMem", "RgnMem",
// "TestMem") are created on first use and live until the process ends. Failure is a null block;
// heap allocators do not fail in practice (the heap ends the program when the system refuses).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mem {

struct AllocTable; // the allocation tracker's per-allocator table

// The ten counters reports copy as one block.
struct AllocatorStats {
    const char* name = nullptr;
    i32 current = 0;
    i32 peak = 0;
    u32 live = 0;
    u32 allocs = 0;
    u32 frees = 0;
    u32 reallocs = 0;
    u32 resizes = 0;
    u32 shrinks = 0;
    u32 expands = 0;
};

class Allocator {
public:
    explicit Allocator(const char* name);
    virtual ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    // Locked entry points: what the rest of the program calls.
    void* alloc(size_t size, size_t* out_size = nullptr);
    void* alloc_aligned(size_t size, size_t alignment, size_t* out_size = nullptr);
    void shrink(void* ptr, size_t size, size_t* out_size = nullptr);
    void* expand(void* ptr, size_t size, size_t* out_size = nullptr);
    void* resize(void* ptr, size_t size, size_t* out_size = nullptr);
    void* realloc(void* ptr, size_t size, size_t* out_size = nullptr);
    void free(void* ptr);

    // Releases everything at once where the class supports it; the result is informational.
    virtual size_t reset() = 0;
    // Bytes usable in a block of this allocator; 0 for null.
    virtual size_t usable_size(const void* ptr) const = 0;
    // Writes a text report of at most size bytes into buffer; the base writes nothing.
    virtual void print_stats(u32 size, char* buffer) const;

    const char* name() const { return stats.name; }
    // The counters as one copy; a class that counts per thread adds up its threads' shares.
    virtual AllocatorStats statistics() const { return stats; }

    AllocatorStats stats;
    AllocTable* tracking = nullptr;
    char name_text[128];

protected:
    virtual void* do_alloc(size_t size, size_t* out_size) = 0;
    virtual void* do_alloc_aligned(size_t size, size_t alignment, size_t* out_size) = 0;
    virtual void do_shrink(void* ptr, size_t size, size_t* out_size) = 0;
    virtual void* do_expand(void* ptr, size_t size, size_t* out_size) = 0;
    virtual void* do_resize(void* ptr, size_t size, size_t* out_size) = 0;
    virtual void* do_realloc(void* ptr, size_t size, size_t* out_size) = 0;
    virtual void do_free(void* ptr) = 0;

    // Bookkeeping helpers for subclasses: a block of usable size u came or went (current,
    // peak, live).
    void count_block_added(size_t usable);
    void count_block_removed(size_t usable);
    void count_bytes(i64 delta);

    // The shared in-place resize: counts it, then shrinks or expands through the entry points
    // (resize_by_entry_points, for a class that counts resizes itself).
    void* resize_in_place(void* ptr, size_t size, size_t* out_size);
    void* resize_by_entry_points(void* ptr, size_t size, size_t* out_size);

    // Set by a class whose do_* operations are safe on any thread without the allocator lock.
    bool _own_locks = false;

private:
    bool takes_lock() const;
    void* alloc_locked(size_t size, size_t* out_size);
    void free_locked(void* ptr);
};

// The standard allocators, each created on first use.
Allocator* std_mem();
Allocator* tmp_mem();
Allocator* string_mem();
Allocator* hstr_mem();
Allocator* rgn_mem();
Allocator* test_mem();

// alloc and free on "TmpMem"; global operator new and delete are exactly these.
void* engine_alloc(size_t size);
void engine_free(void* ptr);

} // namespace tarnel::mem
