// Hand-written reads and writes of single tree attributes.
#include "Core/math/Color.h"
#include "Core/math/Vector3.h"
#include "Core/da/da_Utility.h"
#include "Core/io_TestSupport.h"
#include "Core/da_TreeTestSupport.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace {

// These tests read and write single attributes through da::Utility, on a tree that has just its
// root at the start. The getters take a node pointer, here the root, while the setters take the
// tree and a node id, here 0. Both answer false on failure.
class DataUtility : public IoTest {
protected:
    void SetUp() override
    {
        // The base is set up first, and the root must exist before its pointer is taken. The
        // pointer belongs to this root, so a test that clears the tree cannot go on using it.
        IoTest::SetUp();
        tree.create_root();
        node = tree.root();
    }
    void number(const char* name, f32 v) { tree.add_attribute(0, name)->set_number(v); }
    da::Tree tree;
    da::Node* node = nullptr;
};

TEST_F(DataUtility, reads_numbers_as_float_int_and_uint)
{
    number("a", 2.9f);
    number("b", -2.9f);
    number("c", 3.7f);
    number("d", -1.5f);
    tree.add_attribute(0, "bits")->set_binary_float(0.25f);
    tree.add_attribute(0, "flag")->set_bool(true);
    i32 i = 0;
    u32 u = 0;
    f32 f = 0.0f;
    // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_TRUE(da::Utility::get_int(node, "a", &i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(da::Utility::get_int(node, "b", &i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(da::Utility::get_uint(node, "c", &u));
    EXPECT_EQ(u, 3u);
    // -1.5 is cut to -1, which as an unsigned 32-bit value is 4294967295.
    EXPECT_TRUE(da::Utility::get_uint(node, "d", &u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(da::Utility::get_float(node, "bits", &f));
    EXPECT_EQ(f, 0.25f);
    // A failed read must leave the caller's value alone, so a default set beforehand survives; the
    // 7 is checked after both misses.
    f = 7.0f;
    EXPECT_FALSE(da::Utility::get_float(node, "flag", &f));
    EXPECT_FALSE(da::Utility::get_float(node, "missing", &f));
    EXPECT_EQ(f, 7.0f);
    // A number beyond the int range gives the largest int instead of failing.
    number("huge", 1e20f);
    EXPECT_TRUE(da::Utility::get_int(node, "huge", &i));
    EXPECT_EQ(i, 2147483647);
}

TEST_F(DataUtility, reads_bools_strings_and_colours)
{
    const std::string forty(40, 's');
    tree.add_attribute(0, "s")->set_string(tree.store_string(forty.c_str()));
    tree.add_attribute(0, "b")->set_bool(true);
    tree.add_attribute(0, "c")->set_color(0x800000FFu);
    CharBuffer<32> text;
    EXPECT_TRUE(da::Utility::get_string(node, "s", &text));
    // The 40 characters are cut to the first 27, and the read still answers true, so the caller is
    // not told of the cut.
    EXPECT_EQ(std::string(text.c_str()), forty.substr(0, 27));
    bool flag = false;
    EXPECT_TRUE(da::Utility::get_bool(node, "b", &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(da::Utility::get_bool(node, "s", &flag));
    Color color;
    EXPECT_TRUE(da::Utility::get_color(node, "c", &color));
    EXPECT_EQ(color.to_rgba32(), 0x800000FFu);
}

TEST_F(DataUtility, adds_a_new_attribute_on_every_set)
{
    // A set does not look for an attribute of the same name. After these two calls "n" is there
    // twice, and a look-up by name answers the older one, -3.
    EXPECT_TRUE(da::Utility::set_int(&tree, 0, "n", -3));
    EXPECT_TRUE(da::Utility::set_int(&tree, 0, "n", 4));
    EXPECT_TRUE(da::Utility::set_uint(&tree, 0, "u", 7u));
    EXPECT_TRUE(da::Utility::set_bool(&tree, 0, "b", false));
    EXPECT_TRUE(da::Utility::set_string(&tree, 0, "s", "abc"));
    EXPECT_TRUE(da::Utility::set_color(&tree, 0, "c", 0xFF0000FFu));
    EXPECT_FALSE(da::Utility::set_float(&tree, 42, "f", 1.0f));
    EXPECT_EQ(dump(tree), "n=n-3;n=n4;u=n7;b=b0;s=s\"abc\";c=cFF0000FF;");
}

TEST_F(DataUtility, reports_missing_arguments_and_answers_false)
{
    f32 f = 0.0f;
    EXPECT_FALSE(da::Utility::get_float(nullptr, "a", &f));
    EXPECT_TRUE(asserts.saw("node"));
    EXPECT_FALSE(da::Utility::get_float(node, "a", nullptr));
    EXPECT_TRUE(asserts.saw("val"));
    EXPECT_FALSE(da::Utility::set_float(nullptr, 0, "a", 1.0f));
    EXPECT_TRUE(asserts.saw("tree"));
    EXPECT_FALSE(da::Utility::set_float(&tree, 0, "", 1.0f));
    EXPECT_TRUE(asserts.saw("!IsEmptyString(name)"));
    // None of the refused calls left an attribute behind.
    EXPECT_EQ(tree.attribute_count(), 0u);
}

TEST_F(DataUtility, stores_and_reads_vectors_as_child_nodes)
{
    EXPECT_TRUE(da::Utility::set_vector3(&tree, 0, "pos", Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(dump(tree), "pos{x=n1;y=n2;z=n3;}");
    Vector3 v(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(da::Utility::get_vector3(node, "pos", &v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 3.0f);

    // One component is enough for success, and the absent ones keep what the caller passed in: (9,
    // 9, 9) becomes (9, 5, 9). A node with no component at all answers false, like a missing node.
    const u32 only_y = tree.add_node(0, "only_y");
    tree.add_attribute(only_y, "y")->set_number(5.0f);
    tree.add_node(0, "none");
    v = Vector3(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(da::Utility::get_vector3(node, "only_y", &v));
    EXPECT_EQ(v.x, 9.0f);
    EXPECT_EQ(v.y, 5.0f);
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_FALSE(da::Utility::get_vector3(node, "none", &v));
    EXPECT_FALSE(da::Utility::get_vector3(node, "absent", &v));
    EXPECT_FALSE(da::Utility::set_vector3(&tree, 77, "bad", v));
}

} // namespace
} // namespace tarnel::test
