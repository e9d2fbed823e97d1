// The log: verbosity gates, session lines, output registry, file lines, fatal exit, hex dump.
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/log/log_Outputs.h"
#include "LogRecorder.h"
#include "support/ClaimHolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tarnel;
using test::LogLine;
using test::RecordingOutput;

namespace {

// True when text has the shape of pattern, where each '#' stands for one decimal digit.
bool has_shape(const std::string& text, const char* pattern)
{
    const std::string p = pattern;
    if (text.size() != p.size())
        return false;
    for (size_t i = 0; i < p.size(); ++i) {
        const bool ok = p[i] == '#' ? (text[i] >= '0' && text[i] <= '9') : text[i] == p[i];
        if (!ok)
            return false;
    }
    return true;
}

class LogSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        log::set_trace_on_error(false);
        log::set_trace_on_warning(false);
        RecordingOutput::install();
    }
    void TearDown() override
    {
        log::session_close();
        log::set_verbosity(4);
    }
};

// A working directory and data home of the test's own, removed afterwards.
class LogFiles : public LogSession {
protected:
    void SetUp() override
    {
        root = test::make_temp_folder("tarnel-log-test");
        ASSERT_FALSE(root.empty());
        old_cwd = std::filesystem::current_path();
        std::filesystem::create_directory(root / "work");
        std::filesystem::current_path(root / "work");
        const char* old = std::getenv("XDG_DATA_HOME");
        had_xdg = old != nullptr;
        if (old)
            old_xdg = old;
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        const char* state = std::getenv("XDG_STATE_HOME");
        had_state = state != nullptr;
        if (state)
            old_state = state;
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        LogSession::SetUp();
    }
    void TearDown() override
    {
        LogSession::TearDown();
        std::filesystem::current_path(old_cwd);
        if (had_xdg)
            setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (had_state)
            setenv("XDG_STATE_HOME", old_state.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(root);
    }
    static std::string read_all(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path main_log() const
    {
        char name[16];
        os::computer_name(name, sizeof(name));
        const char* n = name;
        while (*n == '/' || *n == '\\')
            ++n;
        return root / "state" / "hollow-skyline" / (std::string("Tarnel[") + n + "].log");
    }

    std::filesystem::path root;
    std::filesystem::path old_cwd;
    std::string old_xdg;
    std::string old_state;
    bool had_state = false;
    bool had_xdg = false;
};

// Writes its fatal line to standard error, so that a death test can see it.
class StderrFatalOutput final : public log::Output {
public:
    bool open() override { return true; }
    bool close() override { return true; }
    void print(const char*) override {}
    void note(const char*, const char*) override {}
    void warning(const char*, const char*) override {}
    void error(const char*, const char*) override {}
    void fatal(const char* channel, const char* text) override
    {
        if (enabled)
            std::fprintf(stderr, "[F] %s> %s", channel ? channel : "", text);
    }
};

void install_stderr_fatal_output()
{
    const u32 id = core::hash_string("StderrFatalOutput");
    log::OutputFactory::register_class(id, []() -> log::Output* { return new StderrFatalOutput; });
    log::add_output(id);
    log::enable_output(id, true);
}

} // namespace

TEST_F(LogSession, verbosity_gates_each_level)
{
    log::session_open();
    const struct {
        u32 verbosity;
        const char* levels; // what passes: v verbose note, i note, W, E; p print always
    } cases[] = {{0, "p"}, {1, "p"}, {2, "Ep"}, {3, "WEp"}, {4, "iWEp"}, {5, "viWEp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verbosity);
        log::set_verbosity(c.verbosity);
        RecordingOutput::clear();
        log::note_verbose("ch", "verbose\n");
        log::note("ch", "note\n");
        log::warning("ch", "warning\n");
        log::error("ch", "error\n");
        log::print("print\n");
        std::string got;
        for (const LogLine& l : RecordingOutput::lines())
            got += (l.text == "verbose\n") ? 'v' : l.level;
        EXPECT_EQ(got, c.levels);
    }
}

TEST_F(LogSession, verbosity_is_clamped_to_five)
{
    EXPECT_EQ(log::verbosity(), 4u);
    log::set_verbosity(9);
    EXPECT_EQ(log::verbosity(), 5u);
    log::set_verbosity(0);
    EXPECT_EQ(log::verbosity(), 0u);
}

TEST_F(LogSession, levelled_lines_need_an_open_session)
{
    log::note("ch", "dropped\n");
    log::error("ch", "dropped\n");
    log::print("printed\n");
    ASSERT_EQ(RecordingOutput::lines().size(), 1u);
    EXPECT_EQ(RecordingOutput::lines()[0].text, "printed\n");
}

TEST_F(LogSession, session_open_and_close_write_their_lines)
{
    log::session_open();
    EXPECT_TRUE(log::is_session_open());
    EXPECT_EQ(RecordingOutput::opens(), 2); // enable_output, then session_open
    ASSERT_GE(RecordingOutput::lines().size(), 2u);
    const LogLine& open = RecordingOutput::lines()[0];
    EXPECT_EQ(open.level, 'i');
    EXPECT_EQ(open.channel, "Log");
    EXPECT_TRUE(has_shape(open.text, "[dev] session open at ##:##:##'### on ####-##-##\n")) << open.text;
    EXPECT_EQ(RecordingOutput::lines()[1].level, 'p');
    EXPECT_EQ(RecordingOutput::lines()[1].text, "Tarnel alive and kicking!\n");

    log::session_close();
    EXPECT_FALSE(log::is_session_open());
    EXPECT_EQ(log::output_count(), 0u);
    EXPECT_EQ(RecordingOutput::closes(), 1);
    const LogLine& closed = RecordingOutput::lines().back();
    EXPECT_EQ(closed.channel, "Log");
    EXPECT_TRUE(has_shape(closed.text, "closed at ##:##:##'###\n")) << closed.text;
    log::note("ch", "after close\n");
    EXPECT_EQ(RecordingOutput::lines().back().text, closed.text);
}

// A warning or error that repeats frame after frame from the same place is written once, then
// counted: its line with "(repeated N times)" at most every 64 frames and when the session
// closes, so every time it came is told. Within one frame its first 64 are written; a line that
// comes back after a pause is written as new; another text from that place, the same text from
// another place, and notes are written as ever.
TEST_F(LogSession, a_line_repeated_every_frame_is_written_once_then_counted)
{
    log::session_open();
    RecordingOutput::clear();
    const auto from_elsewhere = [](const char* text) { log::error("tiles", "%s", text); };
    for (u32 frame = 1; frame <= 200; ++frame) {
        log::set_frame(frame);
        log::error("tiles", "tile \"%s\" not found\n", "ramp");
        log::warning("tiles", "tile \"%s\" has no path\n", frame % 2 == 0 ? "ramp" : "arch");
        log::note("tiles", "built\n");
    }
    from_elsewhere("tile \"ramp\" not found\n");
    log::set_frame(300);
    log::error("tiles", "tile \"%s\" not found\n", "ramp");
    log::set_frame(301);
    for (int i = 0; i < 70; ++i)
        log::error("tiles", "tile \"%s\" not found\n", "cave");
    // What a console line causes is its answer: written every time.
    for (u32 frame = 302; frame < 305; ++frame) {
        log::set_frame(frame);
        const log::EveryLineScope answer;
        log::error("console", "error executing expression\n");
    }
    log::session_close();
    int answers = 0;
    for (const LogLine& l : RecordingOutput::lines())
        answers += l.level == 'E' && l.text == "error executing expression\n";
    EXPECT_EQ(answers, 3);
    std::vector<std::string> ramp, arch, cave;
    int notes = 0;
    for (const LogLine& l : RecordingOutput::lines()) {
        notes += l.level == 'i' && l.text == "built\n";
        if (l.text.rfind("tile \"ramp\" not found", 0) == 0)
            ramp.push_back(l.text);
        if (l.text.rfind("tile \"arch\" has no path", 0) == 0)
            arch.push_back(l.text);
        if (l.text.rfind("tile \"cave\"", 0) == 0 && l.level == 'E')
            cave.push_back(l.text);
    }
    EXPECT_EQ(notes, 200);
    const std::vector<std::string> ramp_said = {
        "tile \"ramp\" not found\n",
        "tile \"ramp\" not found (repeated 63 times)\n",
        "tile \"ramp\" not found (repeated 64 times)\n",
        "tile \"ramp\" not found (repeated 64 times)\n",
        "tile \"ramp\" not found\n", // the same text from another place
        "tile \"ramp\" not found (repeated 8 times)\n",
        "tile \"ramp\" not found\n", // after the pause
    };
    EXPECT_EQ(ramp, ramp_said);
    ASSERT_FALSE(arch.empty());
    EXPECT_EQ(arch[0], "tile \"arch\" has no path\n");
    EXPECT_EQ(arch.back(), "tile \"arch\" has no path (repeated 4 times)\n");
    u32 told = 1;
    for (size_t i = 1; i < arch.size(); ++i)
        told += u32(std::strtoul(arch[i].c_str() + arch[i].find("(repeated ") + 10, nullptr, 10));
    EXPECT_EQ(told, 100u);
    ASSERT_EQ(cave.size(), 65u);
    EXPECT_EQ(cave.back(), "tile \"cave\" not found (repeated 6 times)\n");
}

TEST_F(LogSession, texts_pass_through_percent_signs_as_arguments)
{
    log::session_open();
    log::print("%s", "100% %d %s\n");
    log::note("ch", "%s", "50%\n");
    log::print_local("%s", "local 10%\n");
    const auto prints = RecordingOutput::of_level('p');
    EXPECT_EQ(prints[prints.size() - 2].text, "100% %d %s\n");
    EXPECT_EQ(prints.back().text, "local 10%\n");
    EXPECT_EQ(RecordingOutput::of_level('i').back().text, "50%\n");
}

TEST_F(LogSession, keeps_at_most_eight_outputs)
{
    for (int i = 0; i < 10; ++i)
        log::add_output(RecordingOutput::id());
    EXPECT_EQ(log::output_count(), 8u);
    log::add_output(core::hash_string("NoSuchLogOutput"));
    EXPECT_EQ(log::output_count(), 8u);
}

TEST_F(LogSession, disabled_output_keeps_quiet_until_enabled_again)
{
    log::session_open();
    log::enable_output(RecordingOutput::id(), false);
    log::note("ch", "unseen\n");
    log::enable_output(RecordingOutput::id(), true);
    log::note("ch", "seen\n");
    EXPECT_EQ(RecordingOutput::of_level('i').back().text, "seen\n");
    for (const LogLine& l : RecordingOutput::lines())
        EXPECT_NE(l.text, "unseen\n");
}

TEST_F(LogSession, debug_output_clears_its_view_only_once)
{
    log::DebugLogOutput out;
    EXPECT_FALSE(out._cleared);
    EXPECT_TRUE(out.open());
    EXPECT_TRUE(out._cleared);
    EXPECT_TRUE(out.open());
    EXPECT_TRUE(out._cleared);
}

TEST_F(LogSession, builtin_class_ids_are_name_hashes)
{
    EXPECT_EQ(log::file_output_id(), core::hash_string("FileLogOutput"));
    EXPECT_EQ(log::debug_output_id(), core::hash_string("DebugLogOutput"));
    EXPECT_EQ(log::std_output_id(), core::hash_string("StdLogOutput"));
    log::add_output(log::std_output_id());
    log::add_output(log::debug_output_id());
    EXPECT_EQ(log::output_count(), 3u);
}

TEST_F(LogSession, std_output_writes_errors_and_fatals_only)
{
    log::StdLogOutput out;
    out.enabled = true;
    ::testing::internal::CaptureStdout();
    out.note("ch", "n\n");
    out.warning("ch", "w\n");
    out.error("ch", "e\n");
    out.error(nullptr, "null\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR(ch) > e\nERROR() > null\n");
}

TEST_F(LogFiles, file_output_writes_numbered_lines_to_both_files)
{
    log::add_output(log::file_output_id());
    log::enable_output(log::file_output_id(), true);
    log::session_open();
    log::set_frame(7);
    log::note("App", "hello\n");
    log::note(nullptr, "null channel\n");
    log::warning("a-very-long-channel-name", "wide\n");
    log::set_frame(12345);
    log::error("E", "five digits\n");
    log::print("raw %d\n", 5);
    // The main log is the one named as this process's, none once the session is closed.
    char path[4200] = "junk";
    EXPECT_TRUE(log::main_log_path(path, sizeof(path)));
    EXPECT_EQ(std::filesystem::path(path), main_log());
    EXPECT_FALSE(log::main_log_path(path, u32(main_log().string().size()))); // no room for its end
    EXPECT_STREQ(path, "");
    log::session_close();
    EXPECT_FALSE(log::main_log_path(path, sizeof(path)));
    EXPECT_STREQ(path, "");

    const std::string text = read_all(main_log());
    EXPECT_NE(text.find("0000[i] Log             > [dev] session open at "), std::string::npos) << text;
    EXPECT_NE(text.find("Tarnel alive and kicking!\n0007[i] App             > hello\n"
                        "0007[i]                 > null channel\n"
                        "0007[W] a-very-long-channel-name> wide\n"
                        "12345[E] E               > five digits\n"
                        "raw 5\n"
                        "12345[i] Log             > closed at "),
              std::string::npos)
        << text;

    const std::filesystem::path folder = root / "state" / "hollow-skyline";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int dated = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path() == main_log())
            continue;
        ++dated;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(has_shape(name, "test_Core_Log_test--####-##-##--##-##-##'###.log")) << name;
        EXPECT_EQ(read_all(entry.path()), text);
    }
    EXPECT_EQ(dated, 1);
}

TEST_F(LogFiles, file_output_keeps_its_files_when_opened_twice_and_when_disabled)
{
    log::add_output(log::file_output_id());
    log::enable_output(log::file_output_id(), true);
    log::session_open();
    log::note("ch", "one\n");
    log::enable_output(log::file_output_id(), true); // opens again: same files, nothing truncated
    log::enable_output(log::file_output_id(), false);
    log::note("ch", "unseen\n");
    char path[4200];
    EXPECT_FALSE(log::main_log_path(path, sizeof(path))); // a disabled output writes no log file
    log::enable_output(log::file_output_id(), true);
    log::note("ch", "two\n");
    log::session_close();
    const std::string text = read_all(main_log());
    EXPECT_NE(text.find("> one\n"), std::string::npos);
    EXPECT_NE(text.find("> two\n"), std::string::npos);
    EXPECT_EQ(text.find("unseen"), std::string::npos);
}

TEST_F(LogFiles, no_log_file_without_a_state_folder)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    unsetenv("HOME");
    log::FileLogOutput out;
    // No state folder: no log file, in the working folder neither.
    EXPECT_FALSE(out.open());
    EXPECT_EQ(out._main_file, nullptr);
    EXPECT_EQ(out._dated_file, nullptr);
    EXPECT_STREQ(out.file_path(), "");
    out.close();
    EXPECT_TRUE(std::filesystem::is_empty(root / "work"));
    if (home)
        setenv("HOME", old_home.c_str(), 1);
}

TEST(LogFatal, ends_the_process_with_code_13_after_its_line)
{
    EXPECT_EXIT(
        {
            core::core().set_smoke_test(true);
            install_stderr_fatal_output();
            log::session_open();
            log::fatal("Boom", "cannot go on: %d\n", 7);
        },
        ::testing::ExitedWithCode(13), "\\[F\\] Boom> cannot go on: 7");
}

TEST(LogFatal, ends_the_process_also_without_a_session)
{
    EXPECT_EXIT(
        {
            core::core().set_smoke_test(true);
            log::fatal("Boom", "no session\n");
        },
        ::testing::ExitedWithCode(13), "FATAL!!!\\(Boom\\) > no session");
}

TEST(LogFatal, ends_the_process_also_at_verbosity_0)
{
    EXPECT_EXIT(
        {
            core::core().set_smoke_test(true);
            install_stderr_fatal_output();
            log::session_open();
            log::set_verbosity(0);
            log::fatal("Boom", "gated\n");
        },
        ::testing::ExitedWithCode(13), "FATAL!!!\\(Boom\\) > gated");
}

TEST_F(LogSession, hex_dump_lays_out_eight_bytes_a_line)
{
    const u8 bytes[] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00, 0x20, 0x7E};
    RecordingOutput::clear();
    core::hex_dump(bytes, sizeof(bytes));
    const auto prints = RecordingOutput::of_level('p');
    ASSERT_EQ(prints.size(), 3u);
    EXPECT_EQ(prints[0].text, "41 42 43 44   45 46 47 48  | ABCDEFGH\n");
    EXPECT_EQ(prints[1].text, "00 20 7E                   | ..~\n");
    EXPECT_EQ(prints[2].text, "\n");
}

TEST_F(LogSession, hex_dump_shows_high_bytes_as_dots)
{
    const u8 bytes[] = {0xAE, 0xAF, 0xFF};
    RecordingOutput::clear();
    core::hex_dump(bytes, sizeof(bytes));
    const auto prints = RecordingOutput::of_level('p');
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].text, "AE AF FF                   | \xAE..\n");
    EXPECT_EQ(prints[0].text.find('|'), 27u);
}

TEST(LastErrorText, gives_the_system_text_of_errno)
{
    errno = ENOENT;
    EXPECT_STREQ(core::last_error_text(), "No such file or directory");
    errno = 0;
    EXPECT_STREQ(core::last_error_text(), "");
}

namespace {

// What the code under test writes on standard error while the object lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        _saved = dup(2);
        _file = std::tmpfile();
        dup2(fileno(_file), 2);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(_file);
    }
    std::string text()
    {
        restore();
        std::string s;
        std::rewind(_file);
        for (int c; (c = std::fgetc(_file)) != EOF;)
            s += char(c);
        return s;
    }

private:
    void restore()
    {
        if (_saved < 0)
            return;
        std::fflush(stderr);
        dup2(_saved, 2);
        close(_saved);
        _saved = -1;
    }
    int _saved = -1;
    std::FILE* _file = nullptr;
};

} // namespace

// A log file that cannot be made (its path a folder, its folder not writable) and one whose
// writes fail (a full disk) say so on standard error instead of stopping without a word.
TEST_F(LogFiles, files_that_cannot_be_written_say_so_on_standard_error)
{
    std::filesystem::create_directories(main_log());
    {
        StderrCapture err;
        log::FileLogOutput out;
        EXPECT_TRUE(out.open()); // the dated copy
        EXPECT_EQ(out._main_file, nullptr);
        EXPECT_NE(out._dated_file, nullptr);
        const std::string text = err.text();
        EXPECT_NE(text.find("cannot open the log file \"" + main_log().string() + "\""), std::string::npos) << text;
        out.close();
    }
    std::filesystem::remove_all(root / "state");
    std::ofstream(root / "state") << "a file where the folder goes\n";
    {
        StderrCapture err;
        log::FileLogOutput out;
        EXPECT_FALSE(out.open());
        EXPECT_EQ(out._main_file, nullptr);
        EXPECT_EQ(out._dated_file, nullptr);
        const std::string text = err.text();
        EXPECT_NE(text.find("cannot make the log folder"), std::string::npos) << text;
        out.close();
    }
    std::filesystem::remove(root / "state");
    if (std::filesystem::exists("/dev/full")) {
        StderrCapture err;
        log::FileLogOutput out;
        ASSERT_TRUE(out.open());
        std::fclose(out._main_file);
        out._main_file = std::fopen("/dev/full", "w");
        ASSERT_NE(out._main_file, nullptr);
        out.enabled = true;
        out.note("ch", "lost\n");
        out.note("ch", "lost again\n");
        EXPECT_EQ(out._main_file, nullptr);
        const std::string text = err.text();
        EXPECT_NE(text.find("cannot write the log file"), std::string::npos) << text;
        EXPECT_EQ(text.find("cannot write the log file"), text.rfind("cannot write the log file")) << text;
        out.close();
    }
}

namespace {

// A disk that fills and frees again: while full, a write puts half its text in the file and
// fails, and an open fails; the opens tried are counted.
struct FullDisk {
    static bool& full()
    {
        static bool f = false;
        return f;
    }
    static int& opens()
    {
        static int n = 0;
        return n;
    }
    static std::FILE* open(const char* path, os::OwnFileOpen how, u64 keep, os::FileIdentity* identity, long* writer)
    {
        ++opens();
        if (full()) {
            errno = ENOSPC;
            return nullptr;
        }
        return log::FileLogOutput::default_file_calls().open(path, how, keep, identity, writer);
    }
    static log::FileLogOutput::FileCalls calls()
    {
        log::FileLogOutput::FileCalls c = log::FileLogOutput::default_file_calls();
        c.open = &open;
        c.write = &write;
        return c;
    }
    static bool write(std::FILE* f, const char* text, size_t length)
    {
        if (!full())
            return log::FileLogOutput::default_file_calls().write(f, text, length);
        std::fwrite(text, 1, length / 2, f);
        std::fflush(f);
        errno = ENOSPC;
        return false;
    }
};

} // namespace

// Both log files fail on a full disk and come back once it has room: the file is tried again at
// intervals (not for every line), and when it opens again it ends with its last whole line, says
// how many lines it missed, gets the last lines of the outage that were held (the newest, in
// their order) and goes on.
TEST_F(LogFiles, a_file_that_fails_is_tried_again_at_intervals_and_says_what_it_missed)
{
    FullDisk::full() = false;
    log::FileLogOutput::file_calls() = FullDisk::calls();
    const std::string pad(200, '.');
    std::string err;
    {
        StderrCapture capture;
        log::add_output(log::file_output_id());
        log::enable_output(log::file_output_id(), true);
        log::session_open();
        log::note("ch", "before\n");
        FullDisk::full() = true;
        FullDisk::opens() = 0;
        log::set_frame(1);
        log::note("ch", "lost on the full disk\n");
        // Within one frame, a try after RetryLines lines; then one a RetryFrames frames.
        for (u32 i = 0; i < log::FileLogOutput::RetryLines; ++i)
            log::note("ch", "lost %u %s\n", i, pad.c_str());
        EXPECT_EQ(FullDisk::opens(), 2); // one for each file
        for (u32 frame = 2; frame < 2 + 2 * log::FileLogOutput::RetryFrames; ++frame) {
            log::set_frame(frame);
            log::note("ch", "lost in frame %u %s\n", frame, pad.c_str());
        }
        EXPECT_EQ(FullDisk::opens(), 6);
        // The tries so far were in frames 1, 1 + RetryFrames and 1 + 2 * RetryFrames.
        FullDisk::full() = false;
        log::set_frame(1 + 3 * log::FileLogOutput::RetryFrames);
        log::note("ch", "after\n");
        log::session_close();
        err = capture.text();
    }
    log::FileLogOutput::file_calls() = log::FileLogOutput::default_file_calls();
    const u32 lost = 1 + log::FileLogOutput::RetryLines + 2 * log::FileLogOutput::RetryFrames;
    const std::string text = read_all(main_log());
    const size_t before = text.find("0000[i] ch              > before\n");
    ASSERT_NE(before, std::string::npos) << text;
    const std::string frame = std::to_string(1 + 3 * log::FileLogOutput::RetryFrames);
    const std::string said_end = " lines missed while the log file could not be written\n";
    const size_t said = text.find(said_end);
    ASSERT_NE(said, std::string::npos) << text;
    const size_t number = text.rfind("> ", said) + 2;
    EXPECT_EQ(text.substr(before + 33, number - before - 33), "0" + frame + "[W] Log             > ") << text;
    const u32 missed = u32(std::stoul(text.substr(number, said - number)));
    // The held lines follow, the newest of the outage: the last lost one, then the line after.
    u32 held = 0;
    for (size_t at = text.find("> lost", said); at != std::string::npos; at = text.find("> lost", at + 1))
        ++held;
    EXPECT_GT(held, 10u);
    EXPECT_EQ(missed + held, lost) << text;
    const std::string last = "lost in frame " + std::to_string(1 + 2 * log::FileLogOutput::RetryFrames) + " " + pad +
                             "\n0" + frame + "[i] ch              > after\n";
    EXPECT_NE(text.find(last), std::string::npos) << text;
    EXPECT_EQ(text.find("lost on the full disk"), std::string::npos) << text;
    for (const auto& entry : std::filesystem::directory_iterator(root / "state" / "hollow-skyline"))
        EXPECT_EQ(read_all(entry.path()), text) << entry.path();
    EXPECT_EQ(err.find("cannot write the log file"), err.rfind("cannot write the log file \"" + main_log().string()))
        << err;
    EXPECT_NE(err.find("is written again, " + std::to_string(missed) + " lines missed"), std::string::npos) << err;
}

// A log that cannot be opened at the start (its folder cannot be made yet, or the disk is full)
// is tried again as a failed write is, and gets the lines held meanwhile; one still lost at the
// end is tried once more by the close, so that the run's last lines reach it once there is room.
TEST_F(LogFiles, a_file_lost_at_the_start_or_near_the_end_is_tried_again_and_gets_the_lines_held)
{
    const std::filesystem::path state_file = root / "state";
    struct Case {
        const char* what;
        std::function<void()> fail, mend;
        u32 frame_back; // the frame the disk has room again; the close when past the run
    };
    const Case cases[] = {
        {"a state folder that cannot be made at the start", [&] { std::ofstream(state_file) << "a file\n"; },
         [&] { std::filesystem::remove(state_file); }, log::FileLogOutput::RetryFrames},
        {"a full disk at the start", [] { FullDisk::full() = true; }, [] { FullDisk::full() = false; },
         log::FileLogOutput::RetryFrames},
        {"a disk full near the end", [] { FullDisk::full() = true; }, [] { FullDisk::full() = false; }, 0},
    };
    log::FileLogOutput::file_calls() = FullDisk::calls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "state");
        FullDisk::full() = false;
        StderrCapture capture;
        const bool at_start = c.frame_back != 0;
        if (at_start)
            c.fail();
        log::add_output(log::file_output_id());
        log::enable_output(log::file_output_id(), true);
        log::session_open();
        log::note("ch", "first\n");
        // While the main log is lost the game writes no log file; once back, it does again.
        char path[4200];
        EXPECT_EQ(log::main_log_path(path, sizeof(path)), !at_start);
        log::set_frame(3);
        if (!at_start)
            c.fail();
        log::note("ch", "results shown\n");
        if (at_start) {
            c.mend();
            log::set_frame(c.frame_back);
            log::note("ch", "once there is room\n");
            EXPECT_TRUE(log::main_log_path(path, sizeof(path)));
        } else {
            log::set_frame(10);
            c.mend();
        }
        log::note("ch", "shutting down\n");
        log::session_close();
        const std::string err = capture.text();
        const std::string text = read_all(main_log());
        EXPECT_NE(text.find("> first\n"), std::string::npos) << text << err;
        EXPECT_NE(text.find("> results shown\n"), std::string::npos) << text << err;
        EXPECT_NE(text.find("> shutting down\n"), std::string::npos) << text << err;
        EXPECT_NE(text.find("[i] Log             > closed at "), std::string::npos) << text << err;
        EXPECT_EQ(text.find("lines missed"), std::string::npos) << text;
        EXPECT_EQ(err.find("never reached"), std::string::npos) << err;
    }
    log::FileLogOutput::file_calls() = log::FileLogOutput::default_file_calls();
}

// A game that does not hold its data folder (another game has it) keeps a log of its own name,
// and the other's log stays whole.
TEST_F(LogFiles, a_game_that_does_not_hold_the_data_folder_writes_a_log_of_its_own)
{
    const std::filesystem::path data = root / "data" / "hollow-skyline";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(main_log().parent_path());
    std::ofstream(main_log()) << "the first game's log\n";
    test::ClaimHolder other(data.c_str());
    ASSERT_TRUE(other.held());
    ASSERT_EQ(os::claim_folder(data.c_str(), nullptr), os::FolderClaim::busy);
    log::add_output(log::file_output_id());
    log::enable_output(log::file_output_id(), true);
    log::session_open();
    log::note("ch", "the second game\n");
    char path[4200];
    ASSERT_TRUE(log::main_log_path(path, sizeof(path)));
    log::session_close();
    EXPECT_EQ(read_all(main_log()), "the first game's log\n");
    std::filesystem::path own = main_log();
    own.replace_filename(main_log().stem().string() + "-" + std::to_string(getpid()) + ".log");
    EXPECT_EQ(std::filesystem::path(path), own);
    EXPECT_NE(read_all(own).find("> the second game\n"), std::string::npos);
    // A later start holds it: the game's own log name comes back.
    ASSERT_TRUE(other.end());
    os::forget_folder_claim();
    ASSERT_EQ(os::claim_folder(data.c_str(), nullptr), os::FolderClaim::held);
}

namespace {

// A line as the file output writes it.
std::string file_line(u32 frame, const std::string& text)
{
    char head[32];
    std::snprintf(head, sizeof(head), "%04u[i] %-16s> ", frame, "ch");
    return head + text + "\n";
}

// What a game's file output does, one step at a time: a line (at a frame), or its main log's next
// write failing (the file put on a full disk).
struct LogStep {
    u32 frame;
    const char* text; // null: the main log's writes fail from here
};

// Carries out the steps on an open file output; answers the text its logs should hold.
std::string run_log_steps(log::FileLogOutput* out, std::initializer_list<LogStep> steps)
{
    std::string text;
    for (const LogStep& s : steps) {
        if (s.text == nullptr) {
            if (out != nullptr) {
                std::fclose(out->_main_file);
                out->_main_file = std::fopen("/dev/full", "w");
            }
            continue;
        }
        if (out != nullptr) {
            out->set_frame(s.frame);
            out->note("ch", (std::string(s.text) + "\n").c_str());
        }
        text += file_line(s.frame, s.text);
    }
    return text;
}

// Another game's file output in a child process: it opens its logs and takes its first steps,
// tells the parent, and on the parent's word takes the rest and ends. The guard ends it on every
// path out of the case.
class OtherGame {
public:
    OtherGame(std::initializer_list<LogStep> before, std::initializer_list<LogStep> after)
    {
        if (pipe(_to) != 0 || pipe(_from) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            std::freopen("/dev/null", "w", stderr);
            log::FileLogOutput out;
            out.enabled = out.open();
            run_log_steps(&out, before);
            char c = 'r';
            if (::write(_from[1], &c, 1) != 1 || ::read(_to[0], &c, 1) != 1)
                _exit(1);
            run_log_steps(&out, after);
            out.close();
            _exit(0);
        }
        _text = run_log_steps(nullptr, before) + run_log_steps(nullptr, after);
        char c = 0;
        _ready = _pid > 0 && ::read(_from[0], &c, 1) == 1 && c == 'r';
    }
    OtherGame(const OtherGame&) = delete;
    OtherGame& operator=(const OtherGame&) = delete;
    ~OtherGame()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        for (int fd : {_to[0], _to[1], _from[0], _from[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool ready() const { return _ready; }
    pid_t pid() const { return _pid; }
    const std::string& text() const { return _text; }
    // Takes the rest of its steps and ends; true when it ended well.
    bool finish()
    {
        const char c = 'g';
        int status = 0;
        const bool ok = ::write(_to[1], &c, 1) == 1 && ::waitpid(_pid, &status, 0) == _pid && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
        _pid = -1;
        return ok;
    }

private:
    int _to[2] = {-1, -1};
    int _from[2] = {-1, -1};
    pid_t _pid = -1;
    std::string _text;
    bool _ready = false;
};

// The names in a folder, in name order.
std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A clock that stands still: every log opened reads the same millisecond.
void a_fixed_millisecond(os::LocalTime* t)
{
    *t = os::LocalTime{2026, 12, 31, 23, 59, 58, 123};
}

} // namespace

// Two games write one state folder in turn: the first lost the data folder (its lock removed
// under it) and writes on, while the one that took the folder starts. Each writes a log of its
// own, whole: the new holder sets the other's "Tarnel[<computer>].log" aside under that game's
// process id, where the other writes on (a failed write brings it back to that file, not into the
// new holder's, whether the new holder still writes or has ended), and makes its own anew. A log no game writes any more is emptied in place, as a
// game alone does.
TEST_F(LogFiles, two_games_writing_one_state_folder_in_turn_each_write_a_whole_log_of_their_own)
{
    struct Case {
        const char* what;
        std::initializer_list<LogStep> before, after; // the other game's steps, around this one's start
        bool ended;                                   // the other game ended before this one started
        bool mine_ends_first;                         // ... or takes its last steps after this one ended
    };
    const Case cases[] = {
        {"the other writes on",
         {{1, "other one"}, {2, "other two"}},
         {{3, "other three"}, {4, "other four"}},
         false,
         false},
        {"the other's write fails and it comes back",
         {{1, "other one"}},
         {{2, "other two"}, {2, nullptr}, {3, "other held"}, {3 + log::FileLogOutput::RetryFrames, "other back"}},
         false,
         false},
        {"the other's write comes back after this one ended",
         {{1, "other one"}},
         {{2, nullptr}, {3, "other held"}, {3 + log::FileLogOutput::RetryFrames, "other back"}},
         false,
         true},
        {"the other has ended", {{1, "other one"}, {2, "other two"}}, {{3, "other three"}}, true, false},
    };
    const std::filesystem::path folder = main_log().parent_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "state");
        OtherGame other(c.before, c.after);
        ASSERT_TRUE(other.ready());
        const pid_t other_pid = other.pid();
        if (c.ended) {
            ASSERT_TRUE(other.finish());
        }
        const std::vector<std::string> others_dated = names_in(folder);
        std::string mine;
        {
            StderrCapture err;
            log::FileLogOutput out;
            out.enabled = out.open();
            ASSERT_TRUE(out.enabled);
            mine += run_log_steps(&out, {{0, "this one"}});
            if (!c.ended && !c.mine_ends_first) {
                ASSERT_TRUE(other.finish());
            }
            mine += run_log_steps(&out, {{1, "this one again"}});
            out.close();
        }
        if (c.mine_ends_first) {
            ASSERT_TRUE(other.finish());
        }
        EXPECT_EQ(read_all(main_log()), mine);
        std::filesystem::path aside = main_log();
        aside.replace_filename(main_log().stem().string() + "-" + std::to_string(other_pid) + ".log");
        if (c.ended)
            EXPECT_FALSE(std::filesystem::exists(aside));
        else
            EXPECT_EQ(read_all(aside), other.text());
        // The dated logs: the other's and this one's, each whole.
        for (const std::string& name : names_in(folder)) {
            if (name.rfind("test_Core_Log_test--", 0) != 0)
                continue;
            const bool others = std::find(others_dated.begin(), others_dated.end(), name) != others_dated.end();
            EXPECT_EQ(read_all(folder / name), others ? other.text() : mine) << name;
        }
    }
}

// Games started in one millisecond make one dated name: the first takes it, the next adds its
// process id, whether the first still writes or has ended; neither is emptied nor written into
// by the other.
TEST_F(LogFiles, games_started_in_one_millisecond_write_dated_logs_of_their_own)
{
    log::FileLogOutput::FileCalls calls = log::FileLogOutput::default_file_calls();
    calls.now = &a_fixed_millisecond;
    log::FileLogOutput::file_calls() = calls;
    const std::filesystem::path folder = main_log().parent_path();
    const std::string dated = "test_Core_Log_test--2026-12-31--23-59-58'123";
    for (const bool first_ended : {false, true}) {
        SCOPED_TRACE(first_ended ? "the first has ended" : "the first writes on");
        std::filesystem::remove_all(root / "state");
        std::string first_text, second_text;
        {
            StderrCapture err;
            log::FileLogOutput first, second;
            first.enabled = first.open();
            first_text = run_log_steps(&first, {{1, "first"}});
            if (first_ended)
                first.close();
            second.enabled = second.open();
            EXPECT_NE(second._dated_file, nullptr); // at its start, not only once tried again
            second_text = run_log_steps(&second, {{1, "second"}});
            if (!first_ended)
                first_text += run_log_steps(&first, {{2, "first again"}});
            first.close();
            second.close();
        }
        EXPECT_EQ(read_all(folder / (dated + ".log")), first_text);
        EXPECT_EQ(read_all(folder / (dated + "-" + std::to_string(getpid()) + ".log")), second_text);
    }
    log::FileLogOutput::file_calls() = log::FileLogOutput::default_file_calls();
}

// Old logs of every kind the game makes are pruned at the start by one rule: of the dated logs
// (with or without a process id after the date) and of the logs named after a process id, the
// newest LogsKept of each stay; a dated log is newest by its name's date, the others by their last
// change. This run's own and one another game writes are never removed and count among those
// kept; names of no kind the game makes are left alone.
TEST_F(LogFiles, old_logs_of_every_kind_are_pruned_by_one_rule)
{
    const std::filesystem::path folder = main_log().parent_path();
    std::filesystem::create_directories(folder);
    const std::string host = main_log().stem().string(); // "Tarnel[<computer>]"
    const auto dated = [](int day) {
        return std::string("test_Core_Log_test--2000-01-") + (day < 10 ? "0" : "") + std::to_string(day) +
               "--00-00-00'000" + (day == 1 ? "-4242" : "") + ".log";
    };
    const auto by_id = [&](int i) { return host + "-" + std::to_string(1000 - i) + ".log"; };
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto write_at = [&](const std::string& name, int minutes_ago) {
        std::ofstream(folder / name) << name << "\n";
        std::filesystem::last_write_time(folder / name, now - std::chrono::minutes(minutes_ago));
    };
    // By id: the oldest change has the highest id, so that the name order is the other way round.
    for (int i = 0; i < 12; ++i) {
        write_at(dated(i + 1), 100);
        write_at(by_id(i), 100 - i);
    }
    const std::vector<std::string> foreign = {host + "-.log",
                                              host + "-12x.log",
                                              host + "-5.log.old",
                                              "Tarnel[another]-5.log",
                                              "test_Core_Log_test--2000-01-01--00-00-00'000-.log",
                                              "test_Core_Log_test--2000-01-01--00-00-00'000-x.log",
                                              "other-program--2000-01-01--00-00-00'000.log"};
    for (const std::string& name : foreign)
        write_at(name, 1000);
    // The oldest by id is another running game's log.
    os::FileIdentity identity;
    std::FILE* running =
        os::open_own_file((folder / by_id(0)).c_str(), os::OwnFileOpen::resume, 1 << 20, &identity, nullptr);
    ASSERT_NE(running, nullptr);
    {
        log::FileLogOutput out;
        ASSERT_TRUE(out.open());
        out.close();
    }
    std::fclose(running);
    std::vector<std::string> expected = foreign;
    expected.push_back(main_log().filename().string());
    for (int day = 4; day <= 12; ++day)
        expected.push_back(dated(day));
    expected.push_back(by_id(0));
    for (int i = 3; i < 12; ++i)
        expected.push_back(by_id(i));
    // All that is left but this run's own dated log.
    std::vector<std::string> found;
    u32 own = 0;
    for (const std::string& name : names_in(folder)) {
        if (name.rfind("test_Core_Log_test--", 0) == 0 && name.find("--2000-") == std::string::npos)
            ++own;
        else
            found.push_back(name);
    }
    EXPECT_EQ(own, 1u);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// An outage's count of missed lines is its own: a second outage tells how many lines it missed,
// not that number added to the first one's.
TEST_F(LogFiles, each_outage_of_a_log_file_tells_the_lines_it_missed)
{
    FullDisk::full() = false;
    log::FileLogOutput::file_calls() = FullDisk::calls();
    const std::string pad(200, '.');
    std::string err;
    std::vector<u32> lost;
    {
        StderrCapture capture;
        log::FileLogOutput out;
        out.enabled = out.open();
        u32 frame = 0;
        for (const u32 lines : {300u, 150u}) {
            out.set_frame(++frame);
            FullDisk::full() = true;
            for (u32 i = 0; i < lines; ++i)
                out.note("ch", ("lost " + std::to_string(lost.size()) + " " + pad + "\n").c_str());
            FullDisk::full() = false;
            frame += log::FileLogOutput::RetryFrames;
            out.set_frame(frame);
            out.note("ch", "back\n");
            lost.push_back(lines);
        }
        out.close();
        err = capture.text();
    }
    log::FileLogOutput::file_calls() = log::FileLogOutput::default_file_calls();
    const std::string text = read_all(main_log());
    const std::string said_end = " lines missed while the log file could not be written\n";
    size_t at = 0;
    for (size_t outage = 0; outage < lost.size(); ++outage) {
        SCOPED_TRACE(outage);
        const size_t said = text.find(said_end, at);
        ASSERT_NE(said, std::string::npos) << text;
        const size_t number = text.rfind("> ", said) + 2;
        const u32 missed = u32(std::stoul(text.substr(number, said - number)));
        const size_t back = text.find("> back\n", said);
        ASSERT_NE(back, std::string::npos);
        u32 held = 0;
        const std::string mark = "> lost " + std::to_string(outage) + " ";
        for (size_t l = text.find(mark, said); l != std::string::npos && l < back; l = text.find(mark, l + 1))
            ++held;
        EXPECT_GT(missed, 0u);
        EXPECT_EQ(missed + held, lost[outage]) << text.substr(said - 40, 200);
        EXPECT_NE(err.find("is written again, " + std::to_string(missed) + " lines missed"), std::string::npos) << err;
        at = back;
    }
}

// A data home too long for the game's folders is refused with a word that says which folder the
// game goes without, and no other folder is taken in its place: the save and the log would
// otherwise go somewhere the player never set. Said once, however many parts ask.
TEST_F(LogFiles, an_over_long_data_home_gives_no_folder_and_says_so)
{
    const std::string long_home = "/" + std::string(os::UserFolderMax, 'x');
    setenv("XDG_DATA_HOME", long_home.c_str(), 1);
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    setenv("HOME", (root / "home").c_str(), 1);
    char folder[os::UserFolderPathSize];
    std::string text;
    bool ok = true;
    {
        StderrCapture err;
        ok = os::user_data_dir(folder, sizeof(folder));
        ok = os::user_data_dir(folder, sizeof(folder)) || ok;
        text = err.text();
    }
    if (home)
        setenv("HOME", old_home.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(root / "home" / ".local" / "share" / "hollow-skyline"));
    const std::string said = "XDG_DATA_HOME is too long (" + std::to_string(os::UserFolderMax + 1) +
                             " bytes): the game's folder in it may take at most " + std::to_string(os::UserFolderMax) +
                             " bytes, to leave room for the names the game makes there: no data folder\n";
    EXPECT_EQ(text, said);
}
