// Space allocator: a named allocator that confines a subsystem to a budget inside one block.
//
// Contract: the caller owns the block, which must outlive the allocator. Blocks come from an
// independent mspace built inside it; `current` counts each live block's usable size plus its
// 16 bytes of chunk overhead and starts at the space's own bookkeeping. An allocation or realloc
// that would pass the block's size fails with null (after a log line) and leaves the space and
// the old block as they were. reset (also run by the destructor) destroys the space; it reports
// an error when blocks are still live, and the allocator serves nothing afterwards. Not
// registered for the reports by itself. Entry points take the allocator lock.
#pragma once
#include "Core/mem/mem_Allocator.h"

namespace tarnel::mem {

struct MSpace;

class SpaceAlloc : public Allocator {
public:
    SpaceAlloc(const char* name, void* block, u32 size, u32 default_alignment = 8);
    ~SpaceAlloc() override;

    size_t reset() override;
    size_t usable_size(const void* ptr) const override;

    // The space's free bytes now (0 after reset).
    size_t free_space() const;
    u32 capacity() const { return _capacity; }
    u32 initial_free_space() const { return _total_free_space; }

protected:
    void* do_alloc(size_t size, size_t* out_size) override;
    void* do_alloc_aligned(size_t size, size_t alignment, size_t* out_size) override;
    void do_shrink(void* ptr, size_t size, size_t* out_size) override;
    void* do_expand(void* ptr, size_t size, size_t* out_size) override;
    void* do_resize(void* ptr, size_t size, size_t* out_size) override;
    void* do_realloc(void* ptr, size_t size, size_t* out_size) override;
    void do_free(void* ptr) override;

private:
    bool fits(size_t size) const;
    void* take(size_t size, size_t alignment, size_t* out_size);

    u32 _default_alignment;
    MSpace* _space;
    bool _check_capacity;
    u32 _capacity;
    [[maybe_unused]] void* _base; // the block the space was made in, for debuggers
    u32 _total_free_space;
};

// A space allocator over a block of its own, taken from the standard allocator: the fixed pools
// an area sizes at its start. reset gives back the old block and space first, then takes bytes
// (0 leaves the pool empty); false when the block cannot be had, and the pool is then empty too.
// The space is made with the given name and 8-byte alignment. Main thread only.
class SpacePool {
public:
    SpacePool() = default;
    ~SpacePool() { release(); }
    SpacePool(const SpacePool&) = delete;
    SpacePool& operator=(const SpacePool&) = delete;

    bool reset(const char* name, u32 bytes);
    void release();
    SpaceAlloc* allocator() const { return _alloc; }
    u32 size() const { return _size; }

private:
    void* _block = nullptr;
    SpaceAlloc* _alloc = nullptr;
    u32 _size = 0;
};

} // namespace tarnel::mem
