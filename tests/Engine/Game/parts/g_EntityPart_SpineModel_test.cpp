// The SpineModel part on the null device: packets per attachment in draw order with their
// vertices, colours, constants and states; scale and render order from the desc; the measurement
// mark; models that draw nothing; a missing resource; what release gives back; attachments that
// cannot be drawn; and a node that every view collects.
#include "Engine/Game/g_SpineTestSupport.h"

#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_SceneTestSupport.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::test {
namespace {

using game::SpineModelPart;
using game::SpineModelVertex;

// The hero model measures 200 units from bottom to top: the height of 2 asked for here comes out
// as a scale of 2 / 200 = 0.01. The priority of 5 moves the render order from 10000 to 10005.
constexpr const char* kHeroDesc = R"(part { rc_name:s = "hero" height = 2 priority = 5 })";

// A model of one root bone whose slots hold the given attachments (JSON of the default skin's slots).
std::string spine_part_model(const std::string& slots, const std::string& skin)
{
    // slots goes in as the elements of a JSON array and skin as the members of an object, so a
    // caller separates several entries with commas itself. An empty skin still gives a valid
    // model, one with no attachments.
    return R"({ "bones": [ { "name": "root" } ], "slots": [ )" + slots + R"( ], "skins": { "default": { )" + skin +
           " } } }";
}

class SpinePart : public SpinePartTest {};

class SpinePartWithoutPrograms : public SpinePartTest {
protected:
    // The flag has to be cleared before the base SetUp runs, since that is where the fixture
    // prepares what the parts draw with.
    void SetUp() override
    {
        with_programs = false;
        SpinePartTest::SetUp();
    }
};

TEST_F(SpinePart, a_region_an_empty_slot_and_a_mesh_give_two_packets_in_draw_order)
{
    // This translation must turn up in the XForm constants checked at the end, not in the
    // vertices, which stay in model units.
    entity.set_local_xform(Matrix4::make_translation(1, 2, 3));
    SpineModelPart* part = make_part(kHeroDesc);
    ASSERT_NE(part, nullptr);
    spSkeleton* s = part->skeleton();
    ASSERT_NE(s, nullptr);
    // The alpha and the slot's colour are changed before build_packets because the colours are
    // baked into the vertices there. Half alpha is 0.5 x 255 = 127.5, cut down to 127 (0x7F).
    s->a = 0.5f;
    // Slot 2 holds the mesh, which the cast further down relies on. Its three colour channels
    // differ, so a swapped channel order would show in the packed value.
    spSlot& light = s->slots[2];
    light.r = 1.0f, light.g = 0.5f, light.b = 0.0f, light.a = 1.0f;
    part->build_packets();

    ASSERT_EQ(part->packets().count(), 2u);
    ASSERT_EQ(part->pass_table().count(), 1u);
    EXPECT_STREQ(part->pass_table()[0].name.c_str(), "default");
    EXPECT_EQ(part->pass_table()[0].first, 0u);
    EXPECT_EQ(part->pass_table()[0].count, 2u);
    // Both packets belong to the blended part of the pass, so none is counted as opaque.
    EXPECT_EQ(part->pass_table()[0].opaque_count, 0u);
    const rhi::Packet& region = part->packets()[0];
    const rhi::Packet& mesh = part->packets()[1];
    EXPECT_EQ(region.primitive_count, 2u);
    EXPECT_EQ(mesh.primitive_count, 3u);
    // One allocation after the other: the mesh's 9 vertices follow the region's 6.
    EXPECT_EQ(mesh.base_vertex, region.base_vertex + 6);

    // The region: corners 0, 1, 2, 0, 2, 3 with their texture coordinates (32 of the page's 64 x 32
    // texels), white times the skeleton's half alpha.
    const SpineModelVertex* v = vertices_of(region);
    // The columns are x, y, u, v. v runs against y: the lower corners at y = -50 have v = 1 and
    // the upper ones v = 0. u ends at 32 / 64 = 0.5.
    const float corner[4][4] = {{-50, -50, 0, 1}, {-50, 50, 0, 0}, {50, 50, 0.5f, 0}, {50, -50, 0.5f, 1}};
    // The two triangles share the diagonal from corner 0 to corner 2. Without an index buffer
    // these corners are written out twice, which makes six vertices of four corners.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const float* c = corner[order[i]];
        EXPECT_NEAR(v[i].position[0], c[0], 1e-4f);
        EXPECT_NEAR(v[i].position[1], c[1], 1e-4f);
        EXPECT_EQ(v[i].position[2], 0.0f);
        EXPECT_FLOAT_EQ(v[i].uv[0], c[2]);
        EXPECT_FLOAT_EQ(v[i].uv[1], c[3]);
        EXPECT_EQ(v[i].color, 0x7FFFFFFFu);
    }
    // The mesh: entry i of the triangle list is vertex triangles[i], with its own coordinates;
    // (1, .5, 0, 1) x (1, 1, 1, .5) packs as red 255, green 127, blue 0, alpha 127.
    const auto* m = static_cast<const spMeshAttachment*>(light.attachment);
    const SpineModelVertex* w = vertices_of(mesh);
    for (u32 i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // The triangle list is expanded in the same way: three triangles give nine vertices.
        // Coordinates lie in flat x, y pairs, so vertex k starts at element 2 * k.
        const u32 k = m->triangles[i];
        EXPECT_NEAR(w[i].position[0], m->vertices[2 * k], 1e-4f);
        EXPECT_NEAR(w[i].position[1], m->vertices[2 * k + 1], 1e-4f);
        EXPECT_EQ(w[i].uv[0], m->uvs[2 * k]);
        EXPECT_EQ(w[i].uv[1], m->uvs[2 * k + 1]);
        EXPECT_EQ(w[i].color, 0x7F007FFFu);
    }

    for (const rhi::Packet* p : {&region, &mesh}) {
        EXPECT_EQ(p->stream_count, 1u);
        // Both packets read the one dynamic vertex buffer and differ in base_vertex, which is why
        // the offset of 6 between them matters.
        EXPECT_EQ(p->streams[0], rhi::dynamic_data().vertex_buffer());
        EXPECT_EQ(p->index_buffer, rhi::InvalidHandle);
        EXPECT_EQ(p->primitive_type, u32(rhi::primTriangleList));
        EXPECT_EQ(p->instance_count, 0u);
        EXPECT_EQ(p->cull_mode, 0u);
        EXPECT_EQ(p->pipeline_state, SpineModelPart::pipeline_state());
        EXPECT_EQ(p->depth_stencil_state, SpineModelPart::depth_stencil_state());
        EXPECT_EQ(p->sampler_state, SpineModelPart::sampler_state());
        ASSERT_EQ(p->vertex_const_buffer_count, 1u);
        // The attachments share the part's single constant buffer, as they move and scale
        // together.
        EXPECT_EQ(p->vertex_const_buffers[0], part->xform_buffer());
        const rhi::TextureSet* set = rhi::texture_set(p->texture_set);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->count, 1u);
        EXPECT_EQ(set->texture[0], texture("spine-a")->handle());
    }
    EXPECT_NE(SpineModelPart::pipeline_state(), rhi::InvalidHandle);
    // A vertex takes 24 bytes: three floats of position (12), two of texture coordinates (8) and
    // the packed colour (4). The pipeline's stride must change along with SpineModelVertex.
    EXPECT_EQ(rhi::pipeline_stream_stride(SpineModelPart::pipeline_state(), 0), 24u);
    // Depth neither tested nor written; one sampler, linear in all three filters, clamped.
    const d3d::DepthStencilDesc* depth =
        d3d::NullDevice::depth_stencil_desc(rhi::depth_stencil_state(SpineModelPart::depth_stencil_state())->state);
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->depth_enable);
    EXPECT_EQ(depth->depth_write_mask, d3d::DepthWriteMask::Zero);
    const rhi::SamplerStateDX11* sampler = rhi::sampler_state(SpineModelPart::sampler_state());
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(sampler->count, 1u);
    const d3d::SamplerDesc* sd = d3d::NullDevice::sampler_desc(sampler->sampler[0]);
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->filter, d3d::Filter::MinMagMipLinear);
    EXPECT_EQ(sd->address_u, d3d::AddressMode::Clamp);
    EXPECT_EQ(sd->address_v, d3d::AddressMode::Clamp);
    EXPECT_EQ(sd->address_w, d3d::AddressMode::Clamp);

    // XForm: the entity's world matrix times the uniform scale, row by row.
    const std::vector<f32> x = xform_of(*part);
    // The translation is the fourth element of the first three rows and is not scaled: 1, 2, 3
    // stay whole beside the 0.01 on the diagonal.
    const std::vector<f32> want = {0.01f, 0, 0, 1, 0, 0.01f, 0, 2, 0, 0, 0.01f, 3, 0, 0, 0, 1};
    ASSERT_EQ(x.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(x[size_t(i)], want[size_t(i)], 1e-7f) << i;
}

TEST_F(SpinePart, the_desc_sets_height_scale_and_render_order)
{
    const struct {
        const char* desc;
        f32 height;
        f32 scale;
        u32 order;
        bool reported;
    } cases[] = {
        {kHeroDesc, 2.0f, 0.01f, 10005, false},
        {R"(part { rc_name:s = "hero" height = 4 })", 4.0f, 0.02f, 10000, false},
        // A height of 0 keeps the scale 0 (reported) and draws at zero size: nothing.
        {R"(part { rc_name:s = "hero" height = 0 priority = -3 })", 0.0f, 0.0f, 9997, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        // The recorder keeps expressions from earlier cases, so it is cleared before the part is
        // made; the scale is checked for zero during creation.
        asserts.reset();
        SpineModelPart* part = make_part(c.desc);
        ASSERT_NE(part, nullptr);
        EXPECT_NEAR(part->height(), c.height, 1e-6f);
        EXPECT_NEAR(part->scale(), c.scale, 1e-7f);
        // The order is 10000 plus the priority, which may be negative: -3 gives 9997. A desc
        // without a priority stays at 10000.
        EXPECT_EQ(part->render_order(), c.order);
        EXPECT_EQ(asserts.saw("_scale > Mathf::Epsilon"), c.reported);
        part->build_packets();
        EXPECT_EQ(part->packets().count(), c.reported ? 0u : 2u);
    }
}

TEST_F(SpinePart, a_mesh_vertex_at_the_mark_ends_the_measurement_of_its_mesh)
{
    // y 0, 10, then the mark, then 1000: measured 0..10.
    const std::string model = spine_part_model(
        R"({ "name": "m", "bone": "root", "attachment": "m" })",
        R"("m": { "m": { "type": "mesh", "path": "frame", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2],
                         "vertices": [0, 0, 5, 10, 5, 777, 0, 1000] } })");
    ASSERT_TRUE(load_model("marked", spine_record(kSpineAtlas, model), "Marked"));
    SpineModelPart* part = make_part(R"(part { rc_name:s = "marked" })");
    ASSERT_NE(part, nullptr);
    // The desc names no height, so the default of 1 applies: 1 / 10 = 0.1. Had the last vertex
    // been measured too, the extent would be 1000 and the scale 0.001.
    EXPECT_NEAR(part->scale(), 0.1f, 1e-6f);
}

TEST_F(SpinePart, models_without_a_vertical_extent_take_scale_zero_with_a_warning_and_draw_nothing)
{
    // Three ways to have no height: a slot with no attachment, an attachment that is only a
    // bounding box, and a region whose own height is 0.
    const struct {
        const char* name;
        std::string model;
    } cases[] = {
        {"bare", spine_part_model(R"({ "name": "a", "bone": "root" })", "")},
        {"tags", spine_part_model(R"({ "name": "a", "bone": "root", "attachment": "b" })",
                                  R"("a": { "b": { "type": "boundingbox" } })")},
        {"flat", spine_part_model(R"({ "name": "a", "bone": "root", "attachment": "f" })",
                                  R"("a": { "f": { "path": "frame", "width": 10, "height": 0 } })")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The warning is counted per case below, so what the cases before it logged must be
        // dropped first.
        forget();
        ASSERT_TRUE(load_model(c.name, spine_record(kSpineAtlas, c.model), c.name));
        SpineModelPart* part = make_part(std::string(R"(part { rc_name:s = ")") + c.name + "\" }");
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->scale(), 0.0f);
        // The warning is already there before any packets are built: it comes from measuring the
        // model at creation. The two builds that follow must not add another.
        EXPECT_TRUE(logged('W', "no vertical extent"));
        part->build_packets();
        part->build_packets();
        EXPECT_EQ(part->packets().count(), 0u);
        EXPECT_EQ(count_logged('W', "no vertical extent"), 1u);
    }
}

TEST_F(SpinePart, a_part_without_its_resource_is_listed_but_draws_poses_and_frees_nothing)
{
    SpineModelPart* part = make_part(R"(part { rc_name:s = "nobody" })");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->desc(), nullptr);
    EXPECT_EQ(part->skeleton(), nullptr);
    EXPECT_EQ(part->state(), nullptr);
    EXPECT_EQ(part->parent(), &entity);
    // The node joins the scene even with nothing to show, and it keeps its one pass entry, so code
    // that walks the scene needs no special case for it.
    EXPECT_TRUE(scene.contains(part));
    ASSERT_EQ(part->pass_table().count(), 1u);
    cls().update(0.016f);
    part->build_packets();
    EXPECT_EQ(part->packets().count(), 0u);
    // The streamed front() is evaluated only when the expectation fails, and then the list has an
    // element to show.
    EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions.front();
    // The part is the last one made, so its handle is at the back. The pointer is read afterwards
    // to see that release has unhooked the node from both its parent and the scene.
    cls().destroy_part(parts.back(), &scene);
    EXPECT_EQ(part->parent(), nullptr);
    EXPECT_FALSE(scene.contains(part));
}

TEST_F(SpinePartWithoutPrograms, a_part_warns_once_and_draws_nothing)
{
    SpineModelPart* part = make_part(kHeroDesc);
    ASSERT_NE(part, nullptr);
    // Measuring needs only the model, so the scale is right even when the part has no program to
    // draw with and therefore no constant buffer.
    EXPECT_NEAR(part->scale(), 0.01f, 1e-7f);
    EXPECT_EQ(part->xform_buffer(), rhi::InvalidHandle);
    part->build_packets();
    part->build_packets();
    EXPECT_EQ(part->packets().count(), 0u);
    EXPECT_EQ(count_logged('W', "\"vp-spine\" is not loaded"), 1u);
}

TEST_F(SpinePart, texture_sets_are_held_two_refreshes_and_release_gives_everything_back)
{
    SpineModelPart* part = make_part(kHeroDesc);
    ASSERT_NE(part, nullptr);
    // The handle is copied now because release resets the part's own field, and the buffer itself
    // must be looked up afterwards.
    const rhi::Handle buffer = part->xform_buffer();
    ASSERT_NE(rhi::const_buffer(buffer), nullptr);
    std::vector<u32> refs;
    for (int i = 0; i < 5; ++i) {
        part->build_packets();
        ASSERT_EQ(rhi::texture_set_count(), 1u); // both attachments share page "spine-a"
        // A refresh takes one reference per attachment, here two. The second refresh still holds
        // the first one's, giving 4; the third adds two and lets the first one's go, so the count
        // stays at 4.
        refs.push_back(rhi::texture_set(part->packets()[0].texture_set)->ref_count);
        rhi::dynamic_data().next_frame();
    }
    // Two per refresh, this one's and the one before's: no refresh keeps more.
    EXPECT_EQ(refs, (std::vector<u32>{2, 4, 4, 4, 4}));
    EXPECT_EQ(part->texture_set_count(), 4u);

    cls().destroy_part(parts.back(), &scene);
    // No set is left, so the four references the part still held were the last ones.
    EXPECT_EQ(rhi::texture_set_count(), 0u);
    EXPECT_EQ(rhi::const_buffer(buffer), nullptr);
    EXPECT_EQ(part->xform_buffer(), rhi::InvalidHandle);
    EXPECT_EQ(part->skeleton(), nullptr);
    EXPECT_EQ(part->state(), nullptr);
    EXPECT_EQ(part->desc(), nullptr);
    EXPECT_EQ(part->parent(), nullptr);
    EXPECT_FALSE(scene.contains(part));
}

TEST_F(SpinePart, attachments_that_cannot_be_drawn_are_skipped_with_a_warning)
{
    // A mesh of 513 vertices between two regions.
    std::string uvs, vertices;
    // 513 is one vertex over the limit. The positions cycle through small values, so the model
    // still has a height and is not skipped for lack of one.
    for (int i = 0; i < 513; ++i) {
        uvs += std::string(i ? ", " : "") + "0, 0";
        vertices += std::string(i ? ", " : "") + std::to_string(i % 7) + ", " + std::to_string(i % 5);
    }
    // The mesh has a single triangle, so it is its vertex count that rules it out. The region
    // after it shows that a skipped attachment does not end the build.
    const std::string big = spine_part_model(
        R"({ "name": "a", "bone": "root", "attachment": "r" }, { "name": "b", "bone": "root", "attachment": "m" },
           { "name": "c", "bone": "root", "attachment": "r" })",
        R"("a": { "r": { "path": "frame", "width": 10, "height": 10 } },
           "b": { "m": { "type": "mesh", "path": "frame", "uvs": [)" +
            uvs + R"(], "triangles": [0, 1, 2],
                         "vertices": [)" +
            vertices + R"(] } },
           "c": { "r": { "path": "frame", "width": 10, "height": 10 } })");
    ASSERT_TRUE(load_model("big", spine_record(kSpineAtlas, big), "Big"));
    SpineModelPart* part = make_part(R"(part { rc_name:s = "big" })");
    ASSERT_NE(part, nullptr);
    part->build_packets();
    EXPECT_EQ(part->packets().count(), 2u);
    EXPECT_TRUE(logged('W', "more than 512 vertices"));

    // Room for the region's 6 vertices but not the mesh's 9: the region alone is drawn.
    rhi::dynamic_data().shutdown();
    // The vertex memory is 200 bytes: the region needs 6 x 24 = 144 and fits, while the mesh needs
    // 9 x 24 = 216.
    ASSERT_TRUE(rhi::dynamic_data().init(200, 64, 2));
    SpineModelPart* hero = make_part(kHeroDesc);
    ASSERT_NE(hero, nullptr);
    hero->build_packets();
    ASSERT_EQ(hero->packets().count(), 1u);
    EXPECT_EQ(hero->packets()[0].primitive_count, 2u);
    EXPECT_TRUE(logged('W', "no vertex memory"));
}

TEST_F(SpinePart, every_view_collects_the_node_at_the_entity_and_not_at_the_desc_offset)
{
    SceneWindow window(640, 360);
    cam::Camera camera;
    camera.set_fov(90.0f);
    camera.set_clip_planes(1.0f, 1000.0f);
    // Behind the camera, which looks along +z from the origin.
    entity.set_local_xform(Matrix4::make_translation(0, 0, -50));
    SpineModelPart* part = make_part(R"(part { rc_name:s = "hero" local_xform { offset { x = 5 y = 6 z = 7 } } })");
    ASSERT_NE(part, nullptr);
    // The desc's offset of 5, 6, 7 is left out of the node's transform, which therefore sits
    // exactly on the entity at z = -50.
    EXPECT_EQ(part->local_xform().get_translation().x, 0.0f);
    EXPECT_EQ(part->world_position().z, -50.0f);
    viz3::VisualWorld3D& world = viz3::VisualWorld3D::instance();
    viz3::Scene3D* where = world.add_scene("spine");
    where->add_renderable(part);
    Array<rhi::Packet> opaque, blended;
    // The node lies outside the camera's view, yet this collect reaches it and has it build. Its
    // packets come too late for this call, so two collects are needed before anything is drawn.
    world.collect("default", camera, &opaque, &blended);
    // The first collect builds the packets that the next one takes.
    EXPECT_EQ(blended.count(), 0u);
    EXPECT_EQ(part->packets().count(), 2u);
    world.collect("default", camera, &opaque, &blended);
    EXPECT_EQ(opaque.count(), 0u);
    EXPECT_EQ(blended.count(), 2u);
    // The world is a single shared instance, so a scene left in it would carry this test's part
    // into later tests.
    world.remove_scene(where);
}

} // namespace
} // namespace tarnel::test
