// Reading an LZ4-packed entry set through the archive file system, against raw LZ4 block
// decompression of the same blocks in memory. The archive (about 50 MB unpacked) is generated
// into a temporary file at start.
#include "Core/io/io_ArchiveWriter.h"
#include "Core/io/io_FileSystemArchive.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 kEntryCount = 200;
constexpr u32 kEntrySize = 256 * 1024; // 200 x 256 KiB = 50 MiB unpacked

// Text-like content: words from a small dictionary and numbers, packing to roughly a third.
std::string make_entry(u32 seed)
{
    static const char* const words[] = {"position", "rotation", "scale", "mesh", "material", "drone",
                                        "turret",   "speed",    "=",     "{",    "}",        "\n",
                                        "config",   "level",    "0.25",  "true", "spawn",    "health"};
    std::string s;
    s.reserve(kEntrySize);
    u32 x = seed * 2654435761u + 1;
    while (s.size() < kEntrySize) {
        x = x * 1664525u + 1013904223u;
        if ((x >> 28) < 3)
            s += std::to_string(x % 100000);
        else
            s += words[(x >> 16) % (sizeof(words) / sizeof(words[0]))];
        s += ' ';
    }
    s.resize(kEntrySize);
    return s;
}

struct ArchiveFixture {
    std::string path;
    std::vector<std::string> names;
    // The packed blocks for the raw baseline, one after the other in one block of the C library's
    // heap, as a standalone loop holds them (not one engine-heap vector each).
    char* packed = nullptr;
    std::vector<std::pair<size_t, int>> blocks; // offset in packed, size
    io::FileSystemArchive fs;
    u64 unpacked = 0;

    ArchiveFixture()
    {
        path = (std::filesystem::temp_directory_path() / "tarnel-archive-bench.tarc").string();
        io::ArchiveWriter writer;
        for (u32 i = 0; i < kEntryCount; ++i) {
            const std::string data = make_entry(i);
            names.push_back("data/block-" + std::to_string(i) + ".bin");
            writer.add(names.back().c_str(), data.data(), u32(data.size()), io::CompressionLz4);
            unpacked += data.size();
        }
        writer.write_file(path.c_str());
        fs.bind(path.c_str(), nullptr, 2 * kEntrySize);
        size_t total = 0;
        for (u32 i = 0; i < fs.entry_count(); ++i)
            total += fs.entry(i).packed_size;
        packed = static_cast<char*>(std::malloc(total + 1));
        if (packed == nullptr)
            std::abort();
        size_t at = 0;
        for (u32 i = 0; i < fs.entry_count(); ++i) {
            const io::FileSystemArchive::Entry& e = fs.entry(i);
            std::memcpy(packed + at, fs.data + e.offset, e.packed_size);
            blocks.emplace_back(at, int(e.packed_size));
            at += e.packed_size;
        }
    }
    ~ArchiveFixture()
    {
        std::free(packed);
        std::remove(path.c_str());
    }
};

ArchiveFixture& fixture()
{
    static ArchiveFixture f;
    return f;
}

void BM_ArchiveFileSystem(benchmark::State& state)
{
    ArchiveFixture& f = fixture();
    if (!f.fs.is_bound() || f.fs.entry(0).kind != io::CompressionLz4) {
        state.SkipWithError("archive did not bind with LZ4 entries");
        return;
    }
    u64 sum = 0;
    for (auto _ : state) {
        for (const std::string& name : f.names) {
            io::InputStream* in = f.fs.open_read(name.c_str());
            const u8* p = in->direct_pointer(in->size());
            sum += p[in->size() - 1];
            f.fs.close(in);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(i64(state.iterations()) * i64(f.unpacked));
}
BENCHMARK(BM_ArchiveFileSystem)->Unit(benchmark::kMillisecond);

void BM_RawLz4Decompress(benchmark::State& state)
{
    ArchiveFixture& f = fixture();
    char* dst = static_cast<char*>(std::malloc(kEntrySize));
    if (dst == nullptr) {
        state.SkipWithError("no memory");
        return;
    }
    u64 sum = 0;
    for (auto _ : state) {
        for (const auto& [offset, size] : f.blocks) {
            const int n = LZ4_decompress_safe(f.packed + offset, dst, size, int(kEntrySize));
            sum += n > 0 ? u8(dst[n - 1]) : 0;
        }
    }
    std::free(dst);
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(i64(state.iterations()) * i64(f.unpacked));
}
BENCHMARK(BM_RawLz4Decompress)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
