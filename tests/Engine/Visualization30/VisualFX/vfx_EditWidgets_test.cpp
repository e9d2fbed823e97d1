// The small widgets the panels share, the renderers' rows and the icon glyphs merged into a font
// atlas.
#include "vfx_EditTestSupport.h"

#include "Engine/Visualization30/VisualFX/vfx_EditRenderers.h"
#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace tarnel::test {

// Exercises the shared widgets on plain local variables, without any effect component behind them,
// and merges icon glyphs into separate font atlases. The widget tests wrap their calls in a draw
// function, find each widget by identifier and then compare the stored value with the reported
// changes. The row tests do the same with value structs, whose functions answer a set of flags
// instead of a plain yes or no. The glyph test needs no frames and depends partly on which fonts
// are installed.
class VfxEditWidgetsTest : public ImGuiPanelTest {};

TEST_F(VfxEditWidgetsTest, toggles_invert_on_a_click_and_buttons_report_their_click)
{
    bool labelled = false, compact = true;
    int clicks = 0;
    const Draw draw = [&] {
        bool changed = vfx::widgets::toggle("Show Axes##sa", &labelled);
        // The call stands left of the ||, so this toggle is drawn even in a frame where the first
        // one changed; the other way round it would vanish for that frame.
        changed = vfx::widgets::compact_toggle("##ct", &compact) || changed;
        // The button's click is counted apart and left out of changed, which is why clicking it
        // makes the frame answer false.
        if (vfx::widgets::small_text_button("Apply", 80.0f))
            ++clicks;
        return changed;
    };
    frame(draw);
    ImVec2 a, b, c;
    ASSERT_TRUE(locate(draw, id_of(nullptr, "Show Axes##sa"), a));
    ASSERT_TRUE(locate(draw, id_of(nullptr, "##ct"), b));
    ASSERT_TRUE(locate(draw, id_of(nullptr, "Apply"), c));
    EXPECT_TRUE(click(draw, a));
    EXPECT_TRUE(labelled);
    EXPECT_TRUE(click(draw, b));
    EXPECT_FALSE(compact);
    EXPECT_TRUE(click(draw, a));
    EXPECT_FALSE(labelled);
    EXPECT_FALSE(click(draw, c));
    EXPECT_EQ(clicks, 1);
    // Three toggle clicks give three reports; the lookups and the button add none.
    EXPECT_EQ(changes(), 3);
}

TEST_F(VfxEditWidgetsTest, a_radio_row_stores_the_clicked_value_and_reports_only_a_new_one)
{
    static const char* const labels[3] = {"Low", "Mid", "High"};
    static const int values[3] = {5, 7, 9};
    int target = 7;
    const Draw draw = [&] { return vfx::widgets::radio_row(3, labels, values, &target); };
    frame(draw);
    ImVec2 low, mid;
    ASSERT_TRUE(locate(draw, id_of(nullptr, "Low"), low));
    ASSERT_TRUE(locate(draw, id_of(nullptr, "Mid"), mid));
    // The target starts at 7, which is Mid's value, so this click stores nothing new.
    EXPECT_FALSE(click(draw, mid));
    EXPECT_TRUE(click(draw, low));
    EXPECT_EQ(target, 5);
    EXPECT_FALSE(click(draw, low));
    EXPECT_EQ(changes(), 1);
}

TEST_F(VfxEditWidgetsTest, renderer_rows_keep_typed_values_in_their_ranges)
{
    vfx::BillboardRowValues bill;
    // The start values are chosen so that each typed value ends in a change: columns go from 3 to
    // 1 and the rate from 1 to 0.
    bill.image.animation = true;
    bill.image.columns = 3;
    bill.image.rate = 1.0f;
    vfx::RibbonRowValues ribbon;
    ribbon.image.animation = true;
    ribbon.image.rows = 2;
    const Draw draw_bill = [&] { return vfx::billboard_rows(bill) != 0; };
    const Draw draw_ribbon = [&] { return vfx::ribbon_rows(ribbon) != 0; };
    struct Case {
        const Draw* draw;
        const char* window; // null: the panel itself
        const char* id;
        const char* text;
        // Exactly one of f and i is set in a row; the check reads through whichever is not null.
        const float* f; // the field, a float or
        const int* i;   // an integer
        float expected;
        bool slider = false; // typed after a Ctrl-click
    };
    // The rows run in order on the same structs: the depth range first goes to 100 for "500", then
    // from there to 0.1 for "0".
    const Case cases[] = {
        {&draw_bill, nullptr, "##pw", "0", &bill.width, nullptr, 0.001f},
        {&draw_bill, nullptr, "##ph", "0.25", &bill.height, nullptr, 0.25f},
        {&draw_bill, nullptr, "##pdr", "500", &bill.depth_range, nullptr, 100.0f},
        {&draw_bill, nullptr, "##pdr", "0", &bill.depth_range, nullptr, 0.1f},
        {&draw_bill, "img-param", "##fx", "0", nullptr, &bill.image.columns, 1.0f},
        {&draw_bill, "img-param", "##fy", "4", nullptr, &bill.image.rows, 4.0f},
        {&draw_bill, "img-param", "##ifps", "-2", &bill.image.rate, nullptr, 0.0f},
        {&draw_ribbon, nullptr, "##pw", "-1", &ribbon.width, nullptr, 0.001f},
        {&draw_ribbon, nullptr, "##scnt", "500", nullptr, &ribbon.segment_count, 100.0f, true},
        {&draw_ribbon, "img-param", "##fy", "0", nullptr, &ribbon.image.rows, 1.0f},
    };
    for (const Case& c : cases) {
        // Besides showing the current values, this creates the "img-param" child window, whose
        // identifier is looked up below.
        frame(*c.draw);
        reports.clear();
        type_into(*c.draw, id_of(c.window, c.id), c.text, true, c.slider);
        EXPECT_EQ(c.f ? *c.f : float(*c.i), c.expected) << c.id << " " << c.text;
        frames(*c.draw, 3);
        EXPECT_EQ(changes(), 1) << c.id << " " << c.text;
    }
}

TEST_F(VfxEditWidgetsTest, billboard_rows_tell_what_a_change_must_re_apply_and_hide_the_angle_for_velocity)
{
    vfx::BillboardRowValues v;
    u32 last = 0;
    const Draw draw = [&] {
        // Keeps the flags of the latest frame only, which is enough to show that the frame after
        // the click is quiet.
        last = vfx::billboard_rows(v);
        return last != 0;
    };
    frame(draw);
    ImVec2 at;
    ASSERT_TRUE(locate(draw, id_of(nullptr, "##pra"), at));
    EXPECT_TRUE(click(draw, at));
    EXPECT_TRUE(v.random_angle);
    frame(draw);
    EXPECT_EQ(last, 0u); // the frame after the click

    // A typed colour component: the blend preset and the packets' colour are to be applied again.
    u32 seen = 0;
    // Typing takes several frames and the one that reports is not the last, so the flags are
    // gathered over all of them.
    const Draw watch = [&] {
        const u32 c = vfx::billboard_rows(v);
        seen |= c;
        return c != 0;
    };
    type_into(watch, ImHashStr("##X", 0, id_of(nullptr, "##c0")), "128", true, true);
    EXPECT_EQ(seen, u32(vfx::RowChanged | vfx::BlendingChanged | vfx::Color0Changed));
    // A typed component is stored as a fraction of 255: 128 / 255 is about 0.502.
    EXPECT_NEAR(v.color0[0], 128.0f / 255.0f, 1e-6f);

    v.orientation = 3;
    frame(draw);
    // The angle toggle was found at the top of this test; with orientation 3 the full sweep must
    // miss it.
    EXPECT_FALSE(locate(draw, id_of(nullptr, "##pra"), at));
}

TEST_F(VfxEditWidgetsTest, icon_glyphs_merge_only_from_a_font_that_has_them)
{
    const TempDir dir("vfx-edit-icons");
    const std::string junk = dir / "junk.ttf";
    // The stream is a temporary, closed at the end of the statement, so all 4096 bytes are written
    // before the path is used.
    std::ofstream(junk, std::ios::binary) << std::string(4096, 'x');
    const char* const refused[] = {
        "/nonexistent/fontawesome.ttf", junk.c_str(),
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", // a font without the icons (when installed)
    };
    for (const char* path : refused) {
        ImFontAtlas atlas;
        EXPECT_FALSE(vfx::widgets::add_icon_glyphs(&atlas, 13.0f, path)) << path;
        // A refused font must leave the atlas empty, without a default font added on the way.
        EXPECT_EQ(atlas.Fonts.Size, 0) << path;
    }

    // Only the merging needs the icon font, so the refusals above are checked on every machine.
    if (!std::filesystem::exists(vfx::widgets::IconFontPath))
        GTEST_SKIP() << "no icon font at " << vfx::widgets::IconFontPath;
    ImFontAtlas atlas;
    ASSERT_TRUE(vfx::widgets::add_icon_glyphs(&atlas, 13.0f));
    // Glyphs can be looked up only after the atlas is built.
    ASSERT_TRUE(atlas.Build());
    ASSERT_EQ(atlas.Fonts.Size, 1); // merged into the default font
    // The lookup without fallback gives null for a missing glyph, where the ordinary one would
    // answer the fallback glyph and hide the gap.
    for (ImWchar c : {ImWchar(0xF046), ImWchar(0xF096), ImWchar(0xF057)})
        EXPECT_NE(atlas.Fonts[0]->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    // The letters of the default font must still be there beside the icons.
    EXPECT_NE(atlas.Fonts[0]->FindGlyphNoFallback(ImWchar('A')), nullptr);
}

} // namespace tarnel::test
