// Tag-set registry and tag-set values.
#include "Core/da/da_TagSet.h"

#include "Core/io_TestSupport.h"

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using da::TagSet::register_tag;

// Checks the registry that gives the tags of a named set their bits in a 32-bit mask, and the
// values that hold such a mask. A set has to be registered before its tags, and its hashed name
// then ties a value to it. Each test uses set names of its own, so the bits counted in one test do
// not depend on tags registered in another. Where log lines are compared as a whole, forget()
// first drops the earlier ones.
class TagSetTest : public IoTest {
protected:
    // A set "Test.<suffix>" with the tags File, Net, Audio (bits 0, 1, 2).
    static const char* make_set(const char* type)
    {
        da::TagSet::register_type(type);
        register_tag(type, "File");
        register_tag(type, "Net");
        register_tag(type, "Audio");
        return type;
    }
};

TEST_F(TagSetTest, tags_take_bits_in_registration_order)
{
    const char* set = make_set("Test.Bits");
    EXPECT_EQ(da::TagSet::parse(set, "File"), 0x1u);
    EXPECT_EQ(da::TagSet::parse(set, "Net"), 0x2u);
    EXPECT_EQ(da::TagSet::parse(set, "Audio"), 0x4u);

    // Registered again: same bit, and the next new tag still gets bit 3.
    forget();
    register_tag(set, "Net");
    EXPECT_EQ(texts('W'), std::vector<std::string>{"re-definition of \"Net\" in \"Test.Bits\"\n"});
    // The repeated "Net" used up no bit, so "Video" gets 0x8 and "Net|Video" is 0x2 | 0x8 = 0xA.
    register_tag(set, "Video");
    EXPECT_EQ(da::TagSet::parse(set, "Net|Video"), 0xAu);

    // Only the tags go: the set stays registered, and its numbering starts again at bit 0.
    da::TagSet::unregister_tags(set);
    EXPECT_TRUE(da::TagSet::is_registered(set));
    EXPECT_EQ(da::TagSet::parse(set, "File"), 0u);
    register_tag(set, "Video");
    EXPECT_EQ(da::TagSet::parse(set, "Video"), 0x1u);
}

TEST_F(TagSetTest, tag_lists_parse_by_their_separators_and_blanks)
{
    const char* set = make_set("Test.Lists");
    struct Case {
        const char* list;
        u32 mask;
    };
    // Unknown names add nothing and do not spoil the rest of the list. In "File ,Net" the first
    // name is read as "File " with its blank, matches no tag, and leaves only Net's 0x2.
    const Case cases[] = {
        {"File,Audio", 0x5}, {"File;Net|Audio", 0x7}, {"File, Net", 0x3}, // a blank before a name is skipped
        {"File ,Net", 0x2},                                               // a blank after a name belongs to it
        {"file", 0x0},       {"Nope,Other", 0x0},     {"", 0x0},
        {",,Net,,", 0x2},    {"*", 0xFFFFFFFFu},      {"File\t,Net", 0x2}, // a tab is an ordinary character
    };
    for (const Case& c : cases)
        EXPECT_EQ(da::TagSet::parse(set, c.list), c.mask) << '"' << c.list << '"';
    EXPECT_EQ(da::TagSet::parse("Test.NoSuchSet", "File"), 0u);

    EXPECT_TRUE(da::TagSet::has_tag(set, "Net"));
    EXPECT_TRUE(da::TagSet::has_tag(set, "*"));
    EXPECT_FALSE(da::TagSet::has_tag(set, "net"));
    EXPECT_FALSE(da::TagSet::has_tag("Test.NoSuchSet", "*"));
}

TEST_F(TagSetTest, values_convert_to_and_from_text)
{
    const char* set = make_set("Test.Values");
    da::TagSetValue v(core::hash_string(set));
    EXPECT_STREQ(v.to_string(), "");
    v.set_from_string("Audio,File");
    EXPECT_EQ(v.mask(), 0x5u);
    // Adding keeps the bits already set: 0x5 | 0x2 = 0x7.
    v.add_from_string("Net");
    EXPECT_EQ(v.mask(), 0x7u);

    // Table order, not list order; no trailing comma; the text reads back to the same mask.
    const std::string text = v.to_string();
    // 4 + 3 + 5 letters and two commas make 14 characters.
    EXPECT_EQ(text.size(), std::string("File,Net,Audio").size());
    EXPECT_NE(text.back(), ',');
    da::TagSetValue back(core::hash_string(set));
    back.set_from_string(text.c_str());
    EXPECT_EQ(back.mask(), 0x7u);

    v.clear_bits(0x2);
    EXPECT_FALSE(v.has(0x2));
    // A mask of several bits counts as present when one of them is set: 0x5 holds 0x4 but not 0x2,
    // and has(0x6) is still true.
    EXPECT_TRUE(v.has(0x6));
    v.set_bits(0x2);
    EXPECT_EQ(v.mask(), 0x7u);
    // The star sets all 32 bits, although this set has only three tags.
    v.set_from_string("*");
    EXPECT_EQ(v.mask(), 0xFFFFFFFFu);
}

TEST_F(TagSetTest, a_long_text_keeps_whole_names_only)
{
    const char* set = "Test.LongNames";
    da::TagSet::register_type(set);
    static std::vector<std::string> names; // the registry keeps the texts by pointer
    for (u32 i = 0; i < 6; ++i)
        names.push_back(std::string(60, char('a' + i)));
    for (const std::string& n : names)
        register_tag(set, n.c_str());
    // 0x3F selects all six tags. In full they would need 6 * 60 + 5 = 365 characters, so the text
    // has to stop early, with one warning.
    da::TagSetValue v(core::hash_string(set), 0x3F);
    forget();
    const std::string text = v.to_string();
    EXPECT_LE(text.size(), 255u);
    // Four names of 60 and three commas fit in 255; each name present is whole.
    EXPECT_EQ(text.size(), 4u * 60 + 3);
    da::TagSetValue back(core::hash_string(set));
    back.set_from_string(text.c_str());
    EXPECT_EQ(__builtin_popcount(back.mask()), 4);
    EXPECT_EQ(texts('W').size(), 1u);
}

TEST_F(TagSetTest, a_33rd_tag_is_refused_instead_of_sharing_bit_0)
{
    const char* set = "Test.Many";
    da::TagSet::register_type(set);
    static std::vector<std::string> names;
    for (u32 i = 0; i < 33; ++i)
        names.push_back("tag" + std::to_string(i));
    // Registration waits until the vector is full: a growing vector moves its strings, and the
    // characters of a short string may move with it, which would leave the registry with stale
    // pointers.
    for (u32 i = 0; i < 32; ++i)
        register_tag(set, names[i].c_str());
    EXPECT_EQ(da::TagSet::parse(set, "tag31"), 0x80000000u);
    forget();
    // Bits 0 to 31 are taken, so one more tag has no place in a u32 mask. It is refused with one
    // error, and "tag0" keeps bit 0.
    register_tag(set, names[32].c_str());
    EXPECT_EQ(texts('E').size(), 1u);
    EXPECT_FALSE(da::TagSet::has_tag(set, "tag32"));
    EXPECT_EQ(da::TagSet::parse(set, "tag0"), 0x1u);
}

TEST_F(TagSetTest, registry_requests_on_unknown_sets_are_logged)
{
    register_tag("Test.Unknown", "x");
    da::TagSet::unregister_tags("Test.Unknown");
    EXPECT_EQ(texts('E'),
              (std::vector<std::string>{"unknown tag-set \"Test.Unknown\", ignoring tag \"x\" registration\n",
                                        "unknown tag-set \"Test.Unknown\", ignoring tags un-registration\n"}));
    forget();
    da::TagSet::register_type("Test.Dup");
    da::TagSet::register_type("Test.Dup");
    EXPECT_EQ(texts('W'), std::vector<std::string>{"\"Test.Dup\" already registered, ignoring registration\n"});

    forget();
    // The refused tag above did not create the set, so its hash is still unknown here. The value
    // falls back to the default set but keeps its mask.
    da::TagSetValue v(core::hash_string("Test.Unknown"), 0x5);
    EXPECT_EQ(texts('E').size(), 1u);
    EXPECT_EQ(v.type(), da::TagSet::default_type());
    EXPECT_EQ(v.mask(), 0x5u);
    EXPECT_STREQ(v.to_string(), ""); // the Default set has no tags
}

} // namespace
} // namespace tarnel::test
