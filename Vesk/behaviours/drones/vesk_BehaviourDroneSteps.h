// What the flying drones share: their default weapon, their fixed shot modes, their height window
// and their distance ahead of the player. The drones steer through the entity's "vesk.Movement"
// part and fire through its "vesk.Attack" part, arming both once on their first update.
#pragma once
#include "Core/math/Random.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

// Applies "drone_shot_mode" with the fixed timings of the hover and lurk drones; the generator
// picks the mode when the variable is absent or empty.
void apply_fixed_shot_mode(game::Handle entity, game::Handle attack, Random& random);

namespace drone {

constexpr const char* DefaultWeapon = "r-gun--beam-p1";
// How far the drone is ahead of the player along the track.
f32 ahead_of_player(game::Handle entity);
// The drone's heights: from the level path's height there plus drone_min_y up to 150.
void set_height_window(game::Handle entity, game::Handle movement);

} // namespace drone

} // namespace tarnel::vesk
