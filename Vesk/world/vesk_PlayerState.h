// vesk::PlayerState: where the player is, as the mission writes it once a frame for the entity
// parts and the behaviours that steer toward it, face it or measure their distance to it. It
// sits below both: the parts and the behaviours read it, the mission writes it (through
// vesk::Behaviours' setters as well).
//
// Contract: one set of statics, main thread only, no locks. Until the first set the matrix is
// the identity and the vector 0; set_matrix clears the vector, set_state sets both.
#pragma once
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

namespace tarnel::vesk {

class PlayerState {
public:
    // The player's transform, and the motion it makes per second.
    static void set_matrix(const Matrix4& m);
    static void set_state(const Matrix4& m, const Vector3& motion);

    static Vector3 position();
    static Vector3 vector();
    static Matrix4 matrix();
};

} // namespace tarnel::vesk
