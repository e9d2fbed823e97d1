// The log upload against a one-shot server on 127.0.0.1: the exact request, and a table of the
// cases that send nothing or fail.
#include "Core/io_TestSupport.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/OsServices.h"
#include "Core/log/Log.h"
#include "Vesk/app/vesk_AppLogUpload.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tarnel::test {
namespace {

// Runs each case with a fresh state folder (where the game's log lives) and a fresh current
// folder, which the upload does not look in.
class LogUploadTest : public IoTest {
protected:
    // Anything a case changes for the whole process, the current folder and two environment
    // variables, is saved here first so that TearDown can put it back. A case that wrote logs
    // before this ran would reach the real folders.
    void SetUp() override
    {
        IoTest::SetUp();
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof(here)), nullptr);
        _previous = here;
        ASSERT_TRUE(io::FileSystem::get(0)->set_current_dir(dir.path.c_str()));
        const char* state = std::getenv("XDG_STATE_HOME");
        // Presence is kept apart from the value: a variable set to an empty string and one not set
        // at all both give an empty _previous_state, but TearDown must set the first and unset the
        // second.
        _had_state = state != nullptr;
        // The value is copied into a string before setenv runs, because setenv may invalidate the
        // pointer that getenv returned.
        _previous_state = state != nullptr ? state : "";
        setenv("XDG_STATE_HOME", (dir.path + "/state").c_str(), 1);
        // A log file output moves the logs of the data folder's old place: never the user's.
        const char* data = std::getenv("XDG_DATA_HOME");
        _had_data = data != nullptr;
        _previous_data = data != nullptr ? data : "";
        setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
        logs = dir.path + "/state/hollow-skyline";
        // The folder must exist before a case starts: the cases write their logs straight into it,
        // and the directory_iterator in any_tmp throws on a missing folder.
        std::filesystem::create_directories(logs);
    }
    void TearDown() override
    {
        // Moves out of the temporary folder while it is still there; the dir member is destroyed
        // only after TearDown, with the fixture.
        io::FileSystem::get(0)->set_current_dir(_previous.c_str());
        if (_had_state)
            setenv("XDG_STATE_HOME", _previous_state.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        if (_had_data)
            setenv("XDG_DATA_HOME", _previous_data.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        IoTest::TearDown();
    }

    // Builds settings for a base address through log_upload_url, so the cases use the same address
    // rules as the configuration. The check inside is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    static vesk::LogUploadSettings to(const std::string& base, u32 total_ms = 30000)
    {
        vesk::LogUploadSettings s;
        EXPECT_TRUE(vesk::log_upload_url(base.c_str(), s.url, sizeof(s.url)));
        s.connect_timeout_ms = 2000;
        s.total_timeout_ms = total_ms;
        return s;
    }
    // The boundary curl chose, from the request's Content-Type header.
    static std::string boundary_of(const std::string& head)
    {
        // The leading line break ties the match to the start of a header line, so the same words
        // inside another header's value are not taken.
        const std::string key = "\r\nContent-Type: multipart/form-data; boundary=";
        const size_t at = head.find(key);
        // Without the header the result is an empty string, which the caller's check on the
        // boundary's length turns into a failure.
        if (at == std::string::npos)
            return {};
        const size_t from = at + key.size();
        return head.substr(from, head.find("\r\n", from) - from);
    }
    // Four parts in a fixed order: build, description, file, submit. The line break before each
    // delimiter belongs to the delimiter, so a log that ends in "\n" is still followed by "\r\n";
    // the last delimiter has two more dashes that close the form.
    static std::string expected_body(const std::string& b, const std::string& name, const std::string& log)
    {
        return "--" + b + "\r\nContent-Disposition: form-data; name=\"build\"\r\n\r\n486\r\n--" + b +
               "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\nproject Vesk\r\n--" + b +
               "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
               "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + log + "\r\n--" + b +
               "\r\nContent-Disposition: form-data; name=\"submit\"\r\n\r\nSubmit\r\n--" + b + "--\r\n";
    }
    // Looks only at the folder's direct entries, not into subfolders. The cases use it to see that
    // an upload, sent or failed, leaves no temporary file beside the logs.
    bool any_tmp() const
    {
        for (const auto& e : std::filesystem::directory_iterator(logs))
            if (e.path().extension() == ".tmp")
                return true;
        return false;
    }

    TempDir dir;
    std::filesystem::path logs;
    std::string _previous;
    std::string _previous_state;
    std::string _previous_data;
    bool _had_state = false;
    bool _had_data = false;
};

TEST_F(LogUploadTest, posts_the_form_byte_for_byte_and_leaves_the_log_alone)
{
    // Line breaks of both kinds, control bytes, a byte above 127 and quotes: any text conversion
    // or escaping on the way would show as a difference in the body.
    std::string log = "first line\r\nbinary \x01\x02\xff and \"quotes\"\n";
    log += std::string(70000, 'x'); // large enough that curl would ask for "100-continue"
    write_bytes(logs / "Tarnel[box].log", log);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());

    EXPECT_TRUE(vesk::upload_logs(to(server.base())));
    // The request is read only after the server has finished with it; head() and body() below
    // depend on this order.
    server.wait();

    const std::string& head = server.head();
    // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
    // with" test for the request line.
    EXPECT_EQ(head.rfind("POST /tmp/send_log.php HTTP/1.1\r\n", 0), 0u) << head;
    // The line breaks at both ends make this match the whole header line; text added before or
    // after the value would fail.
    EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/42.0.2311.135 Safari/537.36\r\n"),
              std::string::npos);
    EXPECT_NE(head.find("\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n"),
              std::string::npos);
    const std::string boundary = boundary_of(head);
    // Must stop the case here: with an empty boundary the expected body would be built from bare
    // dashes and the comparison below would tell nothing.
    ASSERT_GE(boundary.size(), 16u) << head;
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    EXPECT_EQ(server.body(), expected_body(boundary, "Tarnel[box].log", log));
    EXPECT_EQ(read_bytes(logs / "Tarnel[box].log"), log);
    EXPECT_FALSE(any_tmp());
    EXPECT_TRUE(logged('i', "sending log...\n"));
    EXPECT_TRUE(logged('i', "log-files found : 1\n"));
    EXPECT_TRUE(logged('i', "log sent [OK] (status 200)"));
}

TEST_F(LogUploadTest, sends_the_log_this_game_writes_not_another_games_listed_before_it)
{
    char computer[16];
    os::computer_name(computer, sizeof(computer));
    // Leading slashes and backslashes are left out of the log's name: a computer name of "\\BOX"
    // gives "Tarnel[BOX].log".
    const char* name = computer;
    while (*name == '/' || *name == '\\')
        ++name;
    const std::string own = std::string("Tarnel[") + name + "].log";
    // Another game's log (one that lost the data folder to this one) sorts before this game's.
    const std::string other = std::string("Tarnel[") + name + "]-4242.log";
    // The two names differ first after the "]", where "-" (0x2D) sorts before "." (0x2E). Taking
    // the first name of a sorted list would therefore send the wrong log.
    write_bytes(logs / other, "another game's log\n");
    // This game's log is written by the real file output, not by hand, so the case also covers
    // that the writer and the upload agree on folder and name. The output must be enabled before
    // the note, or the line would not reach the file.
    log::add_output(log::file_output_id());
    log::enable_output(log::file_output_id(), true);
    log::note("App", "this game's line\n");
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());

    EXPECT_TRUE(vesk::upload_logs(to(server.base())));
    server.wait();

    const std::string& body = server.body();
    EXPECT_NE(body.find("filename=\"" + own + "\""), std::string::npos) << body;
    EXPECT_NE(body.find("> this game's line\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("another game's log"), std::string::npos) << body;
    EXPECT_EQ(read_bytes(logs / other), "another game's log\n");
    // The count covers each file that matches the pattern, though only one of the two is sent.
    EXPECT_TRUE(logged('i', "log-files found : 2\n"));
    EXPECT_FALSE(any_tmp());
}

enum class Setup { none, one, two, quoted };
// Both none and loopback_elsewhere end with the upload off: the first leaves the settings at their
// defaults, the second clears the address.
enum class Serve { none, answer, silent, closed_port, loopback_elsewhere };

struct UploadCase {
    const char* name;
    // Says which log files the case writes; inside the test body, plain logs is the fixture's
    // folder instead.
    Setup logs;
    Serve serve;
    bool result;
    const char* log_part; // a line that must be logged (level 'i', 'W' or 'E' by the first char)
};

class LogUploadCases : public LogUploadTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(LogUploadCases, sends_what_it_should_and_fails_cleanly)
{
    const UploadCase& c = GetParam();
    if (c.logs == Setup::one || c.logs == Setup::two)
        write_bytes(logs / "Tarnel[a].log", "log a\n");
    if (c.logs == Setup::two)
        write_bytes(logs / "Tarnel[b].log", "log b\n");
    if (c.logs == Setup::quoted)
        write_bytes(logs / "Tarnel[\"q\r\n].log", "quoted\n");
    // Present in each case, so the logged counts of 0 and 2 also show that a name outside
    // "Tarnel*.log" is not counted.
    write_bytes(logs / "other.log", "not a match\n");

    // The server runs even in the cases that do not use it, so that connected() can prove that
    // nothing reached it.
    LoopbackHttpServer server(c.serve == Serve::silent ? LoopbackHttpServer::Mode::silent
                                                       : LoopbackHttpServer::Mode::answer,
                              "127.0.0.1", c.serve == Serve::silent ? 3000 : 1500);
    ASSERT_TRUE(server.listening());
    vesk::LogUploadSettings settings;
    if (c.serve == Serve::answer || c.serve == Serve::silent)
        settings = to(server.base(), 700);
    else if (c.serve == Serve::closed_port)
        settings = to("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closed_port()));
    else if (c.serve == Serve::loopback_elsewhere)
        settings.url[0] = 0; // a refused server leaves the upload off

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vesk::upload_logs(settings), c.result);
    // Taken before server.wait(), so the limit measures the upload alone and not the time the
    // server needs to finish.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2)); // the short total timeout holds a silent server
    server.wait();

    EXPECT_FALSE(any_tmp());
    // The first character is the level and the rest is the text to find: "Efailed to send log"
    // looks for "failed to send log" at level 'E'.
    const char level = c.log_part[0];
    EXPECT_TRUE(logged(level, c.log_part + 1)) << c.log_part;
    if (c.serve != Serve::answer && c.serve != Serve::silent) {
        EXPECT_FALSE(server.connected());
    }
    // Here the settings do name a listening server, so the missing log is what keeps the upload
    // from connecting.
    if (c.logs == Setup::none) {
        EXPECT_FALSE(server.connected());
    }
    if (c.logs == Setup::two && c.result) {
        // Without a log file of this game's own, the first name the file system lists is the one
        // sent, and only that one.
        io::NameList names;
        // The order of a listing depends on the file system, so the case asks for it through the
        // same interface instead of assuming that "a" comes first.
        ASSERT_TRUE(io::FileSystem::get(0)->list_files((logs / "Tarnel*.log").c_str(), &names));
        ASSERT_EQ(names.count(), 2u);
        const std::string first = std::filesystem::path(names[0].c_str()).filename().string();
        EXPECT_NE(server.body().find("filename=\"" + first + "\""), std::string::npos);
        EXPECT_NE(server.body().find(first == "Tarnel[a].log" ? "log a\n" : "log b\n"), std::string::npos);
        EXPECT_EQ(server.body().find(first == "Tarnel[a].log" ? "log b\n" : "log a\n"), std::string::npos);
    }
    // The quote, the carriage return and the line feed each become one underscore, so ["q\r\n] is
    // sent as [_q__]. Left as they are, they would end the quoted name or the header line early.
    if (c.logs == Setup::quoted) {
        EXPECT_NE(server.body().find("filename=\"Tarnel[_q__].log\"\r\n"), std::string::npos) << server.body();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogUploadCases,
    ::testing::Values(UploadCase{"no_server", Setup::one, Serve::none, false, "ilog upload off (no server set)\n"},
                      UploadCase{"refused_server", Setup::one, Serve::loopback_elsewhere, false,
                                 "ilog upload off (no server set)\n"},
                      UploadCase{"no_logs", Setup::none, Serve::answer, false, "ilog-files found : 0\n"},
                      UploadCase{"two_logs", Setup::two, Serve::answer, true, "ilog-files found : 2\n"},
                      UploadCase{"closed_port", Setup::one, Serve::closed_port, false, "Efailed to send log"},
                      UploadCase{"silent_server", Setup::one, Serve::silent, false, "Efailed to send log"},
                      UploadCase{"quoted_name", Setup::quoted, Serve::answer, true, "ilog sent [OK]"}),
    [](const ::testing::TestParamInfo<UploadCase>& i) { return std::string(i.param.name); });

TEST(LogUploadName, the_form_name_is_the_base_name_with_header_breakers_replaced)
{
    char out[64];
    // The folder goes at the forward slash, but the backslash counts as a character to replace and
    // not as a separator, which is why "a\b" stays in the name as "a_b".
    vesk::log_upload_file_name("logs/Tarnel[\"a\\b\r\n].log", out, sizeof(out));
    EXPECT_STREQ(out, "Tarnel[_a_b__].log");
    // A size of 8 leaves room for 7 characters and the terminator, which is exactly "Tarnel[": a
    // long name is cut, not refused.
    vesk::log_upload_file_name("Tarnel[long name].log", out, 8);
    EXPECT_STREQ(out, "Tarnel[");
}

TEST_F(LogUploadTest, closed_port_error_goes_to_the_http_channel)
{
    write_bytes(logs / "Tarnel[a].log", "log a\n");
    EXPECT_FALSE(vesk::upload_logs(to("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closed_port()))));
    bool on_channel = false;
    // Goes through the lines directly because logged() is given only a level and a text, while
    // this case is about the channel.
    for (const LogLine& l : lines())
        on_channel = on_channel || (l.level == 'E' && l.channel == "wininet");
    EXPECT_TRUE(on_channel);
    EXPECT_EQ(read_bytes(logs / "Tarnel[a].log"), "log a\n");
}

TEST_F(LogUploadTest, a_log_above_32_megabytes_is_not_sent)
{
    {
        // Seeking to the limit and writing one byte makes a file of the limit plus one, the
        // smallest size that is too large, without writing the megabytes before it. The inner
        // block closes the stream, so the byte is on file before the upload looks.
        std::ofstream f(logs / "Tarnel[big].log", std::ios::binary);
        f.seekp(std::streamoff(vesk::kMaxUploadedLogBytes));
        f.put('x');
    }
    LoopbackHttpServer server(LoopbackHttpServer::Mode::answer, "127.0.0.1", 300);
    EXPECT_FALSE(vesk::upload_logs(to(server.base())));
    server.wait();
    EXPECT_FALSE(server.connected());
    EXPECT_TRUE(logged('W', "not sending"));
    EXPECT_FALSE(any_tmp());
}

struct ServerCase {
    const char* server;
    // Serves as both expectations: the text left in the buffer and, by being empty or not, the
    // returned result.
    const char* url; // "" when refused
};

TEST_F(LogUploadTest, only_https_or_loopback_http_bases_are_taken)
{
    // The accepted bases come first, with one trailing slash dropped. Among the refused,
    // "127.0.0.1.evil.org" shows that the host is compared whole and not by its beginning, and 0,
    // 70000 and "80a" that a port must be a plain number in range.
    const ServerCase cases[] = {
        {"https://logs.example.org", "https://logs.example.org/tmp/send_log.php"},
        {"https://logs.example.org:8443/", "https://logs.example.org:8443/tmp/send_log.php"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/tmp/send_log.php"},
        {"http://localhost", "http://localhost/tmp/send_log.php"},
        {"http://[::1]:99", "http://[::1]:99/tmp/send_log.php"},
        {"http://10.1.2.3", ""},
        {"http://logs.example.org", ""},
        {"http://127.0.0.1.evil.org", ""},
        {"ftp://logs.example.org", ""},
        {"https://", ""},
        {"https://user@host", ""},
        {"https://host/path", ""},
        {"https://host:0", ""},
        {"https://host:70000", ""},
        {"https://host:80a", ""},
        {"https://[::1", ""},
        {"logs.example.org", ""},
    };
    for (const ServerCase& c : cases) {
        // Filled beforehand so that a refusal has to clear the buffer; a function that merely
        // returned false would leave "junk" and fail.
        char url[512] = "junk";
        EXPECT_EQ(vesk::log_upload_url(c.server, url, sizeof(url)), c.url[0] != 0) << c.server;
        EXPECT_STREQ(url, c.url) << c.server;
    }
}

// Parses from memory, so the settings cases need no file on disk. The result must be checked
// before the tree's root is used.
bool parse_config(da::Tree& tree, const std::string& text)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    da::DataParser parser;
    return parser.parse_stream(&in, "log upload", tree, da::DataParser::FormatText);
}

TEST_F(LogUploadTest, settings_read_the_server_and_timeouts)
{
    da::Tree tree;
    // Times are written in seconds and may have a fraction; the settings hold milliseconds, so 1.5
    // becomes 1500 and 4 becomes 4000.
    ASSERT_TRUE(parse_config(tree, "log_upload { server = \"https://h.example\" connect_timeout = 1.5 timeout = 4 }"));
    const vesk::LogUploadSettings s = vesk::read_log_upload_settings(tree.root()->find_child("log_upload"));
    EXPECT_STREQ(s.url, "https://h.example/tmp/send_log.php");
    EXPECT_EQ(s.connect_timeout_ms, 1500u);
    EXPECT_EQ(s.total_timeout_ms, 4000u);

    da::Tree bad;
    // Two bad values at once: the refused server turns the upload off, while the negative timeout
    // falls back to 30000 ms.
    ASSERT_TRUE(parse_config(bad, "log_upload { server = \"http://10.1.2.3\" timeout = -1 }"));
    const vesk::LogUploadSettings off = vesk::read_log_upload_settings(bad.root()->find_child("log_upload"));
    EXPECT_FALSE(off.on());
    EXPECT_EQ(off.total_timeout_ms, 30000u);
    // A configuration without the block gives a null node, which reads as an upload that is off.
    EXPECT_FALSE(vesk::read_log_upload_settings(nullptr).on());
    EXPECT_TRUE(logged('W', "plain http only for 127.0.0.1"));
}

} // namespace
} // namespace tarnel::test
