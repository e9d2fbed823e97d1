/*
 * Text goes through two parallel layout loops, draw_block in whole font pixels and draw in scaled
 * floats, and draw_plain and draw_utf8 only pack their arguments into a TextBlock for draw_block.
 * Each loop resolves the font, measures only what the alignment needs, gets a start point from
 * line_origin and walks the units with a pen x, a baseline y and the previous code p for kerning.
 * Glyphs that fit are placed by GlyphPlacer and leave through the virtual draw_glyph. The
 * measuring methods share fr_measure_unit, which must stay in step with the pen rules of the draw
 * loops.
 */
#include "Engine/Render2D/r2d_FontRenderer.h"

#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/r2d_Render2D.h"

#include <cmath>

namespace tarnel::r2d {

namespace {

// The colour of the glyph at index i: the first range holding i, else the text's colour. The
// integer draw keeps the text's alpha, the scaled draw multiplies the two.
u32 ranged_glyph_color(const TextBlock& b, u32 i, bool multiply_alpha)
{
    // Ranges may overlap and the earlier one wins: with 2..5 and 4..8, index 4 takes the colour of
    // the first range. The index counts every unit of the text, spaces and breaks included.
    for (u32 r = 0; r < b.range_count; ++r) {
        const ColorRange& range = b.ranges[r];
        if (range.first <= i && i <= range.last) {
            // The top byte comes from the text and the rest from the range: range 0xFF00FF00 in
            // text colour 0x80FFFFFF gives 0x8000FF00.
            if (!multiply_alpha)
                return (range.color & 0x00FFFFFFu) | (b.color & 0xFF000000u);
            Color c(range.color);
            c.set_alpha(c.a() * Color(b.color).a());
            return c.to_rgba32();
        }
    }
    return b.color;
}

inline u32 glyph_color(const TextBlock& b, u32 i, bool multiply_alpha)
{
    // Text without ranges is settled here, so the search per glyph is paid only by blocks that
    // have some.
    return b.range_count == 0 ? b.color : ranged_glyph_color(b, i, multiply_alpha);
}

// Transforms of a block's glyphs: T(pos) R(angle) S(scale) T(d) for the integer draw (scale_first
// false), T(pos) R(angle) T(d) S(scale) for the scaled draw. The angle's sine and cosine are taken
// once a block.
struct GlyphPlacer {
    Vector2 pos;
    Vector2 scale;
    f32 c = 1.0f;
    f32 s = 0.0f;
    bool scale_first = false;

    // An angle of exactly zero takes 1 and 0 without calling cos and sin, so unrotated text gets
    // an exact matrix.
    GlyphPlacer(Vector2 p, f32 angle, Vector2 k, bool first)
        : pos(p), scale(k), c(angle != 0.0f ? std::cos(angle) : 1.0f), s(angle != 0.0f ? std::sin(angle) : 0.0f),
          scale_first(first)
    {}

    Matrix3 at(Vector2 d) const
    {
        // The rotation and scale terms are the same for both orders; only the translation differs.
        // With scale 2, no rotation and d.x = 10, the glyph lands 20 from pos.x when scale_first
        // is false, and 10 when it is true because the caller has already scaled d.
        Matrix3 m;
        m.m[0] = c * scale.x;
        m.m[1] = -s * scale.y;
        m.m[3] = s * scale.x;
        m.m[4] = c * scale.y;
        const Vector2 t = scale_first ? d : Vector2(d.x * scale.x, d.y * scale.y);
        m.m[2] = pos.x + c * t.x - s * t.y;
        m.m[5] = pos.y + s * t.x + c * t.y;
        return m;
    }
};

// One unit of a measured line other than a break: a space resets the kerning chain and takes its
// glyph's advance or half the line height; a unit with a glyph kerns against the previous one.
// False for a unit without a glyph, which changes nothing.
bool fr_measure_unit(const Font* f, u16 u, u16* p, i32* w)
{
    // Code 0 stands for "no previous glyph", which is also how each measure and draw starts its
    // chain.
    if (u == 32) {
        *p = 0;
        const Glyph* space = f->find_glyph(32);
        *w += space != nullptr ? i32(space->_advance) : f->line_height() / 2;
        return true;
    }
    const Glyph* g = f->find_glyph(u);
    // p keeps its value here, so the glyphs on either side of a skipped unit kern against each
    // other.
    if (g == nullptr)
        return false;
    *w += f->kerning(*p, u) + i32(g->_advance);
    *p = u;
    return true;
}

i32 fr_min(i32 a, i32 b)
{
    return a < b ? a : b;
}
f32 fr_minf(f32 a, f32 b)
{
    return a < b ? a : b;
}

} // namespace

Font* FontRenderer::resolve_font(int line) const
{
    Font* f = _font.resolve();
    // The caller passes its own __LINE__, so the report points at the draw method that found the
    // font gone and not at this helper.
    if (f == nullptr)
        core::report_assertion("_font", "", __FILE__, line, false);
    return f;
}

void FontRenderer::draw_glyph(const Glyph& glyph, const Matrix3& transform, u8 layer, u32 color)
{
    // The colour travels in a mutable field of the glyph, which every use of that glyph shares, so
    // it has to be stored right before the draw that reads it.
    glyph._color = color;
    glyph.draw(transform, layer, Render2D::instance());
}

void FontRenderer::draw_plain(Vector2 pos, u8 layer, Vector2 box, const utf16_t* text, u32 color, u32 halign,
                              u32 valign)
{
    draw_block(TextBlock::of(pos, layer, Vector2(1.0f, 1.0f), 0.0f, box, text, color, halign, valign));
}

void FontRenderer::draw_utf8(Vector2 pos, u8 layer, Vector2 scale, f32 angle, Vector2 box, const char* text, u32 color,
                             u32 halign, u32 valign)
{
    if (text == nullptr || text[0] == 0)
        return;
    // The block keeps just a pointer to this stack buffer, which is enough because draw_block
    // finishes with the text before this method returns.
    utf16_t wide[Utf8Units];
    core::utf8_to_utf16(text, Utf8Units, wide);
    draw_block(TextBlock::of(pos, layer, scale, angle, box, wide, color, halign, valign));
}

i32 FontRenderer::line_width(const utf16_t* text) const
{
    // Measuring resolves the font directly and not through resolve_font, so a lost font gives 0
    // without a report.
    const Font* f = _font.resolve();
    if (text == nullptr || f == nullptr)
        return 0;
    i32 w = 0;
    u16 p = 0;
    for (; *text != 0 && *text != 10; ++text)
        fr_measure_unit(f, *text, &p, &w);
    return w;
}

i32 FontRenderer::text_width(const utf16_t* text) const
{
    const Font* f = _font.resolve();
    if (text == nullptr || f == nullptr)
        return 0;
    i32 w = 0, widest = 0;
    u16 p = 0;
    for (; *text != 0; ++text) {
        const u16 u = *text;
        if (u == 10) {
            // p is left alone, as in the draw loops, so the first glyph of a line may kern against
            // the last glyph of the line before.
            w = 0;
            continue;
        }
        // The maximum is taken after every unit and not at the line's end, so a later negative
        // kerning cannot shrink the result, and trailing spaces count.
        if (fr_measure_unit(f, u, &p, &w))
            widest = w > widest ? w : widest;
    }
    return widest;
}

i32 FontRenderer::text_height(const utf16_t* text) const
{
    const Font* f = _font.resolve();
    if (text == nullptr || f == nullptr)
        return 0;
    // Counting starts at one, so an empty text is one line high and a text ending in a break has
    // an empty last line: "a\nb\n" counts 3.
    i32 lines = 1;
    for (; *text != 0; ++text)
        lines += *text == 10 ? 1 : 0;
    return f->line_height() * lines;
}

Vector2 FontRenderer::line_origin(Vector2 pos, Vector2 box, Vector2 line, f32 v_offset, u32 halign, u32 valign)
{
    Vector2 o;
    o.x = halign == 1 ? pos.x + box.x - line.x : halign == 2 ? pos.x + (box.x - line.x) * 0.5f : pos.x;
    o.y = valign == 1   ? pos.y + v_offset + box.y - line.y
          : valign == 2 ? pos.y + v_offset + (box.y - line.y) * 0.5f
                        : pos.y + v_offset;
    return o;
}

void FontRenderer::draw_block(TextBlock b)
{
    const Font* f = resolve_font(__LINE__);
    if (f == nullptr || b.text == nullptr)
        return;
    const i32 A = f->ascent(), D = f->descent(), G = i32(f->line_gap());
    const i32 L = i32(f32(A) + f32(D) + f32(G));
    // A line's width places it only when it is not aligned at the start, the text's height only
    // when it is not at the top: otherwise neither is measured.
    const bool h_measured = b.halign != alignStart;
    const i32 T = b.valign != alignStart ? text_height(b.text) : 0;
    // The box is cut to whole pixels first, so that alignment and the fit test below use the same
    // integers.
    const i32 Bw = i32(b.box.x), Bh = i32(b.box.y);
    const Vector2 box{f32(Bw), f32(Bh)};
    // The width is capped at the box: a line of 300 in a box of 200 aligns as 200 and starts at
    // pos.x, where the full width would start it 100 to the left. The height is capped for the
    // same reason.
    Vector2 line(h_measured ? f32(fr_min(line_width(b.text), Bw)) : 0.0f, f32(fr_min(T, Bh)));
    Vector2 o = line_origin(b.pos, box, line, f32(A), b.halign, b.valign);
    i32 x = i32(o.x), y = i32(o.y);
    u16 p = 0;
    const Glyph* space = f->find_glyph(32);
    const GlyphPlacer place(b.pos, b.angle, b.scale, false);
    for (u32 i = 0; b.text[i] != 0; ++i) {
        const u16 u = b.text[i];
        if (u == 10) {
            // Only the line after the break is measured, from the unit behind it. The o.y computed
            // again equals the first one, since neither height changed; the pen moves down through
            // y alone.
            line.x = h_measured ? f32(fr_min(line_width(b.text + i + 1), Bw)) : 0.0f;
            o = line_origin(b.pos, box, line, f32(A), b.halign, b.valign);
            x = i32(o.x);
            y += L;
            continue;
        }
        if (u == 32) {
            p = 0;
            x += space != nullptr ? i32(space->_advance) : L / 2;
            continue;
        }
        const Glyph* g = f->find_glyph(u);
        if (g == nullptr)
            continue;
        const i32 k = f->kerning(p, u);
        p = u;
        // The pen before kerning is kept for the clamp at the end of the step.
        const i32 x0 = x;
        x += k;
        const i32 advance = i32(g->_advance);
        // The fit is tested in unscaled, unrotated font pixels, so here the box limits the layout
        // and not the size seen on the screen.
        if (f32(x + advance) <= o.x + f32(Bw) && f32(y + D + G) <= o.y + f32(Bh)) {
            // The offset is taken relative to pos because the placer scales and rotates about that
            // point: pen 130, pos.x 100 and glyph offset 2 give 32.
            const Vector2 d(f32(x) - b.pos.x + f32(g->_offset_x), f32(y) - b.pos.y + f32(g->_offset_y));
            draw_glyph(*g, place.at(d), b.layer, glyph_color(b, i, false));
        }
        // With x0 = 100, a kerning of -12 and an advance of 8, the sum is 96 and the pen stays at
        // 100.
        x = x + advance > x0 ? x + advance : x0;
    }
}

void FontRenderer::draw(TextBlock b)
{
    const Font* f = resolve_font(__LINE__);
    if (f == nullptr || b.text == nullptr)
        return;
    const f32 sx = b.scale.x, sy = b.scale.y;
    const f32 A = f32(f->ascent()), D = f32(f->descent()), G = f32(f->line_gap());
    const f32 a = sy * A;
    const f32 L = sy * A + sy * D + sy * G;
    // Measured only where the alignment reads them, as in draw_block.
    const bool h_measured = b.halign != alignStart;
    const f32 T = b.valign != alignStart ? sy * f32(text_height(b.text)) : 0.0f;
    Vector2 line(h_measured ? fr_minf(sx * f32(line_width(b.text)), b.box.x) : 0.0f, fr_minf(T, b.box.y));
    Vector2 o = line_origin(b.pos, b.box, line, a, b.halign, b.valign);
    f32 x = o.x, y = o.y;
    u16 p = 0;
    const Glyph* space = f->find_glyph(32);
    // Halved as an integer before scaling, exactly as fr_measure_unit does it, so measured and
    // drawn spaces agree: a line height of 21 gives 10 times sx.
    const i32 half_line = f->line_height() / 2;
    // The pen and the offsets below already contain the scale, so the placer must not apply it to
    // the translation again.
    const GlyphPlacer place(b.pos, b.angle, b.scale, true);
    for (u32 i = 0; b.text[i] != 0; ++i) {
        const u16 u = b.text[i];
        if (u == 10) {
            line.x = h_measured ? fr_minf(sx * f32(line_width(b.text + i + 1)), b.box.x) : 0.0f;
            o = line_origin(b.pos, b.box, line, a, b.halign, b.valign);
            x = o.x;
            y += L;
            continue;
        }
        if (u == 32) {
            p = 0;
            x += sx * f32(space != nullptr ? i32(space->_advance) : half_line);
            continue;
        }
        const Glyph* g = f->find_glyph(u);
        if (g == nullptr)
            continue;
        const f32 k = sx * f32(f->kerning(p, u));
        p = u;
        const f32 x0 = x;
        x += k;
        const f32 advance = sx * f32(g->_advance);
        if (x + advance <= o.x + b.box.x && y <= o.y + b.box.y) {
            const Vector2 d(x - b.pos.x + sx * f32(g->_offset_x), y - b.pos.y + sy * f32(g->_offset_y));
            draw_glyph(*g, place.at(d), b.layer, glyph_color(b, i, true));
        }
        // The pen drops to a whole pixel after every glyph: 10 plus 7.6 goes on at 17. The next
        // line catches a drop behind the start: from 10.5 with an advance of 0.3, truncation gives
        // 10 and the pen stays at 10.5.
        x = std::trunc(x + advance);
        x = x > x0 ? x : x0;
    }
}

} // namespace tarnel::r2d
