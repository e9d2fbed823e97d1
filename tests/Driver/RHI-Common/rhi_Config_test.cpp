/*
 * Checks the render configuration as a reflected type: its default values, its text form, loading
 * from a stream or a tree node, access to members by path, and creation through registered
 * factories. Most tests compare two configurations by writing both as text, which covers the
 * written members of the nested blocks in one comparison. A round trip sends a configuration
 * through the writer and then the loader into a fresh instance. Loading leaves members that the
 * input doesn't name at their previous values, and the tests of incomplete or unsuitable input
 * rely on that.
 */
#include "Core/da/da_Config.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_Config.h"
#include "RhiTestSupport.h"

#include <new>
#include <string>

namespace tarnel::test {
namespace {

// The text form of the reflected writer: one block "rhi_Config" with the nested blocks.
std::string text_of(const rhi::Config& config)
{
    io::MemOutputStream out;
    da::TypeOf<rhi::Config>::get().write_text(&config, &out);
    // The length is passed explicitly, so the stream's bytes need no terminating zero.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

class RhiConfig : public RhiTest {
protected:
    // Writes config as text and loads the text into a fresh instance.
    rhi::Config round_trip(const rhi::Config& config)
    {
        // The text is kept in a local that outlives the input stream reading from it.
        const std::string text = text_of(config);
        io::MemInputStream in(text.data(), u32(text.size()));
        rhi::Config back;
        back.texture_mem_size = 1; // proves the value comes from the text
        EXPECT_TRUE(back.load_from_stream(&in)) << text;
        return back;
    }
};

TEST_F(RhiConfig, defaults_are_the_documented_ones)
{
    const rhi::Config c;
    EXPECT_FALSE(c.debug_runtime);
    EXPECT_EQ(c.heap_size, 0u);
    EXPECT_EQ(c.buf4_size, 0u);
    EXPECT_EQ(c.texture_mem_size, 0x4000000u);
    EXPECT_EQ(c.constbuffer_ringbuf_size, 0x200000u);
    EXPECT_EQ(c.pool.max_vertex_buffer_count, 1024u);
    EXPECT_EQ(c.pool.max_sampler_state_count, 1024u);
    EXPECT_EQ(c.pool.max_draw_const_buffer_count, 65536u);
    EXPECT_EQ(c.dynamic_data.vertex_mem_size, 0x100000u);
    EXPECT_EQ(c.dynamic_data.index_mem_size, 0x10000u);

    // One member of a nested block and one at the top are changed, so set_defaults passes only if
    // it resets the nested blocks as well.
    rhi::Config changed;
    changed.pool.max_texture_count = 5;
    changed.debug_runtime = true;
    changed.set_defaults();
    EXPECT_EQ(text_of(changed), text_of(c));
}

TEST_F(RhiConfig, prints_in_the_text_configuration_form_with_the_nested_blocks_named_by_their_types)
{
    const std::string s = text_of(rhi::Config{});
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // starts-with test.
    EXPECT_EQ(s.rfind("rhi_Config", 0), 0u) << s;
    // Numbers appear in decimal with the suffix ":n" on the name: 0x200000 is expected as 2097152.
    for (const char* line : {"debug_runtime", "heap_size", "constbuffer_ringbuf_size:n = 2097152", "pool",
                             "max_vertex_buffer_count:n = 1024", "dynamic_data", "vertex_mem_size:n = 1048576",
                             "index_mem_size:n = 65536"})
        EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
    EXPECT_LT(s.find("pool"), s.find("dynamic_data"));
}

TEST_F(RhiConfig, round_trips_through_text)
{
    // Defaults must be written out too, not omitted: the receiving instance starts with
    // texture_mem_size at 1, and only the text can bring it back to 0x4000000.
    EXPECT_EQ(text_of(round_trip(rhi::Config{})), text_of(rhi::Config{}));
    rhi::Config c;
    c.debug_runtime = true;
    c.heap_size = 12345;
    c.buf3_size = 7;
    // The largest value a signed 32-bit integer can hold, which tests the upper end for a member
    // that is also reachable as an int.
    c.texture_mem_size = 0x7FFFFFFF;
    c.pool.max_index_buffer_count = 777;
    c.dynamic_data.index_mem_size = 40960;
    const rhi::Config back = round_trip(c);
    EXPECT_EQ(text_of(back), text_of(c));
    // Values are also compared directly, because equal texts alone would not reveal a value
    // written wrongly in both.
    EXPECT_TRUE(back.debug_runtime);
    EXPECT_EQ(back.texture_mem_size, 0x7FFFFFFFu);
    EXPECT_EQ(back.pool.max_index_buffer_count, 777u);
    EXPECT_EQ(back.dynamic_data.index_mem_size, 40960u);
}

TEST_F(RhiConfig, a_partial_node_changes_only_what_it_names)
{
    da::Tree tree;
    tree.create_root();
    // The node is called "rhi", not "rhi_Config": reading from a node takes the node it is given,
    // while loading from a stream looks for a root node by the type's name.
    const u32 node = tree.add_node(tree.root_id(), "rhi");
    const u32 pool = tree.add_node(node, "pool");
    tree.add_attribute(pool, "max_texture_count")->set_number(640);
    // A name the type doesn't have is passed over and doesn't make the read fail.
    tree.add_attribute(node, "unknown_member")->set_number(3);
    // A string for an int member leaves heap_size at its default of 0 and logs a warning, yet the
    // read still returns true.
    tree.add_attribute(node, "heap_size")->set_string(tree.store_string("big"));
    rhi::Config c;
    EXPECT_TRUE(c.read_from_node(tree.node(node)));
    EXPECT_TRUE(logged('W', "\"heap_size\" takes int values")); // the string is refused
    rhi::Config expected;
    expected.pool.max_texture_count = 640;
    EXPECT_EQ(text_of(c), text_of(expected));
}

TEST_F(RhiConfig, a_document_without_the_block_is_refused)
{
    const std::string text = "something_else { heap_size = 3 }\n";
    io::MemInputStream in(text.data(), u32(text.size()));
    rhi::Config c;
    EXPECT_FALSE(c.load_from_stream(&in));
    EXPECT_TRUE(logged('W', "there's no root-node named \"rhi_Config\""));
    // A refused load must not have altered the instance.
    EXPECT_EQ(text_of(c), text_of(rhi::Config{}));
}

TEST_F(RhiConfig, members_are_reached_by_path_through_the_data_object)
{
    rhi::Config c;
    // The data object works on c itself, not on a copy, so the sets below show up directly in the
    // members of c.
    da::DataObject* o = c.data_object();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->is_int("pool.max_texture_count"));
    EXPECT_EQ(o->get_int("dynamic_data.vertex_mem_size"), 0x100000);
    EXPECT_TRUE(o->set_int("pool.max_sampler_state_count", 9));
    EXPECT_EQ(c.pool.max_sampler_state_count, 9u);
    EXPECT_TRUE(o->set_bool("debug_runtime", true));
    EXPECT_TRUE(c.debug_runtime);
    EXPECT_FALSE(o->has_member("pool.max_mesh_count"));
}

// Ends an instance made by a registered factory (the caller owns it).
template <class T>
void destroy_made(da::DataObject* made)
{
    // T must be the type the factory really built, since the cast can't check it and the
    // destructor of T is run on the result.
    T* instance = static_cast<T*>(made->instance());
    // The destructor has to run before the storage is released. The aligned delete must match the
    // alignment used for the allocation.
    instance->~T();
    ::operator delete(instance, std::align_val_t(alignof(T)));
}

TEST_F(RhiConfig, the_three_types_are_registered_under_their_names)
{
    // Registration comes first, because the lookups below go by name alone.
    rhi::register_config_types();
    // Each row pairs a name with its own destroy function, since the concrete type is no longer
    // known once the factory has returned a plain data object.
    const struct {
        const char* name;
        void (*destroy)(da::DataObject*);
    } types[] = {{"rhi_Config", destroy_made<rhi::Config>},
                 {"pool", destroy_made<rhi::Config::Pool>},
                 {"dynamic_data", destroy_made<rhi::Config::DynamicData>}};
    for (const auto& t : types) {
        const da::CreateFunction create = da::Serializable<>::find_factory(t.name);
        ASSERT_NE(create, nullptr) << t.name;
        da::DataObject* made = create();
        ASSERT_NE(made, nullptr) << t.name;
        EXPECT_STREQ(made->type().type_name(), t.name);
        t.destroy(made);
    }
}

} // namespace
} // namespace tarnel::test
