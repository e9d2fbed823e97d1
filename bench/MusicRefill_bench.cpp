// Refills of 65,536 bytes as the music worker makes them (the stream's decoder over an engine
// input stream, into the AL buffer of a device on the null output) against ov_read in a tight
// loop over the same file from memory.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "tools/OggEncode.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Block = audio::MusicStreamOGG::BufferBytes;

const std::vector<u8>& music()
{
    static std::vector<u8> ogg = [] {
        const u32 rate = 44100, frames = rate * 10;
        std::vector<i16> samples(size_t(frames) * 2);
        for (u32 i = 0; i < frames; ++i)
            samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] =
                i16(9000 * std::sin(i * 0.0628) + 3000 * std::sin(i * 0.31));
        std::vector<u8> out;
        if (!tool::encode_ogg(samples.data(), frames, 2, rate, 0.4f, &out))
            std::abort();
        return out;
    }();
    return ogg;
}

void BM_StreamRefill(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    static audio::DeviceAL device;
    static bool ready = device.init(nullptr);
    if (!ready)
        std::abort();
    const std::vector<u8>& ogg = music();
    io::MemInputStream in(ogg.data(), u32(ogg.size()));
    audio::OggStream decoder;
    if (!decoder.setup(&in, Block))
        std::abort();
    std::unique_ptr<audio::Buffer> buffer(device.create_buffer("bench"));
    buffer->create_empty(44100, 16, 2, Block);
    for (auto _ : state) {
        if (!decoder.decode())
            decoder.rewind();
        buffer->fill(decoder.data(), Block);
    }
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_StreamRefill);

struct Reader {
    const std::vector<u8>* bytes;
    size_t at;
};

size_t mem_read(void* dst, size_t size, size_t count, void* src)
{
    auto* r = static_cast<Reader*>(src);
    size_t n = std::min(size * count, r->bytes->size() - r->at);
    std::memcpy(dst, r->bytes->data() + r->at, n);
    r->at += n;
    return n;
}

void BM_OvReadLoop(benchmark::State& state)
{
    Reader reader{&music(), 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {mem_read, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        std::abort();
    std::vector<char> block(Block);
    int bitstream = 0;
    for (auto _ : state) {
        u32 filled = 0;
        while (filled < Block) {
            const long got = ov_read(&file, block.data() + filled, int(Block - filled), 0, 2, 1, &bitstream);
            if (got <= 0) {
                ov_clear(&file);
                reader.at = 0;
                ov_open_callbacks(&reader, &file, nullptr, 0, callbacks);
                continue;
            }
            filled += u32(got);
        }
        benchmark::DoNotOptimize(block.data());
    }
    ov_clear(&file);
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_OvReadLoop);

} // namespace

BENCHMARK_MAIN();
