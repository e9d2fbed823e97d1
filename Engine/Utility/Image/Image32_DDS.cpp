// Image32: DirectDraw Surface files (first mip level; 32-bit, 24-bit, DXT1/3/5, four floats).
#include "Engine/Utility/Image/Image32.h"

#include "Core/Log.h"
#include "Core/io_Stream.h"
#include "Core/mem_Allocator.h"

#include <cstring>

namespace tarnel::img {

namespace {

constexpr u32 dds_fourcc(char a, char b, char c, char d)
{
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

constexpr u32 kDdsMagic = 0x20534444;
constexpr u32 kDdsDxt1 = dds_fourcc('D', 'X', 'T', '1');
constexpr u32 kDdsDxt3 = dds_fourcc('D', 'X', 'T', '3');
constexpr u32 kDdsDxt5 = dds_fourcc('D', 'X', 'T', '5');
constexpr u32 kDdsFloatRgba = 116;
constexpr u32 kDdsFlagPitch = 1u << 3;
constexpr u32 kDdsFlagLinearSize = 1u << 19;
constexpr u32 kDdsPixelFourCC = 1u << 2;

inline u32 dds_le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
inline u16 dds_le16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

// A float scaled into a byte; NaN and negatives give 0.
inline u8 dds_float_byte(f32 v)
{
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : u8(v);
}

u64 dxt_level_bytes(u32 w, u32 h, u32 block_bytes)
{
    return ((u64(w) + 3) / 4) * ((u64(h) + 3) / 4) * block_bytes;
}

} // namespace

bool decode_dxt(io::InputStream* in, Image32* dst, u32 fourcc, u32 linear_size)
{
    const u32 w = dst->width, h = dst->height;
    const u32 block_bytes = fourcc == kDdsDxt1 ? 8 : 16;
    // Partial blocks at the right and bottom edges are whole blocks in the file.
    const u32 blocks_per_row = (w + 3) / 4;
    const u64 need = dxt_level_bytes(w, h, block_bytes);
    if (linear_size != 0 && linear_size < need) {
        dst->fail("%s: DXT level of %u bytes, %llu needed, aborting\n", stream_name(), linear_size,
                  (unsigned long long)need);
        return false;
    }
    if (bytes_left(in) < need) {
        dst->fail("%s: DXT blocks cut short, aborting\n", stream_name());
        return false;
    }
    u8* blocks = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(need)));
    if (!blocks)
        return false;
    in->read(u32(need), blocks);
    const bool dxt1 = fourcc == kDdsDxt1;
    u8* out = dst->pixels;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x, out += 4) {
            const u8* block = blocks + (size_t(y / 4) * blocks_per_row + x / 4) * block_bytes;
            const u8* colour = dxt1 ? block : block + 8;
            const u16 c0 = dds_le16(colour), c1 = dds_le16(colour + 2);
            const u32 index = (colour[4 + (y & 3)] >> (2 * (x & 3))) & 3;
            const u32 r0 = ((c0 >> 11) & 31) << 3, g0 = ((c0 >> 5) & 63) << 2, b0 = (c0 & 31) << 3;
            const u32 r1 = ((c1 >> 11) & 31) << 3, g1 = ((c1 >> 5) & 63) << 2, b1 = (c1 & 31) << 3;
            u32 r, g, b;
            if (index == 0) {
                r = r0; g = g0; b = b0;
            } else if (index == 1) {
                r = r1; g = g1; b = b1;
            } else if (c1 < c0 || !dxt1) {
                if (index == 2) {
                    r = (2 * r0 + r1 + 1) / 3; g = (2 * g0 + g1 + 1) / 3; b = (2 * b0 + b1 + 1) / 3;
                } else {
                    r = (r0 + 2 * r1 + 1) / 3; g = (g0 + 2 * g1 + 1) / 3; b = (b0 + 2 * b1 + 1) / 3;
                }
            } else if (index == 2) {
                r = (r0 + r1) / 2; g = (g0 + g1) / 2; b = (b0 + b1) / 2;
            } else {
                r = g = b = 0;
            }
            u32 a = 255;
            if (fourcc == kDdsDxt3) {
                const u8 pair = block[2 * (y & 3) + (x & 3) / 2];
                a = u32((x & 1) ? (pair >> 4) : (pair & 15)) << 4;
            } else if (fourcc == kDdsDxt5) {
                const u32 a0 = block[0], a1 = block[1];
                const u8* bits = block + 2 + 3 * ((y & 3) / 2);
                const u32 row_bits = u32(bits[0]) | (u32(bits[1]) << 8) | (u32(bits[2]) << 16);
                const u32 ai = (row_bits >> (3 * (4 * ((y & 3) & 1) + (x & 3)))) & 7;
                if (ai == 0)
                    a = a0;
                else if (ai == 1)
                    a = a1;
                else if (a0 > a1)
                    a = ((8 - ai) * a0 + (ai - 1) * a1 + 3) / 7;
                else if (ai == 6)
                    a = 0;
                else if (ai == 7)
                    a = 255;
                else
                    a = ((6 - ai) * a0 + (ai - 1) * a1 + 2) / 5;
            }
            out[0] = u8(b); out[1] = u8(g); out[2] = u8(r); out[3] = u8(a);
        }
    }
    mem::tmp_mem()->free(blocks);
    return true;
}

bool convert_float_rgba(io::InputStream* in, Image32* dst)
{
    const u64 count = u64(dst->width) * dst->height;
    const u64 bytes = count * 16;
    if (bytes_left(in) < bytes) {
        dst->fail("%s: float pixels cut short, aborting\n", stream_name());
        return false;
    }
    f32* values = static_cast<f32*>(mem::tmp_mem()->alloc(size_t(bytes)));
    if (!values)
        return false;
    in->read(u32(bytes), values);
    f32 lo = 1e18f, hi = -1e18f, alpha_hi = -1e18f;
    for (u64 i = 0; i < count; ++i) {
        const f32* p = values + i * 4;
        for (int c = 0; c < 3; ++c) {
            lo = p[c] < lo ? p[c] : lo;
            hi = p[c] > hi ? p[c] : hi;
        }
        alpha_hi = p[3] > alpha_hi ? p[3] : alpha_hi;
    }
    // A flat image or one without alpha has no range to divide by: its bytes come out 0.
    const f32 scale = hi > lo ? 255.0f / (hi - lo) : 0.0f;
    const f32 alpha_scale = alpha_hi > 0.0f ? 255.0f / alpha_hi : 0.0f;
    u8* out = dst->pixels;
    for (u64 i = 0; i < count; ++i, out += 4) {
        const f32* p = values + i * 4;
        out[2] = dds_float_byte((p[0] - lo) * scale);
        out[1] = dds_float_byte((p[1] - lo) * scale);
        out[0] = dds_float_byte((p[2] - lo) * scale);
        out[3] = dds_float_byte(p[3] * alpha_scale);
    }
    mem::tmp_mem()->free(values);
    return true;
}

bool Image32::load_dds(io::InputStream* in)
{
    if (bytes_left(in) < 4 + 124) {
        fail("'%s' is not a valid DDS\n", stream_name());
        return false;
    }
    if (in->read_u32() != kDdsMagic) {
        fail("'%s' is not a valid DDS\n", stream_name());
        return false;
    }
    u8 header[124];
    in->read(124, header);
    const u32 flags = dds_le32(header + 4);
    const u32 h = dds_le32(header + 8);
    const u32 w = dds_le32(header + 12);
    const u32 pitch_or_size = dds_le32(header + 16);
    const u32 pf_flags = dds_le32(header + 76);
    const u32 fourcc = dds_le32(header + 80);
    const u32 bit_count = dds_le32(header + 84);

    if (u64(w) * h == 0 || u64(w) * h > kMaxImagePixels) {
        fail("%s: DDS of %u x %u pixels refused\n", stream_name(), w, h);
        return false;
    }
    const bool compressed = (pf_flags & kDdsPixelFourCC) != 0;
    u64 row_bytes = 0, pitch = 0;
    if (compressed) {
        if (fourcc != kDdsDxt1 && fourcc != kDdsDxt3 && fourcc != kDdsDxt5 && fourcc != kDdsFloatRgba) {
            // Refused without an error text; the log still says why.
            log::error("Image32", "%s: DDS format 0x%08x unsupported\n", stream_name(), fourcc);
            return false;
        }
    } else {
        if (bit_count != 32 && bit_count != 24) {
            fail("unsupported bpp (%u), aborting load '%s'\n", bit_count, stream_name());
            return false;
        }
        row_bytes = u64(w) * (bit_count / 8);
        pitch = (flags & kDdsFlagPitch) ? pitch_or_size : row_bytes;
        // The last row's padding may be missing from the file.
        if (pitch < row_bytes || bytes_left(in) < pitch * (h - 1) + row_bytes) {
            fail("%s: DDS rows do not fit (pitch %llu)\n", stream_name(), (unsigned long long)pitch);
            return false;
        }
    }
    clear();
    if (!allocate(w, h, nullptr))
        return false;
    if (compressed) {
        if (fourcc == kDdsFloatRgba) {
            source_depth = 32;
            return convert_float_rgba(in, this);
        }
        source_depth = fourcc == kDdsDxt1 ? 24 : 32;
        return decode_dxt(in, this, fourcc, (flags & kDdsFlagLinearSize) ? pitch_or_size : 0);
    }
    source_depth = bit_count;
    for (u32 y = 0; y < h; ++y) {
        u8* out = pixels + size_t(y) * w * 4;
        if (bit_count == 32) {
            in->read(u32(row_bytes), out);
        } else {
            for (u32 x = 0; x < w; ++x, out += 4) {
                out[0] = in->read_u8(); out[1] = in->read_u8(); out[2] = in->read_u8(); out[3] = 255;
            }
        }
        if (y + 1 < h)
            in->skip(u32(pitch - row_bytes));
    }
    return true;
}

} // namespace tarnel::img
