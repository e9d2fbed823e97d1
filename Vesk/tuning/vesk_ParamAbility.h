// The player abilities of the parameter database: per ability its id, shown name, starting level, up
// to four shown values per level, the energy that unlocks it and up to four upgrades with their
// energy and material costs. The list "player_ability" of the block "gameplay".
//
// Contract: plain records, the member lists in vesk_ParamAbility.cpp; "param" is AbilityParam and
// its per-level value AbilityParam::Level (registry name "level", like the level list's entries).
// Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk::tuning {

// A value shown for an ability, per ability level.
struct AbilityParam : da::Serializable<AbilityParam> {
    struct Level : da::Serializable<Level> {
        TARNEL_REFLECT(Level, "level", "level");
        f32 value = 0.0f;
    };

    TARNEL_REFLECT(AbilityParam, "param", "param");
    CharBuffer<64> display_name;
    bool is_percent = false; // shown as a whole percentage
    CArray<Level, 4> level;  // element k: the value at level k
};

// The cost of going from level 0 to level 1.
struct Unlock : da::Serializable<Unlock> {
    TARNEL_REFLECT(Unlock, "unlock", "unlock");
    i32 energy_cost = 0;
};

struct MaterialCost : da::Serializable<MaterialCost> {
    TARNEL_REFLECT(MaterialCost, "material_cost", "material_cost");
    i32 type = 0; // item type of the material
    i32 quantity = 0;
};

// Element k-1 takes an ability from level k to level k+1.
struct Upgrade : da::Serializable<Upgrade> {
    TARNEL_REFLECT(Upgrade, "upgrade", "upgrade");
    i32 energy_cost = 0;
    CArray<MaterialCost, 8> material_cost;
};

struct PlayerAbility : da::Serializable<PlayerAbility> {
    TARNEL_REFLECT(PlayerAbility, "player_ability", "player_ability");
    ShortName uid;
    CharBuffer<64> display_name;
    i32 min_level = 0; // the level of a newly reset profile; 0: still locked
    CArray<AbilityParam, 4> param;
    Unlock unlock;
    CArray<Upgrade, 4> upgrade;
};

} // namespace tarnel::vesk::tuning
