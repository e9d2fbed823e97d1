// GPU meshes on the null device: geometry records made by the writer read back, the buffers and
// CPU copies they ask for, refused buffers, and the records the reader refuses.
#include "Driver/RHI-Common/RhiTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Engine/Visualization30/v3_Mesh.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using viz3::Mesh;

// A quad of four vertices {position float x3, blend index uint8 x4} (or positions only) as two
// triangles, indexed by 16- or 32-bit indices or not at all, in two elements.
struct MeshFixture {
    // With blend indices a vertex takes 12 + 4 = 16 bytes, without them 12. layout() and record()
    // both go by this flag and must agree on it.
    bool blend = true;
    u32 index_size = 2; // 0: no index data
    u32 flags = Mesh::keepCpuCopies;
    std::vector<u8> vertices;
    std::vector<u8> indices;
    // Left empty, record() fills in the two default elements; a test that wants others sets them
    // before the call.
    std::vector<Mesh::Element> elements;

    rhi::VertexLayout layout() const
    {
        rhi::VertexLayout l;
        l.add_stream(rhi::VertexLayout::VertexData);
        l.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
        if (blend)
            l.add_element(rhi::VertexLayout::BlendIndex, 0, rhi::VertexLayout::Uint8, 4);
        return l;
    }
    std::string record()
    {
        vertices.clear();
        const f32 pos[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (u32 v = 0; v < 4; ++v) {
            const u8* p = reinterpret_cast<const u8*>(pos[v]);
            vertices.insert(vertices.end(), p, p + 12);
            // Each blend index has its own value, v * 4 + b, so a wrong stride or offset shows up:
            // byte 3 of vertex 2 is 11.
            if (blend)
                for (u8 b = 0; b < 4; ++b)
                    vertices.push_back(u8(v * 4 + b));
        }
        indices.clear();
        const u32 tris[6] = {0, 1, 2, 2, 1, 3};
        // Writes each index low byte first in index_size bytes: 3 becomes 03 00 at size 2 and 03
        // 00 00 00 at size 4. At size 0 the inner loop adds nothing and the index data stays
        // empty.
        for (u32 i : tris)
            for (u32 b = 0; b < index_size; ++b)
                indices.push_back(u8(i >> (8 * b)));
        if (elements.empty()) {
            elements.resize(2);
            elements[0].triangle_count = 1;
            elements[0].material_index = 0;
            elements[0].bones.push_back(7);
            // Indexed, the second triangle starts at index 3. Unindexed, four vertices hold just
            // one whole triangle, so the second element starts at vertex 3 and draws no triangles,
            // which still fits the mesh.
            elements[1].first_index = index_size ? 3 : 0;
            elements[1].base_vertex = index_size ? 0 : 3;
            elements[1].triangle_count = index_size ? 1 : 0;
            elements[1].material_index = 1;
            elements[1].bones.push_back(2);
            elements[1].bones.push_back(5);
        }
        viz3::GeometrySource src;
        src.flags = flags;
        src.layout = layout();
        // This value and stored_f32 are markers that must come back unchanged. 0.5 also differs
        // from the 1.0 that clear() puts back.
        src.stored_u32 = 77;
        src.vertex_count = 4;
        src.stored_f32 = 0.5f;
        src.vertex_data = vertices.data();
        src.vertex_data_size = u32(vertices.size());
        src.index_data = index_size ? indices.data() : nullptr;
        src.index_data_size = u32(indices.size());
        // A record without indices still carries an index size of 2; the null pointer and the data
        // size of 0 say that there are none.
        src.index_size = index_size ? index_size : 2;
        src.elements = elements.data();
        src.element_count = u32(elements.size());
        io::MemOutputStream out;
        EXPECT_TRUE(viz3::write_geometry_record(src, &out));
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
};

class MeshTest : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        // buffers() reads these statistics, so they are registered before any test body runs.
        rhi::register_render_stats();
    }
    static bool read(Mesh& mesh, const std::string& bytes)
    {
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return mesh.stream_in(in);
    }
    // Live vertex and index buffers together; 0 after a clear or a refusal means that nothing was
    // leaked.
    static u32 buffers()
    {
        return rhi::render_stat_value(rhi::statVertexBufferCount) + rhi::render_stat_value(rhi::statIndexBufferCount);
    }
};

TEST_F(MeshTest, a_written_record_reads_back_with_its_buffers_and_cpu_copies)
{
    MeshFixture f;
    const std::string bytes = f.record();
    Mesh mesh;
    ASSERT_TRUE(read(mesh, bytes)) << lines().size();
    EXPECT_NE(mesh.vertex_buffer(), rhi::InvalidHandle);
    EXPECT_NE(mesh.index_buffer(), rhi::InvalidHandle);
    // Six indices of 2 bytes.
    EXPECT_EQ(rhi::index_buffer(mesh.index_buffer())->size, 12u);
    // Interning an equal layout gives the same id, so comparing ids compares the layouts.
    EXPECT_EQ(mesh.layout_id(), rhi::VertexLayout::intern(f.layout()));
    EXPECT_EQ(mesh.vertex_count(), 4u);
    // Four vertices of 16 bytes, blend indices included.
    EXPECT_EQ(mesh.vertex_data_size(), 64u);
    EXPECT_EQ(mesh.stored_u32(), 77u);
    EXPECT_EQ(mesh.stored_f32(), 0.5f);
    ASSERT_EQ(mesh.element_count(), 2u);
    EXPECT_EQ(mesh.element(1).first_index, 3u);
    EXPECT_EQ(mesh.element(1).material_index, 1u);
    ASSERT_EQ(mesh.element(1).bones.count(), 2u);
    EXPECT_EQ(mesh.element(1).bones[1], 5u);

    viz3::MeshCpuGeometry g;
    ASSERT_TRUE(mesh.cpu_geometry(g));
    EXPECT_EQ(g.vertex_count, 4u);
    // The CPU positions are packed three floats to a vertex, though the record interleaves them
    // with the blend indices: floats 9 and 10 are x and y of vertex 3, at (1, 1).
    EXPECT_EQ(g.positions[3 * 3 + 0], 1.0f);
    EXPECT_EQ(g.positions[3 * 3 + 1], 1.0f);
    ASSERT_NE(g.blend_indices, nullptr);
    EXPECT_EQ(g.blend_indices[2 * 4 + 3], 11u);
    EXPECT_EQ(g.index_count, 6u);
    EXPECT_EQ(g.index(5), 3u);
    ASSERT_EQ(g.elements.count(), 2u);
    EXPECT_EQ(g.elements[0].bones[0], 7u);

    // Clears the log so that the text gathered below is the dump alone.
    forget();
    mesh.dump(2);
    std::string text;
    for (const LogLine& l : lines())
        text += l.text;
    EXPECT_NE(text.find("  geom = 2 tris, 4 vertices:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  2 element(s) :\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    [1] : 1 tris  2 bones ( 2 5 )\n"), std::string::npos) << text;

    mesh.clear();
    EXPECT_EQ(mesh.vertex_buffer(), rhi::InvalidHandle);
    EXPECT_EQ(mesh.index_buffer(), rhi::InvalidHandle);
    EXPECT_EQ(mesh.element_count(), 0u);
    // An empty mesh has 1.0 here, not 0.
    EXPECT_EQ(mesh.stored_f32(), 1.0f);
    EXPECT_FALSE(mesh.cpu_geometry(g));
    EXPECT_EQ(buffers(), 0u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(MeshTest, the_writer_refuses_what_the_reader_would)
{
    const u8 bytes[16] = {};
    viz3::GeometrySource src;
    io::MemOutputStream out;
    EXPECT_FALSE(viz3::write_geometry_record(src, &out)); // no vertex data
    src.vertex_data = bytes;
    src.vertex_data_size = 16;
    src.index_data = bytes;
    src.index_data_size = 6;
    // 3 divides the 6 bytes evenly, so it is the size itself that is refused, not a remainder.
    src.index_size = 3;
    EXPECT_FALSE(viz3::write_geometry_record(src, &out));
    // The refusals come before the first byte is written, so the same stream can be used for the
    // good record below.
    EXPECT_EQ(out.size(), 0u);
    EXPECT_TRUE(logged('E', "geometry writer"));
    src.index_size = 2;
    EXPECT_TRUE(viz3::write_geometry_record(src, &out));
}

TEST_F(MeshTest, records_without_indices_or_copies_and_layouts_without_blend_indices)
{
    MeshFixture plain;
    plain.index_size = 0;
    Mesh a;
    ASSERT_TRUE(read(a, plain.record()));
    EXPECT_NE(a.vertex_buffer(), rhi::InvalidHandle);
    EXPECT_EQ(a.index_buffer(), rhi::InvalidHandle); // drawn non-indexed
    EXPECT_EQ(a.element(1).base_vertex, 3u);
    viz3::MeshCpuGeometry g;
    ASSERT_TRUE(a.cpu_geometry(g));
    EXPECT_EQ(g.index_count, 0u);
    EXPECT_EQ(g.index_data, nullptr);

    MeshFixture uncopied;
    // Without keepCpuCopies the record still reads, but the copies are null and cpu_geometry()
    // returns false.
    uncopied.flags = 0;
    Mesh b;
    ASSERT_TRUE(read(b, uncopied.record()));
    EXPECT_EQ(b.cpu_positions(), nullptr);
    EXPECT_EQ(b.cpu_blend_indices(), nullptr);
    EXPECT_EQ(b.cpu_index_data(), nullptr);
    EXPECT_FALSE(b.cpu_geometry(g));

    MeshFixture positions;
    positions.blend = false;
    Mesh c;
    ASSERT_TRUE(read(c, positions.record()));
    ASSERT_NE(c.cpu_positions(), nullptr);
    // The x of vertex 1: three floats to a vertex here too.
    EXPECT_EQ(c.cpu_positions()[1 * 3], 1.0f);
    EXPECT_EQ(c.cpu_blend_indices(), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
}

// The CPU indices were counted as data size / 2 and read as 16-bit: a 32-bit mesh gave twice
// the indices, every other one 0.
TEST_F(MeshTest, thirty_two_bit_cpu_indices_are_counted_and_read_by_their_size)
{
    MeshFixture f;
    f.index_size = 4;
    Mesh mesh;
    ASSERT_TRUE(read(mesh, f.record()));
    EXPECT_EQ(mesh.index_size(), 4u);
    viz3::MeshCpuGeometry g;
    ASSERT_TRUE(mesh.cpu_geometry(g));
    EXPECT_EQ(g.index_size, 4u);
    ASSERT_EQ(g.index_count, 6u);
    const u32 expected[6] = {0, 1, 2, 2, 1, 3};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(g.index(i), expected[i]) << i;
    // The second element's triangle, as a breakable mesh takes it.
    const f32* p = g.positions + 3 * g.index(g.elements[1].first_index + 2);
    // first_index 3 plus 2 is index 5, which names vertex 3 at (1, 1). Read as 16-bit, entry 5
    // would be the upper half of index 2, a 0.
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 1.0f);
}

TEST_F(MeshTest, a_refused_buffer_leaves_the_mesh_empty)
{
    // A live vertex buffer keeps the vertex page, so the device is asked only for the index page.
    rhi::BufferDesc keep(64, 0);
    keep.usage = rhi::usageStatic;
    const rhi::Handle kept = rhi::create_vertex_buffer(keep);
    ASSERT_NE(kept, rhi::InvalidHandle);
    MeshFixture f;
    const std::string bytes = f.record();
    Mesh mesh;
    // The failure is used up by the first read: the second one below succeeds with nothing reset.
    device.fail(d3d::NullDevice::Op::CreateBuffer);
    EXPECT_FALSE(read(mesh, bytes));
    EXPECT_EQ(mesh.vertex_buffer(), rhi::InvalidHandle);
    EXPECT_EQ(mesh.index_buffer(), rhi::InvalidHandle);
    EXPECT_EQ(mesh.element_count(), 0u);
    EXPECT_EQ(mesh.cpu_positions(), nullptr);
    // The one left is kept, so the mesh holds on to neither of its own.
    EXPECT_EQ(buffers(), 1u);
    // The same record reads once the device agrees.
    EXPECT_TRUE(read(mesh, bytes));
    rhi::destroy_vertex_buffer(kept);
}

// Every refusal is logged and leaves nothing behind.
TEST_F(MeshTest, records_that_do_not_fit_are_refused_with_a_line)
{
    MeshFixture good;
    const std::string bytes = good.record();
    // Counted back from the end, since the tail has a known size: an element takes 20 bytes plus 4
    // for each bone, here 2 x 20 + 3 x 4 = 52. The size of the index data lies 4 bytes before this
    // offset, the element count 56 bytes before the end.
    const size_t index_size_at = bytes.size() - 52 - 4 - 12 - 4; // elements (2 x 20 + 3 x 4), count, indices, size
    // Patches one field in a copy of the good record. The length stays the same, so nothing but
    // that field is wrong.
    auto with_u32 = [&](size_t at, u32 v) {
        std::string b = bytes;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // Takes the fixture by value, so the caller's stays as it was. The single element set here
    // keeps record() from adding its default two.
    auto element = [](MeshFixture f, u32 base, u32 first, u32 tris, u32 bones) {
        f.elements.assign(1, Mesh::Element{});
        f.elements[0].base_vertex = base;
        f.elements[0].first_index = first;
        f.elements[0].triangle_count = tris;
        for (u32 b = 0; b < bones; ++b)
            f.elements[0].bones.push_back(b);
        return f.record();
    };
    struct Case {
        const char* what;
        std::string record;
        const char* line;
    };
    // An element without bones ends with its bone count, so the last 4 bytes of this record are
    // that count. No bones follow it: the limit of 64 has to be checked before they are read.
    std::string bones65 = element(good, 0, 0, 1, 0);
    const u32 sixty_five = 65;
    std::memcpy(bones65.data() + bones65.size() - 4, &sixty_five, 4);
    // The vertex count is at offset 28, and 5 vertices of 16 bytes would need 80 of the 64 there
    // are. The size of the vertex data, patched in a case below, is 8 bytes further on, past
    // stored_f32.
    std::string many_vertices = with_u32(4 + 4 + 4 + 4 + 8 + 4, 5); // flags, layout (1 stream, 2 elements), u32, count
    // The ranges of the element cases: two triangles from index 3 end at 9 of 6 indices; base
    // vertex 4 is one past the last, 3; and base vertex 2 turns the indices 2, 1, 3 into 4, 3, 5,
    // the first of them already outside. An element count of 0xFFFFFFFF times 20 bytes would wrap
    // in 32 bits, so it has to be refused without such a product.
    std::vector<Case> cases = {
        {"index size 3", with_u32(index_size_at, 3), "index size 3 does not fit 12 bytes"},
        {"index size 8", with_u32(index_size_at, 8), "index size 8 does not fit"},
        {"index data past the end", with_u32(index_size_at - 4, 4000), "bytes of index data are not in the record"},
        {"vertex data past the end", with_u32(4 + 4 + 4 + 4 + 8 + 4 + 4 + 4, 0x7FFFFFFF),
         "2147483647 bytes of vertex data are not in the record"},
        {"more vertices than data", many_vertices, "5 vertices of 16 bytes do not fit 64 bytes"},
        {"element count past the end", with_u32(bytes.size() - 56, 0xFFFFFFFF), "elements do not fit"},
        {"65 bones", bones65, "has 65 bones (at most 64)"},
        {"triangles past the indices", element(good, 0, 3, 2, 0), "is not inside 4 vertices and 6 indices"},
        {"base vertex past the vertices", element(good, 4, 0, 1, 0), "is not inside"},
        {"index past the vertices", element(good, 2, 3, 1, 0), "names vertex 4 of 4"},
    };
    {
        MeshFixture unindexed;
        unindexed.index_size = 0;
        // Without indices the vertices are counted directly: 2 + 3 = 5 of 4.
        cases.push_back({"unindexed triangles past the vertices", element(unindexed, 2, 0, 1, 0), "is not inside"});
    }
    for (const Case& c : cases) {
        forget();
        Mesh mesh;
        EXPECT_FALSE(read(mesh, c.record)) << c.what;
        EXPECT_TRUE(logged('E', c.line)) << c.what;
        EXPECT_EQ(mesh.vertex_buffer(), rhi::InvalidHandle) << c.what;
        EXPECT_EQ(mesh.element_count(), 0u) << c.what;
        // Holds also where the fault lies in the elements, behind good vertex and index data.
        EXPECT_EQ(buffers(), 0u) << c.what;
    }
    // Every cut of a good record.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // The cuts run from the empty record to one byte short of the whole; each must log
        // something, whatever the field it ends in.
        forget();
        Mesh mesh;
        EXPECT_FALSE(read(mesh, bytes.substr(0, n))) << n;
        EXPECT_FALSE(lines().empty()) << n;
        EXPECT_EQ(buffers(), 0u) << n;
    }
    // Bad records are reported by the return value and the log; none of them may trip an assert.
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace
} // namespace tarnel::test
