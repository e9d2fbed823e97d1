// The mission's world-event listener: each event name is compared, by hash and in a fixed order,
// with the names the rules know; the first match runs its rule and ends the dispatch. Names in
// no row are ignored. The small rules (an enemy's crash, a body collision, the player out of hit
// points, keys, tokens, fuel pickups, the end approach, a lightning strike) live here; the others
// are in the collision, damage, pickup and player files.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

#include <cmath>
#include <cstdio>

namespace tarnel::vesk {

namespace {

// The dispatch rows, in the order of comparison.
enum Row : u32 {
    EvBulletHit,
    EvMineExplosion,
    EvPlayerShot,
    EvEnemyHitWorld,
    EvPlayerStartDying,
    EvPlayerDied,
    EvPlayerHitWall,
    EvPlayerGrazedWall,
    EvPlayerHitEnemy,
    EvHPDepleted,
    EvFuelDepleted,
    EvPickupKey,
    EvPickupToken,
    EvPickupFuel,
    EvPickupMaterial,
    EvPickupChip,
    EvLevelEndReached,
    EvBossSpawned,
    EvBossAppearing,
    EvBossAppeared,
    EvGateApproach,
    EvGatePass,
    EvEndSpawned,
    EvPreEnd,
    EvFinish,
    EvLightningHitPlayer,
    EvLightningHit,
    EvSetHardcore,
    // Doubles as the arrays' size and as row_of's answer for a name no row has.
    EvRowCount
};

// Matched to Row by position alone, so a new event goes at the same place in both lists. The
// array's size is fixed by EvRowCount: a name left out would shift the later ones and leave a null
// pointer at the end for RowHashes to hash.
const char* const RowNames[EvRowCount] = {
    "quarn.BulletHit",        "vesk.MineExplosion",  "vesk.PlayerShot",        "vesk.EnemyHitWorld",
    "quarn.PlayerStartDying", "quarn.PlayerDied",    "quarn.PlayerHitWall",    "quarn.PlayerGrazedWall",
    "quarn.PlayerHitEnemy",   "quarn.HPDepleted",    "quarn.FuelDepleted",     "vesk.PickupKey",
    "vesk.PickupToken",       "quarn.PickupFuel",    "vesk.PickupMaterial",    "vesk.PickupChip",
    "quarn.LevelEndReached",  "vesk.BossSpawned",    "vesk.BossAppearing",     "vesk.BossAppeared",
    "vesk.GateApproach",      "vesk.GatePass",       "vesk.EndSpawned",        "vesk.PreEnd",
    "vesk.Finish",            "vesk.LightningHitPlayer", "vesk.LightningHit",  "vesk.SetHardcore",
};

struct RowHashes {
    u32 id[EvRowCount];
    RowHashes()
    {
        for (u32 i = 0; i < EvRowCount; ++i)
            id[i] = core::hash_string(RowNames[i]);
    }
};

// Scans the rows from the top and returns the index of the first equal hash: "vesk.PlayerShot"
// gives 2, an unlisted name gives EvRowCount, which on_event lets fall to its default.
u32 row_of(u32 id)
{
    // Built on the first call, so the names are hashed once and not for each event.
    static const RowHashes rows;
    for (u32 i = 0; i < EvRowCount; ++i)
        if (rows.id[i] == id)
            return i;
    return EvRowCount;
}

// enemy, obstacle, part, collider_part, entity and mine are looked up in the event; key, value and
// death_fx are variables of the entity concerned.
struct PropNames {
    u32 enemy = core::hash_string("enemy");
    u32 obstacle = core::hash_string("obstacle");
    u32 part = core::hash_string("part");
    u32 collider_part = core::hash_string("collider_part");
    u32 entity = core::hash_string("entity");
    u32 mine = core::hash_string("mine");
    u32 key = core::hash_string("key");
    u32 value = core::hash_string("value");
    u32 death_fx = core::hash_string("death_fx");
};

const PropNames& names()
{
    static const PropNames n;
    return n;
}

// Some events carry a part, while the rules work on entities. An invalid part gives InvalidHandle,
// so callers need to test only the result.
game::Handle owner_of(const game::PropSet& props, u32 name)
{
    const game::Handle part = props.get_handle(name);
    return part == game::InvalidHandle ? game::InvalidHandle : game::GetPartOwnerV(part);
}

// False for an invalid handle, so callers may ask before they check the entity.
bool has_tag(game::Handle entity, const char* tag)
{
    return entity != game::InvalidHandle && game::EntityHasTag(entity, game::ParseEntityTags(tag));
}

Matrix4 translation_of(game::Handle entity)
{
    Vector3 p;
    game::GetEntityPosition(&p, entity);
    return Matrix4::make_translation(p.x, p.y, p.z);
}

Matrix4 xform_of(game::Handle entity)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    return m;
}

} // namespace

// Returns InvalidHandle when nothing was spawned, which is logged and not fatal; a caller that
// uses the entity has to test for it.
game::Handle MissionStage::spawn_at(const char* type, const Matrix4& at)
{
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName(type), at);
    if (h == game::InvalidHandle)
        log::warning("vesk", "could not spawn \"%s\", going on\n", type);
    // The hook hears of failed spawns too, with an invalid handle.
    if (_mission_ops.spawned != nullptr)
        _mission_ops.spawned(type, at, h);
    return h;
}

void MissionStage::camera_anim(const char* name, f32 speed, f32 amplitude)
{
    FlyCamera::AnimParams params;
    params.speed = speed;
    params.scale = amplitude;
    _fly_camera.play_animation(name, params);
    if (_mission_ops.camera != nullptr) {
        char text[96];
        std::snprintf(text, sizeof(text), "anim %s %g %g", name, double(speed), double(amplitude));
        _mission_ops.camera(text);
    }
}

void MissionStage::camera_blend(const FlyCameraConfig& config, const char* name, f32 seconds)
{
    _fly_camera.blend_to(config, seconds);
    if (_mission_ops.camera != nullptr) {
        // Longer text is cut to 95 characters and the terminator. The gate's blend reads "blend
        // gate_camera 1.2".
        char text[96];
        std::snprintf(text, sizeof(text), "blend %s %g", name, double(seconds));
        _mission_ops.camera(text);
    }
}

void MissionStage::blend_to_base_camera()
{
    camera_blend(ParamDB.base_camera, "base_camera", ParamDB.camera_transition.blendin_duration);
}

void MissionStage::on_event(const game::Event& event)
{
    const PropNames& n = names();
    switch (row_of(event.id.id())) {
    case EvBulletHit:
        on_collision(event);
        break;
    case EvMineExplosion:
        hit_by_mine(event.get_handle(n.mine));
        break;
    case EvPlayerShot:
        _aim.on_player_shot(aim_input(), event);
        break;
    case EvEnemyHitWorld:
        enemy_crash(event.get_handle(n.enemy));
        break;
    // Listed but without a rule: the failure is booked at EvPlayerDied, not when the dying starts.
    case EvPlayerStartDying:
        break;
    case EvPlayerDied:
        _fly_camera.set_active(false);
        end_mission(Result::Failure);
        break;
    case EvPlayerHitWall:
        hit_obstacle(owner_of(event, n.obstacle), false);
        break;
    case EvPlayerGrazedWall:
        hit_obstacle(owner_of(event, n.obstacle), true);
        break;
    case EvPlayerHitEnemy:
        body_collision(event.get_handle(n.enemy));
        break;
    case EvHPDepleted:
        hp_depleted(event.get_handle(n.part));
        break;
    case EvFuelDepleted:
        // An empty tank does not lose the tutorial; it only brings up a hint.
        if (_app.mode() == GameMode::Tutorial)
            _tutorial.show_tutorial_hint(tutorial_input());
        else
            on_no_power(FlyCtrlPart::is_hit(_player_ctrl));
        break;
    case EvPickupKey: {
        const game::Handle pickup = owner_of(event, n.collider_part);
        const char* key = nullptr;
        // The order of the tests matters: the variable is read only from a valid pickup, and
        // key[0] only once the pointer is known not to be null.
        if (pickup == game::InvalidHandle || !game::GetEntityVarText(pickup, n.key, &key) || key == nullptr ||
            key[0] == 0) {
            // Nothing to pick: an empty key is no letter of the word.
            core::report_assertion("!IsEmptyString(key)", "", __FILE__, __LINE__, false);
        } else {
            on_key_pickup(key[0]);
        }
        // Outside the branch above, so a pickup without a usable key is removed as well.
        if (pickup != game::InvalidHandle)
            game::KillEntity(pickup);
        break;
    }
    case EvPickupToken: {
        const game::Handle pickup = owner_of(event, n.collider_part);
        // Tokens count only in step 13 of the tutorial; at other times the pickup just disappears.
        if (_tutorial.step() == 13)
            _tutorial.count();
        if (pickup != game::InvalidHandle)
            game::KillEntity(pickup);
        break;
    }
    case EvPickupFuel:
        fuel_pickup(owner_of(event, n.collider_part));
        break;
    case EvPickupMaterial:
        pickup_material(event);
        break;
    case EvPickupChip:
        pickup_chip(event);
        break;
    case EvLevelEndReached:
        // Reached while falling or drifting out of power, the run still ends lost.
        if (_state.any(RunFlag::Dying | RunFlag::DriftingOut))
            break;
        FlyCtrlPart::reset_motion(_player_ctrl);
        end_mission(Result::Success);
        break;
    case EvBossSpawned:
        _boss_fight.add_boss(event.get_handle(n.entity));
        break;
    case EvBossAppearing:
        _boss_fight.mark(MissionBossFight::Flag::BossAppearing);
        break;
    case EvBossAppeared:
        // MissionHud draws the boss bars only when this flag and BossFight are both set.
        _boss_fight.mark(MissionBossFight::Flag::BossAppeared);
        break;
    case EvGateApproach:
        camera_blend(ParamDB.gate_camera, "gate_camera", 1.2f);
        break;
    case EvGatePass:
        // Back to the fly camera's own base configuration, where blend_to_base_camera uses the one
        // in ParamDB.
        camera_blend(_fly_camera.base_config(), "base", 1.2f);
        break;
    case EvEndSpawned:
        // Once the end approach has begun, a later end entity no longer moves the end position.
        if (!_rules.flags.any(RulesFlag::EndApproach)) {
            Vector3 p;
            game::GetEntityPosition(&p, event.get_handle(n.entity));
            set_end_position(p);
        }
        break;
    case EvPreEnd:
        camera_blend(ParamDB.end_camera, "end_camera", 3.0f);
        _rules.flags.set(RulesFlag::PreEnd);
        FlyCtrlPart::set_controls_enabled(_player_ctrl, false);
        break;
    case EvFinish:
        finish();
        break;
    case EvLightningHitPlayer:
        if (!_state.any(RunFlag::Dying | RunFlag::DriftingOut))
            hit_by_lightning();
        break;
    case EvLightningHit:
        lightning_strike(event.get_handle(n.entity));
        break;
    case EvSetHardcore:
        _rules.flags.set(RulesFlag::Hardcore);
        break;
    default:
        break;
    }
}

void MissionStage::enemy_crash(game::Handle enemy)
{
    // Done before the check for life, so that a boss already dead still leaves the boss fight.
    if (has_tag(enemy, "Boss"))
        _boss_fight.remove_boss(boss_input(), enemy);
    if (enemy == game::InvalidHandle || !game::IsEntityAlive(enemy))
        return;
    // The explosion takes the enemy's transform, so it has to come before the kill.
    spawn_at("BotExplosion", xform_of(enemy));
    game::KillEntity(enemy);
}

void MissionStage::body_collision(game::Handle enemy)
{
    if (enemy == game::InvalidHandle || !game::IsEntityAlive(enemy) || has_tag(enemy, "Vanishing"))
        return;
    const Matrix4 m = translation_of(enemy);
    // Mines and drones blow up where they are; for another enemy the effect is placed at the
    // player.
    if (has_tag(enemy, "Mine"))
        spawn_at("MineExplosion", m);
    else if (has_tag(enemy, "Drone"))
        spawn_at("BotExplosion", m);
    else
        spawn_at("WallHit", xform_of(_player));
    _score.kill_bonus(score_input(), enemy, _player);
    _score.on_player_hit();
    // The death fall is the mount's last state: the run ends once it has played, as for a player
    // out of hit points (without the mark the mount would hang in the fall and the run never end).
    const bool falls = _player_ctrl != game::InvalidHandle && !FlyCtrlPart::is_hit(_player_ctrl);
    // falls was read before this call, so it tells whether the collision found the player still
    // unhit; only then is the dying state set here.
    FlyCtrlPart::start_death_fall_unless_hit(_player_ctrl);
    if (falls)
        set_dying();
    FlyCtrlPart::spend_fuel(_player_ctrl, 100.0f);
    game::KillEntity(enemy);
    if (!_state.any(RunFlag::Dying))
        blend_to_base_camera();
}

void MissionStage::hp_depleted(game::Handle part)
{
    // Only the player's own part counts; the owner is asked for only after both handles are known
    // to be valid.
    if (_player == game::InvalidHandle || part == game::InvalidHandle || game::GetPartOwnerV(part) != _player)
        return;
    if (_app.mode() == GameMode::Tutorial) {
        _tutorial.show_tutorial_hint(tutorial_input());
        return;
    }
    // The run does not end here: the controls go, the fall is requested and the dying state set,
    // and EvPlayerDied books the failure. While RunFlag::Dying is set, EvLevelEndReached is
    // ignored, so a falling player cannot win.
    FlyCtrlPart::set_controls_enabled(_player_ctrl, false);
    FlyCtrlPart::request_death_fall(_player_ctrl);
    set_dying();
    camera_blend(ParamDB.hitfall_camera, "hitfall_camera", ParamDB.camera_transition.blendin_duration);
}

void MissionStage::fuel_pickup(game::Handle pickup)
{
    if (pickup == game::InvalidHandle)
        return;
    f32 a = 0.0f;
    // Without a value variable there is no fuel, effect or log line, but the pickup is still
    // removed below.
    if (game::GetEntityVar(pickup, names().value, &a)) {
        // A negative or non-finite amount adds nothing.
        const f32 amount = std::isfinite(a) && a > 0.0f ? a : 0.0f;
        FlyCtrlPart::add_fuel(_player_ctrl, amount);
        // Spawned at the origin and then attached to the player, while the other two effects stay
        // where the pickup was.
        const game::Handle fx = spawn_at("PickupEnergy", Matrix4());
        if (fx != game::InvalidHandle && _player != game::InvalidHandle)
            game::AttachEntity(_player, fx);
        const Matrix4 m = xform_of(pickup);
        spawn_at("FlowEnergy", m);
        spawn_at("FuelDissolve", m);
        // Converting a float beyond the range of u32 is undefined, so the logged number stops at
        // 4000000000; the fuel added is not capped here. An amount of 12.7 logs as +12.
        mission_log(_mission_time, "+%u fuel", u32(amount < 4.0e9f ? amount : 4.0e9f));
    }
    game::KillEntity(pickup);
}

void MissionStage::lightning_strike(game::Handle x)
{
    // Asked first, because the checks below let only enemies through.
    if (has_tag(x, "HumanControlled"))
        hit_by_lightning();
    if (x == game::InvalidHandle || !game::IsEntityAlive(x) || !has_tag(x, "Enemy") || has_tag(x, "Invincible") ||
        has_tag(x, "Dying"))
        return;
    if (has_tag(x, "Mine")) {
        spawn_at("mine-explosion", xform_of(x));
        return;
    }
    if (!has_tag(x, "Drone"))
        return;
    const char* fx = nullptr;
    // An entity may name its own death effect; a missing, null or empty name falls back to
    // BotExplosion.
    const bool named = game::GetEntityVarText(x, names().death_fx, &fx) && fx != nullptr && fx[0] != 0;
    spawn_at(named ? fx : "BotExplosion", xform_of(x));
    // Static, so the strikes draw from one running sequence instead of starting a new one each
    // time.
    static quarn::ClassRandom random;
    if (random.chance(0.7f)) {
        game::Handle pickup = game::InvalidHandle;
        // The pickup is made from the drone, so it comes before the kill.
        spawn_pickup(&pickup, x, "FuelTiny");
    }
    kill_entity(x, game::InvalidHandle);
}

} // namespace tarnel::vesk
