// The game's log on OpenAL Soft's null output and with no output at all: the main menu and a
// mission each run their smoke test (101 frames, the mission at a fixed 160 ms a frame, straight
// into the test track through the developer configuration's menu bypass) and the log's errors
// and warnings are counted. Without a device the game says once that it runs silent and nothing
// more: no error for the device, the modules or the packages' sounds, no music warning a frame.
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace tarnel::test {
namespace quiet_audio_test {

namespace fs = std::filesystem;

struct Counts {
    int errors = 0;
    int warnings = 0; // without the slow-update timing lines, which measure the machine
    int silent = 0;   // "no sound device, the game runs silent"
};

Counts count_problems(const std::string& log)
{
    Counts c;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("the game runs silent") != std::string::npos)
            ++c.silent;
        if (line.size() < 7 || line[4] != '[' || line[6] != ']')
            continue;
        const bool timing = line.find(" duration : ") != std::string::npos;
        if (line[5] == 'E')
            ++c.errors;
        else if (line[5] == 'W' && !timing)
            ++c.warnings;
    }
    return c;
}

struct Case {
    const char* name;
    const char* drivers; // ALSOFT_DRIVERS: "null" opens the null output, "none" names no driver
    bool mission;
    Counts expected;
};

// A mission ended mid-flight by the smoke test logs no warning either: the game's shutdown kills the
// entities a stage left before the physics world stops, so no collider is alive at its stop.
const Case kCases[] = {
    {"menu on the null output", "null", false, {0, 0, 0}},
    {"menu without a device", "none", false, {0, 0, 1}},
    {"mission on the null output", "null", true, {0, 0, 0}},
    {"mission without a device", "none", true, {0, 0, 1}},
};

TEST(QuietAudio, the_log_counts_stay_put_with_and_without_a_sound_device)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = tarnel::test::make_temp_folder("quiet-audio");
        std::string args;
        if (c.mission) {
            std::ofstream(dir / "Vesk-dev.tc")
                << "vesk { bypass_menu = true default_level = \"level/level--tt-1.tc\" default_mode = 0 "
                   "default_diffivulty = 1 }\n";
            args = "--fixed_frame_ms=160";
        }
        const int exit_code = run_smoketest_in(dir, TARNEL_GAME_EXE, std::string("ALSOFT_DRIVERS=") + c.drivers, args);
        const std::string log = game_logs(dir);
        EXPECT_EQ(exit_code, 0) << read_text(dir / "out.txt");
        ASSERT_NE(log.find("SMOKETEST passed"), std::string::npos) << log;
        if (c.mission) {
            EXPECT_NE(log.find("level--tt-1"), std::string::npos) << "the mission started";
        }
        const Counts got = count_problems(log);
        EXPECT_EQ(got.errors, c.expected.errors) << log_problems(log, true);
        EXPECT_EQ(got.warnings, c.expected.warnings) << log_problems(log, true);
        EXPECT_EQ(got.silent, c.expected.silent);
        fs::remove_all(dir);
    }
}

} // namespace quiet_audio_test
} // namespace tarnel::test
