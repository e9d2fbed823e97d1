// The FixedConstraint part: joins the rigid bodies of two other parts of its entity, named by
// part ID, with a point constraint at their origins for as long as the part lives.
//
// Contract: the named parts are looked up when the part is created (so they come before it in
// the prototype; both lookups run, each missing one logged by the entity system); a part that
// answers "GetRigidBody" with nothing, or with an object that is no rigid body (a static
// RigidBody part), leaves the part without a constraint, silently. The part keeps the
// registry's id, so its release removes nothing once a body's removal took the constraint away.
// No update, transform, query or dump. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_ConstraintRegistry.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"

namespace tarnel::game {

struct FixedConstraintPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_FixedConstraint", "game.EntityPart.FixedConstraint.Desc");
        ShortName part1;
        ShortName part2;
    };

    static constexpr u32 TypeCode = 35;
    static constexpr const char* ClassName = "FixedConstraint";

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);

    ConstraintId constraint = 0;
};

class FixedConstraintPartClass final : public EntityImpl<FixedConstraintPart> {
public:
    static FixedConstraintPartClass& instance();
};

using FixedConstraintPool = FixedConstraintPartClass::Pool;

} // namespace tarnel::game
