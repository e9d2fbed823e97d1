// Image32: a 32-bit image decoded from an image file held in a stream, rescaled or written as PNG.
//
// Contract: pixels are width x height x 4 bytes from "TmpMem", rows top-down, each pixel blue,
// green, red, alpha (a top-down 32-bit GDI bitmap); null when empty. load() detects the file type
// (DDS, Radiance HDR, BMP, JPEG, PNG, PSD, else TGA by its image type) and decodes. Readers check
// every size in the file against the bytes the stream holds and refuse what does not fit; their
// failures go into error_text (cut to 63 characters) and to channel "Image32" as errors. A failed
// load answers false and leaves either the previous pixels or freshly allocated ones. Main thread
// only: the stream name quoted by messages is one module-wide buffer.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel::img {

// Largest pixel count any reader or allocate() accepts (8192 x 8192).
constexpr u64 kMaxImagePixels = u64(1) << 26;

class Image32 {
public:
    Image32() = default;
    virtual ~Image32();
    Image32(const Image32&) = delete;
    Image32& operator=(const Image32&) = delete;

    // (Re)allocates width x height pixels unless that size is held already, then copies src (4
    // bytes a pixel) when given. False for an empty or oversized request (pixels then cleared).
    bool allocate(u32 w, u32 h, const void* src);
    void clear();
    bool load(io::InputStream* in);
    // A rescaled copy into dst; filter mode 2 (area filter when shrinking, else bilinear).
    bool resize(u32 w, u32 h, Image32* dst, u32 filter_mode) const;
    // The image as an 8-bit RGBA PNG, through the first mounted file system.
    bool write_png(const char* path) const;
    // The PNG file's bytes to a stream; false when a write fails.
    bool write_png(io::OutputStream* out) const;

    // The readers behind load(); each expects the stream at the start of its file.
    bool load_tga(io::InputStream* in);
    bool load_bmp(io::InputStream* in);
    bool load_dds(io::InputStream* in);
    bool load_hdr(io::InputStream* in);
    bool load_jpeg(io::InputStream* in);
    bool load_png(io::InputStream* in);
    bool load_psd(io::InputStream* in);

    // Formats a reader failure into error_text and logs it on "Image32".
    void fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    u8* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 source_depth = 0;
    char error_text[64] = {};

private:
    // The stb_image path shared by JPEG, PNG and PSD; kind names the format in messages. A file
    // may hold at most pixels_per_byte pixels for each of its bytes (0: no such bound).
    bool load_stb(io::InputStream* in, const char* kind, bool keep_alpha, u32 pixels_per_byte);
};

// The name messages quote for the stream being read ("InMemStream(%u)"); empty before a load.
const char* stream_name();
void set_stream_name(const io::InputStream* in);

// Block decoder for DXT1, DXT3 and DXT5 (fourcc); linear_size 0 when the header states none.
// dst holds width x height pixels already.
bool decode_dxt(io::InputStream* in, Image32* dst, u32 fourcc, u32 linear_size);
// Four 32-bit floats a pixel, normalised into bytes; dst holds its pixels already.
bool convert_float_rgba(io::InputStream* in, Image32* dst);

// Bytes left between the stream's position and its end.
u64 bytes_left(const io::InputStream* in);

} // namespace tarnel::img
