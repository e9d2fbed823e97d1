// The game's full-screen post effect ("vesk.post-effect": colour grading through a look-up
// texture, grain and a screen blur of the quality the player chose).
//
// Contract: one PostEffectState, a member of the application. init_post_effect after the package
// holding "grain" and "lut32-neutral" is loaded; then, once per frame from the render pipeline's
// post-effect hooks, apply_post_effect_quality (assigns the material with the option text of the
// requested quality and rebuilds the pass states, only when the requested quality differs from
// the applied one) and bind_post_effect_textures (binds look-up, grain and scene texture in slot
// order when a texture changed). A quality above 3 is refused with a warning on
// "vesk.RenderPipeline" and the requested quality stays. A texture name that names no texture
// leaves that slot's handle invalid (the cache logs the miss); it is bound so. Whoever rebuilds
// the renderable behind the state's back (the pipeline after a resize) sets applied_quality to
// NotApplied and textures_dirty, so that the next frame builds it again. The state reaches the
// renderable through PostEffectTarget only. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::rhi {
struct SamplerStateDesc;
struct DepthStencilStateDesc;
} // namespace tarnel::rhi
namespace tarnel::viz3 {
class Renderable;
}

namespace tarnel::vesk {

// The calls the post effect makes on its renderable.
class PostEffectTarget {
public:
    virtual ~PostEffectTarget() = default;
    virtual void set_material(const ShortName& material, const char* options) = 0;
    virtual void set_fullscreen_triangle(bool flip_v) = 0;
    virtual void set_depth_stencil_state(const rhi::DepthStencilStateDesc& desc) = 0;
    virtual void set_pass_field(u32 value) = 0;
    virtual void set_sampler_state(const rhi::SamplerStateDesc& desc) = 0;
    virtual void upload_params() = 0;
    virtual void set_textures(u32 count, const rhi::Handle* textures) = 0;
};

// PostEffectTarget over a renderable of the visual world.
class RenderablePostEffect final : public PostEffectTarget {
public:
    explicit RenderablePostEffect(viz3::Renderable& renderable) : _r(renderable) {}
    void set_material(const ShortName& material, const char* options) override;
    void set_fullscreen_triangle(bool flip_v) override;
    void set_depth_stencil_state(const rhi::DepthStencilStateDesc& desc) override;
    void set_pass_field(u32 value) override;
    void set_sampler_state(const rhi::SamplerStateDesc& desc) override;
    void upload_params() override;
    void set_textures(u32 count, const rhi::Handle* textures) override;

private:
    viz3::Renderable& _r;
};

constexpr const char* PostEffectMaterial = "vesk.post-effect";
constexpr const char* PostEffectChannel = "vesk.RenderPipeline";
constexpr const char* GrainTexture = "grain";
constexpr const char* NeutralLutTexture = "lut32-neutral";
constexpr u32 MaxSblurQuality = 3;

struct PostEffectState {
    static constexpr u32 NotApplied = 0xFFFFFFFFu;

    // Option texts of qualities 1, 2, 3 (set by init_post_effect).
    const char* _sblur_opt[MaxSblurQuality] = {nullptr, nullptr, nullptr};
    u32 applied_quality = NotApplied;
    u32 requested_quality = 2;
    rhi::Handle grain = rhi::InvalidHandle;      // slot 1
    rhi::Handle lut = rhi::InvalidHandle;        // slot 0
    rhi::Handle last_input = rhi::InvalidHandle; // slot 2, the scene at the last binding
    bool textures_dirty = true;
};

// Option texts, nothing applied, quality 2, the grain and neutral look-up textures by name.
void init_post_effect(PostEffectState& state);
// The quality (0 no blur .. 3) to apply at the next frame.
void set_sblur_quality(PostEffectState& state, u32 quality);
// The look-up texture of that name (a lighting preset's); rebound at the next frame.
void set_post_effect_lut(PostEffectState& state, const ShortName& texture);
void apply_post_effect_quality(PostEffectState& state, PostEffectTarget& target);
void apply_post_effect_quality(PostEffectState& state, viz3::Renderable& post);
void bind_post_effect_textures(PostEffectState& state, rhi::Handle scene, PostEffectTarget& target);
void bind_post_effect_textures(PostEffectState& state, rhi::Handle scene, viz3::Renderable& post);

// The names as the common services have long offered them.
namespace Common {
using vesk::apply_post_effect_quality;
using vesk::set_sblur_quality;
} // namespace Common

} // namespace tarnel::vesk
