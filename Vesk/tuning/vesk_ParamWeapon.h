// The player weapon's tuning: per fire mode ("single", "burst", "full_auto", "blast") the heat one
// shot adds to the weapon heat and the fuel one shot costs once the heat stands at its maximum.
// The block "player_weapon" of the block "gameplay".
//
// Contract: the four fire modes are four distinct reflected types (each its own descriptor and
// registry name) made from one template, so they share one member list and its defaults. The
// whole block is eight floats. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk::tuning {

// One fire mode, reflected under Name.
template <const char* Name>
struct FireMode : da::Serializable<FireMode<Name>> {
    TARNEL_REFLECT(FireMode, Name, Name)
    {
        t.add("heat", &FireMode::heat, 5.0f);
        t.add("fuel_cost", &FireMode::fuel_cost, 10.0f);
    }
    f32 heat = 0.0f;      // added per shot, in whole units
    f32 fuel_cost = 0.0f; // per shot at the heat maximum
};

inline constexpr char kSingleName[] = "single";
inline constexpr char kBurstName[] = "burst";
inline constexpr char kFullAutoName[] = "full_auto";
inline constexpr char kBlastName[] = "blast";

using Single = FireMode<kSingleName>;
using Burst = FireMode<kBurstName>;
using FullAuto = FireMode<kFullAutoName>;
using Blast = FireMode<kBlastName>;

struct PlayerWeapon : da::Serializable<PlayerWeapon> {
    TARNEL_REFLECT(PlayerWeapon, "player_weapon", "player_weapon");
    Single single;
    Burst burst;
    FullAuto full_auto;
    Blast blast;
};

} // namespace tarnel::vesk::tuning
