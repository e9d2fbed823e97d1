// What the memory system needs of the operating system: the C runtime heap, address space,
// the waits of the allocator lock, the debugger output and the time. Implemented in
// Platform/posix.
//
// Contract: every function may be called before main() and from any thread; none allocates
// through the named allocators. Failures are null / false results.
#pragma once
#include "Core/base/Types.h"

#include <atomic>

namespace tarnel::mem {

// The C runtime heap (used by the system-heap build, the tracker tables and "DbgMem").
void* sys_malloc(size_t size);
void* sys_memalign(size_t alignment, size_t size);
void* sys_realloc(void* ptr, size_t size);
void sys_free(void* ptr);
// Usable bytes of a C runtime block; 0 for null.
size_t sys_usable_size(const void* ptr);

// A block to make resident ahead of its first use.
struct WarmBlock {
    void* base;
    size_t size;
};
// A thread of its own that writes to each page of the blocks once, so that a page it gets to
// first is no fault for the thread that writes it next; null (nothing done) when it cannot start.
struct PageToucher;
PageToucher* sys_touch_pages(const WarmBlock* blocks, u32 count);
// Waits for the toucher to be done with its blocks and forgets it (null: nothing).
void sys_join_touch(PageToucher* toucher);
// Stops the toucher where it stands (the pages it wrote come before those it did not, block by
// block in their order) and forgets it (null: nothing). The toucher runs below the threads that
// start the program, so that it only takes what they leave of the cores.
void sys_stop_touch(PageToucher* toucher);
// About bytes of the C runtime heap taken on the calling thread (whose heap they then are) in
// blocks that come from the heap and go back to it when freed (none is served by a mapping of
// its own); at most max blocks, each of sys_free. 0 under a sanitizer (its allocator answers
// instead) or when the heap cannot grow.
u32 sys_take_c_heap(size_t bytes, WarmBlock* out, u32 max);

// Reserves size bytes of address space (no access yet); null when refused.
void* sys_reserve(size_t size);
// Makes a reserved range readable and writable.
bool sys_commit(void* base, size_t size);
// Page size and the granularity at which address space is reserved.
size_t sys_page_size();
size_t sys_granularity();

// Sleeps while *word equals expected, until a wake on word, a signal or (when timeout_us is
// not 0) the timeout; may return early. Only threads of this process wait and wake.
void sys_futex_wait(std::atomic<u32>* word, u32 expected, u32 timeout_us);
// Wakes up to count threads sleeping on word.
void sys_futex_wake(std::atomic<u32>* word, u32 count);
// A full memory barrier on every running thread of the process, as if each had executed one
// between its neighbouring instructions; false when the system offers none (the caller must then
// not rely on it). Costs a system call and an interrupt per busy processor: slow paths only.
bool sys_process_barrier();
// Whether sys_process_barrier gives its barrier, asked of the system once (the first call
// registers the process for it); the answer stays the same for the life of the process.
bool sys_has_process_barrier();

// Writes text to standard error at once (fatal memory faults).
void sys_error_output(const char* text);
// Seconds since 1970; used to vary the heap's footer magic from run to run.
u64 sys_time_seconds();

} // namespace tarnel::mem
