// The package builder's skeletal route end to end: a ".skel" text and a ".skmesh" text become
// "MeshSkeleton" and "SkeletalMesh3" records that the real loaders read back equal to the ones
// the engine's own writers make of the bent tube rig.
#include "Core/rc/rc_Cache.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdlib>

namespace tarnel::test {
namespace {

const char kSkmVs[] = "vertex_in { float3 pos : POSITION; };\n"
                      "vertex_out { float4 pos : SV_POSITION; };\n"
                      "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 1.0); return o; }\n";
const char kSkmFs[] = "fragment_in { float4 pos : SV_POSITION; };\n"
                      "fragment_out { float4 color : SV_TARGET; };\n"
                      "fragment_out main(fragment_in i) { fragment_out o; o.color = float4(1, 1, 1, 1); return o; }\n";
const char kSkmMaterial[] = "v3_Material\n{\n  uid:s = \"skin_mat\"\n"
                            "  pass\n  {\n    uid:s = \"gbuffer\"\n    vprog_src:s = \"k.vs\"\n    fprog_src:s = \"k.fs\"\n  }\n}\n";
const char kSkmPreset[] = "v3_MaterialPreset\n{\n  uid:s = \"hide\"\n  material_uid:s = \"skin_mat\"\n}\n";
// The bent tube rig in text: bends of 0.4 radians.
const char kRigSkel[] = "# three bones\n"
                        "bone base - 0 0 0 0 0 0 label centre\n"
                        "bone mid base 0 1 0 0 0 22.918312 label left mirror tip\n"
                        "bone tip mid 0 1 0 0 0 22.918312 label right mirror mid\n"
                        "alias spine base\n"
                        "socket grip tip 0 0.5 0 90 0 0\n"
                        "socket ground - 0 -1 0 0 0 0\n";

class PkgSkeletalMesh : public PkgMaterialTest {
protected:
    void SetUp() override
    {
        PkgMaterialTest::SetUp();
        viz3::MeshSkeleton::register_class();
        viz3::SkeletalMesh::register_class();
        write_bytes(dir / "k.vs", kSkmVs);
        write_bytes(dir / "k.fs", kSkmFs);
        write_bytes(dir / "mat.tc", kSkmMaterial);
        write_bytes(dir / "hide.tc", kSkmPreset);
        write_bytes(dir / "mats.mset", "register on\nmat.tc\nhide.tc\n");
        write_bytes(dir / "rig.skel", kRigSkel);
    }
    // The game's mount rig built from its source into a package of its own and loaded.
    const viz3::MeshSkeleton* load_game_mount()
    {
        std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/content/mesh/mount.skel", std::ios::binary);
        const std::string rig((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(rig.empty());
        write_bytes(dir / "mount.skel", rig.c_str());
        write_bytes(dir / "pack.list", "MeshSkeleton mount mount.skel\n");
        EXPECT_EQ(run("build mountpack.tp2 pack.list"), 0) << read_bytes(dir / "out.txt");
        rc::cache().add_search_root(dir.path.c_str());
        mount_loaded = rc::cache().load_package("mountpack");
        EXPECT_TRUE(mount_loaded);
        return viz3::MeshSkeleton::find("mount");
    }
    // The rest pose's model-space transform `local` to the bone, through the bone and its parents.
    static Vector3 rest_position(const viz3::MeshSkeleton* s, i32 bone, const Matrix4& local = Matrix4())
    {
        Matrix4 m = local;
        for (i32 b = bone; b >= 0; b = s->bone_parent(u32(b)))
            m = Matrix4::multiplied(s->bone_rest_xform(u32(b)), m);
        return m.get_translation();
    }
    void TearDown() override
    {
        // The next case builds and loads its own package of that name.
        if (mount_loaded)
            rc::cache().unload_package("mountpack");
        viz3::SkeletalMesh::unregister_class();
        viz3::MeshSkeleton::unregister_class();
        PkgMaterialTest::TearDown();
    }
    bool mount_loaded = false;
};

TEST_F(PkgSkeletalMesh, text_sources_load_equal_to_the_rig_writers_records)
{
    write_bytes(dir / "tube.skmesh", "presets mats.mset\nskeleton rig rig.skel\npart body hull\n"
                                     "tube 0.2 8 2 1 base mid tip\nskin default hide\nskin spare hide hide\ncpu on\n");
    // Rigid pieces beside it: each shape bound wholly to its bone at the bone's rest pose.
    write_bytes(dir / "rock.skmesh", "presets mats.mset\nskeleton rig rig.skel\npart body\nbox 1 2 1 tip\n"
                                     "sphere 0.5 8 4 base\ncylinder 0.3 1 6 tip\ntaper 1 0.6 0 0.2 -1.5 base\n"
                                     "skin default hide\ncpu on\n");
    write_bytes(dir / "pack.list", "ShaderSet skin_mat mats.mset:skin_mat\nMaterialSet3 mats mats.mset\n"
                                   "MeshSkeleton rig rig.skel\nSkeletalMesh3 tube tube.skmesh\n"
                                   "SkeletalMesh3 rock rock.skmesh\n");
    ASSERT_EQ(run("build skinpack.tp2 pack.list"), 0) << read_bytes(dir / "out.txt");
    rc::cache().add_search_root(dir.path.c_str());
    ASSERT_TRUE(rc::cache().load_package("skinpack"));

    viz3::MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    Array<u8> record;
    ASSERT_TRUE(w.write_record(record));
    viz3::MeshSkeleton want("want");
    io::MemInputStream in(record.data(), record.count());
    ASSERT_TRUE(want.stream_in(&in));
    const viz3::MeshSkeleton* got = viz3::MeshSkeleton::find("rig");
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->bone_count(), want.bone_count());
    for (u32 i = 0; i < want.bone_count(); ++i) {
        EXPECT_STREQ(got->bone_name(i), want.bone_name(i));
        EXPECT_STREQ(got->bone_label(i), want.bone_label(i));
        EXPECT_EQ(got->bone_parent(i), want.bone_parent(i));
        EXPECT_EQ(got->bone_mirror(i), want.bone_mirror(i));
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(got->bone_rest_xform(i).m[k], want.bone_rest_xform(i).m[k], 1e-5f) << i << " " << k;
            EXPECT_NEAR(got->bone_inverse_bind(i).m[k], want.bone_inverse_bind(i).m[k], 1e-5f) << i << " " << k;
        }
    }
    EXPECT_EQ(got->bone_index("spine"), 0);
    ASSERT_EQ(got->socket_count(), 2u);
    EXPECT_EQ(got->socket_bone(1), viz3::MeshSkeleton::NoBone);
    EXPECT_NEAR(got->socket_xform(0).get_axis_y().z, 1.0f, 1e-5f); // 90 degrees about x
    EXPECT_NEAR(got->socket_xform(0).get_translation().y, 0.5f, 1e-6f);

    viz3::SkinnedTube tube;
    ASSERT_TRUE(viz3::make_bent_tube_mesh(w, tube));
    const viz3::SkeletalMesh* mesh = viz3::SkeletalMesh::find("tube");
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->skeleton_name(), "rig");
    ASSERT_EQ(mesh->part_count(), 1u);
    const viz3::SkeletalMesh::Part& part = mesh->part(0);
    EXPECT_STREQ(part.name, "body");
    EXPECT_STREQ(part.label, "hull");
    ASSERT_EQ(part.skin_count, 2u);
    EXPECT_EQ(part.skin[1].preset_count, 2u);
    EXPECT_STREQ(part.skin[0].preset[0].name().c_str(), "hide");
    EXPECT_EQ(part.mesh.vertex_count(), tube.vertex_count);
    ASSERT_EQ(part.mesh.element_count(), 1u);
    EXPECT_EQ(part.mesh.element(0).bones.count(), 3u);
    EXPECT_EQ(part.mesh.element(0).bones[2], 2u);
    ASSERT_NE(part.mesh.cpu_positions(), nullptr);
    for (u32 v = 0; v < tube.vertex_count * 3; ++v) {
        f32 want_p = 0;
        std::memcpy(&want_p, tube.vertices.data() + (v / 3) * 32 + (v % 3) * 4, 4);
        EXPECT_NEAR(part.mesh.cpu_positions()[v], want_p, 1e-5f) << v;
    }
    EXPECT_NEAR(mesh->box().max_pt.y, tube.box.max_pt.y, 1e-5f);
    EXPECT_NEAR(mesh->bounding_sphere().r, tube.sphere().r, 1e-5f);

    // The rigid pieces: one sub-mesh whose palette lists the bones in the order the pieces name
    // them; the box's corners about the tip's rest origin, the sphere's points about the base's.
    const viz3::SkeletalMesh* rock = viz3::SkeletalMesh::find("rock");
    ASSERT_NE(rock, nullptr);
    const viz3::SkeletalMesh::Part& pieces = rock->part(0);
    const u32 box = 24, sphere = 9 * 5, cylinder = 2 * 7 + 2 * (1 + 7), taper = 24;
    ASSERT_EQ(pieces.mesh.vertex_count(), box + sphere + cylinder + taper);
    ASSERT_EQ(pieces.mesh.element_count(), 1u);
    ASSERT_EQ(pieces.mesh.element(0).bones.count(), 2u);
    EXPECT_EQ(pieces.mesh.element(0).bones[0], 2u);
    EXPECT_EQ(pieces.mesh.element(0).bones[1], 0u);
    const u32 before_taper = 12u + 2 * 8 * 4 + 2 * 6 + 2 * 6;
    EXPECT_EQ(pieces.mesh.element(0).triangle_count, before_taper + 12u);
    const f32* rp = pieces.mesh.cpu_positions();
    ASSERT_NE(rp, nullptr);
    const Vector3 tip = w.model_rest(2).get_translation();
    for (u32 v = 0; v < box; ++v)
        EXPECT_NEAR((Vector3(rp[3 * v], rp[3 * v + 1], rp[3 * v + 2]) - tip).length(), std::sqrt(1.5f), 1e-4f) << v;
    for (u32 v = box; v < box + sphere; ++v)
        EXPECT_NEAR(Vector3(rp[3 * v], rp[3 * v + 1], rp[3 * v + 2]).length(), 0.5f, 1e-4f) << v;
    // The taper runs back along the base's y (the base bone lies at the origin, unrotated): its
    // root 1 by 0.6 at y 0, its tip a line 0.2 long at y -1.5; every triangle that is not a point
    // faces away from the block's middle, as the box's do.
    viz3::MeshCpuGeometry geo;
    ASSERT_TRUE(pieces.mesh.cpu_geometry(geo));
    const u32 t0 = box + sphere + cylinder;
    f32 low = 0, wide = 0;
    for (u32 v = t0; v < t0 + taper; ++v) {
        low = std::min(low, rp[3 * v + 1]);
        wide = std::max(wide, std::fabs(rp[3 * v]));
    }
    EXPECT_NEAR(low, -1.5f, 1e-5f);
    EXPECT_NEAR(wide, 0.5f, 1e-5f);
    const Vector3 middle(0, -0.75f, 0);
    u32 facing = 0;
    for (u32 tri = before_taper; tri < before_taper + 12; ++tri) {
        Vector3 c[3];
        for (u32 k = 0; k < 3; ++k) {
            const u32 v = geo.index(3 * tri + k);
            ASSERT_GE(v, t0);
            c[k] = Vector3(rp[3 * v], rp[3 * v + 1], rp[3 * v + 2]);
        }
        const Vector3 n = Vector3::cross(c[1] - c[0], c[2] - c[0]);
        if (n.length() < 1e-6f)
            continue; // the tip's side and a corner of each z side, 0 wide
        EXPECT_GT(Vector3::dot(n, (c[0] + c[1] + c[2]) * (1.0f / 3.0f) - middle), 0.0f) << tri;
        ++facing;
    }
    EXPECT_EQ(facing, 8u) << "the tip is a line";
    rc::cache().unload_package("skinpack");
}

TEST_F(PkgSkeletalMesh, broken_sources_fail_the_build_with_their_reason)
{
    struct Case {
        const char* skel;
        const char* skmesh;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"bone a b 0 0 0 0 0 0\nbone b a 0 0 0 0 0 0\n", "", "form a cycle"},
        {"bone a nope 0 0 0 0 0 0\n", "", "no bone named \"nope\""},
        {"bone a - 0 0 0 0 0\n", "", "a bone needs a parent and six numbers"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\ntube 0.2 8 2 1 base elbow\nskin s hide\n",
         "the tube names a bone the skeleton does not have"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\nskin s hide\n", "needs a tube or rigid pieces, and a skin"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\nbox 1 1 1 elbow\nskin s hide\n",
         "the rigid piece names a bone the skeleton does not have"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\nbox 1 0 1 mid\nskin s hide\n",
         "a rigid piece needs its sizes"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\nsphere 1 2 8 mid\nskin s hide\n",
         "a rigid piece needs its sizes"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\ncylinder 1 2 2.5 mid\nskin s hide\n",
         "a rigid piece needs its sizes"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\ntaper 1 1 1 1 0 mid\nskin s hide\n",
         "a rigid piece needs its sizes"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\ntaper 1 1 -1 1 1 mid\nskin s hide\n",
         "a rigid piece needs its sizes"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\ntube 0.2 8 2 1 base\nbox 1 1 1 mid\nskin s hide\n",
         "in a part without a tube"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\nsphere 1 256 256 mid\nsphere 1 256 256 tip\nskin s hide\n",
         "pass 65535 vertices"},
        {kRigSkel, "presets mats.mset\nskeleton rig rig.skel\npart p\ntube 0.2 8 2 1 base\nskin s stone\n",
         "preset \"stone\" (or its material) is not in the list"},
    };
    for (const Case& c : cases) {
        write_bytes(dir / "bad.skel", c.skel);
        std::string list = "MeshSkeleton bad bad.skel\n";
        if (c.skmesh[0] != 0) {
            write_bytes(dir / "bad.skmesh", c.skmesh);
            list = "SkeletalMesh3 bad bad.skmesh\n";
        }
        write_bytes(dir / "bad.list", list);
        EXPECT_EQ(run("build bad.tp2 bad.list"), 1) << c.reason;
        EXPECT_NE(read_bytes(dir / "out.txt").find(c.reason), std::string::npos) << read_bytes(dir / "out.txt");
    }
}

// The game's mount rig: the barrel socket of the rider's weapon lies ahead of the mount at its
// height in the rest pose, so the shots leave from its front.
TEST_F(PkgSkeletalMesh, the_mounts_barrel_lies_ahead_of_it)
{
    const viz3::MeshSkeleton* s = load_game_mount();
    ASSERT_NE(s, nullptr);
    const i32 k = s->socket_index("shot", 0);
    ASSERT_GE(k, 0);
    const Vector3 p = rest_position(s, s->socket_bone(u32(k)), s->socket_xform(u32(k)));
    EXPECT_GT(p.z, 0.5f);
    EXPECT_LT(std::fabs(p.y), 1.0f);
    EXPECT_LT(std::fabs(p.x), 0.5f);
}

// The mount's body in the rest pose runs the way it flies (+z): the tail behind the wings' roots,
// the neck and then the head ahead of it, the head ahead of the wings, all on the centre line.
TEST_F(PkgSkeletalMesh, the_mounts_head_lies_ahead_of_its_tail)
{
    const viz3::MeshSkeleton* s = load_game_mount();
    ASSERT_NE(s, nullptr);
    const i32 tail = s->bone_index("tail"), neck = s->bone_index("neck"), head = s->bone_index("head");
    const i32 wing = s->bone_index("wing_l");
    ASSERT_GE(tail, 0);
    ASSERT_GE(neck, 0);
    ASSERT_GE(head, 0);
    ASSERT_GE(wing, 0);
    const Vector3 t = rest_position(s, tail), n = rest_position(s, neck), h = rest_position(s, head);
    EXPECT_LT(t.z, rest_position(s, wing).z);
    EXPECT_GT(n.z, t.z + 1.0f);
    EXPECT_GT(h.z, n.z);
    EXPECT_GT(h.z, rest_position(s, wing).z + 0.5f);
    for (const Vector3& p : {t, n, h}) {
        EXPECT_LT(std::fabs(p.x), 1e-4f);
        EXPECT_LT(std::fabs(p.y), 1e-4f);
    }
}

} // namespace
} // namespace tarnel::test
