// The pipeline's frame on the recording null device with the render module started: the render
// scenes per shadows and SSAO quality, the client's slots and lists, the viewport rules, the
// "Shadow" binding, and the packet sort.
#include "Driver/RHI-Common/FrameTestSupport.h"
#include "drp_PipelineTestSupport.h"

#include "Core/io_TestSupport.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <algorithm>
#include <random>

namespace tarnel::test {
namespace {

// A client that keeps a journal of its calls and fills the lists it is given.
class JournalClient final : public drp::RenderClient {
public:
    void set_render_constants() override { calls.push_back("constants"); }
    u32 forward_list_count() override { return forward; }
    u32 overlay_list_count() override { return overlay; }
    void render_scene(const rhi::Handle* lists, u32 count) override
    {
        // The journal entry comes first, then both collected lists are filled if a test has set
        // forward_camera. This call is reached only when forward is above 0 and accepted, so a
        // test that wants the forward packets has to set both fields.
        fill("scene", lists, count);
        // As the game's forward pass: the pass "default" with both lists.
        if (forward_camera != nullptr) {
            // Both list pointers are given here, so a node's prepare sees a blended list for
            // "default". The tests rely on this difference from the shadow and G-buffer collects.
            static const ShortName forward_pass("default");
            viz3::VisualWorld3D::instance().collect(forward_pass, *forward_camera, &forward_opaque, &forward_blended);
        }
    }
    void render_overlay(const rhi::Handle* lists, u32 count) override { fill("overlay", lists, count); }
    void render_gbuffer(rhi::Handle, const ShortName& pass) override
    {
        calls.push_back(std::string("gbuffer ") + pass.c_str());
    }
    void gbuffer_clear_color(f32 color[4]) override
    {
        calls.push_back("clear");
        // Only the alpha is changed. The value 0.5 comes back as the clear alpha of the first
        // G-buffer target, which shows that the client's colour reached the render scene.
        color[3] = 0.5f;
    }
    void update_post_effect(const Vector2i&, viz3::Renderable&) override { calls.push_back("update_post"); }
    void set_post_effect_params(const Vector2i&, viz3::Renderable&) override { calls.push_back("post_params"); }
    void bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable&) override
    {
        calls.push_back("post_textures");
        // Kept so that a test can compare the handle given to the client with the pipeline's own
        // shaded buffer.
        bound_shaded = shaded;
    }

    // The number of extra lists asked for in the forward scene. The pipeline's own list is added
    // to it, so 1 here gives a scene of 2 lists.
    u32 forward = 0;
    u32 overlay = 0;
    // Null means that render_scene collects nothing. The camera is borrowed from the test and must
    // outlive the frame.
    cam::Camera* forward_camera = nullptr;
    Array<rhi::Packet> forward_opaque;
    Array<rhi::Packet> forward_blended;
    std::vector<std::string> calls;
    rhi::Handle bound_shaded = rhi::InvalidHandle;

private:
    void fill(const char* what, const rhi::Handle* lists, u32 count)
    {
        // The count is part of the entry, so a call with 14 lists is journalled as "scene 14" and
        // a test can match name and count in one comparison.
        calls.push_back(std::string(what) + " " + std::to_string(count));
        static const u32 rect[4] = {1, 2, 30, 40};
        for (u32 i = 0; i < count; ++i) {
            // Each list handed over is begun and ended even though no packet goes into it, so the
            // scene it belongs to is queued with finished lists.
            rhi::begin_packet_list(lists[i], rect);
            rhi::end_packet_list(lists[i]);
        }
    }
};

// One queued render scene as the tests read it.
struct SceneRecord {
    std::string name;
    // The number of packet lists in the scene. The description and viewport below are those of its
    // first list alone.
    u32 lists = 0;
    rhi::PacketListDesc desc;
    d3d::Viewport viewport;
};

// A frame here is queued by render() and executed by the next rhi::present(). Tests read the
// queued scenes in between, and present before they render again.
class RenderFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The classes are registered before the materials are made and the texture package is
        // loaded, and the pipeline's init comes last because it needs both.
        rhi::register_shader_set_class();
        rhi::register_texture3_class();
        // The expected widths and UV scales in the tests follow from this 320 x 200 window, so a
        // change of size has to be carried into them.
        window = std::make_unique<SceneWindow>(320, 200);
        // Installed before the pipeline exists, so constants set during init are recorded too. The
        // record is shared by the whole process and is emptied here to keep an earlier test's
        // values out.
        drp::RenderPipeline::set_param_setter(&PipelineParams::record);
        PipelineParams::current().clear();
        const std::string vs = dir / "f.vs.fx", fs = dir / "f.fs.fx";
        write_bytes(vs, kMaterialQuadVs);
        write_bytes(fs, kPipelineFs);
        make_pipeline_materials(vs, fs);
        // A complete material that the pipeline does not use until a test passes its name to
        // set_post_effect_material.
        make_material("game.post", {{"main", vs, fs}}, {});
        ASSERT_TRUE(load_pipeline_textures(&package_bytes));
        pipeline = std::make_unique<drp::RenderPipeline>();
        pipeline->init();
        camera.set_position(Vector3(0, 2, -10));
    }
    void TearDown() override
    {
        // A test may end with a frame still queued. Presenting first lets that batch run while the
        // pipeline's targets, the materials and the textures it refers to still exist.
        rhi::present();
        pipeline.reset();
        // The setter is static and would outlive this fixture, so it is put back for the tests
        // that follow.
        drp::RenderPipeline::set_param_setter(nullptr);
        viz3::Renderable::release_shared_geometry();
        rc::cache().unload_all_packages();
        rhi::unregister_texture3_class();
        rhi::unregister_shader_set_class();
        window.reset();
        FrameTest::TearDown();
    }
    // Renders a frame and answers its queued scenes, in order (executed at the next present).
    std::vector<SceneRecord> frame(const u32 viewport[4])
    {
        pipeline->render(camera, viewport, client);
        std::vector<SceneRecord> out;
        rhi::Handle scenes[rhi::MaxBatchScenes];
        u32 count = 0;
        // Asks for the oldest batch, not the newest. If an earlier frame had not been presented,
        // its scenes would be returned in place of this frame's. Without a queued batch the result
        // is empty.
        if (!rhi::dx11::oldest_batch(scenes, &count))
            return out;
        for (u32 i = 0; i < count; ++i) {
            const rhi::RenderScene* s = rhi::render_scene(scenes[i]);
            SceneRecord r;
            // A scene may have no name. The empty string stands for it, since a std::string must
            // not be built from null.
            r.name = s->name != nullptr ? s->name : "";
            r.lists = s->count;
            // The values are copied into the record, so they stay readable after present has
            // executed the batch and the test has gone on to another frame.
            const rhi::CommandList* cl = rhi::command_list(s->lists[0]);
            r.desc = cl->desc;
            r.viewport = cl->begun_viewport;
            out.push_back(r);
        }
        return out;
    }
    std::vector<SceneRecord> frame()
    {
        const u32 full[4] = {0, 0, 320, 200};
        return frame(full);
    }
    static std::vector<std::string> names(const std::vector<SceneRecord>& scenes)
    {
        std::vector<std::string> n;
        for (const SceneRecord& s : scenes)
            n.push_back(s.name);
        return n;
    }
    // Answers a pointer into the given vector, or null when no scene has the name. The vector must
    // stay alive and unchanged while the pointer is used.
    static const SceneRecord* find(const std::vector<SceneRecord>& scenes, const char* name)
    {
        for (const SceneRecord& s : scenes)
            if (s.name == name)
                return &s;
        return nullptr;
    }

    TempDir dir;
    std::unique_ptr<SceneWindow> window;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    std::string package_bytes;
    cam::Camera camera;
    JournalClient client;
};

TEST_F(RenderFrameTest, the_scenes_per_shadows_and_ssao_quality)
{
    struct Case {
        u32 shadows, ssao;
        std::vector<std::string> scenes;
    };
    const std::vector<std::string> middle = {"G-buffers", "decals", "lighting"};
    const std::vector<std::string> tail = {"shading / 3D-forward", "post / 2D / UI"};
    // Puts the optional passes into the fixed order: shadow passes, middle, AO passes, tail. For
    // shadows 0 and SSAO 1 this gives G-buffers, decals, lighting, AO-map, shading / 3D-forward,
    // post / 2D / UI.
    auto join = [&](std::vector<std::string> head, std::vector<std::string> ao) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), ao.begin(), ao.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<std::string> shadow = {"shadow-map", "shadow-blur-3x3"};
    const Case cases[] = {
        {0, 0, join({}, {})},
        {3, 0, join(shadow, {})},
        {0, 1, join({}, {"AO-map"})},
        {3, 3, join(shadow, {"AO-map", "AO-blur-horz", "AO-blur-vert"})},
    };
    for (const Case& c : cases) {
        // The same pipeline goes through all the cases, so switching shadows on, off and on again
        // is tested along with the scene lists.
        pipeline->set_shadows_quality(c.shadows);
        pipeline->set_ssao_quality(c.ssao);
        const std::vector<SceneRecord> scenes = frame();
        const std::string label = "shadows " + std::to_string(c.shadows) + ", ssao " + std::to_string(c.ssao);
        EXPECT_EQ(names(scenes), c.scenes) << label;
        drp::RenderPipeline& p = *pipeline;
        for (const SceneRecord& s : scenes) {
            // The client asks for no lists here, so each scene holds just the pipeline's own.
            EXPECT_EQ(s.lists, 1u) << s.name;
            // Only the shadow map, the G-buffer and the forward pass have a depth target.
            const bool depth = s.name == "shadow-map" || s.name == "G-buffers" || s.name == "shading / 3D-forward";
            EXPECT_EQ(s.desc.depth.texture != rhi::InvalidHandle, depth) << s.name;
            // The camera passes are drawn at the frame viewport, the rest over the whole target.
            EXPECT_EQ(s.viewport.width, 0.0f + (s.name == "AO-map" && c.ssao == 1 ? 160
                                                : s.name.find("shadow") == 0      ? 2048
                                                                                  : 320))
                << s.name << " " << label;
        }
        if (const SceneRecord* m = find(scenes, "shadow-map")) {
            // The map is cleared to the moments of a caster at twice the shadow range: the second
            // moment is the square of that distance, as it is for a drawn texel.
            const f32 d = 2.0f * p.lighting().shadow.range;
            EXPECT_EQ(m->desc.targets[0].texture, p.shadow_buffer(0));
            EXPECT_EQ(m->desc.targets[0].load_action, 1u);
            EXPECT_EQ(m->desc.targets[0].clear_color[1], d * d);
            EXPECT_EQ(m->desc.depth.texture, p.shadow_depth());
            EXPECT_EQ(m->desc.depth.clear_depth, 1.0f);
            EXPECT_EQ(find(scenes, "shadow-blur-3x3")->desc.targets[0].load_action, 0u);
        }
        const SceneRecord* g = find(scenes, "G-buffers");
        ASSERT_NE(g, nullptr);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(g->desc.targets[i].texture, p.gbuffer(i));
            EXPECT_EQ(g->desc.targets[i].load_action, 1u);
        }
        EXPECT_EQ(g->desc.targets[0].clear_color[3], 0.5f); // the client's clear colour
        // In the fourth target the alpha is cleared to 1, while the normals' target is cleared to
        // 0. The test material in the OpenGL test writes the light's visibility to this channel,
        // where 1 means fully lit.
        EXPECT_EQ(g->desc.targets[3].clear_color[3], 1.0f);
        EXPECT_EQ(g->desc.targets[1].clear_color[3], 0.0f);
        EXPECT_EQ(g->desc.depth.texture, p.depth_target());
        // The camera's depth clear is taken from the render module, since it depends on the depth
        // convention in use. The shadow map above is expected to clear to 1.
        EXPECT_EQ(g->desc.depth.clear_depth, rhi::default_depth_clear_value());
        const SceneRecord* shading = find(scenes, "shading / 3D-forward");
        EXPECT_EQ(shading->desc.targets[0].texture, p.shaded_buffer());
        EXPECT_EQ(shading->desc.depth.texture, p.depth_target());
        // The forward pass shares the G-buffer's depth target and must not clear it, or forward
        // geometry would no longer be hidden by what was drawn before.
        EXPECT_EQ(shading->desc.depth.load_action, 0u);
        const SceneRecord* post = find(scenes, "post / 2D / UI");
        EXPECT_EQ(post->desc.targets[0].texture, rhi::InvalidHandle); // the back buffer
        EXPECT_EQ(post->desc.targets[0].load_action, 1u);
        if (const SceneRecord* ao = find(scenes, "AO-map")) {
            EXPECT_EQ(ao->desc.targets[0].texture, p.ao_buffer(0));
            EXPECT_EQ(ao->desc.targets[0].clear_color[0], 1.0f);
        }
        if (const SceneRecord* v = find(scenes, "AO-blur-vert")) {
            EXPECT_EQ(v->desc.targets[0].texture, p.ao_buffer(0)); // the result ends in AO buffer 1
        }
        // Executes this case's batch, so that the next call of frame() finds its own batch as the
        // oldest.
        rhi::present();
    }
    // The message is evaluated only on failure, when the list has an element, so indexing it is
    // fine on the passing path.
    EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
}

TEST_F(RenderFrameTest, client_lists_up_to_14_and_15_refused)
{
    struct Case {
        u32 asked;
        u32 lists;
        const char* call;
    };
    // The pipeline adds its own list to those asked for: 14 gives 15. Asking for 15 is refused as
    // a whole and not cut to 14, which leaves the one list and an error in the log.
    const Case cases[] = {{0, 1, nullptr}, {1, 2, "scene 1"}, {14, 15, "scene 14"}, {15, 1, nullptr}};
    for (const Case& c : cases) {
        client.forward = c.asked;
        client.overlay = c.asked;
        client.calls.clear();
        // Cleared for each case, so the search for "at most 14" below sees this frame's messages
        // alone.
        RecordingOutput::clear();
        const std::vector<SceneRecord> scenes = frame();
        EXPECT_EQ(find(scenes, "shading / 3D-forward")->lists, c.lists) << c.asked;
        EXPECT_EQ(find(scenes, "post / 2D / UI")->lists, c.lists) << c.asked;
        // Rows without an expected call search for "-", which the journal never contains, so
        // called is false for them.
        const bool called =
            std::find(client.calls.begin(), client.calls.end(), c.call ? c.call : "-") != client.calls.end();
        EXPECT_EQ(called, c.call != nullptr) << c.asked;
        // With no lists asked for, the client must not be called at all. The prefix test catches
        // an entry with whatever count, "scene 0" included.
        if (c.asked == 0) {
            for (const std::string& call : client.calls)
                EXPECT_NE(call.rfind("scene", 0), 0u) << call;
        }
        EXPECT_EQ(logged('E', "at most 14"), c.asked > 14) << c.asked;
        rhi::present();
    }
}

TEST_F(RenderFrameTest, a_callers_post_material_gets_slots_8_to_10_and_none_of_the_post_parameters)
{
    frame();
    rhi::present();
    // The frame with the built-in material comes first to show that the parameter is recorded
    // under this key. Without that, its absence later would prove nothing.
    EXPECT_TRUE(PipelineParams::current().has("rp.post-effect/TonemapParam1"));
    EXPECT_EQ(std::count(client.calls.begin(), client.calls.end(), "update_post"), 0);
    pipeline->set_post_effect_material("game.post", nullptr);
    // Both records are emptied after the material is switched, so what is checked below comes from
    // the second frame alone.
    PipelineParams::current().clear();
    client.calls.clear();
    frame();
    // The whole journal is compared, so order counts: the post material is updated before the
    // G-buffer is drawn and gets its textures last. No scene or overlay entry appears because both
    // list counts are 0.
    const std::vector<std::string> expected = {"update_post", "post_params",     "constants",
                                               "clear",       "gbuffer gbuffer", "post_textures"};
    EXPECT_EQ(client.calls, expected);
    EXPECT_EQ(client.bound_shaded, pipeline->shaded_buffer());
    for (const char* name : {"PixelSize", "TexcoordScale", "TonemapParam1", "TonemapParam2"})
        EXPECT_FALSE(PipelineParams::current().has(std::string("rp.post-effect/") + name)) << name;
    // The black point is still set on the built-in pass, unlike the four parameters above.
    EXPECT_TRUE(PipelineParams::current().has("rp.post-effect/BlackPoint"));
}

TEST_F(RenderFrameTest, a_smaller_viewport_reaches_only_the_gbuffer_decal_and_lighting_passes)
{
    // Shadow scenes have the size of their map, not of the window, and would fail the 320 expected
    // below for scenes outside the viewport.
    pipeline->set_shadows_quality(0);
    const u32 small[4] = {10, 20, 100, 80};
    const std::vector<SceneRecord> scenes = frame(small);
    for (const SceneRecord& s : scenes) {
        const bool framed = s.name == "G-buffers" || s.name == "decals" || s.name == "lighting";
        EXPECT_EQ(s.viewport.width, framed ? 100.0f : 320.0f) << s.name;
        EXPECT_EQ(s.viewport.x, framed ? 10.0f : 0.0f) << s.name;
        EXPECT_EQ(s.viewport.y, framed ? 20.0f : 0.0f) << s.name;
    }
    // The scale is the viewport's share of the window: 100 / 320 = 0.3125 and 80 / 200 = 0.4.
    EXPECT_EQ(PipelineParams::current().get("global/UV_Proj_K"), (std::vector<f32>{100.0f / 320.0f, 80.0f / 200.0f}));
}

// With shadows off the blurred map is destroyed; "Shadow" slots then pointed at a dead texture.
TEST_F(RenderFrameTest, shadow_slots_follow_the_blurred_map_or_a_live_lit_texture)
{
    rhi::TextureSetDesc desc;
    desc.count = 2;
    desc.texture[0] = rhi::Texture_ref::by_name("noise").resolve()->handle();
    desc.texture[1] = desc.texture[0];
    // Only the second slot has the name, and it starts out on "noise". The set is made by the test
    // and not by the pipeline, so the pipeline has to find the slot by its name.
    desc.name[1] = "Shadow";
    const rhi::Handle set = rhi::acquire_texture_set(desc);
    // On, off, on again: the blurred map is made, destroyed and made once more, and the slot has
    // to follow each time.
    for (u32 q : {3u, 0u, 2u}) {
        pipeline->set_shadows_quality(q);
        frame();
        // Read again from the set after each frame, because rendering replaces the handle in the
        // slot.
        const rhi::Handle bound = rhi::texture_set(set)->texture[1];
        EXPECT_NE(rhi::texture(bound), nullptr) << q;
        if (q > 0) {
            EXPECT_EQ(bound, pipeline->shadow_buffer(1)) << q;
        } else {
            EXPECT_EQ(rhi::texture(bound)->format, u32(rhi::fmtA32B32G32R32F));
        }
        rhi::present();
    }
    rhi::release_texture_set(set);
}

// The shadow and G-buffer passes take a node's opaque packets of their pass only: a blended
// packet of a material's "gbuffer" pass (and whatever a node builds per frame into the blended
// list) stays out of both, and the blended material reaches the screen through the forward pass.
TEST_F(RenderFrameTest, shadow_and_gbuffer_passes_take_the_opaque_packets_only)
{
    pipeline->set_shadows_quality(3);
    SceneTestNode node("blended");
    // The counts are opaque, then blended. The last number returns as hundreds in a packet's first
    // word: the opaque "gbuffer" packet is 200, and "default", having no opaque one, has 300 for
    // its blended packet.
    node.add_pass("shadow", 1, 1, 1);
    node.add_pass("gbuffer", 1, 1, 2);
    node.add_pass("default", 0, 1, 3);
    node.place(0, 0, 0);
    viz3::Scene3D* scene = viz3::VisualWorld3D::instance().add_scene("frame");
    ASSERT_NE(scene, nullptr);
    scene->add_renderable(&node);
    // At least one forward list is needed, or render_scene is not called and the "default" pass is
    // not collected.
    client.forward = 1;
    client.forward_camera = &camera;
    frame();
    rhi::present();
    // Removed before the first assertion that can leave the test. The world is a singleton, the
    // node a local, and a scene left behind would keep a pointer to a destroyed node.
    viz3::VisualWorld3D::instance().remove_scene(scene);

    ASSERT_EQ(pipeline->gbuffer_packets().count(), 1u);
    EXPECT_EQ(pipeline->gbuffer_packets()[0].words[0], 200u); // the opaque "gbuffer" packet
    ASSERT_EQ(pipeline->shadow_packets().count(), 1u);
    EXPECT_EQ(pipeline->shadow_packets()[0].words[0], 100u);
    // Every prepare of the shadow and G-buffer collects saw no blended list: the forward one last.
    EXPECT_EQ(node.prepares, 3u);
    EXPECT_EQ(node.last_pass, "default");
    EXPECT_EQ(client.forward_opaque.count(), 0u);
    ASSERT_EQ(client.forward_blended.count(), 1u);
    EXPECT_EQ(client.forward_blended[0].words[0], 300u);
}

// A node that builds its packets per frame (a billboard without a preset adds one to any
// blended list it is given) adds none to the shadow and G-buffer passes.
TEST_F(RenderFrameTest, per_frame_packets_stay_out_of_the_shadow_and_gbuffer_passes)
{
    struct PerFrameNode final : SceneTestNode {
        void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended) override
        {
            // The base still does its own part. This node has no passes added, so a packet found
            // in a list can only be the one built below.
            SceneTestNode::prepare(pass, opaque, blended);
            if (blended != nullptr) {
                rhi::Packet p;
                p.words[0] = 900;
                blended->push_back(p, 8);
            } else {
                // Notes the pass when no blended list is offered, which is how the shadow and
                // G-buffer collects are expected to call.
                passes_without_blended.push_back(pass.c_str());
            }
        }
        std::vector<std::string> passes_without_blended;
    };
    pipeline->set_shadows_quality(3);
    PerFrameNode node;
    node.place(0, 0, 0);
    viz3::Scene3D* scene = viz3::VisualWorld3D::instance().add_scene("frame");
    ASSERT_NE(scene, nullptr);
    scene->add_renderable(&node);
    frame();
    rhi::present();
    viz3::VisualWorld3D::instance().remove_scene(scene);
    // The client asks for no forward list in this test, so the two passes that must stay empty are
    // the ones collected.
    EXPECT_EQ(pipeline->gbuffer_packets().count(), 0u);
    EXPECT_EQ(pipeline->shadow_packets().count(), 0u);
    EXPECT_EQ(node.passes_without_blended, (std::vector<std::string>{"shadow", "gbuffer"}));
}

TEST(SortPackets, ascending_by_the_64_bit_key_with_the_second_word_high)
{
    // A fixed seed gives the same packets on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Zero and one are included because the sort must leave them alone; with zero packets data()
    // may be null.
    for (u32 n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        std::vector<rhi::Packet> packets(n);
        for (u32 i = 0; i < n; ++i) {
            // About one low word in five has all bits set, the value most likely to show a low
            // word that spills into the high one or is compared as signed.
            packets[i].words[0] = rng() % 5 == 0 ? 0xFFFFFFFFu : rng();
            packets[i].words[1] = rng() % 4; // many equal high words, some equal keys
        }
        // The reference is std::sort on the bare keys. Comparing keys leaves the order of packets
        // with equal keys open.
        std::vector<u64> want;
        for (const rhi::Packet& p : packets)
            want.push_back(drp::packet_key(p));
        std::sort(want.begin(), want.end());
        drp::sort_packets(packets.data(), n);
        std::vector<u64> got;
        for (const rhi::Packet& p : packets)
            got.push_back(drp::packet_key(p));
        EXPECT_EQ(got, want) << n;
    }
    // A high word of 1 outranks any low word.
    rhi::Packet a, b;
    // As 64-bit keys, a is 0x00000000FFFFFFFF and b is 0x0000000100000000, so a is the smaller by
    // one. They are passed as b, a, and the sort has to swap them.
    a.words[0] = 0xFFFFFFFFu;
    a.words[1] = 0;
    b.words[0] = 0;
    b.words[1] = 1;
    rhi::Packet two[2] = {b, a};
    drp::sort_packets(two, 2);
    EXPECT_EQ(two[0].words[0], 0xFFFFFFFFu);
}

TEST(SortPackets, every_packet_moves_whole_with_its_key)
{
    // Sizes around the short-run cut, many equal keys, and presorted and reversed input.
    enum Words { LowFromKey, HighOnly, AllRandom };
    struct Case {
        const char* what;
        u32 count;
        u32 distinct; // 0: keys from the index (ascending), else random keys below this
        bool reversed;
        Words words = LowFromKey;
    };
    const Case cases[] = {
        {"short", 12, 5, false},
        {"just past the short run", 13, 5, false},
        {"few presets", 5000, 40, false},
        {"all keys equal", 300, 1, false},
        {"already sorted", 257, 0, false},
        {"reversed", 257, 0, true},
        {"keys differing in the high word only", 400, 0, false, HighOnly},
        {"every bit random", 1000, 0, false, AllRandom},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        std::vector<rhi::Packet> packets(c.count);
        for (u32 i = 0; i < c.count; ++i) {
            rhi::Packet& p = packets[i];
            // Equal values of k give equal keys, since both words are computed from it. With
            // distinct at 1, k is 0 throughout and all keys are equal. Reversed input of 257 runs
            // from 257 down to 1.
            const u32 k = c.distinct == 0 ? (c.reversed ? c.count - i : i) : rng() % c.distinct;
            p.words[1] = k % 7;
            p.words[0] = k;
            if (c.words == HighOnly) {
                // The low word is the same in all packets, so the order rests on the high word
                // alone.
                p.words[1] = rng();
                p.words[0] = 5;
            } else if (c.words == AllRandom) {
                p.words[1] = rng();
                p.words[0] = rng();
            }
            // Body fields tell which packet this was.
            p.base_vertex = i;
            // The original index is kept in base_vertex and the other fields are derived from it.
            // Packet 4 carries ~4, 13 and 22, so a packet put together from two others no longer
            // agrees with itself.
            p.first_index = ~i;
            p.pipeline_state = rhi::Handle(i * 3 + 1);
            p.texture_set = rhi::Handle(i * 5 + 2);
        }
        // Key and original index together identify a packet, so a lost or doubled one shows up
        // even among equal keys.
        std::vector<std::pair<u64, u32>> want;
        for (const rhi::Packet& p : packets)
            want.emplace_back(drp::packet_key(p), p.base_vertex);
        std::sort(want.begin(), want.end());
        drp::sort_packets(packets.data(), c.count);
        std::vector<std::pair<u64, u32>> got;
        for (u32 i = 0; i < c.count; ++i) {
            const rhi::Packet& p = packets[i];
            const u32 was = p.base_vertex;
            ASSERT_EQ(p.first_index, ~was) << c.what << " at " << i;
            ASSERT_EQ(p.pipeline_state, rhi::Handle(was * 3 + 1)) << c.what << " at " << i;
            ASSERT_EQ(p.texture_set, rhi::Handle(was * 5 + 2)) << c.what << " at " << i;
            // The order is checked here, on the packets as they were left by the sort, because got
            // is sorted again below.
            if (i > 0) {
                ASSERT_LE(drp::packet_key(packets[i - 1]), drp::packet_key(p)) << c.what << " at " << i;
            }
            got.emplace_back(drp::packet_key(p), was);
        }
        // Packets with equal keys may come out in any order. Sorting the pairs removes that
        // freedom, and the comparison then tests for the same set of packets.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.what; // the same packets, each once
    }
}

} // namespace
} // namespace tarnel::test
