// Record writer of the class "CollisionGeometry2" (triangle geometry of collision meshes).
//
// Source: a text mesh in the manner of Wavefront OBJ, one item a line ('#' starts a comment):
//   v 0 0 0            a point (x, y, z in engine units)
//   usemtl rock        the material of the faces that follow: its attribute byte is the
//                      material's index in order of first use (0 before any usemtl; at most 256)
//   f 1 2 3            a face over points counted from 1 (negative: from the last point back;
//                      "1/4/2" forms use the first number); faces of more than three points are
//                      split into a fan of triangles
// Other items (vn, vt, o, g, s, mtllib) are skipped. The record carries no trailing block.
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "tools/pkg/Writers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarnel::pkg {

namespace {

// A face word's point (0-based) among count points.
bool cgw_index(const std::string& word, size_t count, u32* out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (end == word.c_str() || (*end != 0 && *end != '/') || errno == ERANGE || v == 0)
        return false;
    const long long at = v > 0 ? v - 1 : static_cast<long long>(count) + v;
    if (at < 0 || static_cast<unsigned long long>(at) >= count)
        return false;
    *out = u32(at);
    return true;
}

} // namespace

bool build_collision_geometry2(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    std::vector<float> points;
    std::vector<u32> faces;
    std::vector<u8> attributes;
    std::vector<std::string> materials;
    u8 material = 0;
    for (u32 line_no = 1; line_no <= lines.size(); ++line_no) {
        const std::vector<std::string>& w = lines[line_no - 1];
        if (w.empty())
            continue;
        if (w[0] == "v") {
            float xyz[3];
            if (w.size() < 4 || !word_float(w[1], &xyz[0]) || !word_float(w[2], &xyz[1]) || !word_float(w[3], &xyz[2]))
                return line_fail(source, line_no, "a point needs three finite numbers");
            points.insert(points.end(), xyz, xyz + 3);
        } else if (w[0] == "usemtl") {
            if (w.size() != 2)
                return line_fail(source, line_no, "usemtl needs one name");
            size_t k = 0;
            while (k < materials.size() && materials[k] != w[1])
                ++k;
            if (k == materials.size()) {
                if (k == 256)
                    return line_fail(source, line_no, "more than 256 materials");
                materials.push_back(w[1]);
            }
            material = u8(k);
        } else if (w[0] == "f") {
            if (w.size() < 4)
                return line_fail(source, line_no, "a face needs three points");
            std::vector<u32> corner(w.size() - 1);
            for (size_t i = 1; i < w.size(); ++i)
                if (!cgw_index(w[i], points.size() / 3, &corner[i - 1]))
                    return line_fail(source, line_no, "a face names a point that is not there");
            for (size_t i = 2; i < corner.size(); ++i) {
                faces.insert(faces.end(), {corner[0], corner[i - 1], corner[i]});
                attributes.push_back(material);
            }
        }
    }
    if (faces.empty())
        return line_fail(source, 0, "no faces");
    if (points.size() / 3 > 0x0FFFFFFFu || faces.size() / 3 > 0x0FFFFFFFu)
        return line_fail(source, 0, "too large");
    phys::CollisionGeometrySource geometry;
    geometry.points = points.data();
    geometry.point_count = u32(points.size() / 3);
    geometry.faces = faces.data();
    geometry.face_count = u32(faces.size() / 3);
    geometry.face_attributes = attributes.data();
    io::MemOutputStream out;
    if (!phys::CollisionGeometry::write_payload(&out, geometry))
        return line_fail(source, 0, "the mesh does not make a record");
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
