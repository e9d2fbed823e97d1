// The command line: options, values, quotes, plain arguments and response files.
#include "Core/app/CommandLine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel;
using tarnel::test::TempDir;

namespace {

struct Expect {
    const char* text;
    const char* option;
    const char* value; // null: the option is absent
};

// A file in the case's folder.
std::string write_temp(const TempDir& dir, const char* name, const char* content)
{
    const std::string path = dir / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fputs(content, f);
        std::fclose(f);
    }
    return path;
}

} // namespace

TEST(CommandLine, options_and_values)
{
    const Expect cases[] = {
        {"-smoketest", "SMOKETEST", "true"},
        {"/startup_script:level.lua", "startup_script", "level.lua"},
        {"-x=a b", "x", "a"},
        {"-x:\"a b\" c", "x", "a b"},
        {"-x:", "x", ""},
        {"-level:a\"b c\"d -z", "level", "ab cd"},
        {"-a -a:second", "a", "true"},
        {"  \t-y\r\n", "y", "true"},
        {"- y", "y", nullptr},
        {"plain", "plain", nullptr},
    };
    for (const Expect& c : cases) {
        CommandLine cl(c.text);
        const char* v = cl.option_value(c.option);
        if (c.value == nullptr) {
            EXPECT_EQ(v, nullptr) << c.text;
            EXPECT_FALSE(cl.has_option(c.option)) << c.text;
        } else {
            ASSERT_NE(v, nullptr) << c.text;
            EXPECT_STREQ(v, c.value) << c.text;
            EXPECT_TRUE(cl.has_option(c.option)) << c.text;
        }
    }
}

TEST(CommandLine, plain_arguments_between_options)
{
    CommandLine cl("first -x=a second - third");
    ASSERT_EQ(cl.argument_count(), 3u);
    EXPECT_STREQ(cl.argument(0), "first");
    EXPECT_STREQ(cl.argument(1), "second");
    EXPECT_STREQ(cl.argument(2), "third");
    EXPECT_EQ(cl.option_count(), 1u);
    EXPECT_EQ(cl.argument(3), nullptr);

    CommandLine empty(nullptr);
    EXPECT_FALSE(empty.has_option("x"));
    EXPECT_EQ(empty.argument_count(), 0u);
}

TEST(CommandLine, absolute_paths_are_arguments_not_options)
{
    CommandLine cl("/home/player/saves/slot1.tc /startup_script:scripts/a.lua /tmp");
    ASSERT_EQ(cl.argument_count(), 1u);
    EXPECT_STREQ(cl.argument(0), "/home/player/saves/slot1.tc");
    EXPECT_STREQ(cl.option_value("startup_script"), "scripts/a.lua");
    // A single segment cannot be told from an option and stays one.
    EXPECT_TRUE(cl.has_option("tmp"));
}

TEST(CommandLine, response_files_expand_in_place)
{
    const TempDir dir("tarnel-cmdline");
    const std::string path = write_temp(dir, "args.rsp", "-a -b");
    const std::string text = "@" + path + " -z";
    CommandLine cl(text.c_str());
    // No separator follows the file's content: its last option runs into the next token.
    EXPECT_STREQ(cl.text(), "-a -b-z");
    EXPECT_TRUE(cl.has_option("a"));
    EXPECT_TRUE(cl.has_option("b-z"));
    EXPECT_FALSE(cl.has_option("z"));

    const std::string lines = write_temp(dir, "lines.rsp", "-p:1\r\n-q:\"two words\"\n");
    const std::string text2 = "@" + lines + " tail";
    CommandLine cl2(text2.c_str());
    EXPECT_STREQ(cl2.option_value("p"), "1");
    EXPECT_STREQ(cl2.option_value("q"), "two words");
    ASSERT_EQ(cl2.argument_count(), 1u);
    EXPECT_STREQ(cl2.argument(0), "tail");
}

TEST(CommandLine, missing_response_file_stays_a_plain_argument)
{
    CommandLine cl("@/nonexistent/tarnel/args.rsp -k");
    ASSERT_EQ(cl.argument_count(), 1u);
    EXPECT_STREQ(cl.argument(0), "@/nonexistent/tarnel/args.rsp");
    EXPECT_TRUE(cl.has_option("k"));
}

TEST(CommandLine, copy_parses_first_and_keeps_everything)
{
    CommandLine original("-smoketest level1");
    const CommandLine copy(original);
    EXPECT_TRUE(copy.has_option("smoketest"));
    ASSERT_EQ(copy.argument_count(), 1u);
    EXPECT_STREQ(copy.argument(0), "level1");
    EXPECT_STREQ(copy.text(), "-smoketest level1");
}

// Built from a program's arguments, each word is one token as given: quotes and spaces stay in
// the value or the argument they are in, nothing runs into the next word, no length is cut, and
// a word that names no option (empty, a lone dash) stays an argument to be seen.
TEST(CommandLine, words_are_taken_as_given)
{
    const std::string long_value(20000, 'v');
    const std::string long_word = "-track=" + long_value;
    const struct {
        std::vector<const char*> words;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<std::string> arguments;
    } cases[] = {
        {{"-smoketest"}, {{"smoketest", "true"}}, {}},
        {{"-x=a b", "c"}, {{"x", "a b"}}, {"c"}},
        {{"-track=a\"b", "-fixed_steps=xyz", "-smoketest"},
         {{"track", "a\"b"}, {"fixed_steps", "xyz"}, {"smoketest", "true"}},
         {}},
        {{"-x:\"a b\""}, {{"x", "\"a b\""}}, {}},
        {{"-x:", "-y=", "-z==1"}, {{"x", ""}, {"y", ""}, {"z", "=1"}}, {}},
        {{"two words", "-", "", "-=v", "/home/player/a.tc"}, {}, {"two words", "-", "", "-=v", "/home/player/a.tc"}},
        {{"/startup_script:level.lua"}, {{"startup_script", "level.lua"}}, {}},
        {{long_word.c_str(), "-after"}, {{"track", long_value}, {"after", "true"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : std::string(c.words[0]).substr(0, 40));
        CommandLine cl(u32(c.words.size()), c.words.data());
        ASSERT_EQ(cl.option_count(), c.options.size());
        for (u32 i = 0; i < c.options.size(); ++i) {
            EXPECT_EQ(cl.option_name(i), c.options[i].first);
            EXPECT_EQ(cl.option_value_at(i), c.options[i].second);
        }
        ASSERT_EQ(cl.argument_count(), c.arguments.size());
        for (u32 i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(cl.argument(i), c.arguments[i]);
    }
    // The copy the core keeps holds the same.
    const char* words[] = {"-level=a b", "c d"};
    CommandLine original(2, words);
    const CommandLine copy(original);
    EXPECT_STREQ(copy.option_value("level"), "a b");
    ASSERT_EQ(copy.argument_count(), 1u);
    EXPECT_STREQ(copy.argument(0), "c d");
}

// A response file among the words is read as a text (blanks split it, quotes group a value) and
// ends at its last token; one that does not open stays a plain argument.
TEST(CommandLine, a_response_file_among_words_is_read_as_a_text_of_its_own)
{
    const TempDir dir("tarnel-cmdline");
    const std::string path = write_temp(dir, "words.rsp", "-a -q:\"two words\" tail");
    const std::string at = "@" + path;
    const char* words[] = {at.c_str(), "-z", "@/nonexistent/tarnel/args.rsp"};
    CommandLine cl(3, words);
    EXPECT_TRUE(cl.has_option("a"));
    EXPECT_STREQ(cl.option_value("q"), "two words");
    EXPECT_STREQ(cl.option_value("z"), "true");
    ASSERT_EQ(cl.argument_count(), 2u);
    EXPECT_STREQ(cl.argument(0), "tail");
    EXPECT_STREQ(cl.argument(1), "@/nonexistent/tarnel/args.rsp");
}

// The numbers an option's value holds: all of the text, in decimal, within the range; a whole
// range takes no fraction. Anything else leaves the output as it was.
TEST(CommandLine, a_number_is_all_of_the_value_within_its_range)
{
    constexpr NumberRange whole{true, 0.0, 100.0}, real{false, -1.0, 2.5};
    const struct {
        const char* text;
        const NumberRange& range;
        bool read;
        double value;
    } cases[] = {
        {"0", whole, true, 0.0},     {"100", whole, true, 100.0}, {"007", whole, true, 7.0},
        {"101", whole, false, 0.0},  {"-1", whole, false, 0.0},   {"1.5", whole, false, 0.0},
        {"", whole, false, 0.0},     {"true", whole, false, 0.0}, {"+5", whole, false, 0.0},
        {" 5", whole, false, 0.0},   {"5 ", whole, false, 0.0},   {"5x", whole, false, 0.0},
        {"1e2", whole, false, 0.0},  {"0x10", whole, false, 0.0}, {"-", whole, false, 0.0},
        {"2.5", real, true, 2.5},    {"-1", real, true, -1.0},    {"-0.5", real, true, -0.5},
        {"2.51", real, false, 0.0},  {".5", real, false, 0.0},    {"1.", real, false, 0.0},
        {"1.2.3", real, false, 0.0}, {"inf", real, false, 0.0},   {"nan", real, false, 0.0},
        {"1e0", real, false, 0.0},
    };
    for (const auto& c : cases) {
        double out = 42.0;
        EXPECT_EQ(parse_number(c.text, c.range, &out), c.read) << "\"" << c.text << "\"";
        EXPECT_EQ(out, c.read ? c.value : 42.0) << "\"" << c.text << "\"";
    }
    double out = 42.0;
    EXPECT_FALSE(parse_number(nullptr, whole, &out));
    EXPECT_EQ(out, 42.0);
}
