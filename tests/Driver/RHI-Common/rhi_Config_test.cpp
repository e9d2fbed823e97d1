#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_Config.h"
#include "RhiTestSupport.h"

namespace tarnel::test {
namespace {

class RhiConfig : public RhiTest {
protected:
    // Prints config, reads the text back through the text reader and loads it into a fresh one.
    rhi::Config round_trip(const rhi::Config& config)
    {
        Array<char> text;
        rhi::print_config(config, text);
        io::MemInputStream in(text.c_str(), text.length());
        da::Tree tree;
        da::DataParser parser;
        EXPECT_TRUE(parser.parse_stream(&in, "rhi-config", tree, da::DataParser::FormatText)) << text.c_str();
        rhi::Config back;
        back.texture_mem_size = 1; // proves the value comes from the text
        EXPECT_TRUE(rhi::load_config_document(tree.root(), back));
        return back;
    }
};

TEST_F(RhiConfig, defaults_are_the_documented_ones)
{
    const rhi::Config c;
    EXPECT_FALSE(c.debug_runtime);
    EXPECT_EQ(c.texture_mem_size, 0x4000000u);
    EXPECT_EQ(c.constbuffer_ringbuf_size, 0x200000u);
    EXPECT_EQ(c.pool.max_vertex_buffer_count, 1024u);
    EXPECT_EQ(c.pool.max_sampler_state_count, 1024u);
    EXPECT_EQ(c.dynamic_data.vertex_mem_size, 0x100000u);
    EXPECT_EQ(c.dynamic_data.index_mem_size, 0x10000u);
}

TEST_F(RhiConfig, prints_in_the_text_configuration_form)
{
    Array<char> text;
    rhi::print_config(rhi::Config{}, text);
    const std::string s = text.c_str();
    EXPECT_EQ(s.rfind("rhi_Config\n{\n    debug_runtime:b = false\n    heap_size:n = 0\n", 0), 0u) << s;
    EXPECT_NE(s.find("\n    pool\n    {\n        max_vertex_buffer_count:n = 1024\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n    dynamic_data\n    {\n        vertex_mem_size:n = 1048576\n"), std::string::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 8), "    }\n}\n");
}

TEST_F(RhiConfig, round_trips_through_text)
{
    EXPECT_EQ(round_trip(rhi::Config{}), rhi::Config{});
    rhi::Config c;
    c.debug_runtime = true;
    c.heap_size = 12345;
    c.buf3_size = 7;
    c.pool.max_index_buffer_count = 77;
    c.dynamic_data.index_mem_size = 4096;
    EXPECT_EQ(round_trip(c), c);
}

TEST_F(RhiConfig, a_partial_node_changes_only_what_it_names)
{
    da::Tree tree;
    tree.create_root();
    const u32 node = tree.add_node(tree.root_id(), "rhi");
    const u32 pool = tree.add_node(node, "pool");
    tree.add_attribute(pool, "max_texture_count")->set_number(64);
    tree.add_attribute(node, "unknown_member")->set_number(3);
    tree.add_attribute(node, "heap_size")->set_string(tree.store_string("big"));
    rhi::Config c;
    EXPECT_FALSE(rhi::read_config(tree.node(node), c)); // the string is refused
    EXPECT_TRUE(logged('W', "\"heap_size\" is no 32-bit integer, ignoring\n"));
    rhi::Config expected;
    expected.pool.max_texture_count = 64;
    EXPECT_EQ(c, expected);
    EXPECT_TRUE(rhi::read_config(nullptr, c));
    EXPECT_EQ(c, expected);
}

TEST_F(RhiConfig, a_document_without_the_block_is_refused)
{
    da::Tree tree;
    tree.create_root();
    rhi::Config c;
    EXPECT_FALSE(rhi::load_config_document(tree.root(), c));
    EXPECT_TRUE(logged('E', "there's no root-node named \"rhi_Config\""));
    EXPECT_EQ(c, rhi::Config{});
}

} // namespace
} // namespace tarnel::test
