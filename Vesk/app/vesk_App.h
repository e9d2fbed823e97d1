// vesk::App: the game's application. The shell creates it through the factory of the game's
// application definition, asks it to register the engine modules, initialises it, steps and draws
// it every frame, and finally un-initialises and deletes it. It owns the render pipeline, the
// post-effect state, the dynamic music player, the three stages (main menu, mission, world map),
// the game mode and difficulty, the level files the stages hand to each other, the language list
// and the developer-configuration flags; every stage reaches it as its owner.
//
// Contract: register_modules registers the enumerations and the game's reflected types
// (register_game_types), then the engine modules in the order
// InputSystem, rhi, Render2D, v3.VisualWorld3D, AudioSystem, AudioWorld3D, PhysWorld, Logic3D,
// Animation, game, GameUI, ScoreBoard, TrophySet (the part classes the world's start needs are
// provided before "game"), sets the depth comparison 4 and depth clear 0.0, shows the splash
// (painting it unless the window shows it already) and starts the store. init_game loads the
// game's packages, classes, configurations and parameters, reads the developer configuration,
// the text tables and the save data, applies the settings,
// starts the music and adds the stages mission (3), main menu (2) and world map (4), asking for
// the main menu (or the mission under bypass_menu); the base defers the switch. With one of the
// command-line options "test_scene", "track" or "flight" the executable's test stage runs in
// place of the game's stages (through the executable's hooks) and the display settings leave the
// configured window alone. uninit_game saves, deletes the stages, shuts the debug tools down,
// writes what the store left unwritten and gives the data folder up (os::release_folder_claim:
// a game started during the upload holds it), uploads the logs of a build without a developer
// configuration, releases the pipeline and logs "app un-initialized". Main thread only.
#pragma once
#include "Core/app/g_Application.h"
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"
#include "Core/mt/mt_Activity.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/app/vesk_AppDevConfig.h"
#include "Vesk/app/vesk_AppSplash.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/save/vesk_Settings.h"

#include <memory>

namespace tarnel::da {
class Node;
}
namespace tarnel::drp {
class RenderPipeline;
struct Lighting;
} // namespace tarnel::drp
namespace tarnel::quarn {
class DynMusic;
}

namespace tarnel::vesk {

class App;

// Whether a settings page's change takes effect at once: nothing (kept for later, as the voice
// volume and the HUD opacity), or what the edit changed (App::change_settings compares it with the
// settings it replaces), the window placed even when its fields stayed (AppliedWithWindow); the
// quality values name the one render quality a page stepped.
// How an edit of the settings takes effect: stored only (saved at the next page left), applied
// (what the edit changed takes effect), or applied with the window placed again even when its
// fields stayed.
enum class SettingsChange : u8 { Stored, Applied, AppliedWithWindow };

// A game-data path beside the executable, whatever the working folder (the path as it is while
// the application's folder is unknown).
const char* beside(CharBuffer<1024>& out, const App& app, const char* path);
// The same beside the folder dir ("" while the application's folder is unknown).
const char* beside(CharBuffer<1024>& out, const char* dir, const char* path);
class UISkin;
class UiCanvas;

// A cell of the world map: a level of the current profile at its column and row, the zone there
// (-1: none), flags bit 0 unlocked, bit 1 new, bit 2 complete (won).
struct WorldMapCell {
    i32 col = 0;
    i32 row = 0;
    i32 zone = -1;
    u32 flags = 0;
    static constexpr u32 Unlocked = 1, New = 2, Complete = 4;
};
// Cell coordinates the map takes: beyond them the grid's size would overflow.
constexpr i32 WorldMapCoordLimit = 10000;

// Stage ids.
enum StageId : u32 { StageMainMenu = 2, StageMission = 3, StageWorldMap = 4 };

// Where the window goes for the video settings on a primary screen of screen_w x screen_h: at the
// origin, the screen's size when fullscreen (a pop-up), else the settings' client size, held to
// the screen (fit_window_size), with a caption; topmost as the settings say.
struct WindowPlacement {
    bool bordered = false;
    bool topmost = false;
    i32 x = 0, y = 0;
    u32 width = 0, height = 0; // client size
};
WindowPlacement window_placement(const Settings::Video& video, u32 screen_w, u32 screen_h);
// The windowed client size for the wanted one on a screen of screen_w x screen_h (0: unknown, no
// limit): the wanted size when it fits, else the largest of the same shape that does.
void fit_window_size(u32 want_w, u32 want_h, u32 screen_w, u32 screen_h, u32* width, u32* height);

// A fresh profile's video settings for the device the game draws on: on a software rasterizer
// (the renderer text names one) windowed at the default size held to the screen (fit_window_size),
// with shadows, ambient occlusion and motion blur off; true then. On
// any other device the settings are left as they are (false).
bool software_video_defaults(Settings::Video& video, const char* renderer, u32 screen_w, u32 screen_h);

// Offers the factories of the game's reflected types to the factory table, in the game's order:
// the part descriptions, the parameter database, the visualisation's types (material presets,
// material definitions, indirections, the lighting record), the zone and level records, the save
// data, the fly camera's configuration and the dynamic music's definitions. The table keeps the
// first type of a shared name, so the order decides: "param" is the parameter database's record
// of an ability's figures (Param::AbilityParam), not the material preset's indirect parameter,
// and "pin" and "options" are the material preset's. "rc_Resource" is not offered: the game
// builds no packages and makes no resource description by name. register_modules calls it
// first thing after the enumerations; again, it changes nothing.
void register_game_types();

// Which of a kind's three fonts ("<kind>.eu", "<kind>.zhs", "<kind>.ja") a language uses: 1 for
// "ZHS", 2 for "JA", 0 for every other.
u32 font_index(const char* language);

// The window operations the application uses: applying the settings (the main window, the
// screen's size, a placement) and painting the splash on a window's canvas (its client size, a
// filled rectangle, a bitmap of RGBA pixels blitted at a size, the canvas presented). The
// executable hands in its window layer's (ExecutableHooks::display); tests record them. A null
// entry does nothing.
struct DisplayOps {
    void* (*main_window)() = nullptr;
    // The client size a window can take on its display (the usable area, less the borders) and
    // the display's whole size (a full-screen window's).
    bool (*screen_size)(u32* width, u32* height) = nullptr;
    bool (*display_size)(u32* width, u32* height) = nullptr;
    void (*place)(void* window, const WindowPlacement& placement) = nullptr;
    bool (*client_size)(void* window, i32* width, i32* height) = nullptr;
    bool (*fill_rect)(void* window, i32 x, i32 y, i32 width, i32 height, u32 colour) = nullptr;
    void* (*make_bitmap)(const u8* pixels, i32 width, i32 height) = nullptr;
    void (*free_bitmap)(void* bitmap) = nullptr;
    bool (*draw_bitmap)(void* window, void* bitmap, i32 x, i32 y, i32 width, i32 height) = nullptr;
    void (*present)(void* window) = nullptr;
};

// The game's stages, made on the application that then owns them. Their folders stand above the
// application's, so the executable, which sees them, hands the makers in (ExecutableHooks::stages);
// a null maker makes no stage.
struct StageMakers {
    app::Stage* (*main_menu)(App& app) = nullptr;
    app::Stage* (*world_map)(App& app) = nullptr;
    app::Stage* (*mission)(App& app) = nullptr;
};

// What the executable adds to the application: its built-in package for the game world, its test
// stages, its console window, its configuration, its splash image and its window layer. Any may
// be left out.
struct ExecutableHooks {
    // Just before the game world is registered.
    void (*before_game_world)() = nullptr;
    // Once the game's data is loaded, before the stages are made; when a test stage was asked for
    // on the command line it adds and switches to it and answers true (the game's stages are then
    // not made).
    bool (*test_stages)(App& app) = nullptr;
    void (*show_console)(bool show) = nullptr;
    // The application configuration's /config node, or null.
    const da::Node* (*app_config)() = nullptr;
    // Whether the command line asks for a test stage (read before the core has the command line).
    bool (*test_stage_asked)() = nullptr;
    // After a resize of the window to a positive size, and at the end of uninit_game.
    void (*resized)(i32 width, i32 height) = nullptr;
    void (*shut_down)() = nullptr;
    // The start-up splash (a PNG), or null.
    const void* splash_png = nullptr;
    u32 splash_size = 0;
    // The window layer's operations (the application's display operations from its start).
    DisplayOps display;
    // The game's stages (none made when left out).
    StageMakers stages;
};

class App : public app::Application, public ui::GameUI::Listener {
public:
    static constexpr const char* Channel = "vesk";
    static constexpr float MusicScale = 0.4f;

    // The factory of the application definition: null when the allocation fails.
    static app::Application* create();
    static void set_executable_hooks(const ExecutableHooks& hooks);
    static const ExecutableHooks& executable_hooks();

    App();
    ~App() override;

    // Operations of the application base.
    bool paint_self() override { return paint(); }
    void resize(i32 width, i32 height) override;
    void step(float seconds) override;
    void register_modules() override;
    void init_game() override;
    void uninit_game() override;
    void save_before_abrupt_end() override;

    // The start-up splash: paints it and answers true; false (the shell paints its own) while no
    // splash image is built in or a test stage was asked for.
    bool paint();
    void draw_splash();
    // The splash on the window: painted unless the window shows it as the last paint left it.
    void show_splash();
    // One loading frame through the render device: "ui.loading-bg" over the window and
    // "Loading... " near its bottom, presented at once.
    void draw_loading();
    // The loading screen's background (built from "ui.loading-bg" by init_game).
    rhi::TextureImage& loading_image() { return _loading_bg; }
    void update_ui(float seconds);

    // The locale of the button names follows the input device used last.
    void set_button_glyphs();
    // The render device's screenshot callback: a PNG into the user's data folder.
    static void save_screenshot(u32 width, u32 height, const u8* pixels);

    // The game UI's sound interface.
    void on_focus_changed(u32 tag) override;
    void on_activated(u32 tag) override;
    void play_ui_sound();
    void play_activate_sound(u32 kind);

    GameMode mode() const { return _mode; }
    void set_mode(GameMode mode) { _mode = mode; }
    i32 difficulty() const { return _difficulty; }
    void set_difficulty(i32 difficulty) { _difficulty = difficulty; }

    char* default_level() { return _default_level; }
    char* level_file() { return _level_file; }
    char* next_level_file() { return _next_level_file; }
    static constexpr u32 LevelFileSize = 256;

    bool bypass_menu() const { return _bypass_menu; }
    bool no_music() const { return _no_music; }
    bool show_game_stats() const { return _show_game_stats; }
    bool rec_mode() const { return _rec_mode; }
    bool ignore_display_settings() const { return _ignore_display_settings; }
    bool upload_logs_at_exit() const { return _upload_logs; }
    // Takes the developer configuration's flags (init_game does; tests too).
    void apply_dev_config(const DevConfig& config);

    drp::RenderPipeline* pipeline() const { return _pipeline.get(); }
    quarn::DynMusic* music() const { return _music.get(); }
    PostEffectState& post_effect() { return _post_effect; }
    const PostEffectState& post_effect() const { return _post_effect; }
    // The post-effect hooks of a game stage's render client (see AppRenderClient): the requested
    // screen-blur quality onto the pass, the pipeline's parameters, the look-up, grain and scene
    // textures.
    void update_post_effect(viz3::Renderable& post);
    void set_post_effect_params();
    void bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post);

    // The lighting set-up of the parameter database for index i, through its safe look-up.
    void set_lighting(i32 index);
    void reapply_lighting();
    const drp::Lighting& current_lighting() const;
    i32 lighting_index() const { return _lighting_i; }

    // The player's settings into the engine; force_display places the window even under the
    // developer flag ignore_display_settings.
    void apply_settings(bool force_display);
    // The one route of the settings pages: a page edits a copy of settings() and hands it down
    // with whether its change takes effect at once (only what it changed is applied); the copy
    // becomes the player's settings, and
    // the save file takes them when the page is left (save_changed_settings), only when a change
    // came since the save file last took them (false: nothing written).
    const Settings& settings() const;
    void change_settings(const Settings& edited, SettingsChange change);
    bool save_changed_settings();
    // The device is a software rasterizer (the video page says why its defaults are low).
    bool software_device() const { return _software_device; }
    void set_display_ops(const DisplayOps& ops) { _display = ops; }

    // The UI and HUD fonts of the current language.
    r2d::Font_ref load_fonts();
    r2d::Font_ref load_hud_fonts();
    void prev_language();
    void next_language();
    u32 language_index() const { return _language_i; }
    const Array<ShortName16>& languages() const { return _languages; }
    // One more language at the end of the list (the text tables name the game's; tests add more).
    void add_language(const char* name) { _languages.push_back(ShortName16(name), 4); }

    i32 selected_cell() const { return _selected_cell; }
    void set_selected_cell(i32 cell) { _selected_cell = cell; }

    // The world map of hex cells (vesk_AppWorldMap.cpp): rebuilt from the current profile's
    // levels (cell 0 selected; levels beyond WorldMapCoordLimit are left out with a warning); a
    // move of the selection by one cell onto an unlocked level, which becomes the profile's
    // current one (false, nothing changed, otherwise); the map drawn into a pixel area.
    void build_world_map_cells();
    bool world_map_neighbours(i32 dx, i32 dy);
    void draw_world_map(const Vector2& pos, const Vector2& size, const Color& cell, const Color& highlight,
                        UiCanvas& canvas);
    void draw_world_map(const Vector2& pos, const Vector2& size, const Color& cell, const Color& highlight);
    const Array<WorldMapCell>& cells() const { return _cells; }
    const Vector2i& map_origin() const { return _map_origin; }
    const Vector2i& map_size() const { return _map_size; }

    // The stages' game-UI frame painted in the skin (vesk_UISkin.cpp): the UI clock advanced (by
    // --fixed_frame_ms per call when given), the skin's colours set, the frame handed to it.
    void draw_ui_clock(float alpha);
    void paint_ui(UISkin& skin, f32 t, float alpha);

    const DisplayOps& display_ops() const { return _display; }

    // One of the command-line options "test_scene", "track" or "flight" was given.
    bool test_stage_asked() const { return _test_stage; }

    // Without a render pipeline the app owns none yet (tests make one).
    void make_pipeline();

    // The text tables beside the executable and the language list {"EN"}, "EN" selected.
    void load_text_tables();

private:
    // The pieces of the settings, each applied alone (apply_settings runs them all, change_settings
    // those whose fields an edit changed).
    void apply_volumes(const Settings::Audio& audio);
    void apply_flight_controls(const Settings::Input& input);
    void place_window(const Settings::Video& video, bool force_display);
    void apply_language(const ShortName& language);
    void apply_brightness(f32 brightness);
    void select_language(u32 index);
    void make_stages();

    bool _bypass_menu = false;
    bool _no_music = false;
    bool _show_game_stats = false;
    bool _rec_mode = false;
    char _default_level[LevelFileSize] = {};
    char _level_file[LevelFileSize] = {};
    char _next_level_file[LevelFileSize] = {};
    std::unique_ptr<drp::RenderPipeline> _pipeline;
    PostEffectState _post_effect;
    i32 _lighting_i = 0;
    app::Stage* _main_menu = nullptr;
    app::Stage* _mission = nullptr;
    app::Stage* _world_map = nullptr;
    GameMode _mode = GameMode::Campaign;
    i32 _difficulty = 1;
    bool _upload_logs = false;
    std::unique_ptr<quarn::DynMusic> _music;
    i32 _selected_cell = -1;
    Array<ShortName16> _languages;
    u32 _language_i = 0;
    bool _ignore_display_settings = false;
    float _music_scale = MusicScale;

    UiSounds _ui_sounds;
    DisplayOps _display;
    // The splash's image and bitmap between its paints of the start-up, the image decoded on a pool
    // worker from construction on (the first paint waits for it); let go once the game has started.
    SplashCache _splash;
    void decode_splash_ahead();
    mt::Activity<App> _splash_decode{this, &App::decode_splash_ahead};
    // A test stage of the executable runs in place of the game's stages.
    bool _test_stage = false;
    bool _software_device = false;
    r2d::Font_ref _ui_fonts[3];
    r2d::Font_ref _hud_fonts[3];
    rhi::TextureImage _loading_bg;
    // A settings change has come since the save file last took the settings.
    bool _settings_unsaved = false;
    bool _fonts_found = false;
    bool _hud_fonts_found = false;

    Array<WorldMapCell> _cells;
    Vector2i _map_origin;
    Vector2i _map_size;
    Array<u8> _open_grid; // per grid cell, row by row: 1 where an open level's cell is drawn
    rhi::TextureImage _cell_image;
    rhi::TextureImage _cell_fill_image;
};

// The part of a game stage's render client the application answers: while "vesk.post-effect" is
// on the pipeline's post pass, its three hooks go to the application's post effect. A stage's
// client derives from it and adds its own scene and overlay operations.
class AppRenderClient : public drp::RenderClient {
public:
    explicit AppRenderClient(App& app) : _app(app) {}
    void update_post_effect(const Vector2i& size, viz3::Renderable& post) override;
    void set_post_effect_params(const Vector2i& size, viz3::Renderable& post) override;
    void bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post) override;

protected:
    App& _app;
};

} // namespace tarnel::vesk
