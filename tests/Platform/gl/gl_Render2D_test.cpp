// The 2D renderer on the OpenGL device: its built-in programs translated to GLSL, an image drawn
// 1:1, a filled rectangle and a line, read back from a screenshot.
#include "Core/base/CoreObject.h"
#include "Core/LogRecorder.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Gl2DTestSupport.h"
#include "GlTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::test {
namespace {

// Draws through the 2D renderer into a small frame and compares single pixels of the screenshot
// with exact colours. The device session is started once and shared by the suite; each test calls
// frame(), which starts from a blue picture, runs the test's draw calls between begin and end, and
// returns the image. Pixels just beside a shape must still be blue, so a shape one pixel too large
// fails as well.
constexpr u32 ShotWidth = 64;
constexpr u32 ShotHeight = 48;

class GlRender2D : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started = Gl2DSession::start(ShotWidth, ShotHeight); }
    static void TearDownTestSuite() { Gl2DSession::stop(); }
    // Having no device skips the test, but a device whose 2D programs did not build fails it.
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        ASSERT_TRUE(r2d::Render2D::instance().can_draw()) << "the 2D programs did not build for GL";
    }

    // One 2D frame over a blue back buffer; answers the screenshot (blue, green, red, alpha).
    template <typename F>
    std::vector<u8> frame(F&& draws)
    {
        rhi::Handle scene = rhi::InvalidHandle;
        const rhi::Handle list = begin_blue_frame(&scene);
        r2d::Render2D::instance().begin();
        draws(r2d::Render2D::instance());
        // The 2D renderer is given the command list here, so this has to come before the frame is
        // closed and read.
        r2d::Render2D::instance().end(list, {});
        return end_frame_with_screenshot(scene, list, ShotWidth, ShotHeight);
    }
    static std::vector<int> px(const std::vector<u8>& img, u32 x, u32 y) { return pixel_at(img, ShotWidth, x, y); }

    static inline bool started = false;
};

const std::vector<int> kBlueTexel = {255, 0, 0, 255};

TEST_F(GlRender2D, an_image_drawn_one_to_one_shows_its_texels_exactly)
{
    // 4 x 4 texels of distinct colours (blue, green, red, alpha in memory).
    u8 texels[4 * 4 * 4];
    // Texel 5, for example, is blue 80, green 175, red 200. The channels follow different rules,
    // so swapped channels or flipped rows show up.
    for (u32 i = 0; i < 16; ++i) {
        texels[4 * i + 0] = u8(16 * i);
        texels[4 * i + 1] = u8(255 - 16 * i);
        texels[4 * i + 2] = u8((i & 1) ? 200 : 40);
        texels[4 * i + 3] = 255;
    }
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = td.height = 4;
    td.init_data[0] = texels;
    const rhi::Handle tex = rhi::create_texture(td);
    ASSERT_NE(tex, rhi::InvalidHandle);
    rhi::TextureFrame f;
    f.texture = tex;
    f.right = f.bottom = 1;
    const std::vector<u8> img = frame([&](r2d::Render2D& r) {
        // Placed at a whole position and drawn at its own size, texel (0, 0) lands on pixel (10,
        // 8), and the image fills columns 10 to 13 and rows 8 to 11.
        r.draw_image(f, 10, 8, 4, 4, 5, Color(1, 1, 1, 1), r2d::blendOpaque, r2d::fitStretch);
    });
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            const u8* t = texels + (4 * y + x) * 4;
            EXPECT_EQ(px(img, 10 + x, 8 + y), (std::vector<int>{t[0], t[1], t[2], t[3]})) << x << "," << y;
        }
    EXPECT_EQ(px(img, 9, 8), kBlueTexel);
    EXPECT_EQ(px(img, 14, 8), kBlueTexel);
    EXPECT_EQ(px(img, 10, 7), kBlueTexel);
    EXPECT_EQ(px(img, 10, 12), kBlueTexel);
    rhi::destroy_texture(tex);
}

TEST_F(GlRender2D, a_filled_rectangle_and_a_line_hit_their_pixels)
{
    const std::vector<u8> img = frame([](r2d::Render2D& r) {
        // Right and bottom are exclusive: columns 20 to 29 and rows 20 to 27 are filled. The
        // colour words hold red in the lowest byte, while the screenshot's pixels start with blue.
        r.draw_rect(20, 20, 30, 28, 3, 0xFF00FF00u, true, r2d::blendOpaque); // green
        // 40.5 is the centre of pixel row 40, so the line covers that row alone.
        r.draw_line(5, 40.5f, 50, 40.5f, 3, 0xFF0000FFu, r2d::blendOpaque);  // red
    });
    const std::vector<int> green = {0, 255, 0, 255}, red = {0, 0, 255, 255};
    for (u32 y : {20u, 24u, 27u})
        for (u32 x : {20u, 25u, 29u})
            EXPECT_EQ(px(img, x, y), green) << x << "," << y;
    EXPECT_EQ(px(img, 19, 24), kBlueTexel);
    EXPECT_EQ(px(img, 30, 24), kBlueTexel);
    EXPECT_EQ(px(img, 25, 19), kBlueTexel);
    EXPECT_EQ(px(img, 25, 28), kBlueTexel);
    for (u32 x : {6u, 20u, 48u})
        EXPECT_EQ(px(img, x, 40), red) << x;
    EXPECT_EQ(px(img, 20, 39), kBlueTexel);
    EXPECT_EQ(px(img, 20, 41), kBlueTexel);
}

} // namespace
} // namespace tarnel::test
