// String utilities: paths, patterns, tokens, numbers, colours, quoting and Base64.
#include "Core/base/StringUtil.h"
#include "Core/math/Color.h"
#include "Core/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace tarnel;
using core::StringUtil;

namespace {

// Normalising edits the text in place, so the literal is first copied into a writable buffer. The
// result is turned into a std::string before that buffer goes out of scope. Inputs longer than 511
// characters would be cut by the copy.
std::string normalized(const char* text, char delim = '/')
{
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%s", text);
    return StringUtil::normalize_path(buf, delim);
}

} // namespace

TEST(StringUtil, normalizes_paths)
{
    // In "./a/./b/../c/" the "." parts vanish, "b/.." cancels out and the closing slash goes,
    // which leaves "a/c". A path that starts with ".." keeps its later ".." too, as "../a/../b"
    // shows. Outer blanks and quotes are stripped, and a drive without a slash gains one: "c:a/b"
    // becomes "c:/a/b".
    struct Case {
        const char* in;
        char delim;
        const char* out;
    } cases[] = {
        {"  \"a\\b\\\\c\" ", '/', "a/b/c"},
        {"./a/./b/../c/", '/', "a/c"},
        {"c:a/b", '/', "c:/a/b"},
        {"c:\\a", '/', "c:/a"},
        {"/x//y", '/', "/x/y"},
        {"\\x\\y", '/', "\\x/y"},
        {".hidden/x", '/', "hidden/x"},
        {"a/b/../../c", '/', "c"},
        {"../a/../b", '/', "../a/../b"},
        {"a/./", '/', "a"},
        {"//server/x", '/', "server/x"},
        {"/", '/', ""},
        {" \t\r\n", '/', ""},
        {"\"\"", '/', ""},
        {"a/b", '\\', "a\\b"},
        {"C:\\x\\\\y\\", '\\', "C:\\x\\y"},
        {"x/:./y", '/', "x/:y"},
        {"data/levels/", '/', "data/levels"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.in, c.delim), c.out) << "'" << c.in << "'";
    EXPECT_EQ(StringUtil::normalize_path(nullptr, '/'), nullptr);

    // An unsupported delimiter raises an assertion, yet the call still returns the text. The
    // recorder has to be alive before the call to catch the message.
    test::AssertRecorder asserts;
    EXPECT_EQ(normalized("a|b", '|'), "a|b");
    EXPECT_TRUE(asserts.saw("delim == '\\\\' || delim == '/'"));
}

TEST(StringUtil, normalizes_utf16_paths)
{
    // The UTF-16 form returns the length instead of a pointer. Reading from the start of the array
    // also shows that the result is moved to the front, over the stripped blank and quote.
    char16_t path[] = u" \"a\\b\\..\\c\" ";
    EXPECT_EQ(StringUtil::normalize_path_w(path, u'/'), 3u);
    EXPECT_EQ(std::u16string(path), u"a/c");
}

TEST(StringUtil, normalizing_never_writes_past_the_buffer)
{
    // A drive path that fills its buffer cannot take the '/' behind the ':'.
    char buf[8] = {'c', ':', 'a', 'b', 'c', 'd', 'e', 0};
    // "c:abcde" takes 7 characters and a NUL, which is all 8 bytes. Inserting the slash would need
    // a ninth, so the text is left alone; the 9-byte array below has just enough room.
    StringUtil::normalize_path(buf, '/', sizeof(buf));
    EXPECT_STREQ(buf, "c:abcde");
    char roomy[9] = "c:abcde";
    StringUtil::normalize_path(roomy, '/', sizeof(roomy));
    EXPECT_STREQ(roomy, "c:/abcde");
}

TEST(StringUtil, splits_paths_and_extensions)
{
    // The split falls at the last separator of either kind, and that separator is dropped. A slash
    // at the very start is the exception: "/file" comes back whole as the name, with an empty
    // directory.
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    } paths[] = {{"dir/sub/file.ext", "dir/sub", "file.ext"},
                 {"file", "", "file"},
                 {"/file", "", "/file"},
                 {"", "", ""},
                 {"a\\b", "a", "b"},
                 {"a/", "a", ""}};
    for (const Case& c : paths) {
        Array<char> dir, name;
        StringUtil::split_path(c.path, &dir, &name);
        EXPECT_STREQ(dir.c_str(), c.dir) << c.path;
        EXPECT_STREQ(name.c_str(), c.name) << c.path;
    }
    Array<char> only_name;
    // Either half may be unwanted; here a null directory is accepted and the name is still
    // delivered.
    StringUtil::split_path("x/y", nullptr, &only_name);
    EXPECT_STREQ(only_name.c_str(), "y");

    // The last dot in the whole text decides, even when it sits in a directory: "dir.v2/file"
    // gives "dir" and "v2/file". Only that last dot counts, so "a.tar.gz" keeps "a.tar" as its
    // base.
    struct Ext {
        const char* name;
        const char* base;
        const char* ext;
    } exts[] = {
        {"dir.v2/file", "dir", "v2/file"}, {"name", "name", ""}, {"a.tar.gz", "a.tar", "gz"}, {".rc", "", "rc"}};
    for (const Ext& c : exts) {
        Array<char> base, ext;
        StringUtil::split_ext(c.name, &base, &ext);
        EXPECT_STREQ(base.c_str(), c.base) << c.name;
        EXPECT_STREQ(ext.c_str(), c.ext) << c.name;
    }

    core::WideBuffer<2048> wdir, wname;
    // The last separator wins whichever kind it is, and the earlier backslash stays unconverted in
    // the directory part.
    StringUtil::split_path_w(u"x\\y/z.tc", &wdir, &wname);
    EXPECT_EQ(std::u16string(wdir.c_str()), u"x\\y");
    EXPECT_EQ(std::u16string(wname.c_str()), u"z.tc");
}

TEST(StringUtil, compares_paths_and_recognises_absolute_ones)
{
    // Letter case, the kind of slash and one closing slash make no difference to equality. A
    // second closing slash does, so the comparison does not normalise its inputs fully.
    struct Eq {
        const char* a;
        const char* b;
        bool equal;
    } eqs[] = {{"Data\\Levels", "data/levels/", true},
               {"Data\\Levels", "data/levels//", false},
               {"a/", "a", true},
               {"a", "b", false},
               {"ab", "a", false},
               {"", "", true}};
    for (const Eq& c : eqs) {
        EXPECT_EQ(StringUtil::path_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // Swapping the arguments checks that the closing slash is forgiven on either side.
        EXPECT_EQ(StringUtil::path_equal(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
    // A drive or device name with a colon counts as absolute, and so does a single '/' followed by
    // a name. A bare "/", a double slash and a single leading backslash do not.
    struct Abs {
        const char* path;
        bool absolute;
    } abs[] = {{"C:\\x", true},     {"\\\\?\\C:\\x", true}, {"HOST0:/x", true},   {"tarnel:/x", true},
               {"/dev/null", true}, {"/APP_HOME/a", true},  {"/home/user", true}, {"x/y", false},
               {"\\x", false},      {"//x", false},         {"/", false},         {"", false}};
    for (const Abs& c : abs)
        EXPECT_EQ(StringUtil::is_absolute_path(c.path), c.absolute) << c.path;
    EXPECT_FALSE(StringUtil::is_absolute_path(nullptr));
    EXPECT_TRUE(StringUtil::is_absolute_path_w(u"c:\\x"));
    EXPECT_FALSE(StringUtil::is_absolute_path_w(u"x"));
}

TEST(StringUtil, matches_star_patterns_without_backtracking)
{
    // A star settles for the first place where the text after it fits and is not retried. For
    // "*.txt" against "a.txt.txt" it stops at the first ".txt", the second is left over, and the
    // match fails. Letter case matters: "A*" does not match "abc".
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"a*c", "abc", true},     {"a*c", "ac", true},       {"*", "anything", true},
        {"*", "", true},          {"abc", "abcd", false},    {"*.txt", "a.txt.txt", false},
        {"*.txt", "a.txt", true}, {"a*b*c", "axbyc", true},  {"", "", true},
        {"", "a", false},         {"A*", "abc", false},      {"**", "x", true},
        {"*x*", "abxcd", true},   {"rhi'*", "rhi'dp", true}, {"a*", "b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtil::match_pattern_groups(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;

    test::AssertRecorder asserts;
    // Pattern and text are identical, so a plain comparison would succeed. The false result comes
    // from the size check on the group table, which wants more entries than twice the text length,
    // here 4096.
    const std::string huge(2048, 'a');
    EXPECT_FALSE(StringUtil::match_pattern_groups(huge.c_str(), huge.c_str()));
    EXPECT_TRUE(asserts.saw("(sizeof(pattern_groups)/sizeof(pattern_groups[0])) > 2*strlen(str)"));
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "a*";
    EXPECT_FALSE(StringUtil::match_pattern_groups(many.c_str(), "aaaa")); // more than 128 groups
}

TEST(StringUtil, tokenizes_into_bounded_lists)
{
    // Empty pieces are skipped, and blanks are trimmed in front of a token but not behind it,
    // hence "a " with its blank. The list holds eight tokens, so the "9" of the third case is
    // dropped without an error.
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a.b.c", ".", {"a", "b", "c"}},
        {"..a..b", ".", {"a", "b"}},
        {"1.2.3.4.5.6.7.8.9", ".", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"  a . b", ".", {"a ", "b"}},
        {"", ".", {}},
    };
    for (const Case& c : cases) {
        core::PathTokens t(c.text, c.separators);
        ASSERT_EQ(t.count, c.tokens.size()) << c.text;
        for (u32 i = 0; i < t.count; ++i)
            EXPECT_EQ(t.tokens[i], c.tokens[i]) << c.text;
    }
    core::PathTokens4 four("a/b/c/d/e", "/");
    EXPECT_EQ(four.count, 4u);
    // Index 4 is past the four stored tokens and reads as an empty string, so callers can ask for
    // optional parts without checking the count first.
    EXPECT_STREQ(four[3], "d");
    EXPECT_STREQ(four[4], "");

    // The separator string is a set of single characters: either ',' or ';' ends a name.
    TokenList names(" one, two ;three", ",;");
    ASSERT_EQ(names.count, 3u);
    EXPECT_STREQ(names[0], "one");
    EXPECT_STREQ(names[1], "two ");
    EXPECT_STREQ(names[2], "three");
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "n" + std::to_string(i) + ",";
    // Forty names go in and the list stops at its limit of 32.
    EXPECT_EQ(TokenList(forty.c_str(), ",").count, 32u);
}

TEST(StringUtil, cuts_texts_longer_than_the_token_buffer)
{
    // The cut comes before the dot at position 300 is reached, so ".tail" is lost and a single
    // token of 219 characters remains.
    std::string long_path(300, 'x');
    long_path += ".tail";
    core::PathTokens t(long_path.c_str(), ".");
    ASSERT_EQ(t.count, 1u);
    EXPECT_EQ(std::strlen(t.tokens[0]), 219u);
    // Tokens point into the buffer inside the object, so they must not be used after it is gone.
    // The next check makes sure that the terminator lies inside that buffer too.
    EXPECT_GE(t.tokens[0], t.buffer);
    EXPECT_LT(t.tokens[0] + 219, t.buffer + sizeof(t.buffer));

    test::AssertRecorder asserts;
    char* tokens[2];
    // The starting 7 proves that the failing call writes the count itself and does not just leave
    // it alone.
    u32 count = 7;
    StringUtil::tokenize("a", ".", 4, nullptr, 2, tokens, &count);
    EXPECT_TRUE(asserts.saw("buf"));
    EXPECT_EQ(count, 0u);
    char buf[8];
    // With a valid buffer the call gets as far as checking the token array, and the call after it
    // as far as checking the count pointer.
    StringUtil::tokenize("a", ".", sizeof(buf), buf, 2, nullptr, &count);
    EXPECT_TRUE(asserts.saw("tokens"));
    StringUtil::tokenize("a", ".", sizeof(buf), buf, 2, tokens, nullptr);
    EXPECT_TRUE(asserts.saw("token_cnt"));
}

TEST(StringUtil, splits_in_place_into_arrays)
{
    // Splitting writes into the text, so it must be a writable array and not a literal. The
    // resulting tokens point into it and last only as long as it does.
    char text[] = "x; y ;;z";
    Array<char*> tokens;
    EXPECT_EQ(StringUtil::tokenize_to_array(text, ";", &tokens), 3u);
    EXPECT_STREQ(tokens[0], "x");
    EXPECT_STREQ(tokens[1], "y ");
    EXPECT_STREQ(tokens[2], "z");
    EXPECT_EQ(StringUtil::tokenize_to_array(nullptr, ";", &tokens), 0u);

    // The keep flag decides whether a quoted word retains its quotes. An unclosed quote makes the
    // call fail, and so does an empty pair of quotes, while an empty line succeeds with no words.
    struct Case {
        const char* line;
        bool keep;
        bool ok;
        std::vector<std::string> words;
    } cases[] = {
        {"run \"a b\"  c", false, true, {"run", "a b", "c"}},
        {"run \"a b\"  c", true, true, {"run", "\"a b\"", "c"}},
        {"\tx\ty ", false, true, {"x", "y"}},
        {"say \"open", false, false, {}},
        {"say \"\" now", true, false, {}},
        {"", false, true, {}},
    };
    for (const Case& c : cases) {
        // Each case splits its own copy, which has to outlive the words that point into it.
        std::string copy = c.line;
        Array<char*> words;
        EXPECT_EQ(StringUtil::all_tokens_match(copy.data(), &words, c.keep), c.ok) << c.line;
        // After a failure the word list is not examined, so this test promises nothing about its
        // contents.
        if (!c.ok)
            continue;
        ASSERT_EQ(words.count(), c.words.size()) << c.line;
        for (u32 i = 0; i < words.count(); ++i)
            EXPECT_EQ(words[i], c.words[i]) << c.line;
    }
    EXPECT_TRUE(StringUtil::split_arguments(nullptr, &tokens, false));

    char lower[4];
    // Four bytes hold three letters and the NUL, so "[Z]" is cut off. The return value points at
    // the terminator.
    EXPECT_EQ(StringUtil::to_lower(lower, "AbC[Z]", sizeof(lower)), lower + 3);
    EXPECT_STREQ(lower, "abc");
}

TEST(StringUtil, reads_numbers)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The end pointer tells success from failure, because the value alone cannot: "nan" reads as 0
    // with 3 characters consumed, while "abc" reads as 0 with none. An incomplete exponent refuses
    // the whole text, so "1e" is not read as 1. Hexadecimal needs its binary exponent: "0x1p4" is
    // 1 * 2^4 = 16, but "0x10" is refused.
    struct Case {
        const char* text;
        double value;
        int consumed; // -1: the end is the start of the text
    } cases[] = {
        {"  -1.5e3", -1500.0, 8},
        {"0x1p4", 16.0, 5},
        {"0x.8p1", 1.0, 6},
        {"0x10", 0.0, -1},
        {"1e", 0.0, -1},
        {"1e+", 0.0, -1},
        {"INF", inf, 3},
        {"-infinity", -inf, 9},
        {"nan", 0.0, 3},
        {"nan(1)", 0.0, -1},
        {"12abc", 12.0, 2},
        {".5", 0.5, 2},
        {"abc", 0.0, -1},
        {"", 0.0, -1},
        {"1.25E-2", 0.0125, 7},
        {"+7", 7.0, 2},
        {"0.000001", 1e-6, 8},
        {"123456789012345678901234567890", 1.2345678901234568e29, 30},
        {"3.14159265358979", 3.14159265358979, 16},
        {"4294967295", 4294967295.0, 10},
        {"1e400", inf, 5},
        {"0", 0.0, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        const double v = StringUtil::to_float(c.text, &end);
        // Infinity minus infinity is not a number, so a tolerance check could not pass and
        // infinities are compared exactly. For an expected 0 the relative tolerance is also 0,
        // which makes that check exact as well.
        if (std::isinf(c.value))
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-15) << c.text;
        EXPECT_EQ(end, c.consumed < 0 ? c.text : c.text + c.consumed) << c.text;
    }
    EXPECT_EQ(StringUtil::to_float("42"), 42.0);
    EXPECT_EQ(StringUtil::hex_value("fF", 2), 255u);
    // A character that is not a hexadecimal digit counts as 0 and raises no error: "1z" gives 1 *
    // 16 + 0.
    EXPECT_EQ(StringUtil::hex_value("1z", 2), 16u);
    EXPECT_TRUE(core::is_digit('7'));
    EXPECT_FALSE(core::is_digit('a'));
}

TEST(StringUtil, prints_numbers)
{
    // Closing zeros are dropped, and the point with them when no decimals remain. The float 0.1
    // widened to double is slightly more than 0.1, and the limited number of decimals hides that.
    // A null text marks the case that is checked by length alone.
    struct Float {
        double value;
        const char* text;
    } floats[] = {{1.5, "1.5"},          {2.0, "2"},       {0.0, "0"},
                  {-0.25, "-0.25"},      {1e6, "1000000"}, {100.0, "100"},
                  {double(0.1f), "0.1"}, {1e300, nullptr}};
    for (const Float& c : floats) {
        char buf[64];
        StringUtil::format_float(buf, c.value);
        if (c.text)
            EXPECT_STREQ(buf, c.text) << c.value;
        else
            EXPECT_EQ(std::strlen(buf), 61u); // cut by the formatter, integer digits kept
    }
    // Groups after the first keep their zeros, so 1001 prints as "1,001". INT64_MIN is included
    // because its magnitude does not fit in an i64, so simply negating it would overflow.
    struct Grouped {
        i64 value;
        char sep;
        const char* text;
    } grouped[] = {{1234567, ',', "1,234,567"},
                   {1000, ',', "1,000"},
                   {0, ',', "0"},
                   {999, ',', "999"},
                   {1000000, '\'', "1'000'000"},
                   {-1234, ',', "-1,234"},
                   {1001, ',', "1,001"},
                   {INT64_MIN, ',', "-9,223,372,036,854,775,808"}};
    for (const Grouped& c : grouped) {
        char buf[64];
        EXPECT_STREQ(StringUtil::format_grouped(c.value, c.sep, buf), c.text);
    }
    char buf[64];
    // The largest 64-bit value takes 20 digits, so a buffer for this call needs at least 21 bytes.
    EXPECT_STREQ(core::format_u64(buf, 18446744073709551615ull), "18446744073709551615");
    EXPECT_STREQ(core::write_zero(buf), "0");
}

TEST(StringUtil, parses_colours)
{
    struct Case {
        const char* text;
        bool ok;
        float r, g, b, a;
    } cases[] = {
        {"#ff000080", true, 1, 0, 0, 128 / 255.0f},
        {"#00FF00", true, 0, 1, 0, 1},
        {"#ff00", false, 9, 9, 9, 9},
        {"ff0000", false, 9, 9, 9, 9},
        {"#gg0000", false, 9, 9, 9, 9},
        {"#ff0000801", false, 9, 9, 9, 9},
    };
    for (const Case& c : cases) {
        // The 9s lie outside the range a parsed channel can have, so finding them afterwards shows
        // that a refused text leaves the colour untouched. Six digits set alpha to 1; with eight,
        // the last pair is alpha, and 0x80 gives 128 / 255.
        Color color(9, 9, 9, 9);
        EXPECT_EQ(StringUtil::parse_color(c.text, &color), c.ok) << c.text;
        EXPECT_FLOAT_EQ(color.r(), c.r) << c.text;
        EXPECT_FLOAT_EQ(color.g(), c.g) << c.text;
        EXPECT_FLOAT_EQ(color.b(), c.b) << c.text;
        EXPECT_FLOAT_EQ(color.a(), c.a) << c.text;
    }
}

TEST(StringUtil, escapes_and_unescapes_quoted_values)
{
    // A line feed and a CR LF pair both become the two characters "\n". In the third case the
    // limit is 4 - 2 = 2 characters: after "a" one is left, the escaped quote needs two, and so no
    // lone backslash is written.
    struct Case {
        const char* text;
        u32 size;
        const char* out;
    } escapes[] = {
        {"a\"b\nc\r\nd", 64, "a\\\"b\\nc\\nd"},
        {"abc", 4, "ab"}, // size - 2 characters
        {"a\"", 4, "a"},  // an escape that no longer fits ends the output
        {"", 8, ""},
    };
    for (const Case& c : escapes) {
        char buf[64];
        char* end = StringUtil::escape_quoted(c.text, c.size, buf);
        EXPECT_STREQ(buf, c.out) << c.text;
        // The returned pointer is at the terminator, so a caller can go on appending from there.
        EXPECT_EQ(end, buf + std::strlen(c.out));
    }
    // A backslash that does not start a known escape is kept, as in "a\b". With size 5 there is
    // room for 3 characters: "ab" fits, but CR LF would make 4, so neither half of the pair is
    // written.
    Case unescapes[] = {
        {"x\\ny", 64, "x\r\ny"}, {"\\\"q\\\"", 64, "\"q\""},
        {"a\\b", 64, "a\\b"},    {"ab\\n", 5, "ab"}, // the CR LF pair would pass size - 2
        {"abcdef", 5, "abc"},
    };
    for (const Case& c : unescapes) {
        char buf[64];
        char* end = StringUtil::unescape_quoted(c.text, c.size, buf);
        EXPECT_STREQ(buf, c.out) << c.text;
        EXPECT_EQ(end, buf + std::strlen(c.out));
    }
    // A line feed survives a round trip (as a CR LF pair).
    char escaped[64], back[64];
    StringUtil::escape_quoted("one\ntwo \"q\"", sizeof(escaped), escaped);
    StringUtil::unescape_quoted(escaped, sizeof(back), back);
    EXPECT_STREQ(back, "one\r\ntwo \"q\"");
}

TEST(StringUtil, encodes_and_decodes_base64)
{
    // Three bytes become four characters. A shorter last group is filled up with '=', so one byte
    // ends in two of them and two bytes end in one.
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        Array<char> text;
        StringUtil::base64_encode(c.bytes, u32(std::strlen(c.bytes)), &text);
        EXPECT_STREQ(text.c_str(), c.text);
        char out[16] = {};
        const u32 n = StringUtil::base64_decode(c.text, sizeof(out), out);
        EXPECT_EQ(n, std::strlen(c.bytes));
        // The decoder's result is a byte count, so the string is built from that length and does
        // not rely on a terminator.
        EXPECT_EQ(std::string(out, n), c.bytes);
    }
    u8 out[4];
    EXPECT_EQ(StringUtil::base64_decode("Zm8", sizeof(out), out), 2u); // no padding
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "fo");
    // The 16 bits 11111011 11111111 split into 111110, 111111 and 1111 padded with two zeros,
    // which are 62, 63 and 60. That covers both non-alphanumeric characters of the alphabet.
    const u8 bits[] = {0xfb, 0xff};
    Array<char> text;
    StringUtil::base64_encode(bits, 2, &text);
    EXPECT_STREQ(text.c_str(), "+/8=");
    // Decoding also takes '-' or '.' for 62 and '_' or ',' for 63. An output of exactly two bytes
    // is enough for the three characters.
    for (const char* alt : {"-_8", ".,8", "+/8"}) {
        u8 decoded[2] = {};
        ASSERT_EQ(StringUtil::base64_decode(alt, 2, decoded), 2u) << alt;
        EXPECT_EQ(decoded[0], 0xfb);
        EXPECT_EQ(decoded[1], 0xff);
    }
    test::AssertRecorder asserts;
    // Eight characters decode to 6 bytes, more than the 2 available. The call then returns 0 and
    // the first byte keeps its 7, so the size is checked before anything is written there.
    u8 small[2] = {7, 7};
    EXPECT_EQ(StringUtil::base64_decode("Zm9vYmFy", sizeof(small), small), 0u);
    EXPECT_TRUE(asserts.saw("sz <= max_sz"));
    EXPECT_EQ(small[0], 7);
}

TEST(PathBuffer, normalises_every_assignment)
{
    core::PathBuffer p(" a\\b\\ ");
    EXPECT_STREQ(p.c_str(), "a/b");
    EXPECT_EQ(p.length(), 3u);
    // The joined text is normalised as a whole, so "x/.." cancels out. An empty directory, as in
    // the next join, adds no leading slash.
    p.join("dir", "x/../y");
    EXPECT_STREQ(p.c_str(), "dir/y");
    p.join("", "n");
    EXPECT_STREQ(p.c_str(), "n");
    p.format("%s\\%d/", "lvl", 3);
    EXPECT_STREQ(p.c_str(), "lvl/3");
    p = nullptr;
    EXPECT_STREQ(p.c_str(), "");

    const std::string long_text(300, 'x');
    // The path is cut to 251 characters. A directory of that length leaves no room in the join
    // below, so the name is lost without an error.
    p = long_text.c_str();
    EXPECT_EQ(p.length(), 251u);
    p.join(long_text.c_str(), "name");
    EXPECT_EQ(p.length(), 251u);
    // A full drive path has no room for the '/' behind ':' and stays as it is.
    const std::string drive = "c:" + std::string(249, 'a');
    p = drive.c_str();
    EXPECT_EQ(p.length(), 251u);
    EXPECT_EQ(std::string(p.c_str()), drive);

    core::PathList list;
    EXPECT_TRUE(list.add("a/b"));
    // Duplicates are recognised despite different case, slashes and a closing slash. The second
    // add returns false and the count stays at 2 after three calls.
    EXPECT_FALSE(list.add("A\\B/"));
    EXPECT_TRUE(list.add("a/c"));
    EXPECT_EQ(list.count(), 2u);

    const char* texts[] = {"zero", "one"};
    core::StringTable table{2, texts};
    EXPECT_STREQ(table.get_or_empty(1), "one");
    // Index 2 equals the count, the first one out of range, and gives an empty string instead of
    // reading past the array.
    EXPECT_STREQ(table.get_or_empty(2), "");
}
