// Test entry shared by every test executable: opens no log session, so each test decides
// what it wants to see.
#include "Core/log/Log.h"
#include "support/FactoryTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A program runs whole as well as one case a process: a suite that leaves the log session open
// (or outputs added to it) or another verbosity hands the next suite a log that a process of
// its own would not have. The session closes after each suite (its outputs go with it) and the
// log's settings return to the start's; cases of one suite may share a session their fixture
// opened once.
class RestoreLog final : public ::testing::EmptyTestEventListener {
public:
    RestoreLog() : _verbosity(tarnel::log::verbosity()) {}
    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        if (tarnel::log::is_session_open() || tarnel::log::output_count() != 0)
            tarnel::log::session_close();
        tarnel::log::set_verbosity(_verbosity);
        tarnel::log::set_trace_on_error(false);
        tarnel::log::set_trace_on_warning(false);
    }

private:
    unsigned _verbosity;
};

// The files a test program and what it starts make stay in a folder of the program's own: a fresh
// folder under the caller's temporary folder holds the program's temporary folder (TMPDIR) and its
// home (HOME; the XDG folders are left to their defaults there), so that no case reaches the
// user's folders or another run's files. The processes the program starts (a case's own process,
// the game, the tools) share it: the variable below tells a test program started by another to
// keep its parent's folder, which the parent checks. At the program's exit, after what the
// program's parts remove as they end (a staging folder of the shader preprocessor's), whatever is
// left in them fails the run, each named, and the folder goes.
constexpr const char* ProgramFolderVariable = "TARNEL_TEST_PROGRAM_FOLDER";
fs::path g_program_folder;

void check_program_folder()
{
    std::vector<std::string> left;
    std::error_code ec;
    for (const char* part : {"tmp", "home"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(g_program_folder / part, ec))
            left.push_back(e.path().lexically_relative(g_program_folder).string());
    std::sort(left.begin(), left.end());
    for (const std::string& name : left)
        std::fprintf(stderr, "left behind by the cases: %s\n", name.c_str());
    fs::remove_all(g_program_folder, ec);
    if (!left.empty()) {
        // The run fails whatever it returned (the leak check at exit goes with it).
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void make_program_folder()
{
    if (std::getenv(ProgramFolderVariable) != nullptr)
        return;
    const char* outer = std::getenv("TMPDIR");
    std::string pattern = std::string(outer != nullptr && outer[0] == '/' ? outer : "/tmp") + "/tarnel-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror(("no folder for the tests' files: " + pattern).c_str());
        std::exit(2);
    }
    g_program_folder = pattern;
    std::error_code ec;
    fs::create_directory(g_program_folder / "tmp", ec);
    fs::create_directory(g_program_folder / "home", ec);
    // Others may pass through to a folder a case makes for them (a case run as another user), not
    // list what is there; the home is the owner's alone.
    const fs::perms pass = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(g_program_folder, pass, ec);
    fs::permissions(g_program_folder / "tmp", pass, ec);
    fs::permissions(g_program_folder / "home", fs::perms::owner_all, ec);
    setenv(ProgramFolderVariable, g_program_folder.c_str(), 1);
    setenv("TMPDIR", (g_program_folder / "tmp").c_str(), 1);
    setenv("HOME", (g_program_folder / "home").c_str(), 1);
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        unsetenv(xdg);
    // Mesa's shader cache is the driver's, not a case's file: beside the checked folders unless
    // the caller shares one between runs (scripts/test.sh does).
    setenv("MESA_SHADER_CACHE_DIR", (g_program_folder / "mesa-shader-cache").c_str(), 0);
    // Registered before anything the cases start is made, so it runs after their ends.
    std::atexit(check_program_folder);
}

} // namespace

int main(int argc, char** argv)
{
    // Sound goes to OpenAL Soft's null output unless the caller chose a driver, so tests (and the
    // programs they start) never depend on a sound card or a sound server.
    setenv("ALSOFT_DRIVERS", "null", 0);
    make_program_folder();
    ::testing::InitGoogleTest(&argc, argv);
    // What static registration left in the reflection factory table before any case.
    tarnel::test::g_factories_at_start = tarnel::da::SerializableRegistry::factory_count();
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // gtest owns the listener once it is appended.
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreLog);
    return RUN_ALL_TESTS();
}
