// The game's start with the local store in a fresh data folder: the store starts from the seed
// beside the executable, writes its state file, and the run logs no warning or error.
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

TEST(StoreSmokeTest, the_local_store_starts_in_a_fresh_data_folder_without_a_warning)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("store-smoke");
    const std::filesystem::path data = dir / "data";
    const int code = tarnel::test::run_smoketest_in(dir, TARNEL_GAME_EXE,
                                                    "ALSOFT_DRIVERS=null XDG_DATA_HOME='" + data.string() + "'");
    const std::string log = tarnel::test::game_logs(dir);
    const std::string state = tarnel::test::read_text(data / "hollow-skyline" / "store.tc");
    const std::string output = tarnel::test::read_text(dir / "out.txt");
    std::filesystem::remove_all(dir);

    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(log.find("API inited"), std::string::npos) << log;
    EXPECT_NE(log.find("achievements (3) :"), std::string::npos) << log;
    EXPECT_NE(log.find("\"ScoreBoard\" module registered"), std::string::npos) << log;
    EXPECT_NE(log.find("\"TrophySet\" module registered"), std::string::npos) << log;
    EXPECT_EQ(tarnel::test::log_problems(log, true), "");
    EXPECT_NE(state.find("ACH_GUARDIAN_DOWN"), std::string::npos) << state;
    EXPECT_NE(state.find("complete = true"), std::string::npos) << state;
}
