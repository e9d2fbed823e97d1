/*
 * Resolves two named parts to their rigid bodies at creation and registers a point constraint
 * between them, keeping just its id so that release can hand it back to the registry.
 */
#include "Engine/Game/parts/g_EntityPart_FixedConstraint.h"

#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_RigidBody.h"

namespace tarnel::game {

namespace {

// The rigid body a part answers "GetRigidBody" with; null for nothing or a plain object.
phys::RigidBody* rigid_body_of(Handle part)
{
    Event q("GetRigidBody");
    auto* object = static_cast<phys::CollisionObject*>(QueryPart(part, q));
    // The internal type must be checked before the downcast below, which has no runtime check of
    // its own.
    if (object == nullptr || object->bt_object() == nullptr ||
        object->bt_object()->getInternalType() != btCollisionObject::CO_RIGID_BODY)
        return nullptr;
    return static_cast<phys::RigidBody*>(object);
}

} // namespace

void FixedConstraintPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("part1", &Desc::part1, "");
    t.add("part2", &Desc::part2, "");
}

FixedConstraintPartClass& FixedConstraintPartClass::instance()
{
    static FixedConstraintPartClass part_class;
    return part_class;
}

void FixedConstraintPart::init(const Desc& desc, viz3::Node3D*, EntityScene*)
{
    // Cleared first, because each early return below leaves it at 0 and a reused record may still
    // hold a former id.
    constraint = 0;
    const Handle self = FixedConstraintPool::handle_of(this);
    const Handle entity = GetPartOwnerV(self);
    Handle h1 = InvalidHandle;
    Handle h2 = InvalidHandle;
    GetPart(&h1, entity, desc.part1);
    GetPart(&h2, entity, desc.part2);
    if (h1 == InvalidHandle || h2 == InvalidHandle)
        return;
    phys::RigidBody* b1 = rigid_body_of(h1);
    phys::RigidBody* b2 = rigid_body_of(h2);
    if (b1 == nullptr || b2 == nullptr)
        return;
    // All six offsets are zero, which puts the joint at both origins. A null result leaves the id
    // at 0.
    if (PointConstraint* c = ConstraintRegistry::add_point(b1, b2, 0, 0, 0, 0, 0, 0))
        constraint = c->id();
}

void FixedConstraintPart::release(EntityScene*)
{
    ConstraintRegistry::remove(constraint);
    constraint = 0;
}

} // namespace tarnel::game
