// Record writer of the class "SkeletalMesh3". A ".skmesh" source is a text, one item a line ('#'
// starts a comment):
//   presets <file>.mset                 the material list whose presets the skins name (required)
//   skeleton <name> <file>.skel         the "MeshSkeleton" resource the mesh names, and the source
//                                       of that skeleton, which the generated parts follow (required)
//   part <name> [<label>]               a new mesh part
//   tube <radius> <segments> <rings> <last-length> <bone>...
//                                       the part's geometry: a tube skinned along the named bone
//                                       chain, rings per bone, the last bone spanning last-length
//   box <sx> <sy> <sz> <bone>           or rigid pieces (any number, in one sub-mesh): a box of
//   sphere <radius> <segments> <rings> <bone>  those sizes, a sphere or a capped cylinder along
//   cylinder <radius> <height> <segments> <bone>  the bone's y, centred on the bone's rest
//                                       origin and bound wholly to that bone
//   taper <root-x> <root-z> <tip-x> <tip-z> <length> <bone>
//                                       a tapered block from the bone's rest origin along its y
//                                       (back along it for a negative length): a section root-x
//                                       by root-z at the origin narrowing straight to tip-x by
//                                       tip-z (a tip may be 0 wide); flat wings, tails, heads
//   skin <name> <preset>...             a visual skin of the part: its presets, material index order
//   cpu on|off                          keep CPU copies of the geometry (off)
// Every part needs a tube or rigid pieces (not both) and at least one skin. Bounds are computed: the box of every part and
// the sphere about its centre through its corners.
#include "Core/base/Array.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"
#include "tools/pkg/Writers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tarnel::pkg {

namespace {

struct SkmPartText {
    std::string name, label;
    std::unique_ptr<viz3::SkinnedTube> tube;
    bool rigid = false;                          // the geometry is rigid pieces
    std::vector<std::vector<std::string>> skins; // name, then preset uids
};

constexpr u32 SkmVertexSize = 32; // position, normal (floats), blend weights (u8n), blend indices (u8)
constexpr u32 SkmMaxVertices = 65535;

// The layout and the one element of a part made of rigid pieces.
void skm_begin_rigid(viz3::SkinnedTube* t)
{
    t->layout = rhi::VertexLayout();
    t->layout.add_stream(rhi::VertexLayout::VertexData);
    t->layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
    t->layout.add_element(rhi::VertexLayout::Normal, 0, rhi::VertexLayout::Float, 3);
    t->layout.add_element(rhi::VertexLayout::BlendWeight, 0, rhi::VertexLayout::Uint8n, 4);
    t->layout.add_element(rhi::VertexLayout::BlendIndex, 0, rhi::VertexLayout::Uint8, 4);
    viz3::Mesh::Element e;
    t->elements.push_back(e);
}

// The pieces of one bone, in the bone's rest space, then placed by the bone's model transform.
struct SkmPiece {
    viz3::SkinnedTube* t;
    Matrix4 bone;
    u8 slot;
    u32 first;

    void vertex(const Vector3& local, const Vector3& local_normal)
    {
        const Vector3 p = Vector3::transformed(local, bone);
        const Vector3 n = Vector3::normalized_copy(Vector3::transformed(local_normal, bone) - bone.get_translation());
        const u32 at = t->vertices.count();
        t->vertices.resize(at + SkmVertexSize);
        const f32 f[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
        std::memcpy(t->vertices.data() + at, f, sizeof(f));
        const u8 blend[8] = {255, 0, 0, 0, slot, 0, 0, 0};
        std::memcpy(t->vertices.data() + at + 24, blend, sizeof(blend));
        if (t->vertex_count == 0)
            t->box.min_pt = t->box.max_pt = p;
        t->box.merge(AABB::from_center_extents(p, Vector3(0, 0, 0)));
        ++t->vertex_count;
    }
    void triangle(u32 a, u32 b, u32 c)
    {
        const u16 tri[3] = {u16(first + a), u16(first + b), u16(first + c)};
        t->indices.append(3, tri, 256);
    }
};

// A tapered block's 24 flat-shaded corners: each side's four corners in order round the side, its
// two triangles wound as the box's are, about the normal facing away from the block's middle.
void skm_taper(SkmPiece& p, const f32 n[5])
{
    const f32 len = n[4];
    Vector3 c[8];
    for (int k = 0; k < 8; ++k) {
        const bool tip = (k & 4) != 0;
        const f32 hx = 0.5f * (tip ? n[2] : n[0]), hz = 0.5f * (tip ? n[3] : n[1]);
        c[k] = Vector3(k & 1 ? hx : -hx, tip ? len : 0.0f, k & 2 ? hz : -hz);
    }
    const Vector3 middle(0, 0.5f * len, 0);
    // The sides as corners round each: root, tip, -x, +x, -z, +z.
    static const int Sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}};
    for (const auto& side : Sides) {
        const Vector3 a = c[side[0]], b = c[side[1]], cc = c[side[2]], d = c[side[3]];
        Vector3 normal = Vector3::cross(cc - a, d - b);
        const Vector3 centre = (a + b + cc + d) * 0.25f;
        const bool flip = Vector3::dot(normal, centre - middle) < 0.0f;
        if (normal.length() > 1e-12f)
            normal = Vector3::normalized_copy(normal);
        if (flip)
            normal = normal * -1.0f;
        const u32 base = p.t->vertex_count - p.first;
        for (int k = 0; k < 4; ++k)
            p.vertex(c[side[k]], normal);
        // Round the side a, b, c, d: the triangles a b c and a c d face the normal when the round
        // turns about it.
        const bool turns = Vector3::dot(Vector3::cross(b - a, cc - a), normal) > 0.0f ||
                           Vector3::dot(Vector3::cross(cc - a, d - a), normal) > 0.0f;
        if (turns) {
            p.triangle(base, base + 1, base + 2);
            p.triangle(base, base + 2, base + 3);
        } else {
            p.triangle(base, base + 2, base + 1);
            p.triangle(base, base + 3, base + 2);
        }
    }
}

// Appends one piece; false when the part would pass 65535 vertices.
bool skm_rigid_piece(const std::string& kind, const f32 n[5], const viz3::MeshSkeletonWriter& skeleton, u32 bone,
                     viz3::SkinnedTube* t)
{
    viz3::Mesh::Element& e = t->elements[0];
    u32 slot = 0;
    while (slot < e.bones.count() && e.bones[slot] != bone)
        ++slot;
    if (slot == e.bones.count()) {
        if (slot >= viz3::MaxMeshBones)
            return false;
        e.bones.push_back(bone);
    }
    u32 needed = 0;
    if (kind == "box" || kind == "taper")
        needed = 24;
    else if (kind == "sphere")
        needed = (u32(n[1]) + 1) * (u32(n[2]) + 1);
    else
        needed = 4 * (u32(n[2]) + 1) + 2;
    if (t->vertex_count + needed > SkmMaxVertices)
        return false;
    SkmPiece p{t, skeleton.model_rest(bone), u8(slot), t->vertex_count};
    const f32 pi = 3.14159265358979f;
    if (kind == "taper") {
        skm_taper(p, n);
    } else if (kind == "box") {
        const Vector3 h(0.5f * n[0], 0.5f * n[1], 0.5f * n[2]);
        for (u32 axis = 0; axis < 3; ++axis)
            for (int side = -1; side <= 1; side += 2) {
                Vector3 normal(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
                (&normal.x)[axis] = f32(side);
                (&u.x)[(axis + 1) % 3] = 1.0f;
                (&v.x)[(axis + 2) % 3] = 1.0f;
                const u32 b = t->vertex_count - p.first;
                for (int k = 0; k < 4; ++k) {
                    const f32 su = k & 1 ? 1.0f : -1.0f, sv = k & 2 ? 1.0f : -1.0f;
                    const Vector3 q(normal.x * h.x + su * u.x * h.x + sv * v.x * h.x,
                                    normal.y * h.y + su * u.y * h.y + sv * v.y * h.y,
                                    normal.z * h.z + su * u.z * h.z + sv * v.z * h.z);
                    p.vertex(q, normal);
                }
                if (side > 0) {
                    p.triangle(b, b + 1, b + 2);
                    p.triangle(b + 2, b + 1, b + 3);
                } else {
                    p.triangle(b, b + 2, b + 1);
                    p.triangle(b + 2, b + 3, b + 1);
                }
            }
    } else if (kind == "sphere") {
        const u32 segments = u32(n[1]), rings = u32(n[2]);
        for (u32 r = 0; r <= rings; ++r) {
            const f32 a = pi * f32(r) / f32(rings);
            for (u32 s = 0; s <= segments; ++s) {
                const f32 b = 2 * pi * f32(s) / f32(segments);
                const Vector3 dir(std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b));
                p.vertex(dir * n[0], dir);
            }
        }
        for (u32 r = 0; r < rings; ++r)
            for (u32 s = 0; s < segments; ++s) {
                const u32 a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
                p.triangle(a, b, c);
                p.triangle(b, d, c);
            }
    } else {
        const f32 radius = n[0], half = 0.5f * n[1];
        const u32 segments = u32(n[2]);
        for (u32 s = 0; s <= segments; ++s) {
            const f32 b = 2 * pi * f32(s) / f32(segments);
            const Vector3 dir(std::cos(b), 0, std::sin(b));
            p.vertex(Vector3(dir.x * radius, -half, dir.z * radius), dir);
            p.vertex(Vector3(dir.x * radius, half, dir.z * radius), dir);
        }
        for (u32 s = 0; s < segments; ++s) {
            const u32 a = 2 * s;
            p.triangle(a, a + 1, a + 2);
            p.triangle(a + 2, a + 1, a + 3);
        }
        // The caps: a centre and a ring each.
        for (int cap = 0; cap < 2; ++cap) {
            const f32 y = cap ? half : -half;
            const Vector3 normal(0, cap ? 1.0f : -1.0f, 0);
            const u32 centre = t->vertex_count - p.first;
            p.vertex(Vector3(0, y, 0), normal);
            for (u32 s = 0; s <= segments; ++s) {
                const f32 b = 2 * pi * f32(s) / f32(segments);
                p.vertex(Vector3(std::cos(b) * radius, y, std::sin(b) * radius), normal);
            }
            for (u32 s = 0; s < segments; ++s) {
                if (cap)
                    p.triangle(centre, centre + 2 + s, centre + 1 + s);
                else
                    p.triangle(centre, centre + 1 + s, centre + 2 + s);
            }
        }
    }
    e.triangle_count = t->indices.count() / 3;
    return true;
}

} // namespace

bool build_skeletal_mesh3(const std::string& source, std::vector<u8>* payload)
{
    rhi::register_enums();
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    const std::string base = folder_of(source);
    MaterialList list;
    bool have_list = false, cpu = false;
    std::string skeleton_name;
    viz3::MeshSkeletonWriter skeleton;
    std::vector<SkmPartText> parts;
    u32 number = 0;
    const LineReport fail{source, number};
    while (number < lines.size()) {
        const std::vector<std::string>& w = lines[number++];
        if (w.empty())
            continue;
        if (w[0] == "presets" && w.size() == 2) {
            if (!read_material_list(source_path(base, w[1]), &list))
                return fail("the preset list does not read");
            have_list = true;
        } else if (w[0] == "skeleton" && w.size() == 3) {
            if (!skeleton_name.empty())
                return fail("a mesh has one skeleton");
            if (!read_skeleton_source(source_path(base, w[2]), &skeleton))
                return fail("the skeleton source does not read");
            skeleton_name = w[1];
        } else if (w[0] == "part" && (w.size() == 2 || w.size() == 3)) {
            parts.push_back({w[1], w.size() == 3 ? w[2] : "", nullptr, false, {}});
        } else if (w[0] == "tube" && w.size() >= 6) {
            if (parts.empty() || parts.back().tube || skeleton_name.empty())
                return fail("a tube follows its part and the skeleton line, once a part");
            f32 radius = 0, length = 0;
            u32 segments = 0, rings = 0;
            if (!word_float(w[1], &radius) || !word_u32(w[2], &segments) || !word_u32(w[3], &rings) ||
                !word_float(w[4], &length) || radius <= 0)
                return fail("a tube needs a radius, segments, rings and the last bone's length");
            std::vector<u32> chain;
            for (size_t i = 5; i < w.size(); ++i) {
                u32 b = 0;
                while (b < skeleton.bone_count() && w[i] != skeleton.bone_name(b))
                    ++b;
                if (b == skeleton.bone_count())
                    return fail("the tube names a bone the skeleton does not have");
                chain.push_back(b);
            }
            parts.back().tube = std::make_unique<viz3::SkinnedTube>();
            if (!viz3::make_skinned_tube(skeleton, chain.data(), u32(chain.size()), radius, segments, rings, length,
                                         *parts.back().tube))
                return fail("the tube cannot be generated");
        } else if (((w[0] == "box" || w[0] == "sphere" || w[0] == "cylinder") && w.size() == 5) ||
                   (w[0] == "taper" && w.size() == 7)) {
            if (parts.empty() || (parts.back().tube && !parts.back().rigid) || skeleton_name.empty())
                return fail("a rigid piece follows its part and the skeleton line, in a part without a tube");
            const bool taper = w[0] == "taper";
            const size_t count = taper ? 5 : 3;
            f32 n[5] = {0, 0, 0, 0, 0};
            bool ok = true;
            for (size_t k = 0; k < count; ++k)
                ok = ok && word_float(w[k + 1], &n[k]) && std::isfinite(n[k]) && std::fabs(n[k]) <= 1e4f;
            // Every size is positive; a taper's tip may be 0 wide and its length runs either way.
            for (size_t k = 0; ok && k < count; ++k)
                ok = taper ? (k < 2 ? n[k] > 0 : k < 4 ? n[k] >= 0 : n[k] != 0) : n[k] > 0;
            if (ok && w[0] == "sphere")
                ok = n[1] >= 3 && n[1] <= 256 && n[2] >= 2 && n[2] <= 256 && n[1] == std::floor(n[1]) &&
                     n[2] == std::floor(n[2]);
            if (ok && w[0] == "cylinder")
                ok = n[2] >= 3 && n[2] <= 256 && n[2] == std::floor(n[2]);
            if (!ok)
                return fail("a rigid piece needs its sizes (a sphere its segments and rings, a cylinder its segments)");
            u32 b = 0;
            while (b < skeleton.bone_count() && w[count + 1] != skeleton.bone_name(b))
                ++b;
            if (b == skeleton.bone_count())
                return fail("the rigid piece names a bone the skeleton does not have");
            if (!parts.back().tube) {
                parts.back().tube = std::make_unique<viz3::SkinnedTube>();
                parts.back().rigid = true;
                skm_begin_rigid(parts.back().tube.get());
            }
            if (!skm_rigid_piece(w[0], n, skeleton, b, parts.back().tube.get()))
                return fail("the part's rigid pieces pass 65535 vertices or 64 bones");
        } else if (w[0] == "skin" && w.size() >= 3) {
            if (parts.empty())
                return fail("a skin follows its part");
            parts.back().skins.emplace_back(w.begin() + 1, w.end());
        } else if (w[0] == "cpu" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            cpu = w[1] == "on";
        } else {
            return fail("not a skeletal-mesh item (or its numbers are wrong)");
        }
    }
    if (!have_list || skeleton_name.empty())
        return fail("no \"presets\" or \"skeleton\" line");
    if (parts.empty())
        return fail("a mesh needs at least one part");
    viz3::SkeletalMeshWriter writer;
    AABB box;
    for (size_t i = 0; i < parts.size(); ++i) {
        SkmPartText& p = parts[i];
        if (!p.tube || p.skins.empty()) {
            std::fprintf(stderr, "pkg: %s: part \"%s\" needs a tube or rigid pieces, and a skin\n", source.c_str(),
                         p.name.c_str());
            return false;
        }
        p.tube->cpu_copies = cpu;
        const i32 at = writer.add_part(p.name.c_str(), p.tube->source(), p.label.c_str());
        if (at < 0)
            return fail("the part is not written");
        for (const std::vector<std::string>& skin : p.skins) {
            writer.add_skin(u32(at), skin[0].c_str());
            for (size_t k = 1; k < skin.size(); ++k) {
                const viz3::MaterialPresetDesc* desc = nullptr;
                const viz3::MaterialDef* def = nullptr;
                if (!find_list_preset(list, skin[k], source, &desc, &def))
                    return false;
                if (!writer.add_preset(u32(at), *desc, *def))
                    return fail("a preset record is not written");
            }
        }
        if (i == 0)
            box = p.tube->box;
        else
            box.merge(p.tube->box);
    }
    writer.set_skeleton(skeleton_name.c_str());
    const Vector3 c = box.center();
    writer.set_bounds(core::Sphere(c, (box.max_pt - c).length()), box);
    Array<u8> bytes;
    if (!writer.write(bytes))
        return fail("the record is not written");
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

} // namespace tarnel::pkg
