// The executable's part of the game application: the hooks by which vesk::App reaches the
// executable (the game world's built-in package, the shell's configuration and console window) and
// the test stages that run in place of the game's stages, with the console's music-group command
// over the application's music player, and the makers of the game's stages. The application
// definition names vesk::App::create.
#include "_MainPC/FightDriver.h"
#include "_MainPC/FlightStage.h"
#include "_MainPC/SceneStage.h"
#include "_MainPC/ScriptedPilot.h"
#include "_MainPC/Shell.h"
#include "_MainPC/TrackStage.h"

#include "Core/app/CommandLine.h"
#include "Core/base/CoreObject.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Tree.h"
#include "Core/log/Log.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Platform/sdl/window_Sdl.h"
#include "Quarn/quarn_DynMusic.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/menus/vesk_App_MainMenu.h"
#include "Vesk/menus/vesk_WorldMapStage.h"
#include "Vesk/mission/vesk_App_Mission.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <strings.h>

namespace tarnel::embedded {
extern const unsigned char game_package[];
extern const unsigned int game_package_size;
extern const unsigned char splash_image[];
extern const unsigned int splash_image_size;
extern const unsigned char app_icon_image[];
extern const unsigned int app_icon_image_size;
} // namespace tarnel::embedded

namespace tarnel::vesk {

namespace {

// The player the console command drives, while the application has one.
quarn::DynMusic* g_music = nullptr;

// The command checks its word in script (an unquoted name arrives as nil) before the native
// function takes it.
constexpr const char* MusicGroupScript = "function MusicGroupCommand(semantic)\n"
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

// The executable's test stages, which run in place of the game's stages: "--test_scene" the lit
// test scene, "--track=<level file>" a track of the shared gameplay layer, "--flight" the mount's
// corridor. They draw through the application's pipeline and are torn down with it.
std::unique_ptr<SceneStage> g_test_scene;
std::unique_ptr<TrackStage> g_test_track;
std::unique_ptr<FlightStage> g_test_flight;
// "--pilot" on a run of fixed frames: the scripted pilot flies the missions ("--pilot=sighted": knowing
// only what the screen shows).
std::unique_ptr<ScriptedPilot> g_pilot;
// "--fight_at=<low|level|high>" on a run of fixed frames: the fight driver flies the missions.
std::unique_ptr<FightDriver> g_fighter;

bool add_test_stage(App& app)
{
    // The console's commands run as script: the executable owns the script environment, which
    // from now on is updated once a frame with the modules (its threads, reloads and collector).
    ScriptEnv& env = ScriptEnv::instance();
    if (env.initialize(nullptr))
        env.updatable().active = 1;
    g_music = app.music();
    register_music_command();
    const CommandLine* cl = core::core().command_line();
    const char* track = cl != nullptr ? cl->option_value("track") : nullptr;
    if (cl != nullptr && cl->has_option("pilot") && cl->option_value("fixed_frame_ms") != nullptr) {
        const char* seconds = cl->option_value("pilot_seconds");
        const bool sighted = strcasecmp(cl->option_value("pilot"), "sighted") == 0;
        g_pilot = std::make_unique<ScriptedPilot>(app, f32(std::atof(seconds != nullptr ? seconds : "0")),
                                                  sighted ? ScriptedPilot::Mode::Sighted : ScriptedPilot::Mode::World);
    }
    if (cl != nullptr && cl->option_value("fight_at") != nullptr && cl->option_value("fixed_frame_ms") != nullptr) {
        FightDriver::Height heights[FightDriver::MaxHeights];
        const u32 n = FightDriver::heights_named(cl->option_value("fight_at"), heights);
        if (n > 0)
            g_fighter = std::make_unique<FightDriver>(app, heights, n);
        else
            log::warning("WinMain", "--fight_at wants up to %u of low, level and high, not \"%s\"\n",
                         FightDriver::MaxHeights, cl->option_value("fight_at"));
    }
    if (cl == nullptr || !app.test_stage_asked())
        return false;
    drp::RenderPipeline* pipeline = app.pipeline();
    if (cl->has_option("flight")) {
        g_test_flight = std::make_unique<FlightStage>(pipeline);
        app.add_stage(g_test_flight.get(), 1);
    } else if (track != nullptr && track[0] != '\0') {
        g_test_track = std::make_unique<TrackStage>(pipeline, track);
        app.add_stage(g_test_track.get(), 1);
        // A track is flown to the music of the run.
        if (app.music() != nullptr)
            app.music()->set_group(ShortName("main"));
    } else {
        // The test scene draws at the qualities its pictures were made with.
        pipeline->set_shadows_quality(3);
        pipeline->set_ssao_quality(2);
        g_test_scene = std::make_unique<SceneStage>(pipeline);
        app.add_stage(g_test_scene.get(), 1);
    }
    app.switch_to(1);
    return true;
}

void provide_world_package()
{
    game::World::instance().set_package_image(embedded::game_package, embedded::game_package_size);
}

// "--test_scene", "--track=<level file>" or "--flight" on the shell's command line.
bool shell_asks_test_stage()
{
    const CommandLine* cl = app::shell().command_line;
    if (cl == nullptr)
        return false;
    const char* track = cl->option_value("track");
    return cl->has_option("test_scene") || cl->has_option("flight") || (track != nullptr && track[0] != 0);
}

const da::Node* shell_config()
{
    const da::Tree* config = app::shell().config;
    const da::Node* root = config != nullptr && !config->is_empty() ? config->root() : nullptr;
    return root != nullptr ? root->find_child("config") : nullptr;
}

// The test stages follow the window's size; the pipeline's targets are the application's.
void resize_test_stages(i32 width, i32 height)
{
    (void)width;
    (void)height;
    if (g_test_scene != nullptr)
        g_test_scene->resize();
    if (g_test_track != nullptr)
        g_test_track->resize();
    if (g_test_flight != nullptr)
        g_test_flight->resize();
}

// After the application's shutdown: the stages and the script environment go.
void release_test_stages()
{
    g_music = nullptr;
    g_pilot.reset();
    g_fighter.reset();
    g_test_scene.reset();
    g_test_track.reset();
    g_test_flight.reset();
    ScriptEnv::instance().updatable().active = 0;
    ScriptEnv::instance().uninitialize();
}

// The window layer behind the application's display operations: the main window, the screen,
// the placement of a window and the splash canvas.
void* layer_main_window()
{
    return core::core().window(0);
}

// The client area a window can take on the display the main window is on, its usable area; the
// display's whole size for a full-screen window.
bool layer_screen_size(u32* width, u32* height)
{
    window::DisplayArea area;
    const bool known = window::usable_area(layer_main_window(), &area);
    *width = area.width;
    *height = area.height;
    return known;
}

bool layer_display_size(u32* width, u32* height)
{
    window::DisplayArea area;
    const bool known = window::display_bounds(layer_main_window(), &area);
    *width = area.width;
    *height = area.height;
    return known;
}

void layer_place(void* window, const WindowPlacement& p)
{
    window::set_bordered(window, p.bordered);
    window::set_topmost(window, p.topmost);
    // Moved before it is sized: the window never shows the player's size at the shell's place
    // (each change reaches the X server, and other clients see it, on its own). The placement
    // counts from the usable area of the window's display (a full-screen window: the display's).
    window::DisplayArea area;
    if (p.bordered)
        window::usable_area(window, &area);
    else
        window::display_bounds(window, &area);
    window::set_position(window, area.x + p.x, area.y + p.y);
    window::set_client_size(window, p.width, p.height);
    window::show_window(window);
    window::invalidate(window);
}

DisplayOps window_layer_display()
{
    DisplayOps ops;
    ops.main_window = layer_main_window;
    ops.screen_size = layer_screen_size;
    ops.display_size = layer_display_size;
    ops.place = layer_place;
    ops.client_size = window::client_size;
    ops.fill_rect = window::fill_rect;
    ops.make_bitmap = window::make_bitmap;
    ops.free_bitmap = window::free_bitmap;
    ops.draw_bitmap = window::draw_bitmap;
    ops.present = window::present;
    return ops;
}

} // namespace

void install_executable_hooks()
{
    ExecutableHooks hooks;
    hooks.before_game_world = provide_world_package;
    hooks.test_stages = add_test_stage;
    hooks.show_console = app::show_console;
    hooks.app_config = shell_config;
    hooks.test_stage_asked = shell_asks_test_stage;
    hooks.splash_png = embedded::splash_image;
    hooks.splash_size = embedded::splash_image_size;
    hooks.resized = resize_test_stages;
    hooks.shut_down = release_test_stages;
    hooks.display = window_layer_display();
    hooks.stages.main_menu = [](App& app) -> app::Stage* { return new (std::nothrow) MainMenuStage(app); };
    hooks.stages.world_map = [](App& app) -> app::Stage* { return new (std::nothrow) WorldMapStage(app); };
    hooks.stages.mission = [](App& app) -> app::Stage* {
        MissionStage* mission = new (std::nothrow) MissionStage(app);
        if (g_pilot != nullptr)
            g_pilot->set_mission(mission);
        if (g_fighter != nullptr)
            g_fighter->set_mission(mission);
        return mission;
    };
    App::set_executable_hooks(hooks);
}

} // namespace tarnel::vesk

namespace tarnel::app {

const AppDefinition& app_definition()
{
    vesk::install_executable_hooks();
    static const AppDefinition definition{embedded::splash_image_size, vesk::App::create,
                                          "Vesk-app.tc,Vesk-app.tcb",  0,
                                          embedded::app_icon_image,    embedded::app_icon_image_size};
    return definition;
}

} // namespace tarnel::app
