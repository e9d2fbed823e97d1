// The collision-geometry and clip-mesh records through their writers, hostile records, the dump
// and the cache look-up.
#include "Engine/Physics20/phys_TestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_Resource.h"
#include "fuzz/PhysicsSeeds.h"

#include <functional>
#include <vector>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// A record from raw payload words: u32 values, with `bytes` appended as they stand.
struct RawRecord {
    io::MemOutputStream payload;
    // Each appender returns the record itself, so calls chain in the order the payload's fields
    // are read: a count, then its items, then the next count.
    RawRecord& u32s(std::initializer_list<u32> values)
    {
        for (u32 v : values)
            payload.write_u32(v);
        return *this;
    }
    RawRecord& f32s(std::initializer_list<float> values)
    {
        for (float v : values)
            payload.write_f32(v);
        return *this;
    }
    RawRecord& bytes(std::initializer_list<u8> values)
    {
        for (u8 v : values)
            payload.write_u8(v);
        return *this;
    }
    // Puts the class name and version in front of the payload, so a test can spoil the payload
    // while the header stays right. The bytes are copied out because the stream dies on return.
    std::vector<u8> record(const char* class_name, u8 version) const
    {
        io::MemOutputStream out;
        phys::write_record(&out, class_name, version, payload.data(), payload.size());
        return std::vector<u8>(out.data(), out.data() + out.size());
    }
};

// The stream is gone when this returns, and often the byte vector soon after, so what a test then
// reads must be what the resource kept for itself.
template <class R>
bool load_bytes(R& resource, const std::vector<u8>& bytes)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    return resource.load(&in);
}

// R cannot be deduced and is named by the caller. Passing a version other than R::DataVersion
// gives a well-formed record with the wrong number in its header. The check inside is EXPECT_TRUE
// because gtest's ASSERT macros cannot be used in a function that returns a value.
template <class R, class S>
std::vector<u8> written(const S& source, u8 version = R::DataVersion)
{
    io::MemOutputStream out;
    EXPECT_TRUE(R::write_record(&out, source, version));
    return std::vector<u8>(out.data(), out.data() + out.size());
}

using fuzz::SquareGeometry;
using fuzz::TaggedClip;

using Resources = PhysFixture;

TEST_F(Resources, geometry_reads_what_its_writer_wrote)
{
    SquareGeometry square;
    phys::CollisionGeometry g("square");
    ASSERT_TRUE(load_bytes(g, written<phys::CollisionGeometry>(square.source())));
    EXPECT_EQ(g.point_count(), 4u);
    EXPECT_EQ(g.face_count(), 2u);
    // Points are flat floats, three to a point, so index 8 is the z of point 2. Likewise
    // faces()[5] below is the last corner of face 1.
    EXPECT_FLOAT_EQ(g.points()[8], 1.0f);
    EXPECT_EQ(g.faces()[5], 3u);
    EXPECT_EQ(g.face_attributes()[1], 7u);
    EXPECT_EQ(g.block_size(), 0u);
    EXPECT_EQ(g.block(), nullptr);

    // A trailing block is kept, 64-byte aligned.
    phys::CollisionGeometrySource with_block = square.source();
    const char text[] = "extra";
    with_block.block = text;
    // Five leaves out the terminator of the six-byte array, so the block is compared as raw bytes
    // and not as a string.
    with_block.block_size = 5;
    // Loads into the same object again, so the second record has to replace what the first one
    // left.
    ASSERT_TRUE(load_bytes(g, written<phys::CollisionGeometry>(with_block)));
    ASSERT_EQ(g.block_size(), 5u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g.block()) % 64, 0u);
    EXPECT_EQ(std::memcmp(g.block(), "extra", 5), 0);
}

TEST_F(Resources, both_classes_refuse_another_version)
{
    SquareGeometry square;
    phys::CollisionGeometry g("square");
    // Version 2 is below the 3 that geometry needs and above the 1 that the clip mesh needs, so
    // between them the two halves show that both older and newer records are refused.
    EXPECT_FALSE(load_bytes(g, written<phys::CollisionGeometry>(square.source(), 2)));
    EXPECT_TRUE(logged('E', "version mismatch in \"square\": need 3, got 2; package must be rebuilt"));
    TaggedClip clip;
    phys::ClipMesh m("clip");
    EXPECT_FALSE(load_bytes(m, written<phys::ClipMesh>(clip.source(), 2)));
    EXPECT_TRUE(logged('E', "version mismatch in \"clip\": need 1, got 2; package must be rebuilt"));
}

TEST_F(Resources, geometry_refuses_hostile_counts)
{
    struct Case {
        // Both the text expected in the error log and the label printed when a case fails.
        const char* what;
        std::function<void(RawRecord&)> body;
    };
    const Case cases[] = {
        // 12 * P wraps to 8 in 32 bits.
        {"claims",
         [](RawRecord& r) {
             // The two zero words after the count are exactly those 8 bytes, so a size check done
             // in 32 bits would let this record through.
             r.u32s({0x15555556u, 0, 0});
         }},
        {"claims",
         [](RawRecord& r) {
             // At 4 bytes an index, this count wraps to 4 in 32 bits. It is no multiple of three
             // either, so the expected text also shows that the size is checked before the
             // triangles.
             r.u32s({1}).f32s({0, 0, 0}).u32s({0x40000001u});
         }},
        {"whole triangles",
         [](RawRecord& r) {
             r.u32s({1}).f32s({0, 0, 0}).u32s({2, 0, 0, 0, 0});
         }},
        {"whole triangles",
         [](RawRecord& r) {
             // Three indices make one triangle, but the count after them says 2 and two attribute
             // bytes follow. The bytes are all there; only the counts disagree.
             r.u32s({1}).f32s({0, 0, 0}).u32s({3, 0, 0, 0, 2}).bytes({0, 0}).u32s({0});
         }},
        {"names point 1 of 1",
         [](RawRecord& r) {
             r.u32s({1}).f32s({0, 0, 0}).u32s({3, 0, 1, 0, 1}).bytes({0}).u32s({0});
         }},
        {"block of 9 bytes",
         [](RawRecord& r) {
             // The block size says 9 while a single word, 4 bytes, is left.
             r.u32s({1}).f32s({0, 0, 0}).u32s({3, 0, 0, 0, 1}).bytes({0}).u32s({9, 1});
         }},
        {"before its block size",
         [](RawRecord& r) {
             // Ends after the attribute byte. The block size must be present even when there is no
             // block, where it is written as 0.
             r.u32s({1}).f32s({0, 0, 0}).u32s({3, 0, 0, 0, 1}).bytes({0});
         }},
    };
    for (const Case& c : cases) {
        // Without this, a line logged by an earlier case could satisfy a later one, as two cases
        // expect the same text.
        RecordingOutput::clear();
        RawRecord r;
        c.body(r);
        phys::CollisionGeometry g("bad");
        EXPECT_FALSE(load_bytes(g, r.record(phys::CollisionGeometry::ClassName, 3))) << c.what;
        EXPECT_TRUE(logged('E', c.what)) << c.what;
        // A refused load must leave nothing behind, even when the points themselves were well
        // formed.
        EXPECT_EQ(g.point_count(), 0u);
    }
}

TEST_F(Resources, clip_mesh_reads_its_writer_scaled_and_answers_its_tags)
{
    phys::world_scale = 2.0f;
    TaggedClip clip;
    phys::ClipMesh m("clip");
    ASSERT_TRUE(load_bytes(m, written<phys::ClipMesh>(clip.source())));
    const phys::ClipMeshData& d = m.data();
    EXPECT_EQ(d.point_count(), 3u);
    EXPECT_EQ(d.triangle_count(), 1u);
    EXPECT_FLOAT_EQ(d.points()[0], 2.0f);
    EXPECT_FLOAT_EQ(d.points()[2], 6.0f);
    EXPECT_FLOAT_EQ(d.value(), 0.25f);
    EXPECT_EQ(d.triangle_materials()[0], 1u);
    EXPECT_STREQ(d.tag_name(1), "level");
    // The mask is three bits wide, starting at bit 4, hence the range 0..7 in the dump. A value
    // comes back shifted down: 0x50 under this mask reads as 5.
    EXPECT_EQ(d.tag_mask(1), 0x70u);
    EXPECT_STREQ(d.material_name(1), "rock");
    EXPECT_EQ(d.tag_value(0, 1), 5u);
    EXPECT_EQ(d.tag_value(0, 0), 1u);
    EXPECT_EQ(d.tag_value(1, 0), 0u);
    // There is no material 2. The answer is the same 0 as for rock's unset "wet" above, so a
    // caller cannot tell the two apart by the value.
    EXPECT_EQ(d.tag_value(2, 0), 0u);
    EXPECT_EQ(d.tag_mask(2), 0u);
    EXPECT_EQ(d.tag_name(2), nullptr);
    EXPECT_EQ(d.material_name(2), nullptr);

    RecordingOutput::clear();
    m.dump(0);
    std::string text;
    for (const LogLine& l : RecordingOutput::lines())
        text += l.text;
    // The 49 bytes are 3 points of 12, 3 indices of 4 and 1 material byte: 36 + 12 + 1. Names and
    // tags are not counted.
    EXPECT_EQ(text, "clip\n"
                    "  geometry (49 bytes) :\n"
                    "    vertex count = 3\n"
                    "    tri.count    = 1\n"
                    "      tags:\n"
                    "        \"wet\"  - yes/no\n"
                    "        \"level\"  - 0..7\n"
                    "      materials:\n"
                    "        [0] \"mud\"  tags:\n"
                    "          wet          = yes\n"
                    "          level        = 5\n"
                    "        [1] \"rock\"  tags:\n"
                    "          wet          = no\n"
                    "          level        = 0\n");
}

TEST_F(Resources, clip_mesh_refuses_hostile_records)
{
    // The head of every case: a name table "a", no tags and no materials unless the case says.
    const auto names = [](RawRecord& r) { r.u32s({4, 1}).bytes({'a', 0, 0, 0}); };
    struct Case {
        const char* what;
        std::function<void(RawRecord&)> body;
    };
    const Case cases[] = {
        {"tags run past",
         [&](RawRecord& r) {
             names(r);
             r.u32s({0x10000000u});
         }},
        {"tag [0] names entry 1 of 1",
         [&](RawRecord& r) {
             names(r);
             r.u32s({1, 1, 0, 0, 1, 0});
         }},
        {"materials run past",
         [&](RawRecord& r) {
             names(r);
             // A material is two words, so 0x20000000 of them take 2^32 bytes, which is 0 in 32
             // bits.
             r.u32s({0, 0x20000000u});
         }},
        {"material [0] names entry 7",
         [&](RawRecord& r) {
             names(r);
             r.u32s({0, 1, 7, 0});
         }},
        {"claims",
         [&](RawRecord& r) {
             names(r);
             r.u32s({0, 0}).f32s({0}).u32s({0x15555556u});
         }},
        {"claims",
         [&](RawRecord& r) {
             names(r);
             r.u32s({0, 0}).f32s({0}).u32s({0, 0x15555556u});
         }},
        {"index 1 names point 3 of 1",
         [&](RawRecord& r) {
             names(r);
             // The 1 in the message is the position in the index list and the 3 is the value found
             // there.
             r.u32s({0, 1, 0, 0}).f32s({0}).u32s({1}).f32s({0, 0, 0}).u32s({1, 0, 3, 0}).bytes({0});
         }},
        {"triangle 0 has material 1 of 1",
         [&](RawRecord& r) {
             names(r);
             r.u32s({0, 1, 0, 0}).f32s({0}).u32s({1}).f32s({0, 0, 0}).u32s({1, 0, 0, 0}).bytes({1});
         }},
        {"materials of 1 triangles",
         [&](RawRecord& r) {
             names(r);
             // The same record as the case above without its last byte, so the triangle has no
             // material to read.
             r.u32s({0, 1, 0, 0}).f32s({0}).u32s({1}).f32s({0, 0, 0}).u32s({1, 0, 0, 0});
         }},
        {"bad name table",
         [](RawRecord& r) {
             r.u32s({4, 2}).bytes({'a', 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        RecordingOutput::clear();
        RawRecord r;
        c.body(r);
        phys::ClipMesh m("bad");
        EXPECT_FALSE(load_bytes(m, r.record(phys::ClipMesh::ClassName, 1))) << c.what;
        EXPECT_TRUE(logged('E', c.what)) << c.what;
        // The sum is zero only if neither tags nor points were kept.
        EXPECT_EQ(m.data().tag_count() + m.data().point_count(), 0u);
    }
}

TEST_F(Resources, the_world_registers_both_classes_and_geometry_is_found_by_name)
{
    // The world has to run before the package is loaded, since it registers the classes the
    // records belong to.
    start();
    SquareGeometry square;
    TaggedClip clip;
    io::MemOutputStream geometry, mesh;
    // Only the payload is written here, because add_record is given the class, name and version
    // itself.
    ASSERT_TRUE(phys::CollisionGeometry::write_payload(&geometry, square.source()));
    ASSERT_TRUE(phys::ClipMesh::write_payload(&mesh, clip.source()));
    rc::PackageWriter w;
    ASSERT_TRUE(w.add_record(phys::CollisionGeometry::ClassName, "square", 3, geometry.data(), geometry.size(), 4));
    ASSERT_TRUE(w.add_record(phys::ClipMesh::ClassName, "clip", 1, mesh.data(), mesh.size(), 4));
    io::MemOutputStream pkg;
    ASSERT_TRUE(w.write(&pkg));
    io::MemInputStream in(pkg.data(), pkg.size());
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "PhysTest"));
    const Handle h = phys::CollisionGeometry::find("square");
    phys::CollisionGeometry* g = phys::CollisionGeometry::resolve(h);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->face_count(), 2u);
    EXPECT_EQ(phys::CollisionGeometry::find("round"), 0u);
    Array<rc::Resource*> meshes;
    EXPECT_EQ(rc::cache().list_class_resources(ShortName(phys::ClipMesh::ClassName), &meshes), 1u);
    rc::cache().unload_package("PhysTest");
    // The world's stop takes the classes away with their resources.
    phys::world()->stop();
    // The handle may still be asked about after its resource is gone, and answers null. The
    // pointer g must not be used by now.
    EXPECT_EQ(phys::CollisionGeometry::resolve(h), nullptr);
}

} // namespace
