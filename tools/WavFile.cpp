#include "tools/WavFile.h"

#include <cstdio>
#include <cstring>

namespace tarnel::tool {

namespace {

u32 wav_u32(const u8* at)
{
    return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
}

u16 wav_u16(const u8* at) { return u16(at[0] | at[1] << 8); }

void wav_put32(std::vector<u8>* out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(u8(v >> (8 * i)));
}

void wav_put16(std::vector<u8>* out, u16 v)
{
    out->push_back(u8(v));
    out->push_back(u8(v >> 8));
}

bool wav_fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool read_wav(const u8* bytes, size_t size, Wav* out, std::string* why)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return wav_fail(why, "not a RIFF WAVE file");
    bool have_format = false;
    u32 block_align = 0;
    for (size_t at = 12; at + 8 <= size;) {
        const u32 chunk = wav_u32(bytes + at + 4);
        const u8* body = bytes + at + 8;
        if (chunk > size - at - 8)
            return wav_fail(why, "a chunk runs past the end of the file");
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            if (chunk < 16)
                return wav_fail(why, "format chunk too short");
            if (wav_u16(body) != 1)
                return wav_fail(why, "not uncompressed PCM");
            out->channels = wav_u16(body + 2);
            out->sample_rate = wav_u32(body + 4);
            block_align = wav_u16(body + 12);
            const u32 bits = wav_u16(body + 14);
            if (out->channels != 1 && out->channels != 2)
                return wav_fail(why, "only mono and stereo are taken");
            if (bits != 16)
                return wav_fail(why, "only 16-bit samples are taken");
            if (out->sample_rate == 0)
                return wav_fail(why, "sample rate 0");
            if (block_align != out->channels * 2)
                return wav_fail(why, "block size does not match the channels");
            have_format = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            if (!have_format)
                return wav_fail(why, "data before the format chunk");
            if (chunk % block_align != 0)
                return wav_fail(why, "data ends inside a sample frame");
            if (chunk == 0)
                return wav_fail(why, "the data chunk holds no samples");
            out->samples.resize(chunk / 2);
            std::memcpy(out->samples.data(), body, chunk);
            return true;
        }
        at += 8 + size_t(chunk) + (chunk & 1);
    }
    return wav_fail(why, "no data chunk");
}

bool write_wav(const std::string& path, const Wav& wav)
{
    const u32 data = u32(wav.samples.size() * 2);
    std::vector<u8> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    wav_put32(&out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    wav_put32(&out, 16);
    wav_put16(&out, 1);
    wav_put16(&out, u16(wav.channels));
    wav_put32(&out, wav.sample_rate);
    wav_put32(&out, wav.sample_rate * wav.channels * 2);
    wav_put16(&out, u16(wav.channels * 2));
    wav_put16(&out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    wav_put32(&out, data);
    for (i16 s : wav.samples)
        wav_put16(&out, u16(s));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace tarnel::tool
