// The post effect's quality, textures and pass states.
#include "Vesk/app/vesk_PostEffect.h"

#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Visualization30/v3_Renderable.h"

namespace tarnel::vesk {

namespace {

// Keeps a small record of wanted and applied settings and brings a renderable in line with it. The
// setters only note a request; the apply and bind functions compare it with what was last done and
// return early when nothing differs. Apply has to run before bind, because assigning a material
// marks the textures dirty and the bind that follows hands them over again. Both work on an
// abstract target, and their overloads for a renderable wrap it in a short-lived adapter.
constexpr const char* pe_SblurOptions[MaxSblurQuality] = {
    "SBLURQUALITY=SBLURQUALITY_LOW",
    "SBLURQUALITY=SBLURQUALITY_MEDIUM",
    "SBLURQUALITY=SBLURQUALITY_HIGH",
};

// The GPU texture of the named texture resource, or the invalid handle.
rhi::Handle pe_texture_by_name(const char* name)
{
    const rhi::Texture3* t = rhi::Texture_ref::by_name(name).resolve();
    return t != nullptr ? t->handle() : rhi::InvalidHandle;
}

// All six values are plain u32 codes, so swapped arguments still compile: the order is address u,
// v, w, then min, mag and mip filter.
void pe_set_slot(rhi::SamplerStateDesc::Slot& s, u32 u, u32 v, u32 w, u32 min, u32 mag, u32 mip)
{
    s.address_u = u;
    s.address_v = v;
    s.address_w = w;
    s.min_filter = min;
    s.mag_filter = mag;
    s.mip_filter = mip;
}

} // namespace

// ---- Renderable target

void RenderablePostEffect::set_material(const ShortName& material, const char* options)
{
    _r.set_material(material, options);
}
void RenderablePostEffect::set_fullscreen_triangle(bool flip_v)
{
    _r.set_fullscreen_triangle(flip_v);
}
void RenderablePostEffect::set_depth_stencil_state(const rhi::DepthStencilStateDesc& desc)
{
    _r.set_depth_stencil_state(desc);
}
void RenderablePostEffect::set_pass_field(u32 value)
{
    _r.set_pass_field(value);
}
void RenderablePostEffect::set_sampler_state(const rhi::SamplerStateDesc& desc)
{
    _r.set_sampler_state(desc);
}
void RenderablePostEffect::upload_params()
{
    _r.upload_params();
}
void RenderablePostEffect::set_textures(u32 count, const rhi::Handle* textures)
{
    _r.set_textures(count, textures);
}

// ---- State

void init_post_effect(PostEffectState& state)
{
    // Entry i belongs to quality i + 1. The entries point at string literals, so the state owns
    // nothing and needs no clean-up.
    for (u32 i = 0; i < MaxSblurQuality; ++i)
        state._sblur_opt[i] = pe_SblurOptions[i];
    // NotApplied is a value set_sblur_quality refuses, so the first apply sees a difference and
    // builds the passes.
    state.applied_quality = PostEffectState::NotApplied;
    state.requested_quality = 2;
    state.grain = pe_texture_by_name(GrainTexture);
    state.lut = pe_texture_by_name(NeutralLutTexture);
    state.textures_dirty = true;
}

void set_sblur_quality(PostEffectState& state, u32 quality)
{
    // Quality 0 is valid though it has no option text. The parameter is unsigned, so a negative
    // number passed in arrives as a huge one and is refused too.
    if (quality > MaxSblurQuality) {
        log::warning(PostEffectChannel, "sblur-quality %u is out of range (0..%u), keeping %u\n", quality,
                     MaxSblurQuality, state.requested_quality);
        return;
    }
    state.requested_quality = quality;
}

void set_post_effect_lut(PostEffectState& state, const ShortName& texture)
{
    // The old handle is replaced even when the name finds nothing, and naming the same texture
    // again costs one extra bind.
    state.lut = pe_texture_by_name(texture.c_str());
    state.textures_dirty = true;
}

void apply_post_effect_quality(PostEffectState& state, PostEffectTarget& target)
{
    const u32 quality = state.requested_quality;
    // Only the latest request counts: going from 2 to 3 and back to 2 between two frames rebuilds
    // nothing.
    if (quality == state.applied_quality)
        return;
    log::note(PostEffectChannel, "applying sblur-quality %u\n", quality);
    // A state whose options were never set (or a quality set around set_sblur_quality) falls back
    // to the material without options rather than reading past the table.
    const char* options = quality >= 1 && quality <= MaxSblurQuality ? state._sblur_opt[quality - 1] : nullptr;
    // Quality 2 passes entry 1, the medium text; quality 0 passes null.
    target.set_material(PostEffectMaterial, options);

    target.set_fullscreen_triangle(false);
    rhi::DepthStencilStateDesc depth;
    depth.init();
    // The triangle covers the whole screen, so it is neither rejected by the scene's depth nor
    // allowed to overwrite it.
    depth.depth_test = 0;
    depth.depth_write = 0;
    target.set_depth_stencil_state(depth);
    target.set_pass_field(0);
    rhi::SamplerStateDesc sampler;
    sampler.init();
    // The three slots must stay in the order of the array in bind_post_effect_textures: look-up,
    // grain, scene.
    sampler.count = 3;
    // Wrap 0, clamp 1; point 0, linear 1; mip: none (point) 0, linear 2.
    pe_set_slot(sampler.slot[0], 1, 1, 0, 1, 1, 0); // look-up texture
    // Grain wraps, so it can repeat across the screen; the other two clamp, so filtering at an
    // edge does not pull in texels from the opposite side.
    pe_set_slot(sampler.slot[1], 0, 0, 0, 1, 1, 2); // grain
    pe_set_slot(sampler.slot[2], 1, 1, 0, 1, 1, 0); // scene
    target.set_sampler_state(sampler);
    target.upload_params();
    state.applied_quality = quality;
    // The new material's packets hold no textures yet.
    state.textures_dirty = true;
}

void apply_post_effect_quality(PostEffectState& state, viz3::Renderable& post)
{
    RenderablePostEffect target(post);
    apply_post_effect_quality(state, target);
}

void bind_post_effect_textures(PostEffectState& state, rhi::Handle scene, PostEffectTarget& target)
{
    // Only the scene is compared here. Code that changes the look-up or grain handle must set
    // textures_dirty, or the old texture stays bound.
    if (!state.textures_dirty && scene == state.last_input)
        return;
    const rhi::Handle textures[3] = {state.lut, state.grain, scene};
    target.set_textures(3, textures);
    state.last_input = scene;
    state.textures_dirty = false;
}

void bind_post_effect_textures(PostEffectState& state, rhi::Handle scene, viz3::Renderable& post)
{
    RenderablePostEffect target(post);
    bind_post_effect_textures(state, scene, target);
}

} // namespace tarnel::vesk
