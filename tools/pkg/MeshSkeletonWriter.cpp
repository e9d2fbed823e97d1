// Record writer of the class "MeshSkeleton". A ".skel" source is a text, one item a line ('#'
// starts a comment):
//   bone <name> <parent>|- <x> <y> <z> <rx> <ry> <rz> [label <text>] [mirror <bone>]
//                          a bone: its parent (by name, '-' for a root; any line of the file),
//                          its rest position relative to the parent and its rest rotation in
//                          degrees (about z, then y, then x); bones keep the file's order
//   alias <name> <bone>    another name for a bone
//   socket <name> <bone>|- <x> <y> <z> <rx> <ry> <rz>
//                          an attachment point on a bone ('-': on none), its offset and angles in
//                          degrees
// Inverse bind matrices are the inverses of the model-space rest transforms.
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <map>

namespace tarnel::pkg {
namespace {

constexpr f32 kSkelDegrees = 3.14159265358979f / 180.0f;

struct SkelBoneText {
    std::string name, parent, label, mirror;
    f32 v[6] = {};
};

// The rotation about z, then y, then x, then the translation.
Matrix4 skel_transform(const f32 v[6])
{
    return Matrix4::multiplied(Matrix4::make_translation(v[0], v[1], v[2]),
                               Matrix4::multiplied(Matrix4::rotation_x(v[3] * kSkelDegrees),
                                                   Matrix4::multiplied(Matrix4::rotation_y(v[4] * kSkelDegrees),
                                                                       Matrix4::rotation_z(v[5] * kSkelDegrees))));
}

} // namespace

bool read_skeleton_source(const std::string& source, viz3::MeshSkeletonWriter* out)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    std::vector<SkelBoneText> bones;
    struct Named {
        std::string name, bone;
        f32 v[6] = {};
        u32 line = 0;
    };
    std::vector<Named> aliases, sockets;
    u32 number = 0;
    const LineReport fail{source, number};
    auto six = [&](const std::vector<std::string>& w, size_t from, f32* v) {
        for (size_t i = 0; i < 6; ++i)
            if (from + i >= w.size() || !word_float(w[from + i], &v[i]))
                return false;
        return true;
    };
    while (number < lines.size()) {
        const std::vector<std::string>& w = lines[number++];
        if (w.empty())
            continue;
        if (w[0] == "bone") {
            SkelBoneText b;
            if (w.size() < 9 || !six(w, 3, b.v))
                return fail("a bone needs a parent and six numbers");
            b.name = w[1];
            b.parent = w[2];
            for (size_t i = 9; i < w.size(); i += 2) {
                if (i + 1 >= w.size() || (w[i] != "label" && w[i] != "mirror"))
                    return fail("a bone ends in \"label <text>\" or \"mirror <bone>\" pairs");
                (w[i] == "label" ? b.label : b.mirror) = w[i + 1];
            }
            bones.push_back(b);
        } else if (w[0] == "alias" && w.size() == 3) {
            aliases.push_back({w[1], w[2], {}, number});
        } else if (w[0] == "socket" && w.size() == 9) {
            Named s{w[1], w[2], {}, number};
            if (!six(w, 3, s.v))
                return fail("a socket needs six numbers");
            sockets.push_back(s);
        } else {
            return fail("not a skeleton item (or its numbers are wrong)");
        }
    }
    std::map<std::string, i32> index;
    for (size_t i = 0; i < bones.size(); ++i)
        if (!index.emplace(bones[i].name, i32(i)).second) {
            std::fprintf(stderr, "pkg: %s: bone \"%s\" is listed twice\n", source.c_str(), bones[i].name.c_str());
            return false;
        }
    auto bone_of = [&](const std::string& name, i32 none, i32* out_index) {
        if (name == "-") {
            *out_index = none;
            return true;
        }
        const auto it = index.find(name);
        if (it == index.end()) {
            std::fprintf(stderr, "pkg: %s: no bone named \"%s\"\n", source.c_str(), name.c_str());
            return false;
        }
        *out_index = it->second;
        return true;
    };
    for (const SkelBoneText& b : bones) {
        i32 parent = -1, mirror = -1;
        if (!bone_of(b.parent, -1, &parent) || (!b.mirror.empty() && !bone_of(b.mirror, -1, &mirror)))
            return false;
        if (out->add_bone(b.name.c_str(), parent, skel_transform(b.v), b.label.c_str(), mirror) < 0)
            return false;
    }
    for (const Named& a : aliases) {
        i32 bone = -1;
        if (!bone_of(a.bone, -1, &bone) || bone < 0 || !out->add_alias(a.name.c_str(), bone))
            return false;
    }
    for (const Named& s : sockets) {
        i32 bone = -2;
        if (!bone_of(s.bone, -2, &bone) ||
            !out->add_socket(s.name.c_str(), bone, Vector3(s.v[0], s.v[1], s.v[2]),
                             Vector3(s.v[3] * kSkelDegrees, s.v[4] * kSkelDegrees, s.v[5] * kSkelDegrees)))
            return false;
    }
    // Every chain must end at a root, as the loader demands.
    for (u32 i = 0; i < bones.size(); ++i) {
        i32 p = index[bones[i].name];
        for (u32 steps = 0; p >= 0; ++steps) {
            if (steps > bones.size()) {
                std::fprintf(stderr, "pkg: %s: the parents of \"%s\" form a cycle\n", source.c_str(),
                             bones[i].name.c_str());
                return false;
            }
            const std::string& parent = bones[u32(p)].parent;
            p = parent == "-" ? -1 : index[parent];
        }
    }
    return true;
}

bool build_mesh_skeleton(const std::string& source, std::vector<u8>* payload)
{
    viz3::MeshSkeletonWriter writer;
    if (!read_skeleton_source(source, &writer))
        return false;
    Array<u8> bytes;
    if (!writer.write(bytes)) {
        std::fprintf(stderr, "pkg: %s: the record is not written\n", source.c_str());
        return false;
    }
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

} // namespace tarnel::pkg
