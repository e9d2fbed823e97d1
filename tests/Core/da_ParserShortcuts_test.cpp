// The configuration readers' shortcuts for common values (short numbers, packed colours) and for
// runs of statements, pinned against the general readers they stand in for.
#include "Core/math/Color.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Parser_JSON.h"
#include "Core/io_TestSupport.h"
#include "Core/da_TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Comparing bits allows no tolerance and tells -0.0 from 0.0, which an ordinary comparison takes
// as equal. Copying with memcpy avoids reading the float through a pointer of another type.
u32 bits_of(f32 f)
{
    u32 b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// Numbers of every length around the shortcut's limits (9 digits for decimals, 15 for integers).
std::vector<std::string> number_texts()
{
    std::vector<std::string> texts;
    const char digits[] = "31415926535897932384";
    // Takes the first 1 to 18 digits of the run, so the lengths go past both limits.
    for (u32 count = 1; count <= 18; ++count) {
        const std::string run(digits, count);
        texts.push_back(run);
        texts.push_back("-" + run);
        // Moves the point through the digits, one place at a time up to 6 digits and three at a
        // time beyond, with a minus at odd places. For "314" this gives ".314", "-3.14", "31.4"
        // and "-314.".
        for (u32 point = 0; point <= count; point += (count > 6 ? 3 : 1))
            texts.push_back((point % 2 ? "-" : "") + run.substr(0, point) + "." + run.substr(point));
    }
    // Signs, both zeros, fractions without an exact binary form, and 16777217, which is 2 to the
    // power of 24 plus 1 and the first whole number a 32-bit float cannot hold.
    for (const char* t : {"0", "-0", "+7", "-0.0", "0.1", "2.675", "16777217", "0.30000001", "99999999999"})
        texts.push_back(t);
    return texts;
}

class ParserShortcuts : public IoTest {};

TEST_F(ParserShortcuts, text_reader_numbers_match_the_number_reader)
{
    for (const std::string& text : number_texts()) {
        // A number in quotes has to come out as a number as well, with the same bits as the plain
        // one.
        for (const bool quoted : {false, true}) {
            if (!quoted && (text[0] == '+'))
                continue; // a plain value cannot start with '+'
            da::Tree tree;
            const std::string source = "a = " + (quoted ? "\"" + text + "\"" : text) + "\n";
            const TcResult r = parse_tc(source, tree);
            ASSERT_TRUE(r.ok) << source << r.error;
            const da::Attribute* a = tree.root()->find_attribute("a");
            ASSERT_NE(a, nullptr) << source;
            ASSERT_EQ(a->type(), u32(da::typeNumber)) << source;
            // The expected value is computed by the general reader and then narrowed to 32 bits,
            // so a shortcut that rounds differently fails here.
            EXPECT_EQ(bits_of(a->value.number), bits_of(f32(core::StringUtil::to_float(text.c_str())))) << source;
        }
    }
}

TEST_F(ParserShortcuts, json_reader_numbers_match_the_number_reader)
{
    // JSON numbers start with a digit or '-'.
    std::vector<std::string> texts;
    for (const std::string& t : number_texts())
        if (t[0] != '+' && t[0] != '.')
            texts.push_back(t);
    // Exponents, which the shared list lacks, and two forms with no digit before or after the
    // point, which this reader takes too.
    for (const char* t : {"1e5", "2.5E-3", "-1.25e+2", "0.5e1", "-.5", "5."})
        texts.push_back(t);
    std::string json = "{";
    // Puts all numbers into one object under the keys k0, k1 and so on, so each is read right
    // after another: {"k0":3,"k1":-3 and onwards.
    for (u32 i = 0; i < texts.size(); ++i)
        json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + texts[i];
    json += "}";
    da::Tree tree;
    da::ErrorText error;
    // Reads straight from the string's memory with an explicit length, so the string has to stay
    // unchanged until the parse is done.
    io::MemInputStream in(json.data(), u32(json.size()));
    da::ParserJSON parser(&error);
    ASSERT_TRUE(parser.parse(&in, "numbers.json", tree)) << error.c_str();
    for (u32 i = 0; i < texts.size(); ++i) {
        const da::Attribute* a = tree.root()->find_attribute(("k" + std::to_string(i)).c_str());
        ASSERT_NE(a, nullptr) << texts[i];
        ASSERT_EQ(a->type(), u32(da::typeNumber)) << texts[i];
        EXPECT_EQ(bits_of(a->value.number), bits_of(f32(core::StringUtil::to_float(texts[i].c_str())))) << texts[i];
    }
}

TEST_F(ParserShortcuts, text_reader_colours_match_the_colour_reader)
{
    // Six and eight hex digits, then near misses with five, seven and nine digits and one with a
    // letter past F.
    const char* const texts[] = {"#000000",   "#FFFFFF", "#ff00ff80", "#01020304", "#7F7F7F",
                                 "#80808001", "#12345",  "#1234567",  "#12345G",   "#ABCDEFFF0"};
    for (const char* text : texts) {
        // Starts as opaque white, the value expected of a typed attribute whose text is refused.
        Color color(1.0f, 1.0f, 1.0f, 1.0f);
        const bool is_colour = core::StringUtil::parse_color(text, &color);
        // The same text plain, in quotes and with its type given. The first two leave it to the
        // reader to recognise a colour; the third demands one.
        for (const char* form : {"c = %s\n", "c = \"%s\"\n", "c:c = %s\n"}) {
            char source[64];
            std::snprintf(source, sizeof(source), form, text);
            da::Tree tree;
            const TcResult r = parse_tc(source, tree);
            ASSERT_TRUE(r.ok) << source << r.error;
            const da::Attribute* a = tree.root()->find_attribute("c");
            ASSERT_NE(a, nullptr) << source;
            // Only the third form has a ':' as its second character.
            const bool typed = form[1] == ':';
            if (!is_colour && !typed) {
                // Without a type, a text that is no colour is no error: the attribute becomes a
                // string.
                EXPECT_EQ(a->type(), u32(da::typeString)) << source;
                continue;
            }
            // A typed value that is no colour is opaque white.
            ASSERT_EQ(a->type(), u32(da::typeColor)) << source;
            EXPECT_EQ(a->value.color, color.to_rgba32()) << source;
        }
    }
}

TEST_F(ParserShortcuts, counts_lines_and_columns_across_statements_read_in_one_go)
{
    // Runs of statements separated by blanks, ';', line ends and indentations of every width,
    // each ended by a fault whose message gives the position the run reached.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"a = 1\nb = 2\nc = x/y\n", "stream(3:6): error: unexpected character ('/')\n"},
        {"a = 1; b = 2;c = 3 d = x/y\n", "stream(1:25): error: unexpected character ('/')\n"},
        {"a = 1\n    b = 2\n        c = 3\n            d = x/y\n", "stream(4:18): error: unexpected character ('/')\n"},
        {"a = 1\n   b = 2\n     c = 3\n                 d = x/y\n",
         "stream(4:23): error: unexpected character ('/')\n"},
        {"a = 1\r\n\tb = 2\r\n \t c = x/y\r\n", "stream(3:9): error: unexpected character ('/')\n"},
        {"a = 1\n\n\n    \n    b = \"q\"\n    c = x/y\n", "stream(6:10): error: unexpected character ('/')\n"},
        {"a = 1\n    b = 2 }\n", "stream(2:11): error: '}' without an open block\n"},
        {"a = 1 ;; ;\n  b = 2\n  c d\n", "stream(3:5): error: expected '{' or '=', got 'd' (0x64)\n"},
        {"a = \"x\"b = 2\nc = x/y\n", "stream(2:6): error: unexpected character ('/')\n"},
        {"blk {\n    a = 1\n    b = 2\n}\n}\n", "stream(5:1): error: '}' without an open block\n"},
    };
    for (const auto& c : cases) {
        da::Tree tree;
        const TcResult r = parse_tc(c.source, tree);
        EXPECT_FALSE(r.ok) << c.source;
        // The whole message is compared, so a line or column miscounted anywhere along the run
        // shows up at its end.
        EXPECT_EQ(r.error, c.message) << c.source;
    }
}

TEST_F(ParserShortcuts, keeps_every_statement_of_a_run)
{
    da::Tree tree;
    // Mixes line ends, ';', a tab and a block, and ends without a line end, so the last statement
    // has to be kept when the input simply stops.
    const TcResult r = parse_tc("a = 1\n    b = 2; c = \"t\"\n\tblk {\n        d = #FF0000\n    }\n e = 4.5", tree);
    ASSERT_TRUE(r.ok) << r.error;
    // The dump lists a node's attributes before its blocks, so e comes before blk although it
    // follows it in the source. The colour without an alpha part gets FF.
    EXPECT_EQ(dump(tree), "a=n1;b=n2;c=s\"t\";e=n4.5;blk{d=cFF0000FF;}");
}

} // namespace
} // namespace tarnel::test
