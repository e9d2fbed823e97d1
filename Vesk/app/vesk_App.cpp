// The game application: creation, module registration, the making of the stages and shutdown, the
// per-step hook, resizing and lighting. The start-up's steps are vesk_AppStartup.cpp; the settings,
// fonts and languages vesk_AppSettings.cpp.
#include "Vesk/app/vesk_App.h"

#include "Core/app/g_Localization.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/OsServices.h"
#include "Core/base/SimpleConfig.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "DebugUtility/dbg_ImGui.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Audio/audio_World3D.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_Animation.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_EntityPart_LightHooks.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Game/parts/g_EntityPart_SimulatedMotion.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/parts/g_EntityPart_SpineModel.h"
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"
#include "Engine/Logic3D/l3d_Module.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_Types.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_DynMusic.h"
#include "Quarn/quarn_DynMusicDef.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_AppLogUpload.h"
#include "Vesk/app/vesk_AppSplash.h"
#include "Vesk/app/vesk_AppStartup.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/app/vesk_TextureResolver.h"
#include "Vesk/online/ScoreBoardSteam.h"
#include "Vesk/online/_steam.h"
#include "Vesk/parts/vesk_PartDescTypes.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/save/vesk_SaveData.h"
#include "Core/app/app_BuildNumber.h"
#include "Vesk/tuning/vesk_FlyCameraConfig.h"
#include "Vesk/tuning/vesk_Param.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cstring>
#include <new>

namespace tarnel::vesk {

namespace {

ExecutableHooks g_hooks;

const da::Node* app_config_node()
{
    return g_hooks.app_config != nullptr ? g_hooks.app_config() : nullptr;
}

const da::Node* app_config_child(const char* name)
{
    const da::Node* config = app_config_node();
    return config != nullptr ? config->find_child(name) : nullptr;
}

// "text/GUI-buttons-X360.inf" unless the first connected raw pad uses another button profile
// than the Xbox 360 one.
const char* gamepad_buttons_file()
{
    u32 ids[4];
    const u32 n = input::system().raw_gamepads(ids, 4);
    if (n == 0)
        return "text/GUI-buttons-X360.inf";
    input::Gamepad* pad = input::system().raw_gamepad(i32(ids[0]));
    return pad == nullptr || pad->kind() == 2 ? "text/GUI-buttons-X360.inf" : "text/GUI-buttons-DualShock.inf";
}

} // namespace

const char* beside(CharBuffer<1024>& out, const App& app, const char* path)
{
    return beside(out, app.app_dir(), path);
}

const char* beside(CharBuffer<1024>& out, const char* dir, const char* path)
{
    return dir != nullptr && dir[0] != 0 ? out.format("%s/%s", dir, path) : out.format("%s", path);
}

app::Application* App::create()
{
    return new (std::nothrow) App();
}

void App::set_executable_hooks(const ExecutableHooks& hooks)
{
    g_hooks = hooks;
}

const ExecutableHooks& App::executable_hooks()
{
    return g_hooks;
}

App::App() : _languages(mem::tmp_mem()), _display(g_hooks.display)
{
    // The splash image decodes while the shell opens the window; the first paint takes it.
    if (g_hooks.splash_png != nullptr && g_hooks.splash_size != 0 &&
        (g_hooks.test_stage_asked == nullptr || !g_hooks.test_stage_asked()))
        _splash_decode.start();
}

void App::decode_splash_ahead()
{
    vesk::decode_splash(&_splash, g_hooks.splash_png, g_hooks.splash_size);
}

App::~App()
{
    // The language list, the cells, the loading image, the music player, the pipeline, then the
    // bases.
    _languages.clear();
    _loading_bg.release_frames();
    _music.reset();
    _pipeline.reset();
    TextureResolver::uninstall();
}

bool App::paint()
{
    if (g_hooks.splash_png == nullptr || g_hooks.splash_size == 0)
        return false;
    // The test stages' pictures start from the shell's own splash and logos.
    if (g_hooks.test_stage_asked != nullptr && g_hooks.test_stage_asked())
        return false;
    draw_splash();
    return true;
}

void App::draw_splash()
{
    if (g_hooks.splash_png == nullptr || g_hooks.splash_size == 0)
        return;
    if (g_hooks.test_stage_asked != nullptr && g_hooks.test_stage_asked())
        return;
    _splash_decode.wait();
    vesk::draw_splash(_display, core::core().window(1), g_hooks.splash_png, g_hooks.splash_size, &_splash);
}

void App::show_splash()
{
    // A paint of the window (its first exposure) usually showed it already: the same picture is
    // not uploaded and presented again.
    _splash_decode.wait();
    if (!splash_shown(_display, core::core().window(1), g_hooks.splash_png, g_hooks.splash_size, _splash))
        draw_splash();
}

void App::draw_loading()
{
    rhi::PacketListDesc desc;
    rhi::Handle scene = rhi::InvalidHandle, list = rhi::InvalidHandle;
    if (rhi::create_render_scene(&scene, desc, 1, &list) == rhi::InvalidHandle)
        return;
    rhi::begin_render_scene(scene);
    i32 w = 640, h = 480;
    core::core().client_size(1, &w, &h);
    const u32 rect[4] = {0, 0, u32(w > 0 ? w : 1), u32(h > 0 ? h : 1)};
    rhi::begin_packet_list(list, rect);
    r2d::Render2D& r = r2d::Render2D::instance();
    r.begin();
    r.draw_image(_loading_bg.frame(0), 0.0f, 0.0f, f32(w), f32(h), 200, Color(1.0f, 1.0f, 1.0f, 1.0f), r2d::blendOpaque,
                 r2d::fitStretch);
    const LoadingLayout l = loading_layout(f32(w), f32(h));
    r2d::TextStyle style;
    style.font = load_fonts();
    style.position = Vector2(l.text_x, l.text_y);
    style.box = Vector2(l.text_width, l.text_height);
    style.layer = 10;
    style.color = 0xFF000000u | (229u << 16) | (221u << 8) | 212u;
    style.halign = 1;
    style.valign = 2;
    r.print(style, "Loading... ");
    r.end(list, r2d::ScissorRect{});
    rhi::end_packet_list(list);
    rhi::end_render_scene(scene);
    rhi::present();
}

void App::set_button_glyphs()
{
    vesk::set_button_glyphs(*this, localization());
}

void App::save_screenshot(u32 width, u32 height, const u8* pixels)
{
    vesk::save_screenshot(width, height, pixels);
}

void register_game_types()
{
    // The game's part descriptions before its other reflected types, so that they keep the names
    // they share with later ones. The parameter database before the visualisation's types: it
    // keeps "param" (an ability's figures) where the material preset has a record of that name.
    // The zone, level and settings records after the database (it keeps the name "gameplay").
    register_part_desc_types();
    register_param_types();
    viz3::register_types();
    register_data_types();
    register_save_data_types();
    register_fly_camera_config_types();
    quarn::DynMusicDef::register_types();
    // rc::register_reflected_types is left out: "rc_Resource" describes a resource for a package
    // builder, and the game builds no packages and never makes a description by name.
}

void App::register_modules()
{
    // Enums and reflected types before any description takes its defaults.
    rhi::register_enums();
    viz3::register_shading_enums();
    register_game_types();

    core::Core& c = core::core();
    c.register_module(&input::system());
    c.register_module(&rhi::Module::instance());
    c.register_module(&r2d::Render2D::instance());
    c.register_module(&viz3::VisualWorld3D::instance());
    c.register_module(&audio::System::instance());
    c.register_module(&audio::World3D::instance());
    c.register_module(phys::world());
    c.register_module(&l3d::Module::instance());
    c.register_module(&ani2::AnimationModule::instance());
    // The part classes the game world's start registers are provided before it.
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
    if (g_hooks.before_game_world != nullptr)
        g_hooks.before_game_world();
    c.register_module(&game::World::instance());
    c.register_module(&ui::GameUI::instance());
    c.register_module(&ScoreBoard::instance());
    c.register_module(&TrophySet::instance());

    // The pipeline draws with the reversed-depth projection: depth clears to 0, nearer is greater.
    rhi::set_default_depth_func(4);
    rhi::set_default_depth_clear_value(0.0f);

    // The debug UI's font atlas is rasterised on a worker while the modules start and the game
    // loads; the game's init takes it. Its font sizes follow the primary screen's height, as the
    // window layer answers it.
    u32 screen_w = 0, screen_h = 0;
    if (_display.screen_size != nullptr && _display.screen_size(&screen_w, &screen_h))
        dbg::ImGuiBackend::use_screen_height(screen_h);
    dbg::ImGuiBackend::start_init();
    show_splash();
    // The store platform starts once every module is registered.
    steam::configure(app_config_child("store"), app_dir());
    steam::init();
}

void App::init_game()
{
    // The splash is not painted again once the game starts.
    _splash_decode.wait();
    _splash.release();
    AppStartup(*this, {.test_stage = _test_stage, .software_device = _software_device, .music = _music}).run();
    if (g_hooks.test_stages != nullptr && g_hooks.test_stages(*this))
        return;
    make_stages();
}

void App::make_stages()
{
    const StageMakers& make = g_hooks.stages;
    _main_menu = make.main_menu != nullptr ? make.main_menu(*this) : nullptr;
    _world_map = make.world_map != nullptr ? make.world_map(*this) : nullptr;
    _mission = make.mission != nullptr ? make.mission(*this) : nullptr;
    add_stage(_mission, StageMission);
    add_stage(_main_menu, StageMainMenu);
    add_stage(_world_map, StageWorldMap);
    if (_bypass_menu)
        std::memcpy(_level_file, _default_level, LevelFileSize);
    _selected_cell = -1;
    const u32 first = _bypass_menu ? StageMission : StageMainMenu;
    log::note(Channel, "starting with stage %u%s%s\n", first, _bypass_menu ? " on " : "",
              _bypass_menu ? _level_file : "");
    switch_to(first);
}

void App::load_text_tables()
{
    Localization& loc = localization();
    CharBuffer<1024> path;
    loc.load_strings("EN", nullptr, beside(path, *this, "text/GUI-EN.inf"));
    loc.load_strings("EN", nullptr, beside(path, *this, "text/GUI-common.inf"));
    loc.load_strings("EN", "kb", beside(path, *this, "text/GUI-buttons-keyboard.inf"));
    name_keys_by_layout(loc);
    loc.load_strings("EN", "gp", beside(path, *this, gamepad_buttons_file()));
    _languages.clear();
    _languages.push_back(ShortName16("EN"), 4);
    _language_i = 0;
    loc.select_locale("EN", nullptr);
    loc.select_locale("EN", "kb");
}

void App::apply_dev_config(const DevConfig& config)
{
    std::memcpy(_default_level, config.default_level, LevelFileSize);
    _mode = GameMode(config.mode); // read within 0..2
    _difficulty = config.difficulty;
    _bypass_menu = config.bypass_menu;
    _no_music = config.no_music;
    _ignore_display_settings = config.ignore_display_settings;
    _show_game_stats = config.show_game_stats;
    _rec_mode = config.rec_mode;
    _upload_logs = config.upload_logs();
}

void App::save_before_abrupt_end()
{
    Common::save_save_data();
    log::note(Channel, "saved before the abrupt end\n");
}

void App::uninit_game()
{
    Common::save_at_quit();
    delete _mission;
    _mission = nullptr;
    delete _main_menu;
    _main_menu = nullptr;
    delete _world_map;
    _world_map = nullptr;
    dbg::ImGuiBackend::shutdown();
    rhi::DbgDraw::shutdown();
    // The game object's level and its shape cache go while the visual and physics worlds still
    // run, so the physics world stops with no object left; so do the entities a stage left (a
    // game that quits on a mission's results, or whose window closes in flight), whose parts
    // hold collision objects.
    game::KillAllEntities();
    quarn::game().shutdown();
    quarn::game().free_collision_shapes();
    quarn::collision_requests().release_probe();
    // The music streams go back to the audio device while the audio system still runs.
    if (_music != nullptr)
        _music->release();
    _music.reset();
    // The last saves are written (the store's left unwritten too): the data folder goes to the
    // next game now, since the upload may take its timeouts, and nothing is written there after.
    steam::write_unsaved();
    if (os::release_folder_claim())
        log::note(Channel, "gave up the data folder\n");
    if (_upload_logs)
        upload_logs(read_log_upload_settings(app_config_child("log_upload")));
    // The pipeline's targets and textures, and the loading image's sets, go back while the render
    // interface runs.
    _loading_bg.release_frames();
    _pipeline.reset();
    if (g_hooks.shut_down != nullptr)
        g_hooks.shut_down();
    log::note(Channel, "app un-initialized\n");
}

void App::make_pipeline()
{
    if (_pipeline == nullptr)
        _pipeline = std::make_unique<drp::RenderPipeline>();
}

void App::step(float seconds)
{
    update_ui(seconds);
}

void App::update_ui(float seconds)
{
    // The scratch pad re-reads its file only in a developer build.
    if (!is_input_captured())
        core::ScratchPad::update(seconds);
}

void App::resize(i32 width, i32 height)
{
    if (width <= 0 || height <= 0)
        return;
    app::Application::resize(width, height);
    // The swap chain follows the window: at once between frames (the frame about to be drawn
    // takes the window's size, not a stretch of the old buffer), else at the next present; the
    // pipeline rebuilds its targets.
    rhi::request_swapchain_resize(u32(width), u32(height), 0);
    rhi::serve_swapchain_resize_between_frames();
    if (_pipeline != nullptr) {
        _pipeline->invalidate_targets();
        // The rebuild puts the pipeline's own pins and samplers back on the post pass: the game's
        // quality and textures go on again at the next frame.
        _post_effect.applied_quality = PostEffectState::NotApplied;
        _post_effect.textures_dirty = true;
    }
    if (g_hooks.resized != nullptr)
        g_hooks.resized(width, height);
}

void App::set_lighting(i32 index)
{
    _lighting_i = index;
    if (_pipeline != nullptr)
        _pipeline->set_lighting(lighting_setup(index));
}

void App::reapply_lighting()
{
    const drp::Lighting& lighting = lighting_setup(_lighting_i);
    if (_pipeline != nullptr)
        _pipeline->set_lighting(lighting);
    set_post_effect_lut(_post_effect, lighting.color_lut);
}

void App::update_post_effect(viz3::Renderable& post)
{
    apply_post_effect_quality(_post_effect, post);
}

void App::set_post_effect_params()
{
    if (_pipeline != nullptr)
        _pipeline->set_post_effect_params();
}

void App::bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post)
{
    vesk::bind_post_effect_textures(_post_effect, shaded, post);
}

void AppRenderClient::update_post_effect(const Vector2i&, viz3::Renderable& post)
{
    _app.update_post_effect(post);
}

void AppRenderClient::set_post_effect_params(const Vector2i&, viz3::Renderable&)
{
    _app.set_post_effect_params();
}

void AppRenderClient::bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post)
{
    _app.bind_post_effect_textures(shaded, post);
}

const drp::Lighting& App::current_lighting() const
{
    return lighting_setup(_lighting_i);
}

void App::on_focus_changed(u32 tag)
{
    _ui_sounds.on_focus_changed(tag);
}

void App::on_activated(u32 tag)
{
    _ui_sounds.on_activated(tag);
}

void App::play_ui_sound()
{
    _ui_sounds.play_ui_sound();
}

void App::play_activate_sound(u32 kind)
{
    _ui_sounds.play_activate_sound(kind);
}

} // namespace tarnel::vesk
