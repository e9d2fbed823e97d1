// vesk::MissionProbe: what the tests and the scripted pilot read of the mission stage, the seams they hand it (its operations on the world and its aiming's, the
// keyboard, the player's parts, the key word, the test holds) and the stage's inner operations
// they drive one at a time (the events, the loss of power, the weapon, the dashboard, the pages'
// frames). A case that drives a part builds that part alone, or acts through the stage's calls,
// keys and events; the rules' own cases drive MissionRules alone. The game's own code never goes
// through it.
//
// Contract: a view of one stage (MissionStage::probe), valid while the stage lives; it keeps no
// state of its own. Main thread only.
#pragma once
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/vesk_App_Mission.h"

namespace tarnel::vesk {

class MissionProbe {
public:
    using RunPhase = MissionStage::RunPhase;
    using RunFlag = MissionStage::RunFlag;
    using RulesFlag = MissionStage::RulesFlag;
    using DropPicker = MissionStage::DropPicker;

    explicit MissionProbe(MissionStage& stage) : _s(stage) {}

    // The run.
    RunPhase run_phase() const { return _s._phase; }
    bool running() const { return _s._phase == RunPhase::Running; }
    const FlagByte<RunFlag>& run_flags() const { return _s._state; }
    const FlagByte<RulesFlag>& rules_flags() const { return _s._rules.state().flags; }
    f32 mission_time() const { return _s._mission_time; }
    const Vector3& end_position() const { return _s._rules.state().end_pos; }
    u32 end_count() const { return _s._end_count; }
    u32 save_count() const { return _s._save_count; }
    bool boss_fight() const { return _s._boss_fight.fighting(); }
    const char* level_file() const { return _s._level_file.c_str(); }
    const char* level_name() const { return _s._level_name.c_str(); }
    const char* key_word() const { return _s._key_word.c_str(); }
    const f32* world_limit_y() const { return _s._world_limit_y; }
    const Shaker& hit_shaker() const { return _s._hit_shaker; }
    const DropPicker& material_drop() const { return _s._rules.state().material_drop; }
    const DropPicker& chip_drop() const { return _s._rules.state().chip_drop; }

    // The player of the run and its parts.
    game::Handle player() const { return _s._player; }
    game::Handle player_ctrl() const { return _s._player_ctrl; }
    game::Handle player_mesh() const { return _s._player_mesh; }
    game::Handle player_motion_add() const { return _s._player_motion_add; }
    game::Handle player_weapon() const { return _s._player_weapon; }

    // The parts, the cameras, the scene and the developer's views, to read.
    const MissionAim& aim() const { return _s._aim; }
    const MissionBossFight& bosses() const { return _s._boss_fight; }
    const MissionOverlay& overlay() const { return _s._overlay; }
    const MissionTestSwitches& switches() const { return _s._switches; }
    const cam::Camera& camera() const { return _s._camera; }
    const FlyCamera& fly_camera() const { return _s._fly_camera; }
    viz3::Scene3D* scene() const { return _s._scene; }
    const viz3::StaticMeshNode& sky() const { return _s._sky; }
    const dbg::Dashboard& dashboard() const { return _s._dashboard; }
    const cam::FreeLook& free_look() const { return _s._free_look; }
    bool dashboard_active() const { return _s._dashboard.is_active(); }
    bool free_look_active() const { return _s._free_look.state_flag(); }
    bool god_mode() const { return _s._dev.god_mode; }
    bool show_game_debug() const { return _s._dev.show_game_debug; }
    bool show_aiming_debug() const { return _s._dev.show_aiming_debug; }
    Vector2 reticle_screen_pos() const { return _s._hud.reticle_screen_pos(); }
    u32 default_gamepad() const { return _s.default_gamepad(); }
    r2d::Font_ref hud_font() const { return _s.hud_font(); }
    const MissionTutorial& tutorial() const { return _s._tutorial; }
    // The parts whole-stage cases still put in a state of their own before the stage acts: the
    // score before a run's end (the energy and the boards' values follow from it exactly), the
    // HUD's limit warning (only the HUD's draw in the render pass raises it).
    ScoreCalc& score() { return _s._score; }
    MissionHud& hud() { return _s._hud; }

    // The parts' records, as the stage builds them now.
    MissionAim::Input aim_input() const { return _s.aim_input(); }
    MissionHud::Input hud_input() const { return _s.hud_input(); }
    MissionBossFight::Input boss_input() const { return _s.boss_input(); }
    MissionTutorial::Input tutorial_input() const { return _s.tutorial_input(); }

    // Seams: the stage's operations on the world and its aiming's (ray tests, motions, clips), the
    // keyboard the modifiers are read from and the dashboard listens to (null: the input system's
    // keyboard 0), the player's parts (the start spawns them; tests hand their own), the level's
    // key word.
    void set_mission_ops(const MissionOps& seams) { _s._mission_ops = seams; }
    void set_aim_ops(const MissionAimOps& seams) { _s._aim.set_aim_ops(seams); }
    void use_keyboard(input::Keyboard* keyboard)
    {
        _s._keyboard = keyboard;
        _s._dashboard.use_keyboard(keyboard);
    }
    void set_player_parts(game::Handle player, game::Handle ctrl, game::Handle weapon)
    {
        _s._player = player;
        _s._player_ctrl = ctrl;
        _s._player_weapon = weapon;
    }
    void set_key_word(const char* word) { _s._key_word.format("%.27s", word != nullptr ? word : ""); }
    // The test holds as "--hold_at" gives them ("<level name>@<ms>[,<ms>...]"); false when malformed.
    bool set_hold_at(const char* text) { return _s._switches.parse_hold_at(text); }

    // The stage's inner operations, one at a time.
    void on_event(const game::Event& event) { _s.on_event(event); }
    void on_no_power(bool hit) { _s._rules.on_no_power(_s.rules_input(), hit); }
    void begin_finish() { _s._rules.begin_finish(); }
    void set_dying() { _s._state.set(RunFlag::Dying); }
    void set_weapon_mode(i32 mode) { _s.set_weapon_mode(mode); }
    void fire_pressed() { _s.fire_pressed(); }
    void fire_released() { _s.fire_released(); }
    void cmd_win_mission() { _s.cmd_win_mission(); }
    void cmd_lose_mission() { _s.cmd_lose_mission(); }
    void run_command(u32 sender, u32 command) { _s.run_command(sender, command); }
    void toggle_view(u32 sender, u32 entry, bool on) { _s.toggle_view(sender, entry, on); }
    // A dashboard toggle set as its key would, and the developer panels it shows.
    void set_toggle(u32 entry, bool on)
    {
        _s._dashboard.find_entry(entry).set_toggle(on);
        _s.toggle_view(_s._dashboard.id(), entry, on);
    }
    void draw_developer_panels() { _s.draw_developer_panels(); }
    void release_hold() { _s.release_hold(); }
    void update_overlay(f32 seconds) { _s.update_overlay(seconds); }
    void update_pages(f32 seconds) { _s.update_pages(seconds); }
    void draw_results(f32 seconds) { _s.draw_results(seconds); }

private:
    MissionStage& _s;
};

inline MissionProbe MissionStage::probe()
{
    return MissionProbe(*this);
}

} // namespace tarnel::vesk
