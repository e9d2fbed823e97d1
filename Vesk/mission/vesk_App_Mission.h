// vesk::MissionStage: the stage in which a level is flown (stage id 3 of vesk::App). One object
// lives with the application and every run reuses it: the mission camera, the chase camera, the
// handles of the player and its parts, the per-run flags and timers, the score and the results.
//
// Contract: enter starts a run on the application's level file (start_mission); update advances
// it (clocks, warnings, light, music, streaming, and the rules' ends: the fall, the end approach,
// the finish countdown); the render client draws the world, the sky and the game-UI layer;
// end_mission ends a run once (a second call while ended does nothing) and draw_results shows its
// results until Next, Retry or Give Up. What the stage does to the world outside (sounds, music,
// the save) goes through MissionOps so that tests record it. The public part is what the
// application and the engine call; what the tests and the scripted pilots read and drive goes
// through MissionProbe (vesk_MissionProbe.h). Main thread only.
//
// Member index. The stage keeps what every concern reads: cameras (_camera, _free_look,
// _fly_camera), _scene, _sky, _dashboard, _keyboard, the player's handles, _world_limit_x/_y, the
// run's phase _phase (RunPhase) and what holds beside it _state (RunFlag), the level's names,
// lighting and key word, the clocks, the counts of ends and saves, _switches and the developer's
// views (_dev). The parts are classes of their own: _rules (the world's events, collisions,
// damage, loot, the finish and the loss of power, with the end's flags, the drops and the hit
// shake: vesk_MissionRules.h), _score (vesk_ScoreCalc.h), _boss_fight (vesk_MissionBoss.h), _aim
// (aim and heat, vesk_MissionAim.h), _tutorial (vesk_MissionTutorial.h), _overlay (pause menu and
// results, vesk_MissionOverlay.h) and _hud (vesk_MissionHud.h). What a part reads of the run it
// takes as a record one function builds (rules_input, score_input, aim_input, hud_input,
// boss_input, tutorial_input, overlay_input); what a part does to the stage goes through its
// Owner: the tutorial's and the overlay's the stage answers itself, the others the objects of
// vesk_MissionOwners.h (_score_owner, _aim_owner, _rules_owner), each holding what it acts on; the
// rules tell the other parts what happened through one small interface each (_rules_camera,
// _rules_score, _rules_bosses, _rules_aim, _rules_tutorial, _rules_results).
// Sources, by concern: vesk_Mission.cpp (lifecycle and the records), vesk_MissionStart.cpp,
// vesk_MissionUpdate.cpp, vesk_MissionRender.cpp, vesk_MissionInput.cpp, vesk_MissionPlayer.cpp
// (the weapon), vesk_MissionEnd.cpp, pause and the overlay's choices in vesk_MissionPause.cpp, the
// dashboard in vesk_MissionDashboard.cpp; the rules in vesk_MissionRules.cpp (events),
// vesk_MissionCollision.cpp, vesk_MissionDamage.cpp and vesk_MissionPickups.cpp; the seams in
// vesk_MissionOps.h, the views' computations in vesk_MissionView.h, the flag words' form in
// vesk_FlagByte.h.
#pragma once
#include "Core/app/g_Application.h"
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/math/Random.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "DebugUtility/dbg_Dashboard.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/cam_FreeLook.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Quarn/quarn_Game.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/mission/vesk_FlyCamera.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionHud.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/mission/vesk_MissionOps.h"
#include "Vesk/mission/vesk_MissionOwners.h"
#include "Vesk/mission/vesk_MissionRules.h"
#include "Vesk/mission/vesk_MissionRun.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/mission/vesk_FlagByte.h"
#include "Vesk/mission/vesk_MissionView.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

namespace tarnel::viz3 {
class Scene3D;
}

namespace tarnel::vesk {

class App;

// The mission's developer display toggles and views (vesk_MissionInput.cpp,
// vesk_MissionDashboard.cpp).
struct MissionDevViews {
    bool show_hud = true;
    bool show_score_panel = true;
    bool show_overlay_text = true;
    bool phys_contacts = false;
    bool god_mode = false;
    bool show_render_stats = false;
    bool show_game_stats = false;
    bool show_game_debug = false;
    bool show_aiming_debug = false;
};

struct Level;

class MissionProbe;

// The stage answers privately what are its own operations: the parts' records, the tutorial's and
// the overlay's Owner, and the world's calls (its event listener, the flight controls' update hook,
// the dashboard's handler).
class MissionStage : public app::Stage,
                     public drp::RenderClient,
                     private MissionRecords,
                     private MissionTutorial::Owner,
                     private MissionOverlay::Owner,
                     private game::EventListener,
                     private FlyCtrlPart::UpdateHook,
                     private dbg::Dashboard::Handler {
public:
    // The run's phase (_phase) and what holds beside it (_state), vesk_MissionRun.h.
    using RunPhase = MissionRunPhase;
    using RunFlag = MissionRunFlag;
    // The rules' flags of the run's end, how a run ended (end_mission), a level's drop.
    using RulesFlag = MissionRules::Flag;
    using Result = MissionRules::Result;
    using DropPicker = MissionRules::DropPicker;

    explicit MissionStage(App& app);
    ~MissionStage() override;

    // Stage operations. The keys go to the weapon modes, fire, pause and tutorial dismissal and,
    // while the application's input is not captured, to the developer keys (vesk_MissionInput.cpp).
    void set_up() override;
    void tear_down() override;
    void enter() override;
    void leave() override;
    void update(float milliseconds) override;
    void step(float seconds) override;
    void draw() override;
    void key_down(i32 key) override { on_input(key); }
    void key_up(i32 key) override { on_debug_key(key); }
    void default_gamepad_changed(u32 device) override { on_default_gamepad(device); }
    void button_down(u32 device, i32 button) override { on_button_down(device, button); }
    void button_up(u32 device, i32 button) override { on_button_up(device, button); }
    void mouse_button_down(i32 button) override { on_mouse_down(button); }
    // The window lost the focus: a run in flight stops in its pause menu at once, before the
    // next frame moves it on.
    void focus_lost() override;

    // Render client.
    void set_render_constants() override;
    u32 forward_list_count() override { return 1; }
    u32 overlay_list_count() override { return 2; }
    void render_scene(const rhi::Handle* lists, u32 count) override;
    void render_overlay(const rhi::Handle* lists, u32 count) override;
    void update_post_effect(const Vector2i& size, viz3::Renderable& post) override;
    void set_post_effect_params(const Vector2i& size, viz3::Renderable& post) override;
    void bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post) override;

    // Runs.
    void start_mission(const char* level_file, bool load_level);
    void restart(bool load_level);
    void end_mission(Result result);
    void stop();
    void pause() override;
    void resume() override;
    void open_pause_menu();
    void close_pause_menu();

    // The fuel-chip bonus of an equipped chip type in percent (0 for others).
    static u32 fuel_chip_percent(u32 type);
    // The maximum fuel of a base and a list of chip types.
    static f32 fuel_with_chips(f32 base, const u32* chips, u32 count);

    // What tests and the scripted pilot read of the stage and hand it (vesk_MissionProbe.h).
    MissionProbe probe();

private:
    friend class MissionProbe;

    // Input and developer keys (vesk_MissionInput.cpp).
    void on_input(i32 key);
    void on_debug_key(i32 key);
    void on_default_gamepad(u32 device);
    void on_button_down(u32 device, i32 button);
    void on_button_up(u32 device, i32 button);
    void on_mouse_down(i32 button);

    // World events (to the rules), the step before the flight controls' update, the dashboard's
    // commands and view toggles (run_command, toggle_view).
    void on_event(const game::Event& event) override;
    void before() override { flow_update(); }
    void on_action(u32 dashboard_id, u32 entry_id) override { run_command(dashboard_id, entry_id); }
    void on_toggle(u32 dashboard_id, u32 entry_id, bool on) override { toggle_view(dashboard_id, entry_id, on); }
    void flow_update();

    // What the score calculator's record reads.
    Vector3 player_position() const;
    // The run's difficulty level: the entry of the parameters at the index fixed at the mission's
    // start (looked up at each read, so that a reloaded parameter file takes effect).
    const Param::DifficultyLevel& difficulty_settings() const;

    // Runs.
    void reset_mission_clock();
    void apply_fuel_chips();
    // The pointer is held in the window only while the player flies (each step says so).
    void hold_pointer_in_flight();
    void update_overlay(f32 seconds);
    // The pages of one step: the overlay's, then the tutorial's sequence in a Tutorial run outside
    // the pause menu.
    void update_pages(f32 seconds);
    void draw_results(f32 seconds);
    void set_weapon_mode(i32 mode) override;
    void fire_pressed();
    void fire_released();
    void cmd_win_mission();
    void cmd_lose_mission();
    // The application's profiler text, statistics counters and render counters, as their
    // toggles show them.
    void draw_developer_panels();
    // A 2D sound by cue name and gain.
    void play(const char* cue, f32 gain);
    // The tutorial's way out, and what the tutorial's and the pages' records read
    // (vesk_MissionEnd.cpp).
    bool tutorial_mode() const;
    bool leave_tutorial() override;
    ui::GameUI::Listener* page_listener();
    // What the pages read and do (vesk_MissionPause.cpp, vesk_MissionEnd.cpp).
    GameMode game_mode() const;
    bool succeeded() const;
    u32 default_gamepad() const;
    void settings_sound(const char* kind) override;
    // The settings page's route to the application (App::settings, change_settings, save_changed_settings).
    const Settings& player_settings() const;
    void change_settings(const Settings& edited) override;
    void settings_left() override;
    void results_shown(const char* title) override;
    // Dashboard commands and view toggles (vesk_MissionDashboard.cpp).
    void run_command(u32 sender, u32 command);
    void toggle_view(u32 sender, u32 entry, bool on);

    // The difficulty's speed scale (the boss fight's record).
    f32 speed_scale() const;
    r2d::Font_ref hud_font();
    // What each part reads of the run now.
    ScoreCalc::Input score_input() const override;
    MissionAim::Input aim_input() override;
    MissionHud::Input hud_input();
    MissionBossFight::Input boss_input() const override;
    MissionTutorial::Input tutorial_input() override;
    MissionOverlay::Input overlay_input();
    MissionRules::Input rules_input() const;
    // The end of a hold (the release signal, or the clock running again).
    void release_hold();

    void read_test_switches();
    void check_hold();
    void repeat_if_due(u32 step);
    void music(const char* group, bool queued);
    void light_scale(f32 scale);
    void apply_sky(const Level& level);
    void log_end(Result result);
    void register_listener();
    void build_dashboard();
    bool modifier_down(u32 key) const;
    // A tutorial text waiting for the player, outside the pause menu, taken away by a press: true
    // when the press went to it.
    bool dismiss_waiting_text();
    void toggle_pause_menu();
    void on_pause_choice(MissionOverlay::PauseChoice choice);
    // The start's steps (vesk_MissionStart.cpp), in their order.
    void respawn_player();
    void arm_player();
    // False when the level's zone package did not load or its zone file was refused (nothing of
    // the run is begun).
    bool begin_level(Level* level, const char* level_file, GameMode mode);
    void settle_at_start();
    void reset_run_state();
    void start_mode(GameMode mode, bool no_music);
    void apply_recording_mode();
    // The update's steps (vesk_MissionUpdate.cpp): the running run's frame.
    void update_run(f32 dt, bool viewing, const Vector3& player);

    App& _app;
    MissionOps _mission_ops;
    cam::Camera _camera;
    cam::FreeLook _free_look;
    FlyCamera _fly_camera;
    viz3::Scene3D* _scene = nullptr;
    viz3::StaticMeshNode _sky;
    dbg::Dashboard _dashboard;
    input::Keyboard* _keyboard = nullptr;
    game::Handle _player = game::InvalidHandle;
    game::Handle _player_ctrl = game::InvalidHandle;
    game::Handle _player_mesh = game::InvalidHandle;
    game::Handle _player_motion_add = game::InvalidHandle;
    game::Handle _player_weapon = game::InvalidHandle;
    f32 _world_limit_x[2] = {0.0f, 0.0f};
    f32 _world_limit_y[2] = {0.0f, 0.0f};
    RunPhase _phase = RunPhase::Idle;
    FlagByte<RunFlag> _state;
    CharBuffer<64> _level_file;
    CharBuffer<64> _level_name;
    i32 _lighting_i = 0;
    // The run's difficulty index, fixed by start_mission (-1 before: the application's).
    i32 _difficulty = -1;
    CharBuffer<32> _key_word;
    f32 _total_time = 0.0f;
    f32 _mission_time = 0.0f;
    // What answers the parts (vesk_MissionOwners.h), before the parts they are handed to.
    MissionScoreOwner _score_owner{_mission_time};
    MissionAimOwner _aim_owner{_mission_ops};
    MissionRulesOwner _rules_owner{*this, _mission_ops, _state, _phase};
    MissionRulesCamera _rules_camera{_fly_camera, _mission_ops};
    MissionRulesScore _rules_score{_score, *this};
    MissionRulesBosses _rules_bosses{_boss_fight, *this};
    MissionRulesAim _rules_aim{_aim, *this};
    MissionRulesTutorial _rules_tutorial{_tutorial, *this};
    MissionRulesResults _rules_results{_overlay};
    ScoreCalc _score;
    MissionTestSwitches _switches;
    bool _listening = false;
    bool _interval_warned = false;
    // The runs ended and the saves they made, since the last start.
    u32 _end_count = 0;
    u32 _save_count = 0;
    Array<rhi::Packet> _opaque;
    Array<rhi::Packet> _blended;
    // The shake of a hit on the player (the rules and the weapon's heat start it, the HUD shows it).
    Shaker _hit_shaker;
    // The dashboard's draws of a random chip, material and energy.
    Random _chip_random;
    Random _material_random;
    Random _energy_random;

    MissionRules _rules{_rules_owner,
                        {.camera = _rules_camera,
                         .score = _rules_score,
                         .bosses = _rules_bosses,
                         .aim = _rules_aim,
                         .tutorial = _rules_tutorial,
                         .results = _rules_results,
                         .hit_shaker = _hit_shaker}};
    MissionBossFight _boss_fight;
    MissionAim _aim;
    MissionTutorial _tutorial;
    MissionOverlay _overlay;
    MissionHud _hud;
    MissionDevViews _dev;
};

} // namespace tarnel::vesk
