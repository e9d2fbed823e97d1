// The render client: what the stage being shown adds to the pipeline's frame (its constants, its
// forward geometry, its 2D overlay and optionally its own post effect).
//
// Contract: the pipeline's render calls the operations at fixed points of the frame (see
// drp_RenderPipeline.h); every operation has an empty default. The client begins, fills and ends
// the extra packet lists it is given, each with its own viewport; it may ask for at most
// MaxClientLists forward and overlay lists each (more are refused with an error and the client's
// lists of that pass are left out). Slots 8-10 are called only while a post-effect material of
// the caller's is on the post pass. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::viz3 {
class Renderable;
}

namespace tarnel::drp {

class RenderClient {
public:
    static constexpr u32 MaxClientLists = 14;

    virtual ~RenderClient() = default;
    // Once per frame after the pipeline's per-frame constants, before any pass.
    virtual void set_render_constants() {}
    // Extra lists of the shading / forward pass and of the post / 2D / UI pass.
    virtual u32 forward_list_count() { return 0; }
    virtual u32 overlay_list_count() { return 0; }
    // The extra lists, after the pipeline's own list of that pass is closed (count >= 1).
    virtual void render_scene(const rhi::Handle* lists, u32 count) { (void)lists, (void)count; }
    virtual void render_overlay(const rhi::Handle* lists, u32 count) { (void)lists, (void)count; }
    // Into the G-buffer pass's open list, after the collected packets.
    virtual void render_gbuffer(rhi::Handle list, const ShortName& pass) { (void)list, (void)pass; }
    // The clear colour of G-buffer target 0, read and written.
    virtual void gbuffer_clear_color(f32 color[4]) { (void)color; }
    // Under a caller's post material: at the start of the frame, then its parameters.
    virtual void update_post_effect(const Vector2i& size, viz3::Renderable& post) { (void)size, (void)post; }
    virtual void set_post_effect_params(const Vector2i& size, viz3::Renderable& post) { (void)size, (void)post; }
    // Under a caller's post material, instead of the pipeline's texture binding.
    virtual void bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post) { (void)shaded, (void)post; }
};

} // namespace tarnel::drp
