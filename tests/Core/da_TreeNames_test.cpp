// The tree's shared attribute names: one stored text per distinct name, the ids of
// core::hash_string, and names told apart however alike they are; and the name holder's
// reference with a known id.
#include "Core/base/HString.h"
#include "Core/da/da_Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

TEST(HStringRefer, takes_the_given_id_without_owning_the_text)
{
    static const char text[] = "speed";
    HString s("owned first");
    ASSERT_TRUE(s.owns_text());
    s.refer(text, core::hash_string(text));
    EXPECT_EQ(s.c_str(), text);
    EXPECT_FALSE(s.owns_text());
    EXPECT_EQ(s.id(), core::hash_string("speed"));
    s.refer(nullptr, 1234);
    EXPECT_EQ(s.id(), 0u);
    EXPECT_TRUE(s.is_empty());
}

// Names that the table's words alone would mix up: equal ends with another middle, prefixes,
// one byte apart at every place, every length up to past two words.
std::vector<std::string> alike_names()
{
    std::vector<std::string> names;
    for (u32 length = 0; length <= 24; ++length) {
        const std::string base(length, 'n');
        names.push_back(base);
        for (u32 at = 0; at < length; ++at) {
            std::string other = base;
            other[at] = 'm';
            names.push_back(other);
        }
    }
    names.push_back("begin_of_name_0001_end_of_name");
    names.push_back("begin_of_name_0002_end_of_name");
    names.push_back("begin_of_name_1000_end_of_name");
    return names;
}

TEST(TreeNames, tells_alike_names_apart_and_shares_equal_ones)
{
    const std::vector<std::string> names = alike_names();
    da::Tree tree;
    tree.create_root();
    const u32 child = tree.add_node(tree.root_id(), "child");
    for (const std::string& name : names)
        ASSERT_NE(tree.add_attribute(tree.root_id(), name.c_str()), nullptr) << name;
    for (const std::string& name : names)
        ASSERT_NE(tree.add_attribute(child, name.data(), u32(name.size()), nullptr), nullptr) << name;

    const da::Node* root = tree.root();
    const da::Node* second = tree.node(child);
    ASSERT_EQ(root->attribute_count(), names.size());
    ASSERT_EQ(second->attribute_count(), names.size());
    for (u32 i = 0; i < names.size(); ++i) {
        const da::Attribute* a = root->attribute(i);
        EXPECT_EQ(std::string(a->name_text()), names[i]);
        EXPECT_EQ(a->name_id(), core::hash_string(names[i].c_str())) << names[i];
        EXPECT_FALSE(a->name.owns_text());
        // The same name elsewhere is the same stored text.
        EXPECT_EQ(second->attribute(i)->name_text(), a->name_text()) << names[i];
    }
}

TEST(TreeNames, keeps_every_name_across_table_growth_and_clearing)
{
    da::Tree tree;
    for (u32 round = 0; round < 2; ++round) {
        tree.create_root();
        for (u32 i = 0; i < 3000; ++i)
            ASSERT_NE(tree.add_attribute(tree.root_id(), ("attribute_" + std::to_string(i)).c_str()), nullptr);
        for (u32 i = 0; i < 3000; i += 7) {
            const std::string name = "attribute_" + std::to_string(i);
            const da::Attribute* a = tree.root()->find_attribute(name.c_str());
            ASSERT_NE(a, nullptr) << name;
            EXPECT_EQ(std::string(a->name_text()), name);
        }
        tree.clear();
    }
}

TEST(TreeNames, gives_a_name_with_a_nul_the_id_of_its_text)
{
    // The id is that of the text up to the NUL, as for any name holder; the stored length still
    // tells the two names apart.
    da::Tree tree;
    tree.create_root();
    const char with_nul[] = {'a', 0, 'b'};
    da::Attribute* a = tree.add_attribute(tree.root_id(), with_nul, 3, nullptr);
    da::Attribute* b = tree.add_attribute(tree.root_id(), "a", 1, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->name_id(), core::hash_string("a"));
    EXPECT_NE(a->name_text(), b->name_text());
}

} // namespace
} // namespace tarnel::test
