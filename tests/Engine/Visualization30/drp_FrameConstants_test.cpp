// The render pipeline's shader constants: the tonemap, the light records, the irradiance,
// the shadow caster, fog and projection constants, and the texture projection.
#include "drp_PipelineTestSupport.h"

#include "Core/math/Color.h"

#include <cmath>

namespace tarnel::test {
namespace {

// Runs a started render pipeline through one frame and compares the shader constants it sends with
// values worked out by hand. Most tests edit the shared lighting record, the camera or a pipeline
// setting, call frame(), and read the recorded constants back under "group/name" keys. The edits
// have to come before frame(), because that is where the lighting is handed over and the constants
// are sent. The texture projection and the colour scaling are also called directly, without a
// frame.
class FrameConstantsTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        lighting.set_defaults();
        lighting.shadow.range = 100.0f;
        lighting.shadow.caster_offset = 10.0f;
        // The default caster direction has z = 1, so it is cleared before y is set; otherwise the
        // caster would look along (0, -1, 1) instead of straight down.
        lighting.shadow.caster_direction = {};
        lighting.shadow.caster_direction.y = -1.0f;
    }
    // One frame's constants at the full 1280 x 720 viewport.
    void frame(drp::RenderPipeline& p)
    {
        // Cleared first, so that a constant found afterwards was sent by this frame and has() can
        // prove that one was left out.
        params().clear();
        p.set_lighting(lighting);
        p.rebuild_targets();
        p.set_fog_constants(viewport);
        p.set_post_effect_params();
        p.set_frame_constants(camera, viewport);
    }
    static void expect_near(const std::vector<f32>& got, const std::vector<f32>& want, const char* what)
    {
        // Extra values in got are allowed, and only the first want.size() are compared. A failed
        // ASSERT leaves this helper but not the calling test, and it keeps the loop from reading
        // past the end of got.
        ASSERT_GE(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4f) << what << " [" << i << "]";
    }

    drp::Lighting lighting;
    cam::Camera camera;
    const u32 viewport[4] = {0, 0, 1280, 720};
};

TEST_F(FrameConstantsTest, the_default_tonemap_and_its_curve)
{
    drp::RenderPipeline& p = started();
    frame(p);
    expect_near(params().get("rp.post-effect/TonemapParam1"), {0.22f, 0.3f, 0.1f, 0.2f}, "TonemapParam1");
    // The third value is the reciprocal of the curve at the default linear white point 11.2: 1 /
    // 0.8673 = 1.1530. It scales that input to exactly 1.
    expect_near(params().get("rp.post-effect/TonemapParam2"), {0.01f, 0.3f, 1.1530f}, "TonemapParam2");
    EXPECT_NEAR(drp::tonemap_curve(lighting, 11.2f), 0.8673f, 1e-4f);
    EXPECT_NEAR(drp::tonemap_curve(lighting, 0.0f), 0.0f, 1e-7f);
    expect_near(params().get("rp.post-effect/PixelSize"), {1.0f / 1280.0f, 1.0f / 720.0f}, "PixelSize");
    expect_near(params().get("rp.post-effect/TexcoordScale"), {1.0f, 1.0f}, "TexcoordScale");
    expect_near(params().get("rp.post-effect/BlackPoint"), {0.0f}, "BlackPoint");
    expect_near(params().get("rp.post-effect/WhitePoint"), {1.0f}, "WhitePoint");
}

TEST_F(FrameConstantsTest, light_records_scale_clamp_and_turn_into_view_space)
{
    drp::RenderPipeline& p = started();
    lighting.primary_light.intensity = 2.0f;
    lighting.primary_light.color = 0xFFFFFFFFu;
    lighting.primary_light.direction = {};
    // A direction of length 3 is expected to arrive with length 1, as (0, 0, 1) in view space.
    lighting.primary_light.direction.x = 3.0f;
    lighting.secondary_light.intensity = 0.0f;
    // The colour is not black, so the zeros expected in values 12 to 15 come from the zero
    // intensity.
    lighting.secondary_light.color = 0xFF0000FFu;
    lighting.ambient.intensity = 0.8f;
    // Black leaves the first three ambient values at zero, while the fourth still carries
    // intensity times scale: 0.8 x 0.5 = 0.4.
    lighting.ambient.color = 0xFF000000u;
    // The camera looks along +x: the world's x is view z.
    camera.set_axes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(5, 0, 0));
    struct Case {
        f32 scale;
        std::vector<f32> light;
        f32 ambient_w;
    };
    // Value 3 is the primary intensity times the scale, 2 x 0.5 = 1 in the second case, while
    // value 7 stays 2 at both scales. White at intensity 2 stays clamped to 1.
    const Case cases[] = {
        {1.0f, {0, 0, 1, 2, 1, 1, 1, 2, -1, 0, 0, 0, 0, 0, 0, 0}, 0.8f},
        {0.5f, {0, 0, 1, 1, 1, 1, 1, 2, -1, 0, 0, 0, 0, 0, 0, 0}, 0.4f},
    };
    // The secondary light keeps its default direction, world z, which is view -x here.
    for (const Case& c : cases) {
        p.set_light_scale(c.scale);
        frame(p);
        const std::vector<f32> got = params().get("DRP-shading/Light");
        ASSERT_EQ(got.size(), 16u);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], c.light[i], 1e-5f) << "scale " << c.scale << " [" << i << "]";
        expect_near(params().get("DRP-shading/Ambient"), {0, 0, 0, c.ambient_w}, "Ambient");
    }
}

TEST_F(FrameConstantsTest, irradiance_fog_and_projection_constants)
{
    drp::RenderPipeline& p = started();
    lighting.fog.x_far = 321.5f;
    frame(p);
    // 65536 is 256 x 256, and the level count of 8 below is log2(256).
    EXPECT_EQ(params().get("DRP-shading/IrradianceSize2"), std::vector<f32>{65536.0f});
    expect_near(params().get("DRP-shading/IrradianceLevelCount"), {8.0f}, "IrradianceLevelCount");
    EXPECT_EQ(params().get("global/Fog_XFar"), std::vector<f32>{321.5f});
    // The wide distance is twice x_far: 2 x 321.5 = 643. These floats are exact, so plain equality
    // is enough.
    EXPECT_EQ(params().get("global/Fog_XFarWide"), std::vector<f32>{643.0f});
    EXPECT_EQ(params().get("global/Fog_YBase"), std::vector<f32>{0.0f});
    EXPECT_EQ(params().get("global/UV_Proj_K"), (std::vector<f32>{1.0f, 1.0f}));
    EXPECT_EQ(params().get("DRP-shading/GbufSize"), (std::vector<f32>{1280.0f, 720.0f}));
    // Clip2View undoes the plain projection.
    const std::vector<f32> c2v = params().get("DRP-shading/Clip2View");
    // Guards the copy into the sixteen floats of the matrix.
    ASSERT_EQ(c2v.size(), 16u);
    Matrix4 inv;
    std::copy(c2v.begin(), c2v.end(), inv.m);
    const Matrix4 one = Matrix4::multiplied(inv, camera.get_projection_matrix());
    // In a 4 x 4 matrix stored flat, the indexes 0, 5, 10 and 15 are the diagonal, which i % 5 ==
    // 0 picks out.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(one.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
}

TEST_F(FrameConstantsTest, the_shadow_caster_is_placed_ahead_of_the_camera)
{
    drp::RenderPipeline& p = started();
    frame(p);
    // T = E + (0.5 R + offset) f = (0, 0, 60); P = T - 0.5 R d = (0, 50, 60).
    const cam::Camera& sc = p.shadow_camera();
    EXPECT_NEAR(sc.get_position().x, 0.0f, 1e-5f);
    EXPECT_NEAR(sc.get_position().y, 50.0f, 1e-5f);
    EXPECT_NEAR(sc.get_position().z, 60.0f, 1e-5f);
    EXPECT_NEAR(sc.get_direction().y, -1.0f, 1e-5f);
    EXPECT_EQ(sc.get_far(), 100.0f);
    expect_near(params().get("global/ShadowCaster_Pos"), {0, 50, 60}, "ShadowCaster_Pos");
    // The reciprocal of the range, 1 / 100; the range is also the caster camera's far distance.
    expect_near(params().get("global/ShadowCaster_RangeInv"), {0.01f}, "ShadowCaster_RangeInv");
    // Orthographic 100 x 100 over depth 1..100: the target, 50 ahead of the caster, lands in the
    // middle of the map at depth (50 - 1) / 99.
    const std::vector<f32> svp = params().get("global/Shadow_ViewProjection");
    ASSERT_EQ(svp.size(), 16u);
    Matrix4 m;
    std::copy(svp.begin(), svp.end(), m.m);
    const Vector3 t(0, 0, 60);
    // Each row is multiplied with the point, with the translation in the fourth column. The
    // projection is orthographic, so w stays 1 and no divide is needed.
    const f32 clip[3] = {m.m[0] * t.x + m.m[1] * t.y + m.m[2] * t.z + m.m[3],
                         m.m[4] * t.x + m.m[5] * t.y + m.m[6] * t.z + m.m[7],
                         m.m[8] * t.x + m.m[9] * t.y + m.m[10] * t.z + m.m[11]};
    EXPECT_NEAR(clip[0], 0.0f, 1e-5f);
    EXPECT_NEAR(clip[1], 0.0f, 1e-5f);
    EXPECT_NEAR(clip[2], 49.0f / 99.0f, 1e-5f);
    // The map spans R = 100 each way: its x and y rows are axes of length 2 / 100.
    for (u32 row = 0; row < 2; ++row)
        EXPECT_NEAR(std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] +
                              m.m[4 * row + 2] * m.m[4 * row + 2]),
                    0.02f, 1e-6f)
            << row;
}

TEST_F(FrameConstantsTest, no_shadow_constants_with_shadows_off_and_a_bad_range_keeps_the_last)
{
    drp::RenderPipeline& p = started();
    // Has to be set before the frame, which decides then whether to send the shadow constants.
    p.set_shadows_quality(0);
    frame(p);
    for (const char* name : {"global/Shadow_ViewProjection", "global/ShadowCaster_Pos", "global/Camera_ViewProjection",
                             "global/ShadowCaster_RangeInv", "global/Shadow_Threshold"})
        EXPECT_FALSE(params().has(name)) << name;
    p.set_shadows_quality(3);
    frame(p);
    // Shows that the same key does appear with shadows on, so its absence in the loop below is due
    // to the range alone.
    EXPECT_TRUE(params().has("global/ShadowCaster_RangeInv"));
    // 1e-7 is positive and still refused, so the check is stricter than a test for zero or less.
    for (f32 bad : {0.0f, 1e-7f, -5.0f}) {
        lighting.shadow.range = bad;
        // Drops the log lines of the previous round, so the message found below belongs to this
        // range.
        forget();
        frame(p);
        EXPECT_FALSE(params().has("global/ShadowCaster_RangeInv")) << bad;
        EXPECT_FALSE(params().has("global/Shadow_ViewProjection")) << bad;
        EXPECT_TRUE(logged('E', "the shadow constants are kept")) << all_lines();
    }
}

// U and V are rows 0 and 2 of the inverse of Ry(-45) x S(2000, 1, 2000) x T(0.5, 0, 0.5) x
// S(1, 1, -1): S(1, 1, -1) x T(-0.5, 0, -0.5) x S(1/2000, 1, 1/2000) x Ry(45).
TEST_F(FrameConstantsTest, the_texture_projection_against_its_inverse_by_hand)
{
    f32 u[4], v[4];
    drp::texture_projection(Vector3(2000, 0, 2000), Vector3(45, 0, 0), u, v);
    const Matrix4 r = Matrix4::rotation_y(45.0f);
    // The offset of -0.5 is untouched in U, but the z flip negates all of V's row, which turns its
    // offset into +0.5. The world origin therefore maps to (-0.5, 0.5).
    const f32 want_u[4] = {r.m[0] / 2000.0f, r.m[1] / 2000.0f, r.m[2] / 2000.0f, -0.5f};
    const f32 want_v[4] = {-r.m[8] / 2000.0f, -r.m[9] / 2000.0f, -r.m[10] / 2000.0f, 0.5f};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(u[i], want_u[i], 1e-6f) << i;
        EXPECT_NEAR(v[i], want_v[i], 1e-6f) << i;
    }
    // The frame sends them as globals.
    drp::RenderPipeline& p = started();
    frame(p);
    // Compared exactly, so the frame has to use the same size of 2000 and angle of 45 as the
    // direct call above.
    EXPECT_EQ(params().get("global/TexProjectionU"), std::vector<f32>(u, u + 4));
    EXPECT_EQ(params().get("global/TexProjectionV"), std::vector<f32>(v, v + 4));
}

TEST_F(FrameConstantsTest, scaled_clamped_colours)
{
    // Alpha is scaled and clamped like the other channels: 0.5 x 2 = 1 in the second case, and 1 x
    // -1 ends at 0 in the third.
    const struct {
        Color in;
        f32 k;
        Color out;
    } cases[] = {
        {Color(1, 1, 1, 1), 2.0f, Color(1, 1, 1, 1)},
        {Color(0.5f, 0.25f, 0.1f, 0.5f), 2.0f, Color(1, 0.5f, 0.2f, 1)},
        {Color(0.5f, 0.25f, 0.1f, 1), -1.0f, Color(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const Color got = Color::scaled_clamped(c.in, c.k);
        EXPECT_FLOAT_EQ(got.r(), c.out.r());
        EXPECT_FLOAT_EQ(got.g(), c.out.g());
        EXPECT_FLOAT_EQ(got.b(), c.out.b());
        EXPECT_FLOAT_EQ(got.a(), c.out.a());
    }
}

} // namespace
} // namespace tarnel::test
