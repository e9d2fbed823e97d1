// Text configuration reader: value forms and types, comments, defines, includes, messages, and
// the configuration front's format detection.
#include "Core/base/Date.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Timespan.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io_TestSupport.h"
#include "Core/da_TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnel::test {
namespace {

// The fixture shares its name with the reader, which is why the tests write da::ParserTC when they
// mean the class under test.
class ParserTC : public IoTest {};

// The dump writes an attribute as name=, a type letter, the value and a semicolon: n number, s
// string, w wide string, b bool, c colour, f binary float, d date, t timespan. A child is its name
// with its content in braces. Attributes come before children whatever their order in the source,
// so "a { b { c = 1 } d = 2 }" gives "a{d=n2;b{c=n1;}}".
struct TcCase {
    const char* source;
    const char* tree; // dump of the tree; nullptr when the parse must fail
};

TEST_F(ParserTC, turns_snippets_into_the_expected_trees)
{
    // The expected dates and the span are computed with the same classes the tree values come
    // from, so the table does not depend on their internal units. The text form has the day first:
    // 01.02.2020 is the first of February. Without quotes the value ends at the space, so the time
    // is lost and only the day remains.
    da::Date date(0);
    date.set(2020, 2, 1, 10, 20, 30, 0);
    da::Date day(0);
    day.set(2020, 2, 1, 0, 0, 0, 0);
    da::Timespan span;
    span.parse("1 days 02:03:04.0005");
    // These strings must outlive the table, which keeps pointers into them.
    const std::string date_tree = "d=d" + std::to_string(date.value()) + ";";
    const std::string day_tree = "d=d" + std::to_string(day.value()) + ";";
    const std::string span_tree = "t=t" + std::to_string(span.value()) + ";";

    // A type after the colon changes what a text becomes: 1e5 is a string when untyped and 100000
    // with :n. A typed bool also takes on and off, but fails the parse for other words. A colour
    // is written red, green, blue, alpha and held with red in the lowest byte, so #FF000080
    // becomes 800000FF; without its last pair, alpha is FF. References are resolved through other
    // defines: B stands for $(A), A for 2, and b becomes 2.
    const TcCase cases[] = {
        // numbers, and what is not one
        {"a = 5\n", "a=n5;"},
        {"a = \"5\"\n", "a=n5;"},
        {"a:s = 5\n", "a=s\"5\";"},
        {"a = 5.\n", "a=n5;"},
        {"a = .5\n", "a=n0.5;"},
        {"a = -2.5\n", "a=n-2.5;"},
        {"a = 1e5\n", "a=s\"1e5\";"},
        {"a = 1.2.3\n", "a=s\"1.2.3\";"},
        {"a = 1,5\n", "a=s\"1,5\";"},
        {"a = 99999999999\n", "a=n1e+11;"},
        {"a:n = 1e5\n", "a=n100000;"},
        // a sign before a number, and a number without its leading 0
        {"a = +5\n", "a=n5;"},
        {"a:n = +5\n", "a=n5;"},
        {"a:n = .5\n", "a=n0.5;"},
        {"a:n = +.5\n", "a=n0.5;"},
        {"a:n = 1e+3\n", "a=n1000;"},
        {"a = a+b\n", "a=s\"a+b\";"},
        // bools
        {"a = yes\n", "a=b1;"},
        {"a = TRUE\n", "a=b1;"},
        {"a = No\n", "a=b0;"},
        {"a = \"yes\"\n", "a=b1;"},
        {"a = on\n", "a=s\"on\";"},
        {"a:b = on\n", "a=b1;"},
        {"a:b = OFF\n", "a=b0;"},
        // a bool word is the whole word: one that only begins with it is text, or no bool at all
        {"a = yesterday\n", "a=s\"yesterday\";"},
        {"a = Trues\n", "a=s\"Trues\";"},
        {"a = nothing\n", "a=s\"nothing\";"},
        {"a = falsely\n", "a=s\"falsely\";"},
        {"a = tru\n", "a=s\"tru\";"},
        {"a:b = onward\n", nullptr},
        {"a:b = offer\n", nullptr},
        {"a:b = yesno\n", nullptr},
        // colours
        {"c = #FF000080\n", "c=c800000FF;"},
        {"c = #00FF00\n", "c=cFF00FF00;"},
        {"c = #FF00\n", "c=s\"#FF00\";"},
        {"c:c = red\n", "c=cFFFFFFFF;"},
        // verbatim and quoted texts
        {"v = [[x \"y\" z]]\n", "v=w\"x \"y\" z\";"},
        {"v = [[]]\n", "v=s\"\";"},
        {"v = [[x // gone\n z]]\n", "v=w\"x  z\";"},
        {"v = [[two\nlines]]\n", "v=w\"two\nlines\";"},
        {"q = \"a\\\"b\"\n", "q=s\"a\"b\";"},
        {"q = \"x\\ny\"\n", "q=s\"x\r\ny\";"},
        {"q = \"a b; } // c\"\n", "q=s\"a b; } // c\";"},
        {"q = \"\"\n", "q=s\"\";"},
        {"q:n = \"\"\n", "q=n0;"},
        {"a = \"\\\"ab = 1\n", "a=s\"\\\";ab=n1;"},
        {"x = \"+5\"\n", "x=n5;"},
        {"x = [abc\n", "x=s\"[abc\";"},
        {"x = [\n", "x=s\"[\";"},
        {"w:w = \"h\xC3\xA9llo\"\n", "w=w\"h\xC3\xA9llo\";"},
        {"w = h\xC3\xA9llo\n", nullptr},
        // typed forms
        {"f:f = 0x3F800000\n", "f=f3F800000;"},
        {"f:f = 1.0\n", "f=f00000000;"},
        {"d:d = \"01.02.2020 10:20:30.0000\"\n", date_tree.c_str()},
        {"d:d = 01.02.2020 10:20:30\n", day_tree.c_str()},
        {"t:t = \"1 days 02:03:04.0005\"\n", span_tree.c_str()},
        // empty values
        {"a = ;\n", "a=s\"\";"},
        {"a:n = ;\n", "a=n0;"},
        {"a = 1; b = 2\n", "a=n1;b=n2;"},
        // expressions and defines
        {"v = $(eval 2 * 3)\n", "v=n6;"},
        {"v = $(eval 2 *)\n", "v=n0;"},
        {"v:s = $(eval 2 *)\n", "v=s\"\";"},
        {"#define W 10\nw = $(W)\nx = $(UNKNOWN)\n", "w=n10;x=n0;"},
        {"#define W 10\n#define W 20\nw = $(W)\n", "w=n20;"},
        {"#define A 2\n#define B $(A)\nb = $(B)\n", "b=n2;"},
        {"#define S \"hi\"\ns = $(S)\n", "s=s\"hi\";"},
        {"#define N 4\nv = $(eval $(N) + 1)\n", "v=n5;"},
        {"#define P pre\nv = x$(P)y\n", "v=s\"xprey\";"},
        {"#define W 3 w = $(W)\n", "w=n3;"},
        {"#define E\ne = $(E)\n", "e=n0;"},
        {"v = a$(X\n", "v=s\"a\";"},
        // comments
        {"a = 5// note\nb = 6\n", "a=s\"5b\";=n6;"},
        {"a = 5 // note\nb = 6\n", "a=n5;b=n6;"},
        {"a = 1 /* x\ny */ b = 2\n", "a=n1;b=n2;"},
        {"// only\n\n\n#define K 7\nk = $(K)\n", "k=n7;"},
        // blocks
        {"blk { a = 1 }\n", "blk{a=n1;}"},
        {"blk{a=1}x=2\n", "x=n2;blk{a=n1;}"},
        {"a { b { c = 1 } d = 2 }\n", "a{d=n2;b{c=n1;}}"},
        {"a {\n", nullptr}, // a block left open: the document is cut short
        {"a=1\na=2\n", "a=n1;a=n2;"},
        {"na.me;x[1] = 3\n", "na.me;x[1]=n3;"},
        // line ends and the end of the stream
        {"n = 5", "n=n5;"},
        {"blk { a = 1 }", "blk{a=n1;}"},
        {"a = 1\r\nb { c = x }\r\n// c\r\nd = 2\r\n", "a=n1;d=n2;b{c=s\"x\";}"},
        {"a = 1\r// c\rb = 2\r", "a=n1;"},
        {"q = \"open", ""},
        // a word alone is no statement, not an empty document; after statements it is dropped
        {"name", nullptr},
        {"// a comment\ngarbage\n", nullptr},
        {"a = 1\nstray\n", "a=n1;"},
        // failures
        {"x:q = 1\n", nullptr},
        {"x = a/b\n", nullptr},
        {"a:b = maybe\n", nullptr},
        {"#pragma x\n", nullptr},
        {"}\n", nullptr},
        {"a = 1 */\n", nullptr},
        {"/* open\n", nullptr},
        {"#include \"nowhere.tc\"\n", nullptr},
        {"#include nowhere.tc\n", nullptr},
    };
    for (const TcCase& c : cases) {
        // A new tree for each snippet keeps what an earlier one built, perhaps before failing, out
        // of the dump.
        da::Tree tree;
        const TcResult r = parse_tc(c.source, tree);
        if (c.tree == nullptr) {
            // For a snippet that must fail, just the result counts here. The wording is checked in
            // formats_its_messages_with_file_line_and_column, and what stays in the tree in
            // leaves_what_was_built_before_an_error.
            EXPECT_FALSE(r.ok) << c.source;
            continue;
        }
        EXPECT_TRUE(r.ok) << c.source << " -> " << r.error;
        EXPECT_EQ(dump(tree), c.tree) << c.source;
    }
}

TEST_F(ParserTC, reads_untyped_decimals_exactly_as_the_number_reader_does)
{
    // Short decimals take a shortcut of their own; it must give the very bits of to_float.
    const char* const texts[] = {"0.1",        "-0.0",       "0.125",       "1.23456789",   "123456.789",
                                 "9.99999999", ".000000001", "3.14159265",  "-76543.21",    "5.",
                                 "+5.5",       "0.30000001", "12345.67891", "1234567890.5", "0.0000000001",
                                 "16777217.0", "2.675"};
    for (const char* text : texts) {
        da::Tree tree;
        // The value is quoted but has no type, so the reader still has to find out by itself that
        // it is a number. That is the path with the shortcut; an explicit :n would not test it.
        const std::string source = std::string("a = \"") + text + "\"\n";
        const TcResult r = parse_tc(source, tree);
        ASSERT_TRUE(r.ok) << text << " -> " << r.error;
        const da::Attribute* a = tree.root()->find_attribute("a");
        ASSERT_NE(a, nullptr) << text;
        ASSERT_EQ(a->type(), u32(da::typeNumber)) << text;
        // The reference value is narrowed to f32 after the conversion, not before, since that is
        // the width the tree holds.
        const f32 expected = f32(core::StringUtil::to_float(text));
        // The bytes are compared, because == takes -0.0 and 0.0 for equal and would let a lost
        // sign pass.
        EXPECT_EQ(std::memcmp(&a->value.number, &expected, sizeof(f32)), 0) << text;
    }
}

TEST_F(ParserTC, formats_its_messages_with_file_line_and_column)
{
    // Errors met at a character give line and column, counted from 1: in "x = a/b" the slash is
    // the sixth character, hence 1:6. Errors about a finished value or an open block give the line
    // alone. The literals with a byte-order mark are split after it because a hex escape takes as
    // many hex digits as follow, and would swallow the "a".
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"a = 1 */\n", "stream(1:6): error: expected an expression\n"},
        {"a = 1\n  /* x\n", "stream(2:2): error: unclosed multi-line comment\n"},
        {"a b\n", "stream(1:3): error: expected '{' or '=', got 'b' (0x62)\n"},
        {"x = a/b\n", "stream(1:6): error: unexpected character ('/')\n"},
        // Another encoding's byte-order mark is named: the reader reads UTF-8 only.
        {"\xff\xfe"
         "a = 1\n",
         "stream(1:1): error: a UTF-16 (little-endian) byte-order mark: the document is not "
         "UTF-8, not read\n"},
        {"\xfe\xff"
         "a = 1\n",
         "stream(1:1): error: a UTF-16 (big-endian) byte-order mark: the document is not "
         "UTF-8, not read\n"},
        {"\nx:q = 1\n", "stream(2): error: invalid type specifier 'q'\n"},
        {"a:b = maybe\n", "stream(1): error: invalid boolean value specification (\"maybe\")\n"},
        {"a = 1\n#include \"nowhere.tc\"\n", "stream(2:0): error: can`t find include file nowhere.tc\n"},
        {"a = 1 }\n", "stream(1:7): error: '}' without an open block\n"},
        {"a = 1 #include <nowhere.tc>\n", "stream(1:6): error: can`t find include file nowhere.tc\n"},
        // A document that ends inside a block: cut short, or one '{' too many. The innermost
        // block left open is named.
        {"a {\n  b = 1\n", "stream(1): error: the block opened on this line is never closed (the document ends "
                           "inside 1 block(s))\n"},
        {"a {\n  b {\n    c = \"x\"\n  }\n  d { e = 1\n", "stream(5): error: the block opened on this line is never "
                                                          "closed (the document ends inside 2 block(s))\n"},
        {"a { b = 1 }\n{\n", "stream(2): error: the block opened on this line is never closed (the document ends "
                             "inside 1 block(s))\n"},
        {"a { /* } */ b = \"}\"", "stream(1): error: the block opened on this line is never closed (the document "
                                  "ends inside 1 block(s))\n"},
        {"garbage\n", "stream(1): error: the document ends after the name \"garbage\", with no '=' or '{'\n"},
        {"// c\ngarbage", "stream(2): error: the document ends after the name \"garbage\", with no '=' or '{'\n"},
    };
    for (const auto& c : cases) {
        // The log is emptied so that its last line can come from this case only.
        forget();
        da::Tree tree;
        const TcResult r = parse_tc(c.source, tree);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.error, c.message) << c.source;
        // An empty log must stop the test here, as back() on an empty container is undefined.
        ASSERT_FALSE(lines().empty()) << c.source;
        EXPECT_EQ(lines().back().channel, "ParserTC");
        EXPECT_EQ(lines().back().level, 'E');
        // The caller's error text and the last log line have to be the same string, line break
        // included.
        EXPECT_EQ(lines().back().text, c.message);
    }
}

// A value the reader keeps other than as written leaves the document read: a typed number that
// is none, empty or past the float's range, a wide text that is no UTF-8, a last statement the
// end cuts off. Each is warned about with file and line and counted, the first warning kept for
// a caller that refuses them.
TEST_F(ParserTC, warns_of_each_value_read_other_than_as_written_with_its_line)
{
    // The first row holds values that count as unchanged: a written inf is taken as meant, and
    // 3e38 still fits a float, while -4e38 in a later row does not. A value with bad UTF-8 counts
    // once however many bytes are bad: "Al", then two bad bytes, gives a count of 1, two sequences
    // and a first offset of 2. Surrogate halves encoded in three bytes each pass without a
    // warning.
    const struct {
        const char* source;
        u32 malformed;
        const char* first; // the first warning, "" for none
    } cases[] = {
        {"a:n = 5\nb:n = -2.5\nc = zz\nd:n = 1e5\ne:n = inf\nf:n = -inf\ng:n = 3e38\n", 0, ""},
        {"a = 1\nb:n = zz\n", 1, "stream(2): warning: \"zz\" is no number (read as no number)\n"},
        {"b:n = ;\nc:n = 5x\n", 2, "stream(1): warning: \"\" is no number (read as 0)\n"},
        {"blk {\n  x:n = nan\n}\n", 1, "stream(2): warning: \"nan\" is no number (read as no number)\n"},
        {"q:n = \"\"\n", 1, "stream(1): warning: \"\" is no number (read as 0)\n"},
        {"a:n = 1e999\nb:n = -4e38\n", 2,
         "stream(1): warning: \"1e999\" is past the range of a number (read as inf)\n"},
        {"blk { a = 1 }\nstray\n", 1,
         "stream(2): warning: the document ends after the name \"stray\", with no '=' or '{': dropped\n"},
        {"blk { a = 1 }\nstray", 1,
         "stream(2): warning: the document ends after the name \"stray\", with no '=' or '{': dropped\n"},
        {"a = 1\nb = \"never closed\n", 1,
         "stream(2): warning: the document ends in the value of \"b\", which is never closed: dropped\n"},
        {"a = 1\nb =\n", 1,
         "stream(2): warning: the document ends in the value of \"b\", which is never closed: dropped\n"},
        {"w:w = \"ok \xC3\xA9 \xF0\x9F\x98\x80 \xED\xA0\xBD\xED\xB8\x80\"\n", 0, ""},
        {"a = 1\nw:w = \"Al\xFF\xFEice\"\n", 1,
         "stream(2): warning: \"w\" is no UTF-8 text: 2 bad byte sequence(s), the first at byte 2, each read as "
         "U+FFFD\n"},
        {"v = [[\xE9t\xE9]]\n", 1,
         "stream(1): warning: \"v\" is no UTF-8 text: 2 bad byte sequence(s), the first at byte 0, each read as "
         "U+FFFD\n"},
    };
    for (const auto& c : cases) {
        da::Tree tree;
        da::ErrorText error;
        const std::string text = c.source;
        io::MemInputStream in(text.data(), u32(text.size()));
        // The reader is used directly, not through parse_tc, because the count and the first
        // warning are asked of the parser object after the parse.
        da::ParserTC parser(&error);
        // A warning does not fail the parse: the result is true in all rows, and the count is the
        // way to learn that something was changed.
        EXPECT_TRUE(parser.parse(&in, "stream", tree)) << c.source << " -> " << error.c_str();
        EXPECT_EQ(parser.altered_values(), c.malformed) << c.source;
        EXPECT_STREQ(parser.first_altered_value().c_str(), c.first) << c.source;
    }
    // The front passes the count on, and a next parse starts from none.
    da::DataParser front;
    // One front reads both documents. The second has nothing to warn about, so a count of 0 shows
    // that the first one's did not carry over. The name given to parse_stream is the one that
    // opens the warning.
    da::Tree tree;
    const std::string bad = "a:n = zz\n", good = "a:n = 1\n";
    io::MemInputStream first(bad.data(), u32(bad.size()));
    ASSERT_TRUE(front.parse_stream(&first, "bad.tc", tree, da::DataParser::FormatText));
    EXPECT_EQ(front.altered_values(), 1u);
    EXPECT_STREQ(front.first_altered_value().c_str(), "bad.tc(1): warning: \"zz\" is no number (read as no number)\n");
    io::MemInputStream second(good.data(), u32(good.size()));
    ASSERT_TRUE(front.parse_stream(&second, "good.tc", tree, da::DataParser::FormatText));
    EXPECT_EQ(front.altered_values(), 0u);
}

TEST_F(ParserTC, refuses_a_nul_byte_wherever_it_stands_with_its_line)
{
    // A NUL once ended a name early and dropped the next node's name without a word.
    const std::string nul(1, '\0');
    const std::string cases[] = {
        "a = 1\nb" + nul + "c { d = 2 }\n",   "a = 1\nb = x" + nul + "\n",      "a = 1\n" + nul + "\nb = 2\n",
        "a = 1\n// note" + nul + "\nb = 2\n", "a = 1\n/* note" + nul + " */\n", "a { b = 1 }\n  " + nul,
    };
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        forget();
        da::Tree tree;
        const TcResult r = parse_tc(source, tree);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("stream(2:"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("NUL byte in the text"), std::string::npos) << r.error;
    }
}

// Inside a quoted or verbatim value a NUL byte is the escape \\x00 a writer would have written
// (which the reflected readers cut at), warned of with its place; the document is read.
TEST_F(ParserTC, a_nul_byte_inside_a_quoted_or_verbatim_value_is_read_as_its_escape)
{
    const std::string nul(1, '\0');
    const struct {
        std::string source;
        const char* value; // the attribute b's text as the tree holds it
        const char* warning;
    } cases[] = {
        {"a = 1\nb = \"x" + nul + "y\"\n", "x\\x00y",
         "stream(2:7): warning: a NUL byte in the value of \"b\", read as \\x00\n"},
        {"a = 1\nb:s = \"x" + nul + nul + "\"\n", "x\\x00\\x00",
         "stream(2:9): warning: a NUL byte in the value of \"b\", read as \\x00\n"},
        {"a = 1\nb:w = [[x" + nul + "y]]\n", "x\\x00y",
         "stream(2:10): warning: a NUL byte in the value of \"b\", read as \\x00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        forget();
        da::Tree tree;
        da::ErrorText error;
        io::MemInputStream in(c.source.data(), u32(c.source.size()));
        da::ParserTC parser(&error);
        ASSERT_TRUE(parser.parse(&in, "stream", tree)) << error.c_str();
        // The expected count is derived from the text: "x00" followed by another backslash occurs
        // only where two escapes stand side by side, which is the second row. Each NUL is counted,
        // unlike bad UTF-8, which counts once for a value.
        EXPECT_EQ(parser.altered_values(), std::string(c.value).find("x00\\") != std::string::npos ? 2u : 1u);
        EXPECT_STREQ(parser.first_altered_value().c_str(), c.warning);
        const da::Attribute* b = tree.root()->find_attribute("b");
        ASSERT_NE(b, nullptr);
        std::string text;
        // The value may be held as UTF-16 or as plain text depending on how it was written. The
        // wide form is narrowed unit by unit, which loses nothing because the expected texts are
        // ASCII.
        if (b->type() == u32(da::typeUTF16String))
            for (const utf16_t* w = b->value.wide; *w; ++w)
                text += char(*w);
        else
            text = b->value.text;
        EXPECT_EQ(text, c.value);
    }
}

TEST_F(ParserTC, reports_define_problems_and_goes_on)
{
    // These three problems are reported but do not stop the parse. A redefinition is a warning and
    // the later value wins, so w is 2. A define with a broken or unknown reference is an error in
    // the log, yet the statement after it is still read and the result is true.
    const struct {
        const char* source;
        char level;
        const char* message;
        const char* tree;
    } cases[] = {
        {"#define W 1\n#define W 2\nw = $(W)\n", 'W', "stream(2:0): warning: W redifinition\n", "w=n2;"},
        {"#define B $(NOPE)\nb = 1\n", 'E', "stream(1:0): error: unknown identifier NOPE\n", "b=n1;"},
        {"#define B $(A\nb = 1\n", 'E', "stream(1:0): error: incorrect define reference $(A\n", "b=n1;"},
    };
    for (const auto& c : cases) {
        forget();
        da::Tree tree;
        const TcResult r = parse_tc(c.source, tree);
        EXPECT_TRUE(r.ok) << c.source;
        EXPECT_EQ(dump(tree), c.tree);
        // The level is part of the check: the same words logged as an error instead of a warning
        // would not match.
        EXPECT_TRUE(logged(c.level, c.message)) << c.source;
    }
}

TEST_F(ParserTC, records_first_definitions_in_the_macro_table)
{
    da::Tree tree;
    // The macro table differs from what references see: it keeps the first definition of A, 2,
    // although a $(A) further down would use the later one. B is stored as written, with its
    // reference not yet replaced.
    ASSERT_TRUE(parse_tc("#define A 2\n#define B $(A)\n#define A 3\n", tree).ok);
    ASSERT_NE(tree.find_macro("A"), nullptr);
    EXPECT_STREQ(tree.find_macro("A")->value, "2");
    EXPECT_STREQ(tree.find_macro("B")->value, "$(A)");
}

TEST_F(ParserTC, keeps_the_raw_text_of_a_wide_value_with_references)
{
    da::Tree tree;
    ASSERT_TRUE(parse_tc("#define N 4\nn = $(N)\nw:w = a$(N)\n", tree).ok);
    EXPECT_EQ(tree.root()->find_attribute("n")->raw_text, nullptr); // cleared by the setter
    // The :w value keeps its source text next to the converted one, with $(N) still in it. The
    // pointer is checked first, because the comparison below reads through it.
    ASSERT_NE(tree.root()->find_attribute("w")->raw_text, nullptr);
    EXPECT_STREQ(tree.root()->find_attribute("w")->raw_text, "a$(N)");
}

TEST_F(ParserTC, refuses_over_long_names_defines_expressions_and_values)
{
    // The names of 63 and 64 characters stand on the two sides of the limit: the shorter must be
    // read, the longer is refused at its 64th character.
    const std::string name63(63, 'n');
    const std::string name64(64, 'n');
    const std::string long_ref = "v = $(" + std::string(128, 'R') + ")\n";
    const std::string long_define = "#define " + std::string(128, 'D') + " 1\n";
    const std::string long_expr = "v = $(eval " + std::string(130, '1') + ")\n";
    const std::string long_value = "v = " + std::string(5000, 'x') + "\n";
    const std::string long_expand = "v = \"$(" + std::string(1100, 'x') + ")\"\n";
    const std::string long_quoted = "v:s = \"" + std::string(3000, 'q') + "\"\n";

    da::Tree tree;
    EXPECT_TRUE(parse_tc(name63 + " = 1\n", tree).ok);
    // The columns show when a limit is noticed. The long value fails at column 4100, which is the
    // 4 characters of "v = " and 4096 of the value. The value with a reference fails at 1109, its
    // closing quote: 7 characters up to the name, 1100 of the name, the bracket and the quote. So
    // the length of such a value is tested once it is complete.
    const struct {
        std::string source;
        const char* message;
    } cases[] = {
        {name64 + " = 1\n", "stream(1:64): error: name too long (at most 63 characters)\n"},
        {long_ref, "stream(1:136): error: define name too long (at most 127 characters)\n"},
        {long_define, "stream(1:0): error: define name too long (at most 127 characters)\n"},
        {long_expr, "stream(1:142): error: expression too long (at most 127 characters)\n"},
        {long_value, "stream(1:4100): error: max value length (4096) reached\n"},
        {long_expand, "stream(1:1109): error: value with references too long (at most 1023 characters)\n"},
    };
    for (const auto& c : cases) {
        const TcResult r = parse_tc(c.source, tree);
        // The sources run to thousands of characters, so a failure prints just the first 40.
        EXPECT_FALSE(r.ok) << c.source.substr(0, 40);
        EXPECT_EQ(r.error, c.message);
    }
    // A long quoted string is kept whole.
    ASSERT_TRUE(parse_tc(long_quoted, tree).ok);
    // 3000 characters are more than the 1023 allowed for a value with references, so that limit
    // must not touch a plain string; the one of 4096 is not reached.
    EXPECT_EQ(std::strlen(tree.root()->find_attribute("v")->as_string()), 3000u);
}

TEST_F(ParserTC, bounds_block_nesting)
{
    std::string deep;
    // None of the 300 blocks is closed. The expected message is the one about depth, so the limit
    // has to stop the parse before the end of the text is reached and the open blocks are noticed.
    for (u32 i = 0; i < 300; ++i)
        deep += "b{";
    da::Tree tree;
    const TcResult r = parse_tc(deep, tree);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("blocks nested too deep"), std::string::npos);
}

TEST_F(ParserTC, leaves_what_was_built_before_an_error)
{
    da::Tree tree;
    // Unlike the JSON and binary readers, this one builds straight into the caller's tree and does
    // not take anything back. The block b is still open when the error comes, and it stays with
    // its c; x has no valid value and is not added. A caller has to look at the result before
    // using the tree.
    EXPECT_FALSE(parse_tc("a = 1\nb { c = 2\nx = a/b\n", tree).ok);
    EXPECT_EQ(dump(tree), "a=n1;b{c=n2;}");
}

TEST_F(ParserTC, reads_through_a_window_when_the_stream_hides_its_memory)
{
    // A disk file is read in blocks; a long document crosses many block ends (with comments,
    // directives and step-backs among them).
    TempDir dir;
    std::string text;
    // Each round adds at least 48 characters, and 60 once i has four digits, so the text is over
    // 300000 long. The varying digits shift the pieces, which makes the block ends fall inside
    // names, references, comments and directives alike.
    for (u32 i = 0; i < 6000; ++i)
        text += "#define D" + std::to_string(i) + " " + std::to_string(i) + "\nb" + std::to_string(i) + " { v = $(D" +
                std::to_string(i) + ") /* c */ w = x// n\n}\n";
    write_bytes(dir / "big.tc", text);
    da::Tree tree;
    da::DataParser front;
    ASSERT_TRUE(front.parse_file((dir / "big.tc").c_str(), tree)) << front.error_text().c_str();
    ASSERT_EQ(tree.root()->child_count(), 6000u);
    // A step of 997 looks at seven nodes from 0 to 5982. Each value comes from a define of its
    // own, so a piece lost or read twice at a block end would give a wrong number or a wrong child
    // count.
    for (u32 i = 0; i < 6000; i += 997) {
        const da::Node* n = tree.root()->child(i);
        EXPECT_EQ(dump(n), "v=n" + std::to_string(i) + ";w=s\"x\";") << i;
    }
}

// ---- includes

class ParserTCInclude : public IoTest {
protected:
    // The directory belongs to the fixture, so each test starts with its own set of files and
    // names cannot clash between tests.
    TempDir dir;
    std::string path(const char* rel) { return dir / rel; }
    // Reading goes through the front with a real path, because an include is looked up relative to
    // the file that asks for it. The front is local, so its error text is copied into the result
    // before it ends.
    TcResult parse_file(const char* rel, da::Tree& tree)
    {
        da::DataParser front;
        TcResult r;
        r.ok = front.parse_file(path(rel).c_str(), tree);
        r.error = front.error_text().c_str();
        return r;
    }
};

TEST_F(ParserTCInclude, resolves_relative_to_the_including_file_and_shares_defines)
{
    // X is defined in main.tc and used in sub/inc.tc, Y the other way round, so defines pass in
    // both directions. leaf.tc is asked for by sub/inc.tc and found next to it, in sub. The
    // included statements land in the block that is open at the directive, so x and leaf belong to
    // blk; y comes first in the dump because attributes precede children.
    write_bytes(path("main.tc"), "#define X 1\nblk {\n#include \"sub/inc.tc\"\n}\ny = $(Y)\n");
    write_bytes(path("sub/inc.tc"), "x = $(X)\n#include <leaf.tc>\n#define Y 2\n");
    write_bytes(path("sub/leaf.tc"), "leaf = yes\n");
    da::Tree tree;
    const TcResult r = parse_file("main.tc", tree);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(dump(tree), "y=n2;blk{x=n1;leaf=b1;}");
}

TEST_F(ParserTCInclude, names_the_included_file_in_its_errors)
{
    write_bytes(path("main.tc"), "a = 1\n#include \"bad.tc\"\n");
    write_bytes(path("bad.tc"), "b = 2\nc = a/b\n");
    da::Tree tree;
    const TcResult r = parse_file("main.tc", tree);
    EXPECT_FALSE(r.ok);
    const std::string bad = path("bad.tc");
    // Two messages arise. The first names the real cause and is found in the log; the second, from
    // the directive, replaces it in the error text but carries the same place in bad.tc. The
    // statement b = 2 was read before the error and stays in the tree.
    EXPECT_TRUE(logged('E', bad + "(2:6): error: unexpected character ('/')\n"));
    EXPECT_EQ(r.error, bad + "(2:6): error: can`t parse include file bad.tc\n");
    EXPECT_EQ(dump(tree), "a=n1;b=n2;");
}

TEST_F(ParserTCInclude, a_block_left_open_is_named_with_the_file_that_opened_it)
{
    // An included file may open a block that its includer closes; one that nobody closes fails
    // the document, naming the included file.
    write_bytes(path("open.tc"), "x = 1\ninner {\n");
    write_bytes(path("closes.tc"), "#include \"open.tc\"\n  y = 2\n}\n");
    write_bytes(path("leaves.tc"), "z = 3\n#include \"open.tc\"\n");
    da::Tree tree;
    const TcResult closed = parse_file("closes.tc", tree);
    ASSERT_TRUE(closed.ok) << closed.error;
    EXPECT_EQ(dump(tree), "x=n1;inner{y=n2;}");
    const TcResult left = parse_file("leaves.tc", tree);
    EXPECT_FALSE(left.ok);
    EXPECT_EQ(left.error, path("open.tc") + "(2): error: the block opened on this line is never closed (the "
                                            "document ends inside 1 block(s))\n");
}

TEST_F(ParserTCInclude, refuses_a_file_that_includes_itself)
{
    // self.tc closes the circle directly, while a.tc comes back to itself by way of b.tc and c.tc.
    // The second form has its own wording, so a comparison with just the directly including file
    // would not be enough.
    write_bytes(path("self.tc"), "a = 1\n#include \"self.tc\"\n");
    write_bytes(path("a.tc"), "#include \"b.tc\"\n");
    write_bytes(path("b.tc"), "#include \"c.tc\"\n");
    write_bytes(path("c.tc"), "#include \"a.tc\"\n");
    da::Tree tree;
    TcResult r = parse_file("self.tc", tree);
    EXPECT_FALSE(r.ok);
    // The log is searched here, since the error text may end up with the message of an outer file,
    // as names_the_included_file_in_its_errors shows.
    EXPECT_TRUE(logged('E', "error: include file self.tc includes itself\n"));
    forget();
    r = parse_file("a.tc", tree);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(logged('E', "error: include file a.tc includes itself through"));
}

TEST_F(ParserTCInclude, bounds_the_include_depth)
{
    // The chain f0 to f30 has no circle and its last file exists, so the depth is the one reason
    // to refuse it. Its 30 includes are well past the 16 levels allowed.
    for (u32 i = 0; i < 30; ++i)
        write_bytes(path(("f" + std::to_string(i) + ".tc").c_str()),
                    "#include \"f" + std::to_string(i + 1) + ".tc\"\n");
    write_bytes(path("f30.tc"), "end = 1\n");
    da::Tree tree;
    const TcResult r = parse_file("f0.tc", tree);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(logged('E', "nested too deep (at most 16 levels)"));
}

TEST_F(ParserTCInclude, reads_the_same_file_twice_when_it_is_not_open)
{
    write_bytes(path("main.tc"), "a { \n#include \"part.tc\"\n}\nb {\n#include \"part.tc\"\n}\n");
    // The file has no line break at its end, so the end of an included file must finish the value.
    // Otherwise the 1 would run on into the closing brace of main.tc.
    write_bytes(path("part.tc"), "p = 1");
    da::Tree tree;
    // Including a file again is allowed once the earlier inclusion has ended; what is refused is a
    // file that is still being read. Each copy lands in the block open at its directive.
    const TcResult r = parse_file("main.tc", tree);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(dump(tree), "a{p=n1;}b{p=n1;}");
}

// ---- the configuration front

TEST_F(ParserTCInclude, front_detects_the_format_by_the_first_bytes)
{
    // One "{" is enough for JSON, but a "<" alone is not enough for XML: "<a" is taken as text.
    // Text is the answer when nothing else fits, an empty stream included.
    const struct {
        const char* text;
        u32 format;
    } cases[] = {
        {"<?xml version", da::DataParser::FormatXML},
        {"{\"a\":1}", da::DataParser::FormatJSON},
        {"[1]", da::DataParser::FormatJSON},
        {"TCB3....", da::DataParser::FormatBinary},
        {"a = 1", da::DataParser::FormatText},
        {"<a", da::DataParser::FormatText},
        {"", da::DataParser::FormatText},
        {"{", da::DataParser::FormatJSON},
    };
    for (const auto& c : cases) {
        io::MemInputStream in(c.text, u32(std::strlen(c.text)));
        EXPECT_EQ(da::DataParser::detect_format(&in), c.format) << c.text;
        // Detection has to put the stream back to where it was, or the reader chosen by it would
        // miss the first bytes.
        EXPECT_EQ(in.position(), 0u);
    }
}

TEST_F(ParserTCInclude, front_reports_a_missing_file_and_leaves_the_tree)
{
    da::Tree tree;
    ASSERT_TRUE(parse_tc("keep = 1\n", tree).ok);
    da::DataParser front;
    EXPECT_FALSE(front.parse_file(path("missing.tc").c_str(), tree));
    // The message carries the full path and a line break at its end, and must be the same in the
    // error text and the log.
    const std::string message = "failed to open config file \"" + path("missing.tc") + "\" for reading\n";
    EXPECT_STREQ(front.error_text().c_str(), message.c_str());
    EXPECT_TRUE(logged('E', message));
    // The file fails to open before a reader starts, so the tree keeps what it had. That is
    // different from an error inside a text document, which leaves a partly built tree.
    EXPECT_EQ(dump(tree), "keep=n1;");
}

TEST_F(ParserTCInclude, front_reads_text_from_the_middle_of_a_stream)
{
    const char text[] = "skip = 1\nb = 2\n";
    // The size leaves out the 0 byte that ends the array; passed on, it would be a NUL byte in the
    // document, which the reader refuses.
    io::MemInputStream in(text, u32(sizeof(text) - 1));
    // "skip = 1" and its line break are 9 characters, so reading starts at the b. The reader has
    // to begin at the current position and not go back to the start.
    in.seek(9);
    da::Tree tree;
    da::DataParser front;
    // The format is given, so the front does not have to detect it from the bytes.
    EXPECT_TRUE(front.parse_stream(&in, tree, da::DataParser::FormatText));
    EXPECT_EQ(dump(tree), "b=n2;");
    // The document has no end mark of its own: a text document runs to the end of the stream and
    // leaves nothing behind for a later read.
    EXPECT_TRUE(in.eof());
}

} // namespace
} // namespace tarnel::test
