// What the parts do to the stage and the world's calls into it, each forwarded to the stage's
// operation of the same name.
#include "Vesk/mission/vesk_MissionOwners.h"

#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/ShortName.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"

#include <cstdio>
#include <utility>

namespace tarnel::vesk {

// ---- Score calculator

bool MissionScoreOwner::ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    return _stage.ray_test(query, result);
}
void MissionScoreOwner::log_message(const char* message)
{
    _stage.log_message(message);
}

// ---- Aim and heat

bool MissionAimOwner::ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    return _stage.ray_test(query, result);
}
void MissionAimOwner::play(const char* cue, f32 gain)
{
    _stage.play(cue, gain);
}

// ---- Tutorial

void MissionTutorialOwner::pause()
{
    _stage.pause();
}
void MissionTutorialOwner::resume()
{
    _stage.resume();
}
void MissionTutorialOwner::set_weapon_mode(i32 mode)
{
    _stage.set_weapon_mode(mode);
}
bool MissionTutorialOwner::leave_tutorial()
{
    return _stage.leave_tutorial();
}

// ---- Pause menu, settings page and results

void MissionOverlayOwner::settings_sound(const char* kind)
{
    _stage.settings_sound(kind);
}
void MissionOverlayOwner::change_settings(const Settings& edited)
{
    _stage.change_settings(edited);
}
void MissionOverlayOwner::settings_left()
{
    _stage.settings_left();
}
void MissionOverlayOwner::results_shown(const char* title)
{
    _stage.results_shown(title);
}

// ---- Rules

game::Handle MissionRulesOwner::spawn_at(const char* type, const Matrix4& at)
{
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName(type), at);
    if (h == game::InvalidHandle)
        log::warning("vesk", "could not spawn \"%s\", going on\n", type);
    if (_stage._mission_ops.spawned != nullptr)
        _stage._mission_ops.spawned(type, at, h);
    return h;
}

void MissionRulesOwner::camera_anim(const char* name, f32 speed, f32 amplitude)
{
    FlyCamera::AnimParams params;
    params.speed = speed;
    params.scale = amplitude;
    _stage._fly_camera.play_animation(name, params);
    if (_stage._mission_ops.camera != nullptr) {
        char text[96];
        std::snprintf(text, sizeof(text), "anim %s %g %g", name, double(speed), double(amplitude));
        _stage._mission_ops.camera(text);
    }
}

void MissionRulesOwner::camera_blend(const FlyCameraConfig& config, const char* name, f32 seconds)
{
    _stage._fly_camera.blend_to(config, seconds);
    if (_stage._mission_ops.camera != nullptr) {
        char text[96];
        std::snprintf(text, sizeof(text), "blend %s %g", name, double(seconds));
        _stage._mission_ops.camera(text);
    }
}

const FlyCameraConfig& MissionRulesOwner::chase_camera()
{
    return _stage._fly_camera.base_config();
}

void MissionRulesOwner::stop_camera()
{
    _stage._fly_camera.stop_animations();
    if (_stage._mission_ops.camera != nullptr)
        _stage._mission_ops.camera("stop");
}

void MissionRulesOwner::hold_camera()
{
    _stage._fly_camera.set_hold(true);
    if (_stage._mission_ops.camera != nullptr)
        _stage._mission_ops.camera("hold 1");
}

void MissionRulesOwner::camera_off()
{
    _stage._fly_camera.set_active(false);
}
bool MissionRulesOwner::dying()
{
    return _stage._state.any(MissionStage::RunFlag::Dying);
}
bool MissionRulesOwner::drifting_out()
{
    return _stage._state.any(MissionStage::RunFlag::DriftingOut);
}
void MissionRulesOwner::set_dying()
{
    _stage._state.set(MissionStage::RunFlag::Dying);
}
void MissionRulesOwner::set_drifting_out()
{
    _stage._state.set(MissionStage::RunFlag::DriftingOut);
}
bool MissionRulesOwner::ended()
{
    return _stage._phase == MissionStage::RunPhase::Ended;
}
void MissionRulesOwner::end_mission(MissionRules::Result result)
{
    _stage.end_mission(result);
}

void MissionRulesOwner::kill_bonus(game::Handle object, game::Handle by)
{
    _stage._score.kill_bonus(_stage.score_input(), object, by);
}

void MissionRulesOwner::break_bonus(game::Handle object, game::Handle by)
{
    _stage._score.break_bonus(_stage.score_input(), object, by);
}

void MissionRulesOwner::player_hit()
{
    _stage._score.on_player_hit();
}
void MissionRulesOwner::add_boss(game::Handle entity)
{
    _stage._boss_fight.add_boss(entity);
}
void MissionRulesOwner::remove_boss(game::Handle entity)
{
    _stage._boss_fight.remove_boss(_stage.boss_input(), entity);
}
void MissionRulesOwner::mark_boss(MissionBossFight::Flag flag)
{
    _stage._boss_fight.mark(flag);
}
void MissionRulesOwner::forget_target(game::Handle entity)
{
    _stage._aim.forget(entity);
}
void MissionRulesOwner::player_shot(const game::Event& event)
{
    _stage._aim.on_player_shot(_stage.aim_input(), event);
}

void MissionRulesOwner::play_clip(game::Handle motion, const char* clip)
{
    if (_stage._aim.aim_ops().play_clip != nullptr)
        _stage._aim.aim_ops().play_clip(motion, clip, 0.0f);
    else
        game::KeyframedMotionPart::play_clip(motion, clip, 0.0f);
}

i32 MissionRulesOwner::tutorial_step()
{
    return _stage._tutorial.step();
}
void MissionRulesOwner::tutorial_count()
{
    _stage._tutorial.count();
}
void MissionRulesOwner::tutorial_hint()
{
    _stage._tutorial.show_tutorial_hint(_stage.tutorial_input());
}
void MissionRulesOwner::book_item(u32 type)
{
    _stage._overlay.book_item(type);
}
void MissionRulesOwner::play(const char* cue, f32 gain)
{
    _stage.play(cue, gain);
}

// ---- The world's calls

void MissionWorldHooks::on_event(const game::Event& event)
{
    _stage.on_event(event);
}
void MissionWorldHooks::before()
{
    _stage.flow_update();
}
void MissionWorldHooks::on_action(u32 dashboard_id, u32 entry_id)
{
    _stage.run_command(dashboard_id, entry_id);
}
void MissionWorldHooks::on_toggle(u32 dashboard_id, u32 entry_id, bool on)
{
    _stage.toggle_view(dashboard_id, entry_id, on);
}

} // namespace tarnel::vesk
