// Fuzz target of the GL device's program-binary cache file: the input is a whole cache file read
// for one driver identity; every record kept is looked up again and the cache written back into
// memory. Seeds: files made by the cache's own writer (fuzz_glprogramcache_seeds).
#include "Platform/gl/gl_ProgramCache.h"

#include <cstdint>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > gl::ProgramCache::MaxFileBytes)
        return 0;
    const u64 identity = gl::ProgramCache::identity_of("vendor", "renderer", "4.5 (Core Profile)");
    gl::ProgramCache cache;
    cache.parse(data, u32(size), identity);
    Array<u8> back;
    cache.serialize(&back);
    gl::ProgramCache again;
    if (!again.parse(back.data(), back.count(), identity) || again.count() != cache.count())
        __builtin_trap();
    return 0;
}
