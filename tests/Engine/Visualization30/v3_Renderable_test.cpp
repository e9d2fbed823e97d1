// Renderables on the null device: variants picked by pin texts, the pass entries, the shared
// geometries, the first-pass states against the every-pass parameters and what a reassignment
// or a release gives back.
#include "v3_MaterialTestSupport.h"

#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/v3_Renderable.h"

#include <algorithm>
#include <cstring>

namespace tarnel::test {
namespace {

using viz3::Renderable;

// Drives Renderable through its call order: a material first, then a geometry, then states and
// parameters, and a release at the end. The fixture compiles one vertex and one fragment source
// and builds materials whose passes share them, so an expected value holds for any pass index.
// Results are read from the draw packets, from buffer contents on the null device, and from counts
// of live objects. Misuse is seen in two recorded channels, the log lines and the failed assert
// expressions, which tests clear between steps so that a later check sees just its own.
const char kRenderableFs[] =
    "[unique] property float4 Tint = float4(0, 0, 0.5, 1);\n"
    "[unique] property float Gloss = 0.5;\n"
    "[shared] property float4 Base = float4(0.25, 0, 0, 0);\n"
    "fragment_in { float2 uv : TEXCOORD0; };\n"
    "fragment_out { float4 color : SV_TARGET; };\n"
    "fragment_out main(fragment_in i) { fragment_out o; o.color = Base + Tint * Gloss; return o; }\n";

// Fixture that holds the two compiled program sources and the helpers that build materials and
// read constants back.
class RenderableTest : public MaterialTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the sources are made with its help; the stats are
        // registered because const_buffers() reads one of them.
        MaterialTest::SetUp();
        rhi::register_render_stats();
        vs = source("r.vs.fx", kMaterialQuadVs);
        fs = source("r.fs.fx", kRenderableFs);
    }
    void TearDown() override
    {
        // The shared geometry is reached through static functions and outlives the renderables of
        // a test, so it is given back here, before the base fixture is taken down.
        Renderable::release_shared_geometry();
        MaterialTest::TearDown();
    }
    // A material of that name with passes named p0, p1, ... and the pin MODE (MODE_A or MODE_B).
    viz3::Material* passes(const char* name, u32 count)
    {
        // The name table below has eight entries, so count must not go above 8.
        std::vector<PassSpec> list;
        static const char* names[] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};
        for (u32 i = 0; i < count; ++i)
            list.push_back({names[i], vs, fs});
        return make_material(name, list, {{"MODE", "MODE_A", {"MODE_A", "MODE_B"}}});
    }
    // The const buffers of the pool and the per-draw blocks of packets.
    static u32 const_buffers()
    {
        return rhi::render_stat_value(rhi::statConstBufferCount) + rhi::draw_const_buffer_count();
    }
    // The Unique fragment buffer (slot 0) of a pass's packet.
    static std::vector<f32> tint_of(const Renderable& r, u32 pass)
    {
        // Reads one float4 from register 0, which is Tint. Gloss follows in register 1, which is
        // why other checks read (1, 1) and take element 0.
        return buffer_floats(r.pass(pass).packet.fragment_const_buffers[0], 0, 1);
    }

    std::string vs, fs;
};

TEST_F(RenderableTest, pin_texts_choose_the_variant_and_a_bad_value_keeps_the_default)
{
    passes("ren.pins", 1);
    struct Case {
        const char* pins;
        const char* chosen;
        const char* error;
    };
    // A null or empty text and a pin the material does not have fall back to MODE_A without an
    // error. Spaces around names and values are ignored, as the fourth case shows, and just a
    // wrong value for a known pin is logged.
    const Case cases[] = {
        {nullptr, "MODE_A", nullptr},
        {"", "MODE_A", nullptr},
        {"OTHER=MODE_B", "MODE_A", nullptr},
        {" MODE = MODE_B ; OTHER=1", "MODE_B", nullptr},
        {"MODE=WRONG", "MODE_A", "invalid value \"WRONG\" for pin \"MODE\"\n"},
    };
    for (const Case& c : cases) {
        // Clears the log for this case, since the check below also demands that no "invalid value"
        // line exists when none is expected.
        forget();
        Renderable r("pins");
        r.set_material("ren.pins", c.pins);
        ASSERT_TRUE(r.material_assigned()) << (c.pins ? c.pins : "null") << all_lines();
        ASSERT_EQ(r.variant()->signature().count, 1u);
        // The signature stores name ids, not texts, so the expected value goes through ShortName
        // first.
        EXPECT_EQ(r.variant()->signature().values[0], ShortName(c.chosen).id()) << (c.pins ? c.pins : "null");
        EXPECT_EQ(logged('E', "invalid value"), c.error != nullptr) << all_lines();
        if (c.error) {
            EXPECT_TRUE(logged('E', c.error)) << all_lines();
        }
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, an_unknown_material_is_logged_and_leaves_the_renderable_as_it_was)
{
    passes("ren.known", 1);
    Renderable r("unknown");
    r.set_material("ren.nowhere", nullptr);
    EXPECT_TRUE(logged('E', "unknown material \"ren.nowhere\"\n"));
    EXPECT_FALSE(r.material_assigned());
    r.set_material("ren.known", nullptr);
    r.set_quad();
    // From here a valid variant and a geometry are in place; the second refusal must keep both,
    // where the first had nothing to keep.
    const viz3::MaterialVariant* v = r.variant();
    r.set_material("ren.nowhere", nullptr);
    EXPECT_EQ(r.variant(), v);
    EXPECT_TRUE(r.geometry_set());
}

// A refused material (unknown, or one whose variant cannot be built: its package does not hold
// its programs) is logged with its cause. While no material is assigned the calls after it do
// nothing and report nothing, the packet is empty; a release ends that, so that calls out of
// order are reported again. Refused over an assigned material, the renderable stays as it was.
TEST_F(RenderableTest, a_refused_material_is_logged_and_the_calls_after_it_report_nothing)
{
    passes("ren.good", 1);
    // This material is found by name, so it gets past the lookup and fails later, when its variant
    // is built. That gives the second log line of the table.
    make_material("ren.broken", {{"p0", vs, "ren-nowhere.fs.fx"}}, {});
    const struct {
        const char* material;
        const char* line;
    } cases[] = {
        {"ren.absent", "unknown material \"ren.absent\"\n"},
        {"ren.broken", "material \"ren.broken\" has no variant for \"refused\"; it is not assigned\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        forget();
        Renderable r("refused");
        r.set_material(c.material, nullptr);
        EXPECT_TRUE(logged('E', c.line)) << all_lines();
        EXPECT_FALSE(r.material_assigned());
        r.set_quad();
        r.set_param_f("Tint", 1.0f);
        r.upload_params();
        // The packet may be read here without a geometry and raises no assert, unlike on a
        // renderable that has a material but no geometry.
        EXPECT_EQ(r.packet().primitive_count, 0u);
        r.release();
        // The streamed text is evaluated just when the check fails, so expressions[0] is not
        // touched while the list is empty.
        EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
        r.set_quad();
        EXPECT_TRUE(asserts.saw("_mat_assigned"));
        // Drops the assert provoked on purpose, so that the empty check at the end of the loop
        // covers the second half alone.
        asserts.reset();

        r.set_material("ren.good", nullptr);
        r.set_quad();
        r.set_material(c.material, nullptr);
        EXPECT_TRUE(r.material_assigned());
        // The two triangles of the quad set under the good material are still there after the
        // refusal.
        EXPECT_EQ(r.packet().primitive_count, 2u);
        r.release();
        EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
    }
}

// The renderable held 4 pass entries while a definition has 8: the rest were written past them.
TEST_F(RenderableTest, all_eight_passes_of_a_definition_get_an_entry_and_a_filled_packet)
{
    passes("ren.eight", 8);
    Renderable r("eight passes");
    r.set_material("ren.eight", nullptr);
    ASSERT_EQ(r.pass_count(), 8u) << all_lines();
    for (u32 i = 0; i < 8; ++i) {
        // Entry i of the renderable stands for pass i of the variant: same name, same pipeline
        // state. The marker is the renderable's own name.
        EXPECT_EQ(r.pass(i).name.id(), r.variant()->pass(i)->name.id());
        EXPECT_EQ(r.pass(i).packet.pipeline_state, r.variant()->pass(i)->pipeline_state);
        EXPECT_STREQ(r.pass(i).packet.marker, "eight passes");
    }
    r.set_box();
    // One set_box call fills the packets of all eight passes; 12 is two triangles for each of the
    // six faces.
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(r.pass(i).packet.primitive_count, 12u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, the_shared_geometries_and_the_flipped_texture_coordinates)
{
    passes("ren.geom", 1);
    Renderable a("a"), b("b");
    a.set_material("ren.geom", nullptr);
    b.set_material("ren.geom", nullptr);
    // Reads vertex v of a shared buffer of stride floats.
    auto vertex = [](rhi::Handle h, u32 v, u32 stride) {
        // The stride is counted in floats, hence the factor 4 to get bytes. The range offset is
        // added because the vertices need not begin at the start of the device buffer. An unknown
        // handle yields zeros instead of a crash.
        const rhi::VertexBufferDX11* vb = rhi::vertex_buffer(h);
        std::vector<f32> out(stride);
        if (vb != nullptr)
            std::memcpy(out.data(), d3d::NullDevice::buffer_bytes(vb->range.buffer) + vb->range.offset + v * stride * 4,
                        stride * 4);
        return out;
    };
    a.set_fullscreen_quad(false);
    b.set_fullscreen_quad(true);
    const rhi::Handle normal = Renderable::fullscreen_buffer(false), flipped = Renderable::fullscreen_buffer(true);
    ASSERT_NE(normal, rhi::InvalidHandle);
    ASSERT_NE(flipped, rhi::InvalidHandle);
    // Six vertices of five floats (position and texture coordinate) make 6 * 20 = 120 bytes; the
    // layout check below expects the same 20 as stride.
    EXPECT_EQ(rhi::vertex_buffer(normal)->size, 120u);
    EXPECT_EQ(vertex(normal, 0, 5), (std::vector<f32>{-1, 1, 0, 0, 0}));
    // Flipping changes the second texture coordinate and not the position: the corner (-1, 1) has
    // 0 in the normal buffer and 1 here.
    EXPECT_EQ(vertex(flipped, 0, 5), (std::vector<f32>{-1, 1, 0, 0, 1}));
    EXPECT_EQ(vertex(flipped, 5, 5), (std::vector<f32>{-1, -1, 0, 0, 0}));
    EXPECT_EQ(a.packet().streams[0], normal);
    EXPECT_EQ(b.packet().streams[0], flipped);
    EXPECT_EQ(a.packet().primitive_count, 2u);
    const rhi::VertexLayout* layout = rhi::find_vertex_layout(a.packet().layout_override);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->stream_stride(0), 20u);

    // One buffer per geometry, whoever asks.
    b.set_fullscreen_quad(false);
    EXPECT_EQ(b.packet().streams[0], normal);
    a.set_box();
    b.set_box();
    EXPECT_EQ(a.packet().streams[0], b.packet().streams[0]);
    // The box and the quad carry positions alone, 12 bytes a vertex: 36 vertices make 432 bytes,
    // and the quad's 6 make 72.
    EXPECT_EQ(rhi::vertex_buffer(Renderable::box_buffer())->size, 432u);
    EXPECT_EQ(vertex(Renderable::box_buffer(), 35, 3), (std::vector<f32>{-0.5f, -0.5f, 0.5f}));
    EXPECT_EQ(a.packet().primitive_count, 12u);
    EXPECT_EQ(a.packet().cull_mode, 1u);
    a.set_quad();
    EXPECT_EQ(rhi::vertex_buffer(Renderable::quad_buffer())->size, 72u);
    EXPECT_EQ(vertex(Renderable::quad_buffer(), 2, 3), (std::vector<f32>{1, -1, 0}));
    // The layout must change along with the geometry: this renderable began with the 20-byte
    // full-screen vertices.
    EXPECT_EQ(rhi::find_vertex_layout(a.packet().layout_override)->stream_stride(0), 12u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, the_full_screen_triangle_is_the_shared_full_screen_geometry)
{
    passes("ren.tri", 2);
    Renderable quad("quad"), tri("tri");
    quad.set_material("ren.tri", nullptr);
    tri.set_material("ren.tri", nullptr);
    for (bool flip : {false, true}) {
        quad.set_fullscreen_quad(flip);
        // Binds the same six-vertex buffer as the quad call, so the packet draws two triangles and
        // not one.
        tri.set_fullscreen_triangle(flip);
        EXPECT_EQ(tri.packet().streams[0], Renderable::fullscreen_buffer(flip));
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(tri.pass(i).packet.streams[0], quad.pass(i).packet.streams[0]);
            EXPECT_EQ(tri.pass(i).packet.layout_override, quad.pass(i).packet.layout_override);
            EXPECT_EQ(tri.pass(i).packet.primitive_count, 2u);
        }
    }
    // Without this the loop would also pass if both flip values led to one buffer.
    EXPECT_NE(Renderable::fullscreen_buffer(false), Renderable::fullscreen_buffer(true));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, the_pass_field_reaches_every_pass_packet_and_needs_a_material)
{
    passes("ren.field", 3);
    Renderable r("field");
    r.set_pass_field(7);
    EXPECT_TRUE(asserts.saw("_mat_assigned"));
    asserts.reset();
    r.set_material("ren.field", nullptr);
    // A geometry is needed because packet() is read at the end, and with a material but no
    // geometry that raises the _geom_set assert.
    r.set_fullscreen_triangle(false);
    // The pattern has bits set in each byte, so a field stored in fewer than 32 bits would show.
    r.set_pass_field(0xA5A5A5A5u);
    ASSERT_EQ(r.pass_count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(r.pass(i).packet.word, 0xA5A5A5A5u);
    // Zero is written like any other value; it does not mean "leave as it is".
    r.set_pass_field(0);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(r.pass(i).packet.word, 0u);
    // The other per-packet settings are left alone.
    EXPECT_EQ(r.packet().primitive_count, 2u);
    EXPECT_EQ(r.packet().cull_mode, 1u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, states_go_to_the_first_pass_and_parameters_to_every_pass)
{
    passes("ren.two", 2);
    Renderable r("two");
    r.set_material("ren.two", nullptr);
    r.set_fullscreen_quad(false);
    ASSERT_EQ(r.pass_count(), 2u);
    rhi::TextureSetDesc tex;
    tex.count = 1;
    tex.texture[0] = 0x3D000001u;
    // This call and the two state calls below reach pass 0 alone; pass 1 keeps invalid handles, as
    // the checks show.
    r.set_texture_set(tex);
    rhi::SamplerStateDesc sampler;
    sampler.count = 1;
    r.set_sampler_state(sampler);
    rhi::DepthStencilStateDesc depth;
    r.set_depth_stencil_state(depth);
    EXPECT_NE(r.pass(0).packet.texture_set, rhi::InvalidHandle);
    EXPECT_NE(r.pass(0).packet.sampler_state, rhi::InvalidHandle);
    EXPECT_NE(r.pass(0).packet.depth_stencil_state, rhi::InvalidHandle);
    EXPECT_EQ(r.pass(1).packet.texture_set, rhi::InvalidHandle);
    EXPECT_EQ(r.pass(1).packet.sampler_state, rhi::InvalidHandle);
    EXPECT_EQ(r.pass(1).packet.depth_stencil_state, rhi::InvalidHandle);

    r.set_param_color("Tint", Color(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(tint_of(r, 0), (std::vector<f32>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(tint_of(r, 1), (std::vector<f32>{1, 0.5f, 0.25f, 1}));
    r.set_param_f("Gloss", 3.0f);
    EXPECT_EQ(buffer_floats(r.pass(1).packet.fragment_const_buffers[0], 1, 1)[0], 3.0f);
    // Writes the defaults declared in the program back over the values set before: Gloss goes from
    // 3 to 0.5 and Tint to (0, 0, 0.5, 1). Parameters therefore have to be set after this call to
    // last.
    r.upload_params();
    EXPECT_EQ(buffer_floats(r.pass(1).packet.fragment_const_buffers[0], 1, 1)[0], 0.5f);
    EXPECT_EQ(tint_of(r, 0), (std::vector<f32>{0, 0, 0.5f, 1}));
    EXPECT_EQ(tint_of(r, 1), (std::vector<f32>{0, 0, 0.5f, 1}));
    r.set_cull_mode(0);
    EXPECT_EQ(r.pass(0).packet.cull_mode, 0u);
    EXPECT_EQ(r.pass(1).packet.cull_mode, 0u);
    const f32 base[4] = {9, 8, 7, 6};
    // Base is Shared and lives in a buffer of the variant, so it is found; Tint is Unique, lives
    // in the packets' own buffers and is refused here.
    EXPECT_TRUE(r.set_variant_param("Base", base));
    EXPECT_FALSE(r.set_variant_param("Tint", base));
    EXPECT_EQ(buffer_floats(r.variant()->pass(1)->fshared.entry[0].buf, 0, 1), (std::vector<f32>{9, 8, 7, 6}));

    // Counted just before the release, so that a drop of exactly one shows the texture set of pass
    // 0 being given back.
    const u32 sets = rhi::texture_set_count();
    r.release();
    EXPECT_EQ(rhi::texture_set_count(), sets - 1);
    EXPECT_FALSE(r.material_assigned());
    EXPECT_FALSE(r.geometry_set());
    EXPECT_EQ(r.pass_count(), 0u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, reassigning_states_and_materials_gives_the_old_ones_back)
{
    passes("ren.flat", 2);
    Renderable r("flat");
    // Both variants are built before counting.
    r.set_material("ren.flat", "MODE=MODE_B");
    // Ends on MODE_A, with both variants built, so that building one in the loops below cannot
    // raise the counts.
    r.set_material("ren.flat", nullptr);
    r.set_box();
    rhi::SamplerStateDesc sampler;
    sampler.count = 1;
    rhi::DepthStencilStateDesc depth;
    r.set_sampler_state(sampler);
    r.set_depth_stencil_state(depth);
    const u32 objects = device.live_objects();
    const u32 buffers = const_buffers();
    for (u32 i = 0; i < 100; ++i) {
        // A new bias makes a different sampler description in nearly every round, so states that
        // were not given back would pile up in the object count. The depth description stays the
        // same.
        sampler.slot[0].lod_bias = f32(i);
        r.set_sampler_state(sampler);
        r.set_depth_stencil_state(depth);
    }
    EXPECT_EQ(device.live_objects(), objects);
    // A material over a material: the states and Unique buffers of the old packets go back, the
    // geometry stays.
    for (u32 i = 0; i < 100; ++i) {
        // Even rounds assign MODE_A and odd ones MODE_B; round 0 assigns the variant already in
        // use, so that case is covered too.
        r.set_material("ren.flat", i % 2 ? "MODE=MODE_B" : nullptr);
        // The counts to compare with were taken with both states set, so they are set again after
        // each change of material.
        r.set_sampler_state(sampler);
        r.set_depth_stencil_state(depth);
    }
    EXPECT_EQ(const_buffers(), buffers);
    EXPECT_EQ(device.live_objects(), objects);
    // No geometry call was made since the first set_box: the box was carried into the packets of
    // each new material, in pass 1 as well.
    EXPECT_EQ(r.packet().primitive_count, 12u);
    EXPECT_EQ(r.pass(1).packet.streams[0], Renderable::box_buffer());
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderableTest, calls_out_of_order_are_reported)
{
    passes("ren.order", 1);
    Renderable r("order");
    r.set_quad();
    r.set_param_f("Tint", 1.0f);
    // One report for set_quad and one for set_param_f; the exact count shows that neither call was
    // let through in silence.
    EXPECT_EQ(std::count(asserts.expressions.begin(), asserts.expressions.end(), "_mat_assigned"), 2);
    r.set_cull_mode(2); // no material needed, nothing to reach
    r.set_material("ren.order", nullptr);
    (void)r.packet();
    // With a material but no geometry, reading the packet is reported under a different
    // expression.
    EXPECT_TRUE(asserts.saw("_geom_set"));
    // The reported calls leave the renderable usable: once made in order, geometry and cull mode
    // arrive in the packet.
    r.set_fullscreen_quad(true);
    r.set_cull_mode(0);
    EXPECT_EQ(r.packet().cull_mode, 0u);
    EXPECT_EQ(r.packet().primitive_count, 2u);
}

} // namespace
} // namespace tarnel::test
