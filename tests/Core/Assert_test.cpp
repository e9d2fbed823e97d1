// Bounded formatting and the assertion reporter.
#include "Core/log/Assert.h"
#include "Core/log/Crash.h"
#include "Core/log/Log.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tarnel;
using test::RecordingOutput;

namespace {

// vformat_to takes a va_list, which a test cannot write as a literal. This variadic wrapper builds
// one, so both formatters can be driven from the same table.
int vformat_wrapper(char* buf, u32 size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int n = core::vformat_to(buf, size, fmt, args);
    va_end(args);
    return n;
}

// One row of the cut table. The result is the text's length when it fits and the size itself when
// it was cut, so a caller can detect a cut by comparing the result with the size.
struct CutCase {
    const char* name;
    bool whole_size; // vformat_to instead of format_to
    u32 size;
    const char* text;
    int result;
    const char* kept;
};

// Fills a guarded buffer, formats into its first `size` bytes and checks nothing beyond was touched.
void check_cut(const CutCase& c)
{
    SCOPED_TRACE(c.name);
    char buf[64];
    // The fill character does not occur in the test texts, so a byte past the size that differs
    // from it was written by the formatter.
    std::memset(buf, '#', sizeof(buf));
    const int n =
        c.whole_size ? vformat_wrapper(buf, c.size, "%s", c.text) : core::format_to(buf, c.size, "%s", c.text);
    EXPECT_EQ(n, c.result);
    EXPECT_STREQ(buf, c.kept);
    for (u32 i = c.size; i < sizeof(buf); ++i)
        ASSERT_EQ(buf[i], '#') << "byte " << i << " written past the size";
}

// The handler, the verbosity and the recorded output are process-wide, so each test starts from a
// known state and puts the handler back afterwards. A handler left installed would be called by
// later tests.
class AssertReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        crash::set_assert_handler(nullptr, nullptr);
    }
    void TearDown() override
    {
        crash::set_assert_handler(nullptr, nullptr);
        log::session_close();
    }
    // Joins the lines of level 'p', the level assertion reports are recorded at. The text
    // accumulates within a test, so a later call also contains what earlier reports printed.
    static std::string printed()
    {
        std::string all;
        for (const test::LogLine& l : RecordingOutput::of_level('p'))
            all += l.text;
        return all;
    }

    // The report lines alone, without the call stacks printed after non-silent ones.
    static std::string report_lines()
    {
        std::string lines;
        for (const test::LogLine& l : RecordingOutput::of_level('p'))
            if (std::string(l.text).find(" : *** ") != std::string::npos)
                lines += l.text;
        return lines;
    }
};

int g_handler_calls = 0;
bool g_handler_answer = false;

// Counts its calls and answers what the test has set, except for silent reports, which get false.
// The user pointer must be the one given at installation, here the address of the counter.
bool answering_handler(const char*, const char*, const char*, int, bool silent, void* user)
{
    ++g_handler_calls;
    EXPECT_EQ(user, &g_handler_calls);
    return silent ? false : g_handler_answer;
}

// A handler that fails an assertion of its own while the first is being reported.
bool reentering_handler(const char*, const char*, const char*, int, bool, void*)
{
    ++g_handler_calls;
    // The nested report answers false without entering this handler again; if it did, the two
    // would call each other without end.
    EXPECT_FALSE(core::report_assertion("inner", "", "inner.cpp", 1, false));
    return true;
}

} // namespace

TEST(Format, cuts_to_the_size_and_reports_the_cut)
{
    // format_to gives up one character more than vformat_to. With size 16, a text of 15 characters
    // fits vformat_to, which answers 15, but format_to cuts it to 14 and answers 16. Fourteen
    // characters is therefore the longest text that format_to keeps whole at that size.
    const CutCase cases[] = {
        {"format_to_cut_keeps_size_minus_2", false, 16, "abcdefghijklmnopqrst", 16, "abcdefghijklmn"},
        {"vformat_to_cut_keeps_size_minus_1", true, 16, "abcdefghijklmnopqrst", 16, "abcdefghijklmno"},
        {"format_to_size_1_writes_terminator", false, 1, "abc", 1, ""},
        {"vformat_to_size_1_writes_terminator", true, 1, "abc", 1, ""},
        {"format_to_fits_size_minus_2", false, 16, "abcdefghijklmn", 14, "abcdefghijklmn"},
        {"format_to_size_minus_1_is_cut", false, 16, "abcdefghijklmno", 16, "abcdefghijklmn"},
        {"vformat_to_fits_size_minus_1", true, 16, "abcdefghijklmno", 15, "abcdefghijklmno"},
        {"vformat_to_size_is_cut", true, 16, "abcdefghijklmnop", 16, "abcdefghijklmno"},
        {"empty_text", false, 4, "", 0, ""},
    };
    for (const CutCase& c : cases)
        check_cut(c);
}

TEST(Format, refuses_null_buffer_zero_size_and_null_format)
{
    char buf[8] = "keep";
    EXPECT_EQ(core::format_to(nullptr, 8, "x"), -1);
    EXPECT_EQ(core::format_to(buf, 0, "x"), -1);
    EXPECT_EQ(vformat_wrapper(nullptr, 8, "x"), -1);
    EXPECT_EQ(vformat_wrapper(buf, 0, "x"), -1);
    const char* no_format = nullptr;
    // This empty list is passed on the strength of the null format being refused before an
    // argument is read.
    va_list none{};
    EXPECT_EQ(core::vformat_to(buf, 8, no_format, none), -1);
    // A refused call writes nothing, not even a terminator.
    EXPECT_STREQ(buf, "keep");
}

TEST(Format, formats_numbers_portably)
{
    char buf[64];
    // 20 digits, a space, 3 hexadecimal digits, a space and 2 letters make 27. The number is the
    // largest that 64 bits hold, so a narrower conversion would show.
    EXPECT_EQ(core::format_to(buf, sizeof(buf), "%llu %llX %s", 18446744073709551615ull, 0xABCull, "ok"), 27);
    EXPECT_STREQ(buf, "18446744073709551615 ABC ok");
}

TEST_F(AssertReport, prints_the_source_position_line)
{
    // An empty message leaves the expression alone between the quotes; a message is joined to it
    // by a comma. The silent flag changes the heading but does not suppress the line.
    EXPECT_FALSE(core::report_assertion("i < _used", "", "Core/Array.h", 42, false));
    EXPECT_FALSE(core::report_assertion("key != 0", "bad", "Core/HashTab.h", 7, false));
    EXPECT_FALSE(core::report_assertion("x", "quiet", "a.cpp", 1, true));
    EXPECT_EQ(report_lines(), "Core/Array.h(42) : *** Assert failure ***  \"i < _used\" \n"
                              "Core/HashTab.h(7) : *** Assert failure ***  \"key != 0, bad\" \n"
                              "a.cpp(1) : *** Silent Assert ***  \"x, quiet\" \n");
}

TEST_F(AssertReport, macros_report_and_continue)
{
    int reached = 0;
    // Fails because reached is still 0. The increments that follow prove that execution goes on
    // after a failed assertion.
    TARNEL_ASSERT(reached == 1);
    ++reached;
    TARNEL_ASSERT_MSG(reached == 5, "needs five");
    ++reached;
    TARNEL_ASSERT(reached == 2); // holds: prints nothing
    EXPECT_EQ(reached, 2);
    const std::string all = printed();
    EXPECT_NE(all.find("*** Assert failure ***  \"reached == 1\" \n"), std::string::npos);
    EXPECT_NE(all.find("\"reached == 5, needs five\""), std::string::npos);
    EXPECT_EQ(all.find("reached == 2"), std::string::npos);
}

TEST_F(AssertReport, answers_what_the_installed_handler_answers)
{
    g_handler_calls = 0;
    crash::set_assert_handler(answering_handler, &g_handler_calls);
    g_handler_answer = true;
    EXPECT_TRUE(core::report_assertion("a", "", "f.cpp", 1, false));
    g_handler_answer = false;
    EXPECT_FALSE(core::report_assertion("a", "", "f.cpp", 2, false));
    // A silent report still reaches the handler, which is why three calls are counted below.
    EXPECT_FALSE(core::report_assertion("a", "", "f.cpp", 3, true));
    EXPECT_EQ(g_handler_calls, 3);
}

TEST_F(AssertReport, ignores_an_assertion_raised_while_reporting)
{
    g_handler_calls = 0;
    crash::set_assert_handler(reentering_handler, nullptr);
    // The outer report keeps its handler's answer, true, although a second assertion failed in the
    // middle of it. The inner one leaves no line and causes no second handler call.
    EXPECT_TRUE(core::report_assertion("outer", "", "outer.cpp", 9, false));
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_EQ(report_lines(), "outer.cpp(9) : *** Assert failure ***  \"outer\" \n");
    // The guard is released afterwards: the next failure is reported again.
    crash::set_assert_handler(nullptr, nullptr);
    core::report_assertion("next", "", "n.cpp", 1, false);
    EXPECT_NE(printed().find("\"next\""), std::string::npos);
}

// A program that feeds hostile input turns the stacks off: each failure is then its line alone,
// and the handler is still asked; turned on again, the stack follows the line.
TEST_F(AssertReport, prints_the_call_stack_only_while_stacks_are_on)
{
    ASSERT_TRUE(crash::assertion_stacks());
    g_handler_calls = 0;
    g_handler_answer = false;
    crash::set_assert_handler(answering_handler, &g_handler_calls);
    crash::set_assertion_stacks(false);
    EXPECT_FALSE(core::report_assertion("bad input", "", "reader.cpp", 5, false));
    // Stacks are a process-wide setting, so they are turned back on before the checks on the
    // output.
    crash::set_assertion_stacks(true);
    const std::string alone = printed();
    EXPECT_EQ(alone, "reader.cpp(5) : *** Assert failure ***  \"bad input\" \n");
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_FALSE(core::report_assertion("bad input", "", "reader.cpp", 5, false));
    EXPECT_EQ(g_handler_calls, 2);
    // The recorded text now holds both reports. Two bare lines would give exactly twice the length
    // of the first, so anything more is the stack of the second.
    EXPECT_GT(printed().size(), 2 * alone.size()) << "no call stack after the line";
}

TEST_F(AssertReport, without_a_handler_the_program_goes_on)
{
    // SetUp has removed any handler, and the answer without one is false, the same as a handler
    // that says to continue.
    EXPECT_FALSE(core::report_assertion("x", "", "x.cpp", 1, false));
}
