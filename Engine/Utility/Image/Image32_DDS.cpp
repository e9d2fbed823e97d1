// Image32: DirectDraw Surface files (first mip level; 32-bit, 24-bit, DXT1/3/5, four floats).
#include "Engine/Utility/Image/Image32.h"

#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"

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

inline u32 dds_le32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
inline u16 dds_le16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}

// A value scaled into a byte; NaN and negatives give 0.
inline u8 dds_float_byte(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : u8(v);
}

u64 dxt_level_bytes(u32 w, u32 h, u32 block_bytes)
{
    return ((u64(w) + 3) / 4) * ((u64(h) + 3) / 4) * block_bytes;
}

// Whether the stream holds the whole block level of a w x h image (and a stated linear size
// covers it); *need receives the level's size. Reports on img when not.
bool dxt_level_fits(io::InputStream* in, Image32* img, u32 w, u32 h, u32 fourcc, u32 linear_size, u64* need)
{
    *need = dxt_level_bytes(w, h, fourcc == kDdsDxt1 ? 8 : 16);
    if (linear_size != 0 && linear_size < *need) {
        img->fail("%s: DXT level of %u bytes, %llu needed, aborting\n", stream_name(), linear_size,
                  (unsigned long long)*need);
        return false;
    }
    if (bytes_left(in) < *need) {
        img->fail("%s: DXT blocks cut short, aborting\n", stream_name());
        return false;
    }
    return true;
}

bool dds_float_pixels_fit(io::InputStream* in, Image32* img, u32 w, u32 h)
{
    if (bytes_left(in) < u64(w) * h * 16) {
        img->fail("%s: float pixels cut short, aborting\n", stream_name());
        return false;
    }
    return true;
}

// The four colours (blue, green, red, alpha) a colour part's 2-bit indices select. DXT1 with
// c0 <= c1 has three colours and black; DXT3 and DXT5 always interpolate four.
void dxt_palette(const u8* colour, bool four_always, u8 out[4][4])
{
    const u16 c0 = dds_le16(colour), c1 = dds_le16(colour + 2);
    const u32 r0 = ((c0 >> 11) & 31) << 3, g0 = ((c0 >> 5) & 63) << 2, b0 = (c0 & 31) << 3;
    const u32 r1 = ((c1 >> 11) & 31) << 3, g1 = ((c1 >> 5) & 63) << 2, b1 = (c1 & 31) << 3;
    const u8 opaque = 255;
    const u8 e0[4] = {u8(b0), u8(g0), u8(r0), opaque};
    const u8 e1[4] = {u8(b1), u8(g1), u8(r1), opaque};
    memcpy(out[0], e0, 4);
    memcpy(out[1], e1, 4);
    if (c1 < c0 || four_always) {
        const u8 e2[4] = {u8((2 * b0 + b1 + 1) / 3), u8((2 * g0 + g1 + 1) / 3), u8((2 * r0 + r1 + 1) / 3), opaque};
        const u8 e3[4] = {u8((b0 + 2 * b1 + 1) / 3), u8((g0 + 2 * g1 + 1) / 3), u8((r0 + 2 * r1 + 1) / 3), opaque};
        memcpy(out[2], e2, 4);
        memcpy(out[3], e3, 4);
    } else {
        const u8 e2[4] = {u8((b0 + b1) / 2), u8((g0 + g1) / 2), u8((r0 + r1) / 2), opaque};
        const u8 e3[4] = {0, 0, 0, opaque};
        memcpy(out[2], e2, 4);
        memcpy(out[3], e3, 4);
    }
}

// The eight alpha values a DXT5 block's 3-bit indices select.
void dxt5_alphas(u32 a0, u32 a1, u8 out[8])
{
    out[0] = u8(a0);
    out[1] = u8(a1);
    if (a0 > a1) {
        for (u32 i = 2; i < 8; ++i)
            out[i] = u8(((8 - i) * a0 + (i - 1) * a1 + 3) / 7);
    } else {
        for (u32 i = 2; i < 6; ++i)
            out[i] = u8(((6 - i) * a0 + (i - 1) * a1 + 2) / 5);
        out[6] = 0;
        out[7] = 255;
    }
}

} // namespace

bool decode_dxt(io::InputStream* in, Image32* dst, u32 fourcc, u32 linear_size)
{
    const u32 w = dst->width, h = dst->height;
    const u32 block_bytes = fourcc == kDdsDxt1 ? 8 : 16;
    // Partial blocks at the right and bottom edges are whole blocks in the file.
    const u32 blocks_per_row = (w + 3) / 4;
    const u32 block_rows = (h + 3) / 4;
    u64 need = 0;
    if (!dxt_level_fits(in, dst, w, h, fourcc, linear_size, &need))
        return false;
    u8* blocks = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(need)));
    if (!blocks)
        return false;
    in->read(u32(need), blocks);
    const bool dxt1 = fourcc == kDdsDxt1;
    const size_t stride = size_t(w) * 4;
    const u8* block = blocks;
    for (u32 by = 0; by < block_rows; ++by) {
        const u32 rows = h - by * 4 < 4 ? h - by * 4 : 4;
        for (u32 bx = 0; bx < blocks_per_row; ++bx, block += block_bytes) {
            const u32 cols = w - bx * 4 < 4 ? w - bx * 4 : 4;
            const u8* colour = dxt1 ? block : block + 8;
            u8 palette[4][4];
            dxt_palette(colour, !dxt1, palette);
            u8 alphas[8];
            if (fourcc == kDdsDxt5)
                dxt5_alphas(block[0], block[1], alphas);
            u8* line = dst->pixels + size_t(by) * 4 * stride + size_t(bx) * 16;
            for (u32 py = 0; py < rows; ++py, line += stride) {
                const u32 indices = colour[4 + py];
                // DXT5: 12 index bits a row, rows 0-1 in bytes 2-4 and rows 2-3 in bytes 5-7.
                const u8* ab = block + 2 + 3 * (py / 2);
                const u32 alpha_bits = (u32(ab[0]) | (u32(ab[1]) << 8) | (u32(ab[2]) << 16)) >> (12 * (py & 1));
                u8* out = line;
                for (u32 px = 0; px < cols; ++px, out += 4) {
                    memcpy(out, palette[(indices >> (2 * px)) & 3], 4);
                    if (fourcc == kDdsDxt3) {
                        const u8 pair = block[2 * py + px / 2];
                        out[3] = u8(((px & 1) ? (pair >> 4) : (pair & 15)) << 4);
                    } else if (fourcc == kDdsDxt5) {
                        out[3] = alphas[(alpha_bits >> (3 * px)) & 7];
                    }
                }
            }
        }
    }
    mem::tmp_mem()->free(blocks);
    return true;
}

bool convert_float_rgba(io::InputStream* in, Image32* dst)
{
    const u64 count = u64(dst->width) * dst->height;
    const u64 bytes = count * 16;
    if (!dds_float_pixels_fit(in, dst, dst->width, dst->height))
        return false;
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
    // Divided, not multiplied by a reciprocal, and in double: the maximum must come out 255, and
    // max * (255 / max) can fall just short of it. A flat image or one without alpha has no range
    // to divide by: its bytes come out 0.
    const double range = hi > lo ? double(hi) - double(lo) : 0.0;
    const double alpha_max = alpha_hi > 0.0f ? double(alpha_hi) : 0.0;
    u8* out = dst->pixels;
    for (u64 i = 0; i < count; ++i, out += 4) {
        const f32* p = values + i * 4;
        if (range > 0.0) {
            out[2] = dds_float_byte((double(p[0]) - lo) / range * 255.0);
            out[1] = dds_float_byte((double(p[1]) - lo) / range * 255.0);
            out[0] = dds_float_byte((double(p[2]) - lo) / range * 255.0);
        } else {
            out[0] = out[1] = out[2] = 0;
        }
        out[3] = alpha_max > 0.0 ? dds_float_byte(double(p[3]) * 255.0 / alpha_max) : 0;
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
    const u32 linear_size = (flags & kDdsFlagLinearSize) ? pitch_or_size : 0;
    u64 row_bytes = 0, pitch = 0;
    if (compressed) {
        if (fourcc != kDdsDxt1 && fourcc != kDdsDxt3 && fourcc != kDdsDxt5 && fourcc != kDdsFloatRgba) {
            // Refused without an error text; the log still says why.
            log::error("Image32", "%s: DDS format 0x%08x unsupported\n", stream_name(), fourcc);
            return false;
        }
        u64 need = 0;
        if (fourcc == kDdsFloatRgba ? !dds_float_pixels_fit(in, this, w, h)
                                    : !dxt_level_fits(in, this, w, h, fourcc, linear_size, &need))
            return false;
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
        return decode_dxt(in, this, fourcc, linear_size);
    }
    source_depth = bit_count;
    for (u32 y = 0; y < h; ++y) {
        u8* out = pixels + size_t(y) * w * 4;
        if (bit_count == 32) {
            in->read(u32(row_bytes), out);
        } else {
            // The 3-byte pixels land in the last 3/4 of the row and widen forwards in place: pixel
            // x is read from w + 3x before bytes 4x .. 4x + 3 are written, never past unread ones.
            const u8* src = out + w;
            in->read(u32(row_bytes), out + w);
            for (u32 x = 0; x < w; ++x, src += 3, out += 4) {
                const u8 b = src[0], g = src[1], r = src[2];
                out[0] = b;
                out[1] = g;
                out[2] = r;
                out[3] = 255;
            }
        }
        if (y + 1 < h)
            in->skip(u32(pitch - row_bytes));
    }
    return true;
}

} // namespace tarnel::img
