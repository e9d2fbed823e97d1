// The 2D draw calls' geometry: fitting, quad corners and texture coordinates (turned frames,
// flips), transformed images, rectangles in any corner order, rotated rectangles, degenerate
// shapes, and storage that is reused from frame to frame.
#include "Core/math/Math.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Render2DTestSupport.h"

namespace tarnel::test {
namespace {

using r2d::Render2D;

// Checks the vertices that Render2D's draw calls produce, and the numbers its fitting functions
// return. A drawing test runs its calls inside frame(), which records them into a packet list on
// the null device and rebuilds each draw with its vertex bytes and bound state. The helpers then
// turn the first quad into four corners in screen coordinates, undoing the negated y of the stored
// vertices, and compare them with values worked out by hand. The fitting tests call static
// functions and need no device. The last test follows one drawable's storage over several frames,
// so the order of its frames matters.
struct Corner {
    f32 x, y, u, v;
};

class Render2DDraw : public Render2DTest {
protected:
    // The corners TL, TR, BR, BL of the first quad of a packet (screen y, not negated).
    static std::vector<Corner> corners(const DrawnPacket& p)
    {
        std::vector<Corner> out;
        // A quad is six vertices, TL, TR, BR, TL, BR, BL. Index 5 is therefore the first place
        // where BL occurs, while 3 and 4 repeat corners already taken.
        for (u32 i : {0u, 1u, 2u, 5u})
            out.push_back(Corner{p.ptc(i).x, -p.ptc(i).y, p.ptc(i).u, p.ptc(i).v});
        return out;
    }
    static void expect_corners(const DrawnPacket& p, const Corner (&expected)[4])
    {
        // The vertex accessors do not check their index, so a short packet has to stop here. The
        // assertion leaves only this helper; the calling test goes on.
        ASSERT_GE(p.vertices(), 6u);
        // Two triangles TL-TR-BR and TL-BR-BL.
        EXPECT_EQ(p.ptc(3).x, p.ptc(0).x);
        // corners() skips vertices 3 and 4, so these comparisons are what ties the second triangle
        // to the first.
        EXPECT_EQ(p.ptc(3).u, p.ptc(0).u);
        EXPECT_EQ(p.ptc(4).x, p.ptc(2).x);
        EXPECT_EQ(p.ptc(4).v, p.ptc(2).v);
        const std::vector<Corner> got = corners(p);
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(got[i].x, expected[i].x);
            EXPECT_FLOAT_EQ(got[i].y, expected[i].y);
            EXPECT_FLOAT_EQ(got[i].u, expected[i].u);
            EXPECT_FLOAT_EQ(got[i].v, expected[i].v);
        }
    }
    // Also a check on batching: several draws pass only if they were merged into one packet. When
    // there is none, the empty packet returned has zero vertices, which the size assertions in the
    // tests catch before anything is read.
    DrawnPacket one(std::vector<DrawnPacket> packets)
    {
        EXPECT_EQ(packets.size(), 1u);
        return packets.empty() ? DrawnPacket{} : packets[0];
    }
};

// What a fitting operation gave against what it should.
struct Fit {
    Vector2 size;
    f32 scale;
    Vector2 offset;
};
// EXPECT_FLOAT_EQ allows a few units in the last place, so the results need not match bit for bit.
void expect_fit(const Fit& expected, const Vector2& size, f32 scale, const Vector2& offset)
{
    EXPECT_FLOAT_EQ(size.x, expected.size.x);
    EXPECT_FLOAT_EQ(size.y, expected.size.y);
    EXPECT_FLOAT_EQ(scale, expected.scale);
    EXPECT_FLOAT_EQ(offset.x, expected.offset.x);
    EXPECT_FLOAT_EQ(offset.y, expected.offset.y);
}

// Contain takes the smaller ratio of box to image: 100/200 and 100/100 give 0.5, so the image
// becomes 100 x 50 and 50 pixels of height are left over. Cover takes the larger, 1.0, and reports
// the box as the size because the overhang is cropped. Stretch returns the image's own size with
// scale 1 and no offset.
TEST(Render2DFit, fit_image_covers_contains_or_stretches)
{
    struct Case {
        // Mode 9 in the last row gives the same result as fitStretch, which pins down what an
        // unknown mode does.
        u32 mode;
        Vector2 box, image;
        // Alignment across and down. With 50 pixels left over, 2 centres (offset 25), 1 moves to
        // the far edge (50), and the unlisted 7 stays at the near edge (0).
        u32 h, v;
        Fit fit;
    } cases[] = {
        {r2d::fitContain, {100, 100}, {200, 100}, 2, 2, {{100, 50}, 0.5f, {0, 25}}},
        {r2d::fitContain, {100, 100}, {200, 100}, 2, 1, {{100, 50}, 0.5f, {0, 50}}},
        {r2d::fitContain, {100, 100}, {200, 100}, 2, 7, {{100, 50}, 0.5f, {0, 0}}},
        {r2d::fitContain, {100, 100}, {100, 200}, 2, 2, {{50, 100}, 0.5f, {25, 0}}},
        {r2d::fitContain, {100, 100}, {100, 200}, 1, 2, {{50, 100}, 0.5f, {50, 0}}},
        {r2d::fitCover, {100, 100}, {200, 100}, 2, 2, {{100, 100}, 1.0f, {0, 0}}},
        {r2d::fitCover, {100, 50}, {100, 100}, 2, 2, {{100, 50}, 1.0f, {0, 0}}},
        {r2d::fitStretch, {100, 100}, {200, 100}, 2, 2, {{200, 100}, 1.0f, {0, 0}}},
        {9, {100, 100}, {200, 100}, 2, 2, {{200, 100}, 1.0f, {0, 0}}},
    };
    for (const Case& c : cases) {
        Vector2 size, offset;
        f32 scale = 0;
        Render2D::fit_image(c.mode, c.box, c.image, c.h, c.v, &size, &scale, &offset);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " image " << c.image.x << "x" << c.image.y);
        expect_fit(c.fit, size, scale, offset);
    }
}

// The scale is the smaller box-to-content ratio but at most 1. Content of 20 x 10 keeps its size
// and, centred, is offset by (100 - 20) / 2 = 40 and (100 - 10) / 2 = 45. Content of 50 x 400 is
// held by its height: 100/400 = 0.25 gives 12.5 x 100, offset by 43.75 across.
TEST(Render2DFit, fit_down_shrinks_what_does_not_fit_and_never_enlarges)
{
    struct Case {
        Vector2 box, content;
        u32 h, v;
        Fit fit;
    } cases[] = {
        {{100, 100}, {20, 10}, 2, 2, {{20, 10}, 1.0f, {40, 45}}},
        {{100, 100}, {20, 10}, 1, 0, {{20, 10}, 1.0f, {80, 0}}},
        {{100, 100}, {200, 50}, 2, 2, {{100, 25}, 0.5f, {0, 37.5f}}},
        {{100, 100}, {50, 400}, 2, 2, {{12.5f, 100}, 0.25f, {43.75f, 0}}},
    };
    for (const Case& c : cases) {
        Vector2 size, offset;
        f32 scale = 0;
        Render2D::fit_down(c.box, c.content, c.h, c.v, &size, &scale, &offset);
        SCOPED_TRACE(testing::Message() << c.content.x << "x" << c.content.y);
        expect_fit(c.fit, size, scale, offset);
    }
}

// The box is 100 x 100 at (10, 20). Under cover the 200-pixel image keeps scale 1 and overhangs by
// 100, half on each side; 50 of 200 pixels is 0.25, hence u from 0.25 to 0.75. The quad stays the
// box and only the texture coordinates are cropped.
TEST_F(Render2DDraw, draw_image_places_and_crops_the_quad_by_fit_mode)
{
    const rhi::Handle t = texture(200, 100);
    struct Case {
        u32 fit;
        Corner corner[4];
    } cases[] = {
        // Contain: 100 x 50, moved down by 25.
        {r2d::fitContain, {{10, 45, 0, 0}, {110, 45, 1, 0}, {110, 95, 1, 1}, {10, 95, 0, 1}}},
        // Cover: the whole box, the middle half of the image's width.
        {r2d::fitCover, {{10, 20, 0.25f, 0}, {110, 20, 0.75f, 0}, {110, 120, 0.75f, 1}, {10, 120, 0.25f, 1}}},
        {r2d::fitStretch, {{10, 20, 0, 0}, {110, 20, 1, 0}, {110, 120, 1, 1}, {10, 120, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        const DrawnPacket p =
            one(frame([&] { r2d().draw_image(frame_of(t), 10, 20, 100, 100, 3, Color(1, 0.5f, 0, 1), 2, c.fit); }));
        expect_corners(p, c.corner);
        EXPECT_EQ(p.ptc(0).color, 0xFF007FFFu); // R in the low byte, 0.5 truncated to 127
        // Depth comes from the layer argument alone, so the fit mode must not change it.
        EXPECT_FLOAT_EQ(p.ptc(0).z, r2d::layer_depth(3));
    }
}

// Stretched draws of one drawable, its first draw of a frame and those after it (which find it
// among the recent ones), in a frame and again in the next: each quad its own corners, texture
// coordinates (turned or not) and colour, whatever the draw before it had.
TEST_F(Render2DDraw, repeated_stretched_draws_keep_each_quads_corners_and_colour)
{
    const rhi::Handle t = texture(64, 64);
    const f32 a = 0.125f, b = 0.25f, c = 0.5f, d = 0.75f; // u0, v0, u1, v1
    struct Case {
        // The quads are 20 wide and 30 apart, so no two share an x and a corner left over from the
        // previous draw shows up.
        f32 x;
        bool rotated;
        Color color;
        // The expected vertex colour, alpha in the top byte: blue at alpha 0.5 is 0x7FFF0000,
        // since 127.5 is truncated to 127 (0x7F).
        u32 packed;
        f32 uv[4][2]; // TL, TR, BR, BL
    } cases[] = {
        {0, false, Color(1, 0.5f, 0, 1), 0xFF007FFFu, {{a, b}, {c, b}, {c, d}, {a, d}}},
        {30, true, Color(1, 0.5f, 0, 1), 0xFF007FFFu, {{c, b}, {c, d}, {a, d}, {a, b}}},
        {60, false, Color(0, 0, 1, 0.5f), 0x7FFF0000u, {{a, b}, {c, b}, {c, d}, {a, d}}},
        {90, true, Color(1, 1, 1, 1), 0xFFFFFFFFu, {{c, b}, {c, d}, {a, d}, {a, b}}},
        {120, false, Color(0, 0, 1, 0.5f), 0x7FFF0000u, {{a, b}, {c, b}, {c, d}, {a, d}}},
    };
    // The second round draws into storage that the first one filled, so stale vertices would show
    // there.
    for (u32 round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "frame " << round);
        // All five draws share layer, texture and the value 2, so they land in one packet of 30
        // vertices in call order.
        const DrawnPacket p = one(frame([&] {
            for (const Case& k : cases)
                r2d().draw_image(frame_of(t, a, b, c, d, k.rotated), k.x, 6, 20, 10, 5, k.color, 2, r2d::fitStretch);
        }));
        // Must hold before the loop, which erases up to 24 vertices from the front of a copy.
        ASSERT_EQ(p.vertices(), 6u * std::size(cases));
        for (u32 q = 0; q < std::size(cases); ++q) {
            const Case& k = cases[q];
            SCOPED_TRACE(q);
            DrawnPacket quad = p;
            // expect_corners looks only at the first quad, so the ones before q are cut off: for q
            // = 2 that is 12 vertices.
            quad.bytes.erase(quad.bytes.begin(), quad.bytes.begin() + q * 6 * sizeof(r2d::VertexPTC));
            const Corner expected[4] = {{k.x, 6, k.uv[0][0], k.uv[0][1]},
                                        {k.x + 20, 6, k.uv[1][0], k.uv[1][1]},
                                        {k.x + 20, 16, k.uv[2][0], k.uv[2][1]},
                                        {k.x, 16, k.uv[3][0], k.uv[3][1]}};
            expect_corners(quad, expected);
            // expect_corners does not look at colour or depth, and a vertex that kept an old
            // colour could be any of the six.
            for (u32 i = 0; i < 6; ++i) {
                EXPECT_EQ(quad.ptc(i).color, k.packed);
                EXPECT_FLOAT_EQ(quad.ptc(i).z, r2d::layer_depth(5));
            }
        }
    }
}

TEST_F(Render2DDraw, a_frame_without_a_texture_fills_its_box_untextured)
{
    // No pixel size to fit: the quad is the box, with finite coordinates, and binds no texture.
    for (u32 fit : {r2d::fitCover, r2d::fitContain}) {
        const DrawnPacket p = one(
            frame([&] { r2d().draw_image(frame_of(rhi::InvalidHandle), 4, 6, 10, 20, 2, Color(1, 1, 1, 1), 1, fit); }));
        // The box's far corner is (4 + 10, 6 + 20) = (14, 26), with the frame's full 0 to 1
        // coordinates.
        const Corner expected[4] = {{4, 6, 0, 0}, {14, 6, 1, 0}, {14, 26, 1, 1}, {4, 26, 0, 1}};
        expect_corners(p, expected);
        // Asking with the same layer, texture and last argument as the draw gives the drawable
        // that the draw used.
        EXPECT_EQ(r2d().add_image(2, rhi::InvalidHandle, 1)->texture_set(), rhi::InvalidHandle);
    }
}

// Flip 1 swaps left and right, 2 swaps top and bottom, 3 does both, and 7 acts as no flip. Flips
// work on the screen, after the turn: for a turned frame, flip 1 exchanges the TL and TR pairs of
// the unflipped row, and BL with BR.
TEST_F(Render2DDraw, quads_map_turned_frames_and_each_flip_code)
{
    const rhi::Handle t = texture(64, 64);
    // Four different values, so that a swapped or repeated coordinate cannot pass by chance.
    const f32 a = 0.125f, b = 0.25f, c = 0.5f, d = 0.75f; // u0, v0, u1, v1
    struct Case {
        bool rotated;
        u32 flip;
        f32 uv[4][2]; // TL, TR, BR, BL
    } cases[] = {
        {false, 0, {{a, b}, {c, b}, {c, d}, {a, d}}},
        {false, 1, {{c, b}, {a, b}, {a, d}, {c, d}}},
        {false, 2, {{a, d}, {c, d}, {c, b}, {a, b}}},
        {false, 3, {{c, d}, {a, d}, {a, b}, {c, b}}},
        {false, 7, {{a, b}, {c, b}, {c, d}, {a, d}}},
        // A turned frame: the screen's y runs along u.
        {true, 0, {{c, b}, {c, d}, {a, d}, {a, b}}},
        {true, 1, {{c, d}, {c, b}, {a, b}, {a, d}}},
        {true, 2, {{a, b}, {a, d}, {c, d}, {c, b}}},
        {true, 3, {{a, d}, {a, b}, {c, b}, {c, d}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "rotated " << k.rotated << " flip " << k.flip);
        const DrawnPacket p = one(frame([&] {
            r2d().draw_image_flipped(frame_of(t, a, b, c, d, k.rotated), 5, 6, 20, 10, 1, Color(1, 1, 1, 1), 1, k.flip);
        }));
        const Corner expected[4] = {{5, 6, k.uv[0][0], k.uv[0][1]},
                                    {25, 6, k.uv[1][0], k.uv[1][1]},
                                    {25, 16, k.uv[2][0], k.uv[2][1]},
                                    {5, 16, k.uv[3][0], k.uv[3][1]}};
        expect_corners(p, expected);
    }
    // draw_image takes a turned frame's size turned: 16 x 64 pixels contained in 32 x 32.
    const rhi::Handle wide = texture(64, 32);
    // The frame covers 64 x 16 pixels of the texture and stands 16 x 64 once turned. Contained in
    // 32 x 32 it is scaled by 0.5 to 8 x 32 and centred at x = (32 - 8) / 2 = 12, so it spans 12
    // to 20. Without turning the size first it would come out lying flat.
    const DrawnPacket p = one(frame([&] {
        r2d().draw_image(frame_of(wide, 0, 0, 1, 0.5f, true), 0, 0, 32, 32, 1, Color(1, 1, 1, 1), 1, r2d::fitContain);
    }));
    const Corner expected[4] = {{12, 0, 1, 0}, {20, 0, 1, 0.5f}, {20, 32, 0, 0.5f}, {12, 32, 0, 0}};
    expect_corners(p, expected);
}

TEST_F(Render2DDraw, transformed_images_move_each_corner_through_the_matrix)
{
    const rhi::Handle t = texture(8, 4);
    // Entries 0 to 2 are the first row and 3 to 5 the second. Entries 1 and 3 are not set here,
    // and the expected corners need them to be zero.
    Matrix3 m; // rows (2, 0, 100), (0, 3, 50)
    m.m[0] = 2;
    m.m[2] = 100;
    m.m[4] = 3;
    m.m[5] = 50;
    const DrawnPacket p = one(frame([&] { r2d().draw_image_transformed(frame_of(t), m, 2, 0x80FFFFFFu, 4); }));
    // The quad starts as the frame's pixel size, 8 x 4, at the origin. Its far corner becomes (2 *
    // 8 + 100, 3 * 4 + 50) = (116, 62).
    const Corner expected[4] = {{100, 50, 0, 0}, {116, 50, 1, 0}, {116, 62, 1, 1}, {100, 62, 0, 1}};
    expect_corners(p, expected);
    EXPECT_EQ(p.ptc(0).color, 0x80FFFFFFu);
    // The last argument of the draw chooses the pipeline, here the one for 4.
    EXPECT_EQ(p.pipeline, r2d().pipeline_state(4));
}

// A glyph's quad through a turn that rounds: each corner is m's row products summed left to
// right from the pixel corner, bit for bit (the text's pictures depend on it), for a plain and a
// turned frame, mirrored or not.
TEST_F(Render2DDraw, transformed_corners_round_as_the_row_products_summed_in_order)
{
    const rhi::Handle t = texture(8, 4);
    for (bool turned : {false, true})
        for (f32 mirror : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << turned << " " << mirror);
            Matrix3 m; // a turn by 0.3 scaled by 1.7, moved by (101.3, 47.9)
            // The factors are the cosine and sine of 0.3. Mirror scales the first column only,
            // which flips the image along its own x before the turn.
            m.m[0] = mirror * 1.7f * 0.955336f;
            m.m[1] = -1.7f * 0.295520f;
            m.m[2] = 101.3f;
            m.m[3] = mirror * 1.7f * 0.295520f;
            m.m[4] = 1.7f * 0.955336f;
            m.m[5] = 47.9f;
            const rhi::TextureFrame f = frame_of(t, 0.1f, 0.2f, 0.6f, 0.45f, turned);
            const DrawnPacket p = one(frame([&] { r2d().draw_image_transformed(f, m, 2, 0xFFFFFFFFu, 4); }));
            ASSERT_EQ(p.vertices(), 6u);
            // The frame's bounds are not exact in binary, so the size is taken from pixel_size
            // instead of being written out; a rounded literal could spoil the exact comparison.
            const Vector2 size = rhi::TextureImage::pixel_size(f);
            // Vertex order of each triangle: TL, TR, BR and TL, BR, BL; mirrored, the last two swap.
            const f32 px[2][3] = {{0, size.x, size.x}, {0, size.x, 0}};
            const f32 py[2][3] = {{0, 0, size.y}, {0, size.y, size.y}};
            for (u32 k = 0; k < 2; ++k)
                for (u32 c = 0; c < 3; ++c) {
                    // Maps a corner of the unmirrored order to where it is stored. Mirrored, c = 1
                    // goes to 2 and c = 2 to 1 while c = 0 stays: for k = 1 and c = 1 the vertex
                    // is 3 + 2 = 5.
                    const u32 at = 3 * k + (mirror < 0 && c != 0 ? 3 - c : c);
                    const f32 x = px[k][c], y = py[k][c];
                    // Exact equality is intended. Adding the same terms in another order can round
                    // differently, so this expression must keep the order the renderer uses.
                    EXPECT_EQ(p.ptc(at).x, m.m[0] * x + m.m[1] * y + m.m[2]) << at;
                    // The minus is applied to the finished sum, which changes the sign without any
                    // further rounding.
                    EXPECT_EQ(p.ptc(at).y, -(m.m[3] * x + m.m[4] * y + m.m[5])) << at;
                }
        }
}

// Twice the signed screen area of triangle k of a packet.
f32 turn_of(const DrawnPacket& p, u32 k)
{
    const r2d::VertexPTC &a = p.ptc(3 * k), &b = p.ptc(3 * k + 1), &c = p.ptc(3 * k + 2);
    // Works on the stored y, whose sign is opposite to the screen's. The sign alone therefore says
    // little; it is meant for comparing two packets.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST_F(Render2DDraw, a_mirroring_transform_keeps_the_triangles_facing_the_viewer)
{
    const rhi::Handle t = texture(8, 4);
    Matrix3 plain, mirrored; // rows (2, 0, 100), (0, 3, 50) and (-2, 0, 100), (0, 3, 50)
    // The sign of this entry is the only difference between the two matrices.
    plain.m[0] = 2;
    mirrored.m[0] = -2;
    for (Matrix3* m : {&plain, &mirrored}) {
        m->m[2] = 100;
        m->m[4] = 3;
        m->m[5] = 50;
    }
    const DrawnPacket a = one(frame([&] { r2d().draw_image_transformed(frame_of(t), plain, 2, 0xFFFFFFFFu, 4); }));
    const DrawnPacket b = one(frame([&] { r2d().draw_image_transformed(frame_of(t), mirrored, 2, 0xFFFFFFFFu, 4); }));
    ASSERT_EQ(b.vertices(), 6u);
    for (u32 k = 0; k < 2; ++k) {
        // The product is positive only when both triangles turn the same way. For the first
        // triangle both areas are -192; without swapping two vertices the mirrored one would be
        // +192, and back-face culling could drop it.
        EXPECT_GT(turn_of(a, k) * turn_of(b, k), 0.0f) << k;
        EXPECT_NE(turn_of(b, k), 0.0f) << k;
    }
    // The image lies left of x = 100, its left edge (u = 0) at 100.
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_LE(b.ptc(i).x, 100.0f);
        // Compares two conditions: u is 0 exactly where x is 100. The opposite edge lies at 100 -
        // 2 * 8 = 84, so this fails if the vertices were swapped without their texture
        // coordinates.
        EXPECT_EQ(b.ptc(i).u == 0.0f, b.ptc(i).x == 100.0f) << i;
    }
}

TEST_F(Render2DDraw, rectangles_draw_the_same_from_any_two_opposite_corners)
{
    // Both diagonals, each from both ends, of the rectangle from (10, 20) to (40, 30).
    const f32 orders[4][4] = {{10, 20, 40, 30}, {40, 30, 10, 20}, {10, 30, 40, 20}, {40, 20, 10, 30}};
    for (bool filled : {true, false}) {
        std::vector<std::vector<u8>> seen;
        for (const auto& o : orders) {
            const DrawnPacket p =
                one(frame([&] { r2d().draw_rect(o[0], o[1], o[2], o[3], 1, 0xFFFFFFFFu, filled, 1); }));
            seen.push_back(p.bytes);
            if (filled) {
                ASSERT_EQ(p.vertices(), 6u);
                // (TL, BR, BL) then (TL, TR, BR), on the white texture with plain texture coordinates.
                const f32 xs[6] = {10, 40, 10, 10, 40, 40}, ys[6] = {20, 30, 30, 20, 20, 30};
                for (u32 i = 0; i < 6; ++i) {
                    EXPECT_EQ(p.ptc(i).x, xs[i]) << i;
                    EXPECT_EQ(-p.ptc(i).y, ys[i]) << i;
                }
                EXPECT_EQ(p.view, view_of(r2d().white_texture()));
            } else {
                // The outline is four separate lines of two vertices each, TL-TR, TR-BR, BR-BL and
                // BL-TL, in the vertex format without texture coordinates.
                ASSERT_EQ(p.vertices(), 8u);
                const f32 xs[8] = {10, 40, 40, 40, 40, 10, 10, 10}, ys[8] = {20, 20, 20, 30, 30, 30, 30, 20};
                for (u32 i = 0; i < 8; ++i) {
                    EXPECT_EQ(p.pc(i).x, xs[i]) << i;
                    EXPECT_EQ(-p.pc(i).y, ys[i]) << i;
                }
            }
        }
        // Comparing whole byte strings covers colour, depth and texture coordinates too, which the
        // loops above leave out.
        for (const std::vector<u8>& s : seen)
            EXPECT_EQ(s, seen[0]) << "filled " << filled;
    }
}

// The angle is in radians and turns counter-clockwise on the screen. At a quarter turn the top
// edge of 30 pixels points up, which takes TR to (10, 20 - 30) = (10, -10), and the side of 10
// pixels points right, which takes BL to (20, 20).
TEST_F(Render2DDraw, rotated_rectangles_turn_their_corners_about_the_top_left)
{
    struct Case {
        f32 angle;
        Vector2 tr, br, bl;
    } cases[] = {
        {0.0f, {40, 20}, {40, 30}, {10, 30}},
        {Mathf::Pi * 0.5f, {10, -10}, {20, -10}, {20, 20}},
    };
    for (const Case& c : cases) {
        for (bool filled : {true, false}) {
            SCOPED_TRACE(testing::Message() << "angle " << c.angle << " filled " << filled);
            r2d::RotatedRect r;
            r.x = 10;
            r.y = 20;
            r.width = 30;
            r.height = 10;
            r.angle = c.angle;
            r.filled = filled;
            r.layer = 6;
            const DrawnPacket p = one(frame([&] { r2d().draw_rotated_rect(r); }));
            const Vector2 tl(10, 20);
            // Filled, the order is the two triangles that draw_rect uses; as an outline, each
            // corner ends one line and starts the next.
            const std::vector<Vector2> expected =
                filled ? std::vector<Vector2>{tl, c.br, c.bl, tl, c.tr, c.br}
                       : std::vector<Vector2>{tl, c.tr, c.tr, c.br, c.br, c.bl, c.bl, tl};
            ASSERT_EQ(p.vertices(), expected.size());
            for (u32 i = 0; i < expected.size(); ++i) {
                // The two forms have different vertex layouts, so the accessor has to follow
                // filled or the bytes would be misread.
                const f32 x = filled ? p.ptc(i).x : p.pc(i).x, y = filled ? -p.ptc(i).y : -p.pc(i).y;
                // A tolerance is needed because the cosine of a float quarter turn is not exactly
                // zero.
                EXPECT_NEAR(x, expected[i].x, 1e-4f) << i;
                EXPECT_NEAR(y, expected[i].y, 1e-4f) << i;
            }
        }
    }
}

// One side under a pixel is enough, in either direction, filled or not. The third rectangle has
// its corners reversed and is 0.5 wide. The result must be no packet at all, not a packet without
// vertices.
TEST_F(Render2DDraw, shapes_under_one_pixel_draw_nothing)
{
    r2d::RotatedRect thin;
    thin.width = 0.9f;
    thin.height = 10;
    r2d::RotatedRect low = thin;
    low.width = 10;
    low.height = 0.5f;
    EXPECT_TRUE(frame([&] {
                    r2d().draw_rect(10, 10, 10.9f, 30, 1, 0xFFFFFFFFu, true, 1);
                    r2d().draw_rect(10, 10, 30, 10.5f, 1, 0xFFFFFFFFu, false, 1);
                    r2d().draw_rect(30, 10, 29.5f, 0, 1, 0xFFFFFFFFu, true, 1);
                    r2d().draw_rotated_rect(thin);
                    r2d().draw_rotated_rect(low);
                }).empty());
}

TEST_F(Render2DDraw, storage_grows_only_past_its_capacity_and_a_steady_frame_allocates_nothing)
{
    const rhi::Handle t = texture();
    // Each count adds that many quads and as many lines in layer 8: 40 gives 240 image vertices
    // and 80 line vertices.
    auto draws = [&](u32 quads) {
        for (u32 i = 0; i < quads; ++i)
            r2d().draw_image(frame_of(t), f32(i), 0, 4, 4, 8, Color(1, 1, 1, 1), 1, r2d::fitStretch);
        for (u32 i = 0; i < quads; ++i)
            r2d().draw_line(0, f32(i), 9, f32(i), 8, 0xFFFFFFFFu, 1);
    };
    frame([&] { draws(40); });
    // The same layer, texture and last argument find the drawable that the frame filled. The
    // pointers are kept and read again after later frames, so the drawables must stay in place.
    const r2d::ImageDrawable* image = r2d().add_image(8, t, 1);
    const r2d::LineDrawable* line = r2d().add_line(8, 1);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(line, nullptr);
    // Stored is the number of vertices the storage holds, reserved the number it has room for. The
    // first frame of 40 sets both as the baseline.
    const u32 image_stored = image->stored_vertices(), image_room = image->reserved_vertices();
    const u32 line_stored = line->stored_vertices(), line_room = line->reserved_vertices();
    EXPECT_EQ(image_stored, 240u);
    EXPECT_EQ(line_stored, 80u);

    frame([&] { draws(10); }); // fewer: the storage stays as it is
    // Stays 240 although this frame used only 60, so the stored count is not the number drawn
    // last.
    EXPECT_EQ(image->stored_vertices(), image_stored);
    EXPECT_EQ(line->stored_vertices(), line_stored);

    const mem::AllocatorStats before = mem::tmp_mem()->statistics();
    std::vector<DrawnPacket> packets;
    // The steps of frame() are written out so that the second reading can be taken straight after
    // end(), before the packets are read back and the frame is presented.
    open_list();
    r2d().begin();
    draws(40);
    r2d().end(list, {});
    const mem::AllocatorStats after = mem::tmp_mem()->statistics();
    packets = drawn();
    rhi::end_packet_list(list);
    rhi::end_render_scene(scene);
    rhi::present();
    // All four counters are compared, since storage could also grow through a reallocation or by
    // being extended in place.
    EXPECT_EQ(after.allocs, before.allocs);
    EXPECT_EQ(after.reallocs, before.reallocs);
    EXPECT_EQ(after.expands, before.expands);
    EXPECT_EQ(after.resizes, before.resizes);
    EXPECT_EQ(image->reserved_vertices(), image_room);
    EXPECT_EQ(line->reserved_vertices(), line_room);
    // Images and lines differ in vertex format and pipeline and cannot share a packet; the images
    // come first.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].vertices(), 240u);
    EXPECT_EQ(packets[1].vertices(), 80u);

    // The room divided by 6 is the number of whole quads that fit, and 10 more must overflow it: a
    // room of 240 would give 50 quads, or 300 vertices.
    frame([&] { draws(image_room / 6 + 10); }); // past the room: it grows
    EXPECT_GT(image->reserved_vertices(), image_room);
    EXPECT_EQ(image->stored_vertices(), (image_room / 6 + 10) * 6);
    // Checks the stored count, not the room, because the quad count comes from the image's room.
    // At least 50 lines need 100 vertices, more than the 80 stored before, but the line's room
    // might already hold them.
    EXPECT_GT(line->stored_vertices(), line_stored);
}

} // namespace
} // namespace tarnel::test
