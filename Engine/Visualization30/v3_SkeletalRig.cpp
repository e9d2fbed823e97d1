// Skinned primitives: the tube along a bone chain and the bent tube rig.
#include "Engine/Visualization30/v3_SkeletalRig.h"

#include "Core/base/Allocator.h"
#include "Core/log/Log.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"

#include <cmath>
#include <cstring>

namespace tarnel::viz3 {

namespace {

// Builds a tube mesh skinned to a chain of bones, and a small three-bone skeleton to go with it.
// make_skinned_tube checks its arguments, reads rest poses from a skeleton writer and fills the
// caller's SkinnedTube with vertices, indices, one element and a box; source() then lends that
// data to a mesh writer by pointer. The skeleton therefore has to exist before the tube, and the
// tube has to stay alive and unchanged until its source has been written.
constexpr u32 RigVertexSize = 32;

} // namespace

// The data sizes are in bytes: vertices already counts bytes, while the count of 16-bit indices is
// doubled.
GeometrySource SkinnedTube::source() const
{
    GeometrySource g;
    g.flags = cpu_copies ? u32(Mesh::keepCpuCopies) : 0u;
    g.layout = layout;
    g.vertex_count = vertex_count;
    g.vertex_data = vertices.data();
    g.vertex_data_size = vertices.count();
    g.index_data = indices.data();
    g.index_data_size = indices.count() * 2;
    g.index_size = 2;
    g.elements = elements.data();
    g.element_count = elements.count();
    return g;
}

core::Sphere SkinnedTube::sphere() const
{
    // The radius is half the box diagonal, so the sphere encloses the whole box and not just the
    // vertices.
    const Vector3 c = box.center();
    return core::Sphere(c, (box.max_pt - c).length());
}

bool make_skinned_tube(const MeshSkeletonWriter& skeleton, const u32* chain, u32 chain_count, f32 radius, u32 segments,
                       u32 rings_per_bone, f32 last_length, SkinnedTube& out)
{
    if (chain == nullptr || chain_count == 0 || chain_count > MaxMeshBones || segments < 3 || segments > 256 ||
        rings_per_bone == 0 || rings_per_bone > 64) {
        log::error("viz3.SkeletalMesh", "a tube needs 1 to %u bones, 3 to 256 segments and 1 to 64 rings a bone\n",
                   MaxMeshBones);
        return false;
    }
    for (u32 c = 0; c < chain_count; ++c)
        if (chain[c] >= skeleton.bone_count()) {
            log::error("viz3.SkeletalMesh", "the tube names bone %u of %u\n", chain[c], skeleton.bone_count());
            return false;
        }
    // Each bone gives rings_per_bone rings and one more closes the far end: 3 bones with 2 rings
    // make 7 rings. With 8 segments a ring has 9 vertices, because the first position is repeated
    // at the seam, so that tube has 63 vertices and 6 * 8 * 2 = 96 triangles.
    const u32 rings = chain_count * rings_per_bone + 1;
    if (u64(rings) * (segments + 1) > 65535) {
        log::error("viz3.SkeletalMesh", "a tube of %u rings of %u vertices needs 32-bit indices\n", rings,
                   segments + 1);
        return false;
    }
    out.vertices.clear();
    out.indices.clear();
    out.elements.clear();
    out.layout = rhi::VertexLayout();
    out.layout.add_stream(rhi::VertexLayout::VertexData);
    out.layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
    out.layout.add_element(rhi::VertexLayout::Normal, 0, rhi::VertexLayout::Float, 3);
    out.layout.add_element(rhi::VertexLayout::BlendWeight, 0, rhi::VertexLayout::Uint8n, 4);
    out.layout.add_element(rhi::VertexLayout::BlendIndex, 0, rhi::VertexLayout::Uint8, 4);
    out.vertex_count = rings * (segments + 1);
    if (!out.vertices.resize(out.vertex_count * RigVertexSize))
        return false;
    const f32 pi = 3.14159265358979f;
    bool first = true;
    u32 v = 0;
    for (u32 r = 0; r < rings; ++r) {
        // The extra last ring would fall on a bone past the chain, so it is held on the last one
        // and gets t = 1. With 3 bones of 2 rings, ring 3 is link 1 at t = 0.5 and ring 6 is link
        // 2 at t = 1.
        const u32 link = r / rings_per_bone < chain_count ? r / rings_per_bone : chain_count - 1;
        const f32 t = f32(r - link * rings_per_bone) / f32(rings_per_bone);
        const Matrix4 bone = skeleton.model_rest(chain[link]);
        const Vector3 from = bone.get_translation();
        const Vector3 to = link + 1 < chain_count ? skeleton.model_rest(chain[link + 1]).get_translation()
                                                  : Vector3::transformed(Vector3(0, last_length, 0), bone);
        const Vector3 centre = from + (to - from) * t;
        const Vector3 side = Vector3::normalized_copy(bone.get_axis_x());
        const Vector3 front = Vector3::normalized_copy(bone.get_axis_z());
        for (u32 s = 0; s <= segments; ++s, ++v) {
            const f32 a = 2 * pi * f32(s) / f32(segments);
            const Vector3 n = side * std::cos(a) + front * std::sin(a);
            const Vector3 p = centre + n * radius;
            u8* at = out.vertices.data() + v * RigVertexSize;
            const f32 f[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
            std::memcpy(at, f, sizeof(f));
            // The index is the position in the chain, not the skeleton's bone number, because the
            // element's bone list below is the chain in the same order.
            const u8 blend[8] = {255, 0, 0, 0, u8(link), 0, 0, 0};
            std::memcpy(at + 24, blend, sizeof(blend));
            // The first vertex replaces whatever box a reused tube still holds.
            if (first)
                out.box.min_pt = out.box.max_pt = p;
            out.box.merge(AABB::from_center_extents(p, Vector3(0, 0, 0)));
            first = false;
        }
    }
    for (u32 r = 0; r + 1 < rings; ++r)
        for (u32 s = 0; s < segments; ++s) {
            // a and b are neighbours on one ring, c and d the same two on the next. The first quad
            // of an 8-segment tube is the triangles 0, 9, 1 and 1, 9, 10.
            const u16 a = u16(r * (segments + 1) + s), b = u16(a + 1), c = u16(a + segments + 1), d = u16(c + 1);
            const u16 quad[6] = {a, c, b, b, c, d};
            if (out.indices.append(6, quad, 256) < 0)
                return false;
        }
    Mesh::Element e;
    e.triangle_count = out.indices.count() / 3;
    for (u32 c = 0; c < chain_count; ++c)
        e.bones.push_back(chain[c]);
    return out.elements.push_back(e) >= 0;
}

void make_bent_tube_skeleton(MeshSkeletonWriter& out, f32 bend)
{
    // Both joints use the same step relative to their parent, so the turns add up: at 0.4 radians
    // the tip is turned 0.8 from the base.
    const Matrix4 step = Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_z(bend));
    const i32 base = out.add_bone("base", -1, Matrix4(), "centre");
    const i32 mid = out.add_bone("mid", base, step, "left");
    const i32 tip = out.add_bone("tip", mid, step, "right");
    out.set_mirror(u32(mid), tip);
    out.set_mirror(u32(tip), mid);
    out.add_alias("spine", base);
}

bool make_bent_tube_mesh(const MeshSkeletonWriter& skeleton, SkinnedTube& out)
{
    // These indices hold when the skeleton's first three bones are base, mid and tip, in the order
    // make_bent_tube_skeleton adds them.
    const u32 chain[3] = {0, 1, 2};
    return make_skinned_tube(skeleton, chain, 3, 0.2f, 8, 2, 1.0f, out);
}

} // namespace tarnel::viz3
