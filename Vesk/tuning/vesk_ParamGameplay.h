// The gameplay block of the parameter database: lock-on target selection, the four difficulty
// levels, the score rules (vesk_ParamScore.h), the level-up figures, the player weapon's fire
// modes (vesk_ParamWeapon.h), the item drop table and the player abilities (vesk_ParamAbility.h).
//
// Contract: plain records, the member lists in vesk_ParamGameplay.cpp; the game reads the fields
// directly. The screen-relative members of TargetSelection are fractions of the window height.
// Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Vesk/tuning/vesk_ParamAbility.h"
#include "Vesk/tuning/vesk_ParamScore.h"
#include "Vesk/tuning/vesk_ParamWeapon.h"

namespace tarnel::vesk::tuning {

struct TargetSelection : da::Serializable<TargetSelection> {
    TARNEL_REFLECT(TargetSelection, "target_selection", "target_selection");
    f32 range = 0.0f;           // world units of the candidate search
    f32 radius = 0.0f;          // screen heights added to a candidate's projected radius
    f32 max_y = 0.0f;           // screen heights: candidates above this line only
    f32 min_dy = 0.0f;          // screen heights: largest vertical distance to the aim point
    f32 lockon_duration = 0.0f; // seconds until a selected target is locked on
};

// Element d is the difficulty of index d.
struct DifficultyLevel : da::Serializable<DifficultyLevel> {
    TARNEL_REFLECT(DifficultyLevel, "difficulty_level", "difficulty_level");
    CharBuffer<64> display_name;
    f32 damage_scale = 0.0f;
    f32 speed_scale = 0.0f;
    f32 score_scale = 0.0f;
};

struct LevelUp : da::Serializable<LevelUp> {
    TARNEL_REFLECT(LevelUp, "level_up", "level_up");
    i32 level1_tnl = 0;
    f32 tnl_k = 0.0f;
};

// A candidate item of a drop row, picked by weight.
struct Probability : da::Serializable<Probability> {
    TARNEL_REFLECT(Probability, "probability", "probability");
    i32 type = 0; // item type id
    f32 weight = 0.0f;
};

// A row of the drop table: the first row whose entity type matches decides.
struct ItemDrop : da::Serializable<ItemDrop> {
    TARNEL_REFLECT(ItemDrop, "item_drop", "item_drop");
    ShortName entity_type;
    f32 base_probability = 0.0f; // 0..1
    CArray<Probability, 4> probability;
};

struct Gameplay : da::Serializable<Gameplay> {
    TARNEL_REFLECT(Gameplay, "gameplay", "gameplay");
    TargetSelection target_selection;
    CArray<DifficultyLevel, 4> difficulty_level;
    ScoreCalc score_calc;
    LevelUp level_up;
    PlayerWeapon player_weapon;
    CArray<ItemDrop, 64> item_drop;
    CArray<PlayerAbility, 8> player_ability;
};

} // namespace tarnel::vesk::tuning
