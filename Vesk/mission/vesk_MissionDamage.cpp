// The damage rules: the player's mount has no hit points, every hit costs fuel (scaled by the
// difficulty, except a mine's), with its feedback (impact effect, shake, camera animation and
// blend, the score's hit penalty, the mission log line); the two developer commands that end a
// run at once; and the death sequence and shell flash of the entities the rules destroy.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

f32 damage_scale(const Param::DifficultyLevel& difficulty)
{
    const f32 s = difficulty.damage_scale;
    return std::isfinite(s) && s > 0.0f ? s : 0.0f;
}

bool out_of_power(game::Handle ctrl) { return std::floor(FlyCtrlPart::fuel(ctrl)) == 0.0f; }

} // namespace

void MissionStage::shake(i32 pulses)
{
    _rules.hit_shaker.set_amplitude_range(1.0f, 1.2f);
    _rules.hit_shaker.set_duration_range(0.02f, 0.09f);
    _rules.hit_shaker.start(pulses);
}

void MissionStage::hit_by_bullet(const Vector3& point, game::Handle bullet)
{
    static const u32 damage_name = core::hash_string("damage");
    f32 damage = 20.0f;
    f32 value = 0.0f;
    if (bullet == game::InvalidHandle || !game::GetEntityVar(bullet, damage_name, &value))
        core::report_assertion("", "bla!", __FILE__, __LINE__, false);
    else if (std::isnan(value))
        damage = 20.0f;
    else
        damage = value > 0.0f ? value : 0.0f;
    damage *= damage_scale(difficulty_settings());
    mission_log(_mission_time, "damage : (enemy-bullet)");
    spawn_at("LaserHitPlayer", Matrix4::make_translation(point.x, point.y, point.z));
    FlyCtrlPart::spend_fuel(_player_ctrl, damage);
    _score.on_player_hit();
    shake(3);
    camera_anim("player-hit.enemy-bullet", 3.0f, 0.1f);
}

void MissionStage::hit_obstacle(game::Handle obstacle, bool graze)
{
    f32 damage = 100.0f * damage_scale(difficulty_settings());
    if (graze)
        damage *= 0.25f;
    game::Handle behaviour = game::InvalidHandle;
    if (obstacle != game::InvalidHandle)
        game::FindPartByClass(&behaviour, obstacle, ShortName(game::BehaviourPart::ClassName));
    FlyCtrlPart::spend_fuel(_player_ctrl, damage);
    if (!_state.any(RunFlag::Dying))
        blend_to_base_camera();
    shake(5);
    if (behaviour != game::InvalidHandle) {
        game::SendBehaviourEvent(behaviour, game::Event("BreakApart"));
        _score.break_bonus(score_input(), obstacle, _player);
    }
    _score.on_player_hit();
    mission_log(_mission_time, "damage : (obstacle-hit)");
    if (graze)
        camera_anim("player-hit.graze", 0.9f, 0.7f);
    else
        camera_anim("player-hit.obstacle", 1.0f, 1.0f);
    const game::Handle fx = spawn_at("WallHit", Matrix4());
    if (fx != game::InvalidHandle && _player != game::InvalidHandle)
        game::AttachEntity(_player, fx);
    if (out_of_power(_player_ctrl))
        on_no_power(true);
}

void MissionStage::hit_by_lightning()
{
    FlyCtrlPart::spend_fuel(_player_ctrl, 100.0f * damage_scale(difficulty_settings()));
    if (!_state.any(RunFlag::Dying))
        blend_to_base_camera();
    _score.on_player_hit();
    mission_log(_mission_time, "damage : (lightning-hit)");
    camera_anim("player-hit.graze", 1.0f, 0.4f);
    if (out_of_power(_player_ctrl))
        on_no_power(true);
}

void MissionStage::hit_by_mine(game::Handle mine)
{
    FlyCtrlPart::spend_fuel(_player_ctrl, 200.0f);
    if (!_state.any(RunFlag::Dying))
        blend_to_base_camera();
    shake(5);
    _score.on_player_hit();
    mission_log(_mission_time, "damage : (mine-hit)");
    camera_anim("player-hit.mine", 0.9f, 0.7f);
    Vector3 p;
    if (mine != game::InvalidHandle)
        game::GetEntityPosition(&p, mine);
    spawn_at("MineExplosion", Matrix4::make_translation(p.x, p.y, p.z));
    if (out_of_power(_player_ctrl))
        on_no_power(true);
}

void MissionStage::cmd_win_mission() { end_mission(Result::Success); }

void MissionStage::cmd_lose_mission()
{
    resume();
    FlyCtrlPart::spend_fuel(_player_ctrl, 10000.0f);
}

Color MissionStage::death_color(game::Handle killer)
{
    if (killer == game::InvalidHandle)
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (game::EntityHasTag(killer, game::ParseEntityTags("PlayerProjectile,Fuel")))
        return Color(77.0f / 255.0f, 127.0f / 255.0f, 230.0f / 255.0f, 1.0f);
    return Color(230.0f / 255.0f, 94.0f / 255.0f, 77.0f / 255.0f, 1.0f);
}

void MissionStage::kill_entity(game::Handle entity, game::Handle killer)
{
    static const u32 death_fx_name = core::hash_string("death_fx");
    if (entity == game::InvalidHandle || !game::IsEntityAlive(entity))
        return;
    game::Handle vanish = game::InvalidHandle;
    game::Handle behaviour = game::InvalidHandle;
    game::FindPartByClass(&vanish, entity, ShortName(drp::VanishFX::ClassName));
    game::FindPartByClass(&behaviour, entity, ShortName(game::BehaviourPart::ClassName));
    if (behaviour != game::InvalidHandle)
        game::SendBehaviourEvent(behaviour, game::Event("die"));
    if (vanish != game::InvalidHandle) {
        const Color color = death_color(killer);
        game::AddEntityTags(entity, game::ParseEntityTags("Vanishing"));
        for (const char* cls : {"vesk.Attack", "vesk.Movement", "quarn.Weapon", "Behaviour", "Collider"})
            game::RemovePartsOfClass(entity, ShortName(cls));
        drp::VanishFX::start(vanish, color);
    }
    const char* fx = nullptr;
    if (game::GetEntityVarText(entity, death_fx_name, &fx) && fx != nullptr && fx[0] != 0) {
        Matrix4 m;
        game::GetEntityXform(&m, entity);
        spawn_at(fx, m);
    }
    if (game::EntityHasTag(entity, game::ParseEntityTags("Boss")))
        _boss_fight.remove_boss(boss_input(), entity);
    _aim.forget(entity);
}

void MissionStage::flash_shell(game::Handle entity)
{
    game::Handle shell = game::InvalidHandle;
    if (entity != game::InvalidHandle)
        game::FindPartByClass(&shell, entity, ShortName(ShellFXPart::ClassName));
    if (shell != game::InvalidHandle)
        ShellFXPart::start(shell, Color(0.6f, 0.6f, 1.0f, 1.0f), 0.15f);
}

} // namespace tarnel::vesk
