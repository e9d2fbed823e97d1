// The SkeletalMesh part: a skinned mesh with a skeleton on an entity, the hub that other parts
// hang their nodes on (bones and sockets), drive (its motion array) and share (its skeleton).
//
// Contract: the part record is the skeletal-mesh node (a handle resolves to it), followed by its
// pose, the mesh flag, its motion array, up to 8 guests and its host. init with a resource name
// loads the mesh, builds its owned skeleton, sizes and fills the pose from the skeleton's current
// bones, hangs the node under the entity's node, adds it to the entity scene and binds the motion
// array to node and pose; a missing resource leaves the part without mesh (neither attached nor
// drawn, the array unbound). A host names an earlier SkeletalMesh part of the same entity whose
// skeleton the part then uses (the root of a host chain); no such part, a part of another class
// or the part itself is refused with a line, as is a ninth guest. A guest's pose follows the
// skeleton it uses. Release makes every guest drop the shared skeleton, leaves its own host,
// detaches the node (keeping its world transform), takes it from the scene and unloads the mesh.
// Queries: "GetSkeletalMesh" and "GetHierarchy" answer the node and its skeleton while a mesh is
// loaded, "GetSkeletalMotionArray" always the array. Bone and socket world transforms are
// E × (L × B) and (E × L) × (B × S) (entity, node local, bone, socket offset). The operations
// ignore game::InvalidHandle. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Animation/ani_SkeletalMotionArray.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"

namespace tarnel::game {

using SkeletalMotionArray = ani::SkeletalMotionArray;

struct SkeletalMeshPart final : viz3::SkeletalMeshNode {
    static constexpr const char* Channel = "SkeletalMeshPart";
    static constexpr u32 MaxGuests = 8;

    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_SkeletalMesh", "game.EntityPart.SkeletalMesh.Desc");
        ShortName host; // part ID of the SkeletalMesh part whose skeleton to use
        ShortName rc_name;
        bool initially_visible;
    };

    static constexpr u32 TypeCode = SkeletalMeshTypeCode;
    static constexpr const char* ClassName = "SkeletalMesh";

    void init(const Desc& desc, viz3::Node3D* entity_node, EntityScene* scene);
    void release(EntityScene* scene);
    void dump(u32 indent) const;
    void* query(Event& request);

    void load_mesh(const char* name, const Matrix4& local, viz3::Node3D* entity_node, EntityScene* scene);
    // False (with a line) when the host cannot take another guest.
    bool link_to_host(SkeletalMeshPart* host);
    void unlink_from_host();
    Handle handle() const;
    bool mesh_loaded() const { return (has_mesh & 1) != 0; }

    // ---- Operations on part handles.
    static void set_mesh_flag(Handle part, bool hidden);
    static Matrix4& get_local_xform(Matrix4& out, Handle part);
    static void set_local_xform(Handle part, const Matrix4& m);
    // True when every sub-mesh instance took the value (also without instances).
    static bool set_material_param(Handle part, const ShortName& name, const void* value);
    static void update_mesh_node(Handle part);
    static PacketRange& pass_packets(PacketRange& out, Handle part, const ShortName& pass);
    // The bone's world transform; false without skeleton (out unchanged) or for an unknown bone
    // (out the identity, with a warning).
    static bool bone_world_xform(Handle part, const char* bone, Matrix4& out);
    // Sockets of the skeleton named so; 0 without skeleton.
    static u32 skeleton_lookup(Handle part, const char* socket);
    // The world transform of the n-th socket of that name (from 0); false with a warning, out
    // unchanged, when there is no skeleton, no such socket or no bone under it.
    static bool socket_world_xform(Handle part, const char* socket, u32 n, Matrix4& out);
    static bool socket_world_xform_v(Handle part, const char* socket, Matrix4& out)
    {
        return socket_world_xform(part, socket, 0, out);
    }
    // The node's world transform (entity × node local); the identity without a part.
    static Matrix4 get_world_xform(Handle part);

    viz3::MultipartPose pose;
    u8 has_mesh = 0;
    SkeletalMotionArray motion_array;
    CArray<SkeletalMeshPart*, MaxGuests> guests;
    SkeletalMeshPart* host_part = nullptr;

private:
    // The skeleton in use sizes and fills the pose (none: 0 parts).
    void follow_skeleton();
};

// The node's own update and set_xform are not part hooks: no per-frame work, and the node
// follows the entity's node by itself.
class SkeletalMeshPartClass final : public EntityImpl<SkeletalMeshPart> {
public:
    static SkeletalMeshPartClass& instance();
    void update(f32) override {}
    void set_xform(Handle, const Matrix4&) override {}
    bool set_xform_places_only() const override { return true; }
};

// Provides the StaticScene, StaticMesh and SkeletalMesh classes to the entity system and installs
// the skeletal-mesh operations the entity attachments use.
void ProvideMeshPartClasses();

} // namespace tarnel::game
