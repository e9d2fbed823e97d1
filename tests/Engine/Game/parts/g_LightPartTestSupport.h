// Shared by the light-part tests: the null render device with the omni-light and decal materials
// made in code, the texture "stone_white" in a package, and every parameter and packet the parts
// hand to the render interface, kept in order.
#pragma once
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Game/parts/g_EntityPart_Decal.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Game/parts/g_EntityPart_OmniLight.h"
#include "Engine/Visualization30/v3_MaterialTestSupport.h"
#include "Engine/Game/g_PartTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include <functional>
#include <string>
#include <vector>

namespace tarnel::test {

// One call of the parts' draw operations: kind 'u' Unique, 's' Shared, 'g' Global, 'p' packets.
struct DrawCall {
    char kind;
    const viz3::Renderable* renderable;
    std::string name;
    std::vector<f32> values;
    u32 packets = 0;
};

inline std::vector<DrawCall>& draw_calls()
{
    static std::vector<DrawCall> calls;
    return calls;
}

inline const drp::PartDrawOps& recording_draw_ops()
{
    static const drp::PartDrawOps ops = {
        [](viz3::Renderable& r, const char* name, const f32* v, u32 n) {
            draw_calls().push_back({'u', &r, name, std::vector<f32>(v, v + n)});
        },
        [](viz3::Renderable& r, const char* name, const f32* v, u32 n) {
            draw_calls().push_back({'s', &r, name, std::vector<f32>(v, v + n)});
        },
        [](const char* name, const f32* v, u32 n) {
            draw_calls().push_back({'g', nullptr, name, std::vector<f32>(v, v + n)});
        },
        [](rhi::Handle, const rhi::Packet* first, u32 count) {
            draw_calls().push_back({'p', nullptr, "", {}, first != nullptr ? count : 0});
        },
    };
    return ops;
}

// The calls of one kind and name, in order.
inline std::vector<DrawCall> calls_named(char kind, const std::string& name)
{
    std::vector<DrawCall> out;
    for (const DrawCall& c : draw_calls())
        if (c.kind == kind && c.name == name)
            out.push_back(c);
    return out;
}

class LightPartTest : public PartTest {
protected:
    void SetUp() override
    {
        PartTest::SetUp();
        // Whatever another program part left bound, the lights start without G-buffer targets.
        drp::OmniLight::set_depth_target(rhi::InvalidHandle);
        drp::OmniLight::set_normal_target(rhi::InvalidHandle);
        drp::Decal::set_depth_texture(rhi::InvalidHandle);
        rhi::dx11::set_device(&device);
        rhi::register_shader_set_class();
        rhi::register_texture3_class();
        const std::string vs = dir / "part.vs.fx", fs = dir / "part.fs.fx";
        write_bytes(vs, "vertex_in { float3 pos : POSITION; };\n"
                        "vertex_out { float4 pos : SV_POSITION; };\n"
                        "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 1.0); return o; }\n");
        write_bytes(fs, "fragment_out { float4 color : SV_TARGET; };\n"
                        "fragment_out main() { fragment_out o; o.color = float4(1, 1, 1, 1); return o; }\n");
        make_material("rp.omni-light", {{"main", vs, fs}}, {});
        make_material("DRP-decal", {{"main", vs, fs}},
                      {{"BLENDING", "BLENDING_ALPHA", {"BLENDING_ALPHA", "BLENDING_SUBTRACTIVE"}}});
        drp::OmniLightDesc::register_types();
        drp::DecalDesc::register_types();
        drp::set_part_draw_ops(&recording_draw_ops());
        draw_calls().clear();
    }
    void TearDown() override
    {
        // The parts a test made and left alive go, so that the next test's passes do not meet them.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)();
        made.clear();
        // The G-buffer targets are the lights' shared state: the next test starts without them.
        drp::OmniLight::set_depth_target(rhi::InvalidHandle);
        drp::OmniLight::set_normal_target(rhi::InvalidHandle);
        drp::Decal::set_depth_texture(rhi::InvalidHandle);
        drp::set_part_draw_ops(nullptr);
        viz3::Renderable::release_shared_geometry();
        rc::cache().unload_all_packages();
        rhi::unregister_texture3_class();
        rhi::unregister_shader_set_class();
        rhi::dx11::release_pipeline_states();
        rhi::dx11::set_device(nullptr);
        PartTest::TearDown();
    }
    // "stone_white" (4 x 4) in a package of the cache.
    void load_stone_white()
    {
        rc::PackageWriter w;
        const std::string payload = plain_texture_payload(4, 4, 0xFF);
        w.add_record("Texture3", "stone_white", rhi::Texture3Version, payload.data(), u32(payload.size()));
        io::MemOutputStream out;
        w.write(&out);
        package = stream_text(out);
        io::MemInputStream in(package.data(), u32(package.size()));
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "stone"));
    }
    // A part of the class from a desc node, hung on node.
    template <class Class>
    game::Handle create(Class& part_class, const std::string& text, const char* block, viz3::Node3D* node)
    {
        const i32 uid = part_class.add_desc(parse(text, block));
        EXPECT_GE(uid, 0) << text;
        last_uid = uid;
        game::Handle h = game::InvalidHandle;
        part_class.create_part(&h, game::InvalidHandle, u32(uid), node, nullptr);
        made.push_back([&part_class, h] {
            if (Class::Pool::is_valid(h))
                part_class.destroy_part(h, nullptr);
            part_class.collect_zombies();
        });
        return h;
    }
    // The textures of a renderable's packet set.
    static std::vector<rhi::Handle> textures_of(viz3::Renderable& r)
    {
        const rhi::TextureSet* set = rhi::texture_set(r.packet().texture_set);
        return set ? std::vector<rhi::Handle>(set->texture, set->texture + set->count) : std::vector<rhi::Handle>{};
    }

    d3d::NullDevice device;
    std::vector<std::function<void()>> made;
    // The desc UID of the part create made last (the class keeps every desc of the run).
    i32 last_uid = -1;
    TempDir dir;
    std::string package;
};

} // namespace tarnel::test
