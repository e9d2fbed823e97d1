// The score calculator: awards, the multiplier, the per-update timers and trackers, and the
// mission log's line format.
//
// Sections: mission log - owner defaults - fixed awards - reset - multiplier - events - update.
#include "Vesk/mission/vesk_ScoreCalc.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PointTree.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace tarnel::vesk {

namespace {

constexpr const char* kScoreChannel = "vesk.Score";
constexpr u32 kScoreMessageRoom = 128;

// Clamps a 64-bit sum into the i32 range, so a score at the limit stays there instead of wrapping
// to the other sign.
i32 saturated(i64 v)
{
    if (v > i64(std::numeric_limits<i32>::max()))
        return std::numeric_limits<i32>::max();
    if (v < i64(std::numeric_limits<i32>::min()))
        return std::numeric_limits<i32>::min();
    return i32(v);
}

} // namespace

// ---- Mission log

char* mission_log_line(f32 mission_time, const char* message, char* out, u32 room)
{
    // With no buffer, or no room even for the terminator, nothing is written.
    if (out == nullptr || room == 0)
        return out;
    char text[kScoreMessageRoom];
    std::snprintf(text, sizeof(text), "%s", message != nullptr ? message : "");
    // The comparison is false for negative times and for NaN, so both print as zero.
    const f32 t = mission_time > 0.0f ? mission_time : 0.0f;
    const i32 whole = i32(t);
    // A single decimal digit, cut rather than rounded and printed in two columns: 125.5 s gives
    // whole 125 and tenths 5, hence "02:05'05". Minutes do not roll over into hours.
    const i32 tenths = i32((t - f32(whole)) * 10.0f);
    std::snprintf(out, room, "{%u} %02i:%02i'%02i  %s\n", 0u, whole / 60, whole % 60, tenths, text);
    return out;
}

void mission_log(f32 mission_time, const char* format, ...)
{
    char message[kScoreMessageRoom];
    va_list args;
    va_start(args, format);
    core::format_bounded(message, sizeof(message), format, args);
    va_end(args);
    // The extra 32 bytes hold the brace prefix, the time, the spacing and the newline around a
    // message of up to 127 characters.
    char line[kScoreMessageRoom + 32];
    // The finished line goes through "%s", so a percent sign in the message is not read as a
    // format.
    log::print_local("%s", mission_log_line(mission_time, message, line, sizeof(line)));
}

// ---- Owner defaults

void ScoreCalc::Owner::score_line(const char* text, i32 points)
{
    Notifications::instance().add_score_line(text, points);
}

void ScoreCalc::Owner::add_score_message(const char* text, i32 points)
{
    // Both calls end in virtual functions, so an owner that overrides only score_line and
    // log_message still receives these awards.
    score_line(text, points);
    log("score +%i : %s", points, text);
}

void ScoreCalc::Owner::log(const char* format, ...)
{
    char message[kScoreMessageRoom];
    va_list args;
    va_start(args, format);
    core::format_bounded(message, sizeof(message), format, args);
    va_end(args);
    log_message(message);
}

// ---- Fixed awards

const ScoreCalc::Award ScoreCalc::MineKill = {1000, "Mine Sweeper"};
const ScoreCalc::Award ScoreCalc::BossKill = {20000, "Big One"};
// The title is null because kill_bonus takes only the points from here and draws the title from
// TurretTitles; DroneKill works the same way.
const ScoreCalc::Award ScoreCalc::TurretKill = {10000, nullptr};
const ScoreCalc::Award ScoreCalc::DroneKill = {5000, nullptr};
const ScoreCalc::Award ScoreCalc::RocketKill = {10000, "Interceptor"};
const char* const ScoreCalc::ShotDownTitle = "Shot Down";
const char* const ScoreCalc::TurretTitles[3] = {"Turret Destroyer", "Anti-Missile", "Anti-Rocket"};
const char* const ScoreCalc::DroneTitles[2] = {"Anti-Air", "Anti-AirCraft"};
const i32 ScoreCalc::BreakPoints = 100;
const char* const ScoreCalc::BreakTitles[4] = {"Crushed", "Smashed", "Destroyed", "Broken"};
const ScoreCalc::Award ScoreCalc::ChainAwards[4] = {
    {15000, "Big Bada-Boom!!!"}, {10000, "Kaboom!!!"}, {5000, "BOOM!!!"}, {5000, "Boom!"}};

// ---- Reset

ScoreCalc::ScoreCalc(Owner* owner, const Param::ScoreCalc* params) : _owner(owner), _params(params)
{
    TARNEL_ASSERT(owner);
    TARNEL_ASSERT(params);
    // Builds the trackers for player handle 0, so the object starts out in the same state a later
    // reset gives.
    reset(0);
}

void ScoreCalc::reset(game::Handle player)
{
    _player = player;
    _time = 0.0f;
    _last_distance = 0.0f;
    _score = 0;
    _multiplier = 1.0f;
    _cooldown = 0.0f;
    _level_up_hold = 0.0f;
    _nohit_time = 0.0f;
    _chain_timer = 0.0f;
    _chain_count = 0;
    _chain_pending = false;
    _combo = 0;
    _kill_gap = 1000000.0f;
    _new_kills = 0;
    for (EvadeState& e : _evade)
        e = EvadeState{};
    // Dropping the parsed flag makes the next evade probe look the collision group up again, and
    // warn again if it is missing.
    _trash_mask = 0;
    _trash_parsed = false;

    // Both lists are emptied before the early return and the refill, so repeated resets do not
    // pile up duplicate trackers.
    _distance.clear();
    _nohit.clear();
    if (_params == nullptr)
        return;
    const auto& rows = _params->distance_bonus;
    for (u32 i = 0; i < rows.count(); ++i) {
        const Param::DistanceBonus& r = rows.data()[i];
        // A row that pays every metre of nothing would pay at every update.
        if (!(r.distance > 0.0f)) {
            log::warning(kScoreChannel, "distance_bonus[%u] has distance %g, ignoring the row\n", i,
                         double(r.distance));
            continue;
        }
        _distance.push_back(DistanceTracker{r.distance, r.value, r.distance, 0.0f}, 4);
    }
    for (u32 i = 0; i < _params->nohit_bonus.count(); ++i) {
        const Param::NohitBonus& r = _params->nohit_bonus.data()[i];
        _nohit.push_back(NohitTracker{r.duration, r.value, r.title.c_str(), 0u}, 4);
    }
    // _evade is a fixed array with one state per table row; update also stops at MaxEvade rows, so
    // it does not index past the array.
    TARNEL_ASSERT_MSG((sizeof(_evade) / sizeof(_evade[0])) >= _params->obstacle_evade_bonus.count(),
                      "(sizeof(_evade)/sizeof(_evade[0])) >= ParamDB.gameplay.score_calc.obstacle_evade_bonus.count()");
}

// ---- Multiplier

i32 ScoreCalc::max_level() const
{
    // Falls back to 10 without a tuning block, and a configured maximum below 1 counts as 1, which
    // keeps the clamp in multiplier_level well ordered.
    const i32 m = _params != nullptr ? _params->multiplier.max_value : 10;
    return m < 1 ? 1 : m;
}

i32 ScoreCalc::multiplier_level() const
{
    // The level is the whole part of the multiplier held between 1 and max_level: 3.7 is level 3.
    const i32 whole = i32(std::floor(_multiplier));
    const i32 top = max_level();
    return whole < 1 ? 1 : whole > top ? top : whole;
}

f32 ScoreCalc::multiplier_fraction() const
{
    return _multiplier - std::floor(_multiplier);
}

void ScoreCalc::add_score(const Input& in, i32 points)
{
    // The award in single precision; its whole part joins the score as an integer, so a long run's
    // score keeps every point past the float's 24 bits.
    const f32 award = f32(points) * _multiplier * in.score_scale;
    // The fraction is floored away: 100 points at multiplier 1.25 and scale 0.5 make 62.5 and add
    // 62. The sum is formed in 64 bits so that saturated sees the true value.
    _score = saturated(i64(_score) + i64(std::floor(f64(award))));
    // The rise comes after the payment, so an award is paid at the multiplier that stood before
    // it.
    inc_multiplier(in, _params->multiplier.inc_value);
}

void ScoreCalc::inc_multiplier(const Input& in, f32 amount)
{
    // During the cooldown that follows a lost level the multiplier cannot rise, but add_score has
    // already paid the points by then.
    if (_cooldown > 0.0f)
        return;
    const i32 before = multiplier_level();
    _multiplier += amount;
    // The cap lies half a step above the top level. With a maximum of 10 the multiplier stops at
    // 10.5, so level 10 survives until more than 0.5 has been lost.
    const f32 top = f32(max_level()) + 0.5f;
    if (_multiplier > top)
        _multiplier = top;
    const i32 level = multiplier_level();
    // update holds back the decay until this timer has run below zero.
    if (level > before)
        _level_up_hold = LevelUpHold;
    const auto& rows = _params->multiplier.achievement;
    // Walks from the last row down and stops at the first one crossed, so one call pays at most
    // one row itself. With rows in ascending order, a jump from level 1 to 3 pays the row for 3
    // and not the one for 2.
    for (u32 i = rows.count(); i-- > 0;) {
        const Param::Achievement& r = rows.data()[i];
        if (level >= r.value && before < r.value) {
            // This recurses through add_score into inc_multiplier. It ends because a further
            // achievement needs a still higher level, and the level is capped. Messages of nested
            // achievements appear before this row's own.
            add_score(in, r.bonus);
            _owner->add_score_message(r.message.c_str(), r.bonus);
            // The level is read again because the bonus just paid may have raised it further.
            _owner->log("inc score-multiplier to %i", multiplier_level());
            break;
        }
    }
}

void ScoreCalc::dec_multiplier(f32 amount, bool flag)
{
    (void)flag;
    const f32 before = std::floor(_multiplier);
    _multiplier -= amount;
    if (_multiplier < 1.0f)
        _multiplier = 1.0f;
    const f32 after = std::floor(_multiplier);
    // Only the loss of a whole level starts the cooldown, whether a hit or slow decay caused it.
    // Going from 2.3 to 1.3 does; going from 1.4 to the floor of 1.0 does not.
    if (after < before && after <= f32(max_level())) {
        _cooldown = HitCooldown;
        _owner->log("dec score-multiplier to %i", multiplier_level());
    }
}

// ---- Events

void ScoreCalc::award_message(const Input& in, i32 points, const char* title)
{
    // Scoring first means that achievement lines set off by this award appear before its own line.
    // The points shown are the base value, without multiplier or score scale.
    add_score(in, points);
    _owner->add_score_message(title, points);
}

void ScoreCalc::award_titled(const Input& in, i32 points, const char* title)
{
    add_score(in, points);
    _owner->score_line(title, points);
    _owner->log("%s  +%i", title, points);
}

void ScoreCalc::kill_bonus(const Input& in, game::Handle victim, game::Handle killer)
{
    Vector3 at;
    game::GetEntityPosition(&at, victim);
    const Vector3 player = in.player_position;
    const Vector3 d(at.x - player.x, at.y - player.y, at.z - player.z);
    const f32 distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);

    // The tests form one chain and the first matching tag decides, so a victim tagged both "Mine"
    // and "Boss" pays only as a mine.
    if (game::EntityHasTag(victim, game::ParseEntityTags("Mine"))) {
        award_message(in, MineKill.points, MineKill.title);
    } else if (game::EntityHasTag(victim, game::ParseEntityTags("Boss"))) {
        // The fixed award is the starting value, which the two entity variables can replace
        // through the pointers passed below.
        i32 points = BossKill.points;
        const char* title = BossKill.title;
        game::GetEntityVarIntTrunc(victim, core::hash_string("score_value"), &points);
        game::GetEntityVarText(victim, core::hash_string("score_message"), &title);
        award_message(in, points, title);
    } else if (game::EntityHasTag(victim, game::ParseEntityTags("Turret"))) {
        award_message(in, TurretKill.points, TurretTitles[_kill_random.next_int(3)]);
    } else if (game::EntityHasTag(victim, game::ParseEntityTags("Drone"))) {
        award_message(in, DroneKill.points, DroneTitles[_kill_random.next_int(2)]);
    } else if (game::EntityHasTag(victim, game::ParseEntityTags("Rocket"))) {
        award_message(in, RocketKill.points, RocketKill.title);
    } else {
        award_message(in, _params->enemy_kill_bonus.base_value, ShotDownTitle);
    }

    // Each kill by an explosion restarts the 0.5 s window and lengthens the chain; update pays for
    // the whole chain once the window runs out.
    if (game::EntityHasTag(killer, game::ParseEntityTags("Explosion"))) {
        _chain_pending = true;
        _chain_timer = ChainWindow;
        ++_chain_count;
    }

    const auto& rows = _params->enemy_kill_bonus.distance_bonus;
    const Param::EnemyKillBonus::DistanceBonus* nearest = nullptr;
    for (u32 i = 0; i < rows.count(); ++i) {
        const auto& r = rows.data()[i];
        // Picks the smallest limit strictly above the distance, whatever the table order. With
        // limits 50, 100 and 200, a kill at 70 takes the 100 row, one at exactly 100 takes the 200
        // row, and one at 200 or beyond gets nothing.
        if (r.distance > distance && (nearest == nullptr || r.distance < nearest->distance))
            nearest = &r;
    }
    if (nearest != nullptr && nearest->value != 0)
        award_message(in, nearest->value, nearest->title.c_str());

    const i32 sniper = _params->enemy_kill_bonus.sniper_bonus;
    // A bonus of 0 turns the award off and also saves the radius query.
    if (sniper != 0) {
        const u32 shots =
            game::FindEntitiesInRadius(player, SniperRadius, game::ParseEntityTags("PlayerProjectile"), _found);
        // Pays when exactly one entity tagged "PlayerProjectile" is found within SniperRadius of
        // the player.
        if (shots == 1)
            award_message(in, sniper, "Sniper");
    }

    // Kills are only counted here; the next update joins them to the combo, so several kills in
    // one step are judged together.
    ++_new_kills;
    // With no combo running, the gap is measured from this kill. During a combo it is left alone,
    // because update needs the time since the previous kills.
    if (_combo == 0)
        _kill_gap = 0.0f;
}

void ScoreCalc::break_bonus(const Input& in, game::Handle object, game::Handle by)
{
    (void)object;
    (void)by;
    award_message(in, BreakPoints, BreakTitles[_break_random.next_int(4)]);
}

void ScoreCalc::on_player_hit()
{
    // Clearing the flags lets every no-hit bonus be earned again, with the clock restarting at
    // zero below.
    for (u32 i = 0; i < _nohit.count(); ++i)
        _nohit[i].awarded = 0;
    dec_multiplier(1.0f);
    _nohit_time = 0.0f;
    // Forgetting the obstacles seen ahead keeps one the player has just run into from paying as
    // evaded.
    for (EvadeState& e : _evade)
        e = EvadeState{};
}

void ScoreCalc::distance_bonus(const Input& in, f32 distance, f32 dt)
{
    const f32 delta = distance - _last_distance;
    // A standstill, a step backwards or NaN leaves _last_distance as it was, so lost ground must
    // be regained before distance counts again.
    if (!(delta > 0.0f))
        return;
    for (u32 i = 0; i < _distance.count(); ++i) {
        DistanceTracker& t = _distance[i];
        t.left -= delta;
        t.time += dt;
        if (t.left < 0.0f) {
            // Adding the length instead of restarting carries the overshoot over: with a length of
            // 1000, 30 left and a step of 50, left becomes -20 and then 980. A step longer than
            // several lengths pays once here, and the remaining debt pays on later forward steps.
            t.left += t.distance;
            t.time = 0.0f;
            char grouped[64];
            // Uses the distance before this step, rounded to the nearest hundred: 4980 becomes
            // 5000.
            core::StringUtil::format_grouped(i64(std::floor(_last_distance / 100.0f + 0.5f)) * 100, '\'', grouped);
            char text[kScoreMessageRoom];
            std::snprintf(text, sizeof(text), "Survived %sm", grouped);
            _owner->score_line(text, t.value);
            add_score(in, t.value);
            _owner->log("score +%i : distance bonus", t.value);
        }
    }
    // Stored after the loop, since the award text above still needs the previous distance.
    _last_distance = distance;
}

// ---- Update

u32 ScoreCalc::trash_mask()
{
    if (!_trash_parsed) {
        // Set before the lookup, so a missing group is looked up and warned about once per reset,
        // not at every update.
        _trash_parsed = true;
        _trash_mask = da::TagSet::has_tag("CollisionGroup", "trash") ? da::TagSet::parse("CollisionGroup", "trash") : 0;
        if (_trash_mask == 0)
            log::warning(kScoreChannel, "no collision group \"trash\", evade probes hit every group\n");
    }
    return _trash_mask;
}

void ScoreCalc::update(const Input& in, f32 dt)
{
    // Decided before the timers move and before this update's awards, so a level gained below does
    // not stop the decay of the same update.
    const bool decay = _level_up_hold < 0.0f && !in.boss_fight;

    _time += dt;
    _nohit_time += dt;
    _kill_gap += dt;
    _cooldown -= dt;
    _level_up_hold -= dt;

    for (u32 i = 0; i < _nohit.count(); ++i) {
        NohitTracker& t = _nohit[i];
        // Bit 0 makes each row pay once per hit-free stretch; several rows can pay in the same
        // update.
        if (!(t.awarded & 1u) && t.duration < _nohit_time) {
            add_score(in, t.value);
            t.awarded |= 1u;
            _owner->add_score_message(t.title, t.value);
        }
    }

    const auto& multi = _params->enemy_kill_bonus.multi_kill;
    if (_new_kills != 0) {
        // Without a positive interval no kill joins the one before.
        if (!(multi.interval > 0.0f))
            _combo = 0;
        // A kill joins the combo when the gap is still inside the interval. Without a positive
        // interval the combo is just the kills of this update.
        if (_kill_gap < multi.interval || !(multi.interval > 0.0f)) {
            _combo += _new_kills;
            const Param::Bonus* row = nullptr;
            // The last row whose count is reached wins, so rows must be in ascending order: with
            // counts 2, 3 and 5, a combo of 4 takes the row for 3. Each update that adds kills
            // pays again.
            for (u32 i = 0; i < multi.bonus.count(); ++i)
                if (multi.bonus.data()[i].count <= _combo)
                    row = &multi.bonus.data()[i];
            if (row != nullptr && row->value != 0)
                award_titled(in, row->value, row->title.c_str());
        }
        _new_kills = 0;
        _kill_gap = 0.0f;
    }
    // Once the interval has passed without a kill the combo is over, and the next kill starts a
    // new one.
    if (_kill_gap > multi.interval) {
        _combo = 0;
        _new_kills = 0;
    }

    if (_chain_pending) {
        _chain_timer -= dt;
        if (_chain_timer < 0.0f) {
            // Six or more kills take the first award, three to five the second, two the third, and
            // a lone explosion kill the last.
            const Award& a = _chain_count > 5    ? ChainAwards[0]
                             : _chain_count >= 3 ? ChainAwards[1]
                             : _chain_count == 2 ? ChainAwards[2]
                                                 : ChainAwards[3];
            award_titled(in, a.points, a.title);
            _chain_pending = false;
            _chain_count = 0;
        }
    }

    const auto& evade = _params->obstacle_evade_bonus;
    const u32 rows = evade.count() < MaxEvade ? evade.count() : MaxEvade;
    if (rows != 0) {
        // Inverting the mask leaves the "trash" group out of the probes; a mask of 0 becomes all
        // bits set.
        const u32 mask = ~trash_mask();
        const Vector3 from = in.player_position;
        for (u32 i = 0; i < rows; ++i) {
            const Param::ObstacleEvadeBonus& r = evade.data()[i];
            EvadeState& e = _evade[i];
            e.timer -= dt;
            if (!(e.timer < 0.0f))
                continue;
            phys::RayQuery q;
            q.from = from;
            // The probe runs from the player straight along +z for the row's distance.
            q.to = Vector3(from.x, from.y, from.z + r.distance);
            q.set_group_mask(mask);
            phys::RayQueryResult hit;
            if (_owner->ray_test(q, hit)) {
                // The bit remembers the hit across updates. The first clear ray afterwards pays
                // the bonus and drops the bit, so one obstacle does not pay repeatedly.
                e.obstacle_ahead |= 1u;
            } else if (e.obstacle_ahead & 1u) {
                award_titled(in, r.value, r.title.c_str());
                e.obstacle_ahead &= ~1u;
            }
        }
    }

    // Scaled by the step, so the loss per second does not depend on the update rate. Crossing a
    // whole level here also starts the cooldown.
    if (decay)
        dec_multiplier(_params->multiplier.dec_speed * dt);
}

} // namespace tarnel::vesk
