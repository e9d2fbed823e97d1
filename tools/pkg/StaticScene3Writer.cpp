// Record writer of the class "StaticScene3". A ".scene" source is a text, one item a line ('#'
// starts a comment):
//   user_value <f>                 the value handed to the scene the object makes (0)
//   mesh <StaticMesh3 name> [position <x> <y> <z>] [rotation <x> <y> <z>] [scale <x> <y> <z>]
//                                  one placed mesh; rotation in degrees about x, then y, then z;
//                                  the transform is scale, then the rotation, then the position
#include "Engine/Visualization30/v3_StaticMeshWriter.h"
#include "tools/pkg/Writers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarnel::pkg {

bool build_static_scene3(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    viz3::StaticSceneWriter writer;
    u32 number = 0;
    const LineReport fail{source, number};
    auto value = [](const std::string& w, f32* out) {
        char* end = nullptr;
        *out = std::strtof(w.c_str(), &end);
        return end != w.c_str() && *end == '\0' && std::isfinite(*out);
    };
    while (number < lines.size()) {
        const std::vector<std::string>& w = lines[number++];
        if (w.empty())
            continue;
        if (w[0] == "user_value" && w.size() == 2) {
            f32 v = 0;
            if (!value(w[1], &v))
                return fail("not a number");
            writer.set_scene_user_value(v);
            continue;
        }
        if (w[0] != "mesh" || w.size() < 2)
            return fail("not a scene item");
        f32 pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
        for (size_t i = 2; i < w.size(); i += 4) {
            f32* target = w[i] == "position" ? pos : w[i] == "rotation" ? rot : w[i] == "scale" ? scale : nullptr;
            if (target == nullptr || i + 3 >= w.size() + 0 || !value(w[i + 1], &target[0]) ||
                !value(w[i + 2], &target[1]) || !value(w[i + 3], &target[2]))
                return fail("a mesh takes position, rotation and scale, three numbers each");
        }
        const f32 to_radians = 0.017453292519943f;
        Matrix4 m = Matrix4::scaling(scale[0], scale[1], scale[2]);
        m = Matrix4::multiplied(Matrix4::rotation_x(rot[0] * to_radians), m);
        m = Matrix4::multiplied(Matrix4::rotation_y(rot[1] * to_radians), m);
        m = Matrix4::multiplied(Matrix4::rotation_z(rot[2] * to_radians), m);
        m = Matrix4::multiplied(Matrix4::make_translation(pos[0], pos[1], pos[2]), m);
        if (!writer.add_mesh(w[1].c_str(), m))
            return fail("the placed mesh is not written");
    }
    Array<u8> bytes;
    if (!writer.write(bytes))
        return fail("the record is not written");
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

} // namespace tarnel::pkg
