// The package builder's collision-geometry writer end to end: the real pkg executable turns a
// text mesh into a "CollisionGeometry2" record, which the physics world's pool loads.
#include "Core/RecordedLog.h"
#include "Core/io_TestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_World.h"
#include "tools/pkg_TestSupport.h"

#include <cstdlib>

namespace tarnel::test {
namespace {

// Builds a small ramp mesh with pkg, loads the package from memory while the physics world runs,
// and compares points, triangles and materials with values worked out by hand. Afterwards it feeds
// the builder malformed meshes and expects exit code 1 for each.
TEST(PkgCollisionGeometry2, a_text_mesh_becomes_geometry_the_world_loads)
{
    open_recorded_log();
    TempDir dir;
    write_bytes(dir / "ramp.obj", "# a ramp\n"
                                  "v 0 0 0\nv 1 0 0\nv 1 1 1\nv 0 1 1\n"
                                  "vn 0 1 0\n"
                                  "f 1 2 3\n"
                                  "usemtl ice\n"
                                  "f 1/1/1 3/1/1 4/1/1\n"
                                  "usemtl rock\n"
                                  "f -4 -3 -2 -1\n");
    write_bytes(dir / "phys.list", "CollisionGeometry2 ramp ramp.obj\n");
    ASSERT_EQ(run_pkg(dir, "build phys.tp2 phys.list", "pkg-out.txt"), 0) << read_bytes(dir / "pkg-out.txt");

    // The world starts before the load because its pool takes the geometry record, and it stops
    // only after the package is unloaded.
    ASSERT_TRUE(phys::world()->start(nullptr));
    const std::string bytes = read_bytes(dir / "phys.tp2");
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "phys"));
    const phys::CollisionGeometry* g = phys::CollisionGeometry::resolve(phys::CollisionGeometry::find("ramp"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->point_count(), 4u);
    ASSERT_EQ(g->face_count(), 4u);
    // Source indices count from 1 and stored ones from 0. With four vertices, "-4 -3 -2 -1" means
    // 0 1 2 3, and that quad splits into 0 1 2 and 0 2 3, so three face lines give four triangles.
    const u32 faces[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(g->faces()[i], faces[i]) << i;
    // The face ahead of any usemtl shares material 0 with ice; both halves of the rock quad get 1.
    const u8 materials[4] = {0, 0, 1, 1};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(g->face_attributes()[i], materials[i]) << i;
    EXPECT_EQ(g->block_size(), 0u);
    // Three floats per point, so index 8 is the z of the third vertex, "1 1 1".
    EXPECT_FLOAT_EQ(g->points()[8], 1.0f);
    rc::cache().unload_package("phys");
    phys::world()->stop();

    // In turn: a face naming vertices that do not exist, a vertex with two coordinates, points
    // without a face, and a coordinate that is not a number.
    for (const char* bad : {"v 0 0 0\nf 1 2 3\n", "v 0 0\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "v 0 0 nan\n"}) {
        write_bytes(dir / "bad.obj", bad);
        write_bytes(dir / "bad.list", "CollisionGeometry2 bad bad.obj\n");
        EXPECT_EQ(run_pkg(dir, "build bad.tp2 bad.list", "pkg-out.txt"), 1) << bad;
    }
}

} // namespace
} // namespace tarnel::test
