// The debug drawer on the OpenGL device (Mesa's llvmpipe offscreen) with its real package: a 2D
// line across the window lights both corner pixels, filled rectangles show (at their depth of 0.5)
// and text shows its glyphs.
#include "Core/LogRecorder.h"
#include "Core/base/CoreObject.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Platform/gl/GlTestSupport.h"
#include "support/ReversedDepthGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using rhi::DbgDraw;

constexpr u32 kW = 96;
constexpr u32 kH = 64;

class DbgDrawGL : public ReversedDepthSuite<kW, kH> {
protected:
    static void TearDownTestSuite()
    {
        DbgDraw::shutdown();
        ReversedDepthSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = i32(kW);
            *h = i32(kH);
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(this, 1);
        DbgDraw::init();
        DbgDraw::use_normal_font(); // the text case reads the normal font's glyphs
        ASSERT_NE(DbgDraw::resource(DbgDraw::ColorPipeline), rhi::InvalidHandle);
        ASSERT_NE(DbgDraw::resource(DbgDraw::TextPipeline), rhi::InvalidHandle);
    }
    void TearDown() override
    {
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
    }
    // One frame cleared to blue with the draws, flushed with these matrices; the screenshot.
    template <typename F>
    std::vector<u8> frame(F&& draws, const Matrix4& view = Matrix4(), const Matrix4& projection = Matrix4())
    {
        rhi::Handle scene = rhi::InvalidHandle;
        const rhi::Handle list = begin_blue_frame(&scene);
        draws();
        DbgDraw::flush(list, view, projection);
        return end_frame_with_screenshot(scene, list, kW, kH);
    }
    static bool is_blue(const std::vector<int>& p) { return p.size() == 4 && p[0] > 200 && p[1] < 40 && p[2] < 40; }
};

TEST_F(DbgDrawGL, a_2d_line_from_the_top_left_to_the_bottom_right_lights_both_corners)
{
    const std::vector<u8> img = frame([] { DbgDraw::line_2d(0, 0, i32(kW), i32(kH), 0xFF0000FFu); });
    ASSERT_EQ(img.size(), size_t(kW) * kH * 4);
    for (const auto& at : {std::pair<u32, u32>{0, 0}, std::pair<u32, u32>{kW - 1, kH - 1}}) {
        const std::vector<int> p = pixel_at(img, kW, at.first, at.second);
        SCOPED_TRACE(at.first);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_GT(p[2], 200) << "red";
        EXPECT_LT(p[0], 40) << "blue";
    }
    EXPECT_TRUE(is_blue(pixel_at(img, kW, kW - 1, 0)));
    EXPECT_TRUE(is_blue(pixel_at(img, kW, 0, kH - 1)));
}

TEST_F(DbgDrawGL, filled_rectangles_blend_and_text_shows_its_glyphs)
{
    const std::vector<u8> img = frame([] {
        DbgDraw::fill_rect_2d(10, 10, 30, 20, 0xFF00FF00u);
        DbgDraw::fill_rect_2d(40, 10, 60, 20, 0x8000FF00u); // half green over blue
        DbgDraw::text_2d(4, 40, 0xFFFFFFFFu, "%s", "AM");
    });
    const std::vector<int> solid = pixel_at(img, kW, 20, 15), half = pixel_at(img, kW, 50, 15);
    ASSERT_EQ(solid.size(), 4u);
    EXPECT_GT(solid[1], 200);
    EXPECT_LT(solid[0], 40);
    EXPECT_NEAR(half[1], 128, 12);
    EXPECT_NEAR(half[0], 127, 12);
    // Some pixels of the two glyphs' cells turn white, others stay blue.
    u32 lit = 0, blue = 0;
    std::string picture;
    for (u32 y = 40; y < 53; ++y) {
        for (u32 x = 4; x < 18; ++x) {
            const std::vector<int> p = pixel_at(img, kW, x, y);
            lit += p[2] > 128; // red comes only from the white text
            blue += is_blue(p);
            picture += p[2] > 200 ? '#' : p[2] > 128 ? '+' : '.';
        }
        picture += '\n';
    }
    EXPECT_GT(lit, 20u) << picture;
    EXPECT_GT(blue, 60u) << picture;
    EXPECT_TRUE(is_blue(pixel_at(img, kW, 40, 45))) << "nothing right of the text";
}

} // namespace
} // namespace tarnel::test
