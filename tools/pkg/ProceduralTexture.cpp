// Generated images for the "Texture3" writer: a ".ptex" source describes an image by a few
// lines instead of a file ('#' starts a comment):
//   size <width> <height>        the image (1 to 4096 each; 1 x 1 without the line)
//   fill <RRGGBBAA>              every pixel (hex; opaque white without the line)
//   cells <columns> <rows>       a flip-book: cell k (row-major from the top left) gets the colour
//                                red = 16 k, green = 255 - 16 k, blue = 128, opaque (k < 16)
// Lines apply in order. The texture is written with one level.
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tarnel::pkg {

namespace {

void ptex_fill(img::Image32* image, u32 x0, u32 y0, u32 x1, u32 y1, u32 rgba)
{
    const u8 bgra[4] = {u8(rgba >> 8), u8(rgba >> 16), u8(rgba >> 24), u8(rgba)};
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x)
            for (u32 c = 0; c < 4; ++c)
                image->pixels[(size_t(y) * image->width + x) * 4 + c] = bgra[c];
}

} // namespace

bool build_procedural_image(const std::string& source, img::Image32* out)
{
    std::string text;
    if (!read_file(source, &text))
        return false;
    if (!out->allocate(1, 1, nullptr))
        return false;
    ptex_fill(out, 0, 0, 1, 1, 0xFFFFFFFFu);
    std::istringstream lines(text);
    std::string line;
    for (u32 line_no = 1; std::getline(lines, line); ++line_no) {
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key, a, b;
        if (!(words >> key))
            continue;
        u32 x = 0, y = 0;
        const bool two = (words >> a) && word_u32(a, &x) && (words >> b) && word_u32(b, &y);
        if (key == "size" && two && x >= 1 && y >= 1 && x <= 4096 && y <= 4096) {
            if (!out->allocate(x, y, nullptr))
                return false;
            ptex_fill(out, 0, 0, x, y, 0xFFFFFFFFu);
        } else if (key == "fill" && !a.empty() && b.empty() && a.size() == 8) {
            char* end = nullptr;
            const unsigned long rgba = std::strtoul(a.c_str(), &end, 16);
            if (*end != 0) {
                std::fprintf(stderr, "pkg: %s(%u): bad colour \"%s\"\n", source.c_str(), line_no, a.c_str());
                return false;
            }
            ptex_fill(out, 0, 0, out->width, out->height, u32(rgba));
        } else if (key == "cells" && two && x >= 1 && y >= 1 && x * y <= 16 && x <= out->width && y <= out->height) {
            for (u32 k = 0; k < x * y; ++k) {
                const u32 cx = k % x, cy = k / x;
                const u32 rgba = (16u * k) << 24 | (255u - 16u * k) << 16 | 128u << 8 | 255u;
                ptex_fill(out, cx * out->width / x, cy * out->height / y, (cx + 1) * out->width / x,
                          (cy + 1) * out->height / y, rgba);
            }
        } else {
            std::fprintf(stderr, "pkg: %s(%u): expected size <w> <h>, fill <RRGGBBAA> or cells <c> <r> (at most 16)\n",
                         source.c_str(), line_no);
            return false;
        }
    }
    return true;
}

} // namespace tarnel::pkg
