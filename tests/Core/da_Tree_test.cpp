// Configuration tree: building, path look-ups and their messages, pattern searches, copies and
// the macro table.
#include "Core/io_TestSupport.h"
#include "Core/da_TreeTestSupport.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace {

// These tests build a configuration tree, by hand or through build(), then check ids, path and
// pattern look-ups, copies, macros and stored texts. The fields a, b and c keep the ids that
// build() receives and stay 0 in tests that never call it, so such tests use id 0 for the root
// directly. Messages and failed asserts are recorded along the way, and forget() drops the
// recorded lines before a step whose own messages are to be counted.
class DataTree : public IoTest {
protected:
    // /a{x y} /a/b{z} /c, built by hand.
    void build()
    {
        tree.create_root();
        // The ids must come from the calls in this order: b needs a's id as its parent, and c is
        // made last so that it gets 3 although it is a sibling of a.
        a = tree.add_node(tree.root_id(), "a");
        b = tree.add_node(a, "b");
        c = tree.add_node(tree.root_id(), "c");
        // add_attribute() answers null for an unknown node, so these chained setters rely on the
        // ids just received above.
        tree.add_attribute(a, "x")->set_number(1.0f);
        tree.add_attribute(a, "y")->set_string(tree.store_string("text"));
        tree.add_attribute(b, "z")->set_bool(true);
    }
    da::Tree tree;
    u32 a = 0, b = 0, c = 0;
};

TEST_F(DataTree, gives_ids_in_creation_order_with_the_root_first)
{
    build();
    EXPECT_EQ(tree.root_id(), 0u);
    EXPECT_STREQ(tree.root()->name(), "/");
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(tree.node_id(tree.node(b)), b);
    da::Tree other;
    other.create_root();
    // The other root also has id 0 in its own tree, yet a pointer from a foreign tree gives
    // InvalidId here instead of a matching number.
    EXPECT_EQ(tree.node_id(other.root()), da::Tree::InvalidId);
    EXPECT_EQ(tree.node(99), nullptr);
    EXPECT_EQ(dump(tree), "a{x=n1;y=s\"text\";b{z=b1;}}c{}");
}

TEST_F(DataTree, finds_nodes_by_absolute_path_and_says_why_not)
{
    build();
    EXPECT_EQ(tree.find_node("/a/b"), tree.node(b));
    EXPECT_EQ(tree.find_node("/c"), tree.node(c));
    // A miss is reported against the last node reached: "/a/q" gets as far as a, so the message
    // names "a". A trailing or doubled slash leaves an empty part, which is looked up as a child
    // with an empty name. The texts are compared whole, so any rewording shows up here.
    const struct {
        const char* path;
        const char* message;
    } misses[] = {
        {"a/b", "invalid path (a/b), should start with '/'\n"},
        {"/a/q", "\"a\" has no childs named \"q\"\n"},
        {"/", "\"/\" has no childs named \"\"\n"},
        {"/a/", "\"a\" has no childs named \"\"\n"},
        {"/a//b", "\"a\" has no childs named \"\"\n"},
    };
    for (const auto& m : misses) {
        // Without this the error of the previous path would still be recorded and the count of one
        // below would fail.
        forget();
        EXPECT_EQ(tree.find_node(m.path), nullptr) << m.path;
        ASSERT_EQ(texts('E').size(), 1u) << m.path;
        EXPECT_EQ(texts('E')[0], m.message);
        EXPECT_EQ(lines().back().channel, "DataTree");
    }
    forget();
    // A single part of 300 characters gets a message of its own, not the one about a missing
    // child.
    EXPECT_EQ(tree.find_node(("/" + std::string(300, 'a')).c_str()), nullptr);
    EXPECT_TRUE(logged('E', "too long"));

    // "/" names a child with the empty name when there is one, never the root.
    const u32 unnamed = tree.add_node(tree.root_id(), "");
    EXPECT_EQ(tree.find_node("/"), tree.node(unnamed));

    // After clear() not even the root is left, which is told apart from a child that is not found.
    tree.clear();
    forget();
    EXPECT_EQ(tree.find_node("/a"), nullptr);
    EXPECT_EQ(texts('E'), std::vector<std::string>{"attempt to get node in empty tree, aborting\n"});
}

TEST_F(DataTree, finds_attributes_by_path)
{
    build();
    const da::Attribute* z = tree.node(b)->attribute(0);
    EXPECT_EQ(tree.find_attribute_by_path("/a/b/z"), z);
    // Unlike find_node(), this look-up takes paths without the leading slash, and '.' separates
    // parts just as '/' does.
    EXPECT_EQ(tree.find_attribute_by_path("a/b.z"), z);
    EXPECT_EQ(tree.find_attribute_by_path("/a.b.z"), z);
    EXPECT_EQ(tree.find_attribute_by_path("/a.x"), tree.node(a)->attribute(0));
    tree.add_attribute(tree.root_id(), "top")->set_number(2.0f);
    // Clears the record so that the last check covers just the three misses below: this look-up
    // answers null silently, where find_node() logs an error.
    forget();
    EXPECT_EQ(tree.find_attribute_by_path("/top"), nullptr); // one token names no attribute
    EXPECT_EQ(tree.find_attribute_by_path("/q/z"), nullptr);
    EXPECT_EQ(tree.find_attribute_by_path("/a/missing"), nullptr);
    EXPECT_TRUE(lines().empty());
}

TEST_F(DataTree, keeps_duplicates_in_order_and_answers_the_first)
{
    tree.create_root();
    da::Attribute* first = tree.add_attribute(0, "x");
    first->set_number(1.0f);
    da::Attribute* second = tree.add_attribute(0, "x");
    second->set_number(2.0f);
    tree.add_attribute(0, "xy")->set_number(3.0f);
    tree.add_attribute(0, "y")->set_number(4.0f);
    // The pointer taken at creation is still the attribute's address after three more were added.
    EXPECT_EQ(tree.root()->find_attribute("x"), first);
    Array<da::Attribute*> found;
    // "x*" takes both "x" and "xy" but not "y", and the matches come in creation order.
    EXPECT_EQ(tree.root()->find_attributes("x*", found), 3u);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);
    EXPECT_EQ(tree.root()->find_attributes("x", found), 2u);

    tree.add_node(0, "key");
    tree.add_node(0, "keys");
    tree.add_node(0, "key");
    Array<da::Node*> nodes;
    EXPECT_EQ(tree.root()->find_children("key", nodes), 2u);
    EXPECT_EQ(tree.root()->find_children("*s", nodes), 1u);
    // Letter case counts: "Key" matches neither "key" nor "keys".
    EXPECT_EQ(tree.root()->find_children("Key", nodes), 0u);
}

TEST_F(DataTree, refuses_bad_ids_with_a_message)
{
    build();
    EXPECT_EQ(tree.add_node(5, "n"), da::Tree::InvalidId);
    EXPECT_TRUE(logged('E', "invalid parent ID (5), aborting add_node()\n"));
    EXPECT_EQ(tree.add_attribute(9, "n"), nullptr);
    EXPECT_TRUE(logged('E', "invalid node ID (9), aborting add_attribute()\n"));
    // The four nodes have ids 0 to 3, so 5 and 9 name nothing, and a refused call leaves the count
    // as it was.
    EXPECT_EQ(tree.node_count(), 4u);
}

TEST_F(DataTree, asserts_the_type_a_getter_reads)
{
    build();
    const da::Attribute* x = tree.node(a)->attribute(0);
    EXPECT_EQ(x->as_number(), 1.0f);
    // This has to come before the wrong read below, which leaves an entry in the same record.
    EXPECT_TRUE(asserts.expressions.empty());
    (void)x->as_bool();
    EXPECT_TRUE(asserts.saw("_type == typeBool"));
}

TEST_F(DataTree, copies_a_subtree_onto_itself_as_it_was)
{
    build();
    // dump() does not print raw_text, so the copy of it needs the separate check further down.
    tree.node(b)->attribute(0)->raw_text = "$(RAW)";
    // /a copied under /a/b: the copy must not pick up the nodes it adds.
    ASSERT_TRUE(tree.copy_node(tree.node(a), b, true));
    EXPECT_EQ(dump(tree), "a{x=n1;y=s\"text\";b{z=b1;a{x=n1;y=s\"text\";b{z=b1;}}}}c{}");
    const da::Node* copied_b = tree.find_node("/a/b/a/b");
    ASSERT_NE(copied_b, nullptr);
    EXPECT_STREQ(copied_b->attribute(0)->raw_text, "$(RAW)");
    // Strings are stored again, not shared.
    EXPECT_NE(tree.find_node("/a/b/a")->attribute(1)->as_string(), tree.node(a)->attribute(1)->as_string());

    // With false as the last argument the node is copied with its attributes but without its
    // children: x and y arrive under c, b does not.
    ASSERT_TRUE(tree.copy_node(tree.node(a), c, false));
    EXPECT_EQ(dump(tree.node(c)), "a{x=n1;y=s\"text\";}");
    EXPECT_FALSE(tree.copy_node(nullptr, c, true));
    EXPECT_FALSE(tree.copy_node(tree.node(a), 999, true));
}

TEST_F(DataTree, copies_between_trees_and_outlives_the_source)
{
    build();
    tree.add_attribute(c, "w")->set_utf16(tree.store_utf8_as_utf16("wide"));
    da::Tree target;
    target.create_root();
    // Copying c before a shows that the target orders its children by its own additions, not by
    // the source's order.
    ASSERT_TRUE(target.copy_node(tree.node(c), 0, true));
    ASSERT_TRUE(target.copy_node(tree.node(a), 0, true));
    // The source is emptied before the dump, so the target has to hold texts of its own.
    tree.clear();
    EXPECT_EQ(dump(target), "c{w=w\"wide\";}a{x=n1;y=s\"text\";b{z=b1;}}");
}

TEST_F(DataTree, holds_at_most_64_macros_and_replaces_known_names)
{
    tree.create_root();
    for (u32 i = 0; i < 64; ++i)
        EXPECT_GE(tree.add_macro(("M" + std::to_string(i)).c_str(), "v"), 0);
    EXPECT_EQ(tree.add_macro("extra", "v"), -1);
    EXPECT_EQ(tree.find_macro("extra"), nullptr);
    // The table is full at this point; replacing the value of a known name takes no new entry and
    // so still succeeds.
    EXPECT_GE(tree.add_macro("M7", "new"), 0);
    EXPECT_STREQ(tree.find_macro("M7")->value, "new");
    tree.clear_macros();
    EXPECT_EQ(tree.find_macro("M7"), nullptr);
}

TEST_F(DataTree, is_reused_after_clear)
{
    build();
    tree.clear();
    EXPECT_TRUE(tree.is_empty());
    EXPECT_EQ(tree.node_count(), 0u);
    tree.create_root();
    // Ids start over after clear(): build() had handed out 1 to 3, and the first node under the
    // new root is 1 again.
    EXPECT_EQ(tree.add_node(0, "again"), 1u);
    EXPECT_EQ(dump(tree), "again{}");
}

TEST_F(DataTree, stores_texts_and_wide_texts)
{
    tree.create_root();
    EXPECT_EQ(tree.store_string(nullptr), nullptr);
    EXPECT_EQ(tree.store_utf8_as_utf16(nullptr), nullptr);
    // The three UTF-8 bytes become two UTF-16 units and a closing zero: C3 A9 is the single unit
    // E9.
    const utf16_t* w = tree.store_utf8_as_utf16("h\xC3\xA9");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], u'h');
    EXPECT_EQ(w[1], utf16_t(0xE9));
    EXPECT_EQ(w[2], 0);
    // A long text is cut to 4095 units.
    const std::string longer(5000, 'w');
    EXPECT_EQ(core::utf16_length(tree.store_utf8_as_utf16(longer.c_str())), 4095u);
}

TEST_F(DataTree, grows_long_lists_without_losing_entries)
{
    tree.create_root();
    for (u32 i = 0; i < 20000; ++i)
        tree.add_attribute(0, "n")->set_number(f32(i));
    ASSERT_EQ(tree.root()->attribute_count(), 20000u);
    EXPECT_EQ(tree.root()->attribute(19999)->as_number(), 19999.0f);
    // attribute_at() counts through the whole tree; it agrees with the root's own index because
    // the root holds all the attributes here. Each value equals its index, so a misplaced entry
    // would show.
    EXPECT_EQ(tree.attribute_at(12345)->as_number(), 12345.0f);
}

} // namespace
} // namespace tarnel::test
