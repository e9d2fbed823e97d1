// Runs the real executable headless with the smoke-test switch.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_MemStream.h"
#include "_MainPC/ShellTestSupport.h"

using tarnel::test::read_text;

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

using namespace tarnel;

namespace {

struct GameRun {
    int exit_code = -1;
    std::string log;    // the log files of the working directory
    std::string output; // standard output and error
};

// Runs exe --smoketest offscreen in a fresh working directory.
GameRun run_smoketest(const std::string& exe)
{
    char pattern[] = "/tmp/smoke_test_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    // Offscreen and with OpenAL Soft's silent device: the run needs no display and no sound card.
    const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null '" + exe +
                                "' --smoketest > out.txt 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    GameRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = read_text(dir / "out.txt");
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("Tarnel[", 0) == 0)
            run.log += read_text(entry.path());
    std::filesystem::remove_all(dir);
    return run;
}

// Beside a copy of the executable: the packages and configuration it reads from its folder.
void copy_beside(const std::filesystem::path& dir)
{
    const std::filesystem::path build = std::filesystem::path(TARNEL_GAME_EXE).parent_path();
    for (const char* file : {"DRP.tp2", "CommonMaterials.tp2", "Sound.tp2"})
        std::filesystem::copy_file(build / file, dir / file);
    std::filesystem::copy(build / "config", dir / "config", std::filesystem::copy_options::recursive);
    std::filesystem::copy(build / "music", dir / "music", std::filesystem::copy_options::recursive);
}

} // namespace

TEST(SmokeTest, game_exits_0_after_101_draws_offscreen)
{
    const GameRun run = run_smoketest(TARNEL_GAME_EXE);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.log.find("SMOKETEST passed, exiting"), std::string::npos) << run.log;
    const size_t at = run.log.find("main loop ended after ");
    ASSERT_NE(at, std::string::npos) << run.log;
    EXPECT_EQ(std::atoi(run.log.c_str() + at + std::strlen("main loop ended after ")), 101);
}

// Only the binary configuration lies beside the executable: the missing text form is no fault,
// so the start logs no error, and the binary one is applied (its console switch is off, so no
// log line reaches standard output).
TEST(SmokeTest, a_start_with_only_the_binary_configuration_logs_no_error)
{
    char pattern[] = "/tmp/smoke_tcb_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const std::filesystem::path exe = dir / "hollow-skyline";
    std::filesystem::copy_file(TARNEL_GAME_EXE, exe);
    copy_beside(dir);

    const std::string text = "config { video { window { width = 320 height = 200 } } console { enabled = false } }";
    da::Tree tree;
    io::MemInputStream in(text.data(), u32(text.size()));
    da::DataParser parser;
    ASSERT_TRUE(parser.parse_stream(&in, "test", tree, da::DataParser::FormatDetect));
    io::MemOutputStream out;
    ASSERT_TRUE(da::WriterTCB::write(tree, &out, 0));
    std::ofstream(dir / "Vesk-app.tcb", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));

    const GameRun run = run_smoketest(exe.string());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    ASSERT_NE(run.log.find("SMOKETEST passed, exiting"), std::string::npos) << run.log;
    EXPECT_EQ(tarnel::test::log_problems(run.log, false), "") << run.log;
    EXPECT_EQ(run.output.find("entering main loop"), std::string::npos) << run.output;
}

// The start-up through the render pipeline: the packages load (no record is held by two of them),
// the pipeline builds its targets and draws, and no line of the log is a warning or an error.
TEST(SmokeTest, the_start_through_the_pipeline_logs_no_warning_or_error)
{
    const GameRun run = run_smoketest(TARNEL_GAME_EXE);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.log.find("applying shadows quality 3"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("applying SSAO quality 2"), std::string::npos) << run.log;
    EXPECT_EQ(tarnel::test::log_problems(run.log, true), "");
}
