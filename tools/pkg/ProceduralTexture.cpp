// Generated images for the "Texture3" writer: a ".ptex" source describes an image by a few
// lines instead of a file ('#' starts a comment):
//   size <width> <height>        the image (1 to 4096 each; 1 x 1 without the line)
//   fill <RRGGBBAA>              every pixel (hex; opaque white without the line)
//   cells <columns> <rows>       a flip-book: cell k (row-major from the top left) gets the colour
//                                red = 16 k, green = 255 - 16 k, blue = 128, opaque (k < 16)
//   glyph-grid <ttf file> <pixel height> <cell width> <cell height> <columns> <first>-<last>
//                                the characters first..last of a TrueType font in a grid of cells
//                                from the top left, row by row: white, alpha the coverage (kept
//                                where it is higher already), each glyph clipped to its cell, its
//                                advance centred in the cell and the text's height centred on
//                                the cell's height; the font file is relative to the source's
//                                folder unless absolute
// Lines apply in order. The texture is written with one level.
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
// stb_truetype's code comes from Debian's libstb (linked through the image library).
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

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

// The rasteriser of letter images: one character of a font at the pen (x) and baseline (y) in
// pixels, in the colour (RRGGBBAA) with its alpha times the coverage, clipped to
// [x0, x1) x [y0, y1) of the image.
void ptex_glyph(img::Image32* image, const stbtt_fontinfo& font, f32 scale, int code, int pen, int baseline,
                int x0, int y0, int x1, int y1, u32 rgba = 0xFFFFFFFFu)
{
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &bx0, &by0, &bx1, &by1);
    const int w = bx1 - bx0, h = by1 - by0;
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return;
    std::vector<u8> coverage(size_t(w) * size_t(h));
    stbtt_MakeCodepointBitmap(&font, coverage.data(), w, h, w, scale, scale, code);
    for (int gy = 0; gy < h; ++gy) {
        const int y = baseline + by0 + gy;
        if (y < y0 || y >= y1 || y < 0 || u32(y) >= image->height)
            continue;
        for (int gx = 0; gx < w; ++gx) {
            const int x = pen + bx0 + gx;
            if (x < x0 || x >= x1 || x < 0 || u32(x) >= image->width)
                continue;
            u8* px = image->pixels + (size_t(y) * image->width + u32(x)) * 4;
            const u8 a = u8((u32(coverage[size_t(gy) * size_t(w) + size_t(gx)]) * (rgba & 0xFFu) + 127u) / 255u);
            px[0] = u8(rgba >> 8);
            px[1] = u8(rgba >> 16);
            px[2] = u8(rgba >> 24);
            if (a > px[3])
                px[3] = a;
        }
    }
}

// "<first>-<last>" of code points below 0x110000.
bool ptex_range(const std::string& word, u32* first, u32* last)
{
    const size_t dash = word.find('-');
    return dash != std::string::npos && word_u32(word.substr(0, dash), first) &&
           word_u32(word.substr(dash + 1), last) && *first <= *last && *last < 0x110000;
}

bool ptex_font(const std::string& source, u32 line_no, const std::string& name, std::vector<u8>* ttf,
               stbtt_fontinfo* font);

bool ptex_glyph_grid(const std::string& source, u32 line_no, const std::vector<std::string>& w, img::Image32* image)
{
    u32 pixel_height = 0, cell_w = 0, cell_h = 0, columns = 0, first = 0, last = 0;
    if (w.size() != 7 || !word_u32(w[2], &pixel_height) || !word_u32(w[3], &cell_w) || !word_u32(w[4], &cell_h) ||
        !word_u32(w[5], &columns) || !ptex_range(w[6], &first, &last) || pixel_height < 1 || pixel_height > 256 ||
        cell_w < 1 || cell_h < 1 || columns < 1 || u64(cell_w) * columns > image->width) {
        std::fprintf(stderr,
                     "pkg: %s(%u): expected glyph-grid <ttf> <pixel height 1-256> <cell w> <cell h> <columns> "
                     "<first>-<last>, the columns inside the image\n",
                     source.c_str(), line_no);
        return false;
    }
    const u64 rows = (u64(last - first) + columns) / columns;
    if (rows * cell_h > image->height) {
        std::fprintf(stderr, "pkg: %s(%u): %u characters in %u columns do not fit the image's height\n",
                     source.c_str(), line_no, last - first + 1, columns);
        return false;
    }
    std::vector<u8> ttf;
    stbtt_fontinfo font;
    if (!ptex_font(source, line_no, w[1], &ttf, &font))
        return false;
    const f32 scale = stbtt_ScaleForPixelHeight(&font, f32(pixel_height));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    const int baseline = (int(cell_h) - int(pixel_height)) / 2 + int(std::lround(f32(ascent) * scale));
    for (u32 c = first; c <= last; ++c) {
        const u32 k = c - first;
        const int x0 = int((k % columns) * cell_w), y0 = int((k / columns) * cell_h);
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, int(c), &advance, &lsb);
        const int pen = x0 + (int(cell_w) - int(std::lround(f32(advance) * scale))) / 2;
        ptex_glyph(image, font, scale, int(c), pen, y0 + baseline, x0, y0, x0 + int(cell_w), y0 + int(cell_h));
    }
    return true;
}

// The TrueType font of a glyph item, relative to the source's folder unless absolute.
bool ptex_font(const std::string& source, u32 line_no, const std::string& name, std::vector<u8>* ttf,
               stbtt_fontinfo* font)
{
    const std::string ttf_path = !name.empty() && name[0] == '/' ? name : source_path(folder_of(source), name);
    if (!read_file(ttf_path, ttf))
        return false;
    const int offset = ttf->size() >= 12 ? stbtt_GetFontOffsetForIndex(ttf->data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(font, ttf->data(), offset)) {
        std::fprintf(stderr, "pkg: %s(%u): \"%s\" is not a TrueType font\n", source.c_str(), line_no, ttf_path.c_str());
        return false;
    }
    return true;
}

bool ptex_single_glyph(const std::string& source, u32 line_no, const std::vector<std::string>& w, img::Image32* image)
{
    u32 pixel_height = 0;
    char* end = nullptr;
    const unsigned long rgba = w.size() == 5 && w[3].size() == 8 ? std::strtoul(w[3].c_str(), &end, 16) : 0;
    if (w.size() != 5 || !word_u32(w[2], &pixel_height) || pixel_height < 1 || pixel_height > 256 || end == nullptr ||
        *end != 0 || w[4].size() != 1 || u8(w[4][0]) < 33 || u8(w[4][0]) > 126) {
        std::fprintf(stderr, "pkg: %s(%u): expected glyph <ttf> <pixel height 1-256> <RRGGBBAA> <character>\n",
                     source.c_str(), line_no);
        return false;
    }
    std::vector<u8> ttf;
    stbtt_fontinfo font;
    if (!ptex_font(source, line_no, w[1], &ttf, &font))
        return false;
    const f32 scale = stbtt_ScaleForPixelHeight(&font, f32(pixel_height));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    const int code = int(u8(w[4][0]));
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&font, code, &advance, &lsb);
    const int pen = (int(image->width) - int(std::lround(f32(advance) * scale))) / 2;
    const int baseline = (int(image->height) - int(pixel_height)) / 2 + int(std::lround(f32(ascent) * scale));
    ptex_glyph(image, font, scale, code, pen, baseline, 0, 0, int(image->width), int(image->height), u32(rgba));
    return true;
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
        if (key == "glyph-grid" || key == "glyph") {
            std::vector<std::string> all{key};
            for (std::string word; words >> word;)
                all.push_back(word);
            if (!(key == "glyph" ? ptex_single_glyph(source, line_no, all, out)
                                 : ptex_glyph_grid(source, line_no, all, out)))
                return false;
            continue;
        }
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
            std::fprintf(stderr, "pkg: %s(%u): expected size <w> <h>, fill <RRGGBBAA>, cells <c> <r> (at most 16), glyph-grid or glyph\n",
                         source.c_str(), line_no);
            return false;
        }
    }
    return true;
}

} // namespace tarnel::pkg
