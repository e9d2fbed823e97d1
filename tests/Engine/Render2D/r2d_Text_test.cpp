// Colour markup and the 2D renderer's text calls: markup parsing, tag names, print's fitting
// (height only or the whole box, never enlarging), rotation, localisation bounds and frames.
#include "FontTestSupport.h"

#include <cmath>

namespace tarnel::test {
namespace {

std::u16string wide(const char* s)
{
    return std::u16string(s, s + std::strlen(s));
}

class MarkupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        r2d::clear_markup_tags();
        r2d::add_markup_tag("red", 1, 0, 0, 1);
    }
    void TearDown() override { r2d::clear_markup_tags(); }
    std::u16string parse(const char16_t* src, u32 capacity = 128)
    {
        std::vector<char16_t> out(capacity + 1, u'#');
        r2d::parse_markup(src, out.data(), capacity, &ranges);
        return std::u16string(out.data());
    }
    Array<r2d::ColorRange> ranges;
};

TEST_F(MarkupTest, tags_colour_ranges_of_the_text_without_markup)
{
    struct Case {
        const char16_t* src;
        const char16_t* text;
        i32 first, last; // -1: no range
    } cases[] = {
        {u"a<red>bc</>d", u"abcd", 1, 2}, {u"a<red></>b", u"ab", -1, -1}, {u"a<blue>b</>", u"a<blue>b</>", -1, -1},
        {u"x < y", u"x < y", -1, -1},     {u"a<b", u"a<b", -1, -1},       {u"<red>ab", u"ab", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src, c.src + std::char_traits<char16_t>::length(c.src)).size());
        EXPECT_EQ(parse(c.src), std::u16string(c.text));
        if (c.first < 0) {
            EXPECT_EQ(ranges.count(), 0u);
        } else {
            ASSERT_EQ(ranges.count(), 1u);
            EXPECT_EQ(ranges[0].first, u32(c.first));
            EXPECT_EQ(ranges[0].last, u32(c.last));
            EXPECT_EQ(ranges[0].color, 0xFF0000FFu);
        }
    }
}

TEST_F(MarkupTest, a_closing_sequence_at_the_end_never_reads_past_the_terminator)
{
    // Behind the terminator lies more markup that must not be read.
    const char16_t src[] = u"a<red>b</\0<red>zz";
    EXPECT_EQ(parse(src), u"ab");
    ASSERT_EQ(ranges.count(), 1u);
    EXPECT_EQ(ranges[0].first, 1u);
    EXPECT_EQ(ranges[0].last, 1u);
}

TEST_F(MarkupTest, names_are_kept_to_59_units_and_a_60_unit_name_matches_nothing)
{
    r2d::add_markup_tag(std::string(70, 'g').c_str(), 0, 1, 0, 1);
    const std::u16string tag59 = u"<" + wide(std::string(59, 'g').c_str()) + u">x</>";
    EXPECT_EQ(parse(tag59.c_str()), u"x");
    ASSERT_EQ(ranges.count(), 1u);
    EXPECT_EQ(ranges[0].color, 0xFF00FF00u);
    const std::u16string tag60 = u"<" + wide(std::string(60, 'g').c_str()) + u">x";
    EXPECT_EQ(parse(tag60.c_str()), tag60);
    EXPECT_EQ(ranges.count(), 0u);
    // An unknown tag stays visible; so do the units of a cut output.
    EXPECT_EQ(parse(u"<green>x"), u"<green>x");
    EXPECT_EQ(parse(u"<red>abcdef", 4), u"abc");
}

class TextTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        FontSpec f;
        f.name = "t.normal";
        f.glyphs = {glyph('A', 10, 1, -8), glyph('V', 9, 0, -8), glyph('B', 7, 0, -8)};
        f.kerns = {{'A', 'V', -3}, {'V', 'A', -2}};
        load_list("t", {f});
        font = r2d::FontList::find_font("t");
        ASSERT_TRUE(font.is_valid());
        r2d().use_font_renderer(std::make_unique<RecordingFontRenderer>(&glyphs));
        r2d::clear_markup_tags();
        r2d::add_markup_tag("red", 1, 0, 0, 1);
    }
    void TearDown() override
    {
        r2d::clear_markup_tags();
        r2d().use_font_renderer(std::make_unique<r2d::FontRenderer>());
        FontTest::TearDown();
    }
    r2d::TextStyle style(f32 w, f32 h, u32 halign = 0, u32 valign = 0, u8 flags = 0)
    {
        r2d::TextStyle s;
        s.font = font;
        s.position = Vector2(10, 20);
        s.box = Vector2(w, h);
        s.halign = halign;
        s.valign = valign;
        s.flags = flags;
        return s;
    }
    r2d::Font_ref font;
    std::vector<DrawnGlyph> glyphs;
};

TEST_F(TextTest, text_size_measures_with_the_font)
{
    const Vector2 size = r2d().text_size(font, "AVAV\nB");
    EXPECT_FLOAT_EQ(size.x, 30);
    EXPECT_FLOAT_EQ(size.y, 22);
    // A text of 2048 bytes or more is reported and cut to the 1023 units of the conversion.
    EXPECT_FLOAT_EQ(r2d().text_size(font, std::string(3000, 'A').c_str()).x, 1023 * 10);
    EXPECT_TRUE(asserts.saw("strlen(text) < CharBufferSize"));
}

TEST_F(TextTest, print_fits_the_box_or_its_height_and_never_enlarges)
{
    r2d().begin();
    // "AVAV" is 30 x 11; the box is 20 wide and high enough.
    r2d().print(style(20, 50, 0, 0, r2d::textFitHeightOnly), "AVAV");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FLOAT_EQ(glyphs[0].m.m[0], 1.0f); // overflows horizontally, unscaled
    glyphs.clear();
    r2d().print(style(20, 50), "AVAV");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FLOAT_EQ(glyphs[0].m.m[0], 20.0f / 30.0f);
    glyphs.clear();
    // A large box: scale 1, centred by the alignments.
    r2d().print(style(500, 500, 2, 2), "AVAV");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FLOAT_EQ(glyphs[0].m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(glyphs[0].x(), 10 + (500 - 30) * 0.5f + 1);
    // Height only with centring: x grows by half the room left, unscaled.
    glyphs.clear();
    r2d().print(style(100, 50, 2, 0, r2d::textFitHeightOnly), "AVAV");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FLOAT_EQ(glyphs[0].x(), 10 + 35 + 1);
    r2d().end(rhi::InvalidHandle, {});
}

TEST_F(TextTest, print_turns_by_the_style_angle_and_colours_its_markup)
{
    r2d().begin();
    r2d::TextStyle s = style(500, 500);
    s.angle = 90;
    r2d().print(s, "A<red>B</>%s", "A");
    r2d().end(rhi::InvalidHandle, {});
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[0].m.m[0], 0.0f, 1e-5f);
    EXPECT_NEAR(glyphs[0].m.m[3], 1.0f, 1e-5f);
    EXPECT_EQ(glyphs[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(glyphs[1].color, 0xFF0000FFu);
    EXPECT_EQ(glyphs[2].color, 0xFFFFFFFFu);
}

TEST_F(TextTest, long_texts_are_bounded_by_the_buffers_and_nothing_draws_outside_a_frame)
{
    r2d().print(style(500, 500), "AVAV");
    const std::u16string many(700, u'B');
    r2d().draw_text_scaled(font, 0, 0, 1, 1, 1, 0, nullptr, 0xFFFFFFFFu, 0, 0, many.c_str());
    EXPECT_TRUE(glyphs.empty());
    r2d().begin();
    r2d().print_wide(style(100000, 500), many.c_str());
    EXPECT_EQ(glyphs.size(), 511u);
    glyphs.clear();
    r2d().draw_text_scaled(font, 0, 0, 1, 1, 1, 0, nullptr, 0xFFFFFFFFu, 0, 0, many.c_str());
    EXPECT_EQ(glyphs.size(), 255u);
    r2d().end(rhi::InvalidHandle, {});
}

} // namespace
} // namespace tarnel::test
