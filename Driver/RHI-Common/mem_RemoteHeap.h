// mem::RemoteHeap: an allocator of address ranges for memory the CPU cannot touch (GPU buffer
// pages): it keeps block records and hands out numbers that its owner turns into offsets.
//
// Contract: init(base, total) manages [base, base + total); alloc answers an address in that
// range, or 0 when the request does not fit (base must be above 0 so that 0 is never an
// address). Blocks are recorded in creation order (at most MaxBlocks; a full record table makes
// alloc answer 0). Each alloc first trims free blocks off the top, then reuses the free block of
// least waste below the request's size (capacity at least the aligned request, earlier record on
// ties), else cuts a new block at the top. free marks a block free (the record stays until a
// trim); an address outside the range is reported and changes nothing, an address of no block
// changes nothing. Alignments are powers of two. No locking: one owner thread.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/Types.h"

namespace tarnel::mem {

class RemoteHeap {
public:
    static constexpr u32 MaxBlocks = 8192;

    struct Block {
        u32 start; // the top when the block was made
        u32 size;  // how far the top moved for it
        u32 alignment;
        u32 usr_ptr;  // the address handed out
        u32 capacity; // the request the block was made for
        u32 slack;    // capacity minus the current request while reused, else 0
        u32 flags;    // bit 0: in use
        bool in_use() const { return (flags & 1u) != 0; }
    };

    explicit RemoteHeap(const char* name) : _name(name) {}

    void init(u32 base, u32 total_size);
    u32 alloc(u32 size, u32 alignment);
    void free(u32 usr_ptr);
    bool has_used_blocks() const;
    // Forgets the range (base, top and size 0); the records stay.
    void clear();
    // Drops free blocks from the top down to the first block in use.
    void trim();

    const char* name() const { return _name; }
    u32 base() const { return _base; }
    u32 top() const { return _top; }
    u32 total_size() const { return _total_size; }
    u32 block_count() const { return _blocks.count(); }
    const Block& block(u32 i) const { return _blocks[i]; }

private:
    u32 find_free(u32 size, u32 alignment);
    u32 alloc_top(u32 size, u32 alignment);

    u32 _base = 0;
    u32 _top = 0;
    u32 _total_size = 0;
    const char* _name;
    CArray<Block, MaxBlocks> _blocks;
};

} // namespace tarnel::mem
