// Refills of 65,536 bytes as the music worker makes them (the stream's decoder over an engine
// input stream, into the AL buffer of a device on the null output) against the same work done
// straight on the libraries: the block cleared, ov_read up to a full block or the end of the
// data, the decoder opened afresh at the end (with the same seek and tell callbacks), and the
// block handed to an AL buffer of the same device with alBufferData.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "tools/OggEncode.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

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

// The device on the null output, shared by both sides.
audio::DeviceAL& device()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    static audio::DeviceAL device;
    static bool ready = device.init(nullptr);
    if (!ready)
        std::abort();
    return device;
}

void BM_StreamRefill(benchmark::State& state)
{
    audio::DeviceAL& device = ::device();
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

int mem_seek(void* src, ogg_int64_t offset, int whence)
{
    auto* r = static_cast<Reader*>(src);
    i64 target = offset;
    if (whence == SEEK_CUR)
        target += i64(r->at);
    else if (whence == SEEK_END)
        target += i64(r->bytes->size());
    if (target < 0 || target >= i64(r->bytes->size()))
        return -1;
    r->at = size_t(target);
    return 0;
}

// As the engine's stream answers it.
long mem_tell(void* src)
{
    return long(static_cast<Reader*>(src)->bytes->size());
}

void BM_OvReadAndBufferData(benchmark::State& state)
{
    device();
    Reader reader{&music(), 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {mem_read, mem_seek, nullptr, mem_tell};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        std::abort();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    std::vector<char> block(Block);
    int bitstream = 0;
    for (auto _ : state) {
        std::memset(block.data(), 0, Block);
        u32 filled = 0;
        bool end = false;
        while (filled < Block) {
            const long got = ov_read(&file, block.data() + filled, int(Block - filled), 0, 2, 1, &bitstream);
            if (got > 0) {
                filled += u32(got);
                continue;
            }
            end = true;
            break;
        }
        if (end) {
            ov_clear(&file);
            reader.at = 0;
            if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
                std::abort();
            bitstream = 0;
        }
        alBufferData(buffer, AL_FORMAT_STEREO16, block.data(), ALsizei(Block), 44100);
        benchmark::DoNotOptimize(alGetError());
    }
    alDeleteBuffers(1, &buffer);
    ov_clear(&file);
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_OvReadAndBufferData);

} // namespace

BENCHMARK_MAIN();
