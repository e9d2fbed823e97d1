// Shared by the drawing-renderer tests: the null device with dynamic vertex memory, the material
// sets "vfx" and "soft-particle" made from the content's own programs, a camera, and particle
// records written by hand into a block of the renderer's layout.
#pragma once
#include "Engine/Visualization30/v3_PresetTestSupport.h"

#include "Core/da_TreeTestSupport.h"

#include "Core/math/Math.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Ribbon.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cstring>
#include <vector>

namespace tarnel::test {

// One particle as a test writes it.
struct TestParticle {
    Vector3 pos;
    Vector3 velocity;
    // Red is in the lowest byte and alpha in the highest, so 0xFF00FF00 is opaque green.
    u32 color = 0xFFFFFFFFu;
    float age = 0.0f; // fraction of the life
    // In seconds: with age 0.5 and life 1, a flip-book at 8 frames a second has reached frame 4.
    float life = 1.0f;
    // Drives the renderers' random choices, so a test can predict them: as a random angle 450
    // gives 450 mod 360 = 90 degrees, and as a random first frame 5 moves on by five frames.
    u32 seed = 0;
    float angle = 0.0f; // degrees, when the layout has Angle
    float scale[2] = {1.0f, 1.0f};
};

// Records of a layout, written from TestParticles.
struct TestBlock {
    vfx::Data::Layout layout;
    std::vector<u8> bytes;
    u32 count = 0;

    // The layout must be complete before this call, because the stride and offsets are read from
    // it here. Each call replaces the earlier records, and fields the layout lacks are skipped.
    void fill(const std::vector<TestParticle>& ps)
    {
        const u32 stride = layout.stride();
        count = u32(ps.size());
        // The extra byte keeps the vector non-empty, so range() has a real address to give even
        // for no particles. Bytes that no field writes stay zero.
        bytes.assign(size_t(stride) * ps.size() + 1, 0);
        i32 at[9];
        // Entry 0 is a filler, since the loop below starts at 1. The offsets are then looked up by
        // the semantic constants themselves, so these must stay in step with the order of this
        // table.
        const u8 sems[9] = {0,
                            vfx::SemPosition,
                            vfx::SemAge,
                            vfx::SemLifeDuration,
                            vfx::SemColor,
                            vfx::SemScale,
                            vfx::SemVelocity,
                            vfx::SemAngle,
                            vfx::SemSeed};
        for (int s = 1; s < 9; ++s)
            layout.find_element(sems[s], 0, &at[s]);
        for (size_t i = 0; i < ps.size(); ++i) {
            u8* r = bytes.data() + i * stride;
            const TestParticle& p = ps[i];
            auto put = [&](int s, const void* v, size_t n) {
                if (at[s] >= 0)
                    std::memcpy(r + at[s], v, n);
            };
            put(vfx::SemPosition, &p.pos, 12);
            // The age has to lie in 0 to 1 to fit 16 bits: 1.0 gives 65535.5, cut to 65535, and
            // 0.5 gives 32768.
            const u16 age = u16(p.age * 65535.0f + 0.5f); // rounded, so 0.5 is just past half
            put(vfx::SemAge, &age, 2);
            const u16 life = Mathf::float_to_half(p.life);
            put(vfx::SemLifeDuration, &life, 2);
            put(vfx::SemColor, &p.color, 4);
            const u16 scale[2] = {Mathf::float_to_half(p.scale[0]), Mathf::float_to_half(p.scale[1])};
            put(vfx::SemScale, scale, 4);
            put(vfx::SemVelocity, &p.velocity, 12);
            // The Angle element is four halves wide, and only the first carries the angle.
            const u16 angle[4] = {Mathf::float_to_half(p.angle), 0, 0, 0};
            put(vfx::SemAngle, angle, 8);
            put(vfx::SemSeed, &p.seed, 4);
        }
    }
    vfx::RecordRange range() const
    {
        const u32 stride = layout.stride();
        // Points into bytes, so the range is stale after the next fill(). The end leaves out the
        // extra byte: three records of stride 40 end at 120 while the vector holds 121.
        return vfx::RecordRange{bytes.data(), bytes.data() + size_t(stride) * count, stride, count};
    }
};

class RendererTest : public PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        vfx::register_particle_types(1 << 20);
        for (const char* set : {"vfx", "soft-particle"})
            make_set(set);
        ASSERT_TRUE(rhi::dynamic_data().init(256 * 1024, 1024, 2));
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -5));
        vfx::set_render_camera(&camera);
        vfx::set_material_set("vfx");
        // The context holds pointers to the fixture's own members, so a test can change world
        // between draws without setting this again. Packets pile up in the lists until a test
        // clears them.
        ctx.world = &world;
        ctx.pass = ShortName("default");
        ctx.blended = &blended;
        ctx.opaque = &opaque;
        forget();
    }
    void TearDown() override
    {
        vfx::set_render_camera(nullptr);
        vfx::clear_effect_descriptions();
        rhi::dynamic_data().shutdown();
        MaterialTest::TearDown();
    }

    // The material of the set from the content's programs, and its three presets.
    void make_set(const char* set)
    {
        // A second call for the same set leaves the material and its presets as they are.
        if (viz3::Material::find(ShortName(set)) != nullptr)
            return;
        const std::string dir = TARNEL_SOURCE_DIR "/content/vfx/";
        const bool soft = std::strcmp(set, "soft-particle") == 0;
        // Both sets share the vertex program and differ only in the pixel program. A failed ASSERT
        // leaves just this method, and SetUp() carries on.
        ASSERT_NE(make_material(set, {{"default", dir + "vfx.vs.fx", dir + (soft ? "soft.fs.fx" : "vfx.fs.fx")}},
                                {{"BLEND", "BLEND_ALPHA", {"BLEND_OPAQUE", "BLEND_ALPHA", "BLEND_ADDITIVE"}}}),
                  nullptr);
        const char* const presets[3][2] = {
            {"opaque", "BLEND_OPAQUE"}, {"alpha", "BLEND_ALPHA"}, {"additive", "BLEND_ADDITIVE"}};
        for (const auto& p : presets) {
            viz3::MaterialPresetDesc d = desc(p[0], set);
            // The single pin picks the BLEND variant of the material, so the three presets differ
            // only in its value.
            d.signature.pin.set_count(1);
            d.signature.pin[0].uid = "BLEND";
            d.signature.pin[0].value = p[1];
            viz3::MaterialPreset* preset = register_record(d);
            ASSERT_NE(preset, nullptr) << set << "/" << p[0] << all_lines();
            preset->resolve();
        }
    }

    // A renderer of type T after what its effect does: reset, elements (extra ones first), load.
    template <class T>
    static void prepare(T& r, TestBlock& block, const std::string& description = "", bool angle = false,
                        bool scale = false)
    {
        // Angle and Scale are optional and go in before the renderer registers its own elements.
        // Without them fill() drops the particle's angle or scale.
        if (angle)
            block.layout.element(vfx::SemAngle, 0, vfx::Half, 4);
        if (scale)
            block.layout.element(vfx::SemScale, 0, vfx::Half, 2);
        r.reset();
        r.register_elements(block.layout);
        if (!description.empty()) {
            da::Tree tree;
            ASSERT_TRUE(parse_tc(description, tree).ok) << description;
            // The first child of the root is the "renderer" node of the description. With an empty
            // description load() is not called, and the renderer keeps the state that reset()
            // left.
            r.load(tree.root()->child(0));
        }
        r.activate(block.layout);
    }

    template <class V = vfx::ParticleVertex>
    static const V* vertices_of(const rhi::Packet& p)
    {
        // The cast comes before the addition, so base_vertex counts whole vertices of type V, not
        // bytes: 6 skips one billboard quad. The pointer leads into the shared dynamic memory, so
        // copy the vertices before next_frame() if they are needed later.
        return reinterpret_cast<const V*>(rhi::dynamic_data().vertex_base()) + p.base_vertex;
    }
    static Vector3 at(const vfx::ParticleVertex& v) { return Vector3(v.x, v.y, v.z); }

    cam::Camera camera;
    Matrix4 world;
    Array<rhi::Packet> blended, opaque;
    vfx::RenderContext ctx;
};

} // namespace tarnel::test
