// The score calculator on a fixture tuning block and a fake mission: the multiplier's rise, decay,
// cool-down and hold, the kill, chain, multi-kill, no-hit, distance and evade awards, the integer
// score past the float's 24 bits, and the mission log line. Every step is 1/64 s.
#include "Core/da/da_TagSet.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PointTree.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using vesk::ScoreCalc;

// 1/64 has an exact binary form, so whole numbers of steps add up without rounding. The cases can
// therefore probe a limit to the step, such as 10 s not paying and 10 s plus one step paying.
constexpr f32 Step = 1.0f / 64.0f;

// Stands in for the mission on both sides of the calculator. The flags and the position steer what
// it reads, and the vectors keep what it reports in call order. The records outlive calc.reset, so
// a case clears them itself before it counts again.
class FakeMission final : public ScoreCalc::Owner {
public:
    // What the calculator reads of this run: the boss-fight bit, the player's position, the first
    // difficulty level's score scale.
    ScoreCalc::Input input() const
    {
        // The scale is looked up at each call, so a case that edits the ParamDB row sees the
        // change at the next award. It needs at least one difficulty row, which SetUp provides.
        return {.boss_fight = boss, .player_position = player, .score_scale = vesk::difficulty_level(0).score_scale};
    }
    bool ray_test(const phys::RayQuery& q, phys::RayQueryResult&) override
    {
        // The query is kept before answering so a case can check the ray's ends and mask. The
        // result argument stays unfilled: just the returned flag tells the calculator whether
        // something is ahead.
        queries.push_back(q);
        return obstacle;
    }
    // Points arrive here as the row's plain value, before the multiplier. The scaled amount shows
    // up in calc.score() instead.
    void score_line(const char* text, i32 points) override { lines.emplace_back(text, points); }
    void log_message(const char* message) override { logs.emplace_back(message); }

    u32 lines_titled(const std::string& title) const
    {
        u32 n = 0;
        for (const auto& l : lines)
            n += l.first == title ? 1 : 0;
        return n;
    }
    // Compares whole messages, so the sign, the spacing and the title in an expected text must
    // match exactly.
    bool logged(const std::string& text) const
    {
        for (const std::string& l : logs)
            if (l == text)
                return true;
        return false;
    }

    bool boss = false;
    bool obstacle = false;
    Vector3 player;
    std::vector<phys::RayQuery> queries;
    std::vector<std::pair<std::string, i32>> lines;
    std::vector<std::string> logs;
};

class ScoreCalcTest : public EntityTest {
protected:
    // The order matters: the tag set must exist before tags are registered, "thing" must be
    // defined before a case spawns it, and the parameters must be in place before the reset that
    // starts the run.
    void SetUp() override
    {
        EntityTest::SetUp();
        game::EnsureEntityTagSet();
        for (const char* tag : {"Explosion", "Mine", "Boss", "Turret", "Drone", "PlayerProjectile", "Rocket"})
            game::RegisterEntityTag(tag);
        define("entity\n{\n type:s = \"thing\"\n}\n");
        params.set_defaults();
        // ParamDB is shared by the whole process. Without the clear, rows would pile up from case
        // to case, and a score scale of 2 set by one case would still be row 0 in the next.
        vesk::ParamDB.gameplay.difficulty_level.clear();
        vesk::Param::DifficultyLevel level;
        level.set_defaults();
        level.score_scale = 1.0f;
        vesk::ParamDB.gameplay.difficulty_level.push_back(level);
        calc.reset(1);
    }

    // Spawns the one entity type these cases use; what it counts as in a kill depends on the
    // comma-separated tags. An empty text adds no tags, which makes a plain victim or a killer
    // that is no explosion.
    Handle thing(Vector3 at, const char* tags = "")
    {
        const Handle h = spawn("thing", EntityTest::at(at.x, at.y, at.z));
        if (tags[0] != 0)
            game::AddEntityTags(h, game::ParseEntityTags(tags));
        game::MarkEntityTreeStale(); // as after the frame's moves
        return h;
    }
    void run(f32 seconds)
    {
        // Rounds to the nearest whole number of steps, so times that are not multiples of 1/64 s
        // shift a little: 0.2 s gives 12.8, so 13 steps or 0.203 s, and 0.6 s gives 38.4, so 38
        // steps or 0.594 s.
        for (i32 n = i32(seconds * 64.0f + 0.5f); n > 0; --n)
            calc.update(mission.input(), Step);
    }
    // Awards of 0 points leave the score alone but still raise the multiplier by 0.01 each, which
    // makes this the way to reach a level through the normal path, with its hold and its
    // milestones.
    void awards(u32 n)
    {
        for (u32 i = 0; i < n; ++i)
            calc.add_score(mission.input(), 0);
    }

    // Declared before the calculator because calc is built with the addresses of both. Members are
    // destroyed in reverse order, so the pointers stay valid for its whole life.
    vesk::Param::ScoreCalc params;
    FakeMission mission;
    ScoreCalc calc{&mission, &params};
};

TEST_F(ScoreCalcTest, multiplier_rises_per_award_in_single_precision_and_stops_half_above_the_top)
{
    // A hundred rises of 0.01 from 1.0 should make 2.0, but the rounding of each single-precision
    // sum leaves 1.999999. The level is the whole part, so it is still 1 and no hold has started;
    // the 101st award crosses. Other cases use awards(101) for this reason.
    awards(100);
    EXPECT_NEAR(calc.multiplier(), 1.999999f, 1e-6f);
    EXPECT_EQ(calc.multiplier_level(), 1);
    EXPECT_EQ(calc.level_up_hold(), 0.0f);
    awards(1);
    EXPECT_EQ(calc.multiplier_level(), 2);
    EXPECT_EQ(calc.level_up_hold(), 3.0f);
    // 2000 awards in total would lead to about 21 without a limit. The stop is the top level 10
    // plus one half, so the fraction has room to show 0.5 at the top level.
    awards(1899);
    EXPECT_EQ(calc.multiplier(), 10.5f);
    EXPECT_EQ(calc.multiplier_level(), 10);
    EXPECT_NEAR(calc.multiplier_fraction(), 0.5f, 1e-6f);
}

TEST_F(ScoreCalcTest, a_hit_that_drops_a_level_starts_the_cool_down)
{
    calc.set_multiplier_for_test(2.3f);
    // A hit takes a whole 1.0 off, 2.3 to 1.3. The level falls from 2 to 1, and that loss is what
    // starts the cool-down and writes the log line.
    calc.on_player_hit();
    EXPECT_FLOAT_EQ(calc.multiplier(), 1.3f);
    EXPECT_EQ(calc.cooldown(), 1.5f);
    EXPECT_TRUE(mission.logged("dec score-multiplier to 1"));
    calc.add_score(mission.input(), 0);
    EXPECT_FLOAT_EQ(calc.multiplier(), 1.3f);
    mission.boss = true; // no decay while the cool-down runs out
    run(1.0f);
    calc.add_score(mission.input(), 0);
    EXPECT_FLOAT_EQ(calc.multiplier(), 1.3f);
    // The first second leaves 0.5 s of the 1.5 s cool-down, so the award before this line changed
    // nothing. These 38 steps bring the total to 1.594 s, and the next award counts again.
    run(0.6f);
    calc.add_score(mission.input(), 0);
    EXPECT_FLOAT_EQ(calc.multiplier(), 1.31f);

    // Within the level: down to 1.0 and nothing more.
    calc.reset(1);
    mission.logs.clear();
    calc.set_multiplier_for_test(1.2f);
    // 1.2 less 1.0 would be 0.2, so the floor of 1.0 applies. The level was 1 before and after,
    // hence no cool-down and no log line.
    calc.on_player_hit();
    EXPECT_EQ(calc.multiplier(), 1.0f);
    EXPECT_LE(calc.cooldown(), 0.0f);
    EXPECT_TRUE(mission.logs.empty());
}

TEST_F(ScoreCalcTest, multiplier_decays_after_the_hold_but_not_in_a_boss_fight)
{
    calc.set_multiplier_for_test(3.4f);
    mission.boss = true;
    run(5.0f);
    // Exact equality is meant here: during a boss fight the value is not touched at all, not just
    // decayed slowly.
    EXPECT_EQ(calc.multiplier(), 3.4f);
    mission.boss = false;
    run(1.0f);
    EXPECT_NEAR(calc.multiplier(), 3.4f - 0.2f, 1e-4f);

    // A level reached holds the multiplier for 3 s.
    calc.reset(1);
    awards(101);
    const f32 m = calc.multiplier();
    // 186 steps make 2.906 s, still inside the 3 s hold. The next 32 steps bring it to 3.406 s, so
    // about 0.4 s of decay has to show.
    run(2.9f);
    EXPECT_EQ(calc.multiplier(), m);
    run(0.5f);
    EXPECT_LT(calc.multiplier(), m);
}

TEST_F(ScoreCalcTest, multiplier_milestone_pays_its_bonus_once)
{
    vesk::Param::Achievement a;
    a.value = 2;
    a.message = "Multiplier x2";
    a.bonus = 1000;
    params.multiplier.achievement.push_back(a);
    awards(101);
    EXPECT_EQ(mission.lines_titled("Multiplier x2"), 1u);
    EXPECT_TRUE(mission.logged("score +1000 : Multiplier x2"));
    EXPECT_TRUE(mission.logged("inc score-multiplier to 2"));
    // The bonus is paid at the multiplier that reached the level, and the fraction is cut off, not
    // rounded: 2009.999 becomes 2009. The 101 awards of 0 points add nothing to it.
    EXPECT_EQ(calc.score(), 2009); // 1000 at 2.00999904 in single precision
    awards(50);
    EXPECT_EQ(mission.lines_titled("Multiplier x2"), 1u);
}

TEST_F(ScoreCalcTest, awards_scale_with_multiplier_and_difficulty_and_the_score_stays_exact)
{
    vesk::ParamDB.gameplay.difficulty_level.data()[0].score_scale = 2.0f;
    calc.set_multiplier_for_test(1.5f);
    calc.add_score(mission.input(), 100);
    // 100 x 1.5 x 2.0. An award is paid at the multiplier it finds and raises it afterwards; with
    // its own rise to 1.51 the result would be about 302.
    EXPECT_EQ(calc.score(), 300);

    vesk::ParamDB.gameplay.difficulty_level.data()[0].score_scale = 1.0f;
    calc.reset(1);
    // 16777216 is 2 to the power 24, above which a float can no longer hold each whole number.
    // Adding 1 in floating point would leave the score where it was, so the total has to be kept
    // as an integer.
    calc.set_score_for_test(16777216);
    calc.add_score(mission.input(), 1);
    EXPECT_EQ(calc.score(), 16777217);
    // Just 647 points remain below the largest i32, so an award of 1000 must stop at the limit
    // instead of wrapping to a negative score.
    calc.set_score_for_test(2147483000);
    calc.add_score(mission.input(), 1000);
    EXPECT_EQ(calc.score(), 2147483647);
}

TEST_F(ScoreCalcTest, kill_kinds_pay_the_fixed_table_in_its_order)
{
    // The rows fix which tag wins and when "score_value" counts. "Mine,Boss" pays as a mine
    // because that kind is tested first. A boss pays its own number if it has one, and otherwise
    // 20000, also when the variable is a string.
    struct Row {
        const char* tags;
        const char* value_text; // "score_value" as a string: the wrong type
        f32 value;              // set as a number when not 0
        i32 points;
        const char* title;
    } rows[] = {
        {"Mine", nullptr, 0, 1000, "Mine Sweeper"},
        {"Mine,Boss", nullptr, 0, 1000, "Mine Sweeper"},
        {"Boss", nullptr, 50000, 50000, "Big One"},
        {"Boss", nullptr, 0, 20000, "Big One"},
        {"Boss", "50000", 0, 20000, "Big One"},
        {"Rocket", nullptr, 0, 10000, "Interceptor"},
        {"", nullptr, 0, 0, "Shot Down"},
    };
    for (const Row& r : rows) {
        mission.lines.clear();
        const Handle victim = thing(Vector3(0, 0, 100), r.tags);
        if (r.value != 0)
            game::SetEntityVarNumber(victim, core::hash_string("score_value"), r.value);
        if (r.value_text != nullptr) {
            game::SetEntityVarString(victim, core::hash_string("score_value"), r.value_text);
            // The title variable gets the wrong type as well, a number, so this row also shows the
            // title falling back to "Big One".
            game::SetEntityVarNumber(victim, core::hash_string("score_message"), 7);
        }
        calc.kill_bonus(mission.input(), victim, thing(Vector3()));
        // The size check guards the reads of element 0 and also shows that a kill without further
        // bonuses makes exactly one line.
        ASSERT_EQ(mission.lines.size(), 1u) << r.tags;
        EXPECT_EQ(mission.lines[0].first, r.title) << r.tags;
        EXPECT_EQ(mission.lines[0].second, r.points) << r.tags;
    }
    EXPECT_TRUE(mission.logged("score +1000 : Mine Sweeper"));

    const Handle boss = thing(Vector3(), "Boss");
    game::SetEntityVarString(boss, core::hash_string("score_message"), "Sky Warden");
    mission.lines.clear();
    calc.kill_bonus(mission.input(), boss, thing(Vector3()));
    EXPECT_EQ(mission.lines[0].first, "Sky Warden");

    // Random titles come from the calculator's own tables.
    mission.lines.clear();
    calc.kill_bonus(mission.input(), thing(Vector3(), "Turret"), thing(Vector3()));
    calc.kill_bonus(mission.input(), thing(Vector3(), "Drone"), thing(Vector3()));
    ASSERT_EQ(mission.lines.size(), 2u);
    EXPECT_EQ(mission.lines[0].second, 10000);
    EXPECT_EQ(mission.lines[1].second, 5000);
    // The title is drawn at random, so the check looks it up among the allowed texts. The points
    // do not vary with the title.
    EXPECT_NE(std::string("Turret Destroyer|Anti-Missile|Anti-Rocket").find(mission.lines[0].first), std::string::npos);
    EXPECT_NE(std::string("Anti-Air|Anti-AirCraft").find(mission.lines[1].first), std::string::npos);
    calc.break_bonus(mission.input(), thing(Vector3()), 1);
    EXPECT_NE(std::string("Crushed|Smashed|Destroyed|Broken").find(mission.lines.back().first), std::string::npos);
    EXPECT_EQ(mission.lines.back().second, 100);
}

TEST_F(ScoreCalcTest, kill_distance_row_is_the_nearest_above_and_sniper_needs_exactly_one_shot)
{
    params.enemy_kill_bonus.sniper_bonus = 700;
    // Two rows share the distance 50 on purpose. For the kill at 40 the row at 30 is too short and
    // both at 50 fit; the first of the equals, "Close A", must pay alone.
    for (auto [d, title] : {std::pair<f32, const char*>{30, "Point Blank"}, {50, "Close A"}, {50, "Close B"}}) {
        vesk::Param::EnemyKillBonus::DistanceBonus row;
        row.distance = d;
        row.value = 250;
        row.title = title;
        params.enemy_kill_bonus.distance_bonus.push_back(row);
    }
    thing(Vector3(0, 0, 10), "PlayerProjectile");
    // The second shot is far beyond the victim but still counts as being in the air. Two live
    // projectiles rule out the sniper bonus.
    thing(Vector3(0, 0, 400), "PlayerProjectile");
    calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 40)), thing(Vector3()));
    EXPECT_EQ(mission.lines_titled("Close A"), 1u);
    EXPECT_EQ(mission.lines_titled("Close B"), 0u);
    EXPECT_EQ(mission.lines_titled("Point Blank"), 0u);
    EXPECT_EQ(mission.lines_titled("Sniper"), 0u);

    // The two earlier projectiles must be gone before the next kill, or the single one spawned
    // below would be the third and no sniper bonus would follow.
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    mission.lines.clear();
    thing(Vector3(0, 0, 10), "PlayerProjectile");
    calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 60)), thing(Vector3()));
    EXPECT_EQ(mission.lines_titled("Sniper"), 1u);
    EXPECT_TRUE(mission.logged("score +700 : Sniper"));
    EXPECT_EQ(mission.lines.size(), 2u); // "Shot Down" and "Sniper": no row above 60
}

TEST_F(ScoreCalcTest, explosion_chain_pays_by_its_length_half_a_second_after_the_last_kill)
{
    const Handle blast = thing(Vector3(), "Explosion");
    // Each gap is 13 steps, or 0.203 s, well under half a second. The three kills by the same
    // explosion therefore form one chain, and its wait starts again at each kill.
    for (i32 k = 0; k < 3; ++k) {
        calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 100)), blast);
        run(0.2f);
    }
    mission.lines.clear();
    // 18 steps on top of the 13 already run make 31, or 0.484 s since the last kill: too early.
    // Two more make 33, or 0.516 s, and the chain pays.
    run(0.3f - 1.0f / 64.0f); // 0.5 s after the last kill, less the 0.2 s already run
    EXPECT_EQ(mission.lines_titled("Kaboom!!!"), 0u);
    run(2.0f / 64.0f);
    ASSERT_EQ(mission.lines_titled("Kaboom!!!"), 1u);
    EXPECT_EQ(mission.lines.back().second, 10000);
    EXPECT_TRUE(mission.logged("Kaboom!!!  +10000"));
    // Once paid, the chain is closed; more waiting must not pay it again.
    run(2.0f);
    EXPECT_EQ(mission.lines_titled("Kaboom!!!"), 1u);

    struct Row {
        i32 kills;
        const char* title;
        i32 points;
    } rows[] = {{1, "Boom!", 5000}, {2, "BOOM!!!", 5000}, {6, "Big Bada-Boom!!!", 15000}};
    for (const Row& r : rows) {
        calc.reset(1);
        mission.lines.clear();
        mission.boss = true; // the multiplier holds until the award
        for (i32 k = 0; k < r.kills; ++k)
            calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 100)), blast);
        // Read after the kills, so the difference below is the chain's award alone. The multiplier
        // is read here too, because it is the one in force when the chain pays.
        const i32 before = calc.score();
        const f32 multiplier = calc.multiplier();
        run(0.5f + Step);
        ASSERT_EQ(mission.lines_titled(r.title), 1u) << r.kills;
        EXPECT_EQ(mission.lines.back().second, r.points);
        // The mission line carries the plain points, while the score grows by the points times the
        // multiplier with the fraction cut off.
        EXPECT_EQ(calc.score() - before, i32(f32(r.points) * multiplier)) << r.kills;
    }
}

TEST_F(ScoreCalcTest, multi_kill_rows_pay_as_the_combo_grows_within_the_interval)
{
    for (auto [count, value] : {std::pair<i32, i32>{2, 200}, {4, 400}}) {
        vesk::Param::Bonus b;
        b.count = count;
        b.value = value;
        b.title = count == 2 ? "Double Kill" : "Quad Kill";
        params.enemy_kill_bonus.multi_kill.bonus.push_back(b);
    }
    // Bursts of 1, 1 and 2 kills with half a second after each take the combo to 1, 2 and 4. The
    // last burst jumps over 3 and must still pay the row for 4. The runs matter, because kills
    // enter the combo at an update.
    auto bursts = [&] {
        for (i32 burst : {1, 1, 2}) {
            for (i32 k = 0; k < burst; ++k)
                calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 100)), thing(Vector3()));
            run(0.5f);
        }
    };
    bursts();
    EXPECT_EQ(mission.lines_titled("Double Kill"), 1u);
    EXPECT_EQ(mission.lines_titled("Quad Kill"), 1u);
    EXPECT_TRUE(mission.logged("Double Kill  +200"));
    EXPECT_TRUE(mission.logged("Quad Kill  +400"));
    run(3.0f); // past the interval: the next kill starts again
    mission.lines.clear();
    calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 100)), thing(Vector3()));
    run(0.5f);
    EXPECT_EQ(mission.lines_titled("Double Kill"), 0u);

    // Without a positive interval only the kills of one update count together.
    params.enemy_kill_bonus.multi_kill.interval = 0.0f;
    calc.reset(1);
    mission.lines.clear();
    bursts();
    EXPECT_EQ(mission.lines_titled("Double Kill"), 1u); // the burst of 2
    EXPECT_EQ(mission.lines_titled("Quad Kill"), 0u);
}

TEST_F(ScoreCalcTest, no_hit_rows_pay_once_each_until_the_next_hit)
{
    for (auto [duration, title] : {std::pair<f32, const char*>{10, "No Hit 10s"}, {30, "No Hit 30s"}}) {
        vesk::Param::NohitBonus b;
        b.duration = duration;
        b.value = 500;
        b.title = title;
        params.nohit_bonus.push_back(b);
    }
    calc.reset(1);
    // 640 steps are exactly 10 s, and a row pays when the time is above its duration, not equal to
    // it. One step more makes the difference.
    run(10.0f);
    EXPECT_EQ(mission.lines_titled("No Hit 10s"), 0u);
    run(Step);
    EXPECT_EQ(mission.lines_titled("No Hit 10s"), 1u);
    EXPECT_TRUE(mission.logged("score +500 : No Hit 10s"));
    // 31.016 s since the start, past the 30 s row as well. The further 30 s show that neither row
    // repeats while no hit comes.
    run(21.0f);
    EXPECT_EQ(mission.lines_titled("No Hit 30s"), 1u);
    run(30.0f);
    EXPECT_EQ(mission.lines_titled("No Hit 10s"), 1u);
    EXPECT_EQ(mission.lines_titled("No Hit 30s"), 1u);
    // A hit sets the time back to zero and opens the rows again: 10.5 s later the first pays a
    // second time, while the 30 s row is not reached.
    calc.on_player_hit();
    run(10.5f);
    EXPECT_EQ(mission.lines_titled("No Hit 10s"), 2u);
    EXPECT_EQ(mission.lines_titled("No Hit 30s"), 1u);
}

TEST_F(ScoreCalcTest, distance_rows_repeat_and_name_the_previous_check_rounded_and_grouped)
{
    vesk::Param::DistanceBonus row;
    row.distance = 500;
    row.value = 100;
    params.distance_bonus.push_back(row);
    row.distance = 0; // would pay at every update
    params.distance_bonus.push_back(row);
    // The rows become trackers at a reset, so the rows pushed above need this call. The row with
    // distance 0 is refused with a warning naming its index, and one tracker is left.
    calc.reset(1);
    EXPECT_EQ(calc.distance_trackers().count(), 1u);
    EXPECT_TRUE(logged('W', "distance_bonus[1]"));

    struct Check {
        f32 distance;
        const char* text; // null: no award
    } checks[] = {{0, nullptr}, {499, nullptr}, {501, "Survived 500m"}, {999, nullptr}, {1040, "Survived 1'000m"}};
    for (const Check& c : checks) {
        mission.lines.clear();
        calc.distance_bonus(mission.input(), c.distance, Step);
        if (c.text == nullptr) {
            EXPECT_TRUE(mission.lines.empty()) << c.distance;
        } else {
            ASSERT_EQ(mission.lines.size(), 1u) << c.distance;
            EXPECT_EQ(mission.lines[0].first, c.text);
            EXPECT_EQ(mission.lines[0].second, 100);
        }
    }
    // The row has no title, so the log falls back to a general text.
    EXPECT_TRUE(mission.logged("score +100 : distance bonus"));
}

TEST_F(ScoreCalcTest, evading_an_obstacle_seen_ahead_pays_once_unless_hit_in_between)
{
    da::TagSet::register_type("CollisionGroup");
    da::TagSet::register_tag("CollisionGroup", "default");
    da::TagSet::register_tag("CollisionGroup", "trash");
    vesk::Param::ObstacleEvadeBonus row;
    row.distance = 20;
    row.value = 300;
    row.title = "Close Call";
    params.obstacle_evade_bonus.push_back(row);
    mission.player = Vector3(1, 2, 3);
    calc.reset(1);

    mission.obstacle = true;
    // The award needs both halves: the probe sees something for a few updates, then finds the way
    // clear for long enough without a hit in between.
    run(3.0f / 64.0f);
    mission.obstacle = false;
    run(10.0f / 64.0f);
    EXPECT_EQ(mission.lines_titled("Close Call"), 1u);
    EXPECT_TRUE(mission.logged("Close Call  +300"));
    ASSERT_FALSE(mission.queries.empty());
    const phys::RayQuery& q = mission.queries[0];
    EXPECT_EQ(q.from.z, 3.0f);
    // The ray runs from the player along z for the row's distance, 3 + 20 = 23, with x unchanged.
    EXPECT_EQ(q.to.z, 23.0f);
    EXPECT_EQ(q.to.x, 1.0f);
    // The mask holds each group except "trash", so debris is not taken for an obstacle.
    EXPECT_EQ(q.group_mask, ~da::TagSet::parse("CollisionGroup", "trash"));

    mission.lines.clear();
    mission.obstacle = true;
    run(3.0f / 64.0f);
    calc.on_player_hit();
    // The hit wipes what was seen ahead. When the way clears afterwards there is nothing left that
    // counts as evaded.
    EXPECT_EQ(calc.evade_state(0).obstacle_ahead, 0u);
    mission.obstacle = false;
    run(10.0f / 64.0f);
    EXPECT_TRUE(mission.lines.empty());
}

// A reset in the middle of a run (a restart) with every kind of award under way: a chain waiting
// for its end, kills not yet counted into the combo, a combo going, a no-hit run near its row, a
// distance near its row, an obstacle seen ahead, a raised multiplier with its hold. Nothing of it
// pays or counts after the reset, not even with a kill in the new run's first frame.
TEST_F(ScoreCalcTest, a_reset_with_awards_under_way_starts_the_run_afresh)
{
    // Tags live as long as the process, and an earlier case may have registered these already, so
    // each is registered just when it is not there.
    if (!da::TagSet::is_registered("CollisionGroup"))
        da::TagSet::register_type("CollisionGroup");
    if (!da::TagSet::has_tag("CollisionGroup", "trash"))
        da::TagSet::register_tag("CollisionGroup", "trash");
    vesk::Param::Bonus multi;
    multi.count = 2;
    multi.value = 200;
    multi.title = "Double Kill";
    params.enemy_kill_bonus.multi_kill.bonus.push_back(multi);
    vesk::Param::NohitBonus nohit;
    nohit.duration = 10;
    nohit.value = 500;
    nohit.title = "No Hit 10s";
    params.nohit_bonus.push_back(nohit);
    vesk::Param::DistanceBonus distance;
    distance.distance = 500;
    distance.value = 100;
    params.distance_bonus.push_back(distance);
    vesk::Param::ObstacleEvadeBonus evade;
    evade.distance = 20;
    evade.value = 300;
    evade.title = "Close Call";
    params.obstacle_evade_bonus.push_back(evade);
    calc.reset(1);

    const Handle blast = thing(Vector3(), "Explosion");
    const auto kill = [&](Handle by) { calc.kill_bonus(mission.input(), thing(Vector3(0, 0, 100)), by); };
    // Stops short of the 10 s no-hit row. The short runs below bring the time to 9.8125 s, so the
    // row is still unpaid at the reset.
    run(9.5f);
    calc.distance_bonus(mission.input(), 499.0f, Step);
    kill(thing(Vector3()));
    run(0.25f);
    kill(thing(Vector3()));
    run(Step);
    ASSERT_EQ(mission.lines_titled("Double Kill"), 1u);
    mission.obstacle = true;
    run(3.0f / 64.0f);
    ASSERT_NE(calc.evade_state(0).obstacle_ahead, 0u);
    // No update follows these two kills before the reset. They are still uncounted in the combo,
    // and their chain is waiting to pay.
    kill(blast);
    kill(blast);
    awards(101);
    ASSERT_GT(calc.level_up_hold(), 0.0f);
    ASSERT_NE(calc.score(), 0);

    calc.reset(1);
    // The way turns clear right after the reset. An obstacle still remembered from the old run
    // would now count as evaded and add a line.
    mission.obstacle = false;
    mission.lines.clear();
    EXPECT_EQ(calc.score(), 0);
    EXPECT_EQ(calc.multiplier(), 1.0f);
    EXPECT_LE(calc.level_up_hold(), 0.0f);
    EXPECT_EQ(calc.distance_trackers().count(), 1u);
    EXPECT_EQ(calc.evade_state(0).obstacle_ahead, 0u);
    // Comes before the new run's first update. If the two uncounted kills had survived the reset,
    // this one would make three and pay "Double Kill".
    kill(thing(Vector3()));
    run(3.0f); // past the combo's interval
    ASSERT_EQ(mission.lines.size(), 1u) << (mission.lines.empty() ? std::string() : mission.lines.back().first);
    EXPECT_EQ(mission.lines[0].first, "Shot Down");

    // From the start of the run again: the first 500 m, one kill of a chain of one.
    mission.lines.clear();
    calc.distance_bonus(mission.input(), 501.0f, Step);
    ASSERT_EQ(mission.lines.size(), 1u);
    // The check before is 0 again; a leftover 499 would have given "Survived 500m".
    EXPECT_EQ(mission.lines[0].first, "Survived 0m");
    mission.lines.clear();
    kill(blast);
    run(0.5f + Step);
    EXPECT_EQ(mission.lines_titled("Boom!"), 1u);
    EXPECT_EQ(mission.lines_titled("BOOM!!!"), 0u);
    EXPECT_EQ(mission.lines_titled("Kaboom!!!"), 0u);
    EXPECT_EQ(mission.lines_titled("Double Kill"), 0u);
    run(6.0f); // 9.52 s since the reset
    EXPECT_EQ(mission.lines_titled("No Hit 10s"), 0u);
    // 3 s, 33 steps and 6 s came before; these 32 steps make 641, or 10.016 s, one step past the
    // row's 10 s. Time carried over from the old run would have paid it earlier.
    run(0.5f);
    EXPECT_EQ(mission.lines_titled("No Hit 10s"), 1u);

    // A hit's cool-down does not outlive a reset either.
    awards(101);
    calc.on_player_hit();
    ASSERT_GT(calc.cooldown(), 0.0f);
    calc.reset(1);
    EXPECT_LE(calc.cooldown(), 0.0f);
}

// The collision groups earlier cases registered (a physics world, the case above), put aside for a
// case that runs without them and registered again, in their order and so on their bits, after it.
class CollisionGroupsPutAside {
public:
    CollisionGroupsPutAside()
    {
        // With no such type there is nothing to save: the name list stays empty and the destructor
        // registers nothing.
        if (!da::TagSet::is_registered("CollisionGroup"))
            return;
        const u32 type = core::hash_string("CollisionGroup");
        // Tags take the bits in order: the first bit without a name ends the set.
        for (u32 bit = 0; bit < da::TagSet::MaxTags; ++bit) {
            const char* name = da::TagSetValue(type, 1u << bit).to_string();
            if (name == nullptr || name[0] == 0 || std::strcmp(name, "*") == 0)
                break;
            // The text is copied before the tags are unregistered, so restoring does not depend on
            // the registry's own entry.
            _names.push_back(&kept(name));
        }
        da::TagSet::unregister_tags("CollisionGroup");
    }
    ~CollisionGroupsPutAside()
    {
        // Registers in the saved order, as bits are handed out in sequence. A different order
        // would give the groups other bits than masks made earlier.
        for (const std::string* name : _names)
            da::TagSet::register_tag("CollisionGroup", name->c_str());
    }
    // A copy would restore the same tags a second time when it is destroyed.
    CollisionGroupsPutAside(const CollisionGroupsPutAside&) = delete;
    CollisionGroupsPutAside& operator=(const CollisionGroupsPutAside&) = delete;

private:
    // The registry keeps tag texts by pointer until the process ends.
    static const std::string& kept(const char* name)
    {
        // A deque does not move its elements when it grows at the end, so the addresses handed out
        // stay good. A vector could move the strings and leave the registry with dead pointers.
        static std::deque<std::string> texts;
        return texts.emplace_back(name);
    }
    std::vector<const std::string*> _names;
};

TEST_F(ScoreCalcTest, without_a_trash_group_the_probe_hits_everything_and_warns_once)
{
    // Stands first so the groups are gone before the reset and the probes, and come back when the
    // case ends, also when an ASSERT leaves it early.
    const CollisionGroupsPutAside no_groups;
    vesk::Param::ObstacleEvadeBonus row;
    row.distance = 5;
    row.value = 100;
    params.obstacle_evade_bonus.push_back(row);
    calc.reset(1);
    // 32 updates probe without the group, yet the warning may appear just once. The mask then has
    // each bit set, since there is nothing to leave out.
    run(0.5f);
    ASSERT_FALSE(mission.queries.empty());
    EXPECT_EQ(mission.queries.back().group_mask, 0xFFFFFFFFu);
    EXPECT_EQ(count('W', "\"trash\""), 1);
}

TEST(MissionLog, line_carries_minutes_seconds_and_tenths)
{
    // 65.37 s is 1 minute, 5 seconds and 3 tenths: the tenths are cut, not rounded, and padded to
    // two digits as 03. Minutes do not roll over into hours, and an empty message still leaves the
    // two spaces and the line end.
    struct Row {
        f32 time;
        const char* message;
        const char* line;
    } rows[] = {
        {65.37f, "text", "{0} 01:05'03  text\n"},
        {3600.0f, "level started", "{0} 60:00'00  level started\n"},
        {0.0f, "", "{0} 00:00'00  \n"},
    };
    char out[256];
    for (const Row& r : rows)
        EXPECT_STREQ(vesk::mission_log_line(r.time, r.message, out, sizeof(out)), r.line);

    const std::string long_message(200, 'm');
    const std::string line = vesk::mission_log_line(1.0f, long_message.c_str(), out, sizeof(out));
    // The buffer has room for more, so the cut at 127 characters is a limit on the message itself.
    // The line end still follows the shortened text.
    EXPECT_EQ(line, "{0} 00:01'00  " + std::string(127, 'm') + "\n");
}

} // namespace
} // namespace tarnel::test
