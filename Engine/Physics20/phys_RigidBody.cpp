// Rigid bodies: Bullet bodies with the engine's constant force and per-update velocity factors.
#include "Engine/Physics20/phys_RigidBody.h"

#include "Core/base/Array.h"
#include "Core/base/Stats.h"
#include "Core/da/da_Enum.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionShape.h"

#include <cmath>
#include <limits>

namespace tarnel::phys {

namespace {

constexpr const char* BodyChannel = "RigidBody";


// The body list, in creation order: each body with what the passes around the step read of it, so
// that a resting body's own record (all over the heap, and a resting scene has many) is not read.
struct BodySlot {
    RigidBody* body = nullptr;
    btRigidBody* bt = nullptr;
    // The tell_all_again count at the listener's last post-step.
    u32 told_round = 0;
    // Slept at the end of the last update, with no listener to call before the step.
    u8 slept = 0;
    // The listener's last post-step found the body asleep.
    u8 told_asleep = 0;
    u8 told_while_asleep = 1;
    u8 listener = 0;
    u8 listener_pre_step = 0;
};

Array<BodySlot>& bodies()
{
    static Array<BodySlot>* list = new Array<BodySlot>(mem::std_mem());
    return *list;
}


u32 g_total_count_id = 0xFFFFFFFFu;
u32 g_active_count_id = 0xFFFFFFFFu;

// The world update under way, counted from 1: a body forced in it holds its number.
u32 g_update = 0;
// Some body slept at this update's pre-step, so the solver may meet one unforced.
bool g_some_unforced = false;
// Counts tell_all_again calls.
u32 g_tell_round = 0;

// Engine bodies fall by their constant force, never by the world's gravity.
void keep_out_of_world_gravity(btRigidBody* body)
{
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(btVector3(0, 0, 0));
}

} // namespace

void RigidBody::register_types()
{
    if (!da::Enum::is_registered("RigidBody.Type")) {
        da::Enum::register_type("RigidBody.Type");
        da::Enum::register_item("RigidBody.Type", bodyStatic, "bodyStatic");
        da::Enum::register_item("RigidBody.Type", bodyDynamic, "bodyDynamic");
        da::Enum::register_item("RigidBody.Type", bodyKinematic, "bodyKinematic");
    }
    static bool counters = false;
    if (!counters) {
        counters = true;
        g_total_count_id = stats::register_counter2("phys'rigid-body.total-count", "total", -1);
        g_active_count_id = stats::register_counter2("phys'rigid-body.active-count", "active", -1);
    }
}

RigidBody* RigidBody::create(CollisionShape* shape, i32 type, u32 group, u32 mask)
{
    if (!world()->is_started()) {
        log::error(BodyChannel, "the physics world is not started, no rigid body made\n");
        return nullptr;
    }
    if (shape == nullptr || shape->bt_shape() == nullptr) {
        log::error(BodyChannel, "no collision shape given, no rigid body made\n");
        return nullptr;
    }
    return new RigidBody(shape, type, group, mask);
}

RigidBody::RigidBody(CollisionShape* shape, i32 type, u32 group, u32 mask) : CollisionObject(group, mask)
{
    _motion_state = new btDefaultMotionState();
    btCollisionShape* bt_shape = shape->bt_shape();
    btVector3 inertia(0, 0, 0);
    float mass = 0.0f;
    if (type == bodyDynamic) {
        TARNEL_ASSERT(shape->type() != CollisionShape::typeBvhMesh);
        mass = 1.0f;
        bt_shape->calculateLocalInertia(mass, inertia);
    } else if (type != bodyStatic && type != bodyKinematic) {
        mass = 1.0f;
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, _motion_state, bt_shape, inertia);
    _body = new btRigidBody(info);
    _body->setUserPointer(this);
    if (type == bodyKinematic)
        _body->setCollisionFlags(_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    _mass = mass;
    keep_out_of_world_gravity(_body);
    _bt_object = _body;
    _owns_bt_object = false;
    _shape = shape;
    add_to_world();
    _slot = bodies().count();
    BodySlot slot;
    slot.body = this;
    slot.bt = _body;
    bodies().push_back(slot);
}

RigidBody::~RigidBody()
{
    if (_body->getBroadphaseHandle() && !_detached)
        world()->dynamics_world()->removeRigidBody(_body);
    _enabled = false;
    delete _body;
    delete _motion_state;
    _body = nullptr;
    // _bt_object keeps its value: the base destructor takes the body out of the phantoms' lists
    // by it (a comparison only).
    _motion_state = nullptr;
    if (_slot < bodies().count() && bodies()[_slot].body == this) {
        bodies().erase(bodies().begin() + _slot);
        for (u32 i = _slot; i < bodies().count(); ++i)
            bodies()[i].body->_slot = i;
    }
}

void RigidBody::set_xform(const Matrix4& m)
{
    bodies()[_slot].told_asleep = 0;
    CollisionObject::set_xform(m);
    const btTransform& t = _body->getWorldTransform();
    _motion_state->setWorldTransform(t);
    _body->setCenterOfMassTransform(t);
}

void RigidBody::set_rotation(const Vector3& x, const Vector3& y, const Vector3& z)
{
    bodies()[_slot].told_asleep = 0;
    CollisionObject::set_rotation(x, y, z);
    btTransform t;
    _motion_state->getWorldTransform(t);
    t.getBasis() = _body->getWorldTransform().getBasis();
    _motion_state->setWorldTransform(t);
}

void RigidBody::set_position(float x, float y, float z)
{
    bodies()[_slot].told_asleep = 0;
    CollisionObject::set_position(x, y, z);
    btTransform t;
    _motion_state->getWorldTransform(t);
    t.setOrigin(btVector3(x, y, z) * world_scale);
    _motion_state->setWorldTransform(t);
    _body->setCenterOfMassTransform(t);
}

Matrix4 RigidBody::get_xform() const
{
    return from_bt_transform(get_bt_transform());
}

Matrix3 RigidBody::get_rotation() const
{
    return CollisionObject::get_rotation();
}

const btTransform& RigidBody::get_bt_transform() const
{
    return _motion_state->m_graphicsWorldTrans;
}

i32 RigidBody::body_type() const
{
    if (_body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT)
        return bodyKinematic;
    return _mass < 1e-6f ? bodyStatic : bodyDynamic;
}

void RigidBody::set_body_type(i32 type)
{
    if (type == bodyKinematic) {
        _body->setMassProps(0.0f, btVector3(0, 0, 0));
        _body->setCollisionFlags(_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else if (type == bodyDynamic) {
        set_mass(_mass);
        // The flag goes first: a body on Bullet's default filter takes the dynamic one again.
        _body->setCollisionFlags(_body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        reinsert();
        _body->activate(true);
    }
}

float RigidBody::mass() const
{
    const float inv = _body->getInvMass();
    return inv == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / inv;
}

void RigidBody::set_mass(float mass)
{
    btVector3 inertia(0, 0, 0);
    if (mass > 1e-6f)
        _shape->bt_shape()->calculateLocalInertia(mass, inertia);
    _body->setMassProps(mass, inertia);
    keep_out_of_world_gravity(_body);
    _mass = mass;
}

void RigidBody::set_constant_force(float x, float y, float z)
{
    _constant_force = Vector3(x, y, z);
    _body->activate(true);
}

void RigidBody::set_linear_damping(float damping, float factor)
{
    _body->setDamping(damping, _body->getAngularDamping());
    _linear_factor = Mathf::clamp(factor, 0.0f, 1.0f);
}

void RigidBody::set_angular_damping(float damping, float factor)
{
    _body->setDamping(_body->getLinearDamping(), damping);
    _angular_factor = Mathf::clamp(factor, 0.0f, 1.0f);
}

void RigidBody::set_angular_factor(float x, float y, float z)
{
    _body->setAngularFactor(btVector3(x, y, z));
}

void RigidBody::set_restitution(float value)
{
    _body->setRestitution(value);
}

void RigidBody::set_friction(float value)
{
    _body->setFriction(value);
}

void RigidBody::set_linear_velocity(float x, float y, float z)
{
    _body->activate(true);
    _body->setLinearVelocity(btVector3(x, y, z) * world_scale);
}

void RigidBody::set_angular_velocity(float x, float y, float z)
{
    _body->setAngularVelocity(btVector3(x, y, z));
}

// A sleeping body's force would do nothing: Bullet solves only awake islands and clears every
// force after the step. One that wakes within the step, or was woken since the last update, gets
// it from force_woken.
void RigidBody::pre_step_all()
{
    const float s = world_scale;
    const u32 update = ++g_update;
    bool unforced = false;
    // By index: a listener may destroy bodies.
    for (u32 i = 0; i < bodies().count(); ++i) {
        // Asleep at the end of the last update, with no listener to call before the step: the
        // body is not read.
        BodySlot& slot = bodies()[i];
        if (slot.slept != 0) {
            unforced = true;
            continue;
        }
        const bool awake = bt_active(*slot.bt);
        const bool call = slot.listener_pre_step && (awake || slot.told_while_asleep);
        RigidBody* body = slot.body;
        if (awake) {
            body->_body->applyCentralForce(to_bt(body->_constant_force) * s);
            body->_forced_update = update;
            // Woken since the last update: told after this one, asleep again or not.
            slot.told_asleep = 0;
        } else {
            unforced = true;
        }
        if (call)
            body->_listener->pre_step(body);
    }
    g_some_unforced = unforced;
}

void RigidBody::force_woken(btCollisionObject* const* objects, int count)
{
    if (!g_some_unforced)
        return;
    const float s = world_scale;
    for (int i = 0; i < count; ++i) {
        btRigidBody* b = btRigidBody::upcast(objects[i]);
        // Every Bullet body of the world is one of ours (its user pointer).
        RigidBody* body =
            b != nullptr ? static_cast<RigidBody*>(static_cast<CollisionObject*>(b->getUserPointer())) : nullptr;
        if (body == nullptr || body->_forced_update == g_update)
            continue;
        body->_forced_update = g_update;
        // Woken within the update: the body may move and sleep again before its end, so its
        // listener is told this time whatever it was told last.
        bodies()[body->_slot].told_asleep = 0;
        if (!b->isStaticOrKinematicObject())
            b->applyCentralForce(to_bt(body->_constant_force) * s);
    }
}

void RigidBody::post_step_all(float dt)
{
    // Past the world's step: a step of Bullet's own (a tool's, a bench's) forces nothing.
    g_some_unforced = false;
    u32 active = 0;
    for (u32 i = 0; i < bodies().count(); ++i) {
        btRigidBody* b = bodies()[i].bt;
        // Bullet keeps a sleeping body's velocities at zero: nothing to scale.
        if (!bt_active(*b))
            continue;
        ++active;
        const RigidBody* body = bodies()[i].body;
        // Bullet damps per substep with no factors; the per-update factors come on top here.
        const float linear = body->_linear_factor * std::pow(1.0f - b->getLinearDamping(), dt);
        const float angular = body->_angular_factor * std::pow(1.0f - b->getAngularDamping(), dt);
        b->setLinearVelocity(b->getLinearVelocity() * linear);
        b->setAngularVelocity(b->getAngularVelocity() * angular);
    }
    for (u32 i = 0; i < bodies().count(); ++i) {
        BodySlot& slot = bodies()[i];
        const bool asleep = !bt_active(*slot.bt);
        slot.slept = asleep && !slot.listener_pre_step ? 1 : 0;
        if (!slot.listener)
            continue;
        if (asleep && slot.told_asleep && !slot.told_while_asleep && slot.told_round == g_tell_round)
            continue;
        slot.told_asleep = asleep ? 1 : 0;
        slot.told_round = g_tell_round;
        // The listener may add or destroy bodies: the slot is not read past this call.
        RigidBody* body = slot.body;
        body->_listener->post_step(body, dt);
    }
    stats::set(g_active_count_id, active, active);
    stats::set(g_total_count_id, bodies().count(), bodies().count());
}

void RigidBody::set_motion_listener(MotionListener* listener, bool pre_step)
{
    _listener = listener;
    BodySlot& slot = bodies()[_slot];
    slot.listener = listener != nullptr ? 1 : 0;
    slot.listener_pre_step = listener != nullptr && pre_step ? 1 : 0;
    // A listener to call before the step: the next pass reads the body again.
    if (slot.listener_pre_step)
        slot.slept = 0;
}

void RigidBody::set_told_while_asleep(bool on)
{
    bodies()[_slot].told_while_asleep = on ? 1 : 0;
}

void RigidBody::tell_all_again()
{
    ++g_tell_round;
}

u32 RigidBody::body_count()
{
    return bodies().count();
}

} // namespace tarnel::phys
