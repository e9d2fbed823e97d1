// The rules' world events: each event name is one row of a table, compared by hash in the
// table's order; the first match runs its handler and ends the dispatch, and names in no row are
// ignored. The small rules (an enemy's crash, a body collision, the player out of hit points,
// keys, tokens, fuel pickups, the end approach, a lightning strike), the key word's letters, the
// finish and the loss of power live here; the collision rule, the damage rules and the loot have
// files of their own.
#include "Vesk/mission/vesk_MissionRules.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_CollisionEventProps.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>
#include <iterator>
#include <span>

namespace tarnel::vesk {

namespace {

// Turns named world events into changes of the run: on_event picks a handler, and the handlers act
// on the score, camera, boss list, tutorial and flight control. The handlers and the per-frame
// checks share the flags, finish timer and end position in _state. A run ends either at once
// through end_mission, or in two steps: a handler marks it dying or drifting out, and
// end_after_fall later ends it when that motion has played. begin_level clears the level's flags
// and so has to come before set_level, while begin_run clears just the flags of a single run.
struct PropNames {
    u32 enemy = core::hash_string("enemy");
    u32 obstacle = core::hash_string("obstacle");
    u32 part = core::hash_string("part");
    u32 entity = core::hash_string("entity");
    u32 mine = core::hash_string("mine");
    u32 key = core::hash_string("key");
    u32 value = core::hash_string("value");
    u32 death_fx = core::hash_string("death_fx");
};

// The hashes are computed once, on the first call, and then shared, so handlers can read event
// properties without hashing text again.
const PropNames& names()
{
    static const PropNames n;
    return n;
}

// Events name the part that was touched, while the rules act on entities, so this steps from part
// to owner. An invalid part comes back as an invalid entity without a lookup of its owner.
game::Handle owner_of(const game::PropSet& props, u32 name)
{
    const game::Handle part = props.get_handle(name);
    return part == game::InvalidHandle ? game::InvalidHandle : game::GetPartOwnerV(part);
}

// An invalid entity has no tags, so callers may test a tag before they check the handle, as
// enemy_crash does. The tag text is parsed on each call.
bool has_tag(game::Handle entity, const char* tag)
{
    return entity != game::InvalidHandle && game::EntityHasTag(entity, game::ParseEntityTags(tag));
}

// Keeps the position alone and drops rotation and scale; xform_of below keeps the whole transform.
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

// The table holds plain function pointers, which works because the lambdas capture nothing; each
// one therefore gets the rules object as its first argument instead of using this.
void MissionRules::on_event(const Input& in, const game::Event& event)
{
    using Handler = void (*)(MissionRules&, const Input&, const game::Event&);
    struct Row {
        const char* name;
        Handler run;
    };
    // The rows, in the order of comparison.
    static constexpr Row Rows[] = {
        {"quarn.BulletHit", [](MissionRules& r, const Input& in, const game::Event& e) { r.on_collision(in, e); }},
        {"vesk.MineExplosion", [](MissionRules& r, const Input& in, const game::Event& e) { r.hit_by_mine(in, e.get_handle(names().mine)); }},
        {"vesk.PlayerShot", [](MissionRules& r, const Input&, const game::Event& e) { r._aim.player_shot(e); }},
        {"vesk.EnemyHitWorld", [](MissionRules& r, const Input&, const game::Event& e) { r.enemy_crash(e.get_handle(names().enemy)); }},
        {"quarn.PlayerStartDying", [](MissionRules&, const Input&, const game::Event&) {}},
        {"quarn.PlayerDied",
         [](MissionRules& r, const Input&, const game::Event&) {
             // The death has already played out when this event comes, so the run ends here
             // directly and does not wait for end_after_fall.
             r._camera.camera_off();
             r._owner.end_mission(Result::Failure);
         }},
        {"quarn.PlayerHitWall",
         [](MissionRules& r, const Input& in, const game::Event& e) { r.hit_obstacle(in, owner_of(e, names().obstacle), false); }},
        {"quarn.PlayerGrazedWall",
         [](MissionRules& r, const Input& in, const game::Event& e) { r.hit_obstacle(in, owner_of(e, names().obstacle), true); }},
        {"quarn.PlayerHitEnemy", [](MissionRules& r, const Input& in, const game::Event& e) { r.body_collision(in, e.get_handle(names().enemy)); }},
        {"quarn.HPDepleted", [](MissionRules& r, const Input& in, const game::Event& e) { r.hp_depleted(in, e.get_handle(names().part)); }},
        {"quarn.FuelDepleted",
         [](MissionRules& r, const Input& in, const game::Event&) {
             // In the tutorial an empty tank gives a hint and the run goes on. In the other modes
             // the flight control's hit state decides between the death fall and the drift.
             if (in.mode == GameMode::Tutorial)
                 r._tutorial.tutorial_hint();
             else
                 r.on_no_power(in, FlyCtrlPart::is_hit(in.player_ctrl));
         }},
        {"vesk.PickupKey", [](MissionRules& r, const Input& in, const game::Event& e) { r.key_pickup(in, e); }},
        {"vesk.PickupToken",
         [](MissionRules& r, const Input&, const game::Event& e) {
             // The collider part in a pickup's collision event belongs to the pickup, so its owner
             // is the entity to remove.
             const game::Handle pickup = owner_of(e, game::collision_event_props().collider_part);
             // The token counts for the tutorial at this one step; the pickup is removed at any
             // step.
             if (r._tutorial.tutorial_step() == 13)
                 r._tutorial.tutorial_count();
             if (pickup != game::InvalidHandle)
                 game::KillEntity(pickup);
         }},
        {"quarn.PickupFuel", [](MissionRules& r, const Input& in, const game::Event& e) { r.fuel_pickup(in, owner_of(e, game::collision_event_props().collider_part)); }},
        {"vesk.PickupMaterial", [](MissionRules& r, const Input& in, const game::Event& e) { r.pickup_material(in, e); }},
        {"vesk.PickupChip", [](MissionRules& r, const Input& in, const game::Event& e) { r.pickup_chip(in, e); }},
        {"quarn.LevelEndReached", [](MissionRules& r, const Input& in, const game::Event&) { r.end_reached(in); }},
        {"vesk.BossSpawned", [](MissionRules& r, const Input&, const game::Event& e) { r._bosses.add_boss(e.get_handle(names().entity)); }},
        {"vesk.BossAppearing",
         [](MissionRules& r, const Input&, const game::Event&) { r._bosses.mark_boss(MissionBossFight::Flag::BossAppearing); }},
        {"vesk.BossAppeared",
         [](MissionRules& r, const Input&, const game::Event&) { r._bosses.mark_boss(MissionBossFight::Flag::BossAppeared); }},
        {"vesk.GateApproach",
         [](MissionRules& r, const Input&, const game::Event&) { r._camera.camera_blend(ParamDB.gate_camera, "gate_camera", 1.2f); }},
        {"vesk.GatePass",
         [](MissionRules& r, const Input&, const game::Event&) { r._camera.camera_blend(r._camera.chase_camera(), "base", 1.2f); }},
        {"vesk.EndSpawned", [](MissionRules& r, const Input&, const game::Event& e) { r.end_spawned(e); }},
        {"vesk.PreEnd", [](MissionRules& r, const Input& in, const game::Event&) { r.pre_end(in); }},
        {"vesk.Finish",
         [](MissionRules& r, const Input&, const game::Event&) {
             r._state.flags.set(Flag::Finishing);
             r._state.finish_timer = FinishDelay;
         }},
        {"vesk.LightningHitPlayer",
         [](MissionRules& r, const Input& in, const game::Event&) {
             // A player already falling or drifting out takes no further lightning damage from
             // this event, as that run is lost anyway.
             if (!r._owner.dying() && !r._owner.drifting_out())
                 r.take_hit(in, Damage::Lightning, 100.0f, Vector3(), game::InvalidHandle, game::InvalidHandle);
         }},
        {"vesk.LightningHit", [](MissionRules& r, const Input& in, const game::Event& e) { r.lightning_strike(in, e.get_handle(names().entity)); }},
        {"vesk.SetHardcore", [](MissionRules& r, const Input&, const game::Event&) { r._state.flags.set(Flag::Hardcore); }},
    };
    constexpr u32 RowCount = u32(std::size(Rows));
    struct RowHashes {
        u32 id[RowCount];
        RowHashes()
        {
            for (u32 i = 0; i < RowCount; ++i)
                id[i] = core::hash_string(Rows[i].name);
        }
    };
    // Built on the first dispatch and kept. id[i] belongs to Rows[i], so a new row needs no second
    // entry elsewhere, and a dispatch compares integers, not strings.
    static const RowHashes rows;
    const u32 id = event.id.id();
    for (u32 i = 0; i < RowCount; ++i) {
        if (rows.id[i] == id) {
            Rows[i].run(*this, in, event);
            return;
        }
    }
}

void MissionRules::enemy_crash(game::Handle enemy)
{
    // Done before the alive check, so taking a boss off the list does not depend on it still being
    // alive.
    if (has_tag(enemy, "Boss"))
        _bosses.remove_boss(enemy);
    if (enemy == game::InvalidHandle || !game::IsEntityAlive(enemy))
        return;
    // The explosion takes its place from the enemy, so it has to be spawned before the kill.
    _owner.spawn_at("BotExplosion", xform_of(enemy));
    game::KillEntity(enemy);
}

void MissionRules::body_collision(const Input& in, game::Handle enemy)
{
    // An enemy that is dead or already vanishing is passed over, so it brings no second bonus and
    // costs the player nothing.
    if (enemy == game::InvalidHandle || !game::IsEntityAlive(enemy) || has_tag(enemy, "Vanishing"))
        return;
    const Matrix4 m = translation_of(enemy);
    // The order matters for an enemy with both tags: the mine explosion wins over the drone's.
    // Anything else shows a wall hit at the player's transform, not the enemy's.
    if (has_tag(enemy, "Mine"))
        _owner.spawn_at("MineExplosion", m);
    else if (has_tag(enemy, "Drone"))
        _owner.spawn_at("BotExplosion", m);
    else
        _owner.spawn_at("WallHit", xform_of(in.player));
    // The bonus is worked out from the enemy's handle, so this stays ahead of KillEntity below.
    _score.kill_bonus(enemy, in.player);
    _score.player_hit();
    // The death fall is the mount's last state: the run ends once it has played, as for a player
    // out of hit points (without the mark the mount would hang in the fall and the run never end).
    const bool falls = in.player_ctrl != game::InvalidHandle && !FlyCtrlPart::is_hit(in.player_ctrl);
    // The hit state was read just above, before this call, so it describes the player as the
    // collision found him. A player already hit is not marked dying a second time here.
    FlyCtrlPart::start_death_fall_unless_hit(in.player_ctrl);
    if (falls)
        _owner.set_dying();
    FlyCtrlPart::spend_fuel(in.player_ctrl, 100.0f);
    game::KillEntity(enemy);
    // A dying run keeps the camera it has; the blend back to the base camera is for a player who
    // flies on.
    if (!_owner.dying())
        blend_to_base_camera();
}

void MissionRules::hp_depleted(const Input& in, game::Handle part)
{
    // The event can come from any entity's hit points; only a part owned by the player passes.
    if (in.player == game::InvalidHandle || part == game::InvalidHandle || game::GetPartOwnerV(part) != in.player)
        return;
    if (in.mode == GameMode::Tutorial) {
        _tutorial.tutorial_hint();
        return;
    }
    // This starts the loss but does not end the run: with the dying mark set, end_after_fall
    // reports the failure once the fall has finished.
    FlyCtrlPart::set_controls_enabled(in.player_ctrl, false);
    FlyCtrlPart::request_death_fall(in.player_ctrl);
    _owner.set_dying();
    _camera.camera_blend(ParamDB.hitfall_camera, "hitfall_camera", ParamDB.camera_transition.blendin_duration);
}

void MissionRules::fuel_pickup(const Input& in, game::Handle pickup)
{
    if (pickup == game::InvalidHandle)
        return;
    f32 a = 0.0f;
    // A pickup without a value gives no fuel, effects or log line, but is still removed below.
    if (game::GetEntityVar(pickup, names().value, &a)) {
        // A negative or non-finite amount adds nothing.
        const f32 amount = std::isfinite(a) && a > 0.0f ? a : 0.0f;
        FlyCtrlPart::add_fuel(in.player_ctrl, amount);
        // This effect is attached to the player and goes along with him, while the two below are
        // spawned at the pickup's own transform, read before the pickup is killed.
        const game::Handle fx = _owner.spawn_at("PickupEnergy", Matrix4());
        if (fx != game::InvalidHandle && in.player != game::InvalidHandle)
            game::AttachEntity(in.player, fx);
        const Matrix4 m = xform_of(pickup);
        _owner.spawn_at("FlowEnergy", m);
        _owner.spawn_at("FuelDissolve", m);
        // Converting a float too large for u32 is undefined, so the logged number stops at 4.0e9,
        // just under the type's limit of 4294967295. The cap touches the log alone; add_fuel got
        // the full amount. An amount of 12.7 logs as +12.
        mission_log(in.mission_time, "+%u fuel", u32(amount < 4.0e9f ? amount : 4.0e9f));
    }
    game::KillEntity(pickup);
}

void MissionRules::lightning_strike(const Input& in, game::Handle x)
{
    if (has_tag(x, "HumanControlled"))
        take_hit(in, Damage::Lightning, 100.0f, Vector3(), game::InvalidHandle, game::InvalidHandle);
    // The player's hit above does not return, so a struck player also comes through here and
    // leaves unless tagged as an enemy.
    if (x == game::InvalidHandle || !game::IsEntityAlive(x) || !has_tag(x, "Enemy") || has_tag(x, "Invincible") ||
        has_tag(x, "Dying"))
        return;
    if (has_tag(x, "Mine")) {
        _owner.spawn_at("mine-explosion", xform_of(x));
        return;
    }
    if (!has_tag(x, "Drone"))
        return;
    const char* fx = nullptr;
    // The entity may name its own death effect; a missing, null or empty name falls back to
    // BotExplosion.
    const bool named = game::GetEntityVarText(x, names().death_fx, &fx) && fx != nullptr && fx[0] != 0;
    _owner.spawn_at(named ? fx : "BotExplosion", xform_of(x));
    // One generator serves all strikes for the program's life, so it is not restarted with a level
    // or a run.
    static quarn::ClassRandom random;
    // About seven in ten destroyed drones leave a tiny fuel pickup. It is spawned from the drone's
    // handle, so this comes before the kill.
    if (random.chance(0.7f)) {
        game::Handle pickup = game::InvalidHandle;
        spawn_pickup(in, &pickup, x, "FuelTiny");
    }
    kill_entity(x, game::InvalidHandle);
}

void MissionRules::key_pickup(const Input& in, const game::Event& event)
{
    const game::Handle pickup = owner_of(event, game::collision_event_props().collider_part);
    const char* key = nullptr;
    if (pickup == game::InvalidHandle || !game::GetEntityVarText(pickup, names().key, &key) || key == nullptr ||
        key[0] == 0) {
        // Nothing to pick: an empty key is no letter of the word.
        core::report_assertion("!IsEmptyString(key)", "", __FILE__, __LINE__, false);
    } else {
        // Only the first character counts: a key text of "AB" picks the letter A.
        on_key_pickup(in, key[0]);
    }
    if (pickup != game::InvalidHandle)
        game::KillEntity(pickup);
}

// Ends the run as a success at once, without the FinishDelay countdown that begin_finish starts.
void MissionRules::end_reached(const Input& in)
{
    // Reached while falling or drifting out of power, the run still ends lost.
    if (_owner.dying() || _owner.drifting_out())
        return;
    FlyCtrlPart::reset_motion(in.player_ctrl);
    _owner.end_mission(Result::Success);
}

void MissionRules::end_spawned(const game::Event& event)
{
    // The first end spawned in a level fixes the position; later events change nothing until
    // begin_level clears the flag.
    if (_state.flags.any(Flag::EndApproach))
        return;
    Vector3 p;
    game::GetEntityPosition(&p, event.get_handle(names().entity));
    // approach_end reads this position only while EndApproach is set, so the two belong together.
    _state.end_pos = p;
    _state.flags.set(Flag::EndApproach);
}

void MissionRules::pre_end(const Input& in)
{
    _camera.camera_blend(ParamDB.end_camera, "end_camera", 3.0f);
    _state.flags.set(Flag::PreEnd);
    FlyCtrlPart::set_controls_enabled(in.player_ctrl, false);
}

void MissionRules::on_key_pickup(const Input& in, char letter)
{
    if (letter == 0)
        return;
    // Read before the letter is picked, so that the portal sound and the log line come only with
    // the pickup that completes the word, not with later ones.
    const bool complete_before = Behaviours::all_keys_picked();
    const bool useful = Behaviours::pick_key(letter);
    _owner.play(useful ? "key-unlock" : "key-pickup", 0.15f);
    mission_log(in.mission_time, "got \"%c\" key (%s)", letter, useful ? "unlock" : "unused");
    if (Behaviours::all_keys_picked() && !complete_before) {
        _owner.play("key-unlock-portal", 0.15f);
        mission_log(in.mission_time, "keyword unlocked");
    }
}

namespace {

// The drops' generators restart from one seed at each level and mode.
constexpr u32 DropSeed = 0xAAAAAAAAu;

// The chips any level drops, with their weights.
constexpr MissionRules::DropRow StandardChipDrop[] = {{1010, 100.0f}, {1011, 100.0f}};

// types and weights run in parallel: entry i of one belongs to entry i of the other.
void fill(MissionRules::DropPicker& drop, std::span<const MissionRules::DropRow> rows)
{
    drop.types.resize(0);
    drop.weights.resize(0);
    for (const MissionRules::DropRow& row : rows) {
        drop.types.push_back(row.type);
        // A negative or non-finite weight becomes zero instead of dropping the row, which keeps
        // the two lists aligned. The standard chips, at 100 each, get equal weights.
        drop.weights.push_back(std::isfinite(row.weight) && row.weight > 0.0f ? row.weight : 0.0f);
    }
    // With no rows the two lists end up empty and the picker is not given new weights.
    if (!rows.empty())
        drop.picker.set_weights(drop.weights.as_slice());
}

} // namespace

// Call this before set_level: it clears Hardcore, which would otherwise wipe out the value
// set_level has just assigned.
void MissionRules::begin_level()
{
    _state.flags.clear(Flag::EndApproach | Flag::Hardcore);
    _state.material_drop.picker.seed(DropSeed);
}

void MissionRules::set_level(bool hardcore, std::span<const DropRow> material_drop)
{
    _state.flags.assign(Flag::Hardcore, hardcore);
    fill(_state.material_drop, material_drop);
}

// The chip drop is the same for any level and is set up once per mode, unlike the material drop,
// which set_level refills.
void MissionRules::begin_mode()
{
    fill(_state.chip_drop, StandardChipDrop);
    _state.chip_drop.picker.seed(DropSeed);
}

void MissionRules::begin_run()
{
    // EndApproach and Hardcore stay, as they belong to the level. The finish timer needs no reset,
    // since it is not read while Finishing is clear.
    _state.flags.clear(Flag::Succeeded | Flag::PreEnd | Flag::Finishing);
}

void MissionRules::run_ended(Result result)
{
    // A failure clears the flag as well, so an earlier success does not linger.
    _state.flags.assign(Flag::Succeeded, result == Result::Success);
}

void MissionRules::forget_result()
{
    _state.flags.clear(Flag::Succeeded);
}

void MissionRules::begin_finish()
{
    // A countdown already running keeps its remaining time; repeated calls do not push the finish
    // back.
    if (_state.flags.any(Flag::Finishing))
        return;
    _state.flags.set(Flag::Finishing);
    _state.finish_timer = FinishDelay;
}

// Meant to be polled: each kind of loss waits for its own motion to finish, and both end in
// failure. With neither mark set it does nothing.
void MissionRules::end_after_fall(const Input& in)
{
    if (_owner.dying() && FlyCtrlPart::death_fall_finished(in.player_ctrl))
        _owner.end_mission(Result::Failure);
    else if (_owner.drifting_out() && FlyCtrlPart::out_finished(in.player_ctrl))
        _owner.end_mission(Result::Failure);
}

void MissionRules::approach_end(const Input& in, const Vector3& player)
{
    if (!_state.flags.any(Flag::EndApproach))
        return;
    // The distance is measured along z alone, so a sideways or vertical offset from the end does
    // not slow the player. The same factor goes to both speed arguments.
    const f32 k = end_approach_factor(_state.end_pos.z - player.z);
    FlyCtrlPart::set_speed_factors(in.player_ctrl, k, k);
}

void MissionRules::count_down_finish(f32 dt)
{
    // A run losing its power ends lost once the fall or the drift has played, finish or not.
    if (!_state.flags.any(Flag::Finishing) || _owner.ended() || _owner.dying() || _owner.drifting_out())
        return;
    // Finishing stays set when the time runs out, so it is the ended() test above that keeps later
    // frames from ending the mission again.
    _state.finish_timer -= dt;
    if (_state.finish_timer < 0.0f)
        _owner.end_mission(Result::Success);
}

// Smoothstep from 0.15 at a distance of 2 or less up to 1.0 at 150 or more. At 76, t is 0.5, the
// curve gives 0.5 and the factor is 0.575. A negative distance, with the player past the end,
// clamps to 2, so the factor never falls to zero and the player keeps moving.
f32 MissionRules::end_approach_factor(f32 d)
{
    const f32 c = d < 2.0f ? 2.0f : (d > 150.0f ? 150.0f : d);
    const f32 t = (c - 2.0f) / (150.0f - 2.0f);
    return 0.15f + 0.85f * (3.0f * t * t - 2.0f * t * t * t);
}

void MissionRules::on_no_power(const Input& in, bool hit)
{
    // The FuelDepleted row makes the same test; this one covers callers that come here directly.
    if (in.mode == GameMode::Tutorial) {
        _tutorial.tutorial_hint();
        return;
    }
    // One loss of power: a second call (the fuel broadcast, then the rule's own check) changes
    // nothing, and the first call's choice of fall stands.
    if (_owner.dying() || _owner.drifting_out() || _owner.ended())
        return;
    // The out state and the death fall replace the motion themselves; the flight control's motion
    // reset detaches it from its mount, after which neither would ever play to its end.
    FlyCtrlPart::set_controls_enabled(in.player_ctrl, false);
    FlyCtrlPart::start_out(in.player_ctrl);
    FlyCtrlPart::set_controls_enabled(in.player_ctrl, false);
    _camera.stop_camera();
    // The mark set in each branch has to match the motion started, because end_after_fall waits
    // for the death fall under one mark and for the drift under the other.
    if (hit) {
        FlyCtrlPart::request_death_fall(in.player_ctrl);
        _owner.set_dying();
        _camera.camera_blend(ParamDB.hitfall_camera, "hitfall_camera", 1.5f);
    } else {
        FlyCtrlPart::start_out(in.player_ctrl);
        _owner.set_drifting_out();
        _camera.camera_blend(ParamDB.deathfall_camera, "deathfall_camera", 1.5f);
    }
    // Comes after the blend has been chosen in either branch, so the hold applies to the fall or
    // drift camera.
    _camera.hold_camera();
    // The effect starts at the player's transform and is attached, so it follows the player
    // through the fall or drift.
    if (in.player != game::InvalidHandle) {
        const game::Handle fx = _owner.spawn_at("NoPower", xform_of(in.player));
        if (fx != game::InvalidHandle)
            game::AttachEntity(in.player, fx);
    }
    // The run ends in the stage's update once the fall or the drift has played (result 2).
}

} // namespace tarnel::vesk
