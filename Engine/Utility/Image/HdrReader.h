// HdrReader: Radiance RGBE picture files (text header, resolution line, run-length scanlines).
//
// Contract: read_header fills HdrInfo; read decodes scanlines into three floats a pixel on a 0 to
// 256 scale with gamma applied through one process-wide table, built by the first read of the
// process with that read's gamma (later reads use it as built). Failures answer false without a
// message; the caller reports. Main thread only: the table is not locked.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::img {

struct HdrInfo {
    enum : u32 { ValidProgramType = 1, ValidGamma = 2, ValidExposure = 4 };
    u32 valid = 0;
    char program_type[16] = {};
    f32 gamma = 1.0f;
    f32 exposure = 1.0f;
    i32 width = 0;
    i32 height = 0;
    bool format_rle = false;
};

class HdrReader {
public:
    static bool read_header(io::InputStream* in, HdrInfo* info);
    // width x lines x 3 floats (red, green, blue) into out, scanlines from the top.
    static bool read(io::InputStream* in, f32 gamma, f32* out, i32 width, i32 lines);
    // Characters up to and including a newline, NUL-terminated, at most max - 1 of them (a longer
    // line continues in the next call); answers the characters read, 0 at the end of the stream.
    static u32 read_line(io::InputStream* in, u32 max, char* buf);
    static void rgbe_to_rgb(const u8 rgbe[4], f32 rgb[3]);
    // Builds the table with exponent 1 / gamma unless it is built (gamma <= 0 counts as 1).
    static void set_gamma(f32 gamma);
    // Fewest file bytes a run-length scanline of this width can take.
    static u64 min_scanline_bytes(u32 width) { return 4 + 4 * 2 * ((u64(width) + 126) / 127); }
};

} // namespace tarnel::img
