/*
 * Checks the shader tokenizer on short texts: literals, operators, keywords, token names, line
 * counting, #line directives and errors. A tokenizer holds one current token, and its constructor
 * already reads the first, so a test can query at once and calls next to move on. Single-character
 * tokens are represented by their character code, longer ones by Token_ values. After an error the
 * stream gives Token_EndOfStream, so loops end by themselves and has_error tells a failure from a
 * normal end. Tests that check messages create CapturedMessages before the tokenizer, since the
 * constructor may already report.
 */
#include "Engine/ShaderLang/sl_Tokenizer.h"
#include "sl_TestMessages.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace tarnel;
using namespace tarnel::sl;

namespace {

// Collects token kinds up to the end, without Token_EndOfStream itself. An error also ends the
// stream, so it shows up here only as a shorter list.
std::vector<i32> tokens_of(const std::string& text)
{
    Tokenizer tokenizer("t.fx", text.data(), text.size());
    std::vector<i32> tokens;
    while (tokenizer.get_token() != Token_EndOfStream) {
        tokens.push_back(tokenizer.get_token());
        tokenizer.next();
    }
    return tokens;
}

} // namespace

TEST(Tokenizer, reads_numbers_by_suffix_and_delimiter)
{
    // An f suffix makes a float, while 1.0, .5 and 2e3 without a suffix are half. 99999999999 does
    // not fit an i32 and stops at 2147483647. Text that is not a number to its last character,
    // such as 0x1G, comes back whole as one identifier, and so do inf and nan, which C number
    // parsing would accept.
    struct Case {
        const char* text;
        i32 token;
        double value;
    } cases[] = {
        {"1.0f;", Token_FloatLiteral, 1.0},
        {"1.5f", Token_FloatLiteral, 1.5},
        {"1.0", Token_HalfLiteral, 1.0},
        {"1.5h", Token_HalfLiteral, 1.5},
        {".5", Token_HalfLiteral, 0.5},
        {"2e3", Token_HalfLiteral, 2000.0},
        {"2", Token_IntLiteral, 2},
        {"0x1F;", Token_IntLiteral, 31},
        {"99999999999", Token_IntLiteral, 2147483647},
        {"0x1G", Token_Identifier, 0},
        {"1abc", Token_Identifier, 0},
        {"inf", Token_Identifier, 0},
        {"nan", Token_Identifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tokenizer tokenizer("t.fx", c.text, std::strlen(c.text));
        ASSERT_EQ(tokenizer.get_token(), c.token);
        // A double holds each i32 exactly, so the cast back loses nothing even at 2147483647.
        if (c.token == Token_IntLiteral)
            EXPECT_EQ(tokenizer.get_int(), i32(c.value));
        else if (c.token != Token_Identifier)
            EXPECT_FLOAT_EQ(tokenizer.get_float(), float(c.value));
        else
            EXPECT_STREQ(tokenizer.get_identifier(), c.text);
    }
}

TEST(Tokenizer, signs_are_operators_not_part_of_numbers)
{
    EXPECT_EQ(tokens_of("-2"), (std::vector<i32>{'-', Token_IntLiteral}));
    // The longest operator wins: "+=" is taken before "-", which gives four tokens and not five.
    EXPECT_EQ(tokens_of("a+=-b"), (std::vector<i32>{Token_Identifier, Token_PlusEqual, '-', Token_Identifier}));
}

TEST(Tokenizer, reads_operators_keywords_and_symbols)
{
    EXPECT_EQ(tokens_of("<= >= == != ++ -- += -= *= /= && ||"),
              (std::vector<i32>{Token_LessEqual, Token_GreaterEqual, Token_EqualEqual, Token_NotEqual, Token_PlusPlus,
                                Token_MinusMinus, Token_PlusEqual, Token_MinusEqual, Token_TimesEqual,
                                Token_DivideEqual, Token_AndAnd, Token_BarBar}));
    // Keywords match by case and as whole words, so Float and whilex are identifiers.
    EXPECT_EQ(tokens_of("float sampler2DMS write_mask Float whilex"),
              (std::vector<i32>{Token_Float, Token_Sampler2DMS, Token_WriteMask, Token_Identifier, Token_Identifier}));
    // An opening quote is a token of its own and the text behind it is read as ordinary tokens,
    // unless the caller asks for read_quoted.
    EXPECT_EQ(tokens_of("a.b[0]{}\"x ?:~^"),
              (std::vector<i32>{Token_Identifier, '.', Token_Identifier, '[', Token_IntLiteral, ']', '{', '}', '"',
                                Token_Identifier, '?', ':', '~', '^'}));
}

TEST(Tokenizer, names_tokens_for_messages)
{
    // From the kind alone a literal can only be named by its type, such as "int", and an
    // identifier only as "identifier". Some operators have no name of their own and give
    // "unknown".
    struct Case {
        i32 token;
        const char* name;
    } cases[] = {
        {';', ";"},
        {Token_Float, "float"},
        {Token_WriteMask, "write_mask"},
        {Token_If, "if"},
        {Token_PlusPlus, "++"},
        {Token_DivideEqual, "/="},
        {Token_FloatLiteral, "float"},
        {Token_HalfLiteral, "half"},
        {Token_IntLiteral, "int"},
        {Token_Identifier, "identifier"},
        {Token_EndOfStream, "<eof>"},
        {Token_LessEqual, "unknown"},
        {Token_NotEqual, "unknown"},
        {Token_AndAnd, "unknown"},
        {Token_BarBar, "unknown"},
    };
    for (const Case& c : cases) {
        char buffer[256];
        get_token_name(c.token, buffer);
        EXPECT_STREQ(buffer, c.name) << c.token;
    }
    Tokenizer tokenizer("t.fx", "2.5 7 abc", 9);
    // get_token_name is given no size, so the buffer must have room for the longest identifier,
    // 255 characters, and its zero byte.
    char buffer[256];
    tokenizer.get_token_name(buffer);
    // The member knows the current token and prints its value, a fraction with six decimals.
    EXPECT_STREQ(buffer, "2.500000");
    tokenizer.next();
    tokenizer.get_token_name(buffer);
    EXPECT_STREQ(buffer, "7");
    tokenizer.next();
    tokenizer.get_token_name(buffer);
    EXPECT_STREQ(buffer, "abc");
}

TEST(Tokenizer, skips_comments_and_pragmas_and_counts_lines)
{
    const char text[] = "// one\n/* two\nthree */ a\n#pragma pack\n  # pragma x\nb";
    Tokenizer tokenizer("t.fx", text, sizeof(text) - 1);
    ASSERT_EQ(tokenizer.get_token(), Token_Identifier);
    EXPECT_EQ(tokenizer.get_line(), 3);
    tokenizer.next();
    ASSERT_EQ(tokenizer.get_token(), Token_Identifier);
    EXPECT_STREQ(tokenizer.get_identifier(), "b");
    EXPECT_EQ(tokenizer.get_line(), 6);
}

TEST(Tokenizer, unterminated_block_comment_ends_the_input)
{
    EXPECT_TRUE(tokens_of("a /* never closed\n b c").size() == 1);
}

TEST(Tokenizer, text_need_not_end_with_nul)
{
    const char text[] = "12345";
    // The digits go on behind the given length, so a reader that looked for a zero byte would
    // return 12345.
    Tokenizer tokenizer("t.fx", text, 2); // sees "12" only
    ASSERT_EQ(tokenizer.get_token(), Token_IntLiteral);
    EXPECT_EQ(tokenizer.get_int(), 12);
    tokenizer.next();
    EXPECT_EQ(tokenizer.get_token(), Token_EndOfStream);
}

TEST(Tokenizer, line_directive_sets_line_and_file)
{
    const char text[] = "a\n#line 20 \"a.fx\"\nb\n#line 7\nc";
    Tokenizer tokenizer("t.fx", text, sizeof(text) - 1);
    EXPECT_STREQ(tokenizer.get_file_name(), "t.fx");
    tokenizer.next();
    EXPECT_STREQ(tokenizer.get_identifier(), "b");
    EXPECT_EQ(tokenizer.get_line(), 20);
    EXPECT_STREQ(tokenizer.get_file_name(), "a.fx");
    tokenizer.next();
    EXPECT_STREQ(tokenizer.get_identifier(), "c");
    EXPECT_EQ(tokenizer.get_line(), 7);
    // A directive without a file name changes the line only; the name from the earlier one stays.
    EXPECT_STREQ(tokenizer.get_file_name(), "a.fx");
    EXPECT_FALSE(tokenizer.has_error());
}

TEST(Tokenizer, a_line_number_beyond_the_range_stays_at_its_top_through_the_lines_after_it)
{
    const char text[] = "#line 99999999999\n\n\nc";
    Tokenizer tokenizer("t.fx", text, sizeof(text) - 1);
    EXPECT_STREQ(tokenizer.get_identifier(), "c");
    // The number is cut to the largest i32. Two empty lines follow before "c", and counting them
    // must not overflow into negative lines.
    EXPECT_EQ(tokenizer.get_line(), 0x7FFFFFFF);
    EXPECT_FALSE(tokenizer.has_error());
}

TEST(Tokenizer, line_directive_errors_stop_the_stream)
{
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"#line\nx", "syntax error: expected line number after #line"},
        {"#line x\n", "syntax error: expected line number after #line"},
        {"#line 5x\n", "syntax error: expected line number after #line"},
        {"#line 5 a.fx\n", "syntax error: expected '\"' after line number near #line"},
        {"#line 5 \"a.fx\nb\"", "syntax error: expected '\"' before end of line near #line"},
        {"#line 5 \"a.fx", "syntax error: expected '\"' before end of file near #line"},
        {"#line 5 \"a.fx\" x\n", "syntax error: unexpected input after file name near #line"},
        {"#line 5 \"" + std::string(255, 'n') + "\"\n", "syntax error: file name too long near #line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::CapturedMessages messages;
        std::string text = "first\n" + c.text + " more tokens";
        Tokenizer tokenizer("t.fx", text.data(), text.size());
        ASSERT_EQ(tokenizer.get_token(), Token_Identifier);
        tokenizer.next();
        EXPECT_EQ(tokenizer.get_token(), Token_EndOfStream);
        EXPECT_TRUE(tokenizer.has_error());
        ASSERT_EQ(messages.count(), 1u);
        // The message carries the line of the directive itself, because a directive that fails
        // must not apply its number or name.
        EXPECT_EQ(messages.text(), std::string("t.fx(2) : ") + c.message + "\n");
    }
}

TEST(Tokenizer, accepts_longest_line_file_name)
{
    // 254 characters is the longest name accepted; the case above with 255 is refused.
    std::string name(254, 'n');
    std::string text = "#line 3 \"" + name + "\"\nx";
    Tokenizer tokenizer("t.fx", text.data(), text.size());
    EXPECT_FALSE(tokenizer.has_error());
    EXPECT_EQ(tokenizer.get_file_name(), name);
    EXPECT_EQ(tokenizer.get_line(), 3);
}

TEST(Tokenizer, reports_only_the_first_error)
{
    test::CapturedMessages messages;
    Tokenizer tokenizer("t.fx", "a\nb", 3);
    tokenizer.next();
    tokenizer.report_error("first %d", 1);
    tokenizer.report_error("second");
    // The free function goes through the same tokenizer, so it is silenced by the first error as
    // well.
    report_error(tokenizer, "third");
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_EQ(messages.text(), "t.fx(2) : first 1\n");
    tokenizer.next();
    EXPECT_EQ(tokenizer.get_token(), Token_EndOfStream);
}

TEST(Tokenizer, refuses_identifiers_and_quoted_texts_longer_than_its_buffer)
{
    {
        test::CapturedMessages messages;
        // 255 characters is the longest identifier; the next block adds one more and gets an error
        // with no identifier.
        std::string text(255, 'a');
        Tokenizer tokenizer("t.fx", text.data(), text.size());
        EXPECT_EQ(tokenizer.get_token(), Token_Identifier);
        EXPECT_EQ(std::strlen(tokenizer.get_identifier()), 255u);
        EXPECT_EQ(messages.count(), 0u);
    }
    {
        test::CapturedMessages messages;
        std::string text(256, 'a');
        Tokenizer tokenizer("t.fx", text.data(), text.size());
        EXPECT_EQ(tokenizer.get_token(), Token_EndOfStream);
        EXPECT_TRUE(tokenizer.has_error());
        EXPECT_EQ(messages.count(), 1u);
    }
    {
        test::CapturedMessages messages;
        std::string text = "\"" + std::string(300, 'q') + "\" x";
        Tokenizer tokenizer("t.fx", text.data(), text.size());
        // The quote is read as a token without looking at the text behind it, so the length error
        // comes only from read_quoted.
        ASSERT_EQ(tokenizer.get_token(), '"');
        tokenizer.read_quoted();
        EXPECT_EQ(tokenizer.get_token(), Token_EndOfStream);
        EXPECT_TRUE(tokenizer.has_error());
        EXPECT_EQ(messages.count(), 1u);
    }
    {
        std::string text = "\"some text\" x";
        Tokenizer tokenizer("t.fx", text.data(), text.size());
        // Replaces the quote token by an identifier that holds the text between the quotes, blanks
        // included. The closing quote is consumed, so next goes on with "x".
        tokenizer.read_quoted();
        EXPECT_EQ(tokenizer.get_token(), Token_Identifier);
        EXPECT_STREQ(tokenizer.get_identifier(), "some text");
        tokenizer.next();
        EXPECT_STREQ(tokenizer.get_identifier(), "x");
    }
}
