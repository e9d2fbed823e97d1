/*
 * Reads and writes 16-bit PCM WAVE data in mono or stereo. The reader walks the RIFF chunks, skips
 * those it does not know, checks the format chunk and returns at the first data chunk, so the
 * format has to come before the samples. The writer builds the header and samples in memory and
 * hands them to write_output in one piece. Both build on the same little-endian helpers.
 */
#include "tools/WavFile.h"

#include "tools/OutputFile.h"

#include <cstdio>
#include <cstring>

namespace tarnel::tool {

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign bit.
u32 wav_u32(const u8* at)
{
    return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
}

u16 wav_u16(const u8* at)
{
    return u16(at[0] | at[1] << 8);
}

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

// Copies text into *why before returning, so callers may pass the c_str() of a temporary string. A
// null why drops the reason.
bool wav_fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

constexpr u16 WaveFormatExtensible = 0xFFFE;

// A format with one placeholder leaves b unused; text beyond 159 characters is cut.
std::string format_text(const char* fmt, unsigned a, unsigned b = 0)
{
    char text[160];
    std::snprintf(text, sizeof(text), fmt, a, b);
    return text;
}

} // namespace

bool read_wav(const u8* bytes, size_t size, Wav* out, std::string* why)
{
    // The RIFF length at byte 4 is not consulted; chunks are bounded by size alone.
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return wav_fail(why, "not a RIFF WAVE file");
    bool have_format = false;
    u32 block_align = 0;
    for (size_t at = 12; at + 8 <= size;) {
        u32 chunk = wav_u32(bytes + at + 4);
        const u8* body = bytes + at + 8;
        // A writer that cannot seek back (one writing to a pipe) leaves the data chunk's length
        // at a streaming value: the samples run to the end of the file, in whole frames.
        const bool streamed = std::memcmp(bytes + at, "data", 4) == 0 && have_format &&
                              (chunk == 0 || chunk == 0xFFFFFFFFu || chunk == 0x7FFFF000u) && chunk != size - at - 8;
        // With 10 bytes left in a stereo file, chunk becomes 10 and then 8, dropping the half
        // frame. have_format in the test above guarantees that block_align is 2 or 4 here, never a
        // zero divisor.
        if (streamed) {
            const size_t rest = size - at - 8;
            chunk = u32(rest < 0xFFFFFFF0u ? rest : 0xFFFFFFF0u);
            chunk -= chunk % block_align;
        }
        // The loop condition keeps size - at - 8 from wrapping, and comparing this way round
        // avoids an overflowing sum.
        if (chunk > size - at - 8)
            return wav_fail(why, "a chunk runs past the end of the file");
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            if (chunk < 16)
                return wav_fail(why, "format chunk too short");
            // Plain PCM, also in the extensible header (the 16-bit format GUID's first two bytes
            // are the tag, the rest is fixed) that writers use for more than two channels or 16
            // bits and some for any stereo file.
            u16 tag = wav_u16(body);
            const u32 bits = wav_u16(body + 14);
            if (tag == WaveFormatExtensible) {
                if (chunk < 40 || wav_u16(body + 16) < 22)
                    return wav_fail(why, "extensible format chunk too short");
                static const u8 guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                // 0xFFFF stands for a GUID whose tail does not match, which selects the first
                // message below; a matching tail with tag 3 is reported as 0x0003.
                tag = std::memcmp(body + 26, guid_tail, sizeof(guid_tail)) == 0 ? wav_u16(body + 24) : 0xFFFF;
                if (tag != 1)
                    return wav_fail(why, tag == 0xFFFF ? "extensible format with an unknown sub-format GUID"
                                                       : format_text("extensible format, sub-format tag 0x%04X: not "
                                                                     "uncompressed PCM",
                                                                     tag)
                                                             .c_str());
                // 12 valid bits in 16-bit samples are refused here; 24 in 24 pass and are refused
                // by the bits check below.
                if (wav_u16(body + 18) != bits)
                    return wav_fail(why, format_text("extensible format holds %u valid bits in %u-bit samples; "
                                                     "only 16-bit samples are taken",
                                                     wav_u16(body + 18), bits)
                                             .c_str());
            } else if (tag != 1) {
                return wav_fail(why, format_text("format tag 0x%04X: not uncompressed PCM", tag).c_str());
            }
            // These fields are set before they are checked, so after a failure *out may hold
            // refused values.
            out->channels = wav_u16(body + 2);
            out->sample_rate = wav_u32(body + 4);
            block_align = wav_u16(body + 12);
            if (out->channels != 1 && out->channels != 2)
                return wav_fail(why, format_text("%u channels: only mono and stereo are taken", out->channels).c_str());
            if (bits != 16)
                return wav_fail(why, format_text("%u-bit samples: only 16-bit samples are taken", bits).c_str());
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
        // Chunks are padded to an even length that the size field leaves out: a 5-byte chunk moves
        // at by 8 + 5 + 1 = 14.
        at += 8 + size_t(chunk) + (chunk & 1);
    }
    return wav_fail(why, "no data chunk");
}

bool write_wav(const std::string& path, const Wav& wav, std::string* why)
{
    const u32 data = u32(wav.samples.size() * 2);
    std::vector<u8> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The 36 bytes are "WAVE" (4), the format chunk with its header (24) and the data chunk's
    // header (8). Two stereo frames give data = 8 and a RIFF length of 44. No pad byte is needed,
    // since data is even.
    wav_put32(&out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    wav_put32(&out, 16);
    wav_put16(&out, 1);
    wav_put16(&out, u16(wav.channels));
    wav_put32(&out, wav.sample_rate);
    // Bytes per second: 44100 Hz stereo gives 176400.
    wav_put32(&out, wav.sample_rate * wav.channels * 2);
    wav_put16(&out, u16(wav.channels * 2));
    wav_put16(&out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    wav_put32(&out, data);
    for (i16 s : wav.samples)
        wav_put16(&out, u16(s));
    // write_output stores its reason without a null check, so why must point to a string here,
    // unlike in read_wav.
    return write_output(path, out.data(), out.size(), why);
}

} // namespace tarnel::tool
