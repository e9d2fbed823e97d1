// The game's start-up steps, in the order App::init_game runs them.
#include "Vesk/app/vesk_AppStartup.h"

#include "Core/app/CommandLine.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/OsServices.h"
#include "Core/base/ShortName.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "DebugUtility/dbg_ImGui.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Quarn/quarn_DynMusic.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_PartClasses.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_AppDevConfig.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/app/vesk_TextureResolver.h"
#include "Vesk/app/vesk_UISkin.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/online/vesk_Leaderboard.h"
#include "Vesk/parts/vesk_BehaviourOps.h"
#include "Vesk/parts/vesk_PartClasses.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <memory>

namespace tarnel::vesk {

void AppStartup::run()
{
    note_start();
    open_resource_roots();
    note_host();
    load_base_package();
    load_game_packages();
    register_game_classes();
    load_game_configs();
    take_dev_config();
    init_interface();
    open_save();
    start_music();
}

void AppStartup::note_start()
{
    // A test stage of the executable draws with the pipeline's own post effect and leaves the
    // configured window as it is.
    const CommandLine* cl = core::core().command_line();
    _made.test_stage = cl != nullptr && (cl->has_option("test_scene") || cl->has_option("flight") ||
                                         (cl->option_value("track") != nullptr && cl->option_value("track")[0] != 0));
    log::note(App::Channel, "%s build#%u\n", "VESK-STEAM-A", u32(app::build_number()));
    _app.set_auto_default_gamepad(false);
}

void AppStartup::open_resource_roots()
{
    // The packages and configuration lie beside the executable.
    rc::cache().add_search_root(_app.app_dir());
    viz3::VisualWorld3D::instance().load_common_materials();
    phys::world()->set_priority(1000);
    game::World::instance().set_priority(1010);
}

void AppStartup::note_host()
{
    log::note("Core", "Hollow Skyline build#%u\n", u32(app::build_number()));
    char computer[16] = {};
    char user[256] = {};
    os::computer_name(computer, sizeof(computer));
    os::user_name(user, sizeof(user));
    const char* host = computer;
    while (*host == '\\' || *host == '/')
        ++host;
    log::note(App::Channel, "running on \"%s\" as \"%s\"\n", host, user);
}

void AppStartup::load_base_package()
{
    // Materials find the textures they name among the loaded resources.
    TextureResolver::install();

    // The base package: its programs into the shader cache, its materials.
    rc::cache().load_package("Vesk-Base");
    rhi::ShaderCache::update_from_package("Vesk-Base.tp2");
    viz3::MaterialSet::load("Vesk-Base.tp2");

    _app.make_pipeline();
    drp::RenderPipeline& pipeline = *_app.pipeline();
    pipeline.init();
    pipeline.set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
    if (!_made.test_stage)
        pipeline.set_post_effect_material("vesk.post-effect", nullptr);

    // The game's post effect: its option texts, nothing applied yet, quality 2, the grain and the
    // neutral colour table of "Vesk-Base".
    init_post_effect(_app.post_effect());
}

void AppStartup::load_game_packages()
{
    _app.loading_image().construct("ui.loading-bg");
    rc::cache().load_package("Vesk-Data");
    rc::cache().load_package("Vesk-Character");

    vfx::set_material_set("soft-particle");
    CharBuffer<1024> path;
    vfx::register_effects_from_config(beside(path, _app, "config/fx/*.effect"));
    ps::EffectSystem::register_class(beside(path, _app, "config/ps/*.ps"));
}

void AppStartup::register_game_classes()
{
    // Entity tags, in the order the rules know them by.
    game::UnregisterEntityTags();
    register_game_entity_tags();

    // Part classes: the shared layer's, then the game's (flight control first); effects update
    // after the other parts of the default priority.
    quarn::RegisterPartClasses();
    ProvideGamePartClasses();
    SetPartClassUpdatePriority(ShortName("VisualFX"), game::DefaultPartClassUpdatePriority() - 100);

    // The behaviour classes, which call the shared layer's operations through their table.
    install_shared_layer_ops();
    BehaviourRegistry::register_all(_app.app_dir());
}

void AppStartup::load_game_configs()
{
    // The motions the entity prototypes name, then the prototypes, the generic animations and the
    // weapon prototypes.
    CharBuffer<1024> path;
    game::KeyframedMotionPartClass::add_motion_descs_thunk(beside(path, _app, "config/motion/*.tc"));
    for (const char* folder : {"config/entity/*.tc", "config/entity/test/*.tc", "config/entity/t2/*.tc",
                               "config/entity/q1/*.tc", "config/entity/ms/*.tc"})
        game::LoadEntityConfig(beside(path, _app, folder));
    ani2::GenericAnimation::precache_files(beside(path, _app, "config/entity/*.tcs"));
    ani2::GenericAnimation::precache_files(beside(path, _app, "config/camera/*.tcs"));
    quarn::WeaponPart::load_part_prototypes(beside(path, _app, "config/part/weapon*.tc"));

    init_param_db(beside(path, _app, "config/param.tc"));
    rhi::DbgDraw::init();
    _app.set_lighting(0);
}

void AppStartup::take_dev_config()
{
    // The developer configuration: its presence makes a developer build.
    _app.apply_dev_config(DevConfig{});
    _app.set_input_captured(true);
    const DevConfig dev = load_dev_config();
    _app.apply_dev_config(dev);
    if (dev.present) {
        _app.set_input_captured(false);
        core::core().set_autoreload(true);
        game::SetEntityDebugging(true);
        Common::set_text_save();
    } else {
        core::core().set_autoreload(false);
        if (App::executable_hooks().show_console != nullptr)
            App::executable_hooks().show_console(false);
    }
}

void AppStartup::init_interface()
{
    _app.load_text_tables();
    register_text_color_tags();

    quarn::game().set_default_collision_groups();
    Notifications::instance().reset();
    // The debug UI's font atlas, started with the modules (register_modules), is taken here.
    dbg::ImGuiBackend::init();
    ui::GameUI::set_mouse_disabled(true);
    ui::GameUI::set_stick_navigation(true);
    ui::GameUI::set_wasd_navigation(true);
}

void AppStartup::open_save()
{
    // The save data: a profile and its world from the first run on. A first run's window size
    // follows the primary screen's.
    u32 screen_w = 0, screen_h = 0;
    if (_app.display_ops().screen_size != nullptr)
        _app.display_ops().screen_size(&screen_w, &screen_h);
    const bool save_read = Common::load_save_data();
    const rhi::dx11::DeviceState& device = rhi::dx11::device_state();
    _made.software_device = device.software;
    const CommandLine* cl = core::core().command_line();
    if (!save_read && !_made.test_stage && !(cl != nullptr && cl->has_option("design_defaults"))) {
        // A first run of the game's own stages: on a software rasterizer the settings that draw
        // fastest (the test stages leave the configured window as it is).
        if (software_video_defaults(Common::settings().video, device.adapter, screen_w, screen_h))
            log::note(App::Channel, "software renderer \"%s\": windowed %dx%d, shadows, AO and blur off\n",
                      device.adapter, Common::settings().video.window_width, Common::settings().video.window_height);
    }
    if (Common::profile_count() == 0)
        Common::new_profile();
    Common::ensure_world();
    _app.apply_settings(false);
    Common::save_save_data();
    submit_mission_stat();
    Common::load_zones(_app.app_dir());
}

void AppStartup::start_music()
{
    if (_app.no_music())
        return;
    CharBuffer<1024> path;
    _made.music = std::make_unique<quarn::DynMusic>();
    _made.music->load(beside(path, _app, "config/music.tc"), _app.app_dir());
    _made.music->set_group_2(ShortName("menu"));
    _made.music->start_next_fragment();
}

} // namespace tarnel::vesk
