// The StaticMesh part: one "StaticMesh3" drawn by a static-mesh node that hangs under the entity's
// node, or on a bone or socket of one of the entity's SkeletalMesh parts.
//
// Contract: the part record is the node (a handle resolves to it). init binds the mesh (a missing
// or empty name leaves a node that draws nothing), sets the local transform from local_xform,
// the render order priority + 10000 and the hidden bit, then hangs the node: under the entity's
// node with an empty locator, else through the attachment code on the named socket or bone of the
// target SkeletalMesh part (local_xform unused; a failed attachment leaves the node without
// parent, as the attachment code reports). The node is a renderable of the entity scene until
// destroy, which detaches it keeping its world transform, removes it and releases the binding.
// No per-frame work, no queries, no dump. The operations ignore game::InvalidHandle. Main thread
// only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_StaticMesh.h"

namespace tarnel::game {

struct StaticMeshPart final : viz3::StaticMeshNode {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_StaticMesh", "game.EntityPart.StaticMesh.Desc");
        ShortName rc_name;
        bool initially_visible;
        i32 priority; // relative to the other nodes' render order
    };

    static constexpr u32 TypeCode = StaticMeshTypeCode;
    static constexpr const char* ClassName = "StaticMesh";

    void init(const Desc& desc, viz3::Node3D* entity_node, EntityScene* scene);
    void release(EntityScene* scene);

    // Offers the value to the unique property of that name of every material; true when one took
    // it (false with the mesh's warning otherwise, false without a part).
    static bool set_param(Handle part, const ShortName& name, const void* value);
    // Writes the node's world matrix into "World" now, for callers that draw its packets.
    static void update_mesh_node(Handle part);
    static void set_mesh_flag_inverted(Handle part, bool visible);
    // The packets of the first pass of that name, {null, 0} without it or without a part.
    static PacketRange pass_packets(Handle part, const ShortName& pass);
    static void set_local_xform(Handle part, const Matrix4& m);
};

// The node's own update and set_xform are not part hooks: the class has no per-frame work and
// ignores entity moves (the node follows its parent).
class StaticMeshPartClass final : public EntityImpl<StaticMeshPart> {
public:
    static StaticMeshPartClass& instance();
    void update(f32) override {}
    void set_xform(Handle, const Matrix4&) override {}
    bool set_xform_places_only() const override { return true; }
};

} // namespace tarnel::game
