// Image32: allocation, type detection and the TGA, BMP and stb_image readers.
#include "Engine/Utility/Image/Image32.h"

#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::img {

namespace {

const char* const kImage32Channel = "Image32";
char g_image_stream_name[64] = {};

// Pixel bytes of a w x h image, or 0 when empty or above the accepted size.
u64 image32_bytes(u64 w, u64 h)
{
    const u64 count = w * h; // both below 2^32: no overflow in 64 bits
    if (count == 0 || count > kMaxImagePixels)
        return 0;
    return count * 4;
}

u32 png_be32(const u8* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

// stb_image grows its buffer to the length a PNG chunk claims, and allocates the whole
// decompressed image, before it learns whether the file holds those bytes. The chunks are walked
// first: null when each lies inside the file and the image data could inflate to the rows the
// header names, else why not. A file cut before a chunk header is left to stb.
const char* png_chunk_fault(const u8* file, u64 size)
{
    static const u8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(file, signature, 8) != 0)
        return nullptr;
    // Deflate packs at most 1032 bytes into one.
    constexpr u64 MaxInflateRatio = 1032;
    u64 at = 8, image_data = 0, row_bits = 0, rows = 0;
    while (size - at >= 12) {
        const u32 length = png_be32(file + at);
        const u8* type = file + at + 4;
        if (length > size - at - 12)
            return "chunk runs past the end of the file";
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            static const u8 channels[7] = {1, 0, 3, 1, 2, 0, 4};
            const u8* h = type + 4;
            const u8 colour = h[9];
            row_bits = u64(png_be32(h)) * h[8] * (colour < 7 ? channels[colour] : 0);
            rows = png_be32(h + 4);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            image_data += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += u64(length) + 12;
    }
    // The rows' bytes against what the data inflates to, divided so that nothing wraps.
    if (image_data != 0 && rows != 0 && (row_bits + 7) / 8 > (image_data * MaxInflateRatio + 4096) / rows)
        return "too little image data";
    return nullptr;
}

} // namespace

const char* stream_name()
{
    return g_image_stream_name;
}

void set_stream_name(const io::InputStream* in)
{
    snprintf(g_image_stream_name, sizeof(g_image_stream_name), "InMemStream(%u)", u32(reinterpret_cast<uintptr_t>(in)));
}

u64 bytes_left(const io::InputStream* in)
{
    const u32 size = in->size();
    const u32 pos = in->position();
    return pos < size ? u64(size - pos) : 0;
}

Image32::~Image32()
{
    clear();
}

void Image32::clear()
{
    if (pixels)
        mem::tmp_mem()->free(pixels);
    pixels = nullptr;
    width = 0;
    height = 0;
}

bool Image32::allocate(u32 w, u32 h, const void* src)
{
    const u64 bytes = image32_bytes(w, h);
    if (bytes == 0) {
        log::error(kImage32Channel, "refusing image of %u x %u pixels\n", w, h);
        clear();
        return false;
    }
    if (!pixels || w != width || h != height) {
        clear();
        pixels = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(bytes)));
    }
    if (!pixels)
        return false;
    width = w;
    height = h;
    if (src)
        memcpy(pixels, src, size_t(bytes));
    return true;
}

void Image32::fail(const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    const size_t kept = std::min(strlen(text), sizeof(error_text) - 1);
    memcpy(error_text, text, kept);
    error_text[kept] = 0;
    log::error(kImage32Channel, "%s", text);
}

bool Image32::load(io::InputStream* in)
{
    if (!in)
        return false;
    set_stream_name(in);
    u8 head[18] = {};
    const u32 got = in->read(12, head);
    in->back(got);
    if (memcmp(head, "DDS ", 4) == 0)
        return load_dds(in);
    if (head[0] == '#' && head[1] == '?')
        return load_hdr(in);
    if (head[0] == 'B' && head[1] == 'M')
        return load_bmp(in);
    if (head[0] == 0xFF && (memcmp(head + 6, "JFIF", 4) == 0 || memcmp(head + 6, "Exif", 4) == 0))
        return load_jpeg(in);
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xDB)
        return load_jpeg(in);
    if (memcmp(head + 1, "PNG", 3) == 0)
        return load_png(in);
    if (memcmp(head, "8BPS", 4) == 0)
        return load_psd(in);
    const u32 tga = in->read(18, head);
    in->back(tga);
    const u8 type = head[2];
    if (tga == 18 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11))
        return load_tga(in);
    log::error(kImage32Channel, "%s: unrecognised image format, ignoring\n", stream_name());
    return false;
}

bool Image32::load_tga(io::InputStream* in)
{
    if (bytes_left(in) < 18) {
        fail("%s: truncated TGA header\n", stream_name());
        return false;
    }
    const u8 id_length = in->read_u8();
    const u8 cmap_type = in->read_u8();
    const u8 image_type = in->read_u8();
    in->read_u16(); // first colour-map entry: not used
    const u16 cmap_length = in->read_u16();
    const u8 cmap_entry_size = in->read_u8();
    in->read_u16(); // x origin
    in->read_u16(); // y origin
    const u16 w = in->read_u16();
    const u16 h = in->read_u16();
    const u8 depth = in->read_u8();
    const u8 descriptor = in->read_u8();
    if (bytes_left(in) < id_length) {
        fail("%s: truncated TGA id field\n", stream_name());
        return false;
    }
    in->skip(id_length);

    if (image_type == 9 || image_type == 10 || image_type == 11) {
        fail("RLE-compression unsupported\n");
        return false;
    }
    const bool has_cmap = (cmap_type & 1) != 0;
    u8 palette[256][3] = {};
    const u64 cmap_entry_bytes = (u64(cmap_entry_size) + 7) / 8;
    if (has_cmap && image_type == 1) {
        if (cmap_entry_size != 24) {
            fail("unsupported colormap bpp (%i)", int(cmap_entry_size));
            return false;
        }
        if (bytes_left(in) < u64(cmap_length) * 3) {
            fail("%s: truncated TGA colour map\n", stream_name());
            return false;
        }
        const u32 kept = cmap_length < 256 ? cmap_length : 256;
        in->read(kept * 3, palette);
        in->skip(u32(cmap_length - kept) * 3); // the pixels follow the whole map
    } else if (has_cmap) {
        // A map the pixels do not use still lies before them.
        const u64 map_bytes = u64(cmap_length) * cmap_entry_bytes;
        if (bytes_left(in) < map_bytes) {
            fail("%s: truncated TGA colour map\n", stream_name());
            return false;
        }
        in->skip(u32(map_bytes));
    }
    if (depth != 32 && depth != 24 && depth != 8) {
        fail("%s: unsupported bpp (%i)\n", stream_name(), int(depth));
        return false;
    }
    const u32 bpp = depth / 8;
    const u64 row_bytes = u64(w) * bpp;
    if (image32_bytes(w, h) == 0 || bytes_left(in) < row_bytes * h) {
        fail("%s: TGA does not fit (%u x %u x %u)\n", stream_name(), u32(w), u32(h), bpp);
        return false;
    }
    clear();
    if (!allocate(w, h, nullptr)) {
        fail("%s: failed to alloc mem for image buffer\n", stream_name());
        return false;
    }
    u8* row = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(row_bytes)));
    if (!row)
        return false;
    const bool right_to_left = (descriptor & 0x10) != 0;
    const bool top_down = (descriptor & 0x20) != 0;
    for (u32 r = 0; r < h; ++r) {
        in->read(u32(row_bytes), row);
        const u32 y = top_down ? r : h - 1 - r;
        u8* line = pixels + size_t(y) * w * 4;
        const u8* p = row;
        for (u32 c = 0; c < w; ++c, p += bpp) {
            u8* out = line + size_t(right_to_left ? w - 1 - c : c) * 4;
            if (bpp == 4) {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = p[3];
            } else if (bpp == 3) {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = 255;
            } else if (has_cmap) {
                const u8* e = palette[p[0]];
                out[0] = e[0];
                out[1] = e[1];
                out[2] = e[2];
                out[3] = 255;
            } else {
                out[0] = out[1] = out[2] = p[0];
                out[3] = 255;
            }
        }
    }
    mem::tmp_mem()->free(row);
    width = w;
    height = h;
    source_depth = depth;
    return true;
}

bool Image32::load_bmp(io::InputStream* in)
{
    const u32 start = in->position();
    if (bytes_left(in) < 54) {
        fail("%s: truncated BMP header\n", stream_name());
        return false;
    }
    const u16 signature = in->read_u16();
    in->read_u32(); // file size
    in->read_u32(); // reserved
    const u32 data_offset = in->read_u32();
    if (signature != 19778) {
        fail("not a BMP-file (invalid signature)\n");
        return false;
    }
    const u32 info_size = in->read_u32();
    const i32 w = in->read_i32();
    const i32 h = in->read_i32();
    in->read_u16(); // planes
    const u16 bit_count = in->read_u16();
    const u32 compression = in->read_u32();
    if (info_size != 40) {
        fail("unsupported BMP version\n");
        return false;
    }
    if (compression != 0) {
        fail("unsupported compression (%u)\n", compression);
        return false;
    }
    if (bit_count != 24 && bit_count != 32) {
        fail("unsupported BPP (%u)\n", u32(bit_count));
        return false;
    }
    const u64 abs_h = h < 0 ? u64(-i64(h)) : u64(h);
    const u32 bpp = bit_count / 8;
    const u64 row_bytes = (u64(w > 0 ? w : 0) * bpp + 3) & ~u64(3);
    const u64 pixel_start = u64(start) + data_offset;
    const u64 size = in->size();
    if (w <= 0 || abs_h == 0 || abs_h > 0xFFFFu * 0xFFFFu || pixel_start > size ||
        size - pixel_start < row_bytes * abs_h || image32_bytes(u64(w), abs_h) == 0) {
        fail("%s: BMP does not fit (%d x %d)\n", stream_name(), w, h);
        return false;
    }
    in->seek(u32(pixel_start));
    if (!allocate(u32(w), u32(abs_h), nullptr))
        return false;
    source_depth = bit_count;
    const bool top_down = h < 0;
    if (bpp == 4) {
        // 32-bit rows need no padding: each goes straight into its image row.
        for (u32 r = 0; r < abs_h; ++r) {
            const u32 y = top_down ? r : u32(abs_h) - 1 - r;
            in->read(u32(row_bytes), pixels + size_t(y) * width * 4);
        }
        return true;
    }
    u8* row = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(row_bytes)));
    if (!row)
        return false;
    for (u32 r = 0; r < abs_h; ++r) {
        in->read(u32(row_bytes), row);
        const u32 y = top_down ? r : u32(abs_h) - 1 - r;
        u8* out = pixels + size_t(y) * width * 4;
        const u8* p = row;
        for (u32 x = 0; x < width; ++x, p += 3, out += 4) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out[3] = 255;
        }
    }
    mem::tmp_mem()->free(row);
    return true;
}

bool Image32::load_stb(io::InputStream* in, const char* kind, bool keep_alpha, u32 pixels_per_byte)
{
    const u64 left = bytes_left(in);
    if (left == 0 || left > 0x7FFFFFFF) {
        fail("failed to load %s: %s\n", kind, left ? "file too large" : "empty file");
        return false;
    }
    u8* file = static_cast<u8*>(mem::tmp_mem()->alloc(size_t(left)));
    if (!file)
        return false;
    in->read(u32(left), file);
    if (const char* fault = png_chunk_fault(file, left)) {
        mem::tmp_mem()->free(file);
        fail("failed to load %s: %s\n", kind, fault);
        return false;
    }
    int w = 0, h = 0, comp = 0;
    u8* decoded = nullptr;
    // stb allocates the whole image before it reads a pixel: a file too short for the pixels its
    // header names is refused first (a 256 x 256 image passes whatever it holds).
    if (!stbi_info_from_memory(file, int(left), &w, &h, &comp)) {
        // decoding below reports the reason
    } else if (w <= 0 || h <= 0 || image32_bytes(u64(w), u64(h)) == 0) {
        mem::tmp_mem()->free(file);
        fail("failed to load %s: %d x %d pixels refused\n", kind, w, h);
        return false;
    } else if (pixels_per_byte != 0 && u64(w) * u64(h) > left * pixels_per_byte + 65536) {
        mem::tmp_mem()->free(file);
        fail("failed to load %s: too little data for %d x %d\n", kind, w, h);
        return false;
    }
    decoded = stbi_load_from_memory(file, int(left), &w, &h, &comp, 4);
    mem::tmp_mem()->free(file);
    if (!decoded) {
        fail("failed to load %s: %s\n", kind, stbi_failure_reason());
        return false;
    }
    if (!allocate(u32(w), u32(h), nullptr)) {
        stbi_image_free(decoded);
        return false;
    }
    // stb hands out red, green, blue, alpha whatever the file holds (grey repeated, alpha 255).
    const size_t count = size_t(w) * size_t(h);
    const u8* s = decoded;
    u8* d = pixels;
    for (size_t i = 0; i < count; ++i, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = keep_alpha ? s[3] : 255;
    }
    stbi_image_free(decoded);
    return true;
}

// A Huffman-coded JPEG spends one bit at least on every 8 x 8 block of its fullest component (the
// block's DC code), 512 pixels a byte; a PSD channel packs at most 128 pixels into a two-byte run.
// A PNG is judged by its chunks instead.
bool Image32::load_jpeg(io::InputStream* in)
{
    return load_stb(in, "JPEG", false, 512);
}
bool Image32::load_png(io::InputStream* in)
{
    return load_stb(in, "PNG", true, 0);
}
bool Image32::load_psd(io::InputStream* in)
{
    return load_stb(in, "PSD", true, 64);
}

} // namespace tarnel::img
