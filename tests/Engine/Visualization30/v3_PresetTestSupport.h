// Shared by the preset and material-set tests: materials on source programs with Shared
// properties and samplers, descriptions made in code and preset records from our writer.
#pragma once
#include "v3_MaterialTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"

namespace tarnel::test {

// Vertex program: a Shared float4 "Both" in slot 0 that the fragment program also has, and a
// Shared "VOnly" that only this stage has.
inline const char kPresetVs[] =
    "[shared] property float4 Both = float4(0, 0, 0, 0);\n"
    "[shared] property float4 VOnly = float4(0.5, 0.5, 0.5, 0.5);\n"
    "vertex_in { float2 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0) + (Both + VOnly) * 0.0; o.uv = i.uv; "
    "return o; }\n";

// Fragment program: Shared Tint, Gloss, Other (float4, float, float4), Both, a Unique Mine and
// two samplers; blended when BLEND is defined to 1.
inline std::string preset_fs(bool blended)
{
    return std::string(blended ? "blending_preset = alpha;\n" : "") +
           "[shared] property float4 Both = float4(0, 0, 0, 0);\n"
           "[shared] property float4 Tint = float4(0.1, 0.2, 0.3, 0.4);\n"
           "[shared] property float Gloss = 0.5;\n"
           "[shared] property float4 Other = float4(0.75, 0.75, 0.75, 0.75);\n"
           "[unique] property float4 Mine = float4(0, 0, 0, 1);\n"
           "sampler2D diffuse;\n"
           "sampler2D detail;\n"
           "fragment_in { float2 uv : TEXCOORD0; };\n"
           "fragment_out { float4 color : SV_TARGET; };\n"
           "fragment_out main(fragment_in i) { fragment_out o; o.color = tex2D(diffuse, i.uv) * tex2D(detail, i.uv) "
           "* Tint * Gloss + Other + Both + Mine; return o; }\n";
}

class PresetTest : public MaterialTest {
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        rhi::register_render_stats();
        rhi::register_enums();
    }
    // The const buffers of the pool and the per-draw blocks of packets.
    static u32 const_buffers()
    {
        return rhi::render_stat_value(rhi::statConstBufferCount) + rhi::draw_const_buffer_count();
    }

    // A material of the given passes (true: blended) on the preset programs.
    viz3::Material* preset_material(const char* name, const std::vector<bool>& blended,
                                    const std::vector<PinSpec>& pins = {})
    {
        const std::string vs = source(std::string(name) + ".vs", kPresetVs);
        std::vector<PassSpec> passes;
        for (size_t i = 0; i < blended.size(); ++i) {
            const std::string fs = source(std::string(name) + std::to_string(i) + ".fs", preset_fs(blended[i]));
            passes.push_back({pass_names[i], vs, fs});
        }
        return make_material(name, passes, pins);
    }

    // A description with properties given as (uid, value) pairs.
    static viz3::MaterialPresetDesc desc(const char* uid, const char* material,
                                         const std::vector<std::pair<const char*, const char*>>& props = {},
                                         const char* base = "")
    {
        viz3::MaterialPresetDesc d;
        d.set_defaults();
        d.uid = uid;
        d.material_uid = material;
        d.base_uid = base;
        d.property.set_count(u32(props.size()));
        for (u32 i = 0; i < props.size(); ++i) {
            d.property[i].uid = props[i].first;
            d.property[i].value.assign(props[i].second);
        }
        return d;
    }

    // The preset record the writer makes of a description.
    static std::vector<u8> record_of(const viz3::MaterialPresetDesc& d)
    {
        io::MemOutputStream out;
        const viz3::Material* m = viz3::Material::find(d.material_uid);
        EXPECT_TRUE(m != nullptr && viz3::write_preset_record(d, m->definition(), &out));
        return std::vector<u8>(out.data(), out.data() + out.size());
    }

    // Registers the description's record; the registered preset or null.
    static viz3::MaterialPreset* register_record(const viz3::MaterialPresetDesc& d)
    {
        const std::vector<u8> r = record_of(d);
        io::MemInputStream in(r.data(), u32(r.size()));
        return viz3::MaterialSet::add_preset(&in);
    }

    static bool logged(const std::string& text)
    {
        for (const LogLine& l : lines())
            if (l.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    static constexpr const char* pass_names[4] = {"p0", "p1", "p2", "p3"};
};

} // namespace tarnel::test
