// The BreakableMesh part: the bones of a SkeletalMesh part of the same entity as convex rigid
// pieces that ride along with the animation until the game lets them go, after which the physics
// world moves the bones.
//
// Contract: init finds the target part by its ID and asks it "GetSkeletalMesh"; while the answer
// is null (the mesh not loaded yet) the update and build_bodies ask again. build_bodies makes, once,
// one convex hull per bone that the first vertex of a triangle of the first sub-mesh names (first
// blend index through the sub-mesh's bone palette), from those triangles' corners in the bone's
// bind space; a piece stops at MaxPiecePoints points (logged). No skeleton, no CPU copy of the
// geometry or no sub-mesh makes no pieces. Each piece is a body of mass 1 marked with owner kind
// phys::OwnerRigidBody, the part's handle in user word 0 and the bone in word 1, placed at the
// mesh node's world matrix times the bone's model-space transform; the hulls take the node's
// scale, the bodies stay rigid. The bodies enter the world with the description's group and mask
// (the physics layer's default filter where a word is zero) and start kinematic, following the
// bones every update; released, they are put back with exactly the description's bits, so that
// the default (no group bit) makes debris that collides with nothing and no query finds;
// after every physics step each body writes its bone back, parent-relative, so that the bone's
// model-space transform is the body's pose in the node's space with the scale taken out. While the
// pieces are dynamic the update gives the mesh explicit bounds covering the union of the pieces'
// world boxes (kept in `bounds`). explode and push reset the pose and set every piece's velocity;
// the four operations ignore handles that name no live part. Release destroys bodies, then
// shapes; the bones keep their last pose. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/AABB.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Physics20/phys_RigidBody.h"

namespace tarnel::viz3 {
class Node3D;
class SkeletalMeshNode;
} // namespace tarnel::viz3

namespace tarnel::game {

struct BreakableMeshPart final : phys::MotionListener {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct Body : da::Serializable<Body> {
            TARNEL_REFLECT(Body, "body", "body");
            da::TagSetValue group; // "CollisionGroup"
            da::TagSetValue mask;  // "CollisionGroup"
            f32 gravity;           // downward acceleration of a piece of mass 1
            f32 linear_damping;
            f32 angular_damping;
            f32 friction;
            f32 restitution;
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_BreakableMesh", "game.EntityPart.BreakableMesh.Desc");
        ShortName target; // part ID of the SkeletalMesh part
        Body body;

        // The create functions of both types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = BreakableMeshTypeCode;
    static constexpr const char* ClassName = "BreakableMesh";
    static constexpr const char* Channel = "game.BreakableMesh";
    // Points one piece gathers: 4,096 floats.
    static constexpr u32 MaxPiecePoints = 4096 / 3;
    enum Flags : u8 { Dynamic = 1, HasBounds = 2 };

    BreakableMeshPart() = default;
    ~BreakableMeshPart() override = default;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);

    void post_step(phys::RigidBody* body, float dt) override;

    // ---- Operations on part handles.
    static void build_bodies(Handle part);
    static void set_body_state(Handle part, bool dynamic);
    static void explode(Handle part, const Vector3& centre, f32 speed);
    static void push(Handle part, const Vector3& direction, f32 speed);

    Handle handle() const;
    // The mesh, asked of the target again while it has none.
    viz3::SkeletalMeshNode* find_mesh();

    const Desc* desc = nullptr;
    viz3::SkeletalMeshNode* mesh = nullptr;
    Array<phys::CollisionShape*> _shape; // per bone, null for a bone without triangles
    Array<phys::RigidBody*> _body;       // per bone, null where _shape is
    Handle target = InvalidHandle;
    AABB bounds; // the pieces' union while they are dynamic (HasBounds)
    u8 flags = 0;

private:
    void make_pieces();
    void velocities(const Vector3& from, const Vector3* direction, f32 speed);
    // Bone i's model-space transform once every piece's bone has taken its body's pose.
    Matrix4 settled_model_xform(i32 i, const Matrix4& world_inverse);
    Matrix4 body_model_xform(u32 i, const Matrix4& world_inverse) const;
};

class BreakableMeshPartClass final : public EntityImpl<BreakableMeshPart> {
public:
    static BreakableMeshPartClass& instance();
};

// Provides the BreakableMesh class to the entity system.
void ProvideBreakableMeshPartClass();

} // namespace tarnel::game
