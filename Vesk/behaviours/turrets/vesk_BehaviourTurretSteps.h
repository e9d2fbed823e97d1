// What the firing emplacements share: the time the player needs to reach them, their placing on
// the ground, spawning a named type, and the cap on the shots one long update fires.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk::turret {

// The most shots one update fires when a long frame has let several fall due.
constexpr u32 MaxShotsPerUpdate = 16;

// The time the player, flying forward, needs to reach the point's z; false while it stands still
// or flies backward.
bool time_to_reach(const Vector3& point, f32* out);
// Places the entity on the ground under it (rotation kept); answers the point.
Vector3 place_on_ground(game::Handle entity, f32 lift);
// Spawns a type when it is named; answers the entity (invalid when none).
game::Handle spawn_at(const ShortName& type, const Matrix4& m);

} // namespace tarnel::vesk::turret
