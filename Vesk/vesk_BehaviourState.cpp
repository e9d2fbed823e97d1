// The player state shared by the behaviours.
#include "Vesk/vesk_BehaviourState.h"

namespace tarnel::vesk::Behaviours {

Matrix4 player_matrix;
Vector3 player_vector;

void set_player(const Matrix4& matrix, const Vector3& velocity)
{
    player_matrix = matrix;
    player_vector = velocity;
}

void reset_player() { set_player(Matrix4(), Vector3()); }

} // namespace tarnel::vesk::Behaviours
