// Image decoding throughput: DXT1 / DXT5 block levels and 24-bit uncompressed DDS rows.
#include "Engine/Utility/Image/Image32.h"

#include "Core/io/io_MemStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

// The 128 bytes before the payload are the 4-byte magic and the 124-byte DDS header; fields not
// put below stay zero from the vector.
std::vector<u8> dds_file(u32 w, u32 h, u32 pf_flags, u32 fourcc, u32 bit_count, size_t payload)
{
    std::vector<u8> b(128 + payload);
    // Copies in host byte order, which must be little-endian to match DDS.
    auto put = [&](size_t at, u32 v) { memcpy(b.data() + at, &v, 4); };
    memcpy(b.data(), "DDS ", 4);
    put(4, 124);
    put(12, h);
    put(16, w);
    put(80, pf_flags);
    put(84, fourcc);
    put(88, bit_count);
    // A fixed seed gives the same payload on every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    u32 seed = 12345;
    for (size_t i = 128; i < b.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = u8(seed >> 24);
    }
    return b;
}

void run_load(benchmark::State& state, const std::vector<u8>& file, u32 w, u32 h)
{
    img::Image32 image;
    for (auto _ : state) {
        // A new stream per iteration, so each load starts at the first byte.
        io::MemInputStream in(file.data(), u32(file.size()));
        if (!image.load(&in))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.pixels);
    }
    // Counts decoded pixels at 4 bytes each, not file bytes: 262,144 per iteration at 256 x 256
    // for every format.
    state.SetBytesProcessed(i64(state.iterations()) * w * h * 4);
}

void BM_DecodeDxt1(benchmark::State& state)
{
    const u32 n = u32(state.range(0));
    // 8 bytes per 4 x 4 block is half a byte per pixel: 32,768 at 256.
    run_load(state, dds_file(n, n, 4, 0x31545844, 0, size_t(n) * n / 2), n, n);
}

void BM_DecodeDxt5(benchmark::State& state)
{
    const u32 n = u32(state.range(0));
    run_load(state, dds_file(n, n, 4, 0x35545844, 0, size_t(n) * n), n, n);
}

void BM_DecodeDds24(benchmark::State& state)
{
    const u32 n = u32(state.range(0));
    run_load(state, dds_file(n, n, 0, 0, 24, size_t(n) * n * 3), n, n);
}

} // namespace

BENCHMARK(BM_DecodeDxt1)->Arg(256)->Arg(1024);
BENCHMARK(BM_DecodeDxt5)->Arg(256)->Arg(1024);
BENCHMARK(BM_DecodeDds24)->Arg(256)->Arg(1024);
BENCHMARK_MAIN();
