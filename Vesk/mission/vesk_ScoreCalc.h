// vesk::ScoreCalc: a mission's score. Kills (by kind, by distance, single-shot "Sniper" kills,
// multi-kills and chains of explosions), broken obstacles, distance flown, time without a hit and
// evaded obstacles each pay points, multiplied by a score multiplier that rises with every award,
// decays over time and drops when the player is hit, and by the difficulty's score scale. Also the
// mission log's line format (mission_log_line).
//
// Contract: built with its owner (the mission, or a test's fake) and the parameter database's
// score_calc block, both outliving it; handed what it reads of the run (Input) with each call that
// scores; reset rebuilds the trackers from that block and must come before update. Every award goes through add_score and so also raises the multiplier. Awards are
// shown and logged through the owner: add_score_message shows a score line and logs
// "score +%i : %s"; the other awards show a score line (Owner::score_line) and log their own line.
// Bad table rows are reported on the channel "vesk.Score" and skipped (see reset). Gameplay reads
// only the step it is given; titles picked at random come from the calculator's own generators.
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Physics20/phys_World.h"
#include "Vesk/tuning/vesk_Param.h"

namespace tarnel::vesk {

// Formats the message into 128 bytes (127 characters at most) and writes the mission log line
// "{0} mm:ss'tt  message\n" of the mission time (seconds) into out (room bytes); answers out.
char* mission_log_line(f32 mission_time, const char* message, char* out, u32 room);
// The line of mission_log_line for a printf format, written with log::print_local.
void mission_log(f32 mission_time, const char* format, ...) __attribute__((format(printf, 2, 3)));

class ScoreCalc {
public:
    // What the calculator reads of the run, handed in by the mission with each call that scores
    // (MissionStage::score_input builds it): the mission's boss-fight bit (the multiplier does not
    // decay while it is set), the player's position, and the score_scale of the run's difficulty
    // level, which multiplies every award.
    struct Input {
        bool boss_fight = false;
        Vector3 player_position;
        f32 score_scale = 1.0f;
    };
    // What the calculator does to the mission it scores.
    class Owner {
    public:
        virtual ~Owner() = default;
        // The closest hit of the physics world (phys::World::ray_test for the mission).
        virtual bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) = 0;
        // A score line on screen (the program's Notifications for the mission).
        virtual void score_line(const char* text, i32 points);
        // The score line and the log line "score +%i : %s".
        virtual void add_score_message(const char* text, i32 points);
        // One mission log line of the message (mission_log with the mission time).
        virtual void log_message(const char* message) = 0;
        // Formats into 128 bytes, then log_message.
        void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    };

    struct DistanceTracker {
        f32 distance;
        i32 value;
        f32 left; // track until the next award
        f32 time; // seconds since the last award
    };
    struct NohitTracker {
        f32 duration;
        i32 value;
        const char* title; // inside the tuning block
        u32 awarded;       // bit 0
    };
    struct EvadeState {
        f32 timer;
        u32 obstacle_ahead; // bit 0
    };
    struct Award {
        i32 points;
        const char* title;
    };

    static constexpr u32 MaxEvade = 4;
    static constexpr f32 LevelUpHold = 3.0f;
    static constexpr f32 HitCooldown = 1.5f;
    static constexpr f32 ChainWindow = 0.5f;
    static constexpr f32 SniperRadius = 500.0f;

    // The fixed awards, in the order the kind tests run.
    static const Award MineKill;
    static const Award BossKill;   // unless the entity's "score_value" and "score_message" say otherwise
    static const Award TurretKill; // points; the title is one of TurretTitles
    static const Award DroneKill;  // points; the title is one of DroneTitles
    static const Award RocketKill;
    static const char* const ShotDownTitle; // points: base_value
    static const char* const TurretTitles[3];
    static const char* const DroneTitles[2];
    static const i32 BreakPoints;
    static const char* const BreakTitles[4];
    // Explosion chains: more than 5 kills, 3 to 5, 2, 1.
    static const Award ChainAwards[4];

    ScoreCalc(Owner* owner, const Param::ScoreCalc* params);
    ~ScoreCalc() = default;
    ScoreCalc(const ScoreCalc&) = delete;
    ScoreCalc& operator=(const ScoreCalc&) = delete;

    // Back to the start of a mission for that player: every value as constructed, the trackers
    // rebuilt from the tables (a distance row of 0 or less skipped with a warning).
    void reset(game::Handle player);
    void update(const Input& in, f32 dt);
    // The track distance of this update and its step.
    void distance_bonus(const Input& in, f32 distance, f32 dt);
    void kill_bonus(const Input& in, game::Handle victim, game::Handle killer);
    void break_bonus(const Input& in, game::Handle object, game::Handle by);
    void on_player_hit();

    // score += the whole part of points x multiplier x score_scale (saturating), then the rise.
    void add_score(const Input& in, i32 points);
    void inc_multiplier(const Input& in, f32 amount);
    // The flag has no effect.
    void dec_multiplier(f32 amount, bool flag = false);
    i32 multiplier_level() const;
    f32 multiplier_fraction() const;

    // ---- Inspection (HUD, results, tests)
    i32 score() const { return _score; }
    f32 multiplier() const { return _multiplier; }
    f32 cooldown() const { return _cooldown; }
    f32 level_up_hold() const { return _level_up_hold; }
    f32 time() const { return _time; }
    game::Handle player() const { return _player; }
    const Array<DistanceTracker>& distance_trackers() const { return _distance; }
    const Array<NohitTracker>& nohit_trackers() const { return _nohit; }
    const EvadeState& evade_state(u32 i) const { return _evade[i]; }
    // Put the score or the multiplier where a test needs them.
    void set_score_for_test(i32 score) { _score = score; }
    void set_multiplier_for_test(f32 multiplier) { _multiplier = multiplier; }

private:
    i32 max_level() const;
    // add_score, the score line and "score +%i : %s".
    void award_message(const Input& in, i32 points, const char* title);
    // add_score, the score line and "%s  +%i".
    void award_titled(const Input& in, i32 points, const char* title);
    u32 trash_mask();

    Owner* _owner;
    game::Handle _player = 0;
    const Param::ScoreCalc* _params;
    f32 _time = 0.0f;
    f32 _last_distance = 0.0f;
    i32 _score = 0;
    f32 _multiplier = 1.0f;
    f32 _cooldown = 0.0f;
    f32 _level_up_hold = 0.0f;
    Array<DistanceTracker> _distance{mem::tmp_mem()};
    Array<NohitTracker> _nohit{mem::tmp_mem()};
    f32 _nohit_time = 0.0f;
    f32 _chain_timer = 0.0f;
    i32 _chain_count = 0;
    bool _chain_pending = false;
    i32 _combo = 0;
    f32 _kill_gap = 1000000.0f;
    i32 _new_kills = 0;
    EvadeState _evade[MaxEvade] = {};
    u32 _trash_mask = 0;
    bool _trash_parsed = false;
    Random _kill_random;
    Random _break_random;
    Array<game::Handle> _found{mem::tmp_mem()}; // the sniper query's answer, kept between kills
};

} // namespace tarnel::vesk
