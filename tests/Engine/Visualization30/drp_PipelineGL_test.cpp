// The pipeline on the OpenGL device (Mesa's llvmpipe offscreen) with its real package: a lit box
// on a plane drawn by a test material that follows the G-buffer contract, shadows 3 and SSAO 3,
// read back target by target.
#include "drp_PipelineTestSupport.h"

#include "Core/io_TestSupport.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Platform/gl/GlTestSupport.h"
#include "support/ReversedDepthGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tarnel::test {
namespace {

constexpr u32 kGlW = 160, kGlH = 120;

// The contract's mesh: world position to the G-buffer, with the primary light's visibility from
// "Shadow" (moments drawn with "Shadow_ViewProjection").
const char kMeshVs[] =
    "[unique] property float4x4 World;\n"
    "property float4x4 ViewProjection;\n"
    "property float4x4 View;\n"
    "property float4x4 Shadow_ViewProjection;\n"
    "vertex_in { float3 pos : POSITION; };\n"
    "vertex_out { float4 pos : SV_POSITION; float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1; };\n"
    "vertex_out main(vertex_in i)\n{\n    vertex_out o;\n"
    "    float4 w = mul(World, float4(i.pos, 1.0));\n"
    "    o.pos = mul(ViewProjection, w);\n    o.view_pos = mul(View, w);\n"
    "    o.shadow_pos = mul(Shadow_ViewProjection, w);\n    return o;\n}\n";
const char kMeshFs[] = "#include \"drp.fxh\"\n"
                       "[unique] property float4 Albedo = float4(0.8, 0.8, 0.8, 1.0);\n"
                       "property float4x4 Projection;\n"
                       "property float ShadowCaster_RangeInv = 0.01;\n"
                       "sampler2D Shadow;\n"
                       "fragment_in { float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1; };\n"
                       "fragment_out { float4 c0 : SV_TARGET0; float4 c1 : SV_TARGET1; float4 c2 : SV_TARGET2; "
                       "float4 c3 : SV_TARGET3; };\n"
                       "fragment_out main(fragment_in i)\n{\n    fragment_out o;\n"
                       "    float3 n = normalize(cross(ddx(i.view_pos.xyz), ddy(i.view_pos.xyz)));\n"
                       "    if (n.z > 0.0) n = -n;\n"
                       "    float2 suv = float2(0.5 + 0.5 * i.shadow_pos.x, 0.5 - 0.5 * i.shadow_pos.y);\n"
                       "    float4 m = tex2D(Shadow, suv);\n"
                       "    float z = i.shadow_pos.z / ShadowCaster_RangeInv;\n"
                       "    float v = max(m.y - m.x * m.x, 0.0001);\n"
                       "    float dz = max(z - 0.05 - m.x, 0.0);\n"
                       "    float lit = v / (v + dz * dz);\n"
                       "    o.c0 = Albedo;\n    o.c1 = float4(n.xy, 0.0, 0.0);\n"
                       "    o.c2 = float4(drp_pack_depth(i.view_pos.z / drp_far_distance(Projection)), 1.0);\n"
                       "    o.c3 = float4(0.0, 0.0, 0.0, lit);\n    return o;\n}\n";
const char kShadowFs[] = "property float ShadowCaster_RangeInv = 0.01;\n"
                         "fragment_in { float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1; };\n"
                         "fragment_out { float4 color : SV_TARGET; };\n"
                         "fragment_out main(fragment_in i)\n{\n    fragment_out o;\n"
                         "    float z = i.shadow_pos.z / ShadowCaster_RangeInv;\n"
                         "    o.color = float4(z, z * z, z, z * z);\n    return o;\n}\n";
// The shadow pass is drawn from the caster: its position is the caster's projection.
const char kShadowVs[] =
    "[unique] property float4x4 World;\n"
    "property float4x4 Shadow_ViewProjection;\n"
    "vertex_in { float3 pos : POSITION; };\n"
    "vertex_out { float4 pos : SV_POSITION; float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1; };\n"
    "vertex_out main(vertex_in i)\n{\n    vertex_out o;\n"
    "    float4 w = mul(World, float4(i.pos, 1.0));\n"
    "    o.pos = mul(Shadow_ViewProjection, w);\n    o.view_pos = w;\n"
    "    o.shadow_pos = o.pos;\n    return o;\n}\n";

// A node drawing renderables of the test material into its passes "gbuffer" and "shadow".
class GlMeshNode : public viz3::Node3D {
public:
    const HString& type_name() const override
    {
        static const HString name("GlMesh");
        return name;
    }
    void bounding_sphere(core::Sphere& out) override { out = core::Sphere(Vector3(0, 0, 0), 100.0f); }
    void add(viz3::Renderable& r, const Matrix4& world)
    {
        r.set_material("test.mesh", nullptr);
        r.set_box();
        r.set_cull_mode(0);
        r.upload_params();
        r.set_param("World", world.m);
        // The pipeline rebinds the slot named "Shadow" every frame.
        rhi::TextureSetDesc set;
        set.count = 1;
        set.texture[0] = rhi::Texture_ref::by_name("null").resolve()->handle();
        set.name[0] = "Shadow";
        r.set_texture_set(set);
        parts.push_back(&r);
    }
    // The packets of every part, pass by pass.
    void build()
    {
        for (u32 pass = 0; pass < 2; ++pass) {
            viz3::PassRange range;
            range.name = ShortName(pass == 0 ? "gbuffer" : "shadow");
            range.first = packets().count();
            range.count = u32(parts.size());
            range.opaque_count = range.count;
            pass_table().push_back(range);
            for (viz3::Renderable* r : parts)
                packets().push_back(r->pass(pass).packet);
        }
    }
    std::vector<viz3::Renderable*> parts;
};

// A half float's value.
f32 half_value(u16 h)
{
    const u32 sign = (h >> 15) & 1, exp = (h >> 10) & 31, frac = h & 1023;
    const f32 v = exp == 0 ? std::ldexp(f32(frac), -24) : std::ldexp(f32(frac | 1024), i32(exp) - 25);
    return sign ? -v : v;
}

class PipelineGL : public ReversedDepthSuite<kGlW, kGlH> {
protected:
    static void SetUpTestSuite() { start_suite(5); }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        register_material_classes();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        window = std::make_unique<SceneWindow>(i32(kGlW), i32(kGlH));
        // The contract's header beside the test programs.
        std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/content/drp/drp.fxh");
        std::stringstream text;
        text << in.rdbuf();
        write_bytes(dir / "drp.fxh", text.str());
        const std::string vs = dir / "mesh.vs.fx", fs = dir / "mesh.fs.fx", svs = dir / "shadow.vs.fx",
                          sfs = dir / "shadow.fs.fx";
        write_bytes(vs, kMeshVs);
        write_bytes(fs, kMeshFs);
        write_bytes(svs, kShadowVs);
        write_bytes(sfs, kShadowFs);
        make_material("test.mesh", {{"gbuffer", vs, fs}, {"shadow", svs, sfs}}, {});
    }
    void TearDown() override
    {
        if (!started)
            return;
        if (scene != nullptr)
            viz3::VisualWorld3D::instance().remove_scene(scene);
        node.reset();
        box.reset();
        plane.reset();
        pipeline.reset();
        viz3::Renderable::release_shared_geometry();
        rc::cache().unload_all_packages();
        rc::cache().remove_search_root(TARNEL_BINARY_DIR);
        unregister_material_classes();
        window.reset();
    }
    // The box (2 x 2 x 2 on the plane at the origin), the plane, the light from +x above, the
    // camera in front and above; renders one frame with shadows 3 and SSAO 3.
    void draw(u32 shadows)
    {
        pipeline = std::make_unique<drp::RenderPipeline>();
        pipeline->init();
        pipeline->set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
        lighting.set_defaults();
        lighting.color_lut = "drp'lut32-neuntral";
        lighting.fog.near_plane.distance = 1000.0f;
        lighting.fog.far_plane.distance = 2000.0f;
        lighting.fog.far_plane.color = 0xFFCC6633u; // (0.2, 0.4, 0.8)
        lighting.fog.near_plane.color = 0xFFCC6633u;
        lighting.ambient.intensity = 0.2f;
        lighting.ambient.color = 0xFFFFFFFFu;
        lighting.primary_light.intensity = 1.0f;
        lighting.primary_light.color = 0xFFFFFFFFu;
        lighting.primary_light.direction.x = -1.0f;
        lighting.primary_light.direction.y = -1.0f;
        lighting.primary_light.direction.z = 0.0f;
        lighting.secondary_light.intensity = 0.0f;
        lighting.shadow.range = 40.0f;
        lighting.shadow.caster_offset = -8.0f;
        lighting.shadow.opacity = 1.0f;
        lighting.shadow.caster_direction.x = -1.0f;
        lighting.shadow.caster_direction.y = -1.0f;
        lighting.shadow.caster_direction.z = 0.0f;
        lighting.ssao.radius_near = 10.0f;
        lighting.ssao.radius_far = 10.0f;
        lighting.ssao.depth_diff_min = 0.05f;
        lighting.ssao.depth_diff_max = 150.0f;
        lighting.ssao.color = 0xFF000000u;
        pipeline->set_lighting(lighting);
        pipeline->set_shadows_quality(shadows);
        pipeline->set_ssao_quality(3);

        box = std::make_unique<viz3::Renderable>("box");
        plane = std::make_unique<viz3::Renderable>("plane");
        node = std::make_unique<GlMeshNode>();
        Matrix4 box_world = Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::scaling(2, 2, 2));
        Matrix4 plane_world =
            Matrix4::multiplied(Matrix4::make_translation(0, -0.05f, 0), Matrix4::scaling(40, 0.1f, 40));
        node->add(*box, box_world);
        node->add(*plane, plane_world);
        node->build();
        scene = viz3::VisualWorld3D::instance().add_scene("gl");
        scene->add_renderable(node.get());
        scene->update(0.0f);

        camera.set_clip_planes(0.5f, 100.0f);
        camera.set_fov(60.0f);
        camera.set_position(Vector3(0, 6, -9));
        camera.look_at(Vector3(0, 0.5f, 0));
        frame();
    }
    // One more frame of the scene drawn, in screen.
    void frame()
    {
        const u32 viewport[4] = {0, 0, kGlW, kGlH};
        drp::RenderClient client;
        pipeline->render(camera, viewport, client);
        u32 w = 0, h = 0;
        screen = present_with_screenshot(&w, &h);
        ASSERT_EQ(w, kGlW);
        ASSERT_EQ(h, kGlH);
    }
    // Where a world point lands in the window.
    std::pair<u32, u32> pixel_of(const Vector3& p)
    {
        Vector2 s;
        camera.project_to_screen(p.x, p.y, p.z, i32(kGlW), i32(kGlH), s);
        return {u32(s.x), u32(s.y)};
    }
    static std::vector<u8> texels(rhi::Handle h) { return read_back(rhi::dx11::device(), rhi::texture(h)->texture); }
    // The texels of a four-float target, row by row (empty when it cannot be read).
    static std::vector<f32> float_texels(rhi::Handle h, u32* width, u32* height)
    {
        std::vector<f32> out;
        const rhi::TextureDX11* t = rhi::texture(h);
        if (t == nullptr)
            return out;
        d3d::Texture2DDesc d = t->texture->desc();
        *width = d.width;
        *height = d.height;
        d.usage = d3d::Usage::Staging;
        d.bind_flags = 0;
        d.cpu_access = d3d::CpuAccessRead;
        d3d::Texture2D* staging = nullptr;
        if (d3d::failed(rhi::dx11::device()->create_texture2d(d, nullptr, &staging)))
            return out;
        d3d::DeviceContext* c = rhi::dx11::device()->immediate_context();
        c->copy_resource(staging, t->texture);
        d3d::MappedSubresource m;
        if (!d3d::failed(c->map(staging, 0, d3d::MapType::Read, &m))) {
            out.resize(size_t(d.width) * d.height * 4);
            for (u32 y = 0; y < d.height; ++y)
                std::memcpy(&out[size_t(y) * d.width * 4], static_cast<const u8*>(m.data) + size_t(y) * m.row_pitch,
                            size_t(d.width) * 16);
            c->unmap(staging, 0);
        }
        staging->release();
        return out;
    }
    static const u8* texel(const std::vector<u8>& img, std::pair<u32, u32> at)
    {
        static const u8 none[4] = {0, 0, 0, 0};
        if (at.first >= kGlW || at.second >= kGlH || img.size() < size_t(kGlW) * kGlH * 4) {
            ADD_FAILURE() << "pixel (" << at.first << ", " << at.second << ") outside the window";
            return none;
        }
        return img.data() + (size_t(at.second) * kGlW + at.first) * 4;
    }

    TempDir dir;
    std::unique_ptr<SceneWindow> window;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    std::unique_ptr<viz3::Renderable> box, plane;
    std::unique_ptr<GlMeshNode> node;
    viz3::Scene3D* scene = nullptr;
    drp::Lighting lighting;
    cam::Camera camera;
    std::vector<u8> screen;
};

TEST_F(PipelineGL, a_lit_box_on_a_plane_through_every_target)
{
    draw(3);
    ASSERT_FALSE(HasFatalFailure());
    drp::RenderPipeline& p = *pipeline;
    // gbuf1: the top face's normal is the world's up in view space.
    const std::vector<u8> normals = texels(p.gbuffer(1));
    ASSERT_EQ(normals.size(), size_t(kGlW) * kGlH * 4);
    const u8* top = texel(normals, pixel_of(Vector3(0, 2, 0)));
    u16 nx = 0, ny = 0;
    std::memcpy(&nx, top, 2);
    std::memcpy(&ny, top + 2, 2);
    const Matrix4& view = camera.get_view_matrix();
    EXPECT_NEAR(half_value(nx), view.m[1], 0.05f);
    EXPECT_NEAR(half_value(ny), view.m[5], 0.05f);
    // gbuf2: the packed depth grows with distance and is 0 for the background.
    const std::vector<u8> depth = texels(p.gbuffer(2));
    auto depth_at = [&](std::pair<u32, u32> at) {
        const u8* t = texel(depth, at); // blue, green, red
        return t[2] / 255.0f + t[1] / (255.0f * 255.0f) + t[0] / (255.0f * 65025.0f);
    };
    const f32 near_plane = depth_at(pixel_of(Vector3(0, 0, -4.5f)));
    const f32 far_plane = depth_at(pixel_of(Vector3(0, 0, 8)));
    EXPECT_GT(near_plane, 0.0f);
    EXPECT_GT(far_plane, near_plane);
    EXPECT_EQ(depth_at({kGlW / 2, 1}), 0.0f);
    // The shadow map holds moments where the box and plane are, the clear value elsewhere.
    {
        u32 w = 0, h = 0;
        const std::vector<f32> map = float_texels(p.shadow_buffer(0), &w, &h);
        ASSERT_EQ(map.size(), size_t(w) * h * 4);
        f32 lowest = 1e30f;
        for (u32 y = 0; y < h; y += 16)
            for (u32 x = 0; x < w; x += 16) {
                const f32* px = &map[(size_t(y) * w + x) * 4];
                lowest = std::min(lowest, px[0]);
                EXPECT_NEAR(px[1], px[0] * px[0], 1e-3f * px[1] + 1e-3f);
            }
        EXPECT_LT(lowest, 2.0f * lighting.shadow.range);
    }
    // AO darkens the box's foot against the open plane.
    const std::vector<u8> ao = texels(p.ao_buffer(0));
    const u8 foot = texel(ao, pixel_of(Vector3(-1.1f, 0.0f, -1.1f)))[2];
    const u8 open = texel(ao, pixel_of(Vector3(-4.0f, 0.0f, -4.0f)))[2];
    EXPECT_LT(foot, open) << int(foot) << " vs " << int(open);
    // The shaded buffer: the plane in the light outshines the plane in the box's shadow (the
    // light comes from +x: the shadow falls toward -x).
    const std::vector<u8> shaded = texels(p.shaded_buffer());
    const u8* in_light = texel(shaded, pixel_of(Vector3(3.0f, 0.0f, 0.0f)));
    const u8* in_shadow = texel(shaded, pixel_of(Vector3(-2.0f, 0.0f, 0.0f)));
    EXPECT_GT(int(in_light[1]), int(in_shadow[1]) + 10) << int(in_light[1]) << " vs " << int(in_shadow[1]);
    // The background is the far fog colour after the tonemap (the colour table is the identity).
    float t[8];
    drp::tonemap(lighting, t);
    const Color fog(lighting.fog.far_plane.color);
    const f32 rgb[3] = {fog.r(), fog.g(), fog.b()};
    const std::vector<int> sky = pixel_at(screen, kGlW, kGlW / 2, 1);
    ASSERT_EQ(sky.size(), 4u);
    for (u32 k = 0; k < 3; ++k) {
        const f32 mapped = std::min(1.0f, std::max(0.0f, drp::tonemap_curve(lighting, rgb[k]) * t[6]));
        EXPECT_NEAR(sky[2 - k], mapped * 255.0f, 6.0f) << "channel " << k;
    }
    for (const LogLine& l : RecordingOutput::of_level('W'))
        EXPECT_EQ(l.text.find("not found"), std::string::npos) << l.text;
}

// The blurred map is the 3 x 3 box average of the map, texel for texel, the border clamped: the
// moments in x and y, repeated in z and w. Where the neighbourhood varies (the box's and the
// plane's edges against the clear value) a tap one texel off or a wrong weight moves a texel by
// a ninth of the step; the tolerance allows the filter's rounding of a texel-centred sample.
TEST_F(PipelineGL, the_shadow_blur_is_the_box_average_of_the_map)
{
    draw(1);
    ASSERT_FALSE(HasFatalFailure());
    u32 w = 0, h = 0, bw = 0, bh = 0;
    const std::vector<f32> map = float_texels(pipeline->shadow_buffer(0), &w, &h);
    const std::vector<f32> blurred = float_texels(pipeline->shadow_buffer(1), &bw, &bh);
    ASSERT_EQ(w, pipeline->shadows_option(0));
    ASSERT_EQ(map.size(), size_t(w) * h * 4);
    ASSERT_EQ(blurred.size(), map.size());
    auto at = [&](i32 x, i32 y, u32 c) {
        x = std::clamp(x, 0, i32(w) - 1);
        y = std::clamp(y, 0, i32(h) - 1);
        return map[(size_t(y) * w + u32(x)) * 4 + c];
    };
    u32 varied = 0, bad = 0;
    for (i32 y = 0; y < i32(h); ++y)
        for (i32 x = 0; x < i32(w); ++x) {
            const f32* got = &blurred[(size_t(y) * w + u32(x)) * 4];
            for (u32 c = 0; c < 2; ++c) {
                f32 sum = 0.0f, lo = 1e30f, hi = -1e30f;
                for (i32 j = -1; j <= 1; ++j)
                    for (i32 i = -1; i <= 1; ++i) {
                        const f32 v = at(x + i, y + j, c);
                        sum += v;
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                const f32 want = sum / 9.0f;
                const f32 tolerance = 1e-5f * std::fabs(want) + 2e-3f * (hi - lo) + 1e-6f;
                varied += c == 0 && hi - lo > 1.0f;
                if ((std::fabs(got[c] - want) > tolerance || got[c + 2] != got[c]) && ++bad <= 8)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << c << ": " << got[c] << " and "
                                  << got[c + 2] << ", box average " << want;
            }
        }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(varied, 100u) << "the map should hold the casters' edges";
}

// A black point lifts every tone of the frame toward it, the darkest the most: each channel c of
// the frame at 0 shows as 255 black + (1 - black) c, the fog as the shadowed plane.
TEST_F(PipelineGL, the_black_point_lifts_the_dark_tones_of_the_whole_frame)
{
    draw(0);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<u8> plain = screen;
    const f32 black_point = 0.25f;
    pipeline->set_black_white_point(black_point, 1.0f);
    frame();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(screen.size(), plain.size());
    u32 bad = 0, darkest = 255;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (i % 4 == 3)
            continue;
        darkest = std::min(darkest, u32(plain[i]));
        const f32 want = 255.0f * black_point + (1.0f - black_point) * f32(plain[i]);
        if (std::fabs(f32(screen[i]) - want) > 1.0f && ++bad <= 8)
            ADD_FAILURE() << "byte " << i << ": " << int(screen[i]) << " for " << int(plain[i]) << ", want " << want;
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_LT(darkest, 40u) << "the frame should hold dark tones";
}

TEST_F(PipelineGL, shadows_off_leave_the_plane_lit)
{
    draw(0);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<u8> shaded = texels(pipeline->shaded_buffer());
    const u8* behind = texel(shaded, pixel_of(Vector3(-2.0f, 0.0f, 0.0f)));
    const u8* open = texel(shaded, pixel_of(Vector3(3.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(int(behind[1]), int(open[1]), 12);
}

} // namespace
} // namespace tarnel::test
