// The loading screen as the null device and a recording font renderer see it: the background
// stretched over the whole window, opaque, behind "Loading... " in the UI font of the language,
// light grey, at the right end of the band at the bottom.
#include "Engine/Render2D/FontTestSupport.h"

#include "Engine/Render2D/r2d_Drawable2D.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_AppSplash.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tarnel::test {
namespace {

class LoadingScreenTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        FontSpec f;
        f.name = "ui.eu";
        for (char c : std::string("Loadign. "))
            f.glyphs.push_back(glyph(u16(c), 8, 0, -8));
        load_list("ui", {f});
        r2d().use_font_renderer(std::make_unique<RecordingFontRenderer>(&glyphs));
        app = std::make_unique<vesk::App>();
    }
    void TearDown() override
    {
        app.reset();
        r2d().use_font_renderer(std::make_unique<r2d::FontRenderer>());
        FontTest::TearDown();
    }

    std::vector<DrawnGlyph> glyphs;
    std::unique_ptr<vesk::App> app;
};

TEST_F(LoadingScreenTest, the_background_fills_the_window_behind_the_loading_text)
{
    const rhi::Handle bg = texture(64, 32);
    app->loading_image().set(bg, 0.0f, 0.0f, 1.0f, 1.0f, false);
    device->clear_calls();
    app->draw_loading();

    // One opaque quad of the background over the whole window, untinted, at layer 200.
    const std::vector<DrawnPacket> drawn_packets = drawn();
    ASSERT_EQ(drawn_packets.size(), 1u);
    const DrawnPacket& p = drawn_packets[0];
    EXPECT_EQ(p.pipeline, r2d().pipeline_state(r2d::blendOpaque));
    EXPECT_EQ(p.view, view_of(bg));
    ASSERT_EQ(p.vertices(), 6u);
    const u32 corner[4] = {0, 1, 2, 5}; // TL, TR, BR, BL
    const f32 want[4][4] = {{0, 0, 0, 0}, {Width, 0, 1, 0}, {Width, Height, 1, 1}, {0, Height, 0, 1}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(p.ptc(corner[i]).x, want[i][0]);
        EXPECT_FLOAT_EQ(-p.ptc(corner[i]).y, want[i][1]);
        EXPECT_FLOAT_EQ(p.ptc(corner[i]).u, want[i][2]);
        EXPECT_FLOAT_EQ(p.ptc(corner[i]).v, want[i][3]);
        EXPECT_EQ(p.ptc(corner[i]).color, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(p.ptc(corner[i]).z, r2d::layer_depth(200));
    }

    // The text: its letters in order at layer 10, (212, 221, 229), inside the bottom band and
    // against its right end (the trailing space takes one advance).
    std::string text;
    for (const DrawnGlyph& g : glyphs)
        text += char(g.code);
    EXPECT_EQ(text.substr(0, 10), "Loading...") << text;
    const vesk::LoadingLayout l = vesk::loading_layout(f32(Width), f32(Height));
    f32 right = -1e9f;
    for (const DrawnGlyph& g : glyphs) {
        SCOPED_TRACE(std::string(1, char(g.code)));
        EXPECT_EQ(g.layer, 10u);
        EXPECT_EQ(g.color, 0xFF000000u | (229u << 16) | (221u << 8) | 212u);
        EXPECT_GE(g.y(), l.text_y);
        EXPECT_LE(g.y(), l.text_y + l.text_height);
        right = std::max(right, g.x() + 8.0f);
    }
    EXPECT_NEAR(right, l.text_x + l.text_width, 8.5f);
}

} // namespace
} // namespace tarnel::test
