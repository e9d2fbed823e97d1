// The 2D renderer's frames on the null device: packet order and count, scissor, draws outside a
// frame, the white texture, the transform, refusals (dynamic memory, vertex limit, texture list)
// and a renderer without its programs.
#include "Core/da/da_Enum.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Render2DTestSupport.h"

#include <cmath>

namespace tarnel::test {
namespace {

using r2d::Render2D;

// Tests here tell draws apart by where they land: quad() puts an 8 x 8 image at (x, 10) as 6
// vertices, and x comes back as the x of the first one, so a packet shows which call it came from.
class Render2DFrame : public Render2DTest {
protected:
    // Expected depths come from r2d::layer_depth itself, so the tests check which layer a vertex
    // is on and not the depth formula.
    static f32 depth(u32 layer) { return r2d::layer_depth(layer); }
    void quad(rhi::Handle tex, u32 layer, u32 blend, f32 x = 10)
    {
        r2d().draw_image(frame_of(tex), x, 10, 8, 8, layer, Color(1, 1, 1, 1), blend, r2d::fitStretch);
    }
};

TEST_F(Render2DFrame, packets_run_from_the_back_layer_images_before_lines_then_blend_and_texture)
{
    const rhi::Handle b = texture(), a = texture();
    const std::vector<DrawnPacket> packets = frame([&] {
        quad(b, 3, 2); // b takes texture index 0, a index 1
        r2d().draw_line(0, 0, 5, 5, 3, 0xFF00FF00u, 1);
        quad(a, 254, 1);
        quad(a, 3, 4);
        quad(a, 3, 1);
        quad(a, 3, 2);
        quad(b, 3, 2, 30); // joins the first
        r2d().draw_line(1, 1, 6, 6, 3, 0xFF00FF00u, 1);
        quad(a, 0, 1);
    });
    // Layer 254 is the back, layer 0 the front. Inside layer 3 the blend mode orders first and the
    // texture index second, which puts b before a at blend 2. The lines follow the images of their
    // layer although a line was the second call made.
    struct Expected {
        u32 blend; // 0: lines
        rhi::Handle texture;
        u32 vertices;
        u32 layer;
    } expected[] = {
        {1, a, 6, 254}, {1, a, 6, 3}, {2, b, 12, 3}, {2, a, 6, 3}, {4, a, 6, 3}, {0, rhi::InvalidHandle, 4, 3},
        {1, a, 6, 0},
    };
    ASSERT_EQ(packets.size(), std::size(expected));
    for (size_t i = 0; i < packets.size(); ++i) {
        const DrawnPacket& p = packets[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(p.vertices(), e.vertices);
        EXPECT_EQ(p.vertex_count, e.vertices);
        if (e.blend == 0) {
            EXPECT_EQ(p.pipeline, r2d().line_pipeline_state());
            EXPECT_EQ(p.stride, 16u);
            EXPECT_FLOAT_EQ(p.pc(0).z, depth(e.layer));
        } else {
            EXPECT_EQ(p.pipeline, r2d().pipeline_state(e.blend));
            EXPECT_EQ(p.view, view_of(e.texture));
            EXPECT_EQ(p.stride, 24u);
            EXPECT_FLOAT_EQ(p.ptc(0).z, depth(e.layer));
        }
    }
    // The two quads of (layer 3, b, blend 2) are the two calls' vertices in call order.
    EXPECT_EQ(packets[2].ptc(0).x, 10.0f);
    EXPECT_EQ(packets[2].ptc(6).x, 30.0f);
}

TEST_F(Render2DFrame, a_frame_without_draws_and_a_drawable_left_empty_submit_nothing)
{
    const rhi::Handle t = texture();
    EXPECT_TRUE(frame([] {}).empty());
    // This frame makes the drawable for (layer 5, t, blend 1). The empty frame further down then
    // runs with that drawable present but holding nothing.
    EXPECT_EQ(frame([&] { quad(t, 5, 1); }).size(), 1u);
    const r2d::ImageDrawable* d = r2d().add_image(5, t, 1);
    ASSERT_NE(d, nullptr);
    const u32 stored = d->stored_vertices();
    EXPECT_TRUE(frame([] {}).empty());
    EXPECT_EQ(d->stored_vertices(), stored);
    EXPECT_EQ(d->primitive_count(), 0u);
    EXPECT_EQ(device->count(d3d::NullDevice::Op::Draw), 0u);
}

TEST_F(Render2DFrame, scissor_is_set_only_for_a_rectangle_with_area_and_keeps_its_part_on_the_screen)
{
    const rhi::Handle t = texture();
    // Zero and negative sizes differ: a width or height of 0 turns the scissor off and the quad is
    // drawn, while a negative width, or a rectangle wholly left of the screen, leaves no packet.
    // {-5, -8, 30, 40} ends at -5 + 30 = 25 and -8 + 40 = 32, so the part off the screen is cut
    // away and the rest is not shifted.
    struct Case {
        r2d::ScissorRect rect;
        bool on;
        d3d::Rect expected; // left, top, right, bottom
        u32 packets;
    } cases[] = {
        {{0, 0, 0, 0}, false, {}, 1},
        {{10, 20, 0, 30}, false, {}, 1},
        {{10, 20, 30, 0}, false, {}, 1},
        {{10, 20, 30, 40}, true, {10, 20, 40, 60}, 1},
        // Past the top-left corner only the part on the screen stays; nothing left shows nothing.
        {{-5, -8, 30, 40}, true, {0, 0, 25, 32}, 1},
        {{-40, 0, 30, 40}, false, {}, 0},
        {{10, 20, -30, 40}, false, {}, 0},
    };
    for (const Case& c : cases) {
        // Opened by hand and not through frame(), because the context has to be replaced after the
        // list is open and before begin().
        open_list();
        rhi::CommandList* cl = rhi::command_list(rhi::packet_list(list)->command_list);
        CountingContext counting(cl->context); // the list takes its pool entry's context again next time
        cl->context = &counting;
        r2d().begin();
        quad(t, 1, 1);
        const std::vector<DrawnPacket> packets = close_list(c.rect);
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height);
        ASSERT_EQ(packets.size(), c.packets);
        if (c.packets == 0)
            continue;
        EXPECT_EQ(packets[0].scissor, c.on);
        if (c.on) {
            ASSERT_EQ(counting.scissors.size(), 1u);
            EXPECT_EQ(counting.scissors[0].left, c.expected.left);
            EXPECT_EQ(counting.scissors[0].top, c.expected.top);
            EXPECT_EQ(counting.scissors[0].right, c.expected.right);
            EXPECT_EQ(counting.scissors[0].bottom, c.expected.bottom);
        }
    }
}

TEST_F(Render2DFrame, outside_a_frame_only_the_plain_image_calls_queue_for_the_next_end)
{
    const rhi::Handle t = texture();
    const rhi::TextureFrame f = frame_of(t);
    Matrix3 m;
    // This call and the flipped one are kept, with 6 vertices each. The calls after them, down to
    // draw_rotated_rect, are dropped because no frame is open.
    r2d().draw_image(f, 0, 0, 4, 4, 7, Color(1, 1, 1, 1), 1, r2d::fitStretch);
    r2d().draw_image_flipped(f, 0, 0, 4, 4, 7, Color(1, 1, 1, 1), 1, r2d::flipHorizontal);
    r2d().draw_image_transformed(f, m, 7, 0xFFFFFFFFu, 1);
    r2d().draw_triangle(Vector2(0, 0), Vector2(5, 0), Vector2(5, 5), 7, 0xFFFFFFFFu, 1);
    r2d().draw_line(0, 0, 5, 5, 7, 0xFFFFFFFFu, 1);
    r2d().draw_rect(0, 0, 5, 5, 7, 0xFFFFFFFFu, true, 1);
    r2d().draw_rect(0, 0, 5, 5, 7, 0xFFFFFFFFu, false, 1);
    r2d::RotatedRect rr;
    rr.width = rr.height = 5;
    r2d().draw_rotated_rect(rr);
    // The frame draws nothing itself, so what it submits was queued earlier: begin() must not
    // clear vertices that are still waiting.
    const std::vector<DrawnPacket> packets = frame([] {});
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].vertices(), 12u);
    EXPECT_EQ(packets[0].view, view_of(t));
    EXPECT_TRUE(frame([] {}).empty()); // drawn once, then gone
}

TEST_F(Render2DFrame, untextured_triangles_use_one_white_texture_made_once)
{
    // A filled rectangle names no texture but is drawn with textured vertices, so it needs one to
    // sample; with white the vertex colour alone decides the result.
    std::vector<DrawnPacket> packets = frame([] { r2d().draw_rect(2, 2, 10, 10, 4, 0xFF0000FFu, true, 1); });
    const rhi::Handle white = r2d().white_texture();
    ASSERT_NE(white, rhi::InvalidHandle);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].view, view_of(white));
    EXPECT_EQ(packets[0].ptc(0).color, 0xFF0000FFu);
    const rhi::TextureDX11* record = rhi::texture(white);
    EXPECT_EQ(record->width, 4u);
    EXPECT_EQ(record->height, 4u);
    EXPECT_EQ(record->format, u32(rhi::fmtA8R8G8B8));

    packets = frame([] {
        r2d().draw_triangle(Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), 4, 0xFFFFFFFFu, 1);
        r2d().draw_rect(2, 2, 10, 10, 6, 0xFFFFFFFFu, true, 2);
    });
    EXPECT_EQ(device->count(d3d::NullDevice::Op::CreateTexture2D), 0u);
    EXPECT_EQ(r2d().white_texture(), white);
    EXPECT_EQ(packets.size(), 2u);
}

// Clip position of a screen point through the transform of a const buffer (register i = row i).
Vector2 r2d_clip(rhi::Handle cb, f32 x, f32 y_screen)
{
    const f32* m = reinterpret_cast<const f32*>(rhi::const_buffer(cb)->_value);
    // y goes in negated: screen y grows downwards and clip y upwards, so the top edge has to come
    // out at 1 and the bottom edge, y = Height, at -1.
    const f32 v[4] = {x, -y_screen, 0.75f, 1.0f};
    f32 out[4];
    for (u32 r = 0; r < 4; ++r)
        out[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3] * v[3];
    return Vector2(out[0] / out[3], out[1] / out[3]);
}

TEST_F(Render2DFrame, the_transform_maps_the_screen_corners_to_clip_space)
{
    frame([] {});
    // The transform is held for each of these blend modes and once more for lines; a change that
    // missed one of the four would misplace only that kind of draw.
    const rhi::Handle buffers[] = {r2d().const_buffer(1), r2d().const_buffer(2), r2d().const_buffer(4),
                                   r2d().line_const_buffer()};
    for (rhi::Handle cb : buffers) {
        ASSERT_NE(rhi::const_buffer(cb), nullptr);
        const Vector2 top_left = r2d_clip(cb, 0, 0), bottom_right = r2d_clip(cb, Width, Height);
        const Vector2 centre = r2d_clip(cb, Width / 2, Height / 2);
        EXPECT_FLOAT_EQ(top_left.x, -1.0f);
        EXPECT_FLOAT_EQ(top_left.y, 1.0f);
        EXPECT_FLOAT_EQ(bottom_right.x, 1.0f);
        EXPECT_FLOAT_EQ(bottom_right.y, -1.0f);
        EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
    }
}

TEST_F(Render2DFrame, a_drawable_without_dynamic_memory_is_skipped_that_frame)
{
    const rhi::Handle t = texture();
    rhi::DynamicData& dynamic = rhi::dynamic_data();
    std::vector<DrawnPacket> packets = frame([&] {
        quad(t, 2, 1);
        r2d().draw_line(0, 0, 4, 4, 2, 0xFFFFFFFFu, 1);
        // The memory is used up after both draw calls and the quad still fails, so drawables take
        // their memory later than the call. The line is there to show that one drawable without
        // memory does not stop the others: 6 x 24 bytes are too many for the 100 left, 2 x 16 are
        // not.
        const rhi::DynamicData::Slot* slot = dynamic.vertex_slot(dynamic.current_vertex_slot());
        ASSERT_GE(dynamic.alloc_vertices(slot->size - slot->used - 100, 1), 0); // 100 bytes left
    });
    // The 144 bytes of the quad do not fit and the quad is not drawn; the line's 32 bytes do.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].pipeline, r2d().line_pipeline_state());
    EXPECT_TRUE(logged('W', "consider increasing vertex_mem_size"));
    // The next frame draws only its own quad.
    packets = frame([&] { quad(t, 2, 1, 50); });
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].vertices(), 6u);
    // Six vertices starting at x 50: the quad skipped in the frame before, at x 10, was dropped
    // and not carried over.
    EXPECT_EQ(packets[0].ptc(0).x, 50.0f);
}

TEST_F(Render2DFrame, an_image_drawable_refuses_vertices_past_16384_with_one_error_a_frame)
{
    const rhi::Handle t = texture();
    // The second round shows that a full drawable starts empty again in the next frame, and that
    // the error, logged once for several refusals, is logged anew.
    for (u32 round = 0; round < 2; ++round) {
        forget();
        const std::vector<DrawnPacket> packets = frame([&] {
            // 16384 is not a multiple of 6. A quad goes in whole or not at all, so the last 4
            // places stay unused and the final 3 of the 2733 calls are refused.
            for (u32 i = 0; i < 2733; ++i) // 2730 quads fill 16380 vertices
                quad(t, 9, 1, f32(i));
        });
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].vertices(), 16380u);
        EXPECT_EQ(packets[0].ptc(16379).x, 2729.0f);
        EXPECT_EQ(count_logged('E', "more than 16384 vertices"), 1u) << "round " << round;
    }
}

TEST_F(Render2DFrame, the_texture_list_refuses_a_255th_live_texture_and_reuses_destroyed_entries)
{
    // A fresh renderer starts with an empty list.
    r2d().shutdown();
    r2d().init();
    ASSERT_TRUE(r2d().can_draw());
    std::vector<rhi::Handle> live;
    // Entries are given out in order of first use, so 254 live textures take the indices 0 to 253
    // and fill the list.
    for (u32 i = 0; i < Render2D::MaxTexture; ++i) {
        live.push_back(texture(1, 1));
        EXPECT_EQ(r2d().texture_index(live.back()), i);
    }
    EXPECT_EQ(r2d().texture_index(live[17]), 17u);
    const rhi::Handle extra = texture(1, 1);
    EXPECT_EQ(r2d().texture_index(extra), Render2D::RefusedTexture);
    EXPECT_TRUE(logged('E', "more than 254 textures in use"));
    // Its draws are dropped rather than drawn untextured.
    EXPECT_TRUE(frame([&] { quad(extra, 1, 1); }).empty());

    rhi::destroy_texture(live[40]);
    // The earlier refusal is not remembered: once entry 40 is free, the same handle gets it on the
    // next request.
    EXPECT_EQ(r2d().texture_index(extra), 40u);
    const std::vector<DrawnPacket> packets = frame([&] { quad(extra, 1, 1); });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].view, view_of(extra));
    // Having no texture and being refused one are separate answers: the first belongs to
    // untextured draws, the second makes a draw disappear.
    EXPECT_EQ(r2d().texture_index(rhi::InvalidHandle), Render2D::NoTexture);
}

// A texture-list entry taken over by another texture: draws with the old handle never land in
// the new texture's drawable, however recently that handle was drawn.
TEST_F(Render2DFrame, draws_with_a_handle_whose_entry_another_texture_took_stay_apart)
{
    const rhi::Handle a = texture(1, 1), b = texture(1, 1);
    ASSERT_EQ(frame([&] {
                  quad(a, 3, 1);
                  quad(b, 3, 1);
              }).size(),
              2u);
    const u32 at = r2d().texture_index(a);
    rhi::destroy_texture(a);
    const rhi::Handle c = texture(1, 1);
    // The case depends on this: the destroyed a and the new c now stand for one index, on the same
    // layer and blend mode, so only the handle itself tells their draws apart.
    ASSERT_EQ(r2d().texture_index(c), at);
    const std::vector<DrawnPacket> packets = frame([&] {
        quad(c, 3, 1, 10);
        quad(a, 3, 1, 20);
        quad(b, 3, 1, 30);
    });
    // Only packets with c's view are checked. Had a's quad joined c's, the packet would hold 12
    // vertices and not 6; had c's draw been lost or split, seen_c would not be 1.
    u32 seen_c = 0;
    for (const DrawnPacket& p : packets) {
        if (p.view != view_of(c))
            continue;
        ++seen_c;
        ASSERT_EQ(p.vertices(), 6u);
        EXPECT_EQ(p.ptc(0).x, 10.0f);
    }
    EXPECT_EQ(seen_c, 1u);
}

// Draws of one texture that differ only in layer or blend mode, repeated (so that the later
// ones find their drawables among the recent ones): each pair stays two packets, each on its
// own layer with its own pipeline.
TEST_F(Render2DFrame, recent_drawables_keep_neighbouring_layers_and_blend_modes_apart)
{
    const rhi::Handle t = texture();
    struct Case {
        u32 layer[2];
        u32 blend[2];
    } cases[] = {
        {{0, 1}, {4, 4}}, {{6, 7}, {4, 4}}, {{253, 254}, {4, 4}}, {{1, 0}, {2, 4}}, {{3, 3}, {1, 4}}, {{2, 3}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer[0] << "/" << c.blend[0] << " and " << c.layer[1] << "/"
                                        << c.blend[1]);
        r2d().clear_cache();
        for (u32 round = 0; round < 2; ++round) {
            const std::vector<DrawnPacket> packets = frame([&] {
                // The two draws alternate, so each call comes after one for the other layer or
                // blend mode. Three quads each must still end up as 3 x 6 = 18 vertices in one
                // packet.
                for (u32 n = 0; n < 3; ++n)
                    for (u32 i = 0; i < 2; ++i)
                        quad(t, c.layer[i], c.blend[i], f32(10 * i));
            });
            ASSERT_EQ(packets.size(), 2u);
            // The packets need not come in the order of the calls: the farther layer goes first,
            // so for layers 0 and 1 the second draw is packet 0.
            for (const DrawnPacket& p : packets) {
                ASSERT_EQ(p.vertices(), 18u);
                // The quad's x tells which of the two draws it came from.
                const u32 i = p.ptc(0).x == 0.0f ? 0 : 1;
                EXPECT_FLOAT_EQ(p.ptc(0).z, depth(c.layer[i]));
                EXPECT_EQ(p.pipeline, r2d().pipeline_state(c.blend[i]));
                for (u32 v = 0; v < 18; v += 6)
                    EXPECT_EQ(p.ptc(v).x, f32(10 * i));
            }
        }
    }
}

TEST_F(Render2DFrame, without_its_programs_the_renderer_logs_and_draws_nothing)
{
    r2d().shutdown();
    rhi::unregister_shader_set_class();
    forget();
    // Missing programs do not make init() fail: it logs them and returns true, and can_draw() is
    // what tells a caller that nothing will be drawn.
    EXPECT_TRUE(r2d().init());
    EXPECT_TRUE(logged('E', "\"vp--2d-ptc\" is missing"));
    EXPECT_FALSE(r2d().can_draw());
    const rhi::Handle t = texture();
    EXPECT_TRUE(frame([&] {
                    quad(t, 1, 1);
                    r2d().draw_rect(0, 0, 10, 10, 1, 0xFFFFFFFFu, true, 1);
                    r2d().draw_line(0, 0, 10, 10, 1, 0xFFFFFFFFu, 1);
                }).empty());
    // The draw calls give up before they make a drawable, and do so without an assert.
    EXPECT_EQ(r2d().drawable_count(), 0u);
    EXPECT_TRUE(asserts.expressions.empty());
    // Brings the programs back for what runs later. The class has to be registered before init(),
    // which looks for them; in the other order can_draw() would stay false.
    r2d().shutdown();
    rhi::register_shader_set_class();
    r2d().init();
    EXPECT_TRUE(r2d().can_draw());
}

TEST_F(Render2DFrame, init_registers_the_blur_types_and_shutdown_unloads_the_package)
{
    const da::EnumEntry* blur = da::Enum::find_type(core::hash_string("BlurType"));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->items.count(), 3u);
    EXPECT_TRUE(rc::cache().is_package_loaded("Render2D"));
    EXPECT_TRUE(r2d().shutdown());
    EXPECT_FALSE(rc::cache().is_package_loaded("Render2D"));
    EXPECT_TRUE(r2d().shutdown()); // not initialised: nothing to do
    // A shutdown must leave a state from which init() works again, and the test ends with the
    // renderer running, as it began.
    EXPECT_TRUE(r2d().init());
    EXPECT_TRUE(r2d().can_draw());
}

} // namespace
} // namespace tarnel::test
