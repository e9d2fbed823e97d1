/*
 * Checks the reflected type rc_Resource in two ways: an instance made through the factory
 * registered under its name starts empty, and its text form is written in a fixed layout and read
 * back member by member.
 */
#include "Core/da/da_Config.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Core/rc/rc_ResourceDesc.h"

#include <string>

namespace tarnel::test {
namespace {

class ResourceDescTest : public IoTest {};

TEST_F(ResourceDescTest, a_made_instance_is_empty)
{
    // The factory is looked up by name, so the types must be registered first or the search finds
    // nothing.
    rc::register_reflected_types();
    da::CreateFunction create = da::Serializable<>::find_factory("rc_Resource");
    ASSERT_NE(create, nullptr);
    da::DataObject* made = create();
    ASSERT_NE(made, nullptr);
    auto* desc = static_cast<rc_Resource*>(made->instance());
    EXPECT_EQ(desc->class_id.id(), 0u);
    EXPECT_STREQ(desc->class_id.c_str(), "");
    EXPECT_STREQ(desc->name.c_str(), "");
    EXPECT_STREQ(desc->src_file.c_str(), "");
    EXPECT_FALSE(desc->is_streamable);
    EXPECT_FALSE(desc->force_stream_in);
    // The instance is destroyed by hand: destructor first, then the aligned operator delete, with
    // the type's own alignment.
    desc->~rc_Resource();
    ::operator delete(desc, std::align_val_t(alignof(rc_Resource)));
}

TEST_F(ResourceDescTest, prints_its_members_in_declaration_order_and_reads_them_back)
{
    rc_Resource desc;
    desc.set_defaults();
    io::MemOutputStream out;
    da::TypeOf<rc_Resource>::get().write_text(&desc, &out);
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_EQ(text, "rc_Resource\n{\n"
                    "    class_id:s = \"\"\n"
                    "    name:s = \"\"\n"
                    "    src_file:s = \"\"\n"
                    "    is_streamable:b = false\n"
                    "    force_stream_in:b = false\n"
                    "}\n");

    // force_stream_in is left out on purpose; it must keep the false that set_defaults() gives it.
    // The class is written as text and compared by its hash.
    const std::string source = "rc_Resource {\n  class_id:s = \"Texture3\"\n  name:s = \"tex/stone\"\n"
                               "  src_file:s = \"art/stone.png\"\n  is_streamable:b = true\n}\n";
    io::MemInputStream in(source.data(), u32(source.size()));
    rc_Resource read;
    read.set_defaults();
    ASSERT_TRUE(read.load_from_stream(&in));
    EXPECT_EQ(read.class_id.id(), core::hash_string("Texture3"));
    EXPECT_STREQ(read.name.c_str(), "tex/stone");
    EXPECT_STREQ(read.src_file.c_str(), "art/stone.png");
    EXPECT_TRUE(read.is_streamable);
    EXPECT_FALSE(read.force_stream_in);
}

} // namespace
} // namespace tarnel::test
