// Vertex layouts: building, sizes and offsets, the package form, the dump and the id registry.
#include "Driver/RHI-Common/rhi_VertexLayout.h"
#include "Core/io/io_MemStream.h"
#include "RhiTestSupport.h"

#include <vector>

using namespace tarnel;
using rhi::VertexLayout;

namespace {

// Builds vertex layouts by calls or from hand-made record bytes and checks the sizes, offsets,
// stream membership, printed dump and ids that come back. position_texcoord() gives the 20-byte,
// one-stream layout that many tests start from or compare with, while put_u32() and put4()
// assemble the bytes that read_record() hands to stream_in(). Printed text and refusals are read
// back from the recorded log and from the assertion recorder, which forget() and asserts.reset()
// clear between steps. The id registry is reached through static calls, so its tests compare ids
// with each other instead of expecting fixed numbers.
class VertexLayoutTest : public test::RhiTest {
protected:
    static VertexLayout position_texcoord()
    {
        // No stream is opened here because the first add_element() does it. The position fills
        // bytes 0 to 11 and the texcoord bytes 12 to 19, which gives the stride of 20.
        VertexLayout l;
        l.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
        l.add_element(VertexLayout::TexCoord, 0, VertexLayout::Float, 2);
        return l;
    }
    static std::vector<std::string> printed()
    {
        // Only lines of level 'p' are kept, so log lines of other levels cannot upset a comparison
        // with the expected dump.
        std::vector<std::string> out;
        for (const test::LogLine& l : lines())
            if (l.level == 'p')
                out.push_back(l.text);
        return out;
    }
    // Reads one record from its bytes.
    static bool read_record(VertexLayout& l, const std::vector<u8>& bytes)
    {
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return l.stream_in(in);
    }
    static void put_u32(std::vector<u8>& b, u32 v)
    {
        // The low byte goes first whatever the host order is: 2 becomes the bytes 2, 0, 0, 0.
        for (u32 i = 0; i < 4; ++i)
            b.push_back(u8(v >> (8 * i)));
    }
    // Serves both kinds of record entry. For a stream the bytes are first element, element count,
    // kind and 0; for an element they are semantic, semantic index, component type and component
    // count.
    static void put4(std::vector<u8>& b, u8 x, u8 y, u8 z, u8 w) { b.insert(b.end(), {x, y, z, w}); }
};

} // namespace

TEST_F(VertexLayoutTest, first_element_opens_a_vertex_stream)
{
    VertexLayout l;
    EXPECT_EQ(l.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3), 1u);
    EXPECT_EQ(l.add_element(VertexLayout::Normal, 0, VertexLayout::Float, 3), 2u);
    ASSERT_EQ(l.stream_count(), 1u);
    EXPECT_EQ(l.stream_kind(0), u32(VertexLayout::VertexData));
    // Two elements of three 4-byte floats make 24 bytes, so the normal starts at 12.
    EXPECT_EQ(l.stream_stride(0), 24u);
    EXPECT_EQ(l.element_offset(1), 12u);
}

TEST_F(VertexLayoutTest, instance_stream_keeps_indices_and_restarts_offsets)
{
    VertexLayout l = position_texcoord();
    ASSERT_TRUE(l.add_stream(VertexLayout::InstanceData));
    // The return value counts within the open stream, so the third element of the layout answers
    // 1. 0 is kept for a refused element.
    EXPECT_EQ(l.add_element(VertexLayout::TexCoord, 1, VertexLayout::Float, 4), 1u);
    EXPECT_EQ(l.add_element(VertexLayout::Color, 0, VertexLayout::Uint8n, 4), 2u);
    ASSERT_EQ(l.element_count(), 4u);
    EXPECT_EQ(l.stream_of_element(2), 1u);
    EXPECT_EQ(l.element_stream(3), 1u);
    // Element indices run on across streams while offsets begin again at 0. The four floats of
    // element 2 put the colour at 16, and its four bytes bring this stride to 20 as well.
    EXPECT_EQ(l.element_offset(2), 0u);
    EXPECT_EQ(l.element_offset(3), 16u);
    EXPECT_EQ(l.stream_stride(0), 20u);
    EXPECT_EQ(l.stream_stride(1), 20u);
    EXPECT_EQ(l.stream_kind(1), u32(VertexLayout::InstanceData));
}

TEST_F(VertexLayoutTest, component_sizes_by_type)
{
    const struct {
        u32 type;
        u32 bytes;
    } cases[] = {{VertexLayout::Float, 4},
                 {VertexLayout::Uint8, 1},
                 {VertexLayout::Int16n, 2},
                 {VertexLayout::Int8n, 1},
                 {VertexLayout::Uint8n, 1},
                 {VertexLayout::Half, 2},
                 {0, 0},
                 {77, 0}};
    // The types 0 and 77 are not known. Their element is still added but has size 0, so the stride
    // stays 0 too.
    for (const auto& c : cases) {
        VertexLayout l;
        l.add_element(VertexLayout::TexCoord, 0, c.type, 3);
        EXPECT_EQ(l.element_size(0), 3 * c.bytes) << c.type;
        EXPECT_EQ(l.stream_stride(0), 3 * c.bytes) << c.type;
    }
    EXPECT_STREQ(rhi::component_type_name(77), "<unknown>");
    EXPECT_STREQ(rhi::component_type_name(VertexLayout::Int16n), "int16n");
}

TEST_F(VertexLayoutTest, third_stream_and_seventeenth_element_are_refused)
{
    VertexLayout l;
    // With both streams opened by hand, the elements added below all land in the second one.
    ASSERT_TRUE(l.add_stream(VertexLayout::VertexData));
    ASSERT_TRUE(l.add_stream(VertexLayout::InstanceData));
    EXPECT_FALSE(l.add_stream(VertexLayout::VertexData));
    EXPECT_TRUE(asserts.saw("_size < MaxSize"));
    // The stream limit and the element limit assert with the same text. Without this reset the
    // check after the seventeenth element would be satisfied by the refused stream.
    asserts.reset();
    for (u32 i = 0; i < VertexLayout::MaxElements; ++i)
        EXPECT_NE(l.add_element(VertexLayout::TexCoord, i, VertexLayout::Float, 1), 0u);
    EXPECT_EQ(l.add_element(VertexLayout::TexCoord, 16, VertexLayout::Float, 1), 0u);
    EXPECT_TRUE(asserts.saw("_size < MaxSize"));
    EXPECT_EQ(l.element_count(), 16u);
    // Sixteen elements of one float make 64 bytes; the refused one must add nothing.
    EXPECT_EQ(l.stream_stride(1), 64u);
}

TEST_F(VertexLayoutTest, equality_compares_elements_and_streams)
{
    VertexLayout a = position_texcoord();
    VertexLayout b = position_texcoord();
    EXPECT_TRUE(a == b);
    VertexLayout c;
    c.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
    // Differs from a in the semantic index alone.
    c.add_element(VertexLayout::TexCoord, 1, VertexLayout::Float, 2);
    EXPECT_FALSE(a == c);
    VertexLayout d;
    d.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
    // The elements are the same as in a and in the same order; only the split into two streams
    // tells d apart.
    d.add_stream(VertexLayout::InstanceData);
    d.add_element(VertexLayout::TexCoord, 0, VertexLayout::Float, 2);
    EXPECT_FALSE(a == d);
    b.clear();
    EXPECT_TRUE(b == VertexLayout());
}

TEST_F(VertexLayoutTest, dump_prints_streams_and_elements)
{
    VertexLayout l = position_texcoord();
    // Type 9 has no name and no size, so the element is printed at offset 20 while the stride
    // remains 20.
    l.add_element(VertexLayout::Normal, 0, 9, 1);
    forget();
    l.dump(2);
    const std::vector<std::string> want = {
        "  stream[0] (vertex)  stride= 20\n",
        "    [0] +00  position0  float x3\n",
        "    [1] +12  texcoord0  float x2\n",
        "    [2] +20  normal0  <unknown> x1\n",
    };
    EXPECT_EQ(printed(), want);
}

TEST_F(VertexLayoutTest, dump_bounds_a_large_indent)
{
    VertexLayout l = position_texcoord();
    forget();
    l.dump(500);
    const std::vector<std::string> out = printed();
    ASSERT_EQ(out.size(), 3u);
    // The indent of 500 is cut to 63 spaces and the text behind it stays whole.
    EXPECT_EQ(out[0], std::string(63, ' ') + "stream[0] (vertex)  stride= 20\n");
}

TEST_F(VertexLayoutTest, equal_layouts_share_an_id)
{
    // The free function and the static member must reach the same registry, which is why the
    // second call gets the first one's id.
    const u32 a = rhi::register_vertex_layout(position_texcoord());
    const u32 b = VertexLayout::register_layout(position_texcoord());
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    VertexLayout other;
    other.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
    other.add_element(VertexLayout::TexCoord, 1, VertexLayout::Float, 2);
    const u32 c = rhi::register_vertex_layout(other);
    EXPECT_GT(c, a);
    ASSERT_NE(rhi::find_vertex_layout(a), nullptr);
    EXPECT_TRUE(*rhi::find_vertex_layout(a) == position_texcoord());
    EXPECT_TRUE(*rhi::find_vertex_layout(c) == other);
    // 0 is not the id of a layout, and an id beyond those given out also finds nothing.
    EXPECT_EQ(rhi::find_vertex_layout(0), nullptr);
    EXPECT_EQ(rhi::find_vertex_layout(c + 1000), nullptr);
}

TEST_F(VertexLayoutTest, registry_grows_past_its_steps)
{
    u32 ids[40];
    for (u32 i = 0; i < 40; ++i) {
        VertexLayout l;
        // The semantic index makes each layout different; equal ones would share an id. It also
        // shows below which layout an id leads to.
        l.add_element(VertexLayout::TexCoord, i, VertexLayout::Float, 4);
        ids[i] = rhi::register_vertex_layout(l);
    }
    // The look-ups wait until all forty are registered, so the early ids are checked after the
    // registry has grown.
    for (u32 i = 0; i < 40; ++i) {
        const VertexLayout* l = rhi::find_vertex_layout(ids[i]);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->element_semantic_index(0), i);
        if (i > 0) {
            // Ids rise by one only while each layout is new to the registry, so no other test
            // should register one of these forty.
            EXPECT_EQ(ids[i], ids[i - 1] + 1);
        }
    }
}

TEST_F(VertexLayoutTest, stream_in_reads_the_package_form)
{
    std::vector<u8> b;
    put_u32(b, 2);
    // Stream 0 covers elements 0 and 1, and stream 1 starts at element 2 with one element.
    // Together they cover the three elements without gap or overlap.
    put4(b, 0, 2, VertexLayout::VertexData, 0);
    put4(b, 2, 1, VertexLayout::InstanceData, 0);
    put_u32(b, 3);
    put4(b, VertexLayout::Position, 0, VertexLayout::Float, 3);
    put4(b, VertexLayout::Color, 0, VertexLayout::Uint8n, 4);
    put4(b, VertexLayout::TexCoord, 2, VertexLayout::Float, 4);
    VertexLayout l;
    ASSERT_TRUE(read_record(l, b));
    VertexLayout want;
    want.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
    want.add_element(VertexLayout::Color, 0, VertexLayout::Uint8n, 4);
    want.add_stream(VertexLayout::InstanceData);
    want.add_element(VertexLayout::TexCoord, 2, VertexLayout::Float, 4);
    EXPECT_TRUE(l == want);
    // The bytes above give no stride, so the reader has to work it out: 12 for the position and 4
    // for the colour.
    EXPECT_EQ(l.stream_stride(0), 16u);

    // Two zero counts are a valid record. l still holds three elements here, so the read must also
    // replace old content.
    std::vector<u8> empty;
    put_u32(empty, 0);
    put_u32(empty, 0);
    EXPECT_TRUE(read_record(l, empty));
    EXPECT_EQ(l.element_count(), 0u);
}

TEST_F(VertexLayoutTest, stream_in_refuses_bad_records)
{
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        // Null means that the case does not look for an assertion, only for the logged error.
        const char* assertion;
    };
    std::vector<Case> cases;
    {
        std::vector<u8> b;
        put_u32(b, 3);
        for (u32 i = 0; i < 3; ++i)
            put4(b, 0, 0, 1, 0);
        put_u32(b, 0);
        cases.push_back({"three streams", b, "count <= MaxSize"});
    }
    {
        std::vector<u8> b;
        put_u32(b, 1);
        // The one stream covers all 17 elements and their bytes are all there, which leaves the
        // count above 16 as the only reason to refuse.
        put4(b, 0, 17, 1, 0);
        put_u32(b, 17);
        for (u32 i = 0; i < 17; ++i)
            put4(b, VertexLayout::TexCoord, u8(i), VertexLayout::Float, 1);
        cases.push_back({"seventeen elements", b, "count <= MaxSize"});
    }
    {
        std::vector<u8> b;
        put_u32(b, 1);
        put4(b, 0, 2, 1, 0);
        put_u32(b, 2);
        put4(b, VertexLayout::Position, 0, VertexLayout::Float, 3);
        cases.push_back({"truncated elements", b, nullptr});
    }
    {
        std::vector<u8> b;
        put_u32(b, 2);
        cases.push_back({"truncated streams", b, nullptr});
    }
    {
        std::vector<u8> b;
        put_u32(b, 1);
        // The stream claims elements 0 to 4 of a record that holds one.
        put4(b, 0, 5, 1, 0);
        put_u32(b, 1);
        put4(b, VertexLayout::Position, 0, VertexLayout::Float, 3);
        cases.push_back({"stream past the elements", b, nullptr});
    }
    {
        std::vector<u8> b;
        put_u32(b, 2);
        put4(b, 0, 1, 1, 0);
        // Both streams claim element 0, and element 1 belongs to neither.
        put4(b, 0, 1, 2, 0);
        put_u32(b, 2);
        put4(b, VertexLayout::Position, 0, VertexLayout::Float, 3);
        put4(b, VertexLayout::TexCoord, 0, VertexLayout::Float, 2);
        cases.push_back({"overlapping streams", b, nullptr});
    }
    {
        std::vector<u8> b;
        put_u32(b, 0);
        put_u32(b, 1);
        put4(b, VertexLayout::Position, 0, VertexLayout::Float, 3);
        cases.push_back({"element without a stream", b, nullptr});
    }
    for (const Case& c : cases) {
        // Log and assertions are cleared for each case; otherwise an earlier refusal would satisfy
        // the checks of a later one.
        forget();
        asserts.reset();
        // The layout starts filled, so the zero counts below prove that a refused read empties it
        // instead of leaving the old elements.
        VertexLayout l = position_texcoord();
        EXPECT_FALSE(read_record(l, c.bytes)) << c.what;
        EXPECT_EQ(l.element_count(), 0u) << c.what;
        EXPECT_EQ(l.stream_count(), 0u) << c.what;
        EXPECT_TRUE(logged('E', "vertex-layout record")) << c.what;
        if (c.assertion != nullptr) {
            EXPECT_TRUE(asserts.saw(c.assertion)) << c.what;
        }
    }
}
