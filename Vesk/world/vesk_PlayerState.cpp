// The player's shared transform and motion (see the header's contract).
#include "Vesk/world/vesk_PlayerState.h"

namespace tarnel::vesk {

namespace {

struct Player {
    Matrix4 matrix;
    Vector3 vector{0.0f, 0.0f, 0.0f};
};

Player& player()
{
    // Constructed on first use, so a read before any set finds the initial values.
    static Player p;
    return p;
}

} // namespace

void PlayerState::set_matrix(const Matrix4& m)
{
    player().matrix = m;
    // Motion from an earlier set_state must not outlive the transform it came with: after (0, 0,
    // 20), vector() reads 0 again.
    player().vector = Vector3(0.0f, 0.0f, 0.0f);
}

void PlayerState::set_state(const Matrix4& m, const Vector3& motion)
{
    player().matrix = m;
    player().vector = motion;
}

Vector3 PlayerState::position()
{
    return player().matrix.get_translation();
}

Vector3 PlayerState::vector()
{
    return player().vector;
}

Matrix4 PlayerState::matrix()
{
    return player().matrix;
}

} // namespace tarnel::vesk
