// The RigidBody part: an entity's body in the physics world, a static collision object or a
// dynamic or kinematic rigid body, kept in step with the entity both ways.
//
// Contract: init builds the shape (BuildPartCollisionShape) and the object, marks it with owner
// kind phys::OwnerRigidBody and the part's handle in user word 0, and listens to a rigid body.
// Every transform set on the entity moves the object (the shape scaled by the entity node's scale
// when inherit_entity_scale); after every physics update a rigid body's pose goes to the entity,
// which keeps its own scale (a pose and an entity node unchanged since that part's last write give
// the entity the same transform again, bit for bit). A body asleep whose entity stands at the root
// with no attached entity and only parts that their transforms place
// (EntityTakesPlacementOnly) is not written again until it wakes, is placed or an entity changes
// shape (phys::RigidBody::tell_all_again): the write would tell every part what it holds. While that write runs every
// RigidBody part of the entity ignores the echo, so sibling bodies stay where the simulation put
// them. A bodyDynamic description over a triangle mesh makes a static body (logged).
// "GetRigidBody" and "GetCollisionObject" answer the object. Release removes the body's
// constraints, then the object, then the shape. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Engine/Physics20/phys_RigidBody.h"

namespace tarnel::viz3 {
class Node3D;
}

namespace tarnel::game {

struct RigidBodyPart final : phys::MotionListener {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct Body : da::Serializable<Body> {
            struct AngularFactor : da::Serializable<AngularFactor> {
                TARNEL_REFLECT(AngularFactor, "angular_factor", "angular_factor");
                f32 x;
                f32 y;
                f32 z;
            };
            TARNEL_REFLECT(Body, "body", "body");
            da::EnumValue type; // "RigidBody.Type"
            f32 gravity;        // a force, not an acceleration
            f32 mass;
            f32 linear_damping;
            f32 linear_damping_k;
            f32 angular_damping;
            f32 angular_damping_k;
            f32 friction;
            f32 restitution;
            AngularFactor angular_factor;
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_RigidBody", "game.EntityPart.RigidBody.Desc");
        bool inherit_entity_scale;
        phys::CollisionDesc collision;
        void check_values(const char* part_class) { collision.check_values(part_class); }
        Body body;

        // The create functions of the three types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = RigidBodyTypeCode;
    static constexpr const char* ClassName = "RigidBody";
    // PoseWritten: last_pose and last_written hold the body's pose and the entity transform of
    // the last post_step.
    enum Flags : u8 { IsRigidBody = 1, WritingEntity = 2, PoseWritten = 4 };

    RigidBodyPart() = default;
    ~RigidBodyPart() override = default;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    // Places the body (while the part writes its entity, nothing).
    void set_xform(const Matrix4& world);
    static constexpr bool SetXformPlacesOnly = true;
    void dump(u32 indent);
    void* query(Event& request);

    void post_step(phys::RigidBody* body, float dt) override;

    void create_body(i32 body_type);
    Handle handle() const;
    phys::RigidBody* rigid_body() const
    {
        return (flags & IsRigidBody) ? static_cast<phys::RigidBody*>(object) : nullptr;
    }
    // The world box of the part's object, minimum then maximum; false for a handle that is not a
    // live RigidBody part.
    static bool get_bounds(Handle part, float out[6]);

    phys::CollisionShape* shape = nullptr;
    phys::CollisionObject* object = nullptr;
    Handle owner = InvalidHandle;
    viz3::Node3D* node = nullptr;
    const Desc* desc = nullptr;
    u8 flags = 0;
    Matrix4 last_pose;
    Matrix4 last_written;
};

class RigidBodyPartClass final : public EntityImpl<RigidBodyPart> {
public:
    static RigidBodyPartClass& instance();
};

using RigidBodyPool = RigidBodyPartClass::Pool;

// Provides the RigidBody and FixedConstraint classes to the entity system.
void ProvidePhysicalPartClasses();

} // namespace tarnel::game
