// The engine's allocators: the heap allocator class, the report list, the shutdown report and the
// one allocator lock. The interface every allocator shares is Core/base/Allocator.h.
//
// Contract: any thread may call the entry points (alloc, alloc_aligned, shrink, expand, resize,
// realloc, free). A heap allocator takes no shared lock for them (the heap has its arenas, the
// counters are kept per thread) unless tracking is on; every other class's entry points take the
// one process-wide recursive allocator lock around the class's do_* operation. The six standard allocators ("StdMem", "TmpMem", "StrMem", "HStrMem", "RgnMem",
// "TestMem") are created on first use and live until the process ends. Failure is a null block;
// heap allocators do not fail in practice (the heap ends the program when the system refuses).
#pragma once
#include "Core/base/Allocator.h"

namespace tarnel::mem {

// The standard allocator class: every block comes from the one global heap (Core/mem/mem_Heap.h);
// it adds the counters and a histogram of block sizes. All heap allocators share that heap.
//
// Counters: each thread counts into a share of its own (no lock, no shared cache line), which
// statistics(), histogram() and the reports add to the allocator's own counters, and which is
// added to them for good when the thread ends. Counts and current bytes are exact whenever the
// threads are quiet. The peak is exact for one thread; with several, each thread raises it
// from the most it has held itself beside the bytes of ended threads, and adds up all threads'
// bytes whenever its own most grew by 256 KB since it last did; a report raises it to the
// current total. So a peak made of several running threads' blocks at once may be missed by
// what they hold below their own highest. The first 64 heap allocators alive at once count
// per thread; any beyond them count under a lock.
//
// Histogram: entries 0-63 take usable sizes below 512 at u / 16 (heap blocks are 16-byte
// granular, so entries 32-63 stay empty); entries 64-127 take 512 <= u <= 65535 at
// 64 + u / 1024. An entry's label is the first size above its range: 16 (i + 1) for the small
// entries, which is the chunk size of a heap block of that usable size, and 1024 (j + 1) for
// entry 64 + j. Blocks of 64 KB or more are not counted.
class HeapAllocator : public Allocator {
public:
    struct HistogramEntry {
        u32 count = 0;  // blocks ever handed out in this range
        u32 wasted = 0; // sum of usable minus requested bytes
    };
    static constexpr u32 HistogramSize = 128;
    static constexpr u32 NoHistogramEntry = 0xFFFFFFFFu;

    explicit HeapAllocator(const char* name);
    ~HeapAllocator() override;

    size_t reset() override { return 0; }
    size_t usable_size(const void* ptr) const override;
    void print_stats(u32 size, char* buffer) const override;
    AllocatorStats statistics() const override;

    // Entry for a usable size, or NoHistogramEntry for 64 KB and more.
    static u32 histogram_index(size_t usable);
    static u32 histogram_label(u32 index);
    HistogramEntry histogram(u32 index) const;

    // What one operation changes in the counters. A thread's share of them (defined with the
    // class) is one of these per allocator.
    enum Call : u32 { Allocs, Frees, Reallocs, Resizes, Shrinks, Expands, NoCall };
    struct Change {
        i64 bytes = 0;
        i32 live = 0;
        Call call = NoCall;
        u32 entry = NoHistogramEntry; // histogram entry counted, with wasted bytes
        u32 wasted = 0;
    };
    struct Share; // one thread's share of the counters

protected:
    void* do_alloc(size_t size, size_t* out_size) override;
    void* do_alloc_aligned(size_t size, size_t alignment, size_t* out_size) override;
    void do_shrink(void* ptr, size_t size, size_t* out_size) override;
    void* do_expand(void* ptr, size_t size, size_t* out_size) override;
    void* do_resize(void* ptr, size_t size, size_t* out_size) override;
    void* do_realloc(void* ptr, size_t size, size_t* out_size) override;
    void do_free(void* ptr) override;

private:
    friend struct HeapThreads;

    void count(const Change& change);
    void count_shared(Change change);
    // The counters with every thread's share added (histogram optional).
    AllocatorStats gather(HistogramEntry* histogram) const;
    // With the threads' lock held: the bytes of the running threads' shares.
    i64 threads_bytes() const;
    // The thread's share holds more bytes than ever before: raises the peak (adding up every
    // thread's bytes when it grew enough since the last time).
    void raise_peak(Share& share, i64 bytes);

    static Change block_added(size_t usable, size_t requested, Call call);

    HistogramEntry _histogram[HistogramSize];
    u32 _slot;                  // index of the threads' shares, or NoSlot
    mutable i64 _peak_seen = 0; // highest total of all threads' bytes added up (threads' lock)
    static constexpr u32 NoSlot = 0xFFFFFFFFu;
};

void init_allocators();
// Appends to the report list (at most 64 entries; further registrations are ignored).
void register_allocator(Allocator* allocator);
// Removes the first entry equal to allocator, keeping the order of the rest.
void unregister_allocator(Allocator* allocator);
u32 allocator_count();
Allocator* allocator_at(u32 index);

// The shutdown report (counters of every listed allocator, with detail their histograms) and the
// short report of the debug key; both through log::print.
void print_allocator_stats(bool detail);
void print_report();

// The one recursive lock of every allocator entry point (and of the heap beneath them). It is
// usable from program load on (static initialisation, any thread) and is never destroyed. A
// thread that finds it held spins briefly, then sleeps until the owner leaves. lock_allocators
// takes it and answers true; unlock_allocators leaves it once when given true (a call from a
// thread that does not hold it changes nothing).
bool lock_allocators();
void unlock_allocators(bool locked);
// The threads asleep waiting for the allocators' lock (they stopped polling it).
u32 allocator_lock_sleepers();

class AllocatorLockGuard {
public:
    AllocatorLockGuard() : _locked(lock_allocators()) {}
    ~AllocatorLockGuard() { unlock_allocators(_locked); }
    AllocatorLockGuard(const AllocatorLockGuard&) = delete;
    AllocatorLockGuard& operator=(const AllocatorLockGuard&) = delete;

private:
    bool _locked;
};

} // namespace tarnel::mem

namespace tarnel::core {

// A block with the allocator it came from.
struct BlockHolder {
    void* block = nullptr;
    u32 size = 0;
    mem::Allocator* alloc = nullptr;
};

// Frees the holder's block through the holder's allocator.
void free_block(BlockHolder& holder);

} // namespace tarnel::core
