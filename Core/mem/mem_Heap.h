// The global engine heap beneath every mem::HeapAllocator, and independent spaces (mspaces)
// built inside a caller's block for the budgeted space allocators.
//
// Contract: blocks are 16-byte aligned; a block's usable size is its chunk size less 16 bytes
// (an 8-byte size word before the block and an 8-byte footer after it), so a request is rounded
// up to a multiple of 16, at least 16. realloc never frees: a size of 0 leaves the smallest
// block; a block made smaller never moves; a refused realloc leaves the old block as it was.
// The global heap takes its own locks, so any thread may call it: it is split into arenas, each
// thread allocates from one of its own (small blocks through a cache of its own in front of it),
// and a block freed or moved on any thread goes back to the arena it came from; a thread's
// cached blocks count as free bytes and go back to its arena when it ends. An mspace has no
// lock: its callers hold the allocator lock (mem::lock_allocators). A bad footer, a double free
// or a foreign pointer ends the program (a second free of a small block on another thread than
// the first one may go unseen: the first left it in that thread's cache).
// The global heap takes its memory from mem::morecore in 64 KB units and stops the
// program when the system refuses more, so heap_malloc does not return null in practice; an
// mspace never grows and answers null when it is full. With TARNEL_SYSTEM_HEAP every block
// comes from the C runtime instead, so that sanitizers see it; the mspaces then only keep
// their budget.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mem {

constexpr size_t HeapAlignment = 16;
constexpr size_t HeapChunkOverhead = 16;

void* heap_malloc(size_t size);
void* heap_memalign(size_t alignment, size_t size);
// Moves or resizes; a null ptr allocates. Null when the heap cannot serve it (old block kept).
void* heap_realloc(void* ptr, size_t size);
void heap_free(void* ptr);
// Usable bytes of an in-use block of any heap or mspace (or a region block); 0 for null (and
// for a block the heap holds as free). In line: every heap allocator asks it for each block.
#ifndef TARNEL_SYSTEM_HEAP
// The size word's low bits: the chunk is in use; the heap holds it on a list of free blocks.
constexpr size_t HeapHeadInUse = 2;
constexpr size_t HeapHeadCached = 4;
constexpr size_t HeapHeadFlags = 15;
inline size_t heap_usable_size(const void* ptr)
{
    if (!ptr)
        return 0;
    // Relaxed: a free of the chunk before it on another thread may change its previous-in-use bit.
    const size_t head = __atomic_load_n(static_cast<const size_t*>(ptr) - 1, __ATOMIC_RELAXED);
    return (head & (HeapHeadInUse | HeapHeadCached)) == HeapHeadInUse ? (head & ~HeapHeadFlags) - HeapChunkOverhead : 0;
}
#else
size_t heap_usable_size(const void* ptr);
#endif
// Free bytes of the global heap (free chunks and the unused ends of the arenas' newest segments).
size_t heap_free_bytes();
// Walks the global heap and its bins; false (after a debug line) on the first fault found.
bool heap_check();

// Readies heap for a start-up whose libraries and loaders are about to take and clear a lot of
// it: about c_runtime_bytes of the C runtime heap and engine_bytes of the calling thread's arena
// of the global heap are taken, and a thread of their own, below the start-up's threads, writes
// each of their pages once. settle_warm_heaps, on the same thread, stops it where it stands (what
// it did not reach faults in where it is used) and frees them, so that the thread's next
// blocks reuse pages already there instead of faulting each one in; where the blocks go stays
// the thread's own doing, so a run lays out its heap as any other. Both return at once when
// there is nothing to do; the warmed memory stays resident until it is used. Under a sanitizer
// the C runtime heap is left; with TARNEL_SYSTEM_HEAP the global heap is. A second warm_heaps
// before the settle does nothing.
void warm_heaps(size_t c_runtime_bytes, size_t engine_bytes);
void settle_warm_heaps();

// The heap's only source of memory: increment > 0 reserves and commits increment rounded up
// to 64 KB and answers its base; 0 answers the end of the last extension (base + increment);
// below 0 answers null (memory is never given back). A refusal stops the program.
void* morecore(ptrdiff_t increment);
// Bytes committed by morecore so far.
size_t morecore_total();
// Formats into a 4096-character buffer and hands the text to the debugger output.
void debug_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// An independent space inside [base, base + size); null when the block cannot hold one.
struct MSpace;
MSpace* mspace_create(void* base, size_t size);
void mspace_destroy(MSpace* space);
void* mspace_memalign(MSpace* space, size_t alignment, size_t size);
// As heap_realloc within the space; a null block allocates.
void* mspace_realloc(MSpace* space, void* ptr, size_t size);
void mspace_free(MSpace* space, void* ptr);
size_t mspace_free_bytes(const MSpace* space);
bool mspace_check(const MSpace* space);

} // namespace tarnel::mem
