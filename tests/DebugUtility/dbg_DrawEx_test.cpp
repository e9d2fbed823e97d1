// The debug drawer on the null device: batch growth, empty frames and unusable batches, packet
// order and fonts, the 2D transform, text, shapes, the set-up of callers' packets, queueing
// before init and a second start after shutdown.
#include "DbgDrawTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Stats.h"

#include <cstring>

namespace tarnel::test {
namespace {

using Batch = DbgDraw::Batch;

// The 4x4 matrix in a const buffer's registers first..first+3.
Matrix4 const_matrix(rhi::Handle cb, u32 first = 0)
{
    // Stays at the default matrix if the handle gives no buffer, the buffer has no value, or it
    // has fewer than first + 4 registers. A missing buffer then shows up as a failed comparison,
    // not a crash. A register is 16 bytes, so first = 4 reads from byte 64.
    Matrix4 m;
    const rhi::ConstBufferDX11* c = rhi::const_buffer(cb);
    if (c != nullptr && c->_value != nullptr && c->reg_cnt >= first + 4)
        std::memcpy(m.m, c->_value + first * 16, sizeof(m.m));
    return m;
}

// Where a vertex (x, y, z) lands in clip space under m.
void clip_of(const Matrix4& m, f32 x, f32 y, f32 z, f32 out[4])
{
    // The vector is a column and the matrix is stored row by row, so a translation sits in
    // elements 3, 7 and 11.
    const f32 v[4] = {x, y, z, 1};
    for (u32 r = 0; r < 4; ++r)
        out[r] = m.m[4 * r] * v[0] + m.m[4 * r + 1] * v[1] + m.m[4 * r + 2] * v[2] + m.m[4 * r + 3] * v[3];
}

class DbgDrawFrame : public DbgDrawTest {};

TEST_F(DbgDrawFrame, a_full_request_refuses_three_frames_then_the_third_flush_doubles_the_buffers)
{
    Batch& b = batch(DbgDraw::Lines3D);
    // The capacity is in bytes. A 3D line vertex takes 16, so 16,384 vertices are exactly 262,144
    // bytes, the first size that is refused.
    ASSERT_EQ(b.capacity, 262144u);
    open_list();
    EXPECT_EQ(b.alloc(16384), nullptr) << "exactly full is refused";
    EXPECT_TRUE(b.grow_pending);
    // Two vertices would fit easily, but a batch waiting to grow takes nothing.
    DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(b.count, 0u);
    DbgDraw::flush(list, Matrix4(), Matrix4());
    EXPECT_TRUE(close_list().empty());
    // The flush above was the first of the three. These two frames bring the second and the third,
    // so the capacity is still the old one at the start of both.
    for (u32 f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(b.capacity, 262144u);
        const std::vector<DrawnPacket> drawn = frame([] { DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu); });
        EXPECT_TRUE(drawn.empty()) << "small requests wait for the growth too";
    }
    EXPECT_EQ(b.capacity, 524288u);
    EXPECT_FALSE(b.grow_pending);
    // One message for the batch, not one for each of its two buffers.
    EXPECT_EQ(count_logged('i', "\"line2.3D\" VB grown to 524'288"), 1u);
    for (rhi::Handle h : b.buffers)
        EXPECT_EQ(rhi::vertex_buffer(h)->size, 524288u);
    EXPECT_EQ(frame([] { DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu); }).size(), 1u);
}

TEST_F(DbgDrawFrame, a_refused_growth_keeps_the_old_buffers_and_lets_the_batch_draw_again)
{
    Batch& b = batch(DbgDraw::Tris2D);
    const rhi::Handle old[2] = {b.buffers[0], b.buffers[1]};
    // 1,024 vertices of 16 bytes are exactly the 16,384 bytes of this batch, so the request is
    // refused and the growth is due at the third flush.
    frame([&] { EXPECT_EQ(b.alloc(1024), nullptr); });
    frame([] {});
    // Set just before the third frame, whose flush tries the growth, so that the failure hits the
    // new vertex buffer.
    device->fail(d3d::NullDevice::Op::CreateBuffer, 1);
    frame([] {});
    EXPECT_EQ(count_logged('i', "FAILED to grow \"tri.2D\" VB to 32'768"), 1u);
    EXPECT_EQ(b.capacity, 16384u);
    EXPECT_FALSE(b.grow_pending);
    // Accepts the two handles in either order, since what counts is that both old buffers are
    // still there.
    EXPECT_TRUE((b.buffers[0] == old[0] && b.buffers[1] == old[1]) ||
                (b.buffers[0] == old[1] && b.buffers[1] == old[0]));
    EXPECT_EQ(frame([] { DbgDraw::fill_rect_2d(0, 0, 4, 4, 0xFFFFFFFFu); }).size(), 1u);
}

TEST_F(DbgDrawFrame, an_empty_frame_records_nothing_and_switches_buffers_an_unusable_batch_is_left_alone)
{
    // Which buffer a batch is on depends on the frames before this case, so the check is against
    // the index found here.
    u32 current[DbgDraw::BatchCount];
    for (u32 i = 0; i < DbgDraw::BatchCount; ++i)
        current[i] = batch(i).current;
    EXPECT_TRUE(frame([] {}).empty());
    EXPECT_EQ(device->count(d3d::NullDevice::Op::Draw), 0u);
    // The two buffers take turns each frame, also when nothing was queued: the index goes from 0
    // to 1 or from 1 to 0.
    for (u32 i = 0; i < DbgDraw::BatchCount; ++i)
        EXPECT_EQ(batch(i).current, 1 - current[i]) << batch(i).name;

    // A batch whose current buffer could not be made takes nothing and stays where it is.
    Batch& b = batch(DbgDraw::Lines2D);
    // The drawer lives for the whole suite, so the real handle is kept aside and put back at the
    // end of the case. Otherwise later cases would find a batch that draws nothing, and the
    // buffer's handle would be lost.
    const rhi::Handle kept = b.buffers[b.current];
    b.buffers[b.current] = rhi::InvalidHandle;
    b.grow_pending = true; // a flush that ran the batch's growth would clear it
    const u32 at = b.current;
    const std::vector<DrawnPacket> drawn = frame([] { DbgDraw::line_2d(0, 0, 5, 5, 0xFFFFFFFFu); });
    EXPECT_TRUE(drawn.empty());
    // The other batches switch in this flush; this one must stay on the same index, so that the
    // handle put back below goes into the slot it came from.
    EXPECT_EQ(b.current, at);
    EXPECT_TRUE(b.grow_pending);
    EXPECT_EQ(b.count, 0u);
    b.buffers[b.current] = kept;
    b.grow_pending = false;
}

TEST_F(DbgDrawFrame, packets_go_3d_lines_triangles_lines_normal_text_small_text)
{
    // Everything is queued in the reverse of the expected order, so the order of the packets comes
    // from the flush and not from the calls. The two 3D lines end up in one packet of 4 vertices.
    const std::vector<DrawnPacket> drawn = frame([] {
        DbgDraw::use_small_font();
        DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "sm");
        DbgDraw::use_normal_font();
        DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "abc");
        DbgDraw::line_2d(0, 0, 3, 3, 0xFF0000FFu);
        DbgDraw::fill_rect_2d(0, 0, 3, 3, 0xFF00FF00u);
        DbgDraw::line_3d(0, 0, 0, 1, 0, 0, 0xFFFF0000u);
        DbgDraw::line_3d(0, 0, 0, 0, 1, 0, 0xFFFF0000u);
    });
    ASSERT_EQ(drawn.size(), 5u);
    const rhi::Handle color = DbgDraw::resource(DbgDraw::ColorPipeline),
                      text = DbgDraw::resource(DbgDraw::TextPipeline);
    const void* d2 = depth_object(DbgDraw::resource(DbgDraw::Depth2D));
    const void* d3 = depth_object(DbgDraw::resource(DbgDraw::Depth3D));
    // The counts follow from the shapes: 2 vertices a line, 6 a filled rectangle and 6 a
    // character, so "abc" gives 18 and "sm" 12. A vertex with texture coordinates takes 24 bytes,
    // the others 16. A null view means that the view is not checked for that packet.
    struct Expected {
        rhi::Handle pipeline;
        const void* depth;
        u32 vertices;
        u32 stride;
        const void* view;
    } expected[] = {
        {color, d3, 4, 16, nullptr},
        {color, d2, 6, 16, nullptr},
        {color, d2, 2, 16, nullptr},
        {text, d2, 18, 24, texture_view_of_set(DbgDraw::resource(DbgDraw::FontNormalSet))},
        {text, d2, 12, 24, texture_view_of_set(DbgDraw::resource(DbgDraw::FontSmallSet))},
    };
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].pipeline, expected[i].pipeline);
        EXPECT_EQ(drawn[i].depth, expected[i].depth);
        EXPECT_EQ(drawn[i].vertex_count, expected[i].vertices);
        EXPECT_EQ(drawn[i].stride, expected[i].stride);
        if (expected[i].view != nullptr) {
            EXPECT_EQ(drawn[i].view, expected[i].view);
        }
    }
    // These two checks give the table its meaning: with equal depth states or equal font views, a
    // mix-up would pass unseen.
    EXPECT_NE(d2, d3);
    EXPECT_NE(texture_view_of_set(DbgDraw::resource(DbgDraw::FontNormalSet)),
              texture_view_of_set(DbgDraw::resource(DbgDraw::FontSmallSet)));
    EXPECT_EQ(drawn[1].pc(0).z, 0.5f);
    EXPECT_EQ(drawn[0].pc(1).x, 1.0f);
    // Vertex 3 is the end of the second line, so the lines keep their order within the packet.
    EXPECT_EQ(drawn[0].pc(3).y, 1.0f);
}

TEST_F(DbgDrawFrame, the_3d_lines_take_projection_times_view)
{
    const Matrix4 view = Matrix4::make_translation(0, 0, 5), projection = Matrix4::scaling(2, 3, 1);
    frame([] { DbgDraw::line_3d(0, 0, 0, 1, 0, 0, 0xFFFFFFFFu); }, view, projection);
    // Read after the frame has closed; the const buffer still holds what the flush wrote.
    const Matrix4 m = const_matrix(DbgDraw::resource(DbgDraw::Const3D));
    const Matrix4 want = Matrix4::multiplied(projection, view);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], want.m[i]) << i;
}

TEST_F(DbgDrawFrame, the_2d_transform_puts_the_window_corners_on_the_clip_corners)
{
    struct Case {
        i32 w, h; // 0: the size cannot be read
        f32 cw, ch;
    } cases[] = {{320, 200, 320, 200}, {1280, 720, 1280, 720}, {0, 0, 640, 480}};
    // Each case sets the window first and then runs a frame, because the flush is what writes the
    // transform. The last one takes the window functions away, and the transform must then be that
    // of 640 by 480.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        if (c.w == 0)
            core::core().set_window_ops(core::WindowOps{});
        else
            set_client_size(c.w, c.h);
        // An empty frame is enough: the matrices are written even if there is nothing to draw.
        frame([] {});
        for (rhi::Handle cb : {DbgDraw::resource(DbgDraw::Const2D), DbgDraw::resource(DbgDraw::TextConst)}) {
            const Matrix4 m = const_matrix(cb);
            f32 p[4];
            // The draws negate y, so in the vertices the window runs from (0, 0) to (w, -h). For
            // 320 by 200, (0, 0) must land on (-1, 1) and (320, -200) on (1, -1).
            clip_of(m, 0, -0.0f, 0, p);
            EXPECT_FLOAT_EQ(p[0], -1);
            EXPECT_FLOAT_EQ(p[1], 1);
            EXPECT_FLOAT_EQ(p[3], 1);
            clip_of(m, c.cw, -c.ch, 0.5f, p);
            EXPECT_FLOAT_EQ(p[0], 1);
            EXPECT_FLOAT_EQ(p[1], -1);
            EXPECT_FLOAT_EQ(p[2], 0.5f) << "clip depth 0..1: the filled rectangles stay inside";
        }
    }
}

// ---- text -----------------------------------------------------------------------------------------

class DbgDrawText : public DbgDrawTest {
protected:
    // Steps back from the cursor, which stands behind the last vertex, to the first one of the
    // frame. A batch with a null cursor gives null.
    static DbgDraw::VertexPTC* vertices(u32 batch_index)
    {
        const Batch& b = batch(batch_index);
        return b.cursor != nullptr ? reinterpret_cast<DbgDraw::VertexPTC*>(b.cursor) - b.count : nullptr;
    }
};

TEST_F(DbgDrawText, a_character_samples_its_cell_in_each_font_and_a_space_the_blank_cell)
{
    // The cells are given in texels of a texture 128 wide and high, so the checks divide by 128.
    // For the normal font the cell runs from 56 to 56 + 7 and from 26 to 26 + 13.
    struct Case {
        bool small;
        u32 batch;
        f32 u0, v0, u1, v1; // texels
        i32 w, h;
    } cases[] = {{false, DbgDraw::TextNormal, 56, 26, 63, 39, 7, 13},
                 {true, DbgDraw::TextSmall, 40, 22, 45, 33, 5, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.small);
        open_list();
        if (c.small)
            DbgDraw::use_small_font();
        else
            DbgDraw::use_normal_font();
        // The result counts characters, the space included, and the space takes six vertices like
        // any other.
        EXPECT_EQ(DbgDraw::text_2d(10, 20, 0xFF00FFFFu, "A "), 2);
        ASSERT_EQ(batch(c.batch).count, 12u);
        const DbgDraw::VertexPTC* v = vertices(c.batch);
        ASSERT_NE(v, nullptr);
        // (pen, bottom, ua, vb), (pen, top, ua, va), (pen + w, bottom, ub, vb), ...
        EXPECT_EQ(v[0].x, 10.0f);
        // Vertex 0 is the bottom left corner and vertex 1 the top left. With y negated, the bottom
        // of a 13 pixel cell drawn at 20 is -33.
        EXPECT_EQ(v[0].y, -20.0f - f32(c.h));
        EXPECT_EQ(v[1].y, -20.0f);
        EXPECT_EQ(v[2].x, 10.0f + f32(c.w));
        EXPECT_FLOAT_EQ(v[0].u, c.u0 / 128);
        EXPECT_FLOAT_EQ(v[0].v, c.v1 / 128);
        EXPECT_FLOAT_EQ(v[1].v, c.v0 / 128);
        EXPECT_FLOAT_EQ(v[4].u, c.u1 / 128);
        EXPECT_FLOAT_EQ(v[4].v, c.v0 / 128);
        EXPECT_EQ(v[0].color, 0xFF00FFFFu);
        // The space: the blank cell at (128 - w, 128 - h), one cell further on.
        EXPECT_EQ(v[6].x, 10.0f + f32(c.w));
        // For the normal font the blank cell starts at (121, 115), for the small one at (123,
        // 117). Both end at the texture's corner, where u and v are 1.
        EXPECT_FLOAT_EQ(v[7].u, f32(128 - c.w) / 128);
        EXPECT_FLOAT_EQ(v[7].v, f32(128 - c.h) / 128);
        EXPECT_FLOAT_EQ(v[10].u, 1.0f);
        EXPECT_FLOAT_EQ(v[8].v, 1.0f);
        // Flushed inside the loop, while the case's list is open, so that nothing queued is left
        // for the next turn.
        DbgDraw::flush(list, Matrix4(), Matrix4());
        close_list();
    }
}

TEST_F(DbgDrawText, long_texts_are_cut_and_bytes_outside_the_font_draw_blank)
{
    open_list();
    const std::string long_text(300, 'x');
    // 255 of the 300 characters are drawn, and 255 * 6 gives the 1,530 vertices below.
    EXPECT_EQ(DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "%s", long_text.c_str()), 255);
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 1530u);
    DbgDraw::flush(list, Matrix4(), Matrix4());
    close_list();

    open_list();
    // None of these four bytes has a cell of its own, yet each takes a place: text_2d does not
    // start a new line at the line feed. All four begin at texel 128 - 7 = 121, the blank cell.
    EXPECT_EQ(DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "%s", "\x7F\xC3\n\t"), 4);
    const DbgDraw::VertexPTC* v = vertices(DbgDraw::TextNormal);
    for (u32 c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(v[6 * c + 1].u, 121.0f / 128) << c;
    // An empty text gives 0 and queues nothing, so the batch stays at 4 * 6 = 24.
    EXPECT_EQ(DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "%s", ""), 0);
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 24u);
    DbgDraw::flush(list, Matrix4(), Matrix4());
    close_list();
}

TEST_F(DbgDrawText, a_text_block_draws_each_line_verbatim_one_cell_height_apart)
{
    open_list();
    // The result counts lines, not characters. The line feed at the end opens a third, empty line,
    // which is counted but queues no vertices: 2 characters give 12.
    EXPECT_EQ(DbgDraw::text_block_2d(4, 8, 0xFFFFFFFFu, "a\nb\n"), 3);
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 12u);
    const DbgDraw::VertexPTC* v = vertices(DbgDraw::TextNormal);
    EXPECT_EQ(v[1].y, -8.0f);
    // Vertex 7 is the top left corner of the second character. The step between lines is the cell
    // height of the font in use, 13 here and 11 with the small font further down.
    EXPECT_EQ(v[7].y, -8.0f - 13.0f);
    EXPECT_EQ(DbgDraw::text_block_2d(0, 0, 0xFFFFFFFFu, "%s", "%d"), 1);
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 24u) << "the line is drawn, not formatted again";
    DbgDraw::use_small_font();
    EXPECT_EQ(DbgDraw::text_block_2d(0, 30, 0xFFFFFFFFu, "x\ny"), 2);
    const Batch& s = batch(DbgDraw::TextSmall);
    const DbgDraw::VertexPTC* sv = reinterpret_cast<const DbgDraw::VertexPTC*>(s.cursor) - s.count;
    EXPECT_EQ(sv[7].y, -30.0f - 11.0f);
    // An empty text has no lines at all, unlike the empty line after a final line feed.
    EXPECT_EQ(DbgDraw::text_block_2d(0, 0, 0xFFFFFFFFu, "%s", ""), 0);
    DbgDraw::flush(list, Matrix4(), Matrix4());
    close_list();
}

// ---- shapes ---------------------------------------------------------------------------------------

class DbgDrawShapes : public DbgDrawTest {
protected:
    static const DbgDraw::VertexPC* pc(u32 batch_index)
    {
        const Batch& b = batch(batch_index);
        return b.cursor != nullptr ? reinterpret_cast<const DbgDraw::VertexPC*>(b.cursor) - b.count : nullptr;
    }
};

TEST_F(DbgDrawShapes, a_sphere_queues_its_table_whole_or_not_at_all)
{
    open_list();
    const Matrix4 at = Matrix4::make_translation(10, 0, 0);
    DbgDraw::sphere_3d(at, 2.0f, 0xFF0000FFu);
    Batch& b = batch(DbgDraw::Lines3D);
    ASSERT_EQ(b.count, 1800u);
    const DbgDraw::VertexPC* v = pc(DbgDraw::Lines3D);
    // The matrix moves the centre to x = 10, so that is taken off before the distance is measured.
    // Every vertex must lie on the surface at radius 2.
    for (u32 i = 0; i < 1800; ++i) {
        const f32 dx = v[i].x - 10, r = std::sqrt(dx * dx + v[i].y * v[i].y + v[i].z * v[i].z);
        ASSERT_NEAR(r, 2.0f, 1e-4f) << i;
    }
    // First cell: a = 22.5 degrees, b = 0, the pole.
    EXPECT_NEAR(v[0].y, 2.0f, 1e-5f);
    // Lines are pairs of vertices: the end of one is the start of the next, and the fourth line
    // (6, 7) comes back to vertex 0, which closes the cell.
    EXPECT_EQ(v[1].x, v[2].x);
    EXPECT_EQ(v[7].x, v[0].x);
    // Fill the batch so that fewer than 1,800 vertices are left.
    const u32 left = (b.capacity - b.count * 16) / 16;
    // With 262,144 bytes the batch holds 16,384 vertices, so 14,584 are left after the first
    // sphere. Taking 13,584 leaves room for 1,000. The second sphere needs 1,800, so it must be
    // refused whole, leave the count alone and ask for growth.
    ASSERT_NE(b.alloc(left - 1000), nullptr);
    DbgDraw::sphere_3d(at, 1.0f, 0xFF0000FFu);
    EXPECT_EQ(b.count, 1800u + left - 1000);
    EXPECT_TRUE(b.grow_pending);
    DbgDraw::flush(list, Matrix4(), Matrix4());
    close_list();
}

TEST_F(DbgDrawShapes, circles_rectangles_and_lines_in_pixels_with_y_negated)
{
    open_list();
    // A radius of 0 is not skipped: all 64 segments are queued, each of them collapsed onto the
    // centre.
    DbgDraw::circle_2d(50, 60, 0, 0xFFFFFFFFu);
    ASSERT_EQ(batch(DbgDraw::Lines2D).count, 128u);
    const DbgDraw::VertexPC* v = pc(DbgDraw::Lines2D);
    for (u32 i = 0; i < 128; ++i) {
        EXPECT_EQ(v[i].x, 50.0f);
        EXPECT_EQ(v[i].y, -60.0f);
    }
    DbgDraw::circle_2d(0, 0, 10, 0xFFFFFFFFu);
    v = pc(DbgDraw::Lines2D) + 128;
    // The circle starts at angle 0, which is x + r, and its last vertex comes back to the same x.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[127].x, 10.0f) << "the last segment ends at angle 0";
    EXPECT_FLOAT_EQ(v[1].x, v[2].x);
    // Vertex 33 ends the 17th of 64 segments, at 17 * 5.625 = 95.6 degrees, just past the quarter.
    // That gives about -9.95, which is why the bound is -9.9 and not -10.
    EXPECT_LT(v[33].y, -9.9f) << "a quarter turn is y + r, drawn negated";

    // The four numbers are two corners, (1, 2) and (3, 4), not a corner and a size. The outline is
    // four lines, so the 256 vertices of the two circles become 264.
    DbgDraw::rect_2d(1, 2, 3, 4, 0xFFFFFFFFu);
    ASSERT_EQ(batch(DbgDraw::Lines2D).count, 264u);
    v = pc(DbgDraw::Lines2D) + 256;
    const f32 outline[8][2] = {{1, -2}, {3, -2}, {3, -2}, {3, -4}, {3, -4}, {1, -4}, {1, -4}, {1, -2}};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(v[i].x, outline[i][0]) << i;
        EXPECT_EQ(v[i].y, outline[i][1]) << i;
    }
    // Coordinates are cut towards zero before y is negated: -2.9 becomes -2 and is drawn at 2.
    // Rounding down would give 3.
    DbgDraw::line_2d(1.9f, -2.9f, 3.5f, 4.99f, 0xFFFFFFFFu);
    v = pc(DbgDraw::Lines2D) + 264;
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].y, 2.0f);
    EXPECT_EQ(v[1].x, 3.0f);
    EXPECT_EQ(v[1].y, -4.0f);
    // Far outside the range of an integer pixel position. The line must still queue its two
    // vertices, 266 + 2 = 268; where they land is not checked.
    DbgDraw::line_2d(1e30f, -1e30f, 0.0f, 0.0f, 0xFFFFFFFFu);
    EXPECT_EQ(batch(DbgDraw::Lines2D).count, 268u);

    DbgDraw::fill_rect_2d(30, 40, 10, 20, 0xFF00FF00u); // corners in the "wrong" order stay
    ASSERT_EQ(batch(DbgDraw::Tris2D).count, 6u);
    v = pc(DbgDraw::Tris2D);
    const f32 tris[6][2] = {{30, -20}, {30, -40}, {10, -20}, {30, -40}, {10, -40}, {10, -20}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, tris[i][0]) << i;
        EXPECT_EQ(v[i].y, tris[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.5f);
    }
    DbgDraw::clear_custom();
    // Covers the whole case: none of the draws above, the odd coordinates included, may raise an
    // assertion.
    EXPECT_TRUE(asserts.expressions.empty());
    DbgDraw::flush(list, Matrix4(), Matrix4());
    close_list();
}

// ---- callers' packets ----------------------------------------------------------------------------

TEST_F(DbgDrawFrame, the_packet_set_ups_write_their_registers_and_make_const_buffers_only_once)
{
    // One element is enough to tell the two matrices apart: the translation has its y, 2, in
    // element 7, and the scaling has its y factor, 5, in element 5.
    Matrix4 a = Matrix4::make_translation(1, 2, 3), bm = Matrix4::scaling(4, 5, 6);
    rhi::Packet p;
    // Put in beforehand to see that the set-up clears it, as the colour pipeline's packet must not
    // carry a texture set over from an earlier use.
    p.texture_set = DbgDraw::resource(DbgDraw::FontNormalSet);
    DbgDraw::setup_user_vb(p, a);
    EXPECT_EQ(p.pipeline_state, DbgDraw::resource(DbgDraw::ColorPipeline));
    EXPECT_EQ(p.vertex_const_buffer_count, 1u);
    EXPECT_EQ(p.texture_set, rhi::InvalidHandle);
    const rhi::Handle cb = p.vertex_const_buffers[0];
    ASSERT_NE(cb, rhi::InvalidHandle);
    EXPECT_EQ(const_matrix(cb).m[7], 2.0f);
    DbgDraw::setup_user_vb(p, bm);
    EXPECT_EQ(p.vertex_const_buffers[0], cb) << "made only while the packet's is invalid";
    // The buffer is kept but its content is written again on each call, so one packet can be set
    // up each frame with a new matrix.
    EXPECT_EQ(const_matrix(cb).m[5], 5.0f);
    // A buffer made by a set-up stays with the packet's owner; the drawer does not release it, so
    // the case does.
    rhi::destroy_const_buffer(cb);

    rhi::Packet w;
    DbgDraw::trimesh_wire_vb(w, a, 0x80FF4000u);
    EXPECT_EQ(w.pipeline_state, DbgDraw::resource(DbgDraw::FlatPipeline));
    EXPECT_EQ(w.vertex_const_buffer_count, 1u);
    EXPECT_EQ(w.fragment_const_buffer_count, 1u);
    ASSERT_NE(w.fragment_const_buffers[0], rhi::InvalidHandle);
    const rhi::ConstBufferDX11* fc = rhi::const_buffer(w.fragment_const_buffers[0]);
    const f32* color = reinterpret_cast<const f32*>(fc->_value);
    // The packed colour has red in its lowest byte: 0x80FF4000 is red 0x00, green 0x40 = 64, blue
    // 0xFF = 255 and alpha 0x80 = 128, each divided by 255.
    EXPECT_FLOAT_EQ(color[0], 0.0f);
    EXPECT_FLOAT_EQ(color[1], 64.0f / 255);
    EXPECT_FLOAT_EQ(color[2], 1.0f);
    EXPECT_FLOAT_EQ(color[3], 128.0f / 255);
    EXPECT_EQ(const_matrix(w.vertex_const_buffers[0]).m[11], 3.0f);
    const rhi::Handle wv = w.vertex_const_buffers[0], wf = w.fragment_const_buffers[0];
    DbgDraw::trimesh_wire_vb(w, bm, 0xFFFFFFFFu);
    EXPECT_EQ(w.vertex_const_buffers[0], wv);
    EXPECT_EQ(w.fragment_const_buffers[0], wf);
    rhi::destroy_const_buffer(wv);
    rhi::destroy_const_buffer(wf);

    rhi::Packet s;
    // The world matrix is the first argument and the view-projection the second, while the buffer
    // holds them the other way round. The light direction follows in register 8, at byte 128, with
    // 0 as its fourth number.
    DbgDraw::trimesh_solid_vb(s, a, bm, 0.5f, -1.0f, 0.25f);
    EXPECT_EQ(s.pipeline_state, DbgDraw::resource(DbgDraw::ShadedPipeline));
    const rhi::Handle sc = s.vertex_const_buffers[0];
    ASSERT_NE(sc, rhi::InvalidHandle);
    EXPECT_EQ(const_matrix(sc, 0).m[5], 5.0f) << "ViewProjection in registers 0-3";
    EXPECT_EQ(const_matrix(sc, 4).m[7], 2.0f) << "World in registers 4-7";
    const f32* light = reinterpret_cast<const f32*>(rhi::const_buffer(sc)->_value + 8 * 16);
    EXPECT_EQ(light[0], 0.5f);
    EXPECT_EQ(light[1], -1.0f);
    EXPECT_EQ(light[2], 0.25f);
    EXPECT_EQ(light[3], 0.0f);
    DbgDraw::trimesh_solid_vb(s, bm, a, 0, 0, 1);
    EXPECT_EQ(s.vertex_const_buffers[0], sc);
    rhi::destroy_const_buffer(sc);
}

// ---- life -----------------------------------------------------------------------------------------

TEST_F(DbgDrawFrame, queueing_before_init_reports_and_queues_nothing)
{
    // The suite's drawer is stopped in the middle of the case. The frames at the end must start it
    // again, because the next case's SetUp requires a running one.
    DbgDraw::shutdown();
    EXPECT_FALSE(DbgDraw::is_inited());
    // Drops whatever was reported before, so that the count below belongs to the eight calls
    // alone.
    asserts.reset();
    DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
    DbgDraw::sphere_3d(Matrix4(), 1, 0xFFFFFFFFu);
    DbgDraw::line_2d(0, 0, 1, 1, 0xFFFFFFFFu);
    DbgDraw::rect_2d(0, 0, 1, 1, 0xFFFFFFFFu);
    DbgDraw::fill_rect_2d(0, 0, 1, 1, 0xFFFFFFFFu);
    DbgDraw::circle_2d(0, 0, 1, 0xFFFFFFFFu);
    EXPECT_EQ(DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "x"), 0);
    EXPECT_EQ(DbgDraw::text_block_2d(0, 0, 0xFFFFFFFFu, "x"), 0);
    // One report per call: shapes made of several lines, and the text block, stop at their own
    // check and do not report once for each part.
    EXPECT_EQ(asserts.expressions.size(), 8u);
    EXPECT_TRUE(asserts.saw("dd->_inited"));
    for (u32 i = 0; i < DbgDraw::BatchCount; ++i) {
        EXPECT_EQ(batch(i).count, 0u);
        EXPECT_EQ(batch(i).buffers[0], rhi::InvalidHandle);
    }
    // The first flush starts the drawer again.
    asserts.reset();
    // Nothing was queued before this flush, so it starts the drawer and draws nothing. The frame
    // after it draws as usual.
    EXPECT_EQ(frame([] {}).size(), 0u);
    EXPECT_TRUE(DbgDraw::is_inited());
    EXPECT_EQ(frame([] { DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu); }).size(), 1u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(DbgDrawFrame, shutdown_releases_what_init_made_so_a_second_start_leaks_nothing)
{
    // A frame that leaves a batch grown and the hook's packet made.
    frame([] {
        DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
        DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "x");
    });
    // Counted after a frame with a line and a text. The same frame is repeated after the second
    // start, so both counts are taken in the same state.
    const u32 live = device->live_objects();
    const u32 pipelines = rhi::render_stat_value(rhi::statPipelineStateCount);
    const rhi::Handle pipeline = DbgDraw::resource(DbgDraw::ColorPipeline);
    DbgDraw::shutdown();
    EXPECT_LT(device->live_objects(), live);
    for (u32 r = 0; r < DbgDraw::ResourceCount; ++r) {
        // The pipelines come first in the enum, up to FlatPipeline. They keep their handles
        // through the shutdown, while all other resources must become invalid; the check compares
        // the two conditions, so it covers both directions.
        const bool pipeline_state = r <= DbgDraw::FlatPipeline;
        EXPECT_EQ(DbgDraw::resource(DbgDraw::Resource(r)) == rhi::InvalidHandle, !pipeline_state) << r;
    }
    EXPECT_EQ(rc::cache().find_package("DD"), nullptr) << "the package goes with the drawer";
    DbgDraw::init();
    frame([] {
        DbgDraw::line_3d(0, 0, 0, 1, 1, 1, 0xFFFFFFFFu);
        DbgDraw::text_2d(0, 0, 0xFFFFFFFFu, "x");
    });
    // A higher number here would mean that a stop and a start leave something behind.
    EXPECT_EQ(device->live_objects(), live);
    EXPECT_EQ(rhi::render_stat_value(rhi::statPipelineStateCount), pipelines);
    EXPECT_EQ(DbgDraw::resource(DbgDraw::ColorPipeline), pipeline) << "the live pipeline states are taken again";
    // A new start does not take over a size reached by growing: a batch that an earlier case
    // doubled is back at its first capacity.
    for (u32 i = 0; i < DbgDraw::BatchCount; ++i)
        EXPECT_EQ(batch(i).capacity, batch(i).start_capacity);
}

} // namespace
} // namespace tarnel::test
