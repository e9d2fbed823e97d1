// Rigid bodies: collision objects that Bullet simulates, with a body type, a mass, a constant force
// in place of the world's gravity and per-update velocity factors applied after every step.
//
// Contract: a body is made enabled in the world and joins the process-wide body list that the
// world's pre-step and post-step passes walk; a disabled body stays in the list. Forces and
// velocities are engine units (times phys::world_scale into Bullet). A listener is not owned and
// is called on the main thread around every world update, asleep or not, unless the body is told
// that its listener only copies its pose (set_told_while_asleep (false)); one set with no work
// before the step (set_motion_listener (listener, false)) is called after it only. A sleeping
// body is not forced or damped: Bullet leaves it where it is with no velocity, and a body that
// wakes within a step (a contact, a listener) or since the last update (a velocity set) is given
// its force when Bullet solves it; the pass before the step reads no body that slept at the end
// of the last update and has no listener to call before it. Main thread only.
#pragma once
#include "Engine/Physics20/phys_CollisionObject.h"

class btRigidBody;
class btDefaultMotionState;

namespace tarnel::phys {

class RigidBody;

// Told about a body before and after every world update (after the velocity factors) and when a
// constraint on it goes away; the base versions do nothing.
class MotionListener {
public:
    virtual ~MotionListener() = default;
    virtual void pre_step(RigidBody* body) { (void)body; }
    virtual void post_step(RigidBody* body, float dt) { (void)body, (void)dt; }
    virtual void on_constraint_removed(RigidBody* body) { (void)body; }
};
using BodyListener = MotionListener;

class RigidBody final : public CollisionObject {
public:
    // The values of the enum "RigidBody.Type".
    enum Type : i32 { bodyStatic = 1, bodyDynamic = 2, bodyKinematic = 3 };

    // A body enabled in the world; null when the world is not started or shape is null.
    static RigidBody* create(CollisionShape* shape, i32 type, u32 group, u32 mask);
    ~RigidBody() override;

    void set_xform(const Matrix4& m) override;
    void set_rotation(const Vector3& x, const Vector3& y, const Vector3& z) override;
    void set_position(float x, float y, float z) override;
    Matrix4 get_xform() const override;
    Matrix3 get_rotation() const override;
    const btTransform& get_bt_transform() const override;

    // 3 with Bullet's kinematic flag, else 1 for a mass below 1e-6, else 2.
    i32 body_type() const;
    // Kinematic: mass 0, flag on (the mass is kept); dynamic: the kept mass again, flag off,
    // re-inserted and woken; other values change nothing.
    void set_body_type(i32 type);
    void set_type(i32 type) { set_body_type(type); }
    // 1 / Bullet's inverse mass: infinity for static and kinematic bodies.
    float mass() const;
    void set_mass(float mass);
    void set_constant_force(float x, float y, float z);
    void set_constant_force(const Vector3& f) { set_constant_force(f.x, f.y, f.z); }
    // Bullet's damping and the per-update factor (clamped to 0..1).
    void set_linear_damping(float damping, float factor);
    void set_angular_damping(float damping, float factor);
    // Bullet's per-axis angular factor.
    void set_angular_factor(float x, float y, float z);
    void set_restitution(float value);
    void set_friction(float value);
    void set_linear_velocity(float x, float y, float z);
    void set_linear_velocity(const Vector3& v) { set_linear_velocity(v.x, v.y, v.z); }
    // Radians per second, not scaled, no wake-up.
    void set_angular_velocity(float x, float y, float z);
    // pre_step false: the listener's pre_step does nothing, and the pass before the step need
    // not call it.
    void set_motion_listener(MotionListener* listener, bool pre_step = true);
    MotionListener* motion_listener() const { return _listener; }
    // False for a listener that only copies the body's pose: it is told in the update the body
    // falls asleep and then not again until the body wakes or is placed by hand (true when made),
    // or tell_all_again is called. A body woken within an update (by a contact, in Bullet's solver)
    // or since the last one is told after it, though it sleeps again by the update's end.
    void set_told_while_asleep(bool on);
    // Every listener of a sleeping body is told again at the next update, whatever
    // set_told_while_asleep says: what the listeners copy the poses to changed shape.
    static void tell_all_again();

    const Vector3& constant_force() const { return _constant_force; }
    float linear_factor() const { return _linear_factor; }
    float angular_factor() const { return _angular_factor; }
    btRigidBody* bt_body() const { return _body; }

    // The passes of every world update: constant forces before the step, factors and counters
    // after it.
    static void pre_step_all();
    static void post_step_all(float dt);
    // The world's solver gives these bodies of the step its constant force when the pre-step
    // did not, as they slept then (below).
    static void force_woken(btCollisionObject* const* objects, int count);
    static u32 body_count();
    // Registers the enum "RigidBody.Type" (unless it exists) and the body counters once.
    static void register_types();

private:
    RigidBody(CollisionShape* shape, i32 type, u32 group, u32 mask);

    btRigidBody* _body = nullptr;
    btDefaultMotionState* _motion_state = nullptr;
    float _linear_factor = 1.0f;
    float _angular_factor = 1.0f;
    float _mass = 0.0f;
    Vector3 _constant_force{0.0f, -10.0f, 0.0f};
    MotionListener* _listener = nullptr;
    // The update whose constant force the body has (see force_woken).
    u32 _forced_update = 0;
    // The body's entry in the body list (phys_RigidBody.cpp).
    u32 _slot = 0;
};

} // namespace tarnel::phys
