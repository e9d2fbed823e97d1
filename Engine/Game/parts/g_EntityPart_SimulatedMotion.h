// The SimulatedMotion part: physics drives the skeleton of a SkeletalMesh part of its entity. At
// creation the part builds one rigid body per described body on its bone, as the skeleton stands,
// joins them with hinge, point and twist constraints through the constraint registry, and every
// frame writes the bodies' placements back as parent-relative bones of a pose of its own, which
// its slot of the target's motion array (mode Partial, weight 1) copies over the skeleton's.
//
// Contract: the target answers "GetSkeletalMesh", "GetHierarchy" and "GetSkeletalMotionArray"
// at creation, or the part makes nothing (logged) and stays inert. A body X sits at the bone's
// world placement W · P · offset (P the bone in model space), bodies rigid: the mesh node's scale
// moves positions and scales the shapes, never the bones. Each update gives a bone with a body
// the model-space transform V · X · offset⁻¹ (V the inverse of W, its scale taken out of the
// rotation), expressed relative to its parent bone; bones without a body keep their rest. Bodies
// are kept in ascending bone order, so a parent's body is read before its children's. Refused,
// with a line on "game.SimulatedMotion": a body whose joint_uid names no bone or whose shape or
// body cannot be made (skipped), and a constraint naming a body the part lacks or joining a body
// to itself (bodies sharing one id, as the default "#" does). Release removes every constraint on
// the part's bodies (other parts' too), destroys the bodies and shapes, and withdraws the part's
// slot so the target's other motions compose again. The part does not follow the entity: bodies
// move only by the simulation. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game/g_ConstraintRegistry.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/parts/g_SimulatedMotionDesc.h"
#include "Engine/v3_MultiPartObject3D.h"

namespace tarnel::viz3 {
class Node3D;
}
namespace tarnel::ani {
class SkeletalMotionArray;
}
namespace tarnel::phys {
class CollisionShape;
class RigidBody;
} // namespace tarnel::phys

namespace tarnel::game {

struct SimulatedMotionPart {
    using Desc = SimulatedMotionDesc;

    static constexpr u32 TypeCode = SimulatedMotionTypeCode;
    static constexpr const char* ClassName = "SimulatedMotion";
    static constexpr const char* Channel = "game.SimulatedMotion";

    struct BodyRef {
        phys::CollisionShape* shape = nullptr;
        phys::RigidBody* body = nullptr;
        Matrix4 inverse_offset;
        ShortName id;
        i32 bone = -1;
        i32 parent_bone = -1;
    };

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);

    Handle handle() const;
    // The body of the first entry (in bone order) whose id has that hash; null when none.
    phys::RigidBody* find_body(const ShortName& id) const;
    // Whether the part bound its target and made its slot.
    bool is_bound() const { return motion_array != nullptr; }

    const Desc* desc = nullptr;
    Handle target = InvalidHandle;
    viz3::Node3D* mesh_node = nullptr;
    viz3::MultiPartObject3D* hierarchy = nullptr;
    ani::SkeletalMotionArray* motion_array = nullptr;
    ani2::Motion motion;
    ani2::Motion::Node* pose_node = nullptr;
    viz3::MultipartPose pose;
    i32 slot = -1;
    Array<BodyRef> bodies;
    Array<ConstraintId> hinges;
    Array<ConstraintId> points;
    Array<ConstraintId> twists;

private:
    bool bind_target();
    void make_bodies();
    void make_constraints();
    // The two bodies of a constraint, or false (logged) when one is missing or both are one.
    bool constraint_bodies(const char* kind, u32 i, const ShortName& id1, const ShortName& id2, phys::RigidBody** a,
                           phys::RigidBody** b) const;
    // The world pivot in the frames of a and b.
    void local_pivots(const Vector3& pivot, phys::RigidBody* a, phys::RigidBody* b, Vector3* pa, Vector3* pb) const;
};

class SimulatedMotionPartClass final : public EntityImpl<SimulatedMotionPart> {
public:
    static SimulatedMotionPartClass& instance();
};

using SimulatedMotionPool = SimulatedMotionPartClass::Pool;

// Registers the description types and provides the SimulatedMotion class to the entity system.
void ProvideSimulatedMotionPartClass();

} // namespace tarnel::game
