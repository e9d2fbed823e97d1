// Font lists, fonts and glyphs: records made with the writer, field-by-field glyph reading, the
// glyph and kerning tables, refused records, missing pages, lookups by name and replacement.
#include "FontTestSupport.h"

namespace tarnel::test {
namespace {

using r2d::Font;
using r2d::FontList;

// Three glyphs side by side on one page, at x 0, 8 and 16. Their order matters: tests change
// glyphs[1] to reach B, and cut the list to one entry to keep A. The kerning list has (A, B) twice
// with different amounts, so a lookup shows which of two equal pairs it takes.
FontSpec abc_font(const char* name)
{
    FontSpec f;
    f.name = name;
    f.glyphs = {glyph('A', 10, 1, -8, 8, 8, 0, 0), glyph('B', 7, -2, -6, 6, 6, 8, 0),
                glyph('C', 9, 0, -7, 7, 7, 16, 0)};
    f.kerns = {{'A', 'B', -3}, {'A', 'B', -5}, {'B', 'C', 2}};
    return f;
}

TEST_F(FontTest, glyph_records_are_read_field_by_field_at_odd_offsets)
{
    FontList* fl = load_list("hud", {abc_font("hud.normal")});
    ASSERT_NE(fl, nullptr);
    // A name without a style stands for the list's "normal" font, so "hud" reaches "hud.normal"
    // here and in the tests below.
    const Font* f = FontList::find_font("hud").resolve();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ascent(), 8);
    EXPECT_EQ(f->descent(), 2);
    EXPECT_EQ(f->line_gap(), 1u);
    ASSERT_EQ(f->glyph_count(), 3u);
    // 'C' starts 2 x 34 bytes into the glyphs: none of its words is 4-byte aligned.
    const r2d::Glyph* c = f->find_glyph('C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_offset_x, 0);
    EXPECT_EQ(c->_offset_y, -7);
    EXPECT_EQ(c->_advance, 9u);
    // C's cell starts at pixel 16 of a 64 pixel page, so u is 0.25; its lower edge is 0 + 7, so v
    // is 7 / 64.
    EXPECT_FLOAT_EQ(c->uv0().x, 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(c->uv1().y, 7.0f / 64.0f);
    EXPECT_EQ(c->frame().texture, rhi::Texture_ref::by_name("pg").resolve()->handle());
    // The quad takes its size from the UV extent.
    EXPECT_FLOAT_EQ(rhi::TextureImage::pixel_size(c->frame()).x, 7.0f);
    const r2d::Glyph* b = f->find_glyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->_offset_x, -2);
    EXPECT_EQ(f->find_glyph('D'), nullptr);
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
}

TEST_F(FontTest, kerning_answers_the_first_pair_in_its_order_only)
{
    load_list("hud", {abc_font("hud.normal")});
    const Font* f = FontList::find_font("hud").resolve();
    ASSERT_NE(f, nullptr);
    // (A, B) is listed with -3 and then with -5, and the earlier entry answers. Glyphs go the
    // other way: of two equal codes the later is kept.
    EXPECT_EQ(f->kerning('A', 'B'), -3);
    EXPECT_EQ(f->kerning('B', 'A'), 0);
    EXPECT_EQ(f->kerning('B', 'C'), 2);
    EXPECT_EQ(f->kerning(0, 'A'), 0);
}

TEST_F(FontTest, a_later_glyph_of_the_same_code_wins_and_an_empty_font_finds_nothing)
{
    FontSpec dup = abc_font("ui.normal");
    // A fourth record with A's code again, told apart by its advance of 30 against 10. It takes
    // the first one's place, so the count below stays 3.
    dup.glyphs.push_back(glyph('A', 30));
    FontSpec empty;
    empty.name = "ui.empty";
    load_list("ui", {dup, empty});
    const Font* f = FontList::find_font("ui").resolve();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyph_count(), 3u);
    EXPECT_EQ(f->find_glyph('A')->_advance, 30u);
    const Font* e = FontList::find_font("ui.empty").resolve();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->glyph_count(), 0u);
    EXPECT_EQ(e->find_glyph('A'), nullptr);
    EXPECT_EQ(e->kerning('A', 'B'), 0);
}

TEST_F(FontTest, a_glyph_on_a_missing_page_is_left_out_with_an_error)
{
    FontSpec f = abc_font("hud.normal");
    f.glyphs[1].page = 1; // "gone", not loaded
    // The payload names both pages but only "pg" is loaded with it, so B has a readable page name
    // and no texture. C gets the other failure, a name index outside the table.
    std::string payload = font2_payload({"pg", "gone"}, {f});
    // 'C' names entry 7 of 3: names "pg", "gone", "hud.normal" (32 bytes), F, the font's name, its
    // metrics and G, then two glyphs and the code.
    const u32 no_name = 7;
    // 32 + 4 + 4 + 32 + 68 + 2 = 142 is not a multiple of 4, so the index is written with memcpy
    // and not through a u32 pointer.
    std::memcpy(payload.data() + 32 + 4 + 4 + 32 + 2 * 34 + 2, &no_name, 4);
    ASSERT_TRUE(load("fonts", {"pg"}, {{"hud", payload}}));
    const Font* font = FontList::find_font("hud").resolve();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyph_count(), 1u);
    EXPECT_NE(font->find_glyph('A'), nullptr);
    EXPECT_EQ(font->find_glyph('B'), nullptr);
    EXPECT_TRUE(logged('E', "glyph U0042 of font \"hud.normal\": page texture \"gone\""));
    EXPECT_TRUE(logged('E', "glyph U0043"));
    // The kerning behind the left-out glyphs is still read in place.
    EXPECT_EQ(font->kerning('B', 'C'), 2);
}

TEST_F(FontTest, a_record_of_another_version_is_refused)
{
    // Both ways of refusing pass here, a load that fails or one that goes through without making
    // the list; the next check settles that there is no list.
    EXPECT_FALSE(load("fonts", {"pg"}, {{"hud", font2_payload({"pg"}, {abc_font("hud.normal")})}}, 6) &&
                 list("hud") != nullptr);
    EXPECT_EQ(list("hud"), nullptr);
    EXPECT_TRUE(logged('E', "version mismatch in \"hud\": need 7, got 6; package must be rebuilt"));
}

TEST_F(FontTest, records_whose_counts_pass_their_bytes_are_refused)
{
    const std::string good = font2_payload({"pg"}, {abc_font("hud.normal")});
    // Offsets of the payload: name table (8 + "pg\0\0" + "hud.normal\0\0"), F, then the font.
    const size_t font_at = 8 + 4 + 12 + 4;
    // A font begins with its 4-byte name and 28 bytes of metrics, so the glyph count is at 28 + 4
    // + 28 = 60, the glyphs start at 64 and the kerning count is at 64 + 3 x 34 = 166.
    const size_t g_at = font_at + 4 + 28;
    struct Case {
        const char* what;
        std::string payload;
    };
    std::string huge_g = good;
    const u32 many = 0x10000000u;
    std::memcpy(huge_g.data() + g_at, &many, 4);
    std::string huge_k = good;
    std::memcpy(huge_k.data() + g_at + 4 + 3 * 34, &many, 4);
    std::string huge_f = good;
    std::memcpy(huge_f.data() + font_at - 4, &many, 4);
    std::string huge_t = good;
    std::memcpy(huge_t.data(), &many, 4);
    // The cuts land inside a value or a record, not between two: 104 bytes end 6 bytes into the
    // second glyph, 38 bytes end 6 bytes into the metrics, and 26 bytes end halfway through the
    // font count.
    const Case cases[] = {
        {"cut in the kerning", good.substr(0, good.size() - 3)},
        {"cut in a glyph", good.substr(0, g_at + 4 + 40)},
        {"cut in the metrics", good.substr(0, font_at + 10)},
        {"cut before the fonts", good.substr(0, font_at - 2)},
        {"glyph count past the end", huge_g},
        {"kerning count past the end", huge_k},
        {"font count past the end", huge_f},
        {"name table past the end", huge_t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the log lines of the case before; its errors would otherwise satisfy the check for
        // an error below.
        forget();
        load(c.what, {"pg"}, {{"hud", c.payload}});
        EXPECT_EQ(list("hud"), nullptr);
        // A record is taken whole or not at all: in the kerning cases the glyphs come before the
        // fault, and still no font may be found.
        EXPECT_FALSE(FontList::find_font("hud.normal").is_valid());
        EXPECT_FALSE(RecordingOutput::of_level('E').empty());
        rc::cache().unload_package(c.what);
    }
}

TEST_F(FontTest, find_font_splits_list_and_style_and_warns_about_what_is_missing)
{
    FontSpec normal = abc_font("hud.normal");
    FontSpec eu = abc_font("hud.eu");
    // One glyph instead of three, so the glyph count tells which of the two fonts a name has
    // found.
    eu.glyphs.resize(1);
    load_list("hud", {normal, eu});
    FontSpec dotted;
    dotted.name = ".x.normal";
    load("dot", {}, {{".x", font2_payload({}, {dotted})}});
    struct Case {
        const char* name;
        u32 glyphs; // 0: not found
        char level;
        const char* warning;
    } cases[] = {
        {"hud", 3, 0, nullptr},
        {"hud.eu", 1, 0, nullptr},
        {"hud.ja", 0, 'W', "font-list \"hud\" has no font named \"ja\" (full-name \"hud.ja\")"},
        {"menu.eu", 0, 'W', "font-list \"menu.eu\" not found"},
        {".x", 0, 'W', "font-list \".x\" has no font named \"x\" (full-name \".x\")"},
        {"", 0, 'W', "font-list \"\" not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        const r2d::Font_ref ref = FontList::find_font(c.name);
        if (c.glyphs != 0) {
            ASSERT_TRUE(ref.is_valid());
            EXPECT_EQ(ref.resolve()->glyph_count(), c.glyphs);
        } else {
            EXPECT_FALSE(ref.is_valid());
        }
        if (c.warning != nullptr)
            EXPECT_TRUE(logged(c.level, c.warning));
        else
            EXPECT_TRUE(RecordingOutput::of_level('W').empty());
    }
    // ".x" is taken whole as the list name (found) and as the font's full name (missing).
    EXPECT_NE(list(".x"), nullptr);
}

TEST_F(FontTest, a_list_name_of_64_characters_is_refused)
{
    const std::string name(64, 'n');
    EXPECT_FALSE(FontList::find_font((name + ".eu").c_str()).is_valid());
    EXPECT_TRUE(logged('W', "longer than 63 characters"));
    // The refusal stands in for the lookup, so the name is not reported a second time as not
    // found.
    EXPECT_EQ(count_logged('W', "not found"), 0u);
}

TEST_F(FontTest, a_replacing_font_or_list_releases_the_earlier_one)
{
    FontSpec first = abc_font("hud.normal");
    FontSpec second = abc_font("hud.normal");
    second.glyphs.resize(1);
    load_list("hud", {first});
    const r2d::Font_ref before = FontList::find_font("hud");
    ASSERT_TRUE(before.is_valid());

    // Two fonts of one name in one record: the later is in the table.
    load_list("hud", {first, second}, "again");
    EXPECT_TRUE(logged('E', "duplicate resource detected"));
    // A ref taken before the replacement goes invalid; it does not move on to the new font of the
    // same name, so a holder has to look the font up again.
    EXPECT_FALSE(before.is_valid());
    const r2d::Font_ref after = FontList::find_font("hud");
    ASSERT_TRUE(after.is_valid());
    EXPECT_EQ(after.resolve()->glyph_count(), 1u);
    EXPECT_EQ(list("hud")->font_count(), 1u);
}

TEST_F(FontTest, dump_lists_glyphs_in_code_order)
{
    FontSpec f;
    f.name = "hud.normal";
    // The codes go in with the higher one first, so the expected text, which has U0041 before
    // U20AC, cannot come from record order.
    f.glyphs = {glyph(8364, 5), glyph(65, 5)};
    load_list("hud", {f});
    forget();
    list("hud")->dump(0);
    // The pieces are joined before the comparison, so it does not depend on how the dump splits
    // its text into log lines.
    std::string all;
    for (const LogLine& l : RecordingOutput::lines())
        all += l.text;
    EXPECT_NE(all.find("hud\n  \"hud.normal\"\n    glyphs (2) :\n      U0041 (65)\n      U20AC (8364)\n"),
              std::string::npos)
        << all;
}

} // namespace
} // namespace tarnel::test
