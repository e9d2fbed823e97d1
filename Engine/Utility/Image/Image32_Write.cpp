// Image32: rescaling and PNG writing.
#include "Engine/Utility/Image/Image32.h"

#include "Core/log/Log.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/Stream.h"
#include "Core/base/Allocator.h"
#include "Core/mem/mem_Allocator.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::img {

namespace {

// Rescales images and encodes them as PNG. resize checks the request, has the destination allocate
// its pixels, then lets resize_area or resize_bilinear fill them; neither filter changes the
// destination's size. Both filters treat the four bytes of a pixel alike, so channel order matters
// only in write_png, which swaps blue and red in a copy. The path overload of write_png opens a
// stream and hands it to the stream overload, whose encoder output passes through PngSink.
const char* const kImage32WriteChannel = "Image32";

// Takes a signed index because callers step one pixel back from the window start, which gives -1
// at the edge and becomes 0 here. size must be at least 1, since size - 1 would wrap for 0.
u32 resize_clamp_index(i64 v, u32 size)
{
    if (v < 0)
        return 0;
    return v >= i64(size) ? size - 1 : u32(v);
}

// Shrinks in both directions: every destination pixel is a weighted mean of the source pixels
// around its centre, those near it weighing 1 and farther ones less.
void resize_area(const Image32& src, Image32* dst)
{
    const u32 sw = src.width, sh = src.height, dw = dst->width, dh = dst->height;
    const f32 sx = f32(sw) / f32(dw);
    const f32 sy = f32(sh) / f32(dh);
    // Squared radius of full weight, a quarter of the footprint's diagonal. Halving both sides
    // gives sx = sy = 2 and r = 8 / 16 = 0.5, so the four covered pixels (d2 = 0.5) weigh 1 and
    // one at d2 = 2.5 weighs 0.2.
    const f32 r = (sx * sx + sy * sy) * 0.0625f;
    for (u32 y = 0; y < dh; ++y) {
        // The window reaches one source row beyond the footprint on both sides. For 8 rows shrunk
        // to 4, y = 1 covers rows 2 and 3 and reads 1 to 4. The 64-bit product keeps sh * y from
        // overflowing before the division.
        const u32 y0 = resize_clamp_index(i64(u64(sh) * y / dh) - 1, sh);
        // The bound is exclusive: clamping it to size - 1 would drop the last row.
        const u32 y1 = u32(std::min<u64>(u64(sh) * (y + 1) / dh + 1, sh));
        const f32 cy = (f32(y) + 0.5f) * sy;
        u8* out = dst->pixels + size_t(y) * dw * 4;
        for (u32 x = 0; x < dw; ++x, out += 4) {
            const u32 x0 = resize_clamp_index(i64(u64(sw) * x / dw) - 1, sw);
            const u32 x1 = u32(std::min<u64>(u64(sw) * (x + 1) / dw + 1, sw));
            const f32 cx = (f32(x) + 0.5f) * sx;
            f32 sum[4] = {0, 0, 0, 0};
            f32 total = 0;
            for (u32 row = y0; row < y1; ++row) {
                const f32 dy = (f32(row) + 0.5f) - cy;
                const u8* p = src.pixels + (size_t(row) * sw + x0) * 4;
                for (u32 col = x0; col < x1; ++col, p += 4) {
                    const f32 dx = (f32(col) + 0.5f) - cx;
                    const f32 d2 = dx * dx + dy * dy;
                    // The weight falls off continuously from 1 at d2 = r. A pixel exactly at the
                    // centre has d2 = 0 and takes the first branch, so there is no division by
                    // zero.
                    const f32 w = d2 < r ? 1.0f : r / d2;
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                    sum[3] += w * p[3];
                    total += w;
                }
            }
            for (int c = 0; c < 4; ++c) {
                // Adding 0.5 makes the truncating conversion round to nearest: a mean of 99.6
                // becomes 100.1 and is stored as 100. Alpha is averaged as a fourth channel and
                // does not weight the colours.
                const f32 v = total > 0 ? sum[c] / total + 0.5f : 0.0f;
                out[c] = v >= 255.0f ? 255 : u8(v);
            }
        }
    }
}

// One destination column's source columns and weight; the same for every row.
struct BilinearColumn {
    u32 left, right; // byte offsets of the two source pixels in a row
    // Share of the right pixel, from 0 (left only) towards 1.
    f32 t;
};

// Blends the four source pixels around each sample point, first along the two rows, then between
// them. It fails only when the column table can't be allocated, and dst then has its new size but
// no filtered pixels.
bool resize_bilinear(const Image32& src, Image32* dst)
{
    const u32 sw = src.width, sh = src.height, dw = dst->width, dh = dst->height;
    BilinearColumn* columns = static_cast<BilinearColumn*>(mem::tmp_mem()->alloc(sizeof(BilinearColumn) * dw));
    if (columns == nullptr) {
        log::error(kImage32WriteChannel, "no memory for the columns of a %u-pixel-wide resize\n", dw);
        return false;
    }
    for (u32 x = 0; x < dw; ++x) {
        // Widening 4 columns to 8, x = 7 gives 7 / 8 * 3 = 2.625, a blend of columns 2 and 3 with
        // t = 0.625. A source one pixel wide gives 0 for every x.
        const f32 fx = f32(x) / f32(dw) * f32(sw - 1);
        const u32 ix = resize_clamp_index(i64(fx), sw);
        // At the last column the right neighbour is the column itself, which keeps reads inside
        // the row.
        const u32 ix1 = ix + 1 < sw ? ix + 1 : ix;
        columns[x] = {ix * 4, ix1 * 4, fx - f32(ix)};
    }
    for (u32 y = 0; y < dh; ++y) {
        const f32 fy = f32(y) / f32(dh) * f32(sh - 1);
        const u32 iy = resize_clamp_index(i64(fy), sh);
        const u32 iy1 = iy + 1 < sh ? iy + 1 : iy;
        const f32 ty = fy - f32(iy);
        const u8* row0 = src.pixels + size_t(iy) * sw * 4;
        const u8* row1 = src.pixels + size_t(iy1) * sw * 4;
        u8* out = dst->pixels + size_t(y) * dw * 4;
#if defined(__SSE2__)
        // The four channels at once, each lane with the same float operations as the plain loop.
        const __m128 vty = _mm_set1_ps(ty);
        const __m128i zero = _mm_setzero_si128();
        // Widens one pixel's four bytes to four 32-bit integers. memcpy reads exactly 4 bytes at
        // any alignment, so the last pixel of the image causes no read past its end.
        const auto lanes = [zero](const u8* p) {
            u32 bytes;
            std::memcpy(&bytes, p, 4);
            return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero), zero);
        };
        for (u32 x = 0; x < dw; ++x, out += 4) {
            const BilinearColumn& col = columns[x];
            const __m128 vtx = _mm_set1_ps(col.t);
            const __m128i p00 = lanes(row0 + col.left), p10 = lanes(row0 + col.right);
            const __m128i p01 = lanes(row1 + col.left), p11 = lanes(row1 + col.right);
            const __m128 top =
                _mm_add_ps(_mm_cvtepi32_ps(p00), _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(p10, p00)), vtx));
            const __m128 bottom =
                _mm_add_ps(_mm_cvtepi32_ps(p01), _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(p11, p01)), vtx));
            __m128 v = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vty));
            // Clamped to 0..255, then truncated as the plain conversion does.
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
            const __m128i i32s = _mm_cvttps_epi32(v);
            // The values already lie in 0..255, so neither saturating pack alters them; the pixel
            // ends up in the lowest four bytes.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i32s, zero), zero);
            const u32 result = u32(_mm_cvtsi128_si32(packed));
            std::memcpy(out, &result, 4);
        }
#else
        for (u32 x = 0; x < dw; ++x, out += 4) {
            const BilinearColumn& col = columns[x];
            const f32 tx = col.t;
            const u8* p00 = row0 + col.left;
            const u8* p10 = row0 + col.right;
            const u8* p01 = row1 + col.left;
            const u8* p11 = row1 + col.right;
            for (int c = 0; c < 4; ++c) {
                const f32 top = p00[c] + (p10[c] - p00[c]) * tx;
                const f32 bottom = p01[c] + (p11[c] - p01[c]) * tx;
                const f32 v = top + (bottom - top) * ty;
                out[c] = v >= 255.0f ? 255 : (v <= 0.0f ? 0 : u8(v));
            }
        }
#endif
    }
    mem::tmp_mem()->free(columns);
    return true;
}

// Carries the stream and the write result through the encoder's callback, which has no return
// value to report a failure with. ok starts true and, once false, stays false.
struct PngSink {
    io::OutputStream* out;
    bool ok;
};

void png_sink_write(void* context, void* data, int size)
{
    PngSink* sink = static_cast<PngSink*>(context);
    // A short write counts as a failure. The encoder isn't stopped by it, so later chunks are
    // still offered to the stream.
    if (size > 0 && sink->out->write(data, u32(size)) != u32(size))
        sink->ok = false;
}

} // namespace

bool Image32::resize(u32 w, u32 h, Image32* dst, u32 filter_mode) const
{
    // Allocating into this image would replace the very pixels being read.
    if (!dst || dst == this) {
        log::error(kImage32WriteChannel, "resize needs a separate destination image\n");
        return false;
    }
    if (filter_mode != 2) {
        log::error(kImage32WriteChannel, "resize filter mode %u unsupported, ignoring\n", filter_mode);
        return false;
    }
    if (!pixels || w == 0 || h == 0)
        return false;
    // An equal size needs no filter: allocate copies the pixels itself.
    if (w == width && h == height)
        return dst->allocate(w, h, pixels);
    if (!dst->allocate(w, h, nullptr))
        return false;
    // The area filter needs both sides to shrink. 100 x 100 to 50 x 200, or to 50 x 100, goes
    // through the bilinear one.
    if (w < width && h < height)
        resize_area(*this, dst);
    else if (!resize_bilinear(*this, dst))
        return false;
    return true;
}

bool Image32::write_png(const char* path) const
{
    if (!path) {
        log::error(kImage32WriteChannel, "no pixels to write as PNG, ignoring\n");
        return false;
    }
    io::FileSystem* fs = io::FileSystem::get(0);
    io::OutputStream* out = fs ? fs->open_write(path) : nullptr;
    if (!out) {
        log::error(kImage32WriteChannel, "cannot open \"%s\" for writing\n", path);
        return false;
    }
    // The stream is closed whether or not the encoding succeeded, and the result is reported
    // afterwards.
    const bool ok = write_png(out);
    fs->close(out);
    if (!ok)
        log::error(kImage32WriteChannel, "failed to write PNG \"%s\"\n", path);
    return ok;
}

bool Image32::write_png(io::OutputStream* out) const
{
    if (!pixels || !out) {
        log::error(kImage32WriteChannel, "no pixels to write as PNG, ignoring\n");
        return false;
    }
    // The encoder takes the row stride as an int, so width * 4 must fit in one; the widest
    // accepted image has 536870911 pixels a row.
    if (u64(width) * 4 > 0x7FFFFFFF) {
        log::error(kImage32WriteChannel, "image too wide for PNG (%u), ignoring\n", width);
        return false;
    }
    const size_t bytes = size_t(width) * height * 4;
    // The swap works on a copy because the encoder wants red first while this image, which is
    // const here, keeps blue first.
    u8* rgba = static_cast<u8*>(mem::tmp_mem()->alloc(bytes));
    if (!rgba)
        return false;
    memcpy(rgba, pixels, bytes);
    for (size_t i = 0; i < bytes; i += 4) {
        const u8 b = rgba[i];
        rgba[i] = rgba[i + 2];
        rgba[i + 2] = b;
    }
    PngSink sink{out, true};
    // The callback runs only during this call, so the sink can live on the stack and rgba can be
    // freed right after.
    const int encoded = stbi_write_png_to_func(png_sink_write, &sink, int(width), int(height), 4, rgba, int(width * 4));
    mem::tmp_mem()->free(rgba);
    // The encoder's result covers the encoding only; sink.ok tells whether the bytes reached the
    // stream.
    return encoded && sink.ok;
}

} // namespace tarnel::img
