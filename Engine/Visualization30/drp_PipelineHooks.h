// Hooks of the deferred render pipeline: how the parts that draw inside its passes (the omni
// lights, the decals, the vanish effects) and the particle renderers hear from it without the
// pipeline depending on them.
//
// Contract: a hook is an object of the code that owns the parts; it is installed in one of four
// fixed slots, and the pipeline calls the installed hooks in slot order (omni light, decal,
// vanish effect, particles), so registration and hand-over keep that order whoever installs
// first. Installing over an occupied slot replaces the hook there; null empties the slot. Every
// operation has an empty default, so a hook overrides only what its parts need:
// - register_part_class: once from RenderPipeline::init, right after "DRP.tp2" is loaded; a
//   light part registers its class with the game world here (game::RegisterPartClass at
//   game::DefaultPartClassUpdatePriority()).
// - gbuffer_created: each time the G-buffer is (re)created, with the new targets; the decals
//   take the depth target, the omni lights the depth and normal targets, the particle code
//   records the depth target under the name "Depth" in its named-texture table. The handles stay
//   valid until the next call.
// - render_decals / render_lighting: the frame's "decals" pass (into G-buffer target 0) and
//   "lighting" pass (into G-buffer target 3) with the open packet list, the target size, the
//   frame viewport's width and height, and the camera.
// Hooks are not owned: whoever installs one removes it before destroying it. Main thread only.
#pragma once
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::drp {

// The G-buffer as the pipeline hands it over.
struct GBufferTargets {
    rhi::Handle albedo = rhi::InvalidHandle; // target 0: albedo; the decal pass draws into it
    rhi::Handle normal = rhi::InvalidHandle; // target 1: view-space normal
    rhi::Handle depth = rhi::InvalidHandle;  // target 2: linear depth, the "Depth" every consumer reads
    rhi::Handle light = rhi::InvalidHandle;  // target 3: the lighting pass's sum
    rhi::Handle depth_stencil = rhi::InvalidHandle;
    Vector2i size;
};

class PipelineHook {
public:
    enum Slot : u32 { slotOmniLight, slotDecal, slotVanishFX, slotParticles, SlotCount };

    virtual ~PipelineHook() = default;
    virtual void register_part_class() {}
    virtual void gbuffer_created(const GBufferTargets& targets) { (void)targets; }
    virtual void render_decals(rhi::Handle list, const Vector2i& target_size, const Vector2i& viewport,
                               cam::Camera& camera)
    {
        (void)list, (void)target_size, (void)viewport, (void)camera;
    }
    virtual void render_lighting(rhi::Handle list, const Vector2i& target_size, const Vector2i& viewport,
                                 cam::Camera& camera)
    {
        (void)list, (void)target_size, (void)viewport, (void)camera;
    }
};

// Installs hook in its slot (null empties it); answers the hook that was there.
PipelineHook* set_pipeline_hook(PipelineHook::Slot slot, PipelineHook* hook);
PipelineHook* pipeline_hook(PipelineHook::Slot slot);

} // namespace tarnel::drp
