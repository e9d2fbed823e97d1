// The state the enemy behaviours and their parts share: where the player is and how it moves.
// The mission writes it at its start and once every frame; the movement and attack parts read it.
//
// Contract: plain values, main thread only. Until the mission writes them the player stands at the
// origin facing +z (identity matrix) with no velocity; reset_player puts that back.
#pragma once
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

namespace tarnel::vesk::Behaviours {

// The player's world matrix.
extern Matrix4 player_matrix;
// The player's velocity, units per second, stored with the matrix.
extern Vector3 player_vector;

// The translation of player_matrix.
inline Vector3 player_position() { return player_matrix.get_translation(); }

// What the mission stores each frame.
void set_player(const Matrix4& matrix, const Vector3& velocity);
// Identity matrix, zero velocity.
void reset_player();

} // namespace tarnel::vesk::Behaviours
