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
//   gradient <x0> <y0> <RRGGBBAA> <x1> <y1> <RRGGBBAA>
//                                every pixel from the first colour at (x0, y0) to the second at
//                                (x1, y1), linearly along that line (clamped beyond its ends)
//   radial <cx> <cy> <r0> <RRGGBBAA> <r1> <RRGGBBAA> [<x0> <y0> <x1> <y1>]
//                                every pixel by its distance from (cx, cy): the first colour
//                                within r0, the second from r1 on, linearly between (a soft
//                                round spot: a particle image whose colour and alpha fade out);
//                                with a box, only the pixels x0 <= x < x1, y0 <= y < y1 (whole
//                                pixels inside the image: one cell of a flip-book)
//   polygon <RRGGBBAA> <x,y> <x,y> <x,y> ...
//                                a filled polygon (even-odd rule), 3 to 64 corners
//   outline <RRGGBBAA> <width> <x,y> <x,y> ...
//                                the closed outline of a polygon, a stroke of that width
//   circle <cx> <cy> <radius> <RRGGBBAA>        a filled circle
//   ring <cx> <cy> <radius> <width> <RRGGBBAA>  a ring of that width centred on the radius
//   line <x0> <y0> <x1> <y1> <width> <RRGGBBAA> a stroke with round ends
//                                Shapes are anti-aliased (4 x 4 samples a pixel) and laid over
//                                what is there; coordinates are pixels from the top-left corner
//                                (decimals allowed, -8192 to 8192). A source whose shapes
//                                together would test more than 2^29 samples is refused.
// Lines apply in order. The texture is written with one level.
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <algorithm>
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
void ptex_glyph(img::Image32* image, const stbtt_fontinfo& font, f32 scale, int code, int pen, int baseline, int x0,
                int y0, int x1, int y1, u32 rgba = 0xFFFFFFFFu)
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
// ---- Shapes

struct Pt {
    f32 x = 0, y = 0;
};

bool ptex_coord(const std::string& w, f32* out)
{
    char* end = nullptr;
    const f32 v = std::strtof(w.c_str(), &end);
    if (w.empty() || *end != 0 || !(v >= -8192.0f && v <= 8192.0f))
        return false;
    *out = v;
    return true;
}

bool ptex_point(const std::string& w, Pt* out)
{
    const size_t comma = w.find(',');
    return comma != std::string::npos && ptex_coord(w.substr(0, comma), &out->x) &&
           ptex_coord(w.substr(comma + 1), &out->y);
}

bool ptex_color(const std::string& w, u32* out)
{
    if (w.size() != 8)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(w.c_str(), &end, 16);
    if (*end != 0)
        return false;
    *out = u32(v);
    return true;
}

// Source colour rgba (alpha times coverage) laid over the pixel.
void ptex_blend(u8* px, u32 rgba, f32 coverage)
{
    const f32 sa = f32(rgba & 0xFF) / 255.0f * coverage;
    if (sa <= 0.0f)
        return;
    const f32 da = f32(px[3]) / 255.0f;
    const f32 oa = sa + da * (1.0f - sa);
    const f32 src[3] = {f32((rgba >> 8) & 0xFF), f32((rgba >> 16) & 0xFF), f32(rgba >> 24)}; // b, g, r
    for (u32 c = 0; c < 3; ++c)
        px[c] = u8(std::lround((src[c] * sa + f32(px[c]) * da * (1.0f - sa)) / oa));
    px[3] = u8(std::lround(oa * 255.0f));
}

// The pixel set to the colour t of the way from c0 to c1 (RRGGBBAA each), every channel alike.
void ptex_mix(u8* px, u32 c0, u32 c1, f32 t)
{
    const u32 shifts[4] = {8, 16, 24, 0}; // b, g, r, a
    for (u32 c = 0; c < 4; ++c) {
        const f32 v0 = f32((c0 >> shifts[c]) & 0xFF), v1 = f32((c1 >> shifts[c]) & 0xFF);
        px[c] = u8(std::lround(v0 + (v1 - v0) * t));
    }
}

f32 ptex_segment_distance(const Pt& p, const Pt& a, const Pt& b)
{
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    const f32 len2 = dx * dx + dy * dy;
    f32 t = len2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const f32 ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

bool ptex_inside_polygon(const Pt& p, const std::vector<Pt>& poly)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt& a = poly[i];
        const Pt& b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The samples a source may test in all: twice a one-edge shape over a whole 4096 x 4096 image.
constexpr u64 kShapeSampleTests = u64(1) << 29;

// Lays the colour over every pixel of the bounds by the share of its 16 samples inside; false
// (nothing drawn) when its pixels times its edges would test more samples than the budget left.
template <class Inside>
bool ptex_shape(img::Image32* image, f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba, u64 edges, u64* budget,
                const Inside& inside)
{
    const i32 ix0 = std::max(0, i32(std::floor(x0))), iy0 = std::max(0, i32(std::floor(y0)));
    const i32 ix1 = std::min(i32(image->width), i32(std::ceil(x1)) + 1);
    const i32 iy1 = std::min(i32(image->height), i32(std::ceil(y1)) + 1);
    const u64 tests = ix1 > ix0 && iy1 > iy0 ? u64(ix1 - ix0) * u64(iy1 - iy0) * 16u * std::max<u64>(edges, 1) : 0;
    if (tests > *budget)
        return false;
    *budget -= tests;
    for (i32 y = iy0; y < iy1; ++y) {
        for (i32 x = ix0; x < ix1; ++x) {
            u32 hits = 0;
            for (u32 sy = 0; sy < 4; ++sy)
                for (u32 sx = 0; sx < 4; ++sx)
                    hits += inside(Pt{f32(x) + (f32(sx) + 0.5f) / 4.0f, f32(y) + (f32(sy) + 0.5f) / 4.0f}) ? 1u : 0u;
            if (hits != 0)
                ptex_blend(image->pixels + (size_t(y) * image->width + u32(x)) * 4, rgba, f32(hits) / 16.0f);
        }
    }
    return true;
}

void ptex_bounds(const std::vector<Pt>& pts, f32 grow, f32* x0, f32* y0, f32* x1, f32* y1)
{
    *x0 = *y0 = 1e9f;
    *x1 = *y1 = -1e9f;
    for (const Pt& p : pts) {
        *x0 = std::min(*x0, p.x - grow);
        *y0 = std::min(*y0, p.y - grow);
        *x1 = std::max(*x1, p.x + grow);
        *y1 = std::max(*y1, p.y + grow);
    }
}

bool ptex_shape_line(const std::string& source, u32 line_no, const std::vector<std::string>& w, img::Image32* image,
                     u64* budget)
{
    auto too_big = [&]() {
        std::fprintf(stderr, "pkg: %s(%u): the source's shapes together are too large to draw\n", source.c_str(),
                     line_no);
        return false;
    };
    const std::string& key = w[0];
    auto bad = [&](const char* expected) {
        std::fprintf(stderr, "pkg: %s(%u): expected %s\n", source.c_str(), line_no, expected);
        return false;
    };
    u32 c0 = 0, c1 = 0;
    if (key == "gradient") {
        Pt a, b;
        if (w.size() != 7 || !ptex_coord(w[1], &a.x) || !ptex_coord(w[2], &a.y) || !ptex_color(w[3], &c0) ||
            !ptex_coord(w[4], &b.x) || !ptex_coord(w[5], &b.y) || !ptex_color(w[6], &c1))
            return bad("gradient <x0> <y0> <RRGGBBAA> <x1> <y1> <RRGGBBAA>");
        const f32 dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        for (u32 y = 0; y < image->height; ++y) {
            for (u32 x = 0; x < image->width; ++x) {
                f32 t = len2 > 0.0f ? ((f32(x) + 0.5f - a.x) * dx + (f32(y) + 0.5f - a.y) * dy) / len2 : 0.0f;
                t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
                ptex_mix(image->pixels + (size_t(y) * image->width + x) * 4, c0, c1, t);
            }
        }
        return true;
    }
    if (key == "radial") {
        Pt c;
        f32 r0 = 0.0f, r1 = 0.0f;
        u32 box[4] = {0, 0, image->width, image->height};
        const bool boxed = w.size() == 11;
        if ((w.size() != 7 && !boxed) || !ptex_coord(w[1], &c.x) || !ptex_coord(w[2], &c.y) || !ptex_coord(w[3], &r0) ||
            r0 < 0.0f || !ptex_color(w[4], &c0) || !ptex_coord(w[5], &r1) || r1 <= r0 || !ptex_color(w[6], &c1))
            return bad("radial <cx> <cy> <r0> <RRGGBBAA> <r1> <RRGGBBAA> with 0 <= r0 < r1, and an optional box "
                       "<x0> <y0> <x1> <y1>");
        if (boxed && (!word_u32(w[7], &box[0]) || !word_u32(w[8], &box[1]) || !word_u32(w[9], &box[2]) ||
                      !word_u32(w[10], &box[3]) || box[0] >= box[2] || box[1] >= box[3] || box[2] > image->width ||
                      box[3] > image->height))
            return bad("a radial's box <x0> <y0> <x1> <y1> of whole pixels, x0 < x1 <= width, y0 < y1 <= height");
        const f32 span = r1 - r0;
        for (u32 y = box[1]; y < box[3]; ++y) {
            for (u32 x = box[0]; x < box[2]; ++x) {
                const f32 dx = f32(x) + 0.5f - c.x, dy = f32(y) + 0.5f - c.y;
                f32 t = (std::sqrt(dx * dx + dy * dy) - r0) / span;
                t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
                ptex_mix(image->pixels + (size_t(y) * image->width + x) * 4, c0, c1, t);
            }
        }
        return true;
    }
    if (key == "polygon" || key == "outline") {
        const bool outline = key == "outline";
        const size_t first = outline ? 3 : 2;
        f32 width = 0.0f;
        std::vector<Pt> pts;
        bool ok = w.size() >= first + 3 && w.size() <= first + 64 && ptex_color(w[1], &c0) &&
                  (!outline || (ptex_coord(w[2], &width) && width > 0.0f));
        for (size_t i = first; ok && i < w.size(); ++i) {
            Pt p;
            ok = ptex_point(w[i], &p);
            pts.push_back(p);
        }
        if (!ok)
            return bad(outline ? "outline <RRGGBBAA> <width> and 3 to 64 corners <x,y>"
                               : "polygon <RRGGBBAA> and 3 to 64 corners <x,y>");
        f32 x0, y0, x1, y1;
        ptex_bounds(pts, outline ? width : 0.0f, &x0, &y0, &x1, &y1);
        bool drawn = false;
        if (outline) {
            const f32 half = 0.5f * width;
            drawn = ptex_shape(image, x0, y0, x1, y1, c0, pts.size(), budget, [&](const Pt& p) {
                for (size_t i = 0; i < pts.size(); ++i)
                    if (ptex_segment_distance(p, pts[i], pts[(i + 1) % pts.size()]) <= half)
                        return true;
                return false;
            });
        } else {
            drawn = ptex_shape(image, x0, y0, x1, y1, c0, pts.size(), budget,
                               [&](const Pt& p) { return ptex_inside_polygon(p, pts); });
        }
        return drawn || too_big();
    }
    if (key == "circle" || key == "ring") {
        const bool ring = key == "ring";
        Pt c;
        f32 r = 0.0f, width = 0.0f;
        if (w.size() != (ring ? 6u : 5u) || !ptex_coord(w[1], &c.x) || !ptex_coord(w[2], &c.y) ||
            !ptex_coord(w[3], &r) || r <= 0.0f || (ring && (!ptex_coord(w[4], &width) || width <= 0.0f)) ||
            !ptex_color(w[ring ? 5 : 4], &c0))
            return bad(ring ? "ring <cx> <cy> <radius> <width> <RRGGBBAA>" : "circle <cx> <cy> <radius> <RRGGBBAA>");
        const f32 outer = ring ? r + 0.5f * width : r;
        return ptex_shape(image, c.x - outer, c.y - outer, c.x + outer, c.y + outer, c0, 1, budget,
                          [&](const Pt& p) {
                              const f32 d = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
                              return ring ? std::fabs(d - r) <= 0.5f * width : d <= r;
                          }) ||
               too_big();
    }
    // line
    Pt a, b;
    f32 width = 0.0f;
    if (w.size() != 7 || !ptex_coord(w[1], &a.x) || !ptex_coord(w[2], &a.y) || !ptex_coord(w[3], &b.x) ||
        !ptex_coord(w[4], &b.y) || !ptex_coord(w[5], &width) || width <= 0.0f || !ptex_color(w[6], &c0))
        return bad("line <x0> <y0> <x1> <y1> <width> <RRGGBBAA>");
    f32 x0, y0, x1, y1;
    ptex_bounds({a, b}, width, &x0, &y0, &x1, &y1);
    return ptex_shape(image, x0, y0, x1, y1, c0, 1, budget,
                      [&](const Pt& p) { return ptex_segment_distance(p, a, b) <= 0.5f * width; }) ||
           too_big();
}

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
        std::fprintf(stderr, "pkg: %s(%u): %u characters in %u columns do not fit the image's height\n", source.c_str(),
                     line_no, last - first + 1, columns);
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
    u64 budget = kShapeSampleTests;
    for (u32 line_no = 1; std::getline(lines, line); ++line_no) {
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key, a, b;
        if (!(words >> key))
            continue;
        if (key == "glyph-grid" || key == "glyph" || key == "gradient" || key == "radial" || key == "polygon" ||
            key == "outline" || key == "circle" || key == "ring" || key == "line") {
            std::vector<std::string> all{key};
            for (std::string word; words >> word;)
                all.push_back(word);
            if (!(key == "glyph-grid" ? ptex_glyph_grid(source, line_no, all, out)
                  : key == "glyph"    ? ptex_single_glyph(source, line_no, all, out)
                                      : ptex_shape_line(source, line_no, all, out, &budget)))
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
            std::fprintf(
                stderr,
                "pkg: %s(%u): expected size <w> <h>, fill <RRGGBBAA>, cells <c> <r> (at most 16), glyph-grid, glyph or a shape\n",
                source.c_str(), line_no);
            return false;
        }
    }
    return true;
}

} // namespace tarnel::pkg
