/*
 * Builds Bullet constraints between two bodies and keeps them in a single list that owns both the
 * Bullet object and its handle. The add functions check the bodies, make the typed constraint and
 * pass it to record, which gives it an id, puts it in the dynamics world and lists it. Removal
 * runs the other way: the entry leaves the list first, then destroy takes the constraint out of
 * the world and frees it. The list and the last id given out are shared, so ids are unique across
 * the constraint kinds.
 */
#include "Engine/Game/g_ConstraintRegistry.h"

#include "Core/base/Array.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <new>

namespace tarnel::game {

namespace {

// The entry owns handle and, through it, the Bullet constraint; a and b are borrowed, so
// remove_body has to run before a body is freed.
struct Entry {
    Constraint* handle;
    phys::RigidBody* a;
    phys::RigidBody* b;
};

Array<Entry>& entries()
{
    static Array<Entry> list;
    return list;
}

ConstraintId g_last_id = 0;

ConstraintId next_id()
{
    // Skips 0 and, after a wrap, ids still recorded.
    for (;;) {
        if (++g_last_id == 0)
            continue;
        if (!ConstraintRegistry::holds(g_last_id))
            return g_last_id;
    }
}

btVector3 scaled(f32 x, f32 y, f32 z)
{
    return btVector3(x, y, z) * phys::world_scale;
}

btDiscreteDynamicsWorld* dynamics()
{
    return phys::world()->dynamics_world();
}

} // namespace

// Records a made constraint; on failure deletes it and answers null.
template <class H>
H* ConstraintRegistry::record(btTypedConstraint* c, int user_type, phys::RigidBody* a, phys::RigidBody* b)
{
    H* handle = new (std::nothrow) H();
    if (handle == nullptr) {
        delete c;
        return nullptr;
    }
    handle->_bt = c;
    handle->_id = next_id();
    c->setUserConstraintType(user_type);
    // The false leaves collisions between the two bodies on. Without a dynamics world the
    // constraint is still recorded.
    if (btDiscreteDynamicsWorld* w = dynamics())
        w->addConstraint(c, false);
    // A negative index means the list could not grow. The world still points at c then, so c is
    // taken out of it before being deleted.
    if (entries().push_back(Entry{handle, a, b}, 16) < 0) {
        if (btDiscreteDynamicsWorld* w = dynamics())
            w->removeConstraint(c);
        delete c;
        delete handle;
        return nullptr;
    }
    return handle;
}

void ConstraintRegistry::destroy(Constraint* handle)
{
    if (btDiscreteDynamicsWorld* w = dynamics())
        w->removeConstraint(handle->_bt);
    delete handle->_bt;
    delete handle;
}

void HingeConstraint::set_limit(f32 low, f32 high, f32 softness, f32 bias_factor, f32 relaxation_factor)
{
    static_cast<btHingeConstraint*>(_bt)->setLimit(low, high, softness, bias_factor, relaxation_factor);
}

void ConeTwistConstraint::set_limit(f32 twist_span, f32 swing1_span, f32 swing2_span, f32 softness, f32 bias_factor,
                                    f32 relaxation_factor)
{
    // The arguments change places here: a twist of 0.1 with swings of 0.2 and 0.3 reaches Bullet
    // as 0.2, 0.3, 0.1.
    static_cast<btConeTwistConstraint*>(_bt)->setLimit(swing1_span, swing2_span, twist_span, softness, bias_factor,
                                                       relaxation_factor);
}

PointConstraint* ConstraintRegistry::add_point(phys::RigidBody* a, phys::RigidBody* b, f32 ax, f32 ay, f32 az, f32 bx,
                                               f32 by, f32 bz)
{
    if (a == nullptr || b == nullptr || a->bt_body() == nullptr || b->bt_body() == nullptr)
        return nullptr;
    auto* c = new btPoint2PointConstraint(*a->bt_body(), *b->bt_body(), scaled(ax, ay, az), scaled(bx, by, bz));
    return c ? record<PointConstraint>(c, 1, a, b) : nullptr;
}

HingeConstraint* ConstraintRegistry::add_hinge(phys::RigidBody* a, phys::RigidBody* b, f32 ax, f32 ay, f32 az, f32 bx,
                                               f32 by, f32 bz, f32 axis_ax, f32 axis_ay, f32 axis_az, f32 axis_bx,
                                               f32 axis_by, f32 axis_bz)
{
    if (a == nullptr || b == nullptr || a->bt_body() == nullptr || b->bt_body() == nullptr)
        return nullptr;
    auto* c = new btHingeConstraint(*a->bt_body(), *b->bt_body(), scaled(ax, ay, az), scaled(bx, by, bz),
                                    btVector3(axis_ax, axis_ay, axis_az), btVector3(axis_bx, axis_by, axis_bz), false);
    return c ? record<HingeConstraint>(c, 2, a, b) : nullptr;
}

ConeTwistConstraint* ConstraintRegistry::add_cone_twist(phys::RigidBody* a, phys::RigidBody* b, const Vector3& pivot_a,
                                                        const Vector3& pivot_b)
{
    if (a == nullptr || b == nullptr || a->bt_body() == nullptr || b->bt_body() == nullptr)
        return nullptr;
    // The frames carry a translation but no rotation, so the constraint's axes are those of each
    // body; Bullet twists about the frame's x axis.
    btTransform frame_a, frame_b;
    phys::to_bt_transform(Matrix4::make_translation(pivot_a.x, pivot_a.y, pivot_a.z), frame_a);
    phys::to_bt_transform(Matrix4::make_translation(pivot_b.x, pivot_b.y, pivot_b.z), frame_b);
    auto* c = new btConeTwistConstraint(*a->bt_body(), *b->bt_body(), frame_a, frame_b);
    return c ? record<ConeTwistConstraint>(c, 4, a, b) : nullptr;
}

void ConstraintRegistry::remove(ConstraintId id)
{
    if (id == 0)
        return;
    Array<Entry>& list = entries();
    for (u32 i = 0; i < list.count(); ++i)
        if (list[i].handle->_id == id) {
            // Copied because erase moves later entries into this place while the handle is still
            // needed.
            const Entry e = list[i];
            list.erase(i);
            destroy(e.handle);
            return;
        }
}

void ConstraintRegistry::remove_body(phys::RigidBody* body)
{
    if (body == nullptr)
        return;
    Array<Entry>& list = entries();
    for (u32 i = 0; i < list.count();) {
        if (list[i].a != body && list[i].b != body) {
            ++i;
            continue;
        }
        const Entry e = list[i];
        list.erase(i);
        // The constraint is gone before the listeners hear of it, so one that asks holds or count
        // sees the state after removal. Removal by id tells no listener.
        destroy(e.handle);
        if (phys::MotionListener* l = e.a->motion_listener())
            l->on_constraint_removed(e.a);
        if (phys::MotionListener* l = e.b->motion_listener())
            l->on_constraint_removed(e.b);
        // A listener may add or remove constraints and so shift the indices; the scan therefore
        // starts over instead of going on from i.
        i = 0;
    }
}

u32 ConstraintRegistry::count()
{
    return entries().count();
}

Constraint* ConstraintRegistry::at(u32 i)
{
    return i < entries().count() ? entries()[i].handle : nullptr;
}

bool ConstraintRegistry::holds(ConstraintId id)
{
    if (id == 0)
        return false;
    for (const Entry& e : entries())
        if (e.handle->_id == id)
            return true;
    return false;
}

} // namespace tarnel::game
