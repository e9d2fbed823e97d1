// The score rules of the parameter database: the multiplier with its milestones, the bonuses for
// distance flown, for hit-free stretches, for parries, for kills (plain, "Sniper", multi-kills,
// close kills) and for evaded obstacles. The block "score_calc" of the block "gameplay".
//
// Contract: plain records, the member lists in vesk_ParamScore.cpp; arrays are CArrays stored in
// place. "distance_bonus" names two distinct types (the flown distance here, the close kill inside
// EnemyKillBonus). Constructed records are zero with empty texts; the declared defaults come from
// set_defaults of the database. The score code reads the fields directly. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk::tuning {

// A milestone of the multiplier level.
struct Achievement : da::Serializable<Achievement> {
    TARNEL_REFLECT(Achievement, "achievement", "achievement");
    i32 value = 0; // the multiplier level that pays
    CharBuffer<64> message;
    i32 bonus = 0; // points
};

struct Multiplier : da::Serializable<Multiplier> {
    TARNEL_REFLECT(Multiplier, "multiplier", "multiplier");
    i32 max_value = 0;
    f32 inc_value = 0.0f; // per score award
    f32 dec_speed = 0.0f; // per second
    CArray<Achievement, 16> achievement;
};

// Points for every `distance` metres flown.
struct DistanceBonus : da::Serializable<DistanceBonus> {
    TARNEL_REFLECT(DistanceBonus, "distance_bonus", "distance_bonus");
    f32 distance = 0.0f;
    i32 value = 0;
};

// Points after `duration` seconds without a hit.
struct NohitBonus : da::Serializable<NohitBonus> {
    TARNEL_REFLECT(NohitBonus, "nohit_bonus", "nohit_bonus");
    f32 duration = 0.0f;
    i32 value = 0;
    CharBuffer<64> title;
};

struct ParryBonus : da::Serializable<ParryBonus> {
    TARNEL_REFLECT(ParryBonus, "parry_bonus", "parry_bonus");
    i32 value = 0;
    CharBuffer<64> title;
};

// A multi-kill bonus: pays from `count` kills within the interval on.
struct Bonus : da::Serializable<Bonus> {
    TARNEL_REFLECT(Bonus, "bonus", "bonus");
    i32 count = 0;
    i32 value = 0;
    CharBuffer<64> title;
};

struct MultiKill : da::Serializable<MultiKill> {
    TARNEL_REFLECT(MultiKill, "multi_kill", "multi_kill");
    f32 interval = 0.0f;    // seconds between kills that still count together
    CArray<Bonus, 8> bonus; // in rising order of count
};

struct EnemyKillBonus : da::Serializable<EnemyKillBonus> {
    // A close kill: nearer to the player than `distance`.
    struct DistanceBonus : da::Serializable<DistanceBonus> {
        TARNEL_REFLECT(DistanceBonus, "distance_bonus", "distance_bonus");
        f32 distance = 0.0f;
        i32 value = 0;
        CharBuffer<64> title;
    };

    TARNEL_REFLECT(EnemyKillBonus, "enemy_kill_bonus", "enemy_kill_bonus");
    i32 base_value = 0;   // "Shot Down"
    i32 sniper_bonus = 0; // "Sniper"
    MultiKill multi_kill;
    CArray<DistanceBonus, 4> distance_bonus;
};

// Points when an obstacle met by a probe of `distance` ahead is passed without a hit.
struct ObstacleEvadeBonus : da::Serializable<ObstacleEvadeBonus> {
    TARNEL_REFLECT(ObstacleEvadeBonus, "obstacle_evade_bonus", "obstacle_evade_bonus");
    f32 distance = 0.0f;
    i32 value = 0;
    CharBuffer<64> title;
};

struct ScoreCalc : da::Serializable<ScoreCalc> {
    TARNEL_REFLECT(ScoreCalc, "score_calc", "score_calc");
    Multiplier multiplier;
    CArray<DistanceBonus, 4> distance_bonus;
    CArray<NohitBonus, 4> nohit_bonus;
    ParryBonus parry_bonus;
    EnemyKillBonus enemy_kill_bonus;
    CArray<ObstacleEvadeBonus, 4> obstacle_evade_bonus;
};

} // namespace tarnel::vesk::tuning
