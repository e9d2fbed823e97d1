// Record writer of the class "Font2": bakes the fonts of a list from TrueType files.
//
// Source: a text file ("<list>.font"), one item a line ('#' starts a comment):
//   page <width> <height>     page size in texels (512 512 when not given)
//   kerning <first>-<last>    code points whose pairs are kerned (32-126 when not given; at most
//                             1024 of them)
//   font <style> <ttf file> <pixel height> <first>-<last> [<first>-<last> ...]
//                             one font "<list>.<style>" with the code points of its ranges
// Every glyph is rendered at the pixel height into an RGBA image (RGB 255, alpha the coverage)
// and all glyphs of the list are packed into shared pages, one texel apart. The pages become
// Texture3 records "<list>.font:<page>", written in front of the Font2 record so that they are
// loaded when the list looks them up. Glyph offsets are the corners of stb_truetype's bitmap box
// (from the pen, y down from the baseline); advances and kerning are rounded to whole pixels;
// the fonts' ascent, descent and line gap are the scaled vertical metrics rounded; the second
// and third metric words hold the pixel height.
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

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

// The widest kerning range a list may give (every pair of it is looked up).
constexpr u32 MaxKerningCodes = 1024;

struct CodeRange {
    u32 first = 0;
    u32 last = 0;
};

struct FontLine {
    std::string style;
    std::string ttf;
    u32 pixel_height = 0;
    std::vector<CodeRange> ranges;
};

struct BakedGlyph {
    r2d::GlyphSource record;
    std::unique_ptr<img::Image32> image; // null for a glyph without pixels
    u32 packed = 0xFFFFFFFFu;            // index into the packing
};

struct BakedFont {
    std::string full_name;
    r2d::FontSource record;
    std::vector<BakedGlyph> glyphs;
    std::vector<r2d::GlyphSource> glyph_records;
    std::vector<r2d::KernSource> kerns;
};

bool fontw_range(const std::string& word, CodeRange* out)
{
    const size_t dash = word.find('-');
    char* end = nullptr;
    const unsigned long first = std::strtoul(word.c_str(), &end, 0);
    if (end == word.c_str())
        return false;
    unsigned long last = first;
    if (dash != std::string::npos) {
        if (end != word.c_str() + dash)
            return false;
        const char* second = word.c_str() + dash + 1;
        last = std::strtoul(second, &end, 0);
        if (end == second)
            return false;
    }
    if (*end != 0 || first > last || last > 0xFFFF)
        return false;
    *out = CodeRange{u32(first), u32(last)};
    return true;
}

bool fontw_bake(const std::string& list, const FontLine& line, const CodeRange& kerning, BakedFont* out)
{
    std::vector<u8> ttf;
    if (!read_file(line.ttf, &ttf))
        return false;
    stbtt_fontinfo info;
    const int offset = stbtt_GetFontOffsetForIndex(ttf.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, ttf.data(), offset)) {
        std::fprintf(stderr, "pkg: \"%s\" is not a TrueType font\n", line.ttf.c_str());
        return false;
    }
    const f32 scale = stbtt_ScaleForPixelHeight(&info, f32(line.pixel_height));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    out->full_name = list + "." + line.style;
    out->record.info[1] = line.pixel_height;
    out->record.info[2] = line.pixel_height;
    out->record.ascent = i32(std::lround(f32(ascent) * scale));
    out->record.descent = i32(std::lround(f32(-descent) * scale));
    out->record.line_gap = u32(std::lround(f32(gap) * scale));
    std::vector<u32> codes;
    for (const CodeRange& r : line.ranges)
        for (u32 c = r.first; c <= r.last; ++c)
            if (stbtt_FindGlyphIndex(&info, int(c)) != 0 || c == 32)
                codes.push_back(c);
    // Overlapping ranges name a code point once: its glyph is baked once and kerned once.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (u32 c : codes) {
        BakedGlyph g;
        g.record.code = u16(c);
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, int(c), &advance, &lsb);
        g.record.advance = u32(std::lround(f32(advance) * scale));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&info, int(c), scale, scale, &x0, &y0, &x1, &y1);
        g.record.offset_x = x0;
        g.record.offset_y = y0;
        const int w = x1 - x0, h = y1 - y0;
        if (w > 0 && h > 0) {
            std::vector<u8> coverage(size_t(w) * size_t(h));
            stbtt_MakeCodepointBitmap(&info, coverage.data(), w, h, w, scale, scale, int(c));
            g.image = std::make_unique<img::Image32>();
            if (!g.image->allocate(u32(w), u32(h), nullptr))
                return false;
            for (size_t i = 0; i < coverage.size(); ++i) {
                u8* px = g.image->pixels + i * 4;
                px[0] = px[1] = px[2] = 255;
                px[3] = coverage[i];
            }
        }
        out->glyphs.push_back(std::move(g));
    }
    for (u32 a : codes) {
        if (a < kerning.first || a > kerning.last)
            continue;
        for (u32 b : codes) {
            if (b < kerning.first || b > kerning.last)
                continue;
            const long k = std::lround(f32(stbtt_GetCodepointKernAdvance(&info, int(a), int(b))) * scale);
            if (k != 0)
                out->kerns.push_back(r2d::KernSource{u16(a), u16(b), i32(k)});
        }
    }
    return true;
}

struct FontBake {
    u32 page_width = 512;
    u32 page_height = 512;
    std::vector<BakedFont> fonts;
    std::vector<rhi::AtlasImageSource> images;
    Array<rhi::AtlasPlacement> placements;
    u32 page_count = 0;
};

bool fontw_read(const std::string& list, const std::string& source, FontBake* bake)
{
    std::string text;
    if (!read_file(source, &text))
        return false;
    const std::string base = folder_of(source);
    std::istringstream f(text);
    std::string line_text;
    std::vector<FontLine> lines;
    CodeRange kerning{32, 126};
    for (u32 line_no = 1; std::getline(f, line_text); ++line_no) {
        const std::vector<std::string> w = line_words(line_text);
        if (w.empty())
            continue;
        bool ok = false;
        if (w[0] == "page" && w.size() == 3) {
            bake->page_width = u32(std::strtoul(w[1].c_str(), nullptr, 10));
            bake->page_height = u32(std::strtoul(w[2].c_str(), nullptr, 10));
            ok = bake->page_width > 0 && bake->page_height > 0 && bake->page_width <= 8192 && bake->page_height <= 8192;
        } else if (w[0] == "kerning" && w.size() == 2) {
            // Every pair of the range is looked up and may be kept: a wider range than this
            // would cost time and memory out of all proportion to the line.
            ok = fontw_range(w[1], &kerning) && kerning.last - kerning.first < MaxKerningCodes;
        } else if (w[0] == "font" && w.size() >= 5) {
            FontLine fl;
            fl.style = w[1];
            fl.ttf = source_path(base, w[2]);
            fl.pixel_height = u32(std::strtoul(w[3].c_str(), nullptr, 10));
            ok = fl.pixel_height > 0 && fl.pixel_height <= 512 && fl.style.find('.') == std::string::npos;
            for (size_t i = 4; ok && i < w.size(); ++i) {
                CodeRange r;
                ok = fontw_range(w[i], &r);
                fl.ranges.push_back(r);
            }
            for (const FontLine& other : lines)
                if (ok && other.style == fl.style) {
                    std::fprintf(stderr, "pkg: %s(%u): font style \"%s\" is given twice, refusing the list\n",
                                 source.c_str(), line_no, fl.style.c_str());
                    return false;
                }
            lines.push_back(std::move(fl));
        }
        if (!ok) {
            std::fprintf(stderr,
                         "pkg: %s(%u): expected page <w> <h>, kerning <first>-<last> (at most %u code points) or "
                         "font <style> <ttf> <pixel height> <first>-<last>...\n",
                         source.c_str(), line_no, MaxKerningCodes);
            return false;
        }
    }
    if (lines.empty()) {
        std::fprintf(stderr, "pkg: \"%s\" lists no font\n", source.c_str());
        return false;
    }
    if (list.size() > r2d::MaxListName || list.find('.') != std::string::npos) {
        std::fprintf(stderr, "pkg: font list name \"%s\" has a '.' or more than %u characters\n", list.c_str(),
                     r2d::MaxListName);
        return false;
    }
    bake->fonts.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (!fontw_bake(list, lines[i], kerning, &bake->fonts[i]))
            return false;
    for (BakedFont& font : bake->fonts)
        for (BakedGlyph& g : font.glyphs)
            if (g.image) {
                g.packed = u32(bake->images.size());
                bake->images.push_back(rhi::AtlasImageSource{font.full_name.c_str(), g.image.get()});
            }
    if (!rhi::pack_atlas(bake->images.data(), u32(bake->images.size()), bake->page_width, bake->page_height,
                         &bake->placements, &bake->page_count)) {
        std::fprintf(stderr, "pkg: \"%s\": the glyphs do not pack into %ux%u pages\n", source.c_str(), bake->page_width,
                     bake->page_height);
        return false;
    }
    if (bake->page_count == 0)
        bake->page_count = 1;
    return true;
}

} // namespace

bool build_font2(const std::string& list, const std::string& source, std::vector<u8>* payload,
                 std::vector<std::vector<u8>>* pages)
{
    FontBake bake;
    if (!fontw_read(list, source, &bake))
        return false;
    // Name table: the pages first, then the fonts.
    std::vector<std::string> names;
    for (u32 p = 0; p < bake.page_count; ++p)
        names.push_back(list + ".font:" + std::to_string(p));
    for (const BakedFont& font : bake.fonts)
        names.push_back(font.full_name);
    std::vector<const char*> name_texts;
    for (const std::string& n : names)
        name_texts.push_back(n.c_str());
    std::vector<r2d::FontSource> records;
    std::map<std::string, u32> seen;
    for (size_t i = 0; i < bake.fonts.size(); ++i) {
        BakedFont& font = bake.fonts[i];
        if (!seen.emplace(font.full_name, u32(i)).second) {
            std::fprintf(stderr, "pkg: \"%s\" lists font \"%s\" twice\n", source.c_str(), font.full_name.c_str());
            return false;
        }
        for (BakedGlyph& g : font.glyphs) {
            if (g.image) {
                const rhi::AtlasPlacement& at = bake.placements[g.packed];
                g.record.page = at.page;
                g.record.u0 = f32(at.x) / f32(bake.page_width);
                g.record.v0 = f32(at.y) / f32(bake.page_height);
                g.record.u1 = f32(at.x + g.image->width) / f32(bake.page_width);
                g.record.v1 = f32(at.y + g.image->height) / f32(bake.page_height);
            }
            font.glyph_records.push_back(g.record);
        }
        font.record.name = bake.page_count + u32(i);
        font.record.glyphs = font.glyph_records.data();
        font.record.glyph_count = u32(font.glyph_records.size());
        font.record.kerns = font.kerns.data();
        font.record.kern_count = u32(font.kerns.size());
        records.push_back(font.record);
    }
    io::MemOutputStream out;
    if (!r2d::write_font2_payload(name_texts.data(), u32(name_texts.size()), records.data(), u32(records.size()), &out))
        return false;
    payload->assign(out.data(), out.data() + out.size());
    pages->clear();
    for (u32 p = 0; p < bake.page_count; ++p) {
        img::Image32 page;
        if (!rhi::compose_atlas_page(bake.images.data(), u32(bake.images.size()), bake.placements.data(), p,
                                     bake.page_width, bake.page_height, &page))
            return false;
        const img::Image32* faces[1] = {&page};
        io::MemOutputStream page_out;
        if (!rhi::write_texture3_from_images(faces, 1, 1, false, &page_out))
            return false;
        pages->emplace_back(page_out.data(), page_out.data() + page_out.size());
    }
    return true;
}

} // namespace tarnel::pkg
