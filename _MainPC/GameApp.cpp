// The game's application as far as it exists: it registers the engine modules, binds the tuning
// database to config/param.tc, sets up the render pipeline with its shading material and the
// database's first lighting set-up, and runs the stage that shows the lit test scene through it,
// so that the executable starts, draws, loops and ends; the game's own stages replace it. It owns
// the game's one dynamic music player, which plays "menu" from the start and takes other groups
// from the console's music-group command.
#include "_MainPC/SceneStage.h"
#include "_MainPC/TrackStage.h"
#include "_MainPC/FlightStage.h"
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
#include "Core/app/CommandLine.h"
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
#include "Vesk/vesk_FlyCameraConfig.h"
#include "Vesk/vesk_Param.h"
#include "Vesk/vesk_ParamDB.h"
#include "Vesk/vesk_Common.h"
#include "Vesk/vesk_SaveData.h"

#include "Core/base/CharBuffer.h"
#include "Core/rc/rc_Cache.h"
#include "Vesk/vesk_Level.h"
#include "Vesk/vesk_Param.h"
#include "Core/script/script_Environment.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Core/shell/g_Console.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Core/da/da_Tree.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/ScoreBoardSteam.h"
#include "Vesk/_steam.h"
#include "Vesk/vesk_FlyCameraConfig.h"
#include "Vesk/vesk_PartClasses.h"
#include "Vesk/vesk_PartDescTypes.h"
#include "Vesk/vesk_AppLogUpload.h"
#include "Core/io/io_FileSystem.h"
#include "Quarn/quarn_DynMusic.h"
#include "Quarn/quarn_DynMusicDef.h"

#include <memory>

namespace tarnel::embedded {
extern const unsigned char game_package[];
extern const unsigned int game_package_size;
} // namespace tarnel::embedded

namespace tarnel::vesk {

namespace {

// The player the console command drives, while the application has one.
quarn::DynMusic* g_music = nullptr;

// The command checks its word in script (an unquoted name arrives as nil) before the native
// function takes it.
constexpr const char* MusicGroupScript =
    "function MusicGroupCommand(semantic)\n"
    "  if type(semantic) == 'string' then\n"
    "    MusicGroup(semantic)\n"
    "  else\n"
    "    MusicGroupUsage()\n"
    "  end\n"
    "end\n";

int music_lua_group_usage(lua_State*)
{
    log::warning(quarn::DynMusic::Channel, "usage: music-group \"<semantic>\", ignoring the command\n");
    return 0;
}

// music-group "<semantic>", checked by MusicGroupCommand
int music_lua_group(lua_State* state)
{
    ScriptStack stack(state);
    if (stack.size() != 1)
        return music_lua_group_usage(state);
    char semantic[64];
    stack.pop_string(semantic, sizeof(semantic));
    if (g_music == nullptr)
        return 0;
    log::note(quarn::DynMusic::Channel, "asking for group \"%s\"\n", semantic);
    g_music->set_group(ShortName(semantic));
    return 0;
}

void register_music_command()
{
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized())
        return;
    env.register_global_function("MusicGroup", &music_lua_group);
    env.register_global_function("MusicGroupUsage", &music_lua_group_usage);
    if (env.exec_expression(MusicGroupScript, "music commands", 0))
        app::console().add_alias("music-group", nullptr, "MusicGroupCommand");
}

} // namespace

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
        register_param_types();
        // The zone, level and settings records after the tuning database (it keeps the name
        // "gameplay").
        register_data_types();
        register_save_data_types();
        register_fly_camera_config_types();
        quarn::DynMusicDef::register_types();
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
        // The physics world has registered its collision groups: the game object's filters.
        quarn::game().set_default_collision_groups();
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
        // The gameplay part classes before the prototypes that name them.
        quarn::RegisterPartClasses();
        game::LoadEntityConfig(pattern.format("%s/config/entity/*.tc", app_dir()));
        // Named weapon descs that behaviours give to entities at run time.
        quarn::WeaponPart::load_part_prototypes(pattern.format("%s/config/part/weapon*.tc", app_dir()));
        // The tuning database, reloaded while the game runs when its file changes.
        init_param_db(pattern.format("%s/config/param.tc", app_dir()));
        // The player's save data, with a profile and its world from the first run on; the zones
        // beside the executable.
        Common::load_save_data();
        if (Common::profile_count() == 0)
            Common::new_profile();
        Common::ensure_world();
        Common::save_save_data();
        Common::load_zones(app_dir());
        // The console's commands run as script: the game owns the script environment.
        ScriptEnv::instance().initialize(nullptr);
        // The music: its definition and fragments beside the executable; "menu" until a stage
        // asks for another group.
        _music = std::make_unique<quarn::DynMusic>();
        g_music = _music.get();
        _music->load(pattern.format("%s/config/music.tc", app_dir()), app_dir());
        _music->set_group_2(ShortName("menu"));
        _music->start_next_fragment();
        register_music_command();
        // Effects update after the other parts of the default priority.
        SetPartClassUpdatePriority(ShortName("VisualFX"), game::DefaultPartClassUpdatePriority() - 100);
        // The packages beside the executable: the game world has loaded its own ("Game"); the
        // common materials and the pipeline's come from the executable's folder.
        rc::cache().add_search_root(app_dir());
        viz3::VisualWorld3D::instance().load_common_materials();
        _pipeline = std::make_unique<drp::RenderPipeline>();
        _pipeline->init();
        _pipeline->set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
        // The pipeline copies the set-up: the test scene is lit by the first one.
        _pipeline->set_lighting(lighting_setup(0));
        _pipeline->set_shadows_quality(3);
        _pipeline->set_ssao_quality(2);
        // "--track=<level file>" runs the stage's track mode instead of the test scene.
        const CommandLine* cl = core::core().command_line();
        const char* track = cl != nullptr ? cl->option_value("track") : nullptr;
        if (cl != nullptr && cl->has_option("flight")) {
            // "--flight": the mount flies the corridor of the stage's flight mode.
            _flight = std::make_unique<FlightStage>(_pipeline.get());
            add_stage(_flight.get(), 1);
        } else if (track != nullptr && track[0] != '\0') {
            _track = std::make_unique<TrackStage>(_pipeline.get(), track);
            add_stage(_track.get(), 1);
            // A track is flown to the music of the run.
            _music->set_group(ShortName("main"));
        } else {
            _scene = std::make_unique<SceneStage>(_pipeline.get());
            add_stage(_scene.get(), 1);
        }
        switch_to(1);
    }
    void uninit_game() override
    {
        Common::save_save_data();
        // The stages are torn down; the game object's level and its shape cache go while the
        // visual and physics worlds still run, so the physics world stops with no object left.
        quarn::game().shutdown();
        quarn::game().free_collision_shapes();
        quarn::collision_requests().release_probe();
        // The pipeline's targets go back while the render interface runs.
        _pipeline.reset();
        // The music streams go back to the audio device while the audio system still runs.
        g_music = nullptr;
        if (_music != nullptr)
            _music->release();
        _music.reset();
        ScriptEnv::instance().uninitialize();
        // Without a developer configuration the log goes to the log server, when one is set.
        if (!io::FileSystem::get(0)->exists("Vesk-dev.tc")) {
            const da::Tree* config = app::shell().config;
            const da::Node* root = config != nullptr && !config->is_empty() ? config->root() : nullptr;
            const da::Node* app_config = root != nullptr ? root->find_child("config") : nullptr;
            upload_logs(read_log_upload_settings(app_config != nullptr ? app_config->find_child("log_upload") : nullptr));
        }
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
        if (_track != nullptr)
            _track->resize();
        if (_flight != nullptr)
            _flight->resize();
    }

private:
    std::unique_ptr<drp::RenderPipeline> _pipeline;
    std::unique_ptr<SceneStage> _scene;
    std::unique_ptr<quarn::DynMusic> _music;
    std::unique_ptr<TrackStage> _track;
    std::unique_ptr<FlightStage> _flight;
};

} // namespace tarnel::vesk

namespace tarnel::app {

const AppDefinition& app_definition()
{
    static const AppDefinition definition{0, vesk::App::create, "Vesk-app.tc,Vesk-app.tcb", 0};
    return definition;
}

} // namespace tarnel::app
