// Record writer of the class "StaticMesh3". A ".mesh" source is a text, one item a line ('#'
// starts a comment):
//   presets <file>.mset            the material list whose presets the elements name (required)
//   box <sx> <sy> <sz>             a generated shape, centred on the origin: a box of those sizes,
//   sphere <radius> <segments> <rings>   a sphere,
//   plane <sx> <sz>                a plane in x-z facing +y,
//   cylinder <radius> <height> <segments>  or a capped cylinder along y;
//   cone <radius> <length> <segments> <x> <y> <z> <dx> <dy> <dz>
//                                  a capped cone whose base is centred on (x, y, z) and whose tip
//                                  lies length along (dx, dy, dz) from it (a spike on a ball);
//   vertex <x> <y> <z>             or listed vertices
//   triangle <a> <b> <c>           and triangles (vertex indices)
//   element <preset> [<triangles>] an element drawn with that preset of the list, taking the next
//                                  triangles (all that are left when no count is given)
//   cpu on|off                     keep CPU copies of positions and indices (off)
// Vertices are position and normal (listed vertices get a zero normal), indices 16-bit up to
// 65536 vertices, else 32-bit. Bounds are computed: the box of the positions and the sphere about
// its centre. Each element's preset record is written from the list's description and its
// material's definition; an element needs a preset, and a mesh at least one element.
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_StaticMeshWriter.h"
#include "tools/pkg/Writers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarnel::pkg {
namespace {

struct MeshText {
    std::vector<f32> vertices; // 6 floats each
    std::vector<u32> indices;
};

bool mesh_number(const std::string& word, f32* out)
{
    char* end = nullptr;
    *out = std::strtof(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && std::isfinite(*out);
}

void mesh_vertex(MeshText& m, f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz)
{
    m.vertices.insert(m.vertices.end(), {x, y, z, nx, ny, nz});
}

u32 mesh_base(const MeshText& m)
{
    return u32(m.vertices.size() / 6);
}

void mesh_quad(MeshText& m, u32 a, u32 b, u32 c, u32 d)
{
    m.indices.insert(m.indices.end(), {a, b, c, c, b, d});
}

void mesh_box(MeshText& m, f32 sx, f32 sy, f32 sz)
{
    const f32 h[3] = {sx * 0.5f, sy * 0.5f, sz * 0.5f};
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const u32 base = mesh_base(m);
            for (int k = 0; k < 4; ++k) {
                f32 p[3], n[3] = {0, 0, 0};
                p[axis] = f32(sign) * h[axis];
                p[u] = (k & 1 ? 1.0f : -1.0f) * h[u];
                p[v] = (k & 2 ? 1.0f : -1.0f) * h[v];
                n[axis] = f32(sign);
                mesh_vertex(m, p[0], p[1], p[2], n[0], n[1], n[2]);
            }
            if (sign > 0)
                mesh_quad(m, base, base + 1, base + 2, base + 3);
            else
                mesh_quad(m, base, base + 2, base + 1, base + 3);
        }
}

// A sphere of radius r; inward: seen from inside (normals toward the centre, triangles turned).
void mesh_sphere(MeshText& m, f32 r, u32 segments, u32 rings, bool inward = false)
{
    const f32 pi = 3.14159265358979f;
    const u32 base = mesh_base(m);
    for (u32 i = 0; i <= rings; ++i) {
        const f32 t = pi * f32(i) / f32(rings);
        for (u32 j = 0; j <= segments; ++j) {
            const f32 p = 2 * pi * f32(j) / f32(segments);
            const f32 nx = std::sin(t) * std::cos(p), ny = std::cos(t), nz = std::sin(t) * std::sin(p);
            const f32 k = inward ? -1.0f : 1.0f;
            mesh_vertex(m, r * nx, r * ny, r * nz, k * nx, k * ny, k * nz);
        }
    }
    for (u32 i = 0; i < rings; ++i)
        for (u32 j = 0; j < segments; ++j) {
            const u32 a = base + i * (segments + 1) + j;
            if (inward)
                mesh_quad(m, a, a + segments + 1, a + 1, a + segments + 2);
            else
                mesh_quad(m, a, a + 1, a + segments + 1, a + segments + 2);
        }
}

void mesh_cylinder(MeshText& m, f32 r, f32 height, u32 segments)
{
    const f32 pi = 3.14159265358979f;
    const f32 h = height * 0.5f;
    const u32 side = mesh_base(m);
    for (u32 j = 0; j <= segments; ++j) {
        const f32 p = 2 * pi * f32(j) / f32(segments);
        const f32 c = std::cos(p), s = std::sin(p);
        mesh_vertex(m, r * c, -h, r * s, c, 0, s);
        mesh_vertex(m, r * c, h, r * s, c, 0, s);
    }
    for (u32 j = 0; j < segments; ++j)
        mesh_quad(m, side + 2 * j, side + 2 * j + 1, side + 2 * j + 2, side + 2 * j + 3);
    for (int cap = -1; cap <= 1; cap += 2) {
        const u32 centre = mesh_base(m);
        mesh_vertex(m, 0, f32(cap) * h, 0, 0, f32(cap), 0);
        for (u32 j = 0; j <= segments; ++j) {
            const f32 p = 2 * pi * f32(j) / f32(segments);
            mesh_vertex(m, r * std::cos(p), f32(cap) * h, r * std::sin(p), 0, f32(cap), 0);
        }
        for (u32 j = 0; j < segments; ++j) {
            if (cap > 0)
                m.indices.insert(m.indices.end(), {centre, centre + 2 + j, centre + 1 + j});
            else
                m.indices.insert(m.indices.end(), {centre, centre + 1 + j, centre + 2 + j});
        }
    }
}

// A cone of base radius r and the length from its base's centre b to its tip along d (a unit
// vector); its side's normals lean from the axis by the cone's slope, its base faces back.
void mesh_cone(MeshText& m, f32 r, f32 length, u32 segments, const f32 b[3], const f32 d[3])
{
    const f32 pi = 3.14159265358979f;
    // u and v span the base, u x v = d, so the ring turns anticlockwise about d.
    const f32 helper[3] = {std::fabs(d[1]) < 0.9f ? 0.0f : 1.0f, std::fabs(d[1]) < 0.9f ? 1.0f : 0.0f, 0.0f};
    f32 u[3] = {helper[1] * d[2] - helper[2] * d[1], helper[2] * d[0] - helper[0] * d[2],
                helper[0] * d[1] - helper[1] * d[0]};
    const f32 ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (f32& c : u)
        c /= ul;
    const f32 v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const f32 slope = std::sqrt(length * length + r * r);
    auto ring = [&](f32 p, f32* at, f32* normal) {
        const f32 c = std::cos(p), s = std::sin(p);
        for (int k = 0; k < 3; ++k) {
            const f32 radial = c * u[k] + s * v[k];
            at[k] = b[k] + r * radial;
            normal[k] = (length * radial + r * d[k]) / slope;
        }
    };
    const f32 tip[3] = {b[0] + length * d[0], b[1] + length * d[1], b[2] + length * d[2]};
    for (u32 j = 0; j < segments; ++j) {
        const f32 p0 = 2 * pi * f32(j) / f32(segments), p1 = 2 * pi * f32(j + 1) / f32(segments);
        f32 a[3], na[3], c[3], nc[3], mid[3], nm[3];
        ring(p0, a, na);
        ring(p1, c, nc);
        ring(0.5f * (p0 + p1), mid, nm);
        const u32 base = mesh_base(m);
        mesh_vertex(m, a[0], a[1], a[2], na[0], na[1], na[2]);
        mesh_vertex(m, c[0], c[1], c[2], nc[0], nc[1], nc[2]);
        mesh_vertex(m, tip[0], tip[1], tip[2], nm[0], nm[1], nm[2]);
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    }
    const u32 centre = mesh_base(m);
    mesh_vertex(m, b[0], b[1], b[2], -d[0], -d[1], -d[2]);
    for (u32 j = 0; j <= segments; ++j) {
        f32 at[3], normal[3];
        ring(2 * pi * f32(j) / f32(segments), at, normal);
        mesh_vertex(m, at[0], at[1], at[2], -d[0], -d[1], -d[2]);
    }
    for (u32 j = 0; j < segments; ++j)
        m.indices.insert(m.indices.end(), {centre, centre + 2 + j, centre + 1 + j});
}

struct MeshElementText {
    std::string preset;
    i64 triangles = -1;
};

} // namespace

bool build_static_mesh3(const std::string& source, std::vector<u8>* payload)
{
    rhi::register_enums();
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    const std::string base = folder_of(source);
    MeshText m;
    std::vector<MeshElementText> elements;
    MaterialList list;
    bool have_list = false, cpu = false;
    u32 number = 0;
    const LineReport fail{source, number};
    while (number < lines.size()) {
        const std::vector<std::string>& w = lines[number++];
        if (w.empty())
            continue;
        std::vector<f32> n;
        for (size_t i = 1; i < w.size(); ++i) {
            f32 v = 0;
            n.push_back(mesh_number(w[i], &v) ? v : NAN);
        }
        auto numbers = [&](size_t count) {
            if (n.size() != count)
                return false;
            for (f32 v : n)
                if (!std::isfinite(v))
                    return false;
            return true;
        };
        // "sphere r segments rings inward": the sphere seen from inside.
        const bool inward = w[0] == "sphere" && w.size() == 5 && w[4] == "inward";
        if (inward)
            n.pop_back();
        if (w[0] == "presets" && w.size() == 2) {
            if (!read_material_list(source_path(base, w[1]), &list))
                return fail("the preset list does not read");
            have_list = true;
        } else if (w[0] == "box" && numbers(3)) {
            mesh_box(m, n[0], n[1], n[2]);
        } else if (w[0] == "plane" && numbers(2)) {
            const u32 b = mesh_base(m);
            for (int k = 0; k < 4; ++k)
                mesh_vertex(m, (k & 1 ? 0.5f : -0.5f) * n[0], 0, (k & 2 ? 0.5f : -0.5f) * n[1], 0, 1, 0);
            mesh_quad(m, b, b + 2, b + 1, b + 3);
        } else if (w[0] == "sphere" && numbers(3) && n[1] >= 3 && n[2] >= 2 && n[1] <= 256 && n[2] <= 256) {
            mesh_sphere(m, n[0], u32(n[1]), u32(n[2]), inward);
        } else if (w[0] == "cylinder" && numbers(3) && n[2] >= 3 && n[2] <= 256) {
            mesh_cylinder(m, n[0], n[1], u32(n[2]));
        } else if (w[0] == "cone" && numbers(9)) {
            const f32 dl = std::sqrt(n[6] * n[6] + n[7] * n[7] + n[8] * n[8]);
            if (!(n[0] > 0) || !(n[1] > 0) || n[2] < 3 || n[2] > 256 || n[2] != std::floor(n[2]))
                return fail("a cone needs a radius and a length above 0 and 3 to 256 segments");
            if (!(dl > 1e-6f) || !std::isfinite(dl))
                return fail("a cone's direction has no length");
            const f32 b[3] = {n[3], n[4], n[5]};
            const f32 d[3] = {n[6] / dl, n[7] / dl, n[8] / dl};
            mesh_cone(m, n[0], n[1], u32(n[2]), b, d);
        } else if (w[0] == "vertex" && numbers(3)) {
            mesh_vertex(m, n[0], n[1], n[2], 0, 0, 0);
        } else if (w[0] == "triangle" && numbers(3)) {
            for (f32 v : n) {
                if (v < 0 || v != std::floor(v) || v >= f32(mesh_base(m)))
                    return fail("a triangle names a vertex not listed before it");
                m.indices.push_back(u32(v));
            }
        } else if (w[0] == "element" &&
                   (w.size() == 2 || (w.size() == 3 && std::isfinite(n[1]) && n[1] >= 1 && n[1] == std::floor(n[1])))) {
            elements.push_back({w[1], w.size() == 3 ? i64(n[1]) : -1});
        } else if (w[0] == "cpu" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            cpu = w[1] == "on";
        } else {
            return fail("not a mesh item (or its numbers are wrong)");
        }
    }
    if (!have_list)
        return fail("no \"presets\" line");
    if (elements.empty() || m.indices.empty())
        return fail("a mesh needs triangles and at least one element");
    const u32 triangles = u32(m.indices.size() / 3);
    viz3::StaticMeshWriter writer;
    std::vector<viz3::Mesh::Element> els;
    u32 next = 0;
    for (const MeshElementText& e : elements) {
        const u32 count = e.triangles < 0 ? triangles - next : u32(e.triangles);
        if (count == 0 || next + count > triangles)
            return fail("the elements take more triangles than the mesh has");
        const viz3::MaterialPresetDesc* desc = nullptr;
        const viz3::MaterialDef* def = nullptr;
        if (!find_list_preset(list, e.preset, source, &desc, &def))
            return false;
        viz3::Mesh::Element me;
        me.first_index = next * 3;
        me.triangle_count = count;
        me.material_index = u32(els.size());
        els.push_back(me);
        if (!writer.add_preset(*desc, *def))
            return fail("a preset record is not written");
        next += count;
    }
    const u32 vertex_count = mesh_base(m);
    const bool wide = vertex_count > 65536;
    std::vector<u16> narrow;
    if (!wide)
        narrow.assign(m.indices.begin(), m.indices.end());
    viz3::GeometrySource g;
    g.flags = cpu ? u32(viz3::Mesh::keepCpuCopies) : 0u;
    g.layout.add_stream(rhi::VertexLayout::VertexData);
    g.layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
    g.layout.add_element(rhi::VertexLayout::Normal, 0, rhi::VertexLayout::Float, 3);
    g.vertex_count = vertex_count;
    g.vertex_data = m.vertices.data();
    g.vertex_data_size = u32(m.vertices.size() * 4);
    g.index_size = wide ? 4 : 2;
    g.index_data = wide ? static_cast<const void*>(m.indices.data()) : narrow.data();
    g.index_data_size = u32(m.indices.size()) * g.index_size;
    g.elements = els.data();
    g.element_count = u32(els.size());
    writer.set_geometry(g);
    AABB box;
    box.min_pt = box.max_pt = Vector3(m.vertices[0], m.vertices[1], m.vertices[2]);
    for (u32 v = 0; v < vertex_count; ++v) {
        const Vector3 p(m.vertices[6 * v], m.vertices[6 * v + 1], m.vertices[6 * v + 2]);
        box.merge(AABB::from_center_extents(p, Vector3(0, 0, 0)));
    }
    const Vector3 c = box.center();
    f32 r = 0;
    for (u32 v = 0; v < vertex_count; ++v) {
        const Vector3 d = Vector3(m.vertices[6 * v], m.vertices[6 * v + 1], m.vertices[6 * v + 2]) - c;
        r = std::fmax(r, d.length());
    }
    writer.set_bounds(core::Sphere(c, r), box);
    Array<u8> bytes;
    if (!writer.write(bytes))
        return fail("the record is not written");
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

} // namespace tarnel::pkg
