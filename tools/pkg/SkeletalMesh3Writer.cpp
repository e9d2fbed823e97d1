// Record writer of the class "SkeletalMesh3". A ".skmesh" source is a text, one item a line ('#'
// starts a comment):
//   presets <file>.mset                 the material list whose presets the skins name (required)
//   skeleton <name> <file>.skel         the "MeshSkeleton" resource the mesh names, and the source
//                                       of that skeleton, which the generated parts follow (required)
//   part <name> [<label>]               a new mesh part
//   tube <radius> <segments> <rings> <last-length> <bone>...
//                                       the part's geometry: a tube skinned along the named bone
//                                       chain, rings per bone, the last bone spanning last-length
//   skin <name> <preset>...             a visual skin of the part: its presets, material index order
//   cpu on|off                          keep CPU copies of the geometry (off)
// Every part needs a tube and at least one skin. Bounds are computed: the box of every part and
// the sphere about its centre through its corners.
#include "Core/base/Array.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <memory>

namespace tarnel::pkg {

namespace {

struct SkmPartText {
    std::string name, label;
    std::unique_ptr<viz3::SkinnedTube> tube;
    std::vector<std::vector<std::string>> skins; // name, then preset uids
};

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
            parts.push_back({w[1], w.size() == 3 ? w[2] : "", nullptr, {}});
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
            std::fprintf(stderr, "pkg: %s: part \"%s\" needs a tube and a skin\n", source.c_str(), p.name.c_str());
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
