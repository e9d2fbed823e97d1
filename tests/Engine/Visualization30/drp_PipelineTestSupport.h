// Shared by the render pipeline tests: a recording null device that can refuse one texture
// format, the pipeline's materials made in code, its textures in a package of the cache, a
// main window of a chosen size and every shader constant the pipeline sets, kept by name.
#pragma once
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "v3_MaterialTestSupport.h"
#include "v3_SceneTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

// A null device that refuses textures of one device format, or any texture of a given size.
class RefusingDevice final : public d3d::NullDevice {
public:
    d3d::Result create_texture2d(const d3d::Texture2DDesc& desc, const d3d::SubresourceData* initial,
                                 d3d::Texture2D** out) override
    {
        if ((refuse_format != d3d::Format::Unknown && desc.format == refuse_format) ||
            (refuse_width != 0 && desc.width == refuse_width && desc.height == refuse_height)) {
            *out = nullptr;
            return d3d::ErrOutOfMemory;
        }
        return NullDevice::create_texture2d(desc, initial, out);
    }
    d3d::Format refuse_format = d3d::Format::Unknown;
    u32 refuse_width = 0;
    u32 refuse_height = 0;
};

// What the pipeline set: "<pass>/<name>" for pass parameters, "global/<name>" for globals.
struct PipelineParams {
    std::map<std::string, std::vector<f32>> values;
    std::vector<std::string> order;

    static PipelineParams& current()
    {
        static PipelineParams p;
        return p;
    }
    static void record(viz3::Renderable* pass, const char* name, const f32* v, u32 count)
    {
        const std::string key = std::string(pass != nullptr ? pass->name() : "global") + "/" + name;
        current().values[key].assign(v, v + count);
        current().order.push_back(key);
    }
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::vector<f32> get(const std::string& key) const
    {
        auto it = values.find(key);
        return it != values.end() ? it->second : std::vector<f32>{};
    }
    void clear()
    {
        values.clear();
        order.clear();
    }
};

inline const char kPipelineFs[] = "fragment_in { float2 uv : TEXCOORD0; };\n"
                                  "fragment_out { float4 color : SV_TARGET; };\n"
                                  "fragment_out main(fragment_in i) { fragment_out o; o.color = float4(i.uv, 0, 1); "
                                  "return o; }\n";

// The pipeline's five materials (but those left out), one pass each, from the given program
// sources; the shading material has the pin FOG.
inline void make_pipeline_materials(const std::string& vs, const std::string& fs,
                                    const std::vector<std::string>& leave_out = {})
{
    auto wanted = [&](const char* n) {
        for (const std::string& l : leave_out)
            if (l == n)
                return false;
        return true;
    };
    if (wanted("DRP-shading"))
        make_material("DRP-shading", {{"shade", vs, fs}}, {{"FOG", "FOG_NONE", {"FOG_NONE", "FOG_SQUARE"}}});
    for (const char* n : {"rp.ssao", "rp.blur5", "rp.blur", "rp.post-effect"})
        if (wanted(n))
            make_material(n, {{"main", vs, fs}}, {});
}

// "noise" (64 wide), "null" (1 x 1), "drp'def-irradiance" (256 wide) and "irr.small" (16) in a
// package of the cache; bytes keeps the package image.
inline bool load_pipeline_textures(std::string* bytes)
{
    rc::PackageWriter w;
    const struct {
        const char* name;
        u32 w, h;
    } textures[] = {{"noise", 64, 64}, {"null", 1, 1}, {"drp'def-irradiance", 256, 256}, {"irr.small", 16, 16}};
    for (const auto& t : textures) {
        const std::string payload = plain_texture_payload(t.w, t.h);
        w.add_record("Texture3", t.name, rhi::Texture3Version, payload.data(), u32(payload.size()));
    }
    io::MemOutputStream out;
    w.write(&out);
    *bytes = stream_text(out);
    io::MemInputStream in(bytes->data(), u32(bytes->size()));
    return rc::cache().load_package_from_stream(&in, "pipeline-textures");
}

// A pipeline with the default lighting (written into lighting) and neither shadows nor SSAO.
inline std::unique_ptr<drp::RenderPipeline> make_plain_pipeline(drp::Lighting& lighting)
{
    auto pipeline = std::make_unique<drp::RenderPipeline>();
    pipeline->init();
    lighting.set_defaults();
    pipeline->set_lighting(lighting);
    pipeline->set_shadows_quality(0);
    pipeline->set_ssao_quality(0);
    return pipeline;
}

class PipelineTest : public MaterialTest {
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        rhi::register_render_stats();
        rhi::register_texture3_class();
        rhi::dx11::set_device(&rdev);
        window = std::make_unique<SceneWindow>(1280, 720);
        drp::RenderPipeline::set_param_setter(&PipelineParams::record);
        PipelineParams::current().clear();
        vs = source("p.vs.fx", kMaterialQuadVs);
        fs = source("p.fs.fx", kPipelineFs);
    }
    void TearDown() override
    {
        pipeline.reset();
        drp::RenderPipeline::set_param_setter(nullptr);
        viz3::Renderable::release_shared_geometry();
        rc::cache().unload_all_packages();
        rhi::unregister_texture3_class();
        window.reset();
        MaterialTest::TearDown();
    }

    void make_materials(const std::vector<std::string>& leave_out = {}) { make_pipeline_materials(vs, fs, leave_out); }
    void load_textures() { ASSERT_TRUE(load_pipeline_textures(&package_bytes)); }
    static rhi::Handle texture_named(const char* name)
    {
        const rhi::Texture3* t = rhi::Texture_ref::by_name(name).resolve();
        return t != nullptr ? t->handle() : rhi::InvalidHandle;
    }
    // A pipeline after init on the full set of materials and textures, its targets built.
    drp::RenderPipeline& started()
    {
        make_materials();
        load_textures();
        pipeline = std::make_unique<drp::RenderPipeline>();
        pipeline->init();
        pipeline->rebuild_targets();
        return *pipeline;
    }
    static PipelineParams& params() { return PipelineParams::current(); }
    using Size = std::pair<i32, i32>;
    static Size size_of(const Vector2i& v) { return {v.x, v.y}; }
    static Size size_of(rhi::Handle h) { return size_of(rhi::texture_size(h)); }
    static u32 format_of(rhi::Handle h)
    {
        const rhi::TextureDX11* t = rhi::texture(h);
        return t != nullptr ? t->format : 0;
    }
    // The textures of a pass's first packet's set.
    static std::vector<rhi::Handle> textures_of(viz3::Renderable& pass)
    {
        const rhi::TextureSet* set = rhi::texture_set(pass.packet().texture_set);
        if (set == nullptr)
            return {};
        return std::vector<rhi::Handle>(set->texture, set->texture + set->count);
    }

    RefusingDevice rdev;
    std::unique_ptr<SceneWindow> window;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    std::string vs, fs;
    std::string package_bytes;
};

} // namespace tarnel::test
