// String pool over a region allocator.
#include "Core/mem/StringPool.h"

#include "Core/log/Log.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <cstring>

namespace tarnel::core {

StringPool::~StringPool()
{
    if (_region) {
        _region->reset();
        delete _region;
        _region = nullptr;
    }
}

const char* StringPool::add(const char* text)
{
    if (!text)
        text = "";
    // The region is made on first use; after a failed create _region stays null, so the next add
    // tries again.
    if (!_region) {
        _region = mem::RegionAlloc::create(_chunk_size, _chunk_size);
        if (!_region)
            log::error("StringPool", "failed to alloc mem for string pool\n");
    }
    if (!_region)
        return nullptr;
    // Counts the terminating NUL, so "abc" takes 4 bytes and "" takes 1.
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(_region->alloc(n));
    if (!copy) {
        log::error("StringPool", "not enough mem for string \"%s\"\n", text);
        return nullptr;
    }
    std::memcpy(copy, text, n);
    return copy;
}

void StringPool::release_region()
{
    // The region object stays in place, so the next add skips create.
    if (_region)
        _region->reset();
}

} // namespace tarnel::core
