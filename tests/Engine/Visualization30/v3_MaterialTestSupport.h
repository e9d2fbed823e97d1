// Shared by the material tests: a render-interface test on the null device with a temporary
// folder of shader sources, materials made in code and the messages of a list as text.
#pragma once
#include "Core/mem/MessageList.h"
#include "Core/io_TestSupport.h"
#include "Driver/RHI-Common/RhiTestSupport.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {

// A vertex program of the quad geometry: position and texcoord, two floats each.
inline const char kMaterialQuadVs[] =
    "vertex_in { float2 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0); o.uv = i.uv; return o; }\n";

// A pin of a material made in code: its uid, default and value defines.
struct PinSpec {
    const char* uid;
    const char* def_value;
    std::vector<const char*> values;
};

// A pass of a material made in code: uid and the two program sources.
struct PassSpec {
    const char* uid;
    std::string vprog;
    std::string fprog;
    bool wireframe = false;
};

// Makes a material of that name with those passes and pins; added to the table when add is set.
inline viz3::Material* make_material(const char* name, const std::vector<PassSpec>& passes,
                                     const std::vector<PinSpec>& pins, bool add = true)
{
    viz3::Material* m = viz3::Material::create();
    if (m == nullptr)
        return nullptr;
    viz3::MaterialDef& d = m->definition();
    d.uid = name;
    d.pass.set_count(u32(passes.size()));
    for (u32 i = 0; i < passes.size(); ++i) {
        d.pass[i].uid = passes[i].uid;
        d.pass[i].vprog_src.assign(passes[i].vprog.c_str());
        d.pass[i].fprog_src.assign(passes[i].fprog.c_str());
        d.pass[i].options.wireframe = passes[i].wireframe;
    }
    d.pin.set_count(u32(pins.size()));
    for (u32 i = 0; i < pins.size(); ++i) {
        d.pin[i].uid = pins[i].uid;
        d.pin[i].def_value = pins[i].def_value;
        d.pin[i].value.set_count(u32(pins[i].values.size()));
        for (u32 j = 0; j < pins[i].values.size(); ++j)
            d.pin[i].value[j].define = pins[i].values[j];
    }
    if (add)
        viz3::Material::add(m);
    return m;
}

// The signature of the given define texts.
inline std::vector<u32> signature_of(const std::vector<const char*>& defines)
{
    std::vector<u32> s;
    for (const char* d : defines)
        s.push_back(ShortName(d).id());
    return s;
}

inline std::string message_text(const core::MessageList& list)
{
    std::string s;
    for (u32 i = 0; i < list.count(); ++i)
        s += list.entry(i).text ? list.entry(i).text : "";
    return s;
}

// The floats of a const buffer's shadow copy from register reg on.
inline std::vector<f32> buffer_floats(rhi::Handle cb, u32 reg, u32 registers)
{
    const rhi::ConstBufferDX11* b = rhi::const_buffer(cb);
    if (b == nullptr || b->_value == nullptr || reg + registers > b->reg_cnt)
        return {};
    std::vector<f32> out(registers * 4);
    std::memcpy(out.data(), b->_value + reg * 16, registers * 16);
    return out;
}

// The null device with a folder for shader sources; the shader-set class is registered.
class MaterialTest : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        rhi::register_shader_set_class();
        forget();
    }
    void TearDown() override
    {
        viz3::Material::_messages = nullptr;
        // The next test finds none of this one's presets and materials, whose variants and
        // buffers were made on this test's device.
        viz3::MaterialSet::destroy_registered();
        rhi::unregister_shader_set_class();
        RhiTest::TearDown();
    }
    static std::string all_lines()
    {
        std::string s;
        for (const LogLine& l : lines())
            s += l.text;
        return s;
    }
    // Writes a shader source into the folder and answers its path.
    std::string source(const std::string& file, const std::string& text)
    {
        const std::string path = dir / file;
        write_bytes(path, text);
        return path;
    }

    TempDir dir;
};

} // namespace tarnel::test
