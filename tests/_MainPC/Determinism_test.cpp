// A run repeats exactly: the test scene, the flight mode and the first campaign level run the same
// fixed steps with the same inputs in separate games, offscreen, and log the same state after
// every step (the player's transform, the score, the entities' transforms and the class-wide
// generators' next draws); a step perturbed on purpose is named with the field it moved. A level
// played twice in one game, as a new mission from the menu plays it, and once more with the
// thread pool's jobs run in line, repeats its first run step for step too.
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

// The first campaign level at Pilot, flown without input.
constexpr const char* kFirstLevel =
    "vesk { bypass_menu = true no_music = true default_level = \"level/level--t2-demo-1.tc\" default_mode = 0 "
    "default_diffivulty = 1 }\n";

// The log of one smoke run of the stage with the arguments (and the developer configuration, when
// given), in a fresh folder.
std::string run_steps(const std::string& args, const char* dev_config)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("determinism");
    if (dev_config != nullptr) {
        std::ofstream(dir / "Vesk-dev.tc") << dev_config;
        tarnel::test::write_small_window_save(dir / "data");
    }
    const int exit_code = tarnel::test::run_smoketest_in(dir, TARNEL_GAME_EXE, "ALSOFT_DRIVERS=null", args);
    std::string log = tarnel::test::game_logs(dir);
    EXPECT_EQ(exit_code, 0) << args << "\n" << tarnel::test::read_text(dir / "out.txt");
    std::filesystem::remove_all(dir);
    return log;
}

struct RepeatCase {
    const char* name;
    const char* args;
    const char* dev_config; // null: none
    const char* moved;      // the field the perturbed step moves first
};

class RunRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RunRepeats, step_for_step_and_a_perturbed_step_is_named)
{
    const RepeatCase& c = GetParam();
    const std::string first = run_steps(c.args, c.dev_config);
    const std::string again = run_steps(c.args, c.dev_config);
    const std::map<long, std::string> steps = tarnel::test::state_hashes(first);
    ASSERT_GE(steps.size(), 16u) << first;
    EXPECT_EQ(tarnel::test::first_state_difference(first, again), "");

    // A step in the middle of the logged ones.
    const long planted = std::next(steps.begin(), long(steps.size() / 2))->first;
    const std::string at = std::to_string(planted);
    const std::string perturbed = run_steps(std::string(c.args) + " --perturb_step=" + at, c.dev_config);
    ASSERT_NE(perturbed.find("perturbed step " + at), std::string::npos) << perturbed;
    const std::string parted = tarnel::test::first_state_difference(first, perturbed);
    EXPECT_EQ(parted.rfind("the runs' states part at step " + at + " in " + c.moved, 0), 0u) << parted;
}

INSTANTIATE_TEST_SUITE_P(
    Stages, RunRepeats,
    ::testing::Values(RepeatCase{"test_scene", "--test_scene --fixed_steps=24", nullptr, "entities"},
                      RepeatCase{"flight", "--test_scene --flight --fixed_steps=24", nullptr, "player"},
                      RepeatCase{"first_campaign_level", "--fixed_frame_ms=16 --state_hashes", kFirstLevel, "player"}),
    [](const ::testing::TestParamInfo<RepeatCase>& i) { return std::string(i.param.name); });

// The runs of a game that played its level again ("run <n> of <m> ends, ..." after each but the
// last), each with its own log lines.
std::vector<std::string> runs_of(const std::string& log)
{
    static const std::string ends = " ends, the level starts again\n";
    std::vector<std::string> runs;
    size_t from = 0;
    for (size_t at = log.find(ends); at != std::string::npos; at = log.find(ends, at + 1)) {
        const size_t next = at + ends.size();
        runs.push_back(log.substr(from, next - from));
        from = next;
    }
    runs.push_back(log.substr(from));
    return runs;
}

struct InGameCase {
    const char* name;
    const char* args;
    const char* dev_config; // null: none
    long steps;             // of the first run
    long planted;           // the step moved in the first run
    const char* moved;      // the field it moves first
};

class RunsInOneGame : public ::testing::TestWithParam<InGameCase> {};

TEST_P(RunsInOneGame, a_second_run_and_a_run_with_the_pool_in_line_repeat_the_first)
{
    const InGameCase& c = GetParam();
    const std::string args = std::string(c.args) + " --fixed_steps=" + std::to_string(c.steps);
    const std::string twice = args + " --repeat_runs=2";
    const std::string log = run_steps(twice, c.dev_config);
    const std::vector<std::string> runs = runs_of(log);
    ASSERT_EQ(runs.size(), 2u) << log;
    ASSERT_EQ(tarnel::test::state_hashes(runs[0]).size(), size_t(c.steps)) << runs[0];
    ASSERT_GE(tarnel::test::state_hashes(runs[1]).size(), 16u) << runs[1];
    EXPECT_EQ(tarnel::test::first_state_difference(runs[0], runs[1]), "") << "the second run in the game";

    const std::string in_line = run_steps(args + " --inline_pool", c.dev_config);
    ASSERT_GE(tarnel::test::state_hashes(in_line).size(), size_t(c.steps)) << in_line;
    EXPECT_EQ(tarnel::test::first_state_difference(runs[0], in_line), "") << "the run with the pool in line";

    // A difference planted in the first run alone: the second parts from it at that step.
    const std::string at = std::to_string(c.planted);
    const std::string planted = run_steps(twice + " --perturb_step=" + at, c.dev_config);
    const std::vector<std::string> moved = runs_of(planted);
    ASSERT_EQ(moved.size(), 2u) << planted;
    ASSERT_NE(moved[0].find("perturbed step " + at), std::string::npos) << moved[0];
    EXPECT_EQ(moved[1].find("perturbed step"), std::string::npos) << moved[1];
    const std::string parted = tarnel::test::first_state_difference(moved[0], moved[1]);
    EXPECT_EQ(parted.rfind("the runs' states part at step " + at + " in " + c.moved, 0), 0u) << parted;
}

// The test scene takes two frames a step (one held, one stepped): 20 steps leave the second run
// of a smoke run's 101 frames some 30.
INSTANTIATE_TEST_SUITE_P(Stages, RunsInOneGame,
                         ::testing::Values(InGameCase{"test_scene", "--test_scene", nullptr, 20, 12, "entities"},
                                           InGameCase{"first_campaign_level", "--fixed_frame_ms=16 --state_hashes",
                                                      kFirstLevel, 40, 25, "player"}),
                         [](const ::testing::TestParamInfo<InGameCase>& i) { return std::string(i.param.name); });

} // namespace
