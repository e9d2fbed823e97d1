// The command console: aliases turn command lines into script calls.
#include "Core/log/Log.h"
#include "Core/LogRecorder.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnel;
using test::RecordingOutput;

namespace {

// The texts the console ran: the first line of each chunk's listing (the dump flag is on).
std::vector<std::string> scripts()
{
    std::vector<std::string> all;
    // The "001|" prefix and the closing newline are cut off, hence size - 5: the 9 characters of
    // "001|f( )\n" leave the 4 of "f( )".
    for (const test::LogLine& l : RecordingOutput::lines())
        if (l.level == 'p' && l.text.rfind("001|", 0) == 0)
            all.push_back(l.text.substr(4, l.text.size() - 5));
    return all;
}

// Each test gets its own console, but the script environment is one shared instance: it is
// initialized once, and TearDown only resets its flags.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        ScriptEnv& env = ScriptEnv::instance();
        if (!env.initialized())
            env.initialize(nullptr);
        env.set_flags(ScriptEnv::FlagDump);
        // Drops what the setup itself printed, since the tests check exact line counts.
        RecordingOutput::clear();
    }
    void TearDown() override
    {
        ScriptEnv::instance().set_flags(0);
        log::session_close();
    }

    console::Console console;
};

int count_errors()
{
    int n = 0;
    for (const test::LogLine& l : RecordingOutput::lines())
        n += l.level == 'E';
    return n;
}

} // namespace

TEST_F(ConsoleTest, command_lines_become_calls_of_the_alias_function)
{
    ASSERT_TRUE(console.add_alias("k", nullptr, "f"));
    ASSERT_TRUE(console.add_alias("spawn", "dbg", "debug.spawn"));
    struct Case {
        const char* line;
        const char* call;
    };
    // Words become arguments joined by commas, and a quoted text stays one argument with its
    // quotes. No test here defines f or debug.spawn, so a true result means the alias was found,
    // not that the script worked.
    const Case cases[] = {
        {"k x 2", "f( x, 2 )"},
        {"k", "f( )"},
        {"dbg.spawn \"big drone\" 3", "debug.spawn( \"big drone\", 3 )"},
    };
    for (const Case& c : cases) {
        RecordingOutput::clear();
        EXPECT_TRUE(console.run_command(c.line)) << c.line;
        ASSERT_EQ(scripts().size(), 1u) << c.line;
        EXPECT_EQ(scripts()[0], c.call);
    }
    // The name alone does not match an alias that has a group.
    EXPECT_FALSE(console.run_command("spawn 1"));
}

TEST_F(ConsoleTest, unknown_alias_warns_and_bad_lines_fail_silently)
{
    EXPECT_FALSE(console.run_command("teleport 1 2"));
    ASSERT_EQ(RecordingOutput::lines().size(), 1u);
    EXPECT_EQ(RecordingOutput::lines()[0].channel, "Console");
    EXPECT_EQ(RecordingOutput::lines()[0].text, "no command for alias \"teleport\" found\n");

    RecordingOutput::clear();
    EXPECT_FALSE(console.run_command(""));
    // No alias k is added in this test, yet no warning comes: the open quote fails the line before
    // any alias is reported missing.
    EXPECT_FALSE(console.run_command("k \"open"));
    EXPECT_TRUE(RecordingOutput::lines().empty());
    EXPECT_TRUE(scripts().empty());
}

TEST_F(ConsoleTest, long_calls_are_cut_and_script_text_runs_in_console_mode)
{
    ASSERT_TRUE(console.add_alias("k", nullptr, "f"));
    // At 192 characters the line itself stays whole, but its call would take 3 + 190 + 2 = 195 and
    // is cut to 127. The cut loses the closing parenthesis, and run_command still answers true.
    const std::string line = "k " + std::string(190, 'x');
    RecordingOutput::clear();
    EXPECT_TRUE(console.run_command(line.c_str()));
    ASSERT_EQ(scripts().size(), 1u);
    EXPECT_EQ(scripts()[0].size(), 127u);
    auto warned = [](const std::string& text) {
        int n = 0;
        for (const test::LogLine& l : RecordingOutput::lines())
            n += l.level == 'W' && l.channel == "Console" && l.text == text;
        return n;
    };
    EXPECT_EQ(warned("the call of \"k\" cut to 127 characters\n"), 1);
    // A line past the command buffer is cut to 199 characters, and said.
    const std::string longer = "k " + std::string(250, 'y');
    // Of the 252 characters 199 remain, whose call of 202 is again too long, so warned compares
    // whole texts to count just the one meant.
    RecordingOutput::clear();
    EXPECT_TRUE(console.run_command(longer.c_str()));
    EXPECT_EQ(warned("command line of 252 characters cut to 199\n"), 1);

    // Console mode: a compile error is printed raw, without a channel.
    RecordingOutput::clear();
    // A script that does not compile still answers true; the failure shows only in the printed
    // text.
    EXPECT_TRUE(console.run_script("x = = 1"));
    EXPECT_EQ(count_errors(), 0);
    bool raw = false;
    for (const test::LogLine& l : RecordingOutput::lines())
        raw = raw || (l.level == 'p' && l.text.find("error pre-compiling expression (syntax error") == 0);
    EXPECT_TRUE(raw);

    EXPECT_TRUE(Module::initialize(&console, nullptr));
    EXPECT_TRUE(Module::uninitialize(&console));
    // The alias k added at the start must be gone after uninitialize.
    EXPECT_EQ(console.alias_count(), 0u);
}
