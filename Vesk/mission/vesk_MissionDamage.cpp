// The damage rules: the player's mount has no hit points, every hit costs fuel. Two tables give
// them: the fuel each kind of hit costs before the difficulty's scale (a mine's is not scaled),
// and the feedback that goes with it (the mission log line, the impact effect and where it goes,
// the hit shaker's pulses, the camera animation, the blend back to the base camera). One walk
// runs a row of each; a bullet's log line and impact come before its fuel is spent, the others'
// after, and every kind but the bullet (whose fuel broadcast is its only way out) checks the
// power left at its end. Then the death sequence and the shell flash of what the rules destroy.
#include "Vesk/mission/vesk_MissionRules.h"

#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

// Where a hit's impact effect goes: nowhere, at the point given (the contact point, the mine's
// position), or attached to the player.
enum class ImpactAt : u8 { None, Point, Player };

// The fuel a kind of hit costs: its base, and whether the difficulty's damage scale applies.
struct DamageAmount {
    f32 base;
    bool scaled;
};

// The feedback of a kind of hit.
struct DamageFeedback {
    const char* log_line;
    const char* impact;
    ImpactAt impact_at;
    i32 shake_pulses;
    const char* camera_anim;
    f32 anim_speed;
    f32 anim_amplitude;
    bool blend_to_base;
    // The log line and the impact before the fuel is spent (else after the camera animation).
    bool feedback_first;
    // Out of power at the end (the fuel truncated to a whole 0) runs the loss of power.
    bool checks_power;
};

// Rows by MissionRules::Damage: Bullet, Obstacle, Graze, Lightning, Mine.
constexpr DamageAmount Amounts[] = {
    {20.0f, true}, // the bullet's own "damage" when it has one
    {100.0f, true}, {25.0f, true}, {100.0f, true}, {200.0f, false},
};

constexpr DamageFeedback Feedback[] = {
    {"damage : (enemy-bullet)", "LaserHitPlayer", ImpactAt::Point, 3, "player-hit.enemy-bullet", 3.0f, 0.1f, false,
     true, false},
    {"damage : (obstacle-hit)", "WallHit", ImpactAt::Player, 5, "player-hit.obstacle", 1.0f, 1.0f, true, false, true},
    {"damage : (obstacle-hit)", "WallHit", ImpactAt::Player, 5, "player-hit.graze", 0.9f, 0.7f, true, false, true},
    {"damage : (lightning-hit)", nullptr, ImpactAt::None, 0, "player-hit.graze", 1.0f, 0.4f, true, false, true},
    {"damage : (mine-hit)", "MineExplosion", ImpactAt::Point, 5, "player-hit.mine", 0.9f, 0.7f, true, false, true},
};

f32 usable_scale(f32 s)
{
    return std::isfinite(s) && s > 0.0f ? s : 0.0f;
}

bool out_of_power(game::Handle ctrl)
{
    return std::floor(FlyCtrlPart::fuel(ctrl)) == 0.0f;
}

} // namespace

void MissionRules::shake(i32 pulses)
{
    _hit_shaker.set_amplitude_range(1.0f, 1.2f);
    _hit_shaker.set_duration_range(0.02f, 0.09f);
    _hit_shaker.start(pulses);
}

void MissionRules::blend_to_base_camera()
{
    _camera.camera_blend(ParamDB.base_camera, "base_camera", ParamDB.camera_transition.blendin_duration);
}

void MissionRules::take_hit(const Input& in, Damage kind, f32 base, const Vector3& at, game::Handle obstacle,
                            game::Handle breaks)
{
    const DamageAmount& amount = Amounts[u32(kind)];
    const DamageFeedback& f = Feedback[u32(kind)];
    const f32 damage = amount.scaled ? base * usable_scale(in.damage_scale) : base;
    const auto impact = [&] {
        if (f.impact_at == ImpactAt::Point) {
            _owner.spawn_at(f.impact, Matrix4::make_translation(at.x, at.y, at.z));
        } else if (f.impact_at == ImpactAt::Player) {
            const game::Handle fx = _owner.spawn_at(f.impact, Matrix4());
            if (fx != game::InvalidHandle && in.player != game::InvalidHandle)
                game::AttachEntity(in.player, fx);
        }
    };
    if (f.feedback_first) {
        mission_log(in.mission_time, "%s", f.log_line);
        impact();
    }
    FlyCtrlPart::spend_fuel(in.player_ctrl, damage);
    if (f.blend_to_base && !_owner.dying())
        blend_to_base_camera();
    if (f.shake_pulses > 0)
        shake(f.shake_pulses);
    // An obstacle with a behaviour breaks apart, a bonus for the player.
    if (breaks != game::InvalidHandle) {
        game::SendBehaviourEvent(breaks, game::Event("BreakApart"));
        _score.break_bonus(obstacle, in.player);
    }
    _score.player_hit();
    if (!f.feedback_first)
        mission_log(in.mission_time, "%s", f.log_line);
    _camera.camera_anim(f.camera_anim, f.anim_speed, f.anim_amplitude);
    if (!f.feedback_first)
        impact();
    if (f.checks_power && out_of_power(in.player_ctrl))
        on_no_power(in, true);
}

void MissionRules::hit_by_bullet(const Input& in, const Vector3& point, game::Handle bullet)
{
    static const u32 damage_name = core::hash_string("damage");
    f32 damage = Amounts[u32(Damage::Bullet)].base;
    f32 value = 0.0f;
    if (bullet == game::InvalidHandle || !game::GetEntityVar(bullet, damage_name, &value))
        core::report_assertion("", "bla!", __FILE__, __LINE__, false);
    else if (!std::isnan(value))
        damage = value > 0.0f ? value : 0.0f;
    take_hit(in, Damage::Bullet, damage, point, game::InvalidHandle, game::InvalidHandle);
}

void MissionRules::hit_obstacle(const Input& in, game::Handle obstacle, bool graze)
{
    const Damage kind = graze ? Damage::Graze : Damage::Obstacle;
    game::Handle behaviour = game::InvalidHandle;
    if (obstacle != game::InvalidHandle)
        game::FindPartByClass(&behaviour, obstacle, ShortName(game::BehaviourPart::ClassName));
    take_hit(in, kind, Amounts[u32(kind)].base, Vector3(), obstacle, behaviour);
}

void MissionRules::hit_by_mine(const Input& in, game::Handle mine)
{
    Vector3 p;
    if (mine != game::InvalidHandle)
        game::GetEntityPosition(&p, mine);
    take_hit(in, Damage::Mine, Amounts[u32(Damage::Mine)].base, p, game::InvalidHandle, game::InvalidHandle);
}

Color MissionRules::death_color(game::Handle killer)
{
    if (killer == game::InvalidHandle)
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (game::EntityHasTag(killer, game::ParseEntityTags("PlayerProjectile,Fuel")))
        return Color(77.0f / 255.0f, 127.0f / 255.0f, 230.0f / 255.0f, 1.0f);
    return Color(230.0f / 255.0f, 94.0f / 255.0f, 77.0f / 255.0f, 1.0f);
}

void MissionRules::kill_entity(game::Handle entity, game::Handle killer)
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
        _owner.spawn_at(fx, m);
    }
    if (game::EntityHasTag(entity, game::ParseEntityTags("Boss")))
        _bosses.remove_boss(entity);
    _aim.forget_target(entity);
}

void MissionRules::flash_shell(game::Handle entity)
{
    game::Handle shell = game::InvalidHandle;
    if (entity != game::InvalidHandle)
        game::FindPartByClass(&shell, entity, ShortName(ShellFXPart::ClassName));
    if (shell != game::InvalidHandle)
        ShellFXPart::start(shell, Color(0.6f, 0.6f, 1.0f, 1.0f), 0.15f);
}

} // namespace tarnel::vesk
