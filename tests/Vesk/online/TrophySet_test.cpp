// The achievement list from the module's configuration node.
#include "Core/base/Name.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/online/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnel;
using tarnel::test::count_level;
using vesk::TrophySet;

namespace {

// Feeds TrophySet from parsed configuration text and by direct adds, then checks what it holds and
// what it logs. The set is one instance shared by the whole process, so the fixture empties it
// before and after each case. The recorded log opens first and closes last, because refusals are
// checked through its warning lines.
struct TrophySetTest : ::testing::Test {
    da::Tree tree;
    void SetUp() override
    {
        test::open_verbose_recorded_log();
        TrophySet::instance().clear();
    }
    void TearDown() override
    {
        TrophySet::instance().clear();
        log::session_close();
    }
    const da::Node* parse(const std::string& text)
    {
        io::MemInputStream in(text.data(), u32(text.size()));
        da::DataParser parser;
        EXPECT_TRUE(parser.parse_stream(&in, "trophies", tree, da::DataParser::FormatText));
        return tree.root()->find_child("TrophySet");
    }
};

} // namespace

TEST_F(TrophySetTest, children_without_a_name_are_skipped_and_a_name_twice_is_one_entry)
{
    // Of the five children, the second has no name, the fourth repeats the third and the last is
    // not a trophy, which leaves ACH_A and ACH_B.
    const da::Node* node =
        parse("TrophySet {\n trophy { name = \"ACH_A\" }\n trophy { other = 1 }\n"
              " trophy { name = \"ACH_B\" }\n trophy { name = \"ACH_B\" }\n ignored { name = \"ACH_C\" }\n}\n");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(TrophySet::instance().initialize(node));
    EXPECT_EQ(TrophySet::instance().count(), 2u);
    EXPECT_STREQ(TrophySet::instance().find("ACH_A"), "ACH_A");
    EXPECT_STREQ(TrophySet::instance().find("ACH_B"), "ACH_B");
    EXPECT_EQ(TrophySet::instance().find("ACH_C"), nullptr);
    // Skipping and repeating are quiet: neither a warning nor an error may be logged.
    EXPECT_EQ(count_level('W') + count_level('E'), 0u) << test::all_lines();
    // Without a node there is nothing to do, and that is no failure.
    EXPECT_TRUE(TrophySet::instance().initialize(nullptr));
}

TEST_F(TrophySetTest, long_names_a_zero_hash_and_a_full_table_are_refused_with_a_line)
{
    TrophySet& set = TrophySet::instance();
    // A name of 63 bytes is the longest taken. It holds the one slot counted below, and the 127
    // keys of the loop fill the rest of the 128.
    EXPECT_TRUE(set.add(std::string(63, 'a').c_str()));
    EXPECT_FALSE(set.add(std::string(64, 'b').c_str()));
    EXPECT_EQ(test::count_lines('W', "trophy name of 64 bytes (at most 63), ignoring it\n"), 1u) << test::all_lines();
    EXPECT_FALSE(set.add_with_key(0, "zero"));
    EXPECT_EQ(test::count_lines('W', "trophy \"zero\" hashes to 0, ignoring it\n"), 1u) << test::all_lines();
    EXPECT_EQ(set.count(), 1u);

    // Keys sharing their low seven bits probe the following slots, once around the table.
    for (u32 i = 1; set.count() < TrophySet::Capacity; ++i)
        EXPECT_TRUE(set.add_with_key(i << 7, ("t" + std::to_string(i)).c_str())) << i;
    EXPECT_FALSE(set.add("one-too-many"));
    EXPECT_EQ(test::count_lines('W', "trophy table full (128), ignoring \"one-too-many\"\n"), 1u) << test::all_lines();
    // A name it holds is still found and may be stored again.
    EXPECT_STREQ(set.find(std::string(63, 'a').c_str()), std::string(63, 'a').c_str());
    // Storing a held name again needs no free slot, so it succeeds even in the full table.
    EXPECT_TRUE(set.add(std::string(63, 'a').c_str()));
}
