// The start of a run: the player spawned with its parts, the level loaded with its zone,
// lighting, key word and material drops, the shared layer started, the player placed at the
// start point behind a settled chase camera, and every per-run value reset. Also the restart,
// the mission clock and the fuel chips.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix4.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>
#include <span>
#include <cstring>
#include <memory>
#include <new>

namespace tarnel::vesk {

namespace {

constexpr const char* StartChannel = "vesk";
constexpr u32 MissionSeed = 0xDEADBABEu;

void check_part(game::Handle h, const char* expression)
{
    if (h == game::InvalidHandle)
        log::error(StartChannel, "assertion failed: %s\n", expression);
}

// The file name without directory and extension, cut to the buffer.
void level_name_of(const char* file, CharBuffer<64>& out)
{
    const char* slash = std::strrchr(file, '/');
    const char* base = slash != nullptr ? slash + 1 : file;
    const char* dot = std::strrchr(base, '.');
    const size_t n = dot != nullptr ? size_t(dot - base) : std::strlen(base);
    out.format("%.*s", int(n < 59 ? n : 59), base);
}

// Whether the package of the level's zone (made the active one) is loaded (asking the zone
// calls' load, which answers at once for a loaded package); false, after the reason in the log and
// the file that answers for it on the main page, when the list knows no zone of that uid or its
// package did not load: a level without its tiles and markers could not be finished.
bool zone_package_ready(const ShortName& uid, const char* level_file)
{
    const Zone* zone = nullptr;
    for (u32 i = 0; i < Common::zone_count() && zone == nullptr; ++i)
        if (Common::zone(i)->uid == uid)
            zone = Common::zone(i);
    if (zone == nullptr) {
        Common::refuse_unknown_zone(uid, level_file);
        return false;
    }
    if (Common::package_calls().load(zone->main_package.c_str()))
        return true;
    Common::refuse_unloaded_package(uid, level_file);
    return false;
}

f32 view_distance(i32 lighting_i)
{
    const f32 d = lighting_setup(lighting_i).fog.far_plane.distance;
    return d > 0.0f ? d : 300.0f;
}

// An intensity of the level's sky: 0..1, NaN as 0.
f32 unit_intensity(f32 v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

void color_floats(u32 packed, f32 out[4])
{
    const Color c(packed);
    out[0] = c.r();
    out[1] = c.g();
    out[2] = c.b();
    out[3] = c.a();
}

} // namespace

MissionView::SkyColors MissionView::sky_colors(u32 fog_far, u32 background, f32 background_intensity, u32 object1,
                                               f32 object1_intensity, u32 object2, f32 object2_intensity)
{
    MissionView::SkyColors c;
    color_floats(fog_far, c.base_dark);
    f32 to[4];
    color_floats(background, to);
    const f32 k = unit_intensity(background_intensity);
    for (u32 i = 0; i < 4; ++i)
        c.base_lite[i] = c.base_dark[i] + (to[i] - c.base_dark[i]) * k;
    color_floats(object1, c.object1);
    c.object1[3] = unit_intensity(object1_intensity);
    color_floats(object2, c.object2);
    c.object2[3] = unit_intensity(object2_intensity);
    return c;
}

void MissionStage::apply_sky(const Level& level)
{
    if (_sky.resource() == nullptr && !_sky.set_mesh("SkyDefault"))
        return;
    Array<viz3::MaterialPresetDesc> descs;
    descs.resize(1);
    viz3::MaterialPresetDesc& d = descs[0];
    d.set_defaults();
    d.uid = ShortName("sky");
    d.material_uid = ShortName("vesk-sky");
    d.alias = "sky";
    d.texture.set_count(1);
    d.texture[0].set_defaults();
    d.texture[0].sampler_uid = ShortName("Sky");
    // A level that names no image gets the plain one of the base package.
    const char* image = level.sky.background.image.c_str();
    d.texture[0].resource_uid = image[0] != 0 ? image : "sky-default";
    d.options.depth_test_enabled = true;
    d.options.depth_write_enabled = false;
    d.options.culling_disabled = false;
    if (!_sky.apply_presets(descs))
        log::warning(StartChannel, "the sky's material \"vesk-sky\" did not apply\n");
    const MissionView::SkyColors c = MissionView::sky_colors(
        lighting_setup(level.lighting_i).fog.far_plane.color, level.sky.background.color,
        level.sky.background.color_intensity, level.sky.object1.color, level.sky.object1.color_intensity,
        level.sky.object2.color, level.sky.object2.color_intensity);
    _sky.set_unique_param(ShortName("Color_BaseDark"), c.base_dark);
    _sky.set_unique_param(ShortName("Color_BaseLite"), c.base_lite);
    _sky.set_unique_param(ShortName("Color_Object1"), c.object1);
    _sky.set_unique_param(ShortName("Color_Object2"), c.object2);
}

u32 MissionStage::fuel_chip_percent(u32 type)
{
    return type >= 1010 && type <= 1016 ? 5u * (type - 1009u) : 0u;
}

f32 MissionStage::fuel_with_chips(f32 base, const u32* chips, u32 count)
{
    const f32 whole = std::floor(base);
    f32 total = whole;
    for (u32 i = 0; i < count; ++i)
        total += whole * f32(fuel_chip_percent(chips[i])) / 100.0f;
    return total;
}

void MissionStage::apply_fuel_chips()
{
    if (_player_ctrl == game::InvalidHandle)
        return;
    Array<Common::ItemEntry> chips;
    Common::equipped_chips(chips);
    u32 types[64];
    u32 n = 0;
    for (const Common::ItemEntry& e : chips)
        if (n < 64)
            types[n++] = u32(e.type_id);
    FlyCtrlPart::set_max_fuel(_player_ctrl, fuel_with_chips(FlyCtrlPart::max_fuel(_player_ctrl), types, n));
}

void MissionStage::reset_mission_clock()
{
    _mission_time = 0.0f;
    _score.reset(_player);
}

void MissionStage::restart(bool load_level)
{
    stop();
    CharBuffer<64> file;
    file.format("%s", _level_file.c_str());
    start_mission(file.c_str(), load_level);
    ui::GameUI::reset(false);
}

// The previous player goes first, then every entity; the player and its parts spawn anew.
void MissionStage::respawn_player()
{
    if (_player != game::InvalidHandle) {
        _fly_camera.clear_targets();
        _fly_camera.set_active(false);
        FlyCtrlPart::reset_motion(_player_ctrl);
        if (game::IsEntityAlive(_player))
            game::KillEntity(_player);
        _player = _player_ctrl = _player_mesh = _player_motion_add = _player_weapon = game::InvalidHandle;
    }
    game::KillAllEntities();
    game::SpawnEntityAt(&_player, ShortName("VeskOnDragon"), Matrix4::make_translation(0.0f, 0.1f, 0.0f));
    if (_player != game::InvalidHandle) {
        game::GetPart(&_player_ctrl, _player, ShortName("ctrl"));
        game::FindPartByClass(&_player_mesh, _player, ShortName("SkeletalMesh"));
        game::GetPart(&_player_motion_add, _player, ShortName("motion.add"));
        game::FindPartByClass(&_player_weapon, _player, ShortName(quarn::WeaponPart::ClassName));
    } else {
        log::error(StartChannel, "the player \"VeskOnDragon\" did not spawn\n");
    }
    check_part(_player_ctrl, "_player_ctrl.is_valid()");
    FlyCtrlPart::set_invert_y(_player_ctrl, _app.settings().input.invert_y_axis);
    FlyCtrlPart::set_swap_sticks(_player_ctrl, _app.settings().input.swap_sticks);
    check_part(_player_mesh, "_player_mesh.is_valid()");
    check_part(_player_motion_add, "_player_motion_add.is_valid()");
    check_part(_player_weapon, "_player_weapon.is_valid()");
}

// The weapon's mode and shot event, the fuel, the flight control and the chase camera (free look
// off).
void MissionStage::arm_player()
{
    set_weapon_mode(i32(quarn::WeaponPart::Mode::Single));
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::set_shot_event(_player_weapon, ShortName("vesk.PlayerShot"));
    apply_fuel_chips();
    if (_player != game::InvalidHandle) {
        FlyCtrlPart::bind_gamepad(_player_ctrl, i32(_app.default_gamepad()));
        FlyCtrlPart::prepare_run(_player_ctrl);
        FlyCtrlPart::set_suspended(_player_ctrl, false);
        _fly_camera.set_target(game::GetEntityNode(_player));
        _fly_camera.set_active(true);
        // A developer's free look ends with the run: it holds streaming and score back.
        _free_look.set_active(false);
        Matrix4 m;
        game::GetEntityXform(&m, _player);
        Behaviours::set_player_matrix(m);
    }
    _fly_camera.set_priority(990);
}

// The run's level: the boss and end flags cleared, the shared layer started on the level (or a
// new section without one), its names, lighting, sky, key word and material drops; the progress
// restarted.
bool MissionStage::begin_level(Level* level, const char* level_file, GameMode mode)
{
    _rules.begin_level();
    _boss_fight.reset();
    quarn::Game& g = quarn::game();
    if (level != nullptr) {
        if (mode == GameMode::Tutorial)
            level->world_limit.y_max = 75.0f;
        Common::activate_zone(level->zone);
        if (!zone_package_ready(level->zone, level_file))
            return false;
        // A test run that starts at a later section: the level's first section (its run-up) and
        // then that one, the sections between left out; the run keeps the level's own energy.
        const u32 skip = _switches.start_section;
        if (skip > 1) {
            if (skip < level->section.count()) {
                for (u32 i = 1; i < skip; ++i)
                    level->section.erase(1);
                log::note(StartChannel, "starting at section %u of \"%s\"\n", skip, level_file);
            } else {
                log::warning(StartChannel, "\"%s\" has %u sections, starting at its first\n", level_file,
                             level->section.count());
            }
        }
        g.start(*level, MissionSeed);
        _level_file.format("%.59s", level_file);
        level_name_of(level_file, _level_name);
        _hud.set_level(level_file, _level_name.c_str());
        _app.set_lighting(level->lighting_i);
        _lighting_i = level->lighting_i;
        _key_word.format("%.27s", level->gameplay.key_word.c_str());
        apply_sky(*level);
        const u32 rows = level->material_drop.count() < Level::MaxMaterialDrops ? level->material_drop.count()
                                                                                : Level::MaxMaterialDrops;
        MissionRules::DropRow drop[Level::MaxMaterialDrops];
        for (u32 i = 0; i < rows; ++i)
            drop[i] = {u32(level->material_drop[i].type), level->material_drop[i].weight};
        _rules.set_level(level->gameplay.hardcore_mode != 0, std::span<const MissionRules::DropRow>(drop, rows));
    } else {
        g.begin_section();
    }
    g.restart_progress();
    Behaviours::set_key_word(_key_word.c_str());
    Behaviours::set_active();
    return true;
}

// The first tiles, the player at the start point and a settled chase camera.
void MissionStage::settle_at_start()
{
    quarn::Game& g = quarn::game();
    if (_player != game::InvalidHandle) {
        _camera.set_position(Vector3(0.0f, 0.0f, 0.0f));
        _fly_camera.update(1.0f);
        g.update(_camera, Matrix4(), view_distance(_lighting_i));
        const Vector3 start = g.start_point(0);
        game::SetEntityXform(_player, Matrix4::make_translation(start.x, start.y, start.z));
        _camera.set_position(start);
        if (!g.world_limit_at(start, _world_limit_x, _world_limit_y)) {
            g.world_limit_x(_world_limit_x);
            g.world_limit_y(_world_limit_y);
        }
        _fly_camera.update(10.0f);
        FlyCtrlPart::set_world_bounds(_player_ctrl, _world_limit_x[0], _world_limit_x[1], _world_limit_y[0],
                                      _world_limit_y[1]);
    }
    for (u32 i = 0; i < 100; ++i)
        _fly_camera.update(10.0f);
}

// The warnings, clocks, flags, shot heat, HUD sway, targets and reticle of a new run.
void MissionStage::reset_run_state()
{
    _hud.reset();
    light_scale(1.0f);
    reset_mission_clock();
    _phase = RunPhase::Running;
    _state.clear(RunFlag::CameraFrozen | RunFlag::Dying | RunFlag::DriftingOut | RunFlag::MenuOpen);
    _rules.begin_run();
    _overlay.results().item_count = 0;
    i32 w = 0, h = 0;
    core::core().client_size(0, &w, &h);
    _aim.reset(w, h);
    _end_count = 0;
    // The debug drawer's own primitives and the mission log.
    rhi::DbgDraw::clear_custom();
    mission_log(_mission_time, "level started");
}

// The tutorial's step, the mode's music and the chip drops.
void MissionStage::start_mode(GameMode mode, bool no_music)
{
    if (mode == GameMode::Tutorial) {
        _tutorial.restart();
    }
    if (!no_music)
        music(mode == GameMode::Tutorial ? "tutor" : "main", true);
    _rules.begin_mode();
}

// A recording shows the HUD without its score panel and the overlay's text, at the lowest blur
// quality.
void MissionStage::apply_recording_mode()
{
    if (!_app.rec_mode())
        return;
    _dev.show_hud = true;
    _dev.show_score_panel = false;
    _dev.show_overlay_text = false;
    set_sblur_quality(_app.post_effect(), 0);
}

void MissionStage::start_mission(const char* level_file, bool load_level)
{
    if (level_file == nullptr)
        level_file = "";
    const GameMode mode = _app.mode();
    const bool no_music = _app.no_music();
    // The run's difficulty level, read from here on; the log line and the loading frame.
    _difficulty = _app.difficulty();
    log::print_local("starting \"%s\" (%s)\n", level_file, difficulty_settings().display_name.c_str());
    if (_mission_ops.draw_loading != nullptr)
        _mission_ops.draw_loading(_app);
    // A level that does not load starts no run: back to the menu with nothing spawned or booked.
    std::unique_ptr<Level> level;
    if (load_level) {
        level.reset(new (std::nothrow) Level());
        // Level names are relative to the game's folder, as every data file of the game is.
        CharBuffer<1024> path;
        if (level_file[0] == '/')
            path.format("%s", level_file);
        else
            path.format("%s/%s", _app.app_dir(), level_file);
        if (level == nullptr || !vesk::load_level(*level, path.c_str())) {
            log::error(StartChannel, "level \"%s\" did not load, back to the main menu\n", level_file);
            // A run in flight stops; an ended one keeps its results.
            if (_phase == RunPhase::Running)
                _phase = RunPhase::Idle;
            _app.switch_to(StageMainMenu);
            return;
        }
    }
    // The class-wide generators and the physics' step start over, so two runs started alike play
    // alike.
    quarn::ClassRandom::reset_all();
    if (phys::World* physics = phys::world())
        physics->begin_run();
    respawn_player();
    arm_player();
    if (!begin_level(level.get(), level_file, mode)) {
        // The zone's package did not load: no run without the level's tiles (the menu's switch
        // takes what was spawned away).
        if (_phase == RunPhase::Running)
            _phase = RunPhase::Idle;
        _app.switch_to(StageMainMenu);
        return;
    }
    level.reset();
    settle_at_start();
    reset_run_state();
    start_mode(mode, no_music);
    apply_recording_mode();
    _app.begin_perf_tracking();
    Common::add_mission();
}

} // namespace tarnel::vesk
