// What the physics world does to a body after each step, written out for the benchmarks' Bullet
// sides: its velocities scaled by its factors and by Bullet's own damping over the step.
#pragma once
#include "Engine/Physics20/phys_Bullet.h"

#include <cmath>

inline void damp_by_hand(btRigidBody* b, float linear_factor, float angular_factor, float dt)
{
    const float linear = linear_factor * std::pow(1.0f - b->getLinearDamping(), dt);
    const float angular = angular_factor * std::pow(1.0f - b->getAngularDamping(), dt);
    b->setLinearVelocity(b->getLinearVelocity() * linear);
    b->setAngularVelocity(b->getAngularVelocity() * angular);
}
