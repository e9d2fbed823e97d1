// The decal part: its box under a turned entity, the default image, the blending pin, the
// colours and parameters it hands the decal pass, and the depth texture after a resize.
#include "Core/math/Math.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Game/parts/g_LightPartTestSupport.h"

namespace tarnel::test {
namespace {

using drp::Decal;
using drp::DecalClass;

// Creates decals directly through their part class, all hanging on one entity node that the tests
// can turn and move.
class DecalPart : public LightPartTest {
protected:
    // The members are pasted between line breaks, so several of them can be given in one string,
    // separated by newlines.
    game::Handle decal(const std::string& members)
    {
        return create(DecalClass::instance(), "part\n{\n" + members + "\n}\n", "part", &entity_node);
    }
    // Dereferences the pool entry unchecked, so the handle must belong to a live decal.
    static Decal& rec(game::Handle h) { return *drp::DecalPool::get(h); }
    // Transforms a point by the rows of the matrix, with the translation in elements 3, 7 and 11.
    // The last row is left out, which is enough for a transform without perspective.
    static Vector3 apply(const Matrix4& m, f32 x, f32 y, f32 z)
    {
        return Vector3(m.m[0] * x + m.m[1] * y + m.m[2] * z + m.m[3], m.m[4] * x + m.m[5] * y + m.m[6] * z + m.m[7],
                       m.m[8] * x + m.m[9] * y + m.m[10] * z + m.m[11]);
    }

    viz3::NullNode entity_node;
};

// The node is turned by 40 degrees, yet no expected point shows it: the box takes only the
// position (3, 4, 5) from the entity. In the second case the near face lies at 4 - 0.5 = 3.5 and
// the far face at 3.5 - 2 = 1.5, with the side points halfway at 2.5.
TEST_F(DecalPart, the_box_stays_axis_aligned_under_a_turned_entity_and_hangs_below_it)
{
    entity_node.set_xform(
        Matrix4::multiplied(Matrix4::make_translation(3, 4, 5), Matrix4::rotation_y(Mathf::deg_to_rad(40.0f))));
    const struct {
        const char* members;
        Vector3 near_face, far_face, plus_x, plus_y;
    } cases[] = {
        // offset 0, thickness 1: from the entity's position to 1 below it; width on x, height on z.
        {"width:n = 2\nheight:n = 3", {3, 4, 5}, {3, 3, 5}, {4, 3.5f, 5}, {3, 3.5f, 6.5f}},
        {"offset:n = 0.5\nthickness:n = 2", {3, 3.5f, 5}, {3, 1.5f, 5}, {4, 2.5f, 5}, {3, 2.5f, 6}},
    };
    for (const auto& c : cases) {
        Decal& d = rec(decal(c.members));
        d.update(0.016f);
        // The box maps a unit cube centred on the origin. Its z runs from the near face to the far
        // one, which is straight down in the world, and its y runs along world z.
        const Vector3 got[4] = {apply(d._box, 0, 0, -0.5f), apply(d._box, 0, 0, 0.5f), apply(d._box, 0.5f, 0, 0),
                                apply(d._box, 0, 0.5f, 0)};
        const Vector3 want[4] = {c.near_face, c.far_face, c.plus_x, c.plus_y};
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k].x, want[k].x, 1e-4f) << c.members << " point " << k;
            EXPECT_NEAR(got[k].y, want[k].y, 1e-4f) << c.members << " point " << k;
            EXPECT_NEAR(got[k].z, want[k].z, 1e-4f) << c.members << " point " << k;
        }
    }
}

TEST_F(DecalPart, default_image_colours_pin_and_the_parameters_of_the_pass)
{
    // Loaded before any decal is made, since a decal that names no image is expected to bind this
    // texture.
    load_stone_white();
    const game::Handle alpha = decal("");
    const game::Handle sub = decal("is_subtractive:b = true\nfill_color:c = #FF0000FF");
    viz3::Renderable alpha_ref("ref-a"), sub_ref("ref-s");
    // Reference renderables with the expected defines, so that the variants can be compared
    // without writing their values into the test.
    alpha_ref.set_material("DRP-decal", "BLENDING=BLENDING_ALPHA");
    sub_ref.set_material("DRP-decal", "BLENDING=BLENDING_SUBTRACTIVE");
    EXPECT_EQ(rec(alpha)._renderable.variant(), alpha_ref.variant());
    EXPECT_EQ(rec(sub)._renderable.variant(), sub_ref.variant());
    // If both blend modes gave the same variant, the two checks above could not tell them apart.
    EXPECT_NE(alpha_ref.variant(), sub_ref.variant());
    const rhi::Handle stone = rhi::Texture_ref::by_name("stone_white").resolve()->handle();
    EXPECT_EQ(textures_of(rec(alpha)._renderable)[0], stone);

    cam::Camera camera;
    Decal::render(rhi::InvalidHandle, Vector2i(1280, 720), Vector2i(640, 720), camera);
    const auto k = calls_named('s', "UV_Proj_K");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].renderable, &rec(alpha)._renderable);
    // The view's share of the G-buffer: 640 / 1280 = 0.5 across and 720 / 720 = 1 down. It is set
    // once for the pass, through the first decal, while the values below are set for each decal.
    EXPECT_EQ(k[0].values, (std::vector<f32>{0.5f, 1.0f}));
    const auto rect = calls_named('u', "ImageTexCoord");
    ASSERT_EQ(rect.size(), 2u);
    EXPECT_EQ(rect[0].values, (std::vector<f32>{0, 1, 0, 1}));
    const auto fill = calls_named('u', "FillColor"), contour = calls_named('u', "ContourColor");
    ASSERT_EQ(fill.size(), 2u);
    // The default alpha is 128 of 255, about 0.502.
    EXPECT_NEAR(fill[0].values[3], 0.502f, 1e-3f);
    EXPECT_EQ(fill[0].values[0], 1.0f);
    EXPECT_EQ(fill[1].values, (std::vector<f32>{1, 0, 0, 1}));
    EXPECT_NEAR(contour[1].values[3], 0.502f, 1e-3f);
    EXPECT_EQ(calls_named('u', "ImageBlurTexCoordOffset")[0].values, (std::vector<f32>{0.0f}));
    // WorldView's inverse is View2Obj.
    const auto wv = calls_named('u', "WorldView"), v2o = calls_named('u', "View2Obj");
    ASSERT_EQ(v2o.size(), 2u);
    Matrix4 a, b;
    std::copy(wv[0].values.begin(), wv[0].values.end(), a.m);
    std::copy(v2o[0].values.begin(), v2o[0].values.end(), b.m);
    const Matrix4 one = Matrix4::multiplied(a, b);
    // In a 4 by 4 matrix the diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(one.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
    EXPECT_EQ(calls_named('p', "").size(), 2u);
    EXPECT_FALSE(asserts.saw("viewport_sz.x <= gbuf_sz.x"));
    // A view larger than the G-buffer is reported and still drawn.
    Decal::render(rhi::InvalidHandle, Vector2i(320, 200), Vector2i(640, 360), camera);
    EXPECT_TRUE(asserts.saw("viewport_sz.x <= gbuf_sz.x"));
    EXPECT_TRUE(asserts.saw("viewport_sz.y <= gbuf_sz.y"));
    // The recorded calls add up over both passes, two decals each time.
    EXPECT_EQ(calls_named('p', "").size(), 4u);
}

// The first decal exists before any depth texture is set and the second is made while the old one
// is current. Both must end up with the new handle in slot 1, because a binding to the old target
// would point at a texture that no longer exists.
TEST_F(DecalPart, a_new_depth_texture_rebinds_every_live_decal)
{
    load_stone_white();
    const game::Handle first = decal("");
    const rhi::Handle old_depth = rhi::kindTexture << 24 | 7, new_depth = rhi::kindTexture << 24 | 8;
    Decal::set_depth_texture(old_depth);
    const game::Handle second = decal("");
    Decal::set_depth_texture(new_depth); // the G-buffer was made anew: the old target is gone
    for (game::Handle h : {first, second})
        EXPECT_EQ(textures_of(rec(h)._renderable)[1], new_depth);
}

TEST_F(DecalPart, release_detaches_the_node)
{
    const game::Handle h = decal("");
    // Taken while the handle is valid, because the node is checked after the part has been
    // destroyed.
    Decal* d = &rec(h);
    ASSERT_EQ(d->_node.parent(), &entity_node);
    DecalClass::instance().destroy_part(h, nullptr);
    EXPECT_EQ(d->_node.parent(), nullptr); // the zombie's node no longer hangs on the entity
}

} // namespace
} // namespace tarnel::test
