// Member lists of the score rules.
#include "Vesk/tuning/vesk_ParamScore.h"

namespace tarnel::vesk::tuning {

// Describes the score rules as a tree: ScoreCalc at the root, the multiplier and the bonus records
// below it, and the milestone and bonus lists at the leaves. Points and thresholds default to 0
// and titles to empty texts, so the actual awards come from the file; the multiplier and the
// multi-kill interval have working defaults.
void Achievement::da_describe(da::TypeOf<Achievement>& t)
{
    t.add("value", &Achievement::value, 0);
    t.add("message", &Achievement::message, "");
    t.add("bonus", &Achievement::bonus, 0);
}

void Multiplier::da_describe(da::TypeOf<Multiplier>& t)
{
    t.add("max_value", &Multiplier::max_value, 10);
    t.add("inc_value", &Multiplier::inc_value, 0.01f);
    // A rate per second, whereas inc_value counts per award: at the defaults one second takes away
    // what twenty awards add (20 x 0.01 = 0.2).
    t.add("dec_speed", &Multiplier::dec_speed, 0.2f);
    t.add_array(&Multiplier::achievement);
}

void DistanceBonus::da_describe(da::TypeOf<DistanceBonus>& t)
{
    t.add("distance", &DistanceBonus::distance, 0.0f);
    t.add("value", &DistanceBonus::value, 0);
}

void NohitBonus::da_describe(da::TypeOf<NohitBonus>& t)
{
    t.add("duration", &NohitBonus::duration, 0.0f);
    t.add("value", &NohitBonus::value, 0);
    t.add("title", &NohitBonus::title, "");
}

void ParryBonus::da_describe(da::TypeOf<ParryBonus>& t)
{
    t.add("value", &ParryBonus::value, 0);
    t.add("title", &ParryBonus::title, "");
}

void Bonus::da_describe(da::TypeOf<Bonus>& t)
{
    t.add("count", &Bonus::count, 0);
    t.add("value", &Bonus::value, 0);
    t.add("title", &Bonus::title, "");
}

void MultiKill::da_describe(da::TypeOf<MultiKill>& t)
{
    t.add("interval", &MultiKill::interval, 2.5f);
    // The entries have to stand in rising order of count, and nothing here sorts them, so the file
    // must list them that way.
    t.add_array(&MultiKill::bonus);
}

// Inside this scope DistanceBonus means the nested close-kill type, which hides the flown-distance
// type of the same name. The two are described separately, and only this one has a title.
void EnemyKillBonus::DistanceBonus::da_describe(da::TypeOf<DistanceBonus>& t)
{
    t.add("distance", &DistanceBonus::distance, 0.0f);
    t.add("value", &DistanceBonus::value, 0);
    t.add("title", &DistanceBonus::title, "");
}

void EnemyKillBonus::da_describe(da::TypeOf<EnemyKillBonus>& t)
{
    t.add("base_value", &EnemyKillBonus::base_value, 0);
    t.add("sniper_bonus", &EnemyKillBonus::sniper_bonus, 0);
    t.add_struct(&EnemyKillBonus::multi_kill);
    t.add_array(&EnemyKillBonus::distance_bonus);
}

void ObstacleEvadeBonus::da_describe(da::TypeOf<ObstacleEvadeBonus>& t)
{
    t.add("distance", &ObstacleEvadeBonus::distance, 0.0f);
    t.add("value", &ObstacleEvadeBonus::value, 0);
    t.add("title", &ObstacleEvadeBonus::title, "");
}

void ScoreCalc::da_describe(da::TypeOf<ScoreCalc>& t)
{
    t.add_struct(&ScoreCalc::multiplier);
    // Here the name means the flown-distance type again. Both lists are called "distance_bonus"
    // and are told apart by the block they stand in.
    t.add_array(&ScoreCalc::distance_bonus);
    t.add_array(&ScoreCalc::nohit_bonus);
    t.add_struct(&ScoreCalc::parry_bonus);
    t.add_struct(&ScoreCalc::enemy_kill_bonus);
    t.add_array(&ScoreCalc::obstacle_evade_bonus);
}

} // namespace tarnel::vesk::tuning
