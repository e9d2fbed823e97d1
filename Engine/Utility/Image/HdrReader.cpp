// HdrReader: Radiance RGBE header and run-length scanlines; Image32's Radiance reader.
#include "Engine/Utility/Image/HdrReader.h"
#include "Engine/Utility/Image/Image32.h"

#include "Core/math/Math.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnel::img {

namespace {

// Row i, column j holds 256 * ((j + 0.5) / 256 / 2^i)^(1 / gamma): the row counts halvings, the
// column is a mantissa byte. With gamma 1, column 100 holds 100.5 in row 0 and 50.25 in row 1.
f32 g_hdr_gamma_table[32][256];
bool g_hdr_gamma_built = false;

} // namespace

void HdrReader::set_gamma(f32 gamma)
{
    if (g_hdr_gamma_built)
        return;
    // The negated test also catches NaN, which fails every comparison. Infinity needs the second
    // test: its exponent would be 0 and turn every entry into 256.
    if (!(gamma > 0.0f) || !std::isfinite(gamma))
        gamma = 1.0f;
    const double exponent = 1.0 / double(gamma);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 256; ++j)
            g_hdr_gamma_table[i][j] = f32(256.0 * std::pow((j + 0.5) / 256.0 * std::ldexp(1.0, -i), exponent));
    g_hdr_gamma_built = true;
}

// Exponent byte 128 uses row 0 and each step down moves one row on, reaching row 31 at 97. The
// table is all zeros until set_gamma has run, so read calls that first.
void HdrReader::rgbe_to_rgb(const u8 rgbe[4], f32 rgb[3])
{
    const int e = rgbe[3];
    for (int c = 0; c < 3; ++c) {
        const u32 m = rgbe[c];
        // From 137 up even mantissa 0 would give 1 << 8 = 256, past the last column, so everything
        // saturates. This also keeps the shift below at 7 or less.
        if (e >= 137) {
            rgb[c] = 255.0f;
        } else if (e >= 129) {
            // Twice the mantissa's midpoint, 2 * (m + 0.5), is a whole number and can serve as a
            // column. Mantissa 100 gives column 201 at exponent 129, but 402 at 130, which
            // saturates.
            const u32 k = (2 * m + 1) << (e - 129);
            rgb[c] = k > 255 ? 255.0f : g_hdr_gamma_table[0][k];
        } else if (e >= 97) {
            rgb[c] = g_hdr_gamma_table[128 - e][m];
        } else if (e >= 89) {
            const int s = ((-39 - (e - 128)) % 32 + 32) % 32;
            rgb[c] = g_hdr_gamma_table[31][(((m >> s) + 1) >> 1) & 255];
        } else {
            rgb[c] = 0.0f;
        }
    }
}

u32 HdrReader::read_line(io::InputStream* in, u32 max, char* buf)
{
    if (max == 0)
        return 0;
    u32 n = 0;
    // Stopping one short of max keeps room for the terminator: a 128-byte buffer takes 127
    // characters.
    while (n + 1 < max && in->position() < in->size()) {
        const char ch = char(in->read_u8());
        buf[n++] = ch;
        if (ch == '\n')
            break;
    }
    buf[n] = 0;
    return n;
}

bool HdrReader::read_header(io::InputStream* in, HdrInfo* info)
{
    *info = HdrInfo();
    char line[128] = {};
    if (read_line(in, sizeof(line), line) == 0 || line[0] != '#' || line[1] != '?')
        return false;
    info->valid |= HdrInfo::ValidProgramType;
    u32 n = 0;
    for (const char* p = line + 2; *p && !isspace(static_cast<unsigned char>(*p)) && n < 15; ++p)
        info->program_type[n++] = *p;
    info->program_type[n] = 0;
    for (;;) {
        // A header that runs to the end of the file has no resolution line.
        if (read_line(in, sizeof(line), line) == 0)
            return false;
        // The blank line ends the variables; the resolution line must come straight after it.
        if (line[0] == 0 || line[0] == '\n')
            break;
        float value = 0;
        // The newline is part of the comparison, so the whole line must match. Lines that match
        // none of the three forms are skipped.
        if (strcmp(line, "FORMAT=32-bit_rle_rgbe\n") == 0) {
            info->format_rle = true;
        } else if (sscanf(line, "GAMMA=%g", &value) == 1) {
            info->gamma = value;
            info->valid |= HdrInfo::ValidGamma;
        } else if (sscanf(line, "EXPOSURE=%g", &value) == 1) {
            info->exposure = value;
            info->valid |= HdrInfo::ValidExposure;
        }
    }
    if (read_line(in, sizeof(line), line) == 0)
        return false;
    int h = 0, w = 0;
    // Only top-down, left-to-right files match, the order in which read fills its output. The
    // numbers are not range-checked here; load_hdr does that.
    if (sscanf(line, "-Y %d +X %d", &h, &w) != 2)
        return false;
    info->width = w;
    info->height = h;
    return true;
}

bool HdrReader::read(io::InputStream* in, f32 gamma, f32* out, i32 width, i32 lines)
{
    set_gamma(gamma);
    if (width < 8 || width > 0x7FFF || lines < 0)
        return false;
    const u32 w = u32(width);
    u8* planes = nullptr;
    bool ok = true;
    for (i32 line = 0; line < lines && ok; ++line) {
        u8 head[4];
        if (in->read(4, head) < 4) {
            ok = false;
            break;
        }
        if (head[0] != 2 || head[1] != 2 || (head[2] & 0x80) != 0) {
            rgbe_to_rgb(head, out); // flat scanlines are not supported
            ok = false;
            break;
        }
        // The scanline repeats its width, high byte first: bytes 4 and 0 mean 1024.
        if ((u32(head[2]) << 8 | head[3]) != w) {
            ok = false;
            break;
        }
        // One buffer of four planes (red, green, blue, exponent), w bytes each, is allocated at
        // the first valid scanline header and reused for the rest.
        if (!planes) {
            planes = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(w) * 4));
            if (!planes)
                return false;
        }
        for (u32 c = 0; c < 4 && ok; ++c) {
            u8* plane = planes + size_t(c) * w;
            u32 filled = 0;
            // Every packet takes at least two bytes, so reading pairs cannot overrun one. Bytes
            // 130, 7 store two sevens; a count of 3 stores pair[1] and reads two more bytes. No
            // packet may cross into the next plane.
            while (filled < w) {
                u8 pair[2];
                if (in->read(2, pair) < 2) {
                    ok = false;
                    break;
                }
                u32 count = pair[0];
                if (count > 128) {
                    count -= 128;
                    if (count > w - filled) {
                        ok = false;
                        break;
                    }
                    memset(plane + filled, pair[1], count);
                } else {
                    // A zero count would never advance filled.
                    if (count == 0 || count > w - filled) {
                        ok = false;
                        break;
                    }
                    plane[filled] = pair[1];
                    if (count > 1 && in->read(count - 1, plane + filled + 1) < count - 1) {
                        ok = false;
                        break;
                    }
                }
                filled += count;
            }
        }
        // The breaks above leave only the packet loop; this keeps a half-filled scanline from
        // being converted.
        if (!ok)
            break;
        for (u32 x = 0; x < w; ++x, out += 3) {
            const u8 rgbe[4] = {planes[x], planes[w + x], planes[2 * w + x], planes[3 * w + x]};
            rgbe_to_rgb(rgbe, out);
        }
    }
    if (planes)
        mem::tmp_mem()->free(planes);
    return ok;
}

bool Image32::load_hdr(io::InputStream* in)
{
    HdrInfo info;
    if (!HdrReader::read_header(in, &info)) {
        fail("%s: bad Radiance header\n", stream_name());
        return false;
    }
    // The sign and range tests come first because the casts after them need positive values. At
    // width 1024 a scanline takes at least 4 + 8 * 9 = 76 bytes, so 768 rows need 58368 bytes left
    // after the header.
    if (info.width < 8 || info.width > 0x7FFF || info.height <= 0 ||
        u64(info.width) * u64(info.height) > kMaxImagePixels ||
        bytes_left(in) < u64(info.height) * HdrReader::min_scanline_bytes(u32(info.width))) {
        fail("%s: Radiance image does not fit (%d x %d)\n", stream_name(), info.width, info.height);
        return false;
    }
    const u32 w = u32(info.width), h = u32(info.height);
    // Failures before this point leave the previous image in place.
    clear();
    if (!allocate(w, h, nullptr))
        return false;
    const size_t count = size_t(w) * h;
    f32* rgb = static_cast<f32*>(mem::tmp_mem()->alloc(count * 3 * sizeof(f32)));
    if (!rgb)
        return false;
    if (!HdrReader::read(in, info.gamma, rgb, info.width, info.height)) {
        mem::tmp_mem()->free(rgb);
        fail("%s: bad Radiance scanlines\n", stream_name());
        return false;
    }
    const f32* s = rgb;
    u8* d = pixels;
    // Pixels are stored blue, green, red, alpha, hence the swapped indices. Clamping precedes the
    // cast because a float beyond the range of u8 has no defined conversion; fractions are cut, so
    // 201.5 becomes 201.
    for (size_t i = 0; i < count; ++i, s += 3, d += 4) {
        d[2] = u8(Mathf::clamp(s[0], 0.0f, 255.0f));
        d[1] = u8(Mathf::clamp(s[1], 0.0f, 255.0f));
        d[0] = u8(Mathf::clamp(s[2], 0.0f, 255.0f));
        d[3] = 255;
    }
    mem::tmp_mem()->free(rgb);
    width = w;
    height = h;
    return true;
}

} // namespace tarnel::img
