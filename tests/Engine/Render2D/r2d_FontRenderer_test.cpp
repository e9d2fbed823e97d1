// The font renderer: measures (spaces, kerning chains, widest line, height), and the placement of
// glyphs through a recording renderer: alignment, line breaks, clipping at the box, negative
// kerning, colour ranges, scale, a turned block, and a font that went away.
#include "FontTestSupport.h"

#include <cmath>
#include <vector>

namespace tarnel::test {
namespace {

using r2d::TextBlock;

// Line height 8 + 2 + 1 = 11. A 10, V 9, B 7 pixels; (A, V) kerns -3, (V, A) -2, (B, B) -20.
FontSpec pen_font(const char* name, bool with_space)
{
    FontSpec f;
    f.name = name;
    f.glyphs = {glyph('A', 10, 1, -8), glyph('V', 9, 0, -8), glyph('B', 7, 0, -8)};
    if (with_space)
        f.glyphs.push_back(glyph(' ', 4, 0, 0, 0, 0));
    f.kerns = {{'A', 'V', -3}, {'V', 'A', -2}, {'B', 'B', -20}};
    return f;
}

class FontRendererTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        load_list("t", {pen_font("t.normal", true), pen_font("t.nospace", false)});
        with_space = r2d::FontList::find_font("t");
        without_space = r2d::FontList::find_font("t.nospace");
        ASSERT_TRUE(with_space.is_valid());
        ASSERT_TRUE(without_space.is_valid());
    }
    TextBlock block(const char16_t* text, f32 w = 200, f32 h = 100, u32 halign = 0, u32 valign = 0)
    {
        TextBlock b;
        b.pos = Vector2(20, 30);
        b.box = Vector2(w, h);
        b.text = text;
        b.halign = halign;
        b.valign = valign;
        b.color = 0x80FFFFFFu;
        return b;
    }
    std::vector<f32> xs() const
    {
        std::vector<f32> out;
        for (const DrawnGlyph& g : drawn_glyphs)
            out.push_back(g.x());
        return out;
    }

    r2d::Font_ref with_space, without_space;
    std::vector<DrawnGlyph> drawn_glyphs;
};

TEST_F(FontRendererTest, measures_follow_spaces_kerning_and_lines)
{
    r2d::FontRenderer fr(with_space);
    r2d::FontRenderer bare(without_space);
    struct Case {
        const char16_t* text;
        i32 width, height, line;
    } cases[] = {
        {u"", 0, 11, 0},
        {u"AV", 10 + 9 - 3, 11, 16},
        {u"A V", 10 + 4 + 9, 11, 23},            // the space resets the kerning chain
        {u"A\nV", 10, 22, 10},                   // the break does not: V kerns against A
        {u"AxV", 16, 11, 16},                    // a unit without a glyph is passed over
        {u"A\nAVAV\nB", 10 + 6 + 8 + 6, 33, 10}, // A, then A V A V kerned, then B
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size());
        EXPECT_EQ(fr.text_width(c.text), c.width);
        EXPECT_EQ(fr.text_height(c.text), c.height);
        EXPECT_EQ(fr.line_width(c.text), c.line);
    }
    // Without a space glyph a space is half the line height.
    EXPECT_EQ(bare.text_width(u"A V"), 10 + 5 + 9);
    EXPECT_EQ(fr.text_width(nullptr), 0);
    EXPECT_EQ(fr.line_width(nullptr), 0);
}

TEST_F(FontRendererTest, a_break_keeps_the_kerning_chain_in_the_widest_line)
{
    r2d::FontRenderer fr(with_space);
    // "V" after the break kerns against the "A" before it: 9 - 3.
    EXPECT_EQ(fr.text_width(u"AAAA\nV"), 40);
    EXPECT_EQ(fr.text_width(u"A\nVVVVV"), 9 * 5 - 3);
}

TEST_F(FontRendererTest, alignment_places_lines_in_the_box)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    struct Case {
        u32 halign, valign;
        f32 x, y; // pen of the first glyph, with its offset (1, -8)
    } cases[] = {
        {0, 0, 20 + 1, 30 + 8 - 8}, {1, 0, 20 + 200 - 16 + 1, 30}, {2, 0, 20 + 92 + 1, 30}, {7, 7, 21, 30},
        {0, 1, 21, 30 + 100 - 11},  {0, 2, 21, 30 + 44.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halign * 10 + c.valign);
        drawn_glyphs.clear();
        fr.draw_block(block(u"AV", 200, 100, c.halign, c.valign));
        ASSERT_EQ(drawn_glyphs.size(), 2u);
        EXPECT_FLOAT_EQ(drawn_glyphs[0].x(), std::trunc(c.x));
        EXPECT_FLOAT_EQ(drawn_glyphs[0].y(), std::trunc(c.y));
        // The second glyph kerns: 10 - 3 further, no offset.
        EXPECT_FLOAT_EQ(drawn_glyphs[1].x(), std::trunc(c.x) - 1 + 7);
    }
}

TEST_F(FontRendererTest, valign_bottom_puts_three_lines_at_the_box_bottom)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    fr.draw_block(block(u"A\nB\nV", 200, 100, 0, 1));
    ASSERT_EQ(drawn_glyphs.size(), 3u);
    // First baseline at pos.y + A + box.h - 3H; then one line height each; glyphs sit 8 above.
    const f32 base = 30 + 8 + 100 - 33;
    for (u32 i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(drawn_glyphs[i].y(), base + 11 * f32(i) - 8) << i;
    // Each line starts at the box's left edge again.
    EXPECT_FLOAT_EQ(drawn_glyphs[1].x(), 20);
}

TEST_F(FontRendererTest, glyphs_past_the_box_are_clipped_while_the_pen_goes_on)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    // 10 + 7 fits 20; the next A ends at 27: clipped, and so is the B after it.
    fr.draw_block(block(u"ABAB", 20, 100));
    EXPECT_EQ(drawn_glyphs.size(), 2u);
    // A centred line wider than the box starts at the box's left edge.
    drawn_glyphs.clear();
    fr.draw_block(block(u"ABAB", 20, 100, 2));
    ASSERT_EQ(drawn_glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(drawn_glyphs[0].x(), 21);
    // The second line's bottom (baseline 38 + 11, then D + G) passes the origin's 38 + 10: not drawn.
    drawn_glyphs.clear();
    fr.draw_block(block(u"A\nA", 200, 10));
    EXPECT_EQ(drawn_glyphs.size(), 1u);
}

TEST_F(FontRendererTest, a_negative_kerning_never_moves_the_pen_back)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    fr.draw_block(block(u"BBB"));
    ASSERT_EQ(drawn_glyphs.size(), 3u);
    // (B, B) is -20: the glyph is drawn there, but the pen after it stays where it began.
    EXPECT_FLOAT_EQ(drawn_glyphs[1].x(), 20 + 7 - 20);
    EXPECT_FLOAT_EQ(drawn_glyphs[2].x(), 20 + 7 - 20);
    drawn_glyphs.clear();
    TextBlock b = block(u"BBB");
    fr.draw(b);
    ASSERT_EQ(drawn_glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(drawn_glyphs[2].x(), drawn_glyphs[1].x());
}

TEST_F(FontRendererTest, colour_ranges_pick_the_first_match_and_each_draw_its_alpha)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    const r2d::ColorRange ranges[] = {{1, 2, 0x400000FFu}, {0, 3, 0xFF00FF00u}, {3, 2, 0xFFFF0000u}};
    TextBlock b = block(u"AB\nAV");
    b.ranges = ranges;
    b.range_count = 3;
    fr.draw_block(b);
    ASSERT_EQ(drawn_glyphs.size(), 4u);
    // Indices 0 A, 1 B, 2 break, 3 A, 4 V. The integer draw keeps the text's alpha 0x80.
    EXPECT_EQ(drawn_glyphs[0].color, 0x8000FF00u);
    EXPECT_EQ(drawn_glyphs[1].color, 0x800000FFu);
    EXPECT_EQ(drawn_glyphs[2].color, 0x8000FF00u);
    EXPECT_EQ(drawn_glyphs[3].color, 0x80FFFFFFu); // {3, 2} matches nothing
    drawn_glyphs.clear();
    fr.draw(b);
    ASSERT_EQ(drawn_glyphs.size(), 4u);
    // The scaled draw multiplies the alphas: 0x40 / 255 x 0x80 / 255.
    EXPECT_EQ(drawn_glyphs[1].color, 32u << 24 | 0xFFu);
    EXPECT_EQ(drawn_glyphs[3].color, 0x80FFFFFFu);
}

TEST_F(FontRendererTest, scaled_layouts_multiply_metrics_or_transforms)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    TextBlock b = block(u"AV");
    b.scale = Vector2(2, 2);
    fr.draw_block(b);
    ASSERT_EQ(drawn_glyphs.size(), 2u);
    // Integer layout: the block scales about pos.
    EXPECT_FLOAT_EQ(drawn_glyphs[0].m.m[0], 2);
    EXPECT_FLOAT_EQ(drawn_glyphs[0].x(), 20 + 2 * 1);
    EXPECT_FLOAT_EQ(drawn_glyphs[1].x(), 20 + 2 * 7);
    drawn_glyphs.clear();
    fr.draw(b);
    ASSERT_EQ(drawn_glyphs.size(), 2u);
    // Scaled layout: baseline pos.y + 2A, pen advances 2 x (10 - 3).
    EXPECT_FLOAT_EQ(drawn_glyphs[0].y(), 30 + 16 - 16);
    EXPECT_FLOAT_EQ(drawn_glyphs[1].x(), 20 + 14);
    EXPECT_FLOAT_EQ(drawn_glyphs[1].m.m[4], 2);
}

// A quarter turn about pos: each glyph stands where the unturned layout put it, turned about pos,
// in both layouts, and every glyph of the block carries the same turn.
TEST_F(FontRendererTest, a_turned_block_turns_each_glyph_about_its_position)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    using Draw = void (r2d::FontRenderer::*)(TextBlock);
    for (Draw draw : {Draw(&r2d::FontRenderer::draw_block), Draw(&r2d::FontRenderer::draw)}) {
        drawn_glyphs.clear();
        TextBlock b = block(u"AVB A");
        b.scale = Vector2(2, 3);
        (fr.*draw)(b);
        const std::vector<DrawnGlyph> flat = drawn_glyphs;
        drawn_glyphs.clear();
        b.angle = 1.5707964f;
        (fr.*draw)(b);
        ASSERT_EQ(drawn_glyphs.size(), 4u);
        ASSERT_EQ(flat.size(), 4u);
        const f32 c = std::cos(b.angle), s = std::sin(b.angle);
        for (size_t i = 0; i < flat.size(); ++i) {
            SCOPED_TRACE(i);
            const f32 dx = flat[i].x() - 20, dy = flat[i].y() - 30;
            EXPECT_NEAR(drawn_glyphs[i].x(), 20 + c * dx - s * dy, 1e-3f);
            EXPECT_NEAR(drawn_glyphs[i].y(), 30 + s * dx + c * dy, 1e-3f);
            EXPECT_NEAR(drawn_glyphs[i].m.m[0], c * 2, 1e-6f);
            EXPECT_NEAR(drawn_glyphs[i].m.m[1], -s * 3, 1e-6f);
            EXPECT_NEAR(drawn_glyphs[i].m.m[3], s * 2, 1e-6f);
            EXPECT_NEAR(drawn_glyphs[i].m.m[4], c * 3, 1e-6f);
        }
    }
}

TEST_F(FontRendererTest, a_font_gone_since_it_was_found_draws_nothing)
{
    RecordingFontRenderer fr(&drawn_glyphs, with_space);
    for (const std::string& p : packages)
        rc::cache().unload_package(p.c_str());
    packages.clear();
    asserts.reset();
    fr.draw_block(block(u"AV"));
    fr.draw(block(u"AV"));
    EXPECT_TRUE(drawn_glyphs.empty());
    EXPECT_TRUE(asserts.saw("_font"));
    EXPECT_EQ(fr.text_width(u"AV"), 0);
}

} // namespace
} // namespace tarnel::test
