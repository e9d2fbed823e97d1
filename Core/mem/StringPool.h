// String pool: copies of strings that live as long as their owner and are never freed one by one.
//
// Contract: copies sit in a region allocator created on the first copy (a pool never used costs
// nothing); equal strings are not shared. release_region invalidates every copy at once. Owned by
// one object on one thread. add answers null (after a log line) when memory cannot be had.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mem {
class RegionAlloc;
}

namespace tarnel::core {

class StringPool {
public:
    explicit StringPool(u32 chunk_size = 1024) : _chunk_size(chunk_size) {}
    virtual ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // A NUL-terminated copy of text (null counts as ""), valid until the pool is released; or null.
    const char* add(const char* text);
    // Drops every copy and keeps the region for further copies.
    void release_region();

    const mem::RegionAlloc* region() const { return _region; }

private:
    u32 _chunk_size;
    mem::RegionAlloc* _region = nullptr;
};

} // namespace tarnel::core
