// The billboard and ribbon renderers against a recording packet list and the null device's
// dynamic memory: vertex bytes per orientation, angles, flip-books, colours, degenerate vectors,
// the packets that are not made, the texture set and its named textures, description keys.
#include "vfx_RendererTestSupport.h"

#include "Core/da/da_Tree.h"

#include <cmath>

namespace tarnel::test {
namespace {

using vfx::BillboardRenderer;
using vfx::ParticleVertex;
using vfx::RibbonRenderer;

bool rtest_finite(const ParticleVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void rtest_expect_near(const Vector3& got, const Vector3& want, const char* what, int i)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what << " " << i;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what << " " << i;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what << " " << i;
}

class BillboardRendererTest : public RendererTest {
protected:
    // Renders one particle with the description; the packet's vertices, or null.
    const ParticleVertex* draw_one(BillboardRenderer& r, const TestParticle& p, const std::string& keys,
                                   bool angle = false)
    {
        TestBlock block;
        prepare(r, block, "renderer { " + keys + " }", angle);
        block.fill({p});
        const u32 before = blended.count();
        r.render(block.range(), ctx);
        return blended.count() == before + 1 ? vertices_of(blended[before]) : nullptr;
    }
};

TEST_F(BillboardRendererTest, a_camera_facing_particle_writes_six_vertices_and_one_packet)
{
    BillboardRenderer r;
    TestParticle p;
    p.pos = Vector3(1, 2, 3);
    p.color = 0xFF00FF00u; // opaque green
    const ParticleVertex* v = draw_one(r, p, "particle_width = 0.1 particle_height = 0.2");
    ASSERT_NE(v, nullptr) << all_lines();
    const rhi::Packet& k = blended[0];
    EXPECT_EQ(k.primitive_type, u32(rhi::primTriangleList));
    EXPECT_EQ(k.primitive_count, 2u);
    EXPECT_EQ(k.stream_count, 1u);
    EXPECT_EQ(k.streams[0], rhi::dynamic_data().vertex_buffer());
    EXPECT_EQ(k.cull_mode, 0u);
    EXPECT_NE(k.pipeline_state, rhi::InvalidHandle);
    EXPECT_EQ(opaque.count(), 0u);
    // A corner (x, y) lies at p - x R - y U, R and U the camera's right and up.
    const float rc[6][2] = {{0.1f, -0.2f}, {-0.1f, -0.2f}, {-0.1f, 0.2f}, {0.1f, -0.2f}, {-0.1f, 0.2f}, {0.1f, 0.2f}};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i) {
        rtest_expect_near(at(v[i]), p.pos + Vector3(rc[i][0], rc[i][1], 0), "corner", i);
        EXPECT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_EQ(v[i].v, uv[i][1]) << i;
        EXPECT_EQ(v[i].color, 0xFF00FF00u) << i;
    }
}

TEST_F(BillboardRendererTest, orientations_and_angles_place_the_first_corner)
{
    struct Case {
        const char* keys;
        bool angle_element;
        float angle;
        u32 seed;
        Vector3 corner0;   // relative to the particle, width 0.1 and height 0.2
        bool host = false; // in the effect's space, the effect 10 along x
    };
    const Case cases[] = {
        {"orientation = 0", false, 0, 0, Vector3(0.1f, -0.2f, 0)},
        {"orientation = 1", false, 0, 0, Vector3(0.1f, 0, -0.2f)}, // R = x, U = z
        {"orientation = 2", false, 0, 0, Vector3(0.1f, -0.2f, 0)}, // R = x, U = y
        {"orientation = 7", false, 0, 0, Vector3(0.1f, -0.2f, 0)}, // unknown values face the camera
        // (-w, h) turned by 90 degrees is (-h, -w): the corner moves to h R + w U.
        {"orientation = 0", true, 90, 0, Vector3(0.2f, 0.1f, 0)},
        {"orientation = 0 random_angle = true", false, 0, 450, Vector3(0.2f, 0.1f, 0)}, // 450 mod 360
        {"orientation = 0 random_angle = true", true, 45, 45, Vector3(0.2f, 0.1f, 0)},  // both add up
        {"orientation = 0", false, 0, 0, Vector3(10.1f, -0.2f, 0), true},
        {"orientation = 1", false, 0, 0, Vector3(10.1f, 0, -0.2f), true},
    };
    for (const Case& c : cases) {
        BillboardRenderer r;
        TestParticle p;
        p.pos = Vector3(1, 2, 3);
        p.angle = c.angle;
        p.seed = c.seed;
        ctx.host_space = c.host;
        world = Matrix4::make_translation(c.host ? 10.0f : 0.0f, 0.0f, 0.0f);
        const ParticleVertex* v =
            draw_one(r, p, std::string("particle_width = 0.1 particle_height = 0.2 ") + c.keys, c.angle_element);
        ASSERT_NE(v, nullptr) << c.keys;
        EXPECT_NEAR(v[0].x - 1, c.corner0.x, 1e-4f) << c.keys << " angle " << c.angle;
        EXPECT_NEAR(v[0].y - 2, c.corner0.y, 1e-4f) << c.keys << " angle " << c.angle;
        EXPECT_NEAR(v[0].z - 3, c.corner0.z, 1e-4f) << c.keys << " angle " << c.angle;
    }
}

TEST_F(BillboardRendererTest, a_flip_book_shows_the_frame_of_the_age_with_v_swapped)
{
    BillboardRenderer r;
    TestParticle p;
    p.life = 1.0f;
    p.age = 0.5f; // 0.5 s at 8 frames a second: frame 4, column 0, row 1
    const ParticleVertex* v =
        draw_one(r, p, "img_animation = true img_col_count = 4 img_row_count = 4 img_ani_rate = 8");
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 0.25f);
    EXPECT_FLOAT_EQ(v[2].v, 0.25f);
    // A random first frame: seed 5 moves on by five frames (9: column 1, row 2).
    p.seed = 5;
    v = draw_one(r, p,
                 "img_animation = true img_random_frame = true img_col_count = 4 img_row_count = 4 img_ani_rate = 8");
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[0].v, 0.75f);
}

TEST_F(BillboardRendererTest, colours_follow_the_blending_and_the_effect_alpha)
{
    struct Case {
        const char* keys;
        float effect_alpha;
        u32 particle;
        u32 rgb_byte; // of red
        u32 alpha_byte;
    };
    const Case cases[] = {
        {"blending = 1", 1.0f, 0xFF0000FFu, 255, 255}, {"blending = 1", 0.5f, 0xFF0000FFu, 127, 127},
        {"blending = 2", 1.0f, 0x800000FFu, 128, 128}, // additive: colour times the particle alpha
        {"blending = 1", 1.0f, 0x800000FFu, 255, 128}, // alpha: the colour stays
        {"blending = 0", 1.0f, 0x800000FFu, 255, 128},
    };
    for (const Case& c : cases) {
        BillboardRenderer r;
        TestParticle p;
        p.color = c.particle;
        ctx.alpha = c.effect_alpha;
        const ParticleVertex* v = draw_one(r, p, c.keys);
        ASSERT_NE(v, nullptr) << c.keys << all_lines();
        EXPECT_NEAR(double(v[0].color & 0xFF), double(c.rgb_byte), 1.0) << c.keys << " " << c.effect_alpha;
        EXPECT_NEAR(double(v[0].color >> 24), double(c.alpha_byte), 1.0) << c.keys << " " << c.effect_alpha;
        EXPECT_EQ((v[0].color >> 8) & 0xFFFF, 0u) << c.keys;
    }
}

TEST_F(BillboardRendererTest, a_block_writes_the_bytes_each_of_its_particles_writes_alone)
{
    // The writer takes shortcuts for large blocks (one colour table a call) and for quads of one
    // size on fixed axes; a particle drawn alone takes neither, and random_scale with no
    // variation takes the per-particle corners with the same geometry.
    struct Case {
        const char* keys;
        float alpha;
        bool host;
    };
    const Case cases[] = {
        {"blending = 1", 1.0f, false},
        {"blending = 1 particle_offset = 0.25", 0.37f, false},
        {"blending = 2", 0.8f, false},
        {"blending = 0", 1.0f, true},
        {"blending = 1 orientation = 2", 0.6f, true},
        {"blending = 1 random_scale = true random_scale_variation = 0", 0.9f, false},
    };
    std::vector<TestParticle> ps(300);
    u32 bits = 12345;
    for (u32 i = 0; i < ps.size(); ++i) {
        bits = bits * 1664525u + 1013904223u;
        ps[i].pos = Vector3(float(i % 17) * 0.3f, float(i / 17) * -0.7f, float(i % 5) + 0.125f);
        ps[i].color = i < 256 ? (i * 0x01010101u) ^ (bits & 0x00FFFF00u) : bits; // every byte in every channel
    }
    world = Matrix4::multiplied(Matrix4::rotation_z(0.5f), Matrix4::make_translation(1.0f, -2.0f, 3.0f));
    const size_t quad = vfx::BillboardRenderer::BytesPerParticle;
    for (const Case& c : cases) {
        ctx.alpha = c.alpha;
        ctx.host_space = c.host;
        BillboardRenderer r;
        TestBlock block;
        prepare(r, block, std::string("renderer { ") + c.keys + " }");
        block.fill(ps);
        r.render(block.range(), ctx);
        ASSERT_EQ(blended.count(), 1u) << c.keys << all_lines();
        const u8* all = reinterpret_cast<const u8*>(vertices_of(blended[0]));
        const std::vector<u8> whole(all, all + quad * ps.size());
        rhi::dynamic_data().next_frame();
        for (u32 i = 0; i < ps.size(); ++i) {
            blended.clear();
            TestBlock one;
            one.layout = block.layout;
            one.fill({ps[i]});
            r.render(one.range(), ctx);
            ASSERT_EQ(blended.count(), 1u) << c.keys;
            const u8* alone = reinterpret_cast<const u8*>(vertices_of(blended[0]));
            ASSERT_EQ(std::memcmp(alone, whole.data() + quad * i, quad), 0) << c.keys << " particle " << i;
        }
        blended.clear();
        rhi::dynamic_data().next_frame();
    }
}

TEST_F(BillboardRendererTest, zero_velocities_degenerate_cleanly)
{
    // Velocity: both ends on the particle, every corner there. Velocity Perp: the effect's z axis
    // as the normal.
    for (int orientation : {3, 4}) {
        BillboardRenderer r;
        TestParticle p;
        p.pos = Vector3(1, 1, 1);
        const ParticleVertex* v = draw_one(r, p, "orientation = " + std::to_string(orientation));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(rtest_finite(v[i])) << orientation << " " << i;
            if (orientation == 3)
                rtest_expect_near(at(v[i]), p.pos, "velocity", i);
            else
                EXPECT_NEAR(v[i].z, 1.0f, 1e-6f) << i; // in the plane facing z
        }
    }
    // A real velocity stretches the Velocity quad along it: height 0.2 spans 0.1 each way.
    BillboardRenderer r;
    TestParticle p;
    p.velocity = Vector3(0, 3, 0);
    const ParticleVertex* v = draw_one(r, p, "orientation = 3 particle_height = 0.2");
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v[0].y, -0.1f, 1e-5f);
    EXPECT_NEAR(v[2].y, 0.1f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[0].x), 0.05f, 1e-5f);
}

TEST_F(BillboardRendererTest, nothing_is_drawn_without_particles_preset_pass_camera_or_memory)
{
    BillboardRenderer r;
    TestBlock block;
    prepare(r, block);
    block.fill({});
    r.render(block.range(), ctx); // no particles
    EXPECT_EQ(blended.count(), 0u);
    block.fill({TestParticle()});
    ctx.pass = ShortName("gbuffer"); // a pass the preset lacks
    r.render(block.range(), ctx);
    EXPECT_EQ(blended.count(), 0u);
    ctx.pass = ShortName("default");

    asserts.reset();
    r.set_blending(5); // no such preset
    EXPECT_TRUE(asserts.saw("preset"));
    r.render(block.range(), ctx);
    EXPECT_EQ(blended.count(), 0u);
    r.set_blending(1);

    asserts.reset();
    vfx::set_render_camera(nullptr);
    r.render(block.range(), ctx);
    EXPECT_TRUE(asserts.saw("_RenderCamera"));
    EXPECT_EQ(blended.count(), 0u);
    vfx::set_render_camera(&camera);

    while (rhi::dynamic_data().alloc_vertices(144, 24) >= 0) {
    }
    forget();
    r.render(block.range(), ctx);
    EXPECT_EQ(blended.count(), 0u);
    EXPECT_TRUE(RhiTest::logged('E', "failed to alloc 144 bytes for particles"));
}

TEST_F(BillboardRendererTest, the_texture_set_is_rebuilt_on_a_new_image_and_takes_named_textures)
{
    vfx::set_material_set("soft-particle");
    rhi::set_named_texture("Depth", 0x1E000010u);
    BillboardRenderer r;
    TestBlock block;
    prepare(r, block, "renderer { blending = 2 }");
    ASSERT_NE(r.binding.preset, nullptr);
    EXPECT_EQ(r.binding.preset->material_uid(), ShortName("soft-particle"));
    block.fill({TestParticle()});
    r.frames.texture = 0x1E000001u;
    for (int i = 0; i < 3; ++i)
        r.render(block.range(), ctx);
    ASSERT_EQ(blended.count(), 3u);
    EXPECT_EQ(r.binding.texture_set_builds, 1u);
    const rhi::TextureSet* set = rhi::texture_set(blended[2].texture_set);
    ASSERT_NE(set, nullptr);
    bool albedo = false, depth = false;
    for (u32 s = 0; s < set->count; ++s) {
        albedo |= set->name[s] == ShortName("Albedo") && set->texture[s] == 0x1E000001u;
        depth |= set->name[s] == ShortName("Depth") && set->texture[s] == 0x1E000010u;
    }
    EXPECT_TRUE(albedo);
    EXPECT_TRUE(depth);
    r.frames.texture = 0x1E000002u; // another image
    r.render(block.range(), ctx);
    EXPECT_EQ(r.binding.texture_set_builds, 2u);
    // A preset change marks it for rebuilding; the set's references go back with the renderer.
    r.set_blending(1);
    r.render(block.range(), ctx);
    EXPECT_EQ(r.binding.texture_set_builds, 3u);
    const u32 sets = rhi::texture_set_count();
    r.reset();
    EXPECT_LT(rhi::texture_set_count(), sets);
}

// The depth target is made again (the window resized, as when the game is left and taken up
// again while paused): an effect already on screen must not keep drawing with the texture
// released under it, but take the one published in its place.
TEST_F(BillboardRendererTest, a_named_texture_published_again_rebuilds_the_texture_set)
{
    vfx::set_material_set("soft-particle");
    rhi::set_named_texture("Depth", 0x1E000010u);
    BillboardRenderer r;
    TestBlock block;
    prepare(r, block, "renderer { blending = 2 }");
    ASSERT_NE(r.binding.preset, nullptr);
    block.fill({TestParticle()});
    r.frames.texture = 0x1E000001u;
    r.render(block.range(), ctx);
    rhi::set_named_texture("Depth", 0x1E100010u); // the old target's slot, made again
    r.render(block.range(), ctx);
    r.render(block.range(), ctx);
    ASSERT_EQ(blended.count(), 3u);
    EXPECT_EQ(r.binding.texture_set_builds, 2u);
    const rhi::TextureSet* set = rhi::texture_set(blended[2].texture_set);
    ASSERT_NE(set, nullptr);
    for (u32 s = 0; s < set->count; ++s) {
        if (set->name[s] == ShortName("Depth")) {
            EXPECT_EQ(set->texture[s], 0x1E100010u);
        }
    }
    r.reset();
}

TEST_F(BillboardRendererTest, loading_raises_frame_counts_and_keeps_what_it_saves)
{
    BillboardRenderer r;
    TestBlock block;
    prepare(r, block,
            "renderer { blending = 2 orientation = 4 particle_width = 0.3 particle_height = 0.4 particle_offset = 0.5 "
            "depth_range = 7 img_animation = true img_col_count = 0 img_row_count = -3 img_ani_rate = 8 "
            "random_scale = true random_scale_variation = 0.25 random_angle = true img_random_frame = true }");
    EXPECT_EQ(r.frames.col_count, 1);
    EXPECT_EQ(r.frames.row_count, 1);
    da::Tree tree;
    tree.create_root();
    const u32 id = tree.add_node(tree.root_id(), "renderer");
    ASSERT_TRUE(r.save(&tree, id));
    BillboardRenderer back;
    back.reset();
    back.load(tree.node(id));
    EXPECT_EQ(back.blending, 2);
    EXPECT_EQ(back.orientation, 4);
    EXPECT_FLOAT_EQ(back.particle_width, 0.3f);
    EXPECT_FLOAT_EQ(back.particle_offset, 0.5f);
    EXPECT_FLOAT_EQ(back.depth_range, 7.0f);
    EXPECT_FLOAT_EQ(back.frames.ani_rate, 8.0f);
    EXPECT_FLOAT_EQ(back.random_scale_variation, 0.25f);
    EXPECT_TRUE(back.random_angle && back.random_scale && back.frames.random_frame && back.frames.animation);
    // Missing blending and orientation go back to Alpha and Camera.
    da::Tree bare;
    ASSERT_TRUE(parse_tc("renderer { particle_width = 1 }", bare).ok);
    back.load(bare.root()->child(0));
    EXPECT_EQ(back.blending, 1);
    EXPECT_EQ(back.orientation, 0);
}

class RibbonRendererTest : public RendererTest {};

TEST_F(RibbonRendererTest, a_strip_has_two_vertices_per_segment_and_two_more)
{
    RibbonRenderer r;
    TestBlock block;
    prepare(r, block, "renderer { segment_count = 4 ribbon_width = 0.2 }");
    std::vector<TestParticle> ps(3);
    for (size_t i = 0; i < ps.size(); ++i)
        ps[i].pos = Vector3(float(i + 1), 0, 0);
    block.fill(ps);
    r.render(block.range(), ctx);
    ASSERT_EQ(blended.count(), 1u) << all_lines();
    const rhi::Packet& k = blended[0];
    EXPECT_EQ(k.primitive_type, u32(rhi::primTriangleStrip));
    EXPECT_EQ(k.primitive_count, 8u);
    EXPECT_EQ(r.vertex_count(), 10u);
    const ParticleVertex* v = vertices_of(k);
    // From the effect's position along +x, the sides 0.1 either way, v running from v0 to v1.
    // side = (P - prev) x view direction = x cross z = -y.
    rtest_expect_near(at(v[0]), Vector3(0, -0.1f, 0), "start", 0);
    rtest_expect_near(at(v[1]), Vector3(0, 0.1f, 0), "start", 1);
    EXPECT_NEAR(v[8].x, 3.0f, 1e-3f);
    EXPECT_NEAR(v[9].x, 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v[0].u, 1.0f);
    EXPECT_FLOAT_EQ(v[1].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[9].v, 1.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu) << i;
}

TEST_F(RibbonRendererTest, points_follow_the_records_by_age_up_to_127)
{
    RibbonRenderer r;
    TestBlock block;
    prepare(r, block);
    std::vector<TestParticle> ps(200);
    for (size_t i = 0; i < ps.size(); ++i)
        ps[i].pos = Vector3(float(i + 1), 0, 0);
    ps[2].age = 1.0f; // drawn onto its predecessor
    ps[3].age = 0.0f;
    block.fill(ps);
    Vector3 points[RibbonRenderer::MaxPoints];
    world.set_translation(Vector3(0, 5, 0));
    const u32 n = r.collect_points(block.range(), ctx, points);
    EXPECT_EQ(n, 128u); // the effect's position and the first 127 records
    rtest_expect_near(points[0], Vector3(0, 5, 0), "origin", 0);
    rtest_expect_near(points[1], Vector3(1, 0, 0), "first", 1);
    rtest_expect_near(points[3], points[2], "age 1", 3);
    rtest_expect_near(points[4], Vector3(4, 0, 0), "age 0", 4);
    rtest_expect_near(points[127], Vector3(127, 0, 0), "last", 127);
    // Host space adds the effect's translation.
    ctx.host_space = true;
    r.collect_points(block.range(), ctx, points);
    rtest_expect_near(points[1], Vector3(1, 5, 0), "host", 1);
}

TEST_F(RibbonRendererTest, coincident_points_and_bad_counts_stay_finite)
{
    RibbonRenderer r;
    TestBlock block;
    prepare(r, block, "renderer { segment_count = 0 img_col_count = 0 img_row_count = 0 }");
    EXPECT_EQ(r.segment_count, 1);
    EXPECT_EQ(r.frames.col_count, 1);
    EXPECT_EQ(r.frames.row_count, 1);
    block.fill(std::vector<TestParticle>(3)); // all at the effect's position
    r.render(block.range(), ctx);
    ASSERT_EQ(blended.count(), 1u);
    const ParticleVertex* v = vertices_of(blended[0]);
    for (u32 i = 0; i < r.vertex_count(); ++i)
        EXPECT_TRUE(rtest_finite(v[i])) << i;
    // A reset ribbon has no preset until its next load.
    r.reset();
    r.render(block.range(), ctx);
    EXPECT_EQ(blended.count(), 1u);
    block.fill({});
    prepare(r, block, "renderer { blending = 2 }");
    r.render(block.range(), ctx);
    EXPECT_EQ(blended.count(), 1u); // no particles
}

} // namespace
} // namespace tarnel::test
