// The second level's guardian fought from each height the mount can fly there, offscreen: the
// fight driver ("--fight_at") holds the mount at the floor limit, in the middle or at the
// ceiling, slides toward the guardian and fires in line with it. Whatever the height at the
// guardian's death, the fight lets the mount go and the run reaches the landing's finish and its
// results (a finish volume that reached only 11 above the landing's floor let a high mount fly
// over it into the fog for ever).
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

namespace fs = std::filesystem;
using tarnel::test::ConsoleGame;
using tarnel::test::log_problems;

struct GuardianFight {
    const char* height; // the driver's "--fight_at"
    int difficulty;
    int frame_ms;
};

std::string fight_name(const ::testing::TestParamInfo<GuardianFight>& info)
{
    return std::string(info.param.height) + "_at_" + std::to_string(info.param.difficulty) + "_" +
           std::to_string(info.param.frame_ms) + "ms";
}

void PrintTo(const GuardianFight& f, std::ostream* os)
{
    *os << "held " << f.height << " at difficulty " << f.difficulty << ", " << f.frame_ms << " ms a frame";
}

class GuardianFights : public ::testing::TestWithParam<GuardianFight> {};

} // namespace

// From the climb to the fight (the level's first section, then its fourth) to the results: the
// guardian dies to the driver's shots with the mount at the height asked for (the driver's
// "boss down" line: the mount's height and the corridor's floor and ceiling there), then the run
// ends at the finish ("survived to the end") with "Mission Complete".
TEST_P(GuardianFights, end_at_the_finish_whatever_the_height)
{
    const GuardianFight& f = GetParam();
    char config[256];
    std::snprintf(config, sizeof(config),
                  "vesk { bypass_menu = true default_level = \"level/level--t2-demo-2.tc\" default_mode = 0 "
                  "default_diffivulty = %d }\n",
                  f.difficulty);
    ConsoleGame game({"--fixed_frame_ms=" + std::to_string(f.frame_ms), "--quit_on_results", "--start_section=4",
                      std::string("--fight_at=") + f.height},
                     config, [](const fs::path& dir) { tarnel::test::write_small_window_save(dir / "data"); });
    EXPECT_EQ(game.wait_exit(600), 0);
    const std::string log = game.log(), text = log + game.output();
    const std::string tail = text.substr(text.size() > 4000 ? text.size() - 4000 : 0);

    const size_t down = log.find("boss down at ");
    ASSERT_NE(down, std::string::npos) << "the guardian was never shot down\n" << tail;
    float seconds = 0.0f, y = 0.0f, floor = 0.0f, ceiling = 0.0f;
    ASSERT_EQ(std::sscanf(log.c_str() + down, "boss down at %f s, mount at %f between %f and %f", &seconds, &y, &floor,
                          &ceiling),
              4);
    const std::string height = f.height;
    if (height == "low")
        EXPECT_LE(y, floor + 2.5f);
    else if (height == "high")
        EXPECT_GE(y, ceiling - 3.0f);
    else
        EXPECT_NEAR(y, 0.5f * (floor + ceiling), 3.0f);
    // The guardian's kill, then the finish and the results.
    const size_t big_one = log.find("score +20000 : Big One");
    const size_t finish = log.find("survived to the end", down);
    EXPECT_NE(big_one, std::string::npos);
    EXPECT_NE(finish, std::string::npos) << "no finish after the fight\n" << tail;
    EXPECT_NE(text.find("results shown (Mission Complete"), std::string::npos) << tail;
    EXPECT_NE(log.find("run ended: won at "), std::string::npos);
    EXPECT_EQ(log_problems(text, false), "");
}

INSTANTIATE_TEST_SUITE_P(Heights, GuardianFights,
                         ::testing::Values(GuardianFight{"low", 1, 160}, GuardianFight{"level", 1, 160},
                                           GuardianFight{"high", 1, 160}, GuardianFight{"high", 0, 16}),
                         fight_name);
