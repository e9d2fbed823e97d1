// The constraint registry: the one list of the physics constraints entity parts make between two
// rigid bodies (point-to-point, hinge and cone-twist), each recorded with its two bodies.
//
// Contract: an add creates the Bullet constraint (pivots times phys::world_scale, axes as
// given, collisions between the two bodies left on), sets its user type (1 point, 2 hinge,
// 4 cone-twist), adds it to the dynamics world, appends the entry and answers its handle. A
// handle carries an id that no later constraint reuses; callers keep the id and remove by it, so
// a stale id (its constraint already gone with a body) removes nothing, whatever address a
// newer handle has. Removal takes the constraint out of the world and deletes it with its handle;
// remove_body removes every constraint of the body in list order, telling body A's listener,
// then body B's. Bodies must be live and in the world; null bodies are refused (null answer).
// Main thread only; no lock, no log.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

class btTypedConstraint;

namespace tarnel::phys {
class RigidBody;
}

namespace tarnel::game {

// Names a recorded constraint; 0 names none.
using ConstraintId = u32;

class Constraint {
public:
    virtual ~Constraint() = default;
    btTypedConstraint* bt_constraint() const { return _bt; }
    ConstraintId id() const { return _id; }

protected:
    friend struct ConstraintRegistry;
    btTypedConstraint* _bt = nullptr;
    ConstraintId _id = 0;
};

class PointConstraint final : public Constraint {};

class HingeConstraint final : public Constraint {
public:
    // Angles in radians.
    void set_limit(f32 low, f32 high, f32 softness, f32 bias_factor, f32 relaxation_factor);
};

class ConeTwistConstraint final : public Constraint {
public:
    // Spans in radians; Bullet takes them as swing 1, swing 2, twist.
    void set_limit(f32 twist_span, f32 swing1_span, f32 swing2_span, f32 softness, f32 bias_factor,
                   f32 relaxation_factor);
};

struct ConstraintRegistry {
    static PointConstraint* add_point(phys::RigidBody* a, phys::RigidBody* b, f32 ax, f32 ay, f32 az, f32 bx, f32 by,
                                      f32 bz);
    static HingeConstraint* add_hinge(phys::RigidBody* a, phys::RigidBody* b, f32 ax, f32 ay, f32 az, f32 bx, f32 by,
                                      f32 bz, f32 axis_ax, f32 axis_ay, f32 axis_az, f32 axis_bx, f32 axis_by,
                                      f32 axis_bz);
    static ConeTwistConstraint* add_cone_twist(phys::RigidBody* a, phys::RigidBody* b, const Vector3& pivot_a,
                                               const Vector3& pivot_b);
    // Removes the constraint of the id; an id no entry holds (0, or removed) does nothing.
    static void remove(ConstraintId id);
    // Removes every constraint that involves body.
    static void remove_body(phys::RigidBody* body);

    // Inspection: the number of entries, and the handle of entry i (null past the end).
    static u32 count();
    static Constraint* at(u32 i);
    // Whether the id names a recorded constraint.
    static bool holds(ConstraintId id);

private:
    template <class H>
    static H* record(btTypedConstraint* c, int user_type, phys::RigidBody* a, phys::RigidBody* b);
    static void destroy(Constraint* handle);
};

} // namespace tarnel::game
