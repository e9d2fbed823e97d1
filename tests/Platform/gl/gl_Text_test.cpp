// Text end to end on the OpenGL device: the game's package with the font lists the build baked
// from DejaVu loads, its fonts measure as the TrueType file says, and a drawn word covers the
// pixels of its glyphs.
#include "Core/base/CoreObject.h"
#include "Core/LogRecorder.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Render2D/r2d_FontRenderer.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Gl2DTestSupport.h"
#include "GlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
// stb_truetype's code comes from Debian's libstb (linked through the image library).
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace tarnel::test {
namespace {

// Holds the baked fonts in the game's package against the TrueType file they came from. The
// package is loaded once for the suite; each test opens the TTF again with stb_truetype, whose
// advances, kerning and glyph bitmaps serve as the reference for the engine's numbers and pixels.
// Only the drawing test is skipped when there is no device; the others still run.
constexpr u32 TextShotWidth = 96;
constexpr u32 TextShotHeight = 48;
// The font "text.normal": DejaVu Sans at 16 pixels (content/fonts/text.font).
constexpr const char* NormalTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Has to equal the size the font was baked at, or the reference values below are scaled wrongly.
constexpr f32 NormalPixels = 16.0f;

// A file that cannot be opened gives an empty vector, which the package load checks for.
std::vector<u8> read_bytes(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class GlText : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A failed start is only remembered here; loading goes on for the tests that measure
        // without drawing.
        started = Gl2DSession::start(TextShotWidth, TextShotHeight);
        package = read_bytes(TARNEL_BINARY_DIR "/Game.tp2");
        io::MemInputStream in(package.data(), u32(package.size()));
        loaded = !package.empty() && rc::cache().load_package_from_stream(&in, "Game");
    }
    static void TearDownTestSuite()
    {
        // Unloaded before the session stops, the reverse of the order in set-up.
        rc::cache().unload_package("Game");
        Gl2DSession::stop();
    }
    void SetUp() override
    {
        ASSERT_TRUE(loaded) << "the game's package " TARNEL_BINARY_DIR "/Game.tp2 did not load";
        // stb_truetype keeps a pointer to these bytes instead of a copy, so they live in the
        // fixture beside info.
        ttf = read_bytes(NormalTtf);
        ASSERT_TRUE(stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)));
        scale = stbtt_ScaleForPixelHeight(&info, NormalPixels);
    }
    i32 advance(int c) const
    {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, c, &adv, &lsb);
        return i32(std::lround(f32(adv) * scale));
    }
    // lround takes halves away from zero, so a scaled kerning of -0.5 becomes -1.
    i32 kern(int a, int b) const { return i32(std::lround(f32(stbtt_GetCodepointKernAdvance(&info, a, b)) * scale)); }

    static inline bool started = false;
    static inline bool loaded = false;
    static inline std::vector<u8> package;
    std::vector<u8> ttf;
    stbtt_fontinfo info;
    f32 scale = 0;
};

TEST_F(GlText, the_game_package_holds_every_font_the_game_asks_for)
{
    for (const char* name :
         {"ui.eu", "ui.zhs", "ui.ja", "ui.menu", "hud.eu", "hud.zhs", "hud.ja", "text.normal", "text.small", "text"}) {
        const r2d::Font* f = r2d::FontList::find_font(name).resolve();
        ASSERT_NE(f, nullptr) << name;
        // The letter H is expected in each list, the zhs and ja ones included.
        EXPECT_NE(f->find_glyph('H'), nullptr) << name;
        EXPECT_GT(f->line_height(), 0) << name;
    }
}

TEST_F(GlText, a_word_measures_the_baked_advances_and_kerning)
{
    const r2d::Font_ref font = r2d::FontList::find_font("text.normal");
    ASSERT_TRUE(font.is_valid());
    const char* word = "Hello";
    i32 expected = 0;
    // Advances and kernings are rounded one by one before they are added: two advances of 4.4
    // would give 8, not the 9 that rounding their sum gives. The first letter has no pair to kern
    // with.
    for (u32 i = 0; word[i] != 0; ++i)
        expected += advance(word[i]) + (i > 0 ? kern(word[i - 1], word[i]) : 0);
    const Vector2 size = r2d::Render2D::instance().text_size(font, word);
    EXPECT_FLOAT_EQ(size.x, f32(expected));
    EXPECT_FLOAT_EQ(size.y, f32(font.resolve()->line_height()));
    EXPECT_EQ(font.resolve()->info2(), 16u);
    // A pair that DejaVu kerns comes through as the file gives it.
    EXPECT_EQ(font.resolve()->kerning('A', 'V'), kern('A', 'V'));
}

TEST_F(GlText, a_drawn_word_covers_its_glyphs_pixels)
{
    // SetUp insists only on the package, so the device is checked here.
    if (!started)
        GTEST_SKIP() << "no OpenGL 4.5 core device";
    r2d::Render2D& r = r2d::Render2D::instance();
    ASSERT_TRUE(r.can_draw());
    const r2d::Font_ref font = r2d::FontList::find_font("text.normal");
    const r2d::Font* f = font.resolve();
    ASSERT_NE(f, nullptr);
    const Vector2 pos(6, 10);
    rhi::Handle scene = rhi::InvalidHandle;
    const rhi::Handle list = begin_blue_frame(&scene);
    r.begin();
    r.set_font(font);
    r.font_renderer().draw_plain(pos, 3, Vector2(90, 40), u"Hello", 0xFFFFFFFFu, 0, 0);
    r.end(list, {});
    const std::vector<u8> img = end_frame_with_screenshot(scene, list, TextShotWidth, TextShotHeight);

    // The picture as the glyph bitmaps give it: white over blue by each texel's coverage, each
    // glyph at pen + offset with the pen on the baseline; the screenshot must match it everywhere.
    std::vector<f32> white(TextShotWidth * TextShotHeight, 0.0f);
    const char* word = "Hello";
    i32 pen = i32(pos.x);
    const i32 baseline = i32(pos.y) + f->ascent();
    for (u32 i = 0; word[i] != 0; ++i) {
        const int c = word[i];
        // Kerning moves the pen before the glyph is placed, the advance after it.
        if (i > 0)
            pen += kern(word[i - 1], c);
        int w = 0, h = 0, xo = 0, yo = 0;
        u8* bitmap = stbtt_GetCodepointBitmap(&info, scale, scale, c, &w, &h, &xo, &yo);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const i32 sx = pen + xo + x, sy = baseline + yo + y;
                // Checked before the index is formed, since a negative position would wrap when
                // cast to u32.
                ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < i32(TextShotWidth) && sy < i32(TextShotHeight));
                f32& v = white[u32(sy) * TextShotWidth + u32(sx)];
                const f32 a = f32(bitmap[y * w + x]) / 255.0f;
                // Glyph boxes may overlap: covering a pixel by 0.5 twice gives 0.5 + 0.5 * 0.5 =
                // 0.75, as two blended draws would.
                v = a + v * (1.0f - a);
            }
        stbtt_FreeBitmap(bitmap, nullptr);
        pen += advance(c);
    }
    u32 inked = 0, wrong = 0;
    for (u32 y = 0; y < TextShotHeight; ++y)
        for (u32 x = 0; x < TextShotWidth; ++x) {
            const std::vector<int> p = pixel_at(img, TextShotWidth, x, y);
            // White over blue leaves blue at 255 and raises green and red alike: a coverage of 0.5
            // expects 128 in both.
            const int expect = int(std::lround(white[y * TextShotWidth + x] * 255.0f));
            inked += expect > 128 ? 1 : 0;
            const bool ok = p[0] == 255 && std::abs(p[1] - expect) <= 3 && std::abs(p[2] - expect) <= 3;
            // Counts each wrong pixel but reports only the first eight.
            if (!ok && wrong++ < 8)
                ADD_FAILURE() << "pixel " << x << "," << y << ": green " << p[1] << " red " << p[2] << ", expected "
                              << expect;
        }
    EXPECT_EQ(wrong, 0u);
    // Keeps the test from passing when a blank reference is matched by a blank picture.
    EXPECT_GT(inked, 40u);
}

} // namespace
} // namespace tarnel::test
