// Region allocator: bump allocation over a chain of chunks from "RgnMem".
#include "Core/mem/mem_RegionAlloc.h"

#include <cstring>

namespace tarnel::mem {

namespace {

constexpr u32 RgnHeader = 16;

inline size_t rgn_round(size_t n)
{
    return (n + 15) & ~size_t(15);
}

// The header in the heap's in-use layout: a zero word, then the chunk size with the in-use bits.
inline void rgn_write_header(u8* at, size_t usable)
{
    u64 words[2] = {0, u64(usable + RgnHeader) | 3u};
    std::memcpy(at, words, sizeof(words));
}

inline size_t rgn_usable(const void* ptr)
{
    u64 head;
    std::memcpy(&head, static_cast<const u8*>(ptr) - 8, sizeof(head));
    return size_t(head & ~u64(15)) - RgnHeader;
}

} // namespace

RegionAlloc* RegionAlloc::create(u32 initial_size, u32 growth_size)
{
    return new RegionAlloc(initial_size, growth_size);
}

RegionAlloc::RegionAlloc(u32 initial_size, u32 growth_size)
    : Allocator(""), _parent(rgn_mem()), _initial_size(initial_size),
      _growth_size(growth_size ? growth_size : initial_size)
{}

RegionAlloc::~RegionAlloc()
{
    reset();
}

size_t RegionAlloc::reset()
{
    size_t released = 0;
    for (Chunk* c = _first; c;) {
        Chunk* next = c->next;
        released += c->capacity;
        if (c->block)
            c->parent->free(c->block);
        delete c;
        c = next;
    }
    _first = _current = nullptr;
    return released;
}

size_t RegionAlloc::usable_size(const void* ptr) const
{
    return ptr ? rgn_usable(ptr) : 0;
}

u32 RegionAlloc::chunk_count() const
{
    u32 n = 0;
    for (Chunk* c = _first; c; c = c->next)
        ++n;
    return n;
}

u32 RegionAlloc::current_chunk_capacity() const
{
    return _current ? _current->capacity : 0;
}
u32 RegionAlloc::current_chunk_remaining() const
{
    return _current ? _current->remaining : 0;
}

RegionAlloc::Chunk* RegionAlloc::new_chunk(u32 size, Chunk* previous)
{
    Chunk* c = new Chunk{_parent, 0, 0, nullptr, nullptr, nullptr};
    size_t capacity = rgn_round(size_t(size) + RgnHeader);
    if (capacity <= 0xFFFFFFF0u)
        c->block = static_cast<u8*>(_parent->alloc(capacity));
    if (c->block) {
        c->capacity = c->remaining = u32(capacity);
        c->cursor = c->block;
    }
    if (previous)
        previous->next = c;
    return c;
}

void RegionAlloc::trim(Chunk* chunk)
{
    // What is left at the end of a chunk goes back to the parent; no more blocks come from it.
    if (chunk->block && chunk->remaining > RgnHeader)
        chunk->parent->shrink(chunk->block, chunk->capacity - chunk->remaining);
}

void* RegionAlloc::carve_from_new_chunk(size_t size, size_t alignment)
{
    if (alignment == 0 || alignment > RgnHeader || (alignment & (alignment - 1)) != 0 || size > 0xFFFFFF00u)
        return nullptr;
    // Chunk blocks are 16-byte aligned, so the first carve of a new chunk needs no padding.
    const u32 n = u32(size);
    if (!_first) {
        _first = _current = new_chunk(n > _initial_size ? n : _initial_size, nullptr);
    } else {
        trim(_current);
        _current = new_chunk(n > _growth_size ? n : _growth_size, _current);
    }
    Chunk* c = _current;
    if (c->remaining < size)
        return nullptr;
    u8* at = c->cursor;
    c->cursor += size;
    c->remaining -= n;
    return at;
}

void* RegionAlloc::do_alloc(size_t size, size_t* out_size)
{
    if (size > 0xFFFFFF00u)
        return nullptr;
    u32 n = u32(size);
    if (_current && _current->block) {
        // A carve may have left the cursor between 16-byte steps: headed blocks start on one.
        const u32 pad = u32(size_t(-uintptr_t(_current->cursor)) & (RgnHeader - 1));
        const u32 step = pad < _current->remaining ? pad : _current->remaining;
        _current->cursor += step;
        _current->remaining -= step;
    }
    if (!_first) {
        _first = _current = new_chunk(n > _initial_size ? n : _initial_size, nullptr);
    } else {
        u32 room = _current->remaining > RgnHeader ? _current->remaining - RgnHeader : 0;
        if (room < n) {
            trim(_current);
            _current = new_chunk(n > _growth_size ? n : _growth_size, _current);
        }
    }
    size_t usable = rgn_round(size);
    size_t b = usable + RgnHeader;
    if (_current->remaining < b)
        return nullptr;
    u8* at = _current->cursor;
    rgn_write_header(at, usable);
    _current->cursor += b;
    _current->remaining -= u32(b);
    if (out_size)
        *out_size = usable;
    return at + RgnHeader;
}

void* RegionAlloc::do_alloc_aligned(size_t size, size_t alignment, size_t* out_size)
{
    if (alignment <= RgnHeader || (alignment & (alignment - 1)) != 0)
        return do_alloc(size, out_size);
    if (size > 0xFFFFFF00u - alignment)
        return nullptr;
    size_t whole = 0;
    u8* p = static_cast<u8*>(do_alloc(size + alignment, &whole));
    if (!p)
        return nullptr;
    u8* a = reinterpret_cast<u8*>((uintptr_t(p) + alignment - 1) & ~uintptr_t(alignment - 1));
    if (a != p) {
        // Both addresses are 16-byte granular, so there is room for a header in front of the
        // aligned address: usable_size and realloc then work on the block handed out.
        rgn_write_header(a - RgnHeader, size_t(p + whole - a));
    }
    if (out_size)
        *out_size = size_t(p + whole - a);
    return a;
}

void RegionAlloc::do_shrink(void* ptr, size_t size, size_t* out_size)
{
    (void)size;
    if (out_size)
        *out_size = usable_size(ptr);
}

void* RegionAlloc::do_expand(void* ptr, size_t size, size_t* out_size)
{
    size_t u = usable_size(ptr);
    if (out_size)
        *out_size = u;
    return ptr && u >= size ? ptr : nullptr;
}

void* RegionAlloc::do_resize(void* ptr, size_t size, size_t* out_size)
{
    return resize_in_place(ptr, size, out_size);
}

void* RegionAlloc::do_realloc(void* ptr, size_t size, size_t* out_size)
{
    size_t u = usable_size(ptr);
    if (ptr && u >= size) {
        if (out_size)
            *out_size = u;
        return ptr;
    }
    size_t nu = 0;
    void* p = alloc(size, &nu);
    if (p && ptr)
        std::memcpy(p, ptr, u);
    if (out_size)
        *out_size = p ? nu : 0;
    return p;
}

void RegionAlloc::do_free(void* ptr)
{
    (void)ptr;
}

} // namespace tarnel::mem
