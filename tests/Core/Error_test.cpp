// Error codes, reporters and the handler chain.
#include "Core/log/Error.h"
#include "Core/log/Log.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnel;
using test::LogLine;
using test::RecordingOutput;

namespace {

// The recorder, the verbosity and the log session are global, so each case sets them up afresh and
// can expect exact line counts from its own reports alone.
class ErrorReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        // Opening the session may itself write lines; clearing afterwards keeps them out of the
        // counts.
        RecordingOutput::clear();
    }
    void TearDown() override
    {
        log::session_close();
        // One case lowers the verbosity to 1, and the setting outlives the fixture object, so it
        // is put back here.
        log::set_verbosity(4);
    }
};

// Answers a fixed value and notes each call in a shared journal.
class ScriptedHandler final : public core::ErrorHandler {
public:
    // The journal is borrowed, not copied: the string must outlive the handler.
    ScriptedHandler(char tag, int answer, std::string* journal) : _tag(tag), _answer(answer), _journal(journal) {}
    // The tag goes into the journal before the answer is returned, so the journal shows the call
    // order across all handlers that share it. The name and the message are overwritten by each
    // call, so they describe only the latest one.
    int on_error(const char* code_name, const char* message) override
    {
        *_journal += _tag;
        last_name = code_name;
        last_message = message;
        return _answer;
    }
    int on_fatal(const char*, const char*) override { return _answer; }

    std::string last_name;
    std::string last_message;

private:
    char _tag;
    int _answer;
    std::string* _journal;
};

class Reporter final : public core::ErrorReporter {};

} // namespace

TEST(ErrorName, names_every_single_bit_code_and_nothing_else)
{
    // Bits 0x2 to 0x20 and 0x1000000 have no name. 0x300 joins SystemError and IOError and still
    // gives the empty text: a combined mask is neither split nor matched to its first bit.
    const struct {
        u32 code;
        const char* name;
    } cases[] = {
        {0x1, "UnknownError"},
        {0x40, "NotFoundError"},
        {0x80, "TimeoutError"},
        {0x100, "SystemError"},
        {0x200, "IOError"},
        {0x400, "FileError"},
        {0x800, "FileExistsError"},
        {0x1000, "FileNotFoundError"},
        {0x2000, "PathNotFoundError"},
        {0x4000, "FileReadOnlyError"},
        {0x8000, "FileAccessDeniedError"},
        {0x10000, "CreateFileError"},
        {0x20000, "OpenFileError"},
        {0x40000, "WriteFileError"},
        {0x80000, "ReadFileError"},
        {0x100000, "NoThreadAvailableError"},
        {0x200000, "DataError"},
        {0x400000, "SyntaxError"},
        {0x800000, "DataFormatError"},
        {0x0, ""},
        {0x2, ""},
        {0x4, ""},
        {0x8, ""},
        {0x10, ""},
        {0x20, ""},
        {0x300, ""},
        {0x1000000, ""},
        {0xFFFFFFFF, ""},
    };
    // Compares characters, not pointers, and a null would not equal "", so an unnamed code must
    // give a real empty string.
    for (const auto& c : cases)
        EXPECT_STREQ(core::error_name(c.code), c.name) << std::hex << c.code;
}

TEST_F(ErrorReports, default_handler_logs_on_the_code_channel)
{
    Reporter r;
    EXPECT_TRUE(r.ok);
    r.report_error(core::SystemError, "cannot signal %s", "event");
    EXPECT_FALSE(r.ok);
    const auto& lines = RecordingOutput::lines();
    // Asserted rather than expected, because the lines are indexed next. One report makes two
    // entries: the message on the code's channel, then a separate raw line end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 'E');
    EXPECT_EQ(lines[0].channel, "SystemError");
    EXPECT_EQ(lines[0].text, "cannot signal event");
    EXPECT_EQ(lines[1].level, 'p');
    EXPECT_EQ(lines[1].text, "\n");
}

TEST_F(ErrorReports, gated_error_still_prints_the_line_end)
{
    // Verbosity 1 drops the 'E' line but not the 'p' line, so one entry remains of the usual two.
    log::set_verbosity(1);
    core::report_error(core::IOError, "not shown");
    const auto& lines = RecordingOutput::lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'p');
    EXPECT_EQ(lines[0].text, "\n");
}

TEST_F(ErrorReports, percent_signs_in_the_text_reach_the_log_unchanged)
{
    // The percent signs arrive as an argument. If the finished text were used as a format again,
    // its %s and %d would ask for arguments that nobody passed.
    core::report_error(core::DataError, "%s", "100%s %d");
    ASSERT_FALSE(RecordingOutput::of_level('E').empty());
    EXPECT_EQ(RecordingOutput::of_level('E')[0].text, "100%s %d");
}

TEST_F(ErrorReports, handlers_run_in_order_by_mask_until_one_stops)
{
    std::string journal;
    ScriptedHandler pass('a', core::ErrorPassOn, &journal);
    ScriptedHandler resolve('b', core::ErrorResolved, &journal);
    ScriptedHandler handled('c', core::ErrorHandled, &journal);
    ScriptedHandler last('d', core::ErrorPassOn, &journal);
    core::ErrorHandlers chain; // its own log handler comes first and passes on
    chain.add(core::SystemError | core::IOError, &pass);
    chain.add(core::IOError, &resolve);
    chain.add(core::FileError, &handled);
    chain.add(0xFFFFFFFFu, &last);
    // Four added handlers plus the chain's own.
    EXPECT_EQ(chain.handler_count(), 5u);

    // IOError matches the masks of a, b and d: a passes on, b resolves, and d is never reached.
    // SystemError matches only a and d. FileError matches c and d, but c stops the walk. DataError
    // falls to the catch-all mask of d.
    const struct {
        u32 code;
        const char* journal;
        bool ok_after;
    } cases[] = {
        {core::IOError, "ab", true},      // resolved: ok comes back
        {core::SystemError, "ad", false}, // nobody resolves
        {core::FileError, "c", false},    // handled: stops, ok stays false
        {core::DataError, "d", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::error_name(c.code));
        journal.clear();
        RecordingOutput::clear();
        // Starts false, as a reporter leaves it after an error, so true afterwards can only come
        // from a handler that resolved it.
        bool ok = false;
        chain.dispatch_error(c.code, "text", &ok);
        EXPECT_EQ(journal, c.journal);
        EXPECT_EQ(ok, c.ok_after);
        ASSERT_EQ(RecordingOutput::of_level('E').size(), 1u); // the log handler saw it first
        EXPECT_EQ(RecordingOutput::of_level('E')[0].channel, core::error_name(c.code));
    }
    // Of the four codes only IOError and SystemError match this handler's mask, and SystemError
    // was dispatched later.
    EXPECT_EQ(pass.last_name, "SystemError");
    EXPECT_EQ(pass.last_message, "text");
    journal.clear();
    // With no flag to set, the walk must still stop at the resolving handler.
    chain.dispatch_error(core::IOError, "no flag", nullptr); // a report without a reporter object
    EXPECT_EQ(journal, "ab");
}

TEST_F(ErrorReports, a_null_handler_is_refused)
{
    core::ErrorHandlers chain;
    chain.add(0x1, nullptr);
    // Only the chain's own log handler is counted; the null was not stored.
    EXPECT_EQ(chain.handler_count(), 1u);
    bool found = false;
    for (const LogLine& l : RecordingOutput::of_level('p'))
        found = found || l.text.find("\"handler\"") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(ErrorFatal, fatal_report_ends_the_process_with_code_13)
{
    // The statement runs in a child process, so the exit does not end the test run. The pattern is
    // a regular expression matched against the child's stderr, hence the escaped parentheses.
    EXPECT_EXIT(
        {
            Reporter r;
            r.report_fatal(core::SystemError, "thread table %s", "broken");
        },
        ::testing::ExitedWithCode(13), "FATAL!!!\\(SystemError\\) > thread table broken");
    // The empty pattern accepts any output; only the exit code is checked here.
    EXPECT_EXIT(core::report_fatal(core::UnknownError, "free-standing"), ::testing::ExitedWithCode(13), "");
}
