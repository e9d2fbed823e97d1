// Billboards and segment billboards: vertex bytes (corners, pivot, rotated frames, packed
// colours), frame animations, the preset path's texture set and when it is rebuilt, tiling,
// side vectors facing the eye, per-view eyes from the visual world, and the packets that are
// not made (no blended list, no length, no dynamic memory).
#include "v3_PresetTestSupport.h"
#include "v3_SceneTestSupport.h"

#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Engine/Visualization30/v3_Billboard.h"
#include "Engine/Visualization30/v3_SegmentBillboard.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace tarnel::test {
namespace {

using viz3::Billboard;
using viz3::BillboardVertex;
using viz3::SegmentBillboard;
using viz3::SegmentVertex;

const char kBbFs[] = "fragment_in { float2 uv : TEXCOORD0; };\n"
                     "fragment_out { float4 color : SV_TARGET; };\n"
                     "fragment_out main(fragment_in i) { fragment_out o; o.color = float4(i.uv, 0, 1); return o; }\n";

// The preset material's fragment program: samplers "Albedo", "Depth" and "Noise" (the last keeps
// the preset's texture unless the table has one) and a Unique "Glow", whose buffers every fill takes.
const char kBbPresetFs[] =
    "[unique] property float4 Glow = float4(0, 0, 0, 1);\n"
    "sampler2D Albedo;\n"
    "sampler2D Depth;\n"
    "sampler2D Noise;\n"
    "fragment_in { float2 uv : TEXCOORD0; };\n"
    "fragment_out { float4 color : SV_TARGET; };\n"
    "fragment_out main(fragment_in i) { fragment_out o; o.color = tex2D(Albedo, i.uv) * tex2D(Depth, i.uv) "
    "* tex2D(Noise, i.uv) + Glow; return o; }\n";

std::map<std::string, std::vector<float>>& bb_params()
{
    static std::map<std::string, std::vector<float>> p;
    return p;
}
bool bb_record_param(const char* name, const void* value)
{
    const float* f = static_cast<const float*>(value);
    bb_params()[name] = std::vector<float>(f, f + (std::string(name) == "ViewProjection" ? 16 : 4));
    return true;
}

class BillboardTest : public PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        // Materials live for the process and build their variants on first request, so their
        // sources stay in a folder of the same lifetime.
        static TempDir sources;
        for (const char* name : {"billboard", "sbillboard"})
            if (viz3::Material::find(ShortName(name)) == nullptr) {
                const std::string vs = sources / (std::string(name) + ".vs.fx");
                const std::string fs = sources / (std::string(name) + ".fs.fx");
                write_bytes(vs, kMaterialQuadVs);
                write_bytes(fs, kBbFs);
                make_material(name, {{"default", vs, fs}},
                              {{"BLEND", "BLEND_ALPHA", {"BLEND_NONE", "BLEND_ALPHA", "BLEND_ADDITIVE"}}});
            }
        ASSERT_TRUE(rhi::dynamic_data().init(64 * 1024, 1024, 2));
    }
    void TearDown() override
    {
        rhi::dynamic_data().shutdown();
        MaterialTest::TearDown();
    }
    // The bytes of packet's vertices in the dynamic buffer.
    template <class V>
    static const V* vertices_of(const rhi::Packet& p)
    {
        return reinterpret_cast<const V*>(rhi::dynamic_data().vertex_base()) + p.base_vertex;
    }
    static Vector3 bb_pos(const SegmentVertex& v) { return Vector3(v.position[0], v.position[1], v.position[2]); }

    // The preset "fx/glow": a material of the passes "gbuffer" and "default" (both blended).
    void make_glow_preset()
    {
        static TempDir sources;
        if (viz3::Material::find(ShortName("fx")) != nullptr)
            return;
        const std::string vs = sources / "fx.vs.fx";
        const std::string fs = sources / "fx.fs.fx";
        write_bytes(vs, kPresetVs);
        write_bytes(fs, std::string("blending_preset = alpha;\n") + kBbPresetFs);
        ASSERT_NE(make_material("fx", {{"gbuffer", vs, fs}, {"default", vs, fs}}, {}), nullptr);
        viz3::MaterialPreset* p = register_record(desc("glow", "fx"));
        ASSERT_NE(p, nullptr);
        p->resolve();
    }

    ShortName pass{"default"};
};

TEST_F(BillboardTest, vertices_carry_the_position_corners_uvs_and_colour)
{
    Billboard b;
    b.set_local_trs(Vector3(1, 2, 3), Vector3(), Vector3(1, 1, 1));
    b.set_size(4.0f, 2.0f);
    b.image().set(0x1E000001u, 0.25f, 0.5f, 0.75f, 1.0f, false);
    b.set_opacity(0.5f);
    BillboardVertex v[6];
    b.write_vertices(v);
    const float corners[6][2] = {{-2, 1}, {2, 1}, {2, -1}, {-2, 1}, {2, -1}, {-2, -1}};
    const float uvs[6][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position[0], 1.0f);
        EXPECT_EQ(v[i].position[2], 3.0f);
        EXPECT_EQ(v[i].corner[0], corners[i][0]) << i;
        EXPECT_EQ(v[i].corner[1], corners[i][1]) << i;
        EXPECT_EQ(v[i].uv[0], uvs[i][0]) << i;
        EXPECT_EQ(v[i].uv[1], uvs[i][1]) << i;
        EXPECT_EQ(v[i].color, 0x7FFFFFFFu) << i; // alpha only
    }
    // Pivot -h/2 puts the bottom edge on the origin; the offset is every corner's z.
    b.set_pivot(-1.0f);
    b.set_offset(0.3f);
    // A rotated frame: vb on the left side, ub along the bottom.
    b.image().set(0x1E000001u, 0.25f, 0.5f, 0.75f, 1.0f, true);
    b.write_vertices(v);
    EXPECT_EQ(v[5].corner[1], 0.0f);
    EXPECT_EQ(v[0].corner[1], 2.0f);
    EXPECT_EQ(v[0].corner[2], 0.3f);
    const float rotated[4][2] = {{0.25f, 1.0f}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}};
    const int at[4] = {0, 1, 2, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[at[i]].uv[0], rotated[i][0]) << i;
        EXPECT_EQ(v[at[i]].uv[1], rotated[i][1]) << i;
    }
    b.set_opacity(1.7f);
    EXPECT_EQ(b.opacity(), 1.0f);
    b.set_opacity(-2.0f);
    EXPECT_EQ(b.opacity(), 0.0f);
    b.set_color(Color(1.0f, 0.0f, 0.0f, 1.0f));
    b.set_opacity(1.0f);
    EXPECT_EQ(b.packed_color(), 0xFF0000FFu);
}

TEST_F(BillboardTest, prepare_writes_one_quad_into_the_blended_list_only)
{
    Billboard b;
    b.set_size(1.0f, 1.0f);
    b.image().set(0x1E000001u, 0, 0, 1, 1, false);
    b.set_blending(2);
    ASSERT_NE(b.material_variant(), nullptr) << all_lines();
    Array<rhi::Packet> opaque, blended;
    b.prepare(pass, &opaque, nullptr); // no blended list: nothing
    EXPECT_EQ(opaque.count(), 0u);
    b.prepare(pass, &opaque, &blended);
    b.prepare(pass, &opaque, &blended);
    ASSERT_EQ(blended.count(), 2u);
    EXPECT_EQ(opaque.count(), 0u);
    const rhi::Packet& p = blended[1];
    EXPECT_EQ(p.base_vertex, 6u);
    EXPECT_EQ(p.primitive_count, 2u);
    EXPECT_EQ(p.primitive_type, 1u);
    EXPECT_EQ(p.stream_count, 1u);
    EXPECT_EQ(p.streams[0], rhi::dynamic_data().vertex_buffer());
    EXPECT_EQ(p.layout_override, 0u);
    EXPECT_EQ(p.sampler_state, Billboard::shared_material().sampler_state());
    EXPECT_NE(p.depth_stencil_state, rhi::InvalidHandle);
    EXPECT_EQ(vertices_of<BillboardVertex>(p)[1].corner[0], 0.5f);
    // An unknown pass adds nothing; another blend mode is another variant; a mode outside the
    // three has no signature this material takes.
    b.prepare(ShortName("shadow"), &opaque, &blended);
    EXPECT_EQ(blended.count(), 2u);
    viz3::MaterialVariant* alpha = b.material_variant();
    b.set_blending(4);
    EXPECT_NE(b.material_variant(), alpha);
    b.set_blending(3);
    EXPECT_EQ(b.material_variant(), nullptr);
    asserts.reset();
    b.prepare(pass, &opaque, &blended);
    EXPECT_EQ(blended.count(), 2u);
    EXPECT_EQ(asserts.expressions.size(), 1u);

    // Exhausted dynamic memory: no packet.
    b.set_blending(2);
    while (rhi::dynamic_data().alloc_vertices(36 * 6, 36) >= 0) {
    }
    b.prepare(pass, &opaque, &blended);
    EXPECT_EQ(blended.count(), 2u);
}

// Shared materials whose programs their package does not hold (a damaged package): a billboard
// and a segment billboard of one of the three blend modes draw nothing and report no assertion
// (the material's failed build is logged); a mode outside the three is still reported.
TEST_F(BillboardTest, a_shared_material_without_its_programs_draws_nothing_without_a_report)
{
    viz3::MaterialSet::destroy_registered();
    for (const char* name : {"billboard", "sbillboard"})
        ASSERT_NE(make_material(
                      name, {{"default", source(std::string(name) + ".vs.fx", kMaterialQuadVs), "bb-nowhere.fs.fx"}},
                      {{"BLEND", "BLEND_ALPHA", {"BLEND_NONE", "BLEND_ALPHA", "BLEND_ADDITIVE"}}}),
                  nullptr);
    Array<rhi::Packet> opaque, blended;
    Billboard b;
    b.set_size(1.0f, 1.0f);
    b.image().set(0x1E000001u, 0, 0, 1, 1, false);
    SegmentBillboard seg;
    seg.image().set(0x1E000001u, 0.0f, 0.0f, 1.0f, 1.0f, false);
    seg.set_segment(0, 5, 10, 20, 5, 10, 1.0f);
    for (const u32 mode : {1u, 2u, 4u}) {
        b.set_blending(mode);
        seg.set_blending(mode);
        EXPECT_EQ(b.material_variant(), nullptr) << mode;
        b.prepare(pass, &opaque, &blended);
        seg.prepare(pass, &opaque, &blended);
    }
    EXPECT_EQ(blended.count(), 0u);
    EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
    EXPECT_TRUE(logged("failed to construct \"default\"-pass of material \"billboard\"")) << all_lines();
    b.set_blending(3);
    seg.set_blending(3);
    b.prepare(pass, &opaque, &blended);
    seg.prepare(pass, &opaque, &blended);
    EXPECT_EQ(asserts.expressions.size(), 2u);
}

// A billboard whose image goes from one frame (held in the image) to many (the frames past the
// first in a block) and back draws the frame its animation shows at every step, through both
// prepare and write_vertices, and past the frames the image's dummy.
TEST_F(BillboardTest, a_billboard_between_one_frame_and_many_draws_the_frame_its_animation_shows)
{
    Billboard b;
    b.set_size(1.0f, 1.0f);
    b.set_blending(2);
    ASSERT_NE(b.material_variant(), nullptr) << all_lines();
    // Frames added as a list's elements (their sets not the image's to release).
    const rhi::TextureFrame second{0x1E000002u, rhi::InvalidHandle, 0.5f, 0, 0.75f, 1, 0};
    const rhi::TextureFrame third{0x1E000003u, rhi::InvalidHandle, 0.75f, 0.25f, 1, 1, 0};
    struct Step {
        const char* what;
        std::function<void()> change;
        f32 u, v;   // the quad's first corner
        bool dummy; // past the frames: the dummy, no set
    };
    const Step steps[] = {
        {"one frame", [&] { b.image().set(0x1E000001u, 0.25f, 0.5f, 0.5f, 1, false); }, 0.25f, 0.5f, false},
        {"a second and a third",
         [&] {
             b.image()._frames.push_back(second);
             b.image()._frames.push_back(third);
         },
         0.25f, 0.5f, false},
        {"the third shown", [&] { b.animation().current = 2.0f; }, 0.75f, 0.25f, false},
        {"the second shown", [&] { b.animation().current = 1.5f; }, 0.5f, 0.0f, false},
        {"one frame again, the second still shown", [&] { b.image().set(0x1E000004u, 0.125f, 0.25f, 1, 1, false); },
         0.0f, 0.0f, true},
        {"its one frame shown", [&] { b.animation().current = 0.0f; }, 0.125f, 0.25f, false},
        {"none", [&] { b.image().release_frames(); }, 0.0f, 0.0f, true},
        {"many from none",
         [&] {
             b.image()._frames.push_back(third);
             b.image()._frames.push_back(second);
         },
         0.75f, 0.25f, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        forget();
        Array<rhi::Packet> blended;
        b.prepare(pass, nullptr, &blended);
        ASSERT_EQ(blended.count(), 1u);
        const BillboardVertex* drawn = vertices_of<BillboardVertex>(blended[0]);
        EXPECT_EQ(drawn[0].uv[0], step.u);
        EXPECT_EQ(drawn[0].uv[1], step.v);
        BillboardVertex written[6];
        b.write_vertices(written);
        EXPECT_EQ(std::memcmp(written, drawn, sizeof(written)), 0);
        EXPECT_EQ(logged("invalid frame requested"), step.dummy);
        const u32 shown = viz3::animation_frame(b.animation());
        EXPECT_EQ(blended[0].texture_set, step.dummy ? rhi::InvalidHandle : b.image().frame(shown).texture_set);
    }
}

TEST_F(BillboardTest, animations_need_several_frames_and_a_rate)
{
    Billboard b;
    b.image().set(0x1E000001u, 0, 0, 1, 1, false);
    b.set_animation(core::AnimationLoop, 30.0f); // one frame: never animates
    EXPECT_EQ(b.animation().type, core::AnimationNone);
    EXPECT_EQ(b.animation().end_value, 1.0f);
    for (int i = 0; i < 3; ++i)
        b.image()._frames.push_back(b.image()._frames[0]);
    b.set_animation(core::AnimationLoop, 8.0f);
    EXPECT_EQ(b.animation().type, core::AnimationLoop);
    EXPECT_EQ(b.animation().end_value, 3.0f);
    EXPECT_EQ(b.animation().duration, 500u);
    b.set_animation(core::AnimationOnce, 0.0f); // rate 0 acts as clear_animation
    EXPECT_EQ(b.animation().type, core::AnimationNone);
    EXPECT_EQ(b.animation().duration, 0u);
    EXPECT_EQ(b.animation().end_value, 1.0f);
    b.set_animation(core::AnimationOnce, 1e-7f);
    EXPECT_EQ(b.animation().type, core::AnimationNone);
}

TEST_F(BillboardTest, the_preset_texture_set_follows_the_frame_and_the_named_textures_it_took)
{
    make_glow_preset();
    const u32 sets = rhi::texture_set_count();
    Billboard::set_named_texture("Depth", 0x1E000010u);
    Billboard b;
    b.set_size(1.0f, 1.0f);
    rhi::TextureFrame f0{0x1E000001u, rhi::InvalidHandle, 0, 0, 0.5f, 1, 0};
    rhi::TextureFrame f1{0x1E000001u, rhi::InvalidHandle, 0.5f, 0, 1, 1, 0};
    rhi::TextureFrame f2{0x1E000002u, rhi::InvalidHandle, 0, 0, 1, 1, 0};
    b.image()._frames.push_back(f0);
    b.image()._frames.push_back(f1);
    b.image()._frames.push_back(f2);
    b.set_preset("fx", "missing");
    EXPECT_EQ(b.preset(), nullptr);
    b.set_preset("fx", "glow");
    ASSERT_NE(b.preset(), nullptr);
    ASSERT_EQ(b.preset_packets().count(), 2u);
    const u32 def = b.preset()->pass(0).name == ShortName("default") ? 0u : 1u;
    ASSERT_EQ(b.preset()->pass(def).name, ShortName("default"));
    const float glow[4] = {0.5f, 0, 0, 0};
    b.set_param("Glow", glow);

    Array<rhi::Packet> blended;
    b.prepare(pass, nullptr, &blended);
    ASSERT_EQ(blended.count(), 1u);
    // The "default" binding's packet.
    EXPECT_EQ(blended[0].fragment_const_buffers[0], b.preset_packets()[def].fragment_const_buffers[0]);
    EXPECT_EQ(blended[0].pipeline_state, b.preset_packets()[def].pipeline_state);
    const rhi::TextureSet* set = rhi::texture_set(blended[0].texture_set);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->texture[0], 0x1E000001u); // Albedo: the frame's texture
    EXPECT_EQ(set->texture[1], 0x1E000010u); // Depth: from the table
    rhi::TextureSetDesc own;
    b.preset()->find_texture_set_desc(pass, own);
    EXPECT_EQ(set->texture[2], own.texture[2]); // Noise: the preset's own
    EXPECT_EQ(b.texture_set_builds(), 1u);

    struct Step {
        const char* what;
        std::function<void()> change;
        u32 builds;
    };
    const Step steps[] = {
        {"same frame", [] {}, 1},
        {"frame of the same texture", [&] { b.animation().current = 1.0f; }, 1},
        {"a named texture it did not take", [] { Billboard::set_named_texture("Shadow", 0x1E000020u); }, 1},
        {"the same texture published again", [] { Billboard::set_named_texture("Depth", 0x1E000010u); }, 1},
        {"the depth target after a resize", [] { Billboard::set_named_texture("Depth", 0x1E000011u); }, 2},
        {"frame of another texture", [&] { b.animation().current = 2.0f; }, 3},
    };
    for (const Step& s : steps) {
        s.change();
        blended.clear();
        b.prepare(pass, nullptr, &blended);
        ASSERT_EQ(blended.count(), 1u) << s.what;
        EXPECT_EQ(b.texture_set_builds(), s.builds) << s.what;
    }
    EXPECT_EQ(rhi::texture_set(b.texture_set())->texture[1], 0x1E000011u);
    EXPECT_EQ(rhi::texture_set(b.texture_set())->texture[0], 0x1E000002u);
    // A pass the preset has no binding for adds nothing; clear_preset goes back to the variant.
    blended.clear();
    b.prepare(ShortName("shadow"), nullptr, &blended);
    EXPECT_EQ(blended.count(), 0u);
    // Setting the preset again gives back the fills of the first; so do clear_preset and the
    // destructor.
    const u32 filled = const_buffers();
    b.set_preset("fx", "glow");
    EXPECT_EQ(const_buffers(), filled);
    b.clear_preset();
    const u32 bare = const_buffers();
    EXPECT_LT(bare, filled);
    {
        Billboard other;
        other.set_preset("fx", "glow");
        EXPECT_EQ(const_buffers(), filled);
        other.set_preset("fx", "missing"); // not found: the fills go back too
        EXPECT_EQ(other.preset(), nullptr);
        EXPECT_EQ(const_buffers(), bare);
        EXPECT_EQ(rhi::texture_set_count(), sets); // the fills' sets and the billboard's own, once each
        other.set_preset("fx", "glow");
    }
    EXPECT_EQ(const_buffers(), bare);
    EXPECT_EQ(rhi::texture_set_count(), sets); // the fills' sets and the billboard's own, once each
    EXPECT_EQ(b.texture_set(), rhi::InvalidHandle);
    b.set_blending(2);
    b.prepare(pass, nullptr, &blended);
    ASSERT_EQ(blended.count(), 1u);
    EXPECT_EQ(blended[0].word, 0u);
}

// A preset billboard drawn in its passes in turn, in a pass it lacks between them and after its
// preset was set again: each draw carries the packet of the binding of the pass drawn.
TEST_F(BillboardTest, each_pass_drawn_in_turn_takes_its_own_preset_binding)
{
    make_glow_preset();
    Billboard b;
    b.set_size(1.0f, 1.0f);
    b.image().set(0x1E000001u, 0, 0, 1, 1, false);
    b.set_preset("fx", "glow");
    ASSERT_NE(b.preset(), nullptr);
    ASSERT_EQ(b.preset_packets().count(), 2u);
    auto binding_of = [&](const char* name) {
        for (u32 i = 0; i < b.preset()->binding_count(); ++i)
            if (b.preset()->pass(i).name == ShortName(name))
                return i;
        return Billboard::VertexCount; // none
    };
    // Each fill took its own buffer of "Glow": the buffer tells the bindings apart.
    ASSERT_NE(b.preset_packets()[0].fragment_const_buffers[0], b.preset_packets()[1].fragment_const_buffers[0]);
    struct Draw {
        const char* pass;
        bool again; // the preset set again first
    } draws[] = {{"default", false}, {"default", false}, {"gbuffer", false}, {"default", false}, {"shadow", false},
                 {"gbuffer", false}, {"gbuffer", true},  {"default", false}, {"shadow", true},   {"default", false}};
    for (const Draw& d : draws) {
        SCOPED_TRACE(testing::Message() << d.pass << (d.again ? " after the preset was set again" : ""));
        if (d.again)
            b.set_preset("fx", "glow");
        Array<rhi::Packet> blended;
        b.prepare(ShortName(d.pass), nullptr, &blended);
        const u32 binding = binding_of(d.pass);
        if (binding == Billboard::VertexCount) {
            EXPECT_EQ(blended.count(), 0u);
            continue;
        }
        ASSERT_EQ(blended.count(), 1u);
        const rhi::Packet& own = b.preset_packets()[binding];
        EXPECT_EQ(blended[0].fragment_const_buffers[0], own.fragment_const_buffers[0]);
        EXPECT_EQ(blended[0].pipeline_state, own.pipeline_state);
        EXPECT_EQ(blended[0].flags, own.flags | 1u);
        EXPECT_EQ(blended[0].texture_set, b.texture_set());
    }
}

// A preset emptied while a billboard holds it, after the billboard drew in the pass (so that it
// keeps that binding): the billboard draws nothing more and goes without a fault.
TEST_F(BillboardTest, a_preset_emptied_after_a_draw_draws_nothing)
{
    make_glow_preset();
    viz3::MaterialPreset* p = register_record(desc("emptied", "fx"));
    ASSERT_NE(p, nullptr);
    p->resolve();
    Billboard b;
    b.set_size(1.0f, 1.0f);
    b.image().set(0x1E000001u, 0, 0, 1, 1, false);
    b.set_preset("fx", "emptied");
    ASSERT_EQ(b.preset(), p);
    for (const char* name : {"default", "gbuffer", "default"}) {
        SCOPED_TRACE(name);
        Array<rhi::Packet> blended;
        b.prepare(ShortName(name), nullptr, &blended);
        EXPECT_EQ(blended.count(), 1u);
    }
    p->clear();
    for (const char* name : {"default", "gbuffer"}) {
        SCOPED_TRACE(name);
        Array<rhi::Packet> blended;
        b.prepare(ShortName(name), nullptr, &blended);
        EXPECT_EQ(blended.count(), 0u);
    }
}

TEST_F(BillboardTest, bounds_ignore_pivot_and_scale)
{
    Billboard b;
    b.set_local_trs(Vector3(1, 1, 1), Vector3(), Vector3(1, 1, 1));
    b.set_size(2.0f, 4.0f);
    b.set_pivot(3.0f);
    core::Sphere s;
    b.bounding_sphere(s);
    EXPECT_NEAR(s.r, 0.707f * 4.0f, 1e-6f);
    AABB box;
    b.bounding_box(box);
    expect_vec3_near(box.min_pt, Vector3(0, -1, 0.9f), 1e-6f, "min");
    expect_vec3_near(box.max_pt, Vector3(2, 3, 1.1f), 1e-6f, "max");
    EXPECT_STREQ(b.type_name().c_str(), "viz3.Billboard");
}

TEST_F(BillboardTest, tiles_cover_the_segment_and_the_last_maps_its_share_of_the_frame)
{
    struct Case {
        float length;
        std::vector<float> tile_lengths;
        float last_u;
    };
    const Case cases[] = {
        {20.0f, {8, 8, 4}, 0.5f},
        {16.0f, {8, 8, 0}, 0.0f},
        {5.0f, {5}, 0.625f},
    };
    SegmentBillboard::set_orientation_constants(*std::make_unique<cam::Camera>(), &bb_record_param);
    for (const Case& c : cases) {
        SegmentBillboard s;
        s.image().set(0x1E000001u, 0.0f, 0.0f, 1.0f, 1.0f, false);
        s.set_segment(0, 5, 10, c.length, 5, 10, 1.0f);
        s.set_tiling(true, 8.0f, 0.0f);
        ASSERT_EQ(s.quad_count(), c.tile_lengths.size()) << c.length;
        std::vector<SegmentVertex> v(s.quad_count() * 6);
        s.write_vertices(v.data());
        for (size_t q = 0; q < c.tile_lengths.size(); ++q) {
            const float len = bb_pos(v[q * 6 + 1]).x - bb_pos(v[q * 6]).x;
            EXPECT_NEAR(len, c.tile_lengths[q], 1e-4f) << c.length << " tile " << q;
        }
        const SegmentVertex& right = v[(c.tile_lengths.size() - 1) * 6 + 1];
        if (c.tile_lengths.back() > 0.0f) {
            EXPECT_NEAR(right.uv[0], c.last_u, 1e-6f) << c.length;
        }
        EXPECT_EQ(v[0 * 6 + 1].uv[0], c.tile_lengths[0] < 8.0f ? c.last_u : 1.0f);
    }
}

TEST_F(BillboardTest, segment_sides_face_the_eye_of_each_view)
{
    SceneWindow window(800, 600);
    viz3::VisualWorld3D::set_global_param_setter(&bb_record_param);
    SegmentBillboard s;
    s.image().set(0x1E000001u, 0.0f, 0.0f, 1.0f, 1.0f, false);
    s.set_segment(0, 0, 0, 0, 0, 10, 2.0f);
    s.set_blending(4);
    s.set_opacity(0.5f);
    EXPECT_EQ(s.packed_color(), 0x7F7F7F7Fu); // all four bytes

    cam::Camera above, beside;
    above.set_position(Vector3(0, 10, 5));
    above.look_at(Vector3(0, 0, 5));
    beside.set_position(Vector3(10, 0, 5));
    beside.look_at(Vector3(0, 0, 5));
    Array<rhi::Packet> blended;
    for (cam::Camera* view : {&above, &beside}) {
        viz3::VisualWorld3D::instance().set_view_constants(*view, true);
        EXPECT_EQ(bb_params()["BillboardNormal"][3], 0.0f);
        EXPECT_NEAR(bb_params()["BillboardNormal"][1], view->get_direction().y, 1e-6f);
        EXPECT_NEAR(bb_params()["BillboardRight"][0], view->get_right().x, 1e-6f);
        s.prepare(pass, nullptr, &blended);
    }
    viz3::VisualWorld3D::set_global_param_setter(nullptr);
    ASSERT_EQ(blended.count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const SegmentVertex* v = vertices_of<SegmentVertex>(blended[i]);
        const Vector3 eye = i == 0 ? above.get_position() : beside.get_position();
        for (int k : {0, 1, 2, 5}) {
            const Vector3 p = bb_pos(v[k]);
            const Vector3 on_axis(0, 0, p.z);
            const Vector3 side = p - on_axis;
            EXPECT_NEAR(side.length(), 1.0f, 1e-4f) << i << " " << k;
            EXPECT_NEAR(Vector3::dot(side, Vector3::normalized(on_axis - eye)), 0.0f, 1e-4f) << i << " " << k;
        }
        EXPECT_EQ(v[0].color, 0x7F7F7F7Fu);
    }
    // The band seen from above spreads along x, from beside along y.
    EXPECT_NEAR(Mathf::abs(vertices_of<SegmentVertex>(blended[0])[0].position[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(Mathf::abs(vertices_of<SegmentVertex>(blended[1])[0].position[1]), 1.0f, 1e-4f);

    // Length 0 adds nothing; a reversed segment still gets a box around both ends.
    s.set_segment(1, 1, 1, 1, 1, 1, 2.0f);
    s.prepare(pass, nullptr, &blended);
    EXPECT_EQ(blended.count(), 2u);
    s.set_segment(5, 6, 7, -1, -2, -3, 1.0f);
    AABB box;
    s.bounding_box(box);
    expect_vec3_near(box.min_pt, Vector3(-1, -2, -3), 0.0f, "min");
    expect_vec3_near(box.max_pt, Vector3(5, 6, 7), 0.0f, "max");
    // A width not above 1e-6 is reported and kept.
    asserts.reset();
    s.set_segment(0, 0, 0, 1, 0, 0, 0.0f);
    EXPECT_EQ(asserts.expressions.size(), 1u);
}

TEST_F(BillboardTest, a_segment_image_of_one_frame_keeps_its_animation)
{
    SegmentBillboard s;
    s.set_image("nothing-here", 20.0f);
    EXPECT_EQ(s.animation().type, core::AnimationNone);
    EXPECT_NE(s.material_variant(), nullptr); // Alpha chosen while there was no variant
}

} // namespace
} // namespace tarnel::test
