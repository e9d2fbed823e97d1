// The package builder's static route end to end: a ".mesh" text (a generated box, or listed
// triangles) and a ".scene" text become "StaticMesh3" and "StaticScene3" records beside the
// material set their presets come from; the real loaders read them back on the null device.
#include "Core/rc/rc_Cache.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tarnel::test {
namespace {

// Builds static meshes and scenes from small text sources with the real builder, then loads the
// packages and checks counts, bounds, placements and which way the triangles face. The fixture
// writes one material and one preset that the mesh sources refer to through mats.mset, so a test
// adds just its own shapes and pack list. Facing is judged from the loaded CPU geometry, which is
// why the sources measured that way say "cpu on". A last test feeds in broken sources and looks
// for the reason in the builder's output.
const char kStaticVs[] =
    "vertex_in { float3 pos : POSITION; float3 n : NORMAL; };\n"
    "vertex_out { float4 pos : SV_POSITION; };\n"
    "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos + i.n * 0.0, 1.0); return o; }\n";
const char kStaticFs[] = "[shared] property float4 Tint = float4(1, 1, 1, 1);\n"
                         "fragment_in { float4 pos : SV_POSITION; };\n"
                         "fragment_out { float4 color : SV_TARGET; };\n"
                         "fragment_out main(fragment_in i) { fragment_out o; o.color = Tint; return o; }\n";
// The shader names must match the files SetUp writes, and the uid is the name that the preset and
// the ShaderSet lines of the pack lists use.
const char kStaticMaterial[] =
    "v3_Material\n{\n  uid:s = \"static_mat\"\n"
    "  pass\n  {\n    uid:s = \"gbuffer\"\n    vprog_src:s = \"s.vs\"\n    fprog_src:s = \"s.fs\"\n  }\n}\n";
// "Tint" must be the name of the property declared in kStaticFs, and "stone" is what the element
// lines ask for.
const char kStaticPreset[] = "v3_MaterialPreset\n{\n  uid:s = \"stone\"\n  material_uid:s = \"static_mat\"\n"
                             "  property\n  {\n    uid:s = \"Tint\"\n    value:s = \"#808080\"\n  }\n}\n";

// How many of a loaded mesh's triangles (of some area) face away from a point inside it, and how
// many toward it; indices is the mesh's index count.
struct Facing {
    // Slivers are counted in neither field, so outward + inward may be less than indices / 3.
    int outward = 0;
    int inward = 0;
    u32 indices = 0;
};

// Takes each triangle's normal from its winding and compares it with the direction from the inside
// point to the triangle's centre. The answer holds for convex shapes with the point strictly
// inside. A missing mesh, or one without CPU geometry, records a test failure and returns zeros,
// so callers should also check that some count is above 0.
Facing facing_from(const char* name, const Vector3& inside)
{
    Facing f;
    viz3::MeshCpuGeometry g;
    viz3::StaticMesh* mesh = viz3::StaticMesh::find(name);
    EXPECT_TRUE(mesh != nullptr && mesh->mesh().cpu_geometry(g)) << name;
    if (mesh == nullptr || g.positions == nullptr)
        return f;
    f.indices = g.index_count;
    for (u32 t = 0; t + 2 < g.index_count; t += 3) {
        Vector3 p[3];
        for (u32 k = 0; k < 3; ++k) {
            // Positions are packed three floats to a vertex: index 5 starts at float 15.
            const f32* v = g.positions + 3 * g.index(t + k);
            p[k] = Vector3(v[0], v[1], v[2]);
        }
        const Vector3 n = Vector3::cross(p[1] - p[0], p[2] - p[0]);
        // The cross product's length is twice the area, so this skips triangles without a usable
        // normal. For (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1); seen from (0,0,-1) the
        // centre lies at (1/3, 1/3, 1), the dot product is 1 and the triangle counts as outward.
        if (n.length() > 1e-4f)
            ++(Vector3::dot(n, (p[0] + p[1] + p[2]) * (1.0f / 3.0f) - inside) > 0.0f ? f.outward : f.inward);
    }
    return f;
}

class PkgStaticMesh : public PkgMaterialTest {
protected:
    void SetUp() override
    {
        PkgMaterialTest::SetUp();
        viz3::StaticMesh::register_class();
        viz3::StaticScene::register_class();
        write_bytes(dir / "s.vs", kStaticVs);
        write_bytes(dir / "s.fs", kStaticFs);
        write_bytes(dir / "mat.tc", kStaticMaterial);
        write_bytes(dir / "stone.tc", kStaticPreset);
        write_bytes(dir / "mats.mset", "register on\nmat.tc\nstone.tc\n");
    }
    void TearDown() override
    {
        // Runs in reverse of SetUp, before the base removes the material set and shader set
        // classes. Packages are not unloaded here; each test that loads one does so at its end.
        viz3::StaticScene::unregister_class();
        viz3::StaticMesh::unregister_class();
        PkgMaterialTest::TearDown();
    }
};

TEST_F(PkgStaticMesh, meshes_and_scenes_come_back_with_their_bounds_and_placements)
{
    // The box sizes are full extents: x ±1, y ±2, z ±3, hence the radius of sqrt(1 + 4 + 9) below.
    // Of its 12 triangles the first element takes 4, and the second, having no count, takes the
    // remaining 8 from index 4 * 3 = 12.
    write_bytes(dir / "crate.mesh", "presets mats.mset\nbox 2 4 6\nelement stone 4\nelement stone\ncpu on\n");
    write_bytes(dir / "tri.mesh",
                "presets mats.mset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\ntriangle 0 1 2\nelement stone\n");
    // No mesh called "nothing" is in the pack list. The build must still succeed and the placement
    // must keep its name.
    write_bytes(dir / "yard.scene", "user_value 0.5\nmesh crate position 10 0 0 rotation 0 0 90 scale 1 1 2\n"
                                    "mesh tri\nmesh nothing position 0 -100 0\n");
    write_bytes(dir / "pack.list",
                "ShaderSet static_mat mats.mset:static_mat\nMaterialSet3 mats mats.mset\n"
                "StaticMesh3 crate crate.mesh\nStaticMesh3 tri tri.mesh\nStaticScene3 yard yard.scene\n");
    ASSERT_EQ(run("build staticpack.tp2 pack.list"), 0) << read_bytes(dir / "out.txt");
    rc::cache().add_search_root(dir.path.c_str());
    ASSERT_TRUE(rc::cache().load_package("staticpack"));

    viz3::StaticMesh* crate = viz3::StaticMesh::find("crate");
    ASSERT_NE(crate, nullptr);
    // Four corners for each of the six faces; corners are not shared between faces.
    EXPECT_EQ(crate->mesh().vertex_count(), 24u);
    ASSERT_EQ(crate->mesh().element_count(), 2u);
    EXPECT_EQ(crate->mesh().element(0).triangle_count, 4u);
    EXPECT_EQ(crate->mesh().element(1).triangle_count, 8u);
    EXPECT_EQ(crate->mesh().element(1).first_index, 12u);
    EXPECT_NE(crate->mesh().cpu_positions(), nullptr);
    EXPECT_EQ(crate->preset_count(), 2u);
    EXPECT_STREQ(crate->preset(1).name().c_str(), "stone");
    EXPECT_EQ(crate->box().min_pt.y, -2.0f);
    EXPECT_EQ(crate->box().max_pt.z, 3.0f);
    EXPECT_FLOAT_EQ(crate->sphere().r, std::sqrt(14.0f));
    viz3::StaticMesh* tri = viz3::StaticMesh::find("tri");
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->mesh().vertex_count(), 3u);
    // Without "cpu on" in its source a mesh keeps no positions for the CPU.
    EXPECT_EQ(tri->mesh().cpu_positions(), nullptr);

    viz3::StaticScene* yard = viz3::StaticScene::find("yard");
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(yard->placed_count(), 3u);
    EXPECT_EQ(yard->scene_user_value(), 0.5f);
    // Elements run row by row, so m[row * 4 + column]: m[4] is how much of x goes to y, and m[10]
    // is the z scale.
    const Matrix4& m = yard->placed_meshes()[0].transform;
    EXPECT_FLOAT_EQ(m.m[3], 10.0f);    // translation in the last column
    EXPECT_NEAR(m.m[4], 1.0f, 1e-6f);  // x goes to y under 90 degrees about z
    EXPECT_NEAR(m.m[10], 2.0f, 1e-6f); // z scaled by 2
    EXPECT_STREQ(yard->mesh_name(yard->placed_meshes()[2].name_index), "nothing");

    viz3::StaticSceneObject obj;
    ASSERT_TRUE(obj.load("yard"));
    // Every placement gets a node, even the one whose mesh is not found, but that one stays out of
    // the scene. The crate's two packets match its two elements.
    ASSERT_EQ(obj.node_count(), 3u);
    EXPECT_EQ(obj.node(0)->packets().count(), 2u);
    EXPECT_FALSE(obj.scene()->contains(obj.node(2)));
    // The crate turned: x from -2 to 2 about 10 (its y extent), y from -1 to 1, z from -6 to 6.
    EXPECT_NEAR(obj.box().min_pt.x, 0.0f, 1e-5f); // the triangle at the origin
    EXPECT_NEAR(obj.box().max_pt.x, 12.0f, 1e-5f);
    EXPECT_NEAR(obj.box().min_pt.z, -6.0f, 1e-5f);
    // The unresolved placement at y -100 must not stretch the box; the lowest point is the turned
    // crate's, from its x extent of ±1.
    EXPECT_NEAR(obj.box().min_pt.y, -1.0f, 1e-5f);
    // The object is emptied before the package that holds its meshes is unloaded.
    obj.clear();
    rc::cache().unload_package("staticpack");
}

TEST_F(PkgStaticMesh, an_inward_sphere_turns_every_triangle_toward_its_centre)
{
    // The two sources differ only in the word "inward", so the plain sphere serves as the measure
    // for the other.
    write_bytes(dir / "out.mesh", "presets mats.mset\nsphere 2 8 4\nelement stone\ncpu on\n");
    write_bytes(dir / "in.mesh", "presets mats.mset\nsphere 2 8 4 inward\nelement stone\ncpu on\n");
    write_bytes(dir / "pack.list", "ShaderSet static_mat mats.mset:static_mat\nMaterialSet3 mats mats.mset\n"
                                   "StaticMesh3 out out.mesh\nStaticMesh3 in in.mesh\n");
    ASSERT_EQ(run("build spherepack.tp2 pack.list"), 0) << read_bytes(dir / "out.txt");
    rc::cache().add_search_root(dir.path.c_str());
    ASSERT_TRUE(rc::cache().load_package("spherepack"));
    const Facing out = facing_from("out", Vector3(0, 0, 0)), in = facing_from("in", Vector3(0, 0, 0));
    // This rules out the zeros facing_from returns on failure, with which the three checks after
    // it would all hold. Equal counts then mean that every triangle was turned and none was lost.
    EXPECT_GT(out.outward, 0);
    EXPECT_EQ(out.inward, 0);
    EXPECT_EQ(in.outward, 0);
    EXPECT_EQ(in.inward, out.outward);
    EXPECT_FLOAT_EQ(viz3::StaticMesh::find("in")->sphere().r, 2.0f);
    rc::cache().unload_package("spherepack");
}

// A cone stands on its base's centre and reaches its length along its direction (which need not
// be of unit length); every side and base triangle faces away from a point inside it.
TEST_F(PkgStaticMesh, a_cone_reaches_along_its_direction_and_faces_out)
{
    // The numbers are radius, length, segments, base centre and direction. The direction (0, 0, 4)
    // is 4 long, yet the tip must lie at z 3 + 2 = 5, because only the length sets the reach.
    write_bytes(dir / "spike.mesh", "presets mats.mset\ncone 0.5 2 6 1 2 3 0 0 4\nelement stone\ncpu on\n");
    write_bytes(dir / "tilted.mesh", "presets mats.mset\ncone 0.25 1 8 0 0 0 1 1 0\nelement stone\ncpu on\n");
    write_bytes(dir / "pack.list", "ShaderSet static_mat mats.mset:static_mat\nMaterialSet3 mats mats.mset\n"
                                   "StaticMesh3 spike spike.mesh\nStaticMesh3 tilted tilted.mesh\n");
    ASSERT_EQ(run("build conepack.tp2 pack.list"), 0) << read_bytes(dir / "out.txt");
    rc::cache().add_search_root(dir.path.c_str());
    ASSERT_TRUE(rc::cache().load_package("conepack"));
    viz3::StaticMesh* spike = viz3::StaticMesh::find("spike");
    ASSERT_NE(spike, nullptr);
    // Six side triangles of three vertices, the base's centre and its closed ring of seven.
    EXPECT_EQ(spike->mesh().vertex_count(), 6u * 3u + 1u + 7u);
    EXPECT_NEAR(spike->box().min_pt.z, 3.0f, 1e-5f);
    EXPECT_NEAR(spike->box().max_pt.z, 5.0f, 1e-5f);
    EXPECT_NEAR(spike->box().max_pt.x, 1.5f, 1e-5f);
    EXPECT_NEAR(spike->box().min_pt.y, 2.0f - 0.25f * std::sqrt(3.0f), 1e-5f); // the ring at 240 and 300 degrees
    // The inside points lie on the axes between base and tip: 0.5 along the spike's length of 2,
    // and about 0.28 along the tilted cone's 1. A cone has one side and one base triangle per
    // segment, so 6 segments give 12 and 8 give 16.
    struct Cone {
        const char* name;
        Vector3 inside;
        u32 triangles;
    } cones[] = {{"spike", Vector3(1, 2, 3.5f), 12}, {"tilted", Vector3(0.2f, 0.2f, 0), 16}};
    for (const Cone& c : cones) {
        const Facing f = facing_from(c.name, c.inside);
        EXPECT_EQ(f.indices, 3 * c.triangles) << c.name;
        // Requiring the full count also shows that no triangle is too thin to be measured.
        EXPECT_EQ(f.outward, int(c.triangles)) << c.name;
        EXPECT_EQ(f.inward, 0) << c.name;
    }
    // The tilted spike's tip lies 1 along (1, 1, 0).
    EXPECT_NEAR(viz3::StaticMesh::find("tilted")->box().max_pt.x, std::sqrt(0.5f), 1e-5f);
    rc::cache().unload_package("conepack");
}

TEST_F(PkgStaticMesh, bad_sources_fail_the_build)
{
    struct Case {
        const char* file;
        const char* text;
        const char* says;
    };
    // Several cases sit just past a limit: 13 triangles asked of a box that has 12, a cone of 2
    // segments where 3 is the least, and a cone with eight numbers instead of nine. In d.mesh the
    // bad vertex index must be the reason given, although the element line is absent too.
    const Case cases[] = {
        {"a.mesh", "box 1 1 1\nelement stone\n", "no \"presets\" line"},
        {"b.mesh", "presets mats.mset\nbox 1 1 1\n", "at least one element"},
        {"c.mesh", "presets mats.mset\nbox 1 1 1\nelement marble\n", "preset \"marble\""},
        {"d.mesh", "presets mats.mset\nvertex 0 0 0\ntriangle 0 1 2\n", "a vertex not listed"},
        {"e.mesh", "presets mats.mset\nbox 1 1 1\nelement stone 13\n", "more triangles than"},
        {"f.mesh", "presets mats.mset\nsphere 1 2 2\nelement stone\n", "not a mesh item"},
        {"f2.mesh", "presets mats.mset\nsphere 1 8 4 outward\nelement stone\n", "not a mesh item"},
        {"f3.mesh", "presets mats.mset\ncone 0.2 1 8 0 0 0 0 0 0\nelement stone\n", "direction has no length"},
        {"f4.mesh", "presets mats.mset\ncone 0 1 8 0 0 0 0 1 0\nelement stone\n", "a radius and a length above 0"},
        {"f5.mesh", "presets mats.mset\ncone 0.2 1 2 0 0 0 0 1 0\nelement stone\n", "3 to 256 segments"},
        {"f6.mesh", "presets mats.mset\ncone 0.2 1 8 0 0 0 0 1\nelement stone\n", "not a mesh item"},
        {"g.scene", "mesh a position 1 2\n", "three numbers each"},
        {"h.scene", "place a\n", "not a scene item"},
    };
    for (const Case& c : cases) {
        write_bytes(dir / c.file, c.text);
        // The suffix picks the class, and any name without ".mesh" is built as a scene.
        const std::string cls = std::string(c.file).find(".mesh") != std::string::npos ? "StaticMesh3" : "StaticScene3";
        write_bytes(dir / "bad.list", cls + " x " + c.file + "\n");
        EXPECT_EQ(run("build bad.tp2 bad.list"), 1) << c.file;
        // Each run overwrites out.txt, so the text found here comes from this case and not an
        // earlier one.
        EXPECT_NE(read_bytes(dir / "out.txt").find(c.says), std::string::npos)
            << c.file << ": " << read_bytes(dir / "out.txt");
    }
}

} // namespace
} // namespace tarnel::test
