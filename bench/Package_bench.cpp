// Loading an LZ4-packed package from memory through the resource cache (header checks, the
// shared unpack buffer, pool entry per record, unload), against raw LZ4 block decompression of
// the same records into one buffer.
#include "Core/log/Log.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 kRecordCount = 200;
constexpr u32 kRecordSize = 64 * 1024; // 200 x 64 KiB = 12.5 MiB unpacked

// A resource that only checks its header and keeps the payload's first byte.
class BenchBlob final : public rc::Resource {
public:
    // Written into each record by the fixture and checked again in load, so both sides have to use
    // this same constant.
    static constexpr const char* ClassName = "BenchBlob";
    explicit BenchBlob(const char* name) : rc::Resource(name) {}
    bool load(io::InputStream* in) override
    {
        if (!rc::read_record_header(in, name.c_str(), 1, ClassName))
            return false;
        // Reading a single byte keeps the resource's own work negligible, so the time measured is
        // that of the loading path.
        first = in->read_u8();
        return true;
    }
    u8 first = 0;
};

std::string make_payload(u32 seed)
{
    static const char* const words[] = {"vertex", "normal", "uv", "index", "0.125", "1.5", "-3", "bone", "\n"};
    std::string s;
    u32 x = seed * 2654435761u + 1;
    while (s.size() < kRecordSize) {
        // A multiplicative generator whose u32 arithmetic wraps by definition, so a given seed
        // produces the same text in every run.
        x = x * 1664525u + 1013904223u;
        // The top four bits are below 4 in a quarter of the draws, which then add a number from 0
        // to 9999; the rest add one of the nine words. The repeated words give LZ4 something to
        // match.
        s += (x >> 28) < 4 ? std::to_string(x % 10000) : words[(x >> 16) % 9];
        s += ' ';
    }
    // The last token can overshoot. The cut makes each record exactly kRecordSize, which the
    // output buffer and the byte counts below rely on.
    s.resize(kRecordSize);
    return s;
}

struct PackageFixture {
    std::string bytes;
    std::vector<std::string> packed;
    // Declared before the cache, which is given its address, so the cache is destroyed first.
    rc::ResourcePoolOf<BenchBlob> pool;
    rc::Cache cache;

    PackageFixture()
    {
        log::set_verbosity(1); // the per-load notes would dominate
        rc::PackageWriter w;
        for (u32 i = 0; i < kRecordCount; ++i) {
            const std::string data = make_payload(i);
            const std::string name = "mesh/part-" + std::to_string(i);
            w.add_record(BenchBlob::ClassName, name.c_str(), 1, data.data(), u32(data.size()), io::CompressionLz4);
            // Reserves LZ4's worst-case size. The next statement then shrinks the block to the
            // bytes actually written, since the decompressor is passed block.size() as the exact
            // compressed length.
            std::string block(size_t(LZ4_compressBound(int(data.size()))), '\0');
            block.resize(size_t(LZ4_compress_default(data.data(), block.data(), int(data.size()), int(block.size()))));
            packed.push_back(block);
        }
        io::MemOutputStream out;
        w.write(&out);
        bytes.assign(reinterpret_cast<const char*>(out.data()), out.size());
        cache.register_class(&pool);
        cache.initialize();
    }
};

PackageFixture& fixture()
{
    // Built on first use, before either timed loop, so packing is not measured and both rows work
    // from the same payloads.
    static PackageFixture f;
    return f;
}

void BM_PackageLoadFromMemory(benchmark::State& state)
{
    PackageFixture& f = fixture();
    for (auto _ : state) {
        // Reading moves the stream's position, so each load needs a fresh one over the same bytes.
        io::MemInputStream in(f.bytes.data(), u32(f.bytes.size()));
        if (!f.cache.load_package_from_stream(&in, "Bench"))
            state.SkipWithError("package did not load");
        // Unloading inside the loop makes the next iteration load everything again, and its cost
        // is part of the result.
        f.cache.unload_package("Bench");
    }
    state.SetBytesProcessed(i64(state.iterations()) * kRecordCount * kRecordSize);
}
BENCHMARK(BM_PackageLoadFromMemory)->Unit(benchmark::kMillisecond);

void BM_RawLz4Blocks(benchmark::State& state)
{
    PackageFixture& f = fixture();
    std::vector<char> out(kRecordSize);
    for (auto _ : state) {
        for (const std::string& block : f.packed) {
            const int n = LZ4_decompress_safe(block.data(), out.data(), int(block.size()), int(out.size()));
            benchmark::DoNotOptimize(n);
        }
    }
    // Both rows count unpacked bytes, 200 x 65,536 = 13,107,200 per iteration, so their
    // throughputs compare directly.
    state.SetBytesProcessed(i64(state.iterations()) * kRecordCount * kRecordSize);
}
BENCHMARK(BM_RawLz4Blocks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
