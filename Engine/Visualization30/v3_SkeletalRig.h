// Skinned primitives for skeletal meshes: a tube generated along a chain of bones of a skeleton
// being written, and the three-bone bent tube rig ("base", "mid", "tip"; mid and tip a mirrored
// pair) whose records the package builder, the tests and the benchmarks make.
//
// Contract: a tube follows the bones' model-space rest positions: each chain bone spans from its
// origin to the next one's (the last one by its own length along its y axis), with rings of
// vertices (position, normal, blend weights, blend indices) bound fully to their bone, and one
// element whose bone list is the chain, so blend index j names chain bone j. The generated data
// lives in the tube object; its geometry source points into it. Generation refuses an empty or
// over-long chain, a bone the skeleton does not have, or sizes that give no triangles. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/math/AABB.h"
#include "Engine/Visualization30/v3_Mesh.h"

namespace tarnel::viz3 {

class MeshSkeletonWriter;

struct SkinnedTube {
    Array<u8> vertices; // 32 bytes each: position, normal (floats), blend weights (u8n), blend indices (u8)
    Array<u16> indices;
    Array<Mesh::Element> elements;
    u32 vertex_count = 0;
    rhi::VertexLayout layout;
    AABB box;
    bool cpu_copies = false;

    // The tube as a geometry record source (pointers into this object).
    GeometrySource source() const;
    core::Sphere sphere() const;
};

// A tube of that radius around the chain's bones (skeleton indices), with segments around and
// rings along each bone; the last bone spans last_length along its y axis.
bool make_skinned_tube(const MeshSkeletonWriter& skeleton, const u32* chain, u32 chain_count, f32 radius, u32 segments,
                       u32 rings_per_bone, f32 last_length, SkinnedTube& out);

// The bent tube rig: three bones one unit apart, each turned by bend radians about z from its
// parent; "mid" and "tip" mirror each other, "spine" is an alias of "base".
void make_bent_tube_skeleton(MeshSkeletonWriter& out, f32 bend = 0.4f);
// Its tube along all three bones (radius 0.2, 8 segments, 2 rings a bone).
bool make_bent_tube_mesh(const MeshSkeletonWriter& skeleton, SkinnedTube& out);

} // namespace tarnel::viz3
