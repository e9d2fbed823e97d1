// The scene-side services the entity system uses: the transform node every entity carries, the
// scene its parts draw into, and the skeletal-mesh lookups that bone and socket attachments need.
//
// Contract: game::node is the part of the visual world's node interface the entities rely on
// (local and world transforms, world position and box, attaching and detaching children); a
// node made by node::create is a viz3::NullNode with identity transforms, no parent and no
// children, living until the end of the process. entity_scene() is the visual world's scene
// "game.Entity", made on first use.
// Skeletal meshes are opaque here: the skeletal-mesh part answers the query "GetSkeletalMesh"
// with a mesh pointer, and the operations on it go through the installed SkeletalMeshOps; with
// none installed every lookup fails (no mesh has a bone, a socket or a child). Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel {
struct Matrix4;
struct Vector3;
namespace viz3 {
class Node3D;
class Scene3D;
} // namespace viz3
} // namespace tarnel

namespace tarnel::game {

namespace node {

// A fresh transform node.
viz3::Node3D* create();
// Sets the local transform; the world transforms of the node and its children follow.
void set_xform(viz3::Node3D* n, const Matrix4& local);
const Matrix4& local_matrix(const viz3::Node3D* n);
const Matrix4& world_matrix(viz3::Node3D* n);
Vector3 world_position(viz3::Node3D* n);
// The world bounding box: minimum x, y, z, then maximum x, y, z.
void world_box(viz3::Node3D* n, f32 out[6]);
// Hangs child on parent; the child's local transform is now relative to the parent.
void attach_child(viz3::Node3D* parent, viz3::Node3D* child);
void remove_child(viz3::Node3D* parent, viz3::Node3D* child);
// Leaves the parent, keeping the world transform as the new local transform.
void detach(viz3::Node3D* n);
viz3::Node3D* parent(const viz3::Node3D* n);

} // namespace node

// The scene of the entities' visuals, handed to every create_part and destroy_part.
viz3::Scene3D* entity_scene();

// The skeletal-mesh operations the attachments use, installed by the skeletal-mesh part's
// registration. `mesh` is what its part answers to "GetSkeletalMesh".
struct SkeletalMeshOps {
    // Hangs child on the occurrence-th socket of that name, else on the bone of that name, with
    // offset as its local transform; a name that is neither is reported by the mesh code.
    void (*attach_child_to_bone)(void* mesh, viz3::Node3D* child, const char* name, u32 occurrence,
                                 const Matrix4& offset);
    // Takes child out of the mesh's child nodes.
    void (*remove_child)(void* mesh, viz3::Node3D* child);
    // The name of the bone socket i hangs on ("" without skeleton).
    const char* (*socket_name)(void* mesh, u32 socket);
    i32 (*bone_index)(void* mesh, const char* name);
    i32 (*socket_index)(void* mesh, const char* name, u32 occurrence);
    void (*socket_xform)(void* mesh, Matrix4& out, u32 socket);
    // The bone's current transform.
    void (*bone_xform)(void* mesh, Matrix4& out, i32 bone);
    // The local transform of the mesh's own node.
    void (*mesh_local_xform)(void* mesh, Matrix4& out);
};

// Null uninstalls; the operations are not copied, the table must outlive its use.
void set_skeletal_mesh_ops(const SkeletalMeshOps* ops);
const SkeletalMeshOps* skeletal_mesh_ops();

} // namespace tarnel::game
