// The mission stage's life: construction, set-up, enter, leave, tear-down, the step and the draw,
// the seams and the test switches.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Driver/Input/input_Os.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Quarn/quarn_DynMusic.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_Level.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tarnel::vesk {

namespace {

constexpr const char* MissionChannel = "vesk";
// A signal handler may portably write a volatile sig_atomic_t, which is why this is not a bool.
// MissionStage::step polls and clears it.
volatile std::sig_atomic_t g_release_signal = 0;

// Does nothing but raise the flag, since logging or touching the timeline is not allowed in a
// signal handler. The release itself happens in the next step.
void on_release_signal(int)
{
    g_release_signal = 1;
}

void engine_start_sound(const char* cue, f32 gain)
{
    audio::SoundDesc desc;
    desc.name = cue;
    desc.gain = gain;
    desc.flags = 0;
    audio::SoundPool::start(desc);
}

void engine_music(App& app, const char* group, bool queued)
{
    if (app.music() == nullptr)
        return;
    if (queued)
        app.music()->set_group_2(ShortName(group));
    else
        app.music()->set_group(ShortName(group));
}

bool engine_save()
{
    return Common::save_save_data();
}

void engine_change_settings(App& app, const Settings& edited, SettingsChange change)
{
    app.change_settings(edited, change);
}

void engine_ui_sound(App& app, const char* kind)
{
    app.play_activate_sound(core::hash_string(kind));
}

} // namespace

// Fills every seam with the engine's version. The lambdas capture nothing, which is what lets them
// convert to plain function pointers; the state they need arrives as the App argument.
MissionOps MissionOps::engine()
{
    MissionOps s;
    s.start_sound = &engine_start_sound;
    s.set_music_group = &engine_music;
    s.save = &engine_save;
    s.change_settings = &engine_change_settings;
    s.ui_sound = &engine_ui_sound;
    s.draw_loading = [](App& app) { app.draw_loading(); };
    s.set_light_scale = [](App& app, f32 scale) {
        if (drp::RenderPipeline* pipeline = app.pipeline())
            pipeline->set_light_scale(scale);
    };
    return s;
}

// Splits "<level>@<ms>,<ms>" without copying the name: "canyon@1500,3000" gives level length 6,
// times 1500 and 3000, and count 2. The length and the count are written only on success, while
// times may already hold some entries when a later one is rejected.
bool MissionTestSwitches::read_hold_at(const char* text, u32* level_length, u32 times[MaxHolds], u32* count)
{
    // The last '@' separates the two parts, so a level name may contain one itself.
    const char* at = text != nullptr ? std::strrchr(text, '@') : nullptr;
    if (at == nullptr || at == text || size_t(at - text) >= 64 || at[1] == 0)
        return false;
    u32 n = 0;
    for (const char* p = at + 1; *p != 0;) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 10);
        // strtoul accepts a sign and wraps a negative number into a huge positive one, so signs
        // are refused here. The range test matters where unsigned long is wider than 32 bits.
        if (end == p || v > 0xFFFFFFFFul || (*end != ',' && *end != 0) || *p == '-' || *p == '+')
            return false;
        // Times past MaxHolds are still checked for form but dropped, so a long list is shortened
        // rather than rejected.
        if (n < MaxHolds)
            times[n++] = u32(v);
        p = *end == ',' ? end + 1 : end;
        // After a final comma p stands at the end of the text and the loop would simply stop,
        // accepting "canyon@1500,"; this rejects it.
        if (*end == ',' && *p == 0)
            return false;
    }
    *level_length = u32(at - text);
    *count = n;
    return true;
}

// Clears the previous holds before parsing, so bad text leaves no hold behind rather than the old
// ones.
bool MissionTestSwitches::parse_hold_at(const char* text)
{
    hold_count = 0;
    holds_done = 0;
    holds_shown = 0;
    hold_level.clear();
    u32 level_length = 0;
    u32 times[MaxHolds] = {};
    u32 n = 0;
    if (!read_hold_at(text, &level_length, times, &n)) {
        log::warning(MissionChannel, "--hold_at wants <level name>@<ms>[,<ms>...], ignoring \"%s\"\n",
                     text != nullptr ? text : "");
        return false;
    }
    // The text is not terminated after the name, so the precision of the format limits the copy to
    // level_length characters.
    hold_level.format("%.*s", int(level_length), text);
    for (u32 i = 0; i < n; ++i)
        hold_ms[i] = times[i];
    hold_count = n;
    return true;
}

MissionStage::MissionStage(App& app)
    : _app(app), _mission_ops(MissionOps::engine()), _score(&_score_owner, &ParamDB.gameplay.score_calc),
      _aim(_aim_owner, _hit_shaker), _tutorial(*this), _overlay(*this), _hud(_score, _aim, _boss_fight, _tutorial)
{}

// A fresh snapshot for each call. The handles are copied as they stand, so a caller that keeps the
// result past a change of player would hold old ones.
MissionAim::Input MissionStage::aim_input()
{
    MissionAim::Input in;
    in.camera = &_camera;
    in.player = _player;
    in.player_ctrl = _player_ctrl;
    in.player_weapon = _player_weapon;
    in.player_motion_add = _player_motion_add;
    in.reticle_screen_pos = _hud.reticle_screen_pos();
    in.tutorial_mode = tutorial_mode();
    in.god_mode = _dev.god_mode;
    in.show_aiming_debug = _dev.show_aiming_debug;
    return in;
}

MissionHud::Input MissionStage::hud_input()
{
    MissionHud::Input in;
    in.camera = &_camera;
    in.player = _player;
    in.player_ctrl = _player_ctrl;
    in.running = _phase == RunPhase::Running;
    in.pre_end = _rules.state().flags.any(RulesFlag::PreEnd);
    in.mission_time = _mission_time;
    for (u32 i = 0; i < 2; ++i) {
        in.world_limit_x[i] = _world_limit_x[i];
        in.world_limit_y[i] = _world_limit_y[i];
    }
    in.hit_shaker = &_hit_shaker;
    in.tutorial_mode = tutorial_mode();
    in.show_score_panel = _dev.show_score_panel;
    in.show_aiming_debug = _dev.show_aiming_debug;
    in.hud_font = hud_font();
    return in;
}

ScoreCalc::Input MissionStage::score_input() const
{
    return {.boss_fight = _boss_fight.fighting(),
            .player_position = player_position(),
            .score_scale = difficulty_settings().score_scale};
}

MissionBossFight::Input MissionStage::boss_input() const
{
    return {.player = _player,
            .player_ctrl = _player_ctrl,
            .hardcore = _rules.state().flags.any(RulesFlag::Hardcore),
            .speed_scale = speed_scale()};
}

MissionTutorial::Input MissionStage::tutorial_input()
{
    return {.player_ctrl = _player_ctrl, .tutorial_mode = tutorial_mode(), .page_listener = page_listener()};
}

MissionOverlay::Input MissionStage::overlay_input()
{
    return {.game_mode = game_mode(),
            .succeeded = succeeded(),
            .default_gamepad = default_gamepad(),
            .settings = &player_settings(),
            .page_listener = page_listener()};
}

MissionRules::Input MissionStage::rules_input() const
{
    return {.player = _player,
            .player_ctrl = _player_ctrl,
            .mode = _app.mode(),
            .mission_time = _mission_time,
            .damage_scale = difficulty_settings().damage_scale,
            .game_dir = _app.app_dir()};
}

void MissionStage::on_event(const game::Event& event)
{
    _rules.on_event(rules_input(), event);
}

MissionStage::~MissionStage()
{
    // A stage deleted while entered or set up (not left, not torn down) takes back what it lent
    // to shared places: the next broadcast, flight-control update, billboard pass or scene pass
    // would reach freed memory.
    if (_listening)
        game::World::instance().listeners().remove(static_cast<game::EventListener*>(this));
    // Only a hook that is still this stage's is cleared; one set since by somebody else stays. The
    // render camera below is treated the same way.
    if (FlyCtrlPartClass::instance().hook() == static_cast<FlyCtrlPart::UpdateHook*>(this))
        FlyCtrlPart::clear_update_hook();
    if (vfx::render_camera() == &_camera)
        vfx::set_render_camera(nullptr);
    if (_scene != nullptr)
        viz3::VisualWorld3D::instance().remove_scene(_scene);
}

void MissionStage::set_up()
{
    _dev.show_game_stats = _app.show_game_stats();
    // The scene is created once and kept by later calls; tear_down removes it and resets the
    // pointer, after which set_up creates a new one.
    if (_scene == nullptr)
        _scene = viz3::VisualWorld3D::instance().add_scene(nullptr);
    _aim.set_up();
    _fly_camera.set_priority(1020);
    // The sky mesh; a missing one leaves the sky empty (a start tries again).
    if (_sky.set_mesh("SkyDefault")) {
        static const f32 dark[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        static const f32 lite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        _sky.set_unique_param(ShortName("Color_BaseDark"), dark);
        _sky.set_unique_param(ShortName("Color_BaseLite"), lite);
    } else {
        log::warning(MissionChannel, "no sky mesh \"SkyDefault\", the mission has no sky\n");
    }
    // The developer free look: slow, no easing, keeps flying while the timeline is frozen.
    _free_look.set_velocity(0.01f);
    _free_look.set_accelerate_changestep(0.0f);
    _free_look.set_turbo(4.0f);
    _free_look.set_threshold(3.0f * 3.14159265f / 800.0f);
    _free_look.set_horz_sensitivity(1.0f);
    _free_look.set_vert_sensitivity(1.0f);
    _free_look.set_camera(&_camera);
    _free_look.sync();
    _camera.set_clip_planes(0.5f, 3000.0f);
    _fly_camera.apply_config(ParamDB.base_camera);
    _fly_camera.set_camera(&_camera);
    // The game is passed as the probe's context, and game_ground_probe casts it back to
    // quarn::Game. Another probe set here would need a context of its own type.
    _fly_camera.set_ground_probe(&FlyCamera::game_ground_probe, &quarn::game());
    _hud.init_roll();
    build_dashboard();
    _state.clear(RunFlag::Entered);
    read_test_switches();
}

// Every switch here depends on "fixed_frame_ms": without that option the function returns before
// reading any of them and the switches keep their values.
void MissionStage::read_test_switches()
{
    const CommandLine* cl = core::core().command_line();
    if (cl == nullptr || cl->option_value("fixed_frame_ms") == nullptr)
        return;
    if (const char* hold = cl->option_value("hold_at"))
        _switches.parse_hold_at(hold);
    _switches.quit_on_results = cl->has_option("quit_on_results");
    if (const char* section = cl->option_value("start_section")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(section, &end, 10);
        // The whole text must be a number, so "3x" is refused, as is an empty value. The minus
        // sign needs its own test because strtoul would wrap it instead of failing.
        if (end == section || *end != 0 || section[0] == '-' || n >= quarn::Level::MaxSections)
            log::warning(MissionChannel, "--start_section wants a section number below %u, ignoring \"%s\"\n",
                         quarn::Level::MaxSections, section);
        else
            _switches.start_section = u32(n);
    }
    if (const char* runs = cl->option_value("repeat_runs")) {
        const long n = std::strtol(runs, nullptr, 10);
        // Anything outside 2 to 100 means a single run. A missing or out-of-range step count
        // becomes 0, which makes repeat_if_due wait for the run to end instead of counting steps.
        _switches.repeat_runs = n > 1 && n <= 100 ? u32(n) : 1u;
        const char* steps = cl->option_value("fixed_steps");
        const long k = steps != nullptr ? std::strtol(steps, nullptr, 10) : 0;
        _switches.run_steps = k > 0 && k <= 1000000 ? u32(k) : 0u;
    }
    // The handler is installed only when holds were parsed; otherwise this code leaves SIGUSR1
    // with the action it had.
    if (_switches.hold_count != 0)
        std::signal(SIGUSR1, &on_release_signal);
}

void MissionStage::register_listener()
{
    if (_listening)
        return;
    game::ListenerList& list = game::World::instance().listeners();
    const u32 before = list.count();
    list.add(static_cast<game::EventListener*>(this));
    // An unchanged count is taken as a refused registration. _listening then stays false, so
    // leave, tear_down and the destructor do not remove a listener that was not added here.
    if (list.count() == before) {
        log::error(MissionChannel, "assertion failed: !do_reg\n");
        return;
    }
    _listening = true;
}

void MissionStage::enter()
{
    input::Gamepad* pad = input::system().raw_gamepad(0);
    // A keyboard already set on the stage takes precedence over the system's first one.
    input::Keyboard* keyboard = _keyboard != nullptr ? _keyboard : input::system().keyboard(0);
    input::Mouse* mouse = input::system().mouse(0);
    register_listener();
    // The free look needs keyboard and mouse together; with either missing it falls back to the
    // gamepad, and with no gamepad it gets no device here.
    if (keyboard != nullptr && mouse != nullptr)
        _free_look.set_keyboard_mouse(keyboard, mouse);
    else if (pad != nullptr)
        _free_look.set_gamepad(pad);
    // The phase must be Idle before start_mission, because the test after that call reads a phase
    // still Idle as a start that failed.
    _phase = RunPhase::Idle;
    _state.clear(RunFlag::MenuOpen);
    _rules.forget_result();
    _overlay.set_paused(false);
    vfx::set_render_camera(&_camera);
    if (_scene != nullptr)
        _scene->add_renderable(&_sky);
    start_mission(_app.level_file(), true);
    // A level that did not load started no run and sent the game back to the menu, whose switch
    // ran this stage's leave already: nothing is marked entered or hooked after it.
    if (_phase == RunPhase::Idle)
        return;
    // The stage before (the world map) leaves its last page in the draw list.
    ui::GameUI::clear();
    // Set only once the run has started; until then step returns at once.
    _state.set(RunFlag::Entered);
    _overlay.reset_menu();
    FlyCtrlPart::set_update_hook(static_cast<FlyCtrlPart::UpdateHook*>(this));
}

// Undoes enter and ends the run. It can also run from inside enter, when a level fails to load, so
// it must cope with a stage that is not yet marked entered and has no hook set.
void MissionStage::leave()
{
    FlyCtrlPart::clear_update_hook();
    if (_scene != nullptr)
        _scene->remove_renderable(&_sky);
    _state.clear(RunFlag::Entered);
    core::timeline().set_frozen(false);
    _overlay.set_paused(false);
    stop();
    quarn::game().shutdown();
    if (_listening) {
        game::World::instance().listeners().remove(static_cast<game::EventListener*>(this));
        _listening = false;
    }
    _free_look.release_devices();
    game::KillAllEntities();
    // The entities are gone after KillAllEntities, so the handles to them are reset together;
    // player_position, for one, tests for an invalid handle.
    _player = _player_ctrl = _player_mesh = _player_motion_add = _player_weapon = game::InvalidHandle;
    _phase = RunPhase::Idle;
    _state.clear(RunFlag::MenuOpen);
    _rules.forget_result();
    vfx::set_render_camera(nullptr);
    input::os().hold_pointer(false);
}

void MissionStage::tear_down()
{
    // A mission still running is ended as aborted before it is stopped. In any other phase there
    // is no run to end, and only the listener and the scene are given back.
    if (_phase == RunPhase::Running) {
        end_mission(Result::Abort);
        stop();
    }
    if (_listening) {
        game::World::instance().listeners().remove(static_cast<game::EventListener*>(this));
        _listening = false;
    }
    if (_scene != nullptr) {
        viz3::VisualWorld3D::instance().remove_scene(_scene);
        // The null pointer keeps the destructor from removing the same scene a second time.
        _scene = nullptr;
    }
}

void MissionStage::step(float seconds)
{
    if (!_state.any(RunFlag::Entered))
        return;
    if (g_release_signal != 0) {
        // The flag is cleared even when nothing is held, so a signal that comes too early is
        // dropped and does not release a later hold.
        g_release_signal = 0;
        if (_switches.holding) {
            // The timeline is thawed together with the release. Were it left frozen, the mission
            // time would stand still although the hold is marked as over.
            core::timeline().set_frozen(false);
            release_hold();
        }
    }
    hold_pointer_in_flight();
    update_pages(seconds);
    if (Common::text_save()) {
        da::Serializable<>::update(seconds);
        _app.reapply_lighting();
        // The fly camera was given the base configuration in set_up; in this mode it is applied
        // again each step, so the current values of ParamDB reach it.
        _fly_camera.apply_config(ParamDB.base_camera);
    }
}

void MissionStage::update_pages(f32 seconds)
{
    update_overlay(seconds);
    // The overlay goes first, so the menu flag is read as it stands after that update. The
    // tutorial pauses while the menu is open.
    if (_app.mode() == GameMode::Tutorial && !_state.any(RunFlag::MenuOpen))
        _tutorial.update_tutorial(tutorial_input(), seconds);
}

void MissionStage::check_hold()
{
    MissionTestSwitches& s = _switches;
    // A timeline thawed by other code also ends the hold, so holding does not outlast the freeze.
    if (s.holding && !core::timeline().is_frozen())
        release_hold();
    // holds_done is the index of the next hold, so the times are taken in the order given, and
    // only in the level named by the switch.
    if (s.holds_done >= s.hold_count || std::strcmp(s.hold_level.c_str(), _level_name.c_str()) != 0)
        return;
    const f32 ms = _mission_time * 1000.0f;
    // The small tolerance absorbs float rounding in the mission time: a hold at 1500 ms is taken
    // at 1499.9995 ms instead of a whole step later.
    if (ms + 1e-3f < f32(s.hold_ms[s.holds_done]))
        return;
    log::print_local("holding at %u ms\n", s.hold_ms[s.holds_done]);
    ++s.holds_done;
    s.holding = true;
    core::timeline().set_frozen(true);
}

// "--repeat_runs": a run that has taken its steps (or ended) goes back to the main menu, and the
// same level starts again from there as a new mission does, with everything a new mission resets.
// The new run is entered at the next frame's update, before its first step, as the first run was
// at the game's start: a run that began in the middle of a frame would be a world step ahead.
void MissionStage::repeat_if_due(u32 step)
{
    MissionTestSwitches& s = _switches;
    // With repeat_runs 3, restarts happen at runs_done 0 and 1; at 2 the sum reaches 3 and the
    // last run goes on. The default of one run never restarts.
    if (s.runs_done + 1 >= s.repeat_runs)
        return;
    // A step count, when given, decides alone, even if the mission ended earlier; without one the
    // run must have reached Ended.
    if (s.run_steps > 0 ? step < s.run_steps : _phase != RunPhase::Ended)
        return;
    ++s.runs_done;
    log::note(MissionChannel, "run %u of %u ends, the level starts again\n", s.runs_done, s.repeat_runs);
    _app.switch_to(StageMainMenu);
    // Deferral is on only around the second switch, so the change to the main menu is requested
    // without it and the new mission waits.
    _app.set_deferred_switching(true);
    _app.switch_to(StageMission);
    _app.set_deferred_switching(false);
}

// A hold stops the clock, not the player: a fire key pressed meanwhile and still down fires as
// the run goes on, as if pressed at that moment.
void MissionStage::release_hold()
{
    // The hold is over before fire_pressed runs, and fire_held is cleared before the call, so a
    // press made during the hold is passed on once.
    _switches.holding = false;
    log::print_local("released\n");
    if (_switches.fire_held) {
        _switches.fire_held = false;
        fire_pressed();
    }
}

void MissionStage::draw()
{
    i32 w = 0, h = 0;
    core::core().client_size(0, &w, &h);
    // A client area without size, as a minimised window can have, is raised to 1 by 1 so that the
    // renderer does not get an empty viewport.
    const u32 view[4] = {0, 0, u32(w > 0 ? w : 1), u32(h > 0 ? h : 1)};
    // The debug shapes are submitted before the pipeline renders, so that they can belong to this
    // frame.
    if (_dev.show_game_debug)
        _aim.draw_debug(aim_input());
    if (drp::RenderPipeline* pipeline = _app.pipeline())
        pipeline->render(_camera, view, *this);
    rhi::present();
    // The hold's first frame is on the screen, drawn after the update that held it (whose loads
    // ran on this thread): what a test grabs from now on is the held picture.
    MissionTestSwitches& s = _switches;
    // holds_shown trails holds_done until a frame of the hold has been presented, so the message
    // is printed once per hold. check_hold has already advanced holds_done, hence the index one
    // lower: during the first hold it is 1 and the time is hold_ms[0].
    if (s.holding && s.holds_shown < s.holds_done) {
        s.holds_shown = s.holds_done;
        log::print_local("held frame shown at %u ms\n", s.hold_ms[s.holds_done - 1]);
    }
}

void MissionStage::play(const char* cue, f32 gain)
{
    // A null entry makes the call do nothing, so a test can silence one seam and keep the others;
    // light_scale and music follow the same rule.
    if (_mission_ops.start_sound != nullptr)
        _mission_ops.start_sound(cue, gain);
}

void MissionStage::light_scale(f32 scale)
{
    if (_mission_ops.set_light_scale != nullptr)
        _mission_ops.set_light_scale(_app, scale);
}

void MissionStage::music(const char* group, bool queued)
{
    if (_mission_ops.set_music_group != nullptr)
        _mission_ops.set_music_group(_app, group, queued);
}

// ---- Score calculator owner

Vector3 MissionStage::player_position() const
{
    Vector3 p;
    // The handle can outlast its entity, so both tests are needed before the position is read.
    // Without a living player the default-constructed vector is returned.
    if (_player != game::InvalidHandle && game::IsEntityAlive(_player))
        game::GetEntityPosition(&p, _player);
    return p;
}

const Param::DifficultyLevel& MissionStage::difficulty_settings() const
{
    // A _difficulty of zero or more overrides the app's setting; a negative one means there is no
    // override. The damage, score and speed scales all come through here, so they follow the same
    // level.
    return difficulty_level(_difficulty >= 0 ? _difficulty : _app.difficulty());
}

f32 MissionStage::speed_scale() const
{
    return difficulty_settings().speed_scale;
}

} // namespace tarnel::vesk
