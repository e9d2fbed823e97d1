// The game's application as far as it exists: it registers the engine modules, sets up the render
// pipeline with its shading material and the test lighting, and runs the stage that shows the lit
// test scene through it, so that the executable starts, draws, loops and ends; the game's own
// stages replace it.
#include "_MainPC/SceneStage.h"
#include "_MainPC/Shell.h"

#include "Core/base/CoreObject.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Audio/audio_World3D.h"
#include "Engine/Game/g_EntityPart_LightHooks.h"
#include "Core/app/g_Application.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityPart_RigidBody.h"
#include "Engine/Game/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/g_EntityPart_SimulatedMotion.h"
#include "Engine/Game/g_EntityPart_BreakableMesh.h"
#include "Engine/Game/g_EntityPart_VisualFX.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Engine/Game/g_EntityPart_SpineModel.h"
#include "Engine/Game/g_EntityPart_Projectile.h"
#include "Engine/Game/g_EntityPart_Billboard.h"
#include "Engine/Game/g_EntityPart_Animation.h"
#include "Engine/Game/g_World.h"
#include "Engine/Logic3D/l3d_Module.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_Types.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "Core/script/script_Environment.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Core/da/da_Tree.h"
#include "Vesk/ScoreBoardSteam.h"
#include "Vesk/_steam.h"
#include "Vesk/vesk_FlyCameraConfig.h"
#include "Vesk/vesk_PartClasses.h"
#include "Vesk/vesk_PartDescTypes.h"

#include <memory>

namespace tarnel::embedded {
extern const unsigned char game_package[];
extern const unsigned int game_package_size;
} // namespace tarnel::embedded

namespace tarnel::vesk {

class App final : public app::Application {
public:
    static app::Application* create() { return new App(); }

    void register_modules() override
    {
        // The render pipeline draws with the reversed-depth projection: depth clears to 0 and
        // nearer means greater.
        rhi::set_default_depth_func(4);
        rhi::set_default_depth_clear_value(0.0f);
        // Enums and reflected types before any description takes its defaults.
        rhi::register_enums();
        viz3::register_shading_enums();
        viz3::register_types();
        // The game's part descriptions before its other reflected types, so that they keep the
        // names they share with later ones.
        register_part_desc_types();
        register_fly_camera_config_types();
        core::core().register_module(&input::system());
        core::core().register_module(&rhi::Module::instance());
        core::core().register_module(&r2d::Render2D::instance());
        core::core().register_module(&viz3::VisualWorld3D::instance());
        core::core().register_module(&audio::System::instance());
        core::core().register_module(&audio::World3D::instance());
        phys::world()->set_priority(1000);
        core::core().register_module(phys::world());
        core::core().register_module(&l3d::Module::instance());
        core::core().register_module(&ani2::AnimationModule::instance());
        // The game world follows every module above; the part classes its start registers are
        // provided before it.
        game::ProvideFrameworkPartClasses();
        game::ProvidePhysicalPartClasses();
        game::ProvideMeshPartClasses();
        game::ProvideEffectPartClasses();
        game::ProvideSpineModelPartClass();
        game::ProvideColliderAndProjectilePartClasses();
        game::ProvideBillboardPartClasses();
        game::ProvideAnimationPartClasses();
        drp::ProvideLightPartClasses();
        game::ProvideKeyframedMotionPartClass();
        game::ProvideSimulatedMotionPartClass();
        game::ProvideBreakableMeshPartClass();
        game::World::instance().set_package_image(embedded::game_package, embedded::game_package_size);
        core::core().register_module(&game::World::instance());
        core::core().register_module(&ui::GameUI::instance());
        core::core().register_module(&ScoreBoard::instance());
        core::core().register_module(&TrophySet::instance());
        // The store platform starts once every module is registered.
        const da::Tree* config = app::shell().config;
        const da::Node* root = config != nullptr && !config->is_empty() ? config->root() : nullptr;
        const da::Node* app_config = root != nullptr ? root->find_child("config") : nullptr;
        steam::configure(app_config != nullptr ? app_config->find_child("store") : nullptr, app_dir());
        steam::init();
    }
    void init_game() override
    {
        // Billboard particles fade against the scene's depth; effects run as particle systems of
        // the class "effect", whose sub-classes are the files under config/ps.
        vfx::set_material_set("soft-particle");
        // The configuration beside the executable: motions, effects, particle systems, then the
        // entity prototypes that name them.
        CharBuffer<1024> pattern;
        // The game's part classes join the engine's before the prototypes that name them load.
        ProvideGamePartClasses();
        game::KeyframedMotionPartClass::add_motion_descs_thunk(pattern.format("%s/config/motion/*.tc", app_dir()));
        vfx::register_effects_from_config(pattern.format("%s/config/fx/*.effect", app_dir()));
        ps::EffectSystem::register_class(pattern.format("%s/config/ps/*.ps", app_dir()));
        game::LoadEntityConfig(pattern.format("%s/config/entity/*.tc", app_dir()));
        // The console's commands run as script: the game owns the script environment.
        ScriptEnv::instance().initialize(nullptr);
        // Effects update after the other parts of the default priority.
        SetPartClassUpdatePriority(ShortName("VisualFX"), game::DefaultPartClassUpdatePriority() - 100);
        // The packages beside the executable: the game world has loaded its own ("Game"); the
        // common materials and the pipeline's come from the executable's folder.
        rc::cache().add_search_root(app_dir());
        viz3::VisualWorld3D::instance().load_common_materials();
        _pipeline = std::make_unique<drp::RenderPipeline>();
        _pipeline->init();
        _pipeline->set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
        // Until the parameter database exists the lighting is one reflected block of its own.
        drp::Lighting lighting;
        lighting.set_defaults();
        CharBuffer<1024> path;
        path.format("%s/config/lighting/test.tc", app_dir());
        if (!lighting.load_from_file(path.c_str()))
            log::error("Application", "lighting \"%s\" did not load, the defaults stay\n", path.c_str());
        _pipeline->set_lighting(lighting);
        _pipeline->set_shadows_quality(3);
        _pipeline->set_ssao_quality(2);
        _scene = std::make_unique<SceneStage>(_pipeline.get());
        add_stage(_scene.get(), 1);
        switch_to(1);
    }
    void uninit_game() override
    {
        // The stages are torn down; the pipeline's targets go back while the render interface runs.
        _pipeline.reset();
        ScriptEnv::instance().uninitialize();
    }
    void resize(i32 width, i32 height) override
    {
        if (width <= 0 || height <= 0)
            return;
        app::Application::resize(width, height);
        // The swap chain follows the window at the next present.
        rhi::request_swapchain_resize(u32(width), u32(height), 0);
        if (_scene != nullptr)
            _scene->resize();
    }

private:
    std::unique_ptr<drp::RenderPipeline> _pipeline;
    std::unique_ptr<SceneStage> _scene;
};

} // namespace tarnel::vesk

namespace tarnel::app {

const AppDefinition& app_definition()
{
    static const AppDefinition definition{0, vesk::App::create, "Vesk-app.tc,Vesk-app.tcb", 0};
    return definition;
}

} // namespace tarnel::app
