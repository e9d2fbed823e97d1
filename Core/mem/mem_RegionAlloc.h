// Region allocator: many small blocks that die together.
//
// Contract: blocks are carved linearly out of a chain of chunks taken from "RgnMem"; single
// blocks are never freed (free does nothing); reset gives every chunk back at once. Each block
// carries a 16-byte header in the layout of the heap's in-use chunks, so its usable size is the
// request rounded up to a multiple of 16. A region belongs to one owner on one thread; its entry
// points take the allocator lock like every allocator's but the heap allocators'. Failure is a
// null block.
//
// carve() is the owner's fast path for records that die with the region and are never handed to
// realloc, resize, expand, shrink or usable_size: a bump of the cursor with no header and no lock.
// Only a new chunk goes to the parent (through its locked entry point). Carved and allocated
// blocks may share a region; alloc realigns the cursor after a carve.
#pragma once
#include "Core/mem/mem_Allocator.h"

namespace tarnel::mem {

class RegionAlloc : public Allocator {
public:
    // A new region on "TmpMem"; a growth size of 0 means the initial size.
    static RegionAlloc* create(u32 initial_size, u32 growth_size);

    RegionAlloc(u32 initial_size, u32 growth_size);
    ~RegionAlloc() override;

    size_t reset() override;
    size_t usable_size(const void* ptr) const override;

    // size bytes at a multiple of alignment (a power of two, at most 16) without a header; null
    // when the parent refuses a chunk. See the contract above for what such a block must not meet.
    void* carve(size_t size, size_t alignment = 8)
    {
        Chunk* c = _current;
        if (c != nullptr) {
            const size_t skip = size_t(-uintptr_t(c->cursor)) & (alignment - 1);
            if (size + skip <= c->remaining) {
                u8* at = c->cursor + skip;
                c->cursor = at + size;
                c->remaining -= u32(size + skip);
                return at;
            }
        }
        return carve_from_new_chunk(size, alignment);
    }

    // Chunk inspection (tests and reports).
    u32 chunk_count() const;
    u32 current_chunk_capacity() const;
    u32 current_chunk_remaining() const;

protected:
    void* do_alloc(size_t size, size_t* out_size) override;
    void* do_alloc_aligned(size_t size, size_t alignment, size_t* out_size) override;
    void do_shrink(void* ptr, size_t size, size_t* out_size) override;
    void* do_expand(void* ptr, size_t size, size_t* out_size) override;
    void* do_resize(void* ptr, size_t size, size_t* out_size) override;
    void* do_realloc(void* ptr, size_t size, size_t* out_size) override;
    void do_free(void* ptr) override;

private:
    struct Chunk {
        Allocator* parent;
        u32 capacity;  // 0 when the parent refused the block
        u32 remaining; // bytes not yet handed out
        u8* block;
        u8* cursor;
        Chunk* next;
    };

    Chunk* new_chunk(u32 size, Chunk* previous);
    void* carve_from_new_chunk(size_t size, size_t alignment);
    void trim(Chunk* chunk);

    Allocator* _parent;
    u32 _initial_size;
    u32 _growth_size;
    Chunk* _first = nullptr;
    Chunk* _current = nullptr;
};

} // namespace tarnel::mem
