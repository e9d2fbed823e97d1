/*
 * Bridges the render pipeline's callbacks to the static functions of three part classes.
 * ProvideLightPartClasses puts one hook object in each slot; after that the pipeline drives
 * everything, and a hook keeps no state but passes its arguments on. The omni-light and decal
 * hooks take G-buffer targets and a draw pass, while the vanish hook overrides class registration
 * alone.
 */
#include "Engine/Game/parts/g_EntityPart_LightHooks.h"

#include "Engine/Game/g_PartClassRegistry.h"
#include "Engine/Game/parts/g_EntityPart_Decal.h"
#include "Engine/Game/parts/g_EntityPart_OmniLight.h"
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"
#include "Engine/Visualization30/drp_PipelineHooks.h"

namespace tarnel::drp {

namespace {

class OmniLightHook final : public PipelineHook {
public:
    void register_part_class() override
    {
        game::RegisterPartClass(OmniLightClass::instance(), game::DefaultPartClassUpdatePriority());
    }
    void gbuffer_created(const GBufferTargets& targets) override
    {
        // Each setter rebinds the live lights at once, so a light reads the new depth texture
        // before the next lighting pass.
        OmniLight::set_depth_target(targets.depth);
        OmniLight::set_normal_target(targets.normal);
    }
    void render_lighting(rhi::Handle list, const Vector2i& target_size, const Vector2i& viewport,
                         cam::Camera& camera) override
    {
        OmniLight::render(list, target_size, viewport, camera);
    }
};

class DecalHook final : public PipelineHook {
public:
    void register_part_class() override
    {
        game::RegisterPartClass(DecalClass::instance(), game::DefaultPartClassUpdatePriority());
    }
    void gbuffer_created(const GBufferTargets& targets) override { Decal::set_depth_texture(targets.depth); }
    void render_decals(rhi::Handle list, const Vector2i& target_size, const Vector2i& viewport,
                       cam::Camera& camera) override
    {
        Decal::render(list, target_size, viewport, camera);
    }
};

class VanishFXHook final : public PipelineHook {
public:
    void register_part_class() override
    {
        game::RegisterPartClass(VanishFXClass::instance(), game::DefaultPartClassUpdatePriority());
    }
};

} // namespace

void ProvideLightPartClasses()
{
    // The pipeline is given the addresses of these hooks, so they are function statics that
    // outlive this call; a second call reuses the same three objects.
    static OmniLightHook omni;
    static DecalHook decal;
    static VanishFXHook vanish;
    OmniLightDesc::register_types();
    DecalDesc::register_types();
    VanishFXDesc::register_types();
    set_pipeline_hook(PipelineHook::slotOmniLight, &omni);
    set_pipeline_hook(PipelineHook::slotDecal, &decal);
    set_pipeline_hook(PipelineHook::slotVanishFX, &vanish);
}

} // namespace tarnel::drp
