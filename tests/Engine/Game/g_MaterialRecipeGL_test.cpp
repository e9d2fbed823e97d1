// The material recipe of docs/content.md carried out (Mesa's llvmpipe offscreen, the real
// pipeline and packages): the test package "MaterialRecipe" (tests/data/material-recipe/, built
// by the package builder) holds a mesh material and a billboard material of its own with a preset
// each binding its green texture; a box names the mesh preset, a Billboard part the billboard's.
// Both draw the green over their whole shape, the billboard its own image times the green.
#include "Engine/Visualization30/drp_PipelineTestSupport.h"

#include "Core/LogRecorder.h"
#include "Core/base/Array.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Platform/gl/GlTestSupport.h"
#include "support/ReversedDepthGL.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

constexpr u32 kRecipeW = 160, kRecipeH = 120;

// The forward pass as the game's stages draw it: one list of the visual world's "default"
// packets, where the billboards are.
class ForwardClient : public drp::RenderClient {
public:
    explicit ForwardClient(cam::Camera& c) : camera(c) {}
    u32 forward_list_count() override { return 1; }
    void render_scene(const rhi::Handle* lists, u32 count) override
    {
        if (count == 0)
            return;
        viz3::VisualWorld3D::instance().collect(ShortName("default"), camera, &opaque, &blended);
        u32 view[4] = {0, 0, kRecipeW, kRecipeH};
        rhi::begin_packet_list(lists[0], view);
        rhi::submit_packets(lists[0], opaque.data(), opaque.count());
        rhi::submit_packets(lists[0], blended.data(), blended.count());
        rhi::end_packet_list(lists[0]);
    }
    cam::Camera& camera;
    Array<rhi::Packet> opaque, blended;
};

class MaterialRecipeGL : public ReversedDepthSuite<kRecipeW, kRecipeH> {
protected:
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        register_material_classes();
        rhi::register_atlas_class();
        viz3::MeshSkeleton::register_class();
        viz3::StaticMesh::register_class();
        viz3::SkeletalMesh::register_class();
        viz3::register_shading_enums();
        game::BillboardPart::Desc::register_types();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        window = std::make_unique<SceneWindow>(i32(kRecipeW), i32(kRecipeH));
        for (const char* package : {"Game.tp2", "CommonMaterials.tp2", "DRP.tp2", "MaterialRecipe.tp2"})
            ASSERT_TRUE(rc::cache().load_package(package)) << package;
        // The game's package holds records of classes this program does not register.
        errors_before = RecordingOutput::of_level('E').size();
        pipeline = make_plain_pipeline(lighting);
        scene = viz3::VisualWorld3D::instance().add_scene("recipe");
        camera.set_clip_planes(0.5f, 100.0f);
        camera.set_fov(60.0f);
        camera.set_position(Vector3(0, 0, -8));
        camera.look_at(Vector3(0, 0, 0));
    }
    void TearDown() override
    {
        if (!started)
            return;
        if (billboard != game::InvalidHandle) {
            game::BillboardPartClass::instance().destroy_part(billboard, scene);
            game::BillboardPartClass::instance().collect_zombies();
        }
        if (box != nullptr) {
            scene->remove_renderable(box.get());
            box->release();
            box.reset();
        }
        viz3::VisualWorld3D::instance().remove_scene(scene);
        pipeline.reset();
        viz3::Renderable::release_shared_geometry();
        rc::cache().unload_all_packages();
        viz3::SkeletalMesh::unregister_class();
        viz3::StaticMesh::unregister_class();
        viz3::MeshSkeleton::unregister_class();
        rhi::unregister_atlas_class();
        unregister_material_classes();
        window.reset();
    }
    // The box "recipe-box" (its mesh file names the preset) at `where`.
    void add_box(const Vector3& where)
    {
        box = std::make_unique<viz3::StaticMeshNode>();
        ASSERT_TRUE(box->set_mesh("recipe-box"));
        box->set_xform(Matrix4::make_translation(where.x, where.y, where.z));
        scene->add_renderable(box.get());
    }
    // A Billboard part of that description on an entity at `where`.
    void add_billboard(const std::string& part, const Vector3& where)
    {
        da::Tree tree;
        const std::string text = "part { " + part + " }";
        io::MemInputStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(da::parse_stream(&in, tree));
        game::BillboardPartClass& c = game::BillboardPartClass::instance();
        const i32 uid = c.add_desc(tree.root()->find_child("part"));
        entity_node.set_xform(Matrix4::make_translation(where.x, where.y, where.z));
        c.create_part(&billboard, game::InvalidHandle, u32(uid), &entity_node, scene);
        ASSERT_NE(billboard, game::InvalidHandle);
    }
    // One frame: the window's pixels and the G-buffer's albedo (blue, green, red, alpha).
    void draw()
    {
        scene->update(0.0f);
        const u32 viewport[4] = {0, 0, kRecipeW, kRecipeH};
        ForwardClient client(camera);
        pipeline->render(camera, viewport, client);
        u32 w = 0, h = 0;
        screen = present_with_screenshot(&w, &h);
        ASSERT_EQ(w, kRecipeW);
        ASSERT_EQ(h, kRecipeH);
        albedo = read_back(rhi::dx11::device(), rhi::texture(pipeline->gbuffer(0))->texture);
    }
    // The red, green and blue at a world point.
    std::vector<int> rgb(const std::vector<u8>& img, const Vector3& p)
    {
        Vector2 s;
        camera.project_to_screen(p.x, p.y, p.z, i32(kRecipeW), i32(kRecipeH), s);
        const size_t at = (size_t(u32(s.y)) * kRecipeW + u32(s.x)) * 4;
        if (at + 4 > img.size())
            return {-1, -1, -1};
        return {img[at + 2], img[at + 1], img[at]};
    }
    static std::string shown(const std::vector<int>& c)
    {
        return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
    }
    // Points spread over a square of half-size `half` around `centre` facing the camera: a shape
    // drawn as one flat triangle misses some of them.
    static std::vector<Vector3> spread(const Vector3& centre, f32 half)
    {
        std::vector<Vector3> out;
        for (f32 x : {-half, half})
            for (f32 y : {-half, half})
                out.push_back(Vector3(centre.x + x, centre.y + y, centre.z));
        out.push_back(centre);
        return out;
    }
    void expect_no_errors()
    {
        const std::vector<LogLine> errors = RecordingOutput::of_level('E');
        for (size_t i = errors_before; i < errors.size(); ++i)
            ADD_FAILURE() << errors[i].channel << ": " << errors[i].text;
    }

    std::unique_ptr<SceneWindow> window;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    std::unique_ptr<viz3::StaticMeshNode> box;
    game::Handle billboard = game::InvalidHandle;
    viz3::Scene3D* scene = nullptr;
    viz3::NullNode entity_node;
    drp::Lighting lighting;
    cam::Camera camera;
    std::vector<u8> screen, albedo;
    size_t errors_before = 0;
};

TEST_F(MaterialRecipeGL, the_mesh_preset_puts_its_texture_in_the_albedo_over_the_whole_face)
{
    add_box(Vector3(0, 0, 0));
    draw();
    // The box's face towards the camera, z = -1: the texture's green times the preset's white.
    for (const Vector3& p : spread(Vector3(0, 0, -1), 0.7f)) {
        const std::vector<int> c = rgb(albedo, p);
        EXPECT_NEAR(c[0], 40, 3) << shown(c);
        EXPECT_NEAR(c[1], 200, 3) << shown(c);
        EXPECT_NEAR(c[2], 60, 3) << shown(c);
    }
    expect_no_errors();
}

// A box drawn frame after frame draws where its transforms put it now: moved by its own, by its
// parent's, hung on another parent, by a grandparent's, out of sight and back, or left alone
// between two frames; its world values read before a frame or not.
TEST_F(MaterialRecipeGL, a_box_drawn_again_draws_where_its_transforms_put_it_now)
{
    add_box(Vector3(0, 0, 0));
    viz3::NullNode left, right, top;
    left.set_xform(Matrix4::make_translation(-2.5f, 0, 0));
    right.set_xform(Matrix4::make_translation(-2.5f, 0, 0));
    left.attach_child(box.get());
    const f32 nowhere = 1000.0f; // the box at none of the places looked at
    const struct {
        const char* what;
        std::function<void()> change;
        f32 x;
    } steps[] = {
        {"out of sight", [&] { box->set_xform(Matrix4::make_translation(40.0f, 0, 0)); }, nowhere},
        {"in sight below the left node, its place read before the frame",
         [&] {
             box->set_xform(Matrix4());
             box->world_position();
         },
         -2.5f},
        {"left alone", [] {}, -2.5f},
        {"its own moved", [&] { box->set_xform(Matrix4::make_translation(2.5f, 0, 0)); }, 0.0f},
        {"its parent moved, its world read before the frame",
         [&] {
             left.set_xform(Matrix4());
             box->world_matrix();
         },
         2.5f},
        {"left alone again", [] {}, 2.5f},
        {"hung on the right node", [&] { right.attach_child(box.get()); }, 0.0f},
        {"the right node hung below another", [&] { top.attach_child(&right); }, 0.0f},
        {"that one moved", [&] { top.set_xform(Matrix4::make_translation(-2.5f, 0, 0)); }, -2.5f},
        {"detached", [&] { box->detach(); }, -2.5f},
        {"its own moved once more", [&] { box->set_xform(Matrix4::make_translation(2.5f, 0, 0)); }, 2.5f},
    };
    for (const auto& step : steps) {
        step.change();
        draw();
        for (f32 x : {-2.5f, 0.0f, 2.5f}) {
            const std::vector<int> c = rgb(albedo, Vector3(x, 0, -1));
            if (x == step.x)
                EXPECT_NEAR(c[1], 200, 3) << step.what << ", at " << x << ": " << shown(c);
            else
                EXPECT_LT(c[1], 100) << step.what << ", at " << x << ": " << shown(c);
        }
    }
    expect_no_errors();
}

// The billboard's image is warm (content/mesh/glow.tex3): with the built-in material it stays
// warm, with the recipe's it is the image times the green over the whole quad.
TEST_F(MaterialRecipeGL, a_billboard_part_draws_its_image_through_the_named_preset)
{
    const struct {
        const char* material;
        bool green;
    } cases[] = {{"", false},
                 {"material { material_uid:s = \"recipe-glow\" preset_uid:s = \"recipe-glow-green\" "
                  "prop { uid:s = \"Tint\" value:s = \"1 1 1 1\" } }",
                  true}};
    for (const auto& c : cases) {
        add_billboard(std::string("type:s = \"Billboard\" image:s = \"bb-glow\" size { width:n = 3 height:n = 3 } ") +
                          c.material,
                      Vector3(0, 0, 0));
        draw();
        for (const Vector3& p : spread(Vector3(0, 0, 0), 1.2f)) {
            const std::vector<int> px = rgb(screen, p);
            if (c.green) {
                // The frame's post-processing darkens it: the shares are what stays.
                EXPECT_GT(px[1], 2 * px[0]) << c.material << ": " << shown(px);
                EXPECT_GT(px[1], 3 * px[2]) << c.material << ": " << shown(px);
                // The image, not the preset's own "Albedo", came to the sampler: the green times
                // the warm image keeps a fifth of red (the preset's green alone some 1/25).
                EXPECT_GT(8 * px[0], px[1]) << c.material << ": " << shown(px);
            } else {
                EXPECT_GT(px[0], px[1]) << shown(px);
            }
        }
        game::BillboardPartClass::instance().destroy_part(billboard, scene);
        game::BillboardPartClass::instance().collect_zombies();
        billboard = game::InvalidHandle;
    }
    expect_no_errors();
}

} // namespace
} // namespace tarnel::test
