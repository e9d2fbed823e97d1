// Settings that size, count or time something: ranged reads of tree attributes, ranged members of
// reflected types, and text documents whose blocks are left open.
#include "Core/da/da_Config.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tarnel::test {
namespace {

// Checks that settings outside their allowed range never reach the code that would use them. Two
// routes are covered: Utility reads an attribute into a variable of the caller, which keeps its
// value on a refusal, and RangedFx declares ranges on its members, which then take their declared
// default. The tests parse small texts into a Tree, or build one by hand, read from its nodes and
// compare both the values and the warnings. The last test looks at the parser alone and counts the
// blocks a text leaves unclosed.
struct RangedFx : da::Serializable<RangedFx> {
    TARNEL_REFLECT(RangedFx, "ranged_fx", nullptr)
    {
        // The member is registered by its offset because the field is unsigned while the kind is a
        // signed integer. The range belongs to the member that the inner call adds, and both its
        // ends are allowed values.
        t.set_range(t.add_int("bytes", da::detail::member_offset(&RangedFx::bytes), 4096), 1024.0f, 65536.0f);
        t.set_range(t.add("step", &RangedFx::step, 0.5f), 0.01f, 1.0f);
        // No range is set here, so a negative number passes unchanged.
        t.add("free", &RangedFx::free, 3);
    }
    u32 bytes = 0; // an unsigned size kept in the integer kind
    f32 step = 0.0f;
    i32 free = 0;
};

// The plain IoTest base is enough: RangedFx has neither an enumeration nor a tag set to register.
class DataRange : public IoTest {};

// The rows cover both ends of 1 .. 100, a fraction (99.9 is cut to 99 and taken), values just
// below the range, numbers too large for a signed 32-bit integer, and a text that is no number.
TEST_F(DataRange, ranged_reads_keep_the_callers_value_outside_the_range_with_a_warning)
{
    struct Case {
        const char* text; // the attribute's value in .tc form
        bool taken;
        u32 expected;
        const char* message; // part of the warning, "" for none
    };
    const Case cases[] = {
        {"8", true, 8, ""},
        {"1", true, 1, ""},
        {"100", true, 100, ""},
        {"99.9", true, 99, ""},
        {"0", false, 10, "\"count\" = 0 is outside 1 .. 100, keeping 10"},
        {"-1", false, 10, "\"count\" = -1 is outside"},
        {"2147483648", false, 10, "= 2147483648 is outside"},
        {"4294967040", false, 10, "is outside"},
        {"1000000000", false, 10, "\"count\" = 1000000000 is outside"},
        {"\"many\"", false, 10, "\"count\" is no number, keeping 10"},
    };
    for (const Case& c : cases) {
        // Earlier warnings are dropped, since otherwise a message from the previous row could
        // satisfy or spoil this row's checks.
        forget();
        da::Tree tree;
        da::DataParser parser;
        const std::string text = "section { count = " + std::string(c.text) + " }";
        io::MemInputStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(parser.parse_stream(&in, tree)) << text;
        const da::Node* node = tree.root()->find_child("section");
        // 10 lies inside the range and is none of the accepted values in the table, so finding it
        // afterwards means that the caller's value was left alone.
        u32 value = 10;
        EXPECT_EQ(da::Utility::get_uint_in(node, "count", 1, 100, &value, "test"), c.taken) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
        if (c.message[0] != 0) {
            EXPECT_TRUE(logged('W', c.message)) << c.text;
            EXPECT_TRUE(logged('W', "section: \"count\"")) << c.text; // the node and the key
        } else
            EXPECT_TRUE(texts('W').empty()) << c.text;
    }
    // Floats, and a key that is not there (no word).
    da::Tree tree;
    tree.create_root();
    // NaN compares false with both ends of a range, so a check that only asks for too low or too
    // high would let it through.
    tree.add_attribute(tree.root_id(), "step")->set_number(NAN);
    tree.add_attribute(tree.root_id(), "fine")->set_number(0.25f);
    f32 step = 0.5f;
    forget();
    EXPECT_FALSE(da::Utility::get_float_in(tree.root(), "step", 0.001f, 1.0f, &step, "test"));
    EXPECT_EQ(step, 0.5f);
    EXPECT_TRUE(logged('W', "\"step\" = nan is outside"));
    EXPECT_TRUE(da::Utility::get_float_in(tree.root(), "fine", 0.001f, 1.0f, &step, "test"));
    EXPECT_EQ(step, 0.25f);
    forget();
    // A missing key is no mistake: the call returns false as for a refused value, but nothing is
    // logged.
    EXPECT_FALSE(da::Utility::get_float_in(tree.root(), "absent", 0.001f, 1.0f, &step, "test"));
    EXPECT_TRUE(lines().empty());
}

// The number is compared with the range before it is converted to the field's type. A refused
// value is replaced by the declared default, not by what the field held before.
TEST_F(DataRange, a_ranged_member_checks_the_number_before_it_wraps_and_takes_its_default)
{
    struct Case {
        const char* text;
        u32 bytes;
        f32 step;
        bool warned;
    };
    const Case cases[] = {
        {"bytes = 2048 step = 0.25", 2048, 0.25f, false},
        {"bytes = 1024 step = 1", 1024, 1.0f, false},
        {"bytes = -1", 4096, 0.5f, true}, // would wrap to 4 GB in the unsigned field
        {"bytes = 2000000000", 4096, 0.5f, true},
        {"bytes = 0", 4096, 0.5f, true},
        {"bytes = \"-1\"", 4096, 0.5f, true}, // a number written as text is checked the same way
        {"step = 0.0000011", 2048, 0.5f, true},
        {"step = 5", 2048, 0.5f, true},
    };
    for (const Case& c : cases) {
        forget();
        RangedFx fx;
        fx.set_defaults();
        // 2048 lies in the range but is not the default 4096, so the table can tell a member that
        // was refused (4096) from one the text does not mention (2048).
        fx.bytes = 2048;
        fx.step = 0.5f;
        da::Tree tree;
        da::DataParser parser;
        const std::string text = std::string("ranged_fx { ") + c.text + " free = -5 }";
        io::MemInputStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(parser.parse_stream(&in, tree)) << text;
        ASSERT_TRUE(fx.read_from_node(tree.root()->find_child("ranged_fx")));
        EXPECT_EQ(fx.bytes, c.bytes) << c.text;
        EXPECT_EQ(fx.step, c.step) << c.text;
        EXPECT_EQ(fx.free, -5) << c.text; // a member without a range takes any integer
        // The comparison works both ways: rows with accepted values must stay silent.
        EXPECT_EQ(logged('W', "is outside"), c.warned) << c.text;
    }
    forget();
    RangedFx fx;
    da::Tree tree;
    da::DataParser parser;
    const std::string text = "ranged_fx { bytes = -1 }";
    io::MemInputStream in(text.data(), u32(text.size()));
    ASSERT_TRUE(parser.parse_stream(&in, tree));
    fx.read_from_node(tree.root()->find_child("ranged_fx"));
    // This object never had its defaults applied, so the 4096 in the message comes from the
    // descriptor and not from the field.
    EXPECT_TRUE(logged('W', "\"bytes\" = -1 is outside 1024 .. 65536, using its default 4096"));
}

// Each opening brace adds one and each closing brace takes one away, so a text with two opened and
// one closed block gives 1. Braces inside a comment or a quoted text do not count.
TEST_F(DataRange, the_text_reader_counts_the_blocks_left_open)
{
    struct Case {
        const char* text;
        u32 open;
    };
    const Case cases[] = {
        {"a { b = 1 }", 0}, {"a { b { c = 1 }", 1}, {"a { b {", 2}, {"a { /* } */ b = \"}\"", 1}, {"", 0},
    };
    for (const Case& c : cases) {
        da::Tree tree;
        da::DataParser parser;
        io::MemInputStream in(c.text, u32(std::string(c.text).size()));
        // The result is not checked, because some rows are cut off on purpose and only the count
        // of open blocks matters here.
        parser.parse_stream(&in, tree);
        EXPECT_EQ(parser.open_blocks(), c.open) << c.text;
    }
}

} // namespace
} // namespace tarnel::test
