// The game's application as far as it exists: it registers the input system, the render
// interface and the audio system and runs one stage that clears the frame and presents it, so that the executable
// starts, draws, loops and ends; the game's own stages replace it.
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
#include "Engine/Game/g_Application.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityPart_RigidBody.h"
#include "Engine/Game/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/g_EntityPart_VisualFX.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Engine/Game/g_EntityPart_SpineModel.h"
#include "Engine/Game/g_World.h"
#include "Engine/Logic3D/l3d_Module.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_Types.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::embedded {
extern const unsigned char game_package[];
extern const unsigned int game_package_size;
} // namespace tarnel::embedded

namespace tarnel::vesk {

class StartStage final : public app::Stage {
public:
    // One scene of one list on the back buffer: the list's start clears it; then the frame ends.
    void draw() override
    {
        rhi::PacketListDesc desc;
        const f32 clear[4] = {0.05f, 0.07f, 0.12f, 1.0f};
        for (u32 i = 0; i < 4; ++i)
            desc.targets[0].clear_color[i] = clear[i];
        desc.name = "start";
        rhi::Handle scene = rhi::InvalidHandle, list = rhi::InvalidHandle;
        if (rhi::create_render_scene(&scene, desc, 1, &list) != rhi::InvalidHandle) {
            static const u32 full[4] = {0, 0, 0, 0};
            rhi::begin_render_scene(scene);
            rhi::begin_packet_list(list, full);
            rhi::end_packet_list(list);
            rhi::end_render_scene(scene);
        }
        rhi::present();
    }
};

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
        core::core().register_module(&input::system());
        core::core().register_module(&rhi::Module::instance());
        phys::world()->set_priority(1000);
        core::core().register_module(phys::world());
        core::core().register_module(&l3d::Module::instance());
        core::core().register_module(&ani2::AnimationModule::instance());
        core::core().register_module(&r2d::Render2D::instance());
        core::core().register_module(&viz3::VisualWorld3D::instance());
        core::core().register_module(&audio::System::instance());
        core::core().register_module(&audio::World3D::instance());
        // The game world follows every module above; the part classes its start registers are
        // provided before it.
        game::ProvideFrameworkPartClasses();
        game::ProvidePhysicalPartClasses();
        game::ProvideEffectPartClasses();
        game::ProvideSpineModelPartClass();
        game::ProvideKeyframedMotionPartClass();
        game::World::instance().set_package_image(embedded::game_package, embedded::game_package_size);
        core::core().register_module(&game::World::instance());
        core::core().register_module(&ui::GameUI::instance());
    }
    void init_game() override
    {
        // Billboard particles fade against the scene's depth; effects run as particle systems of
        // the class "effect", whose sub-classes are the files under config/ps.
        vfx::set_material_set("soft-particle");
        game::KeyframedMotionPartClass::add_motion_descs_thunk("config/motion/*.tc");
        ps::EffectSystem::register_class("config/ps/*.ps");
        // Effects update after the other parts of the default priority.
        SetPartClassUpdatePriority(ShortName("VisualFX"), game::DefaultPartClassUpdatePriority() - 100);
        add_stage(&_start, 1);
        switch_to(1);
    }
    void resize(i32 width, i32 height) override
    {
        if (width <= 0 || height <= 0)
            return;
        app::Application::resize(width, height);
        // The swap chain follows the window at the next present.
        rhi::request_swapchain_resize(u32(width), u32(height), 0);
    }

private:
    StartStage _start;
};

} // namespace tarnel::vesk

namespace tarnel::app {

const AppDefinition& app_definition()
{
    static const AppDefinition definition{0, vesk::App::create, "Vesk-app.tc,Vesk-app.tcb", 0};
    return definition;
}

} // namespace tarnel::app
