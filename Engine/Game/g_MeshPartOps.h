// The operations of the SkeletalMesh, StaticMesh and KeyframedMotion parts that other parts call
// by part handle (the vanish effect hides an entity's meshes, feeds their "vanish" pass and plays
// a death motion through them).
//
// Contract: one process-wide table, every entry null until the part area that owns it fills it
// in at its registration (each area fills only its own entries and leaves the others as they
// are). A caller treats a null entry as a part type that is not there: the call is skipped and a
// query answers nothing ({null, 0}, -1, false). Every entry takes a part handle of its own type;
// the part code checks the handle (a stale one resolves to no part and changes nothing). Main
// thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::rhi {
struct Packet;
}
namespace tarnel {
struct Matrix4;
}

namespace tarnel::game {

// A node's packets of one pass.
struct PassPackets {
    const rhi::Packet* first = nullptr;
    u32 count = 0;
};

struct MeshPartOps {
    // SkeletalMesh part.
    // Sets the mesh node's hidden flag to hidden.
    void (*skeletal_set_mesh_flag)(Handle part, bool hidden) = nullptr;
    // A Unique parameter on every mesh instance of the node; true when every one has it.
    bool (*skeletal_set_material_param)(Handle part, const ShortName& name, const void* value) = nullptr;
    // The node's before-draw step (skinning matrices, "World").
    void (*skeletal_update_mesh_node)(Handle part) = nullptr;
    PassPackets (*skeletal_pass_packets)(Handle part, const ShortName& pass) = nullptr;

    // StaticMesh part.
    // Sets the mesh node's hidden flag to !visible.
    void (*static_set_mesh_flag_inverted)(Handle part, bool visible) = nullptr;
    bool (*static_set_param)(Handle part, const ShortName& name, const void* value) = nullptr;
    void (*static_update_mesh_node)(Handle part) = nullptr;
    PassPackets (*static_pass_packets)(Handle part, const ShortName& pass) = nullptr;
    // Replaces the mesh node's local transform.
    void (*static_set_local_xform)(Handle part, const Matrix4& m) = nullptr;

    // KeyframedMotion part.
    // Starts the named motion; a blend above 0.000001 s replaces the motion's blend-in.
    void (*play_motion)(Handle part, const ShortName& motion, f32 blend) = nullptr;
    // The index of the current motion's tree node of that name, or -1.
    i32 (*find_node)(Handle part, const ShortName& node) = nullptr;
    void (*set_node_param)(Handle part, i32 node, f32 value) = nullptr;
};

// The table, for the part areas to fill in and the callers to read.
MeshPartOps& mesh_part_ops();

} // namespace tarnel::game
