// The omni lights and decals drawn by the pipeline on the OpenGL device (Mesa's llvmpipe
// offscreen) with its real package: a grey plane in the G-buffer, then an omni light above it
// brightens gbuf3 around it, and each decal blending changes gbuf0 under the decal.
#include "Engine/Visualization30/drp_PipelineTestSupport.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Game/parts/g_EntityPart_Decal.h"
#include "Engine/Game/parts/g_EntityPart_LightHooks.h"
#include "Engine/Game/parts/g_EntityPart_OmniLight.h"
#include "Engine/Visualization30/drp_PipelineHooks.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Platform/gl/GlTestSupport.h"
#include "support/ReversedDepthGL.h"

#include <fstream>
#include <sstream>

namespace tarnel::test {
namespace {

// The window, the viewport, the camera projections and the row stride in red_at all use this one
// size. A frame is read back as 160 * 120 texels of four bytes, so the size has to change here and
// nowhere else.
constexpr u32 kPartsW = 160, kPartsH = 120;

// The contract's plane: albedo, view normal, packed depth, no light.
const char kPlaneVs[] = "[unique] property float4x4 World;\n"
                        "property float4x4 ViewProjection;\n"
                        "property float4x4 View;\n"
                        "vertex_in { float3 pos : POSITION; };\n"
                        "vertex_out { float4 pos : SV_POSITION; float4 view_pos : TEXCOORD0; };\n"
                        "vertex_out main(vertex_in i)\n{\n    vertex_out o;\n"
                        "    float4 w = mul(World, float4(i.pos, 1.0));\n"
                        "    o.pos = mul(ViewProjection, w);\n    o.view_pos = mul(View, w);\n    return o;\n}\n";
// Fills the four targets for one pixel. The normal comes from the screen derivatives of the view
// position and is flipped when its z is positive, so the sign that the derivatives give does not
// matter. Depth is view z divided by the far distance, packed into rgb. Target 3 starts with no
// light in rgb and 1 in alpha, the two values that the light test looks for.
const char kPlaneFs[] = "#include \"drp.fxh\"\n"
                        "property float4x4 Projection;\n"
                        "fragment_in { float4 view_pos : TEXCOORD0; };\n"
                        "fragment_out { float4 c0 : SV_TARGET0; float4 c1 : SV_TARGET1; float4 c2 : SV_TARGET2; "
                        "float4 c3 : SV_TARGET3; };\n"
                        "fragment_out main(fragment_in i)\n{\n    fragment_out o;\n"
                        "    float3 n = normalize(cross(ddx(i.view_pos.xyz), ddy(i.view_pos.xyz)));\n"
                        "    if (n.z > 0.0) n = -n;\n"
                        "    o.c0 = float4(0.8, 0.8, 0.8, 1.0);\n    o.c1 = float4(n.xy, 0.0, 0.0);\n"
                        "    o.c2 = float4(drp_pack_depth(i.view_pos.z / drp_far_distance(Projection)), 1.0);\n"
                        "    o.c3 = float4(0.0, 0.0, 0.0, 1.0);\n    return o;\n}\n";

// A scene node whose pass table and packet list are filled by hand in build(). The packet it keeps
// comes from the Renderable passed in, which the node does not own, so TearDown drops the node
// before the Renderable.
class PartsPlaneNode : public viz3::Node3D {
public:
    const HString& type_name() const override
    {
        static const HString name("PartsPlane");
        return name;
    }
    // The radius of 100 is far larger than the 40 by 40 scale given to the box, so the bounds
    // cover the plane from wherever the camera stands.
    void bounding_sphere(core::Sphere& out) override { out = core::Sphere(Vector3(0, 0, 0), 100.0f); }
    void build(viz3::Renderable& r)
    {
        r.set_material("test.plane", nullptr);
        r.set_box();
        r.set_cull_mode(0);
        r.upload_params();
        // The scale is applied first and the translation after it. For a box one unit high about
        // its own origin, a height of 0.1 lowered by 0.05 puts the top face at y = 0, the height
        // of the points that the tests sample.
        const Matrix4 world =
            Matrix4::multiplied(Matrix4::make_translation(0, -0.05f, 0), Matrix4::scaling(40, 0.1f, 40));
        r.set_param("World", world.m);
        // One range named "gbuffer" that describes exactly one packet, counted as opaque. The two
        // pushes below belong together: a second packet would need count and opaque_count to grow
        // with it.
        viz3::PassRange range;
        range.name = ShortName("gbuffer");
        range.first = 0;
        range.count = 1;
        range.opaque_count = 1;
        pass_table().push_back(range);
        packets().push_back(r.pass(0).packet);
    }
};

class LightPartsGL : public ReversedDepthSuite<kPartsW, kPartsH> {
protected:
    void SetUp() override
    {
        // GoogleTest still runs TearDown after a skip in SetUp, which is why TearDown tests the
        // same flag before it touches the scene or the pipeline.
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        register_material_classes();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        window = std::make_unique<SceneWindow>(i32(kPartsW), i32(kPartsH));
        // kPlaneFs includes "drp.fxh" by its bare name, so the project's header is copied into the
        // temporary directory beside the two shader files. The plane then packs its depth with the
        // same functions that the header gives to other shaders.
        std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/content/drp/drp.fxh");
        std::stringstream text;
        text << in.rdbuf();
        write_bytes(dir / "drp.fxh", text.str());
        const std::string vs = dir / "plane.vs.fx", fs = dir / "plane.fs.fx";
        write_bytes(vs, kPlaneVs);
        write_bytes(fs, kPlaneFs);
        make_material("test.plane", {{"gbuffer", vs, fs}}, {});
        drp::ProvideLightPartClasses();
        pipeline = make_plain_pipeline(lighting);
        plane = std::make_unique<viz3::Renderable>("plane");
        node = std::make_unique<PartsPlaneNode>();
        node->build(*plane);
        scene = viz3::VisualWorld3D::instance().add_scene("parts");
        scene->add_renderable(node.get());
        scene->update(0.0f);
        camera.set_clip_planes(0.5f, 100.0f);
        camera.set_fov(60.0f);
        // The camera stands above and behind the origin and looks down at it, so the sampled
        // points on the plane, from the origin out to (8, 0, 8), fall inside the picture.
        camera.set_position(Vector3(0, 6, -9));
        camera.look_at(Vector3(0, 0.5f, 0));
    }
    void TearDown() override
    {
        if (!started)
            return;
        // Hooks are set through a free function and not through this fixture's pipeline, so they
        // would outlast the test. Clearing each slot lets the next test start with no hook set.
        for (u32 s = 0; s < drp::PipelineHook::SlotCount; ++s)
            drp::set_pipeline_hook(drp::PipelineHook::Slot(s), nullptr);
        // The teardown order follows who refers to whom: the scene lets go of the node, the node
        // goes before the Renderable whose packet it holds, and the pipeline goes while the
        // lighting it was made with still exists. The window comes last, after whatever may hold
        // device objects.
        viz3::VisualWorld3D::instance().remove_scene(scene);
        node.reset();
        plane.reset();
        pipeline.reset();
        viz3::Renderable::release_shared_geometry();
        rc::cache().unload_all_packages();
        unregister_material_classes();
        window.reset();
    }
    // One frame; the G-buffer target's texels.
    std::vector<u8> draw(u32 target)
    {
        const u32 viewport[4] = {0, 0, kPartsW, kPartsH};
        drp::RenderClient client;
        pipeline->render(camera, viewport, client);
        u32 w = 0, h = 0;
        present_with_screenshot(&w, &h);
        // The texels come from the pipeline's own G-buffer texture, not from the window. Target 0
        // holds albedo and target 3 light, as kPlaneFs writes them.
        return read_back(rhi::dx11::device(), rhi::texture(pipeline->gbuffer(target))->texture);
    }
    // Projects a world point to a pixel and answers the red byte there, which is the third of four
    // because the texels are read as BGRA. A point that lands at (80.4, 60.7) starts at (60 * 160
    // + 80) * 4 = 38720, and its red is byte 38722. An index past the end of the image, or an
    // empty image, gives -1, which cannot be mistaken for black.
    int red_at(const std::vector<u8>& img, const Vector3& p)
    {
        Vector2 s;
        camera.project_to_screen(p.x, p.y, p.z, i32(kPartsW), i32(kPartsH), s);
        const size_t at = (size_t(u32(s.y)) * kPartsW + u32(s.x)) * 4;
        return at + 4 <= img.size() ? int(img[at + 2]) : -1;
    }
    // Makes a part from text in the steps a prototype would take: parse, register the "part" block
    // as a description, then create a part from the description's uid on entity_node. The tree
    // lives only for this call, so the class must have read what it needs from the block before
    // the return. A part that could not be made leaves InvalidHandle, which the callers assert on.
    template <class Class>
    game::Handle add_part(Class& part_class, const std::string& text)
    {
        da::Tree tree;
        io::MemInputStream in(text.data(), u32(text.size()));
        EXPECT_TRUE(da::parse_stream(&in, tree));
        const i32 uid = part_class.add_desc(tree.root()->find_child("part"));
        game::Handle h = game::InvalidHandle;
        part_class.create_part(&h, game::InvalidHandle, u32(uid), &entity_node, nullptr);
        return h;
    }

    TempDir dir;
    std::unique_ptr<SceneWindow> window;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    std::unique_ptr<viz3::Renderable> plane;
    std::unique_ptr<PartsPlaneNode> node;
    viz3::Scene3D* scene = nullptr;
    // Stands in for the node of an entity. The tests place it before they add a part, and the
    // part's position follows from it.
    viz3::NullNode entity_node;
    drp::Lighting lighting;
    cam::Camera camera;
};

// The light hangs one unit above the origin with radius 4. The point below it is 1 away, the edge
// point (2.5, 0, 0) is about 2.7 away and still lit, and (8, 0, 8) is about 11.4 away and must
// stay black.
TEST_F(LightPartsGL, an_omni_light_brightens_gbuf3_around_it)
{
    const std::vector<u8> dark = draw(3);
    ASSERT_FALSE(dark.empty());
    // Zero is what kPlaneFs writes, so this shows that nothing else lights the plane before the
    // light exists. It also fails if the point were outside the image, as red_at would answer -1.
    EXPECT_EQ(red_at(dark, Vector3(0, 0, 0)), 0);
    entity_node.set_xform(Matrix4::make_translation(0, 1, 0));
    const game::Handle h =
        add_part(drp::OmniLightClass::instance(), "part\n{\n radius:n = 4\n color:c = #FF8040FF\n}\n");
    ASSERT_NE(h, game::InvalidHandle);
    const std::vector<u8> lit = draw(3);
    const int below = red_at(lit, Vector3(0, 0, 0)), edge = red_at(lit, Vector3(2.5f, 0, 0)),
              away = red_at(lit, Vector3(8, 0, 8));
    EXPECT_GT(below, 100) << "under the light";
    EXPECT_GT(below, edge);
    EXPECT_GT(edge, 0);
    EXPECT_EQ(away, 0) << "beyond the radius";
    // The primary light's visibility in alpha is kept.
    Vector2 s;
    camera.project_to_screen(0, 0, 0, i32(kPartsW), i32(kPartsH), s);
    EXPECT_EQ(lit[(size_t(u32(s.y)) * kPartsW + u32(s.x)) * 4 + 3], 255);
    // Destroying a part leaves a zombie in its slot until collect_zombies runs. The class is a
    // shared instance, so both calls are needed to leave nothing behind for the next test.
    drp::OmniLightClass::instance().destroy_part(h, nullptr);
    drp::OmniLightClass::instance().collect_zombies();
    // Errors in materials, shaders or parts may show only in the log, so an error line fails the
    // test even when the pixels look right.
    for (const LogLine& l : RecordingOutput::of_level('E'))
        ADD_FAILURE() << l.text;
}

TEST_F(LightPartsGL, each_decal_blending_changes_gbuf0_under_the_decal)
{
    const int plain = red_at(draw(0), Vector3(0, 0, 0));
    // The plane's albedo is 0.8, and 0.8 * 255 = 204. The later comparisons are all made against
    // this measured value.
    EXPECT_NEAR(plain, 204, 2);
    entity_node.set_xform(Matrix4::make_translation(0, 0.5f, 0));
    // The sign is the direction in which the red byte must move. Multiplying the change by it lets
    // one comparison serve both rows: (230 - 204) * 1 = 26 and (76 - 204) * -1 = 128, both above
    // 20.
    const struct {
        const char* members;
        int sign;
    } cases[] = {{"", +1}, {"is_subtractive:b = true", -1}};
    for (const auto& c : cases) {
        const game::Handle h = add_part(drp::DecalClass::instance(), std::string("part\n{\n ") + c.members + "\n}\n");
        ASSERT_NE(h, game::InvalidHandle);
        const std::vector<u8> img = draw(0);
        // The point (3, 0, 3) lies outside a decal of the default size centred over the origin, so
        // it must keep the plain albedo. It shows that the change is bound to the decal and not to
        // the whole target.
        const int under = red_at(img, Vector3(0, 0, 0)), beside = red_at(img, Vector3(3, 0, 3));
        // Alpha: 0.8 toward white by 0.502 (about 230); subtractive: 0.8 - 0.502 (about 76).
        EXPECT_GT((under - plain) * c.sign, 20) << c.members << ": " << under;
        EXPECT_NEAR(beside, plain, 2) << c.members;
        drp::DecalClass::instance().destroy_part(h, nullptr);
        // Collected inside the loop, so that the first row's decal is gone before the second row
        // is drawn.
        drp::DecalClass::instance().collect_zombies();
    }
    for (const LogLine& l : RecordingOutput::of_level('E'))
        ADD_FAILURE() << l.text;
}

} // namespace
} // namespace tarnel::test
