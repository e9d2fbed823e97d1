// Writes the seed corpus of glprogramcache_fuzz into the folder given as the only argument (made
// when missing): cache files made with the cache's writer for the target's driver identity (none,
// one and several programs of both stages, a binary at the size limit's small end) and one made
// for another driver.
#include "Platform/gl/gl_ProgramCache.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

bool write_seed(const std::filesystem::path& path, const gl::ProgramCache& cache, u64 identity)
{
    Array<u8> bytes;
    cache.serialize(&bytes);
    gl::ProgramCache back;
    if (!back.parse(bytes.data(), bytes.count(), identity)) {
        std::fprintf(stderr, "fuzz_glprogramcache_seeds: the reader refuses the seed %s\n", path.c_str());
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.count(), f) == bytes.count();
    return std::fclose(f) == 0 && ok;
}

// A cache of the given programs: each a binary of its size filled from its index.
gl::ProgramCache cache_of(u64 identity, const std::vector<u32>& sizes)
{
    gl::ProgramCache cache;
    cache.reset(identity);
    for (u32 i = 0; i < sizes.size(); ++i) {
        std::vector<u8> binary(sizes[i]);
        for (u32 b = 0; b < sizes[i]; ++b)
            binary[b] = u8(i * 31 + b);
        const std::string text = "#version 450\n// program " + std::to_string(i) + "\nvoid main() {}\n";
        const u32 stage = i % 2 ? 0x8B30u : 0x8B31u; // fragment, vertex
        cache.store(gl::ProgramCache::key_of(identity, stage, text.data(), u32(text.size())), 0x8D64u + i,
                    binary.data(), u32(binary.size()));
    }
    return cache;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_glprogramcache_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const u64 identity = gl::ProgramCache::identity_of("vendor", "renderer", "4.5 (Core Profile)");
    const u64 other = gl::ProgramCache::identity_of("vendor", "renderer", "4.6 (Core Profile)");
    bool ok = write_seed(dir / "empty.bin", cache_of(identity, {}), identity);
    ok = write_seed(dir / "one.bin", cache_of(identity, {64}), identity) && ok;
    ok = write_seed(dir / "several.bin", cache_of(identity, {1, 200, 17, 1024}), identity) && ok;
    ok = write_seed(dir / "other-driver.bin", cache_of(other, {32, 32}), identity) && ok;
    return ok ? 0 : 1;
}
