// A run repeats exactly: the test scene and the flight mode run the same fixed steps with the
// same inputs in separate games, offscreen, and log the same state after every step (the player's
// transform, the score, the entities' transforms and the class-wide generators' next draws); a
// step perturbed on purpose is named with the field it moved.
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

// The log of one smoke run of the stage with the arguments, in a fresh folder.
std::string run_steps(const std::string& args)
{
    char pattern[] = "/tmp/determinism_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const int exit_code = tarnel::test::run_smoketest_in(dir, TARNEL_GAME_EXE, "ALSOFT_DRIVERS=null", args);
    std::string log = tarnel::test::game_logs(dir);
    EXPECT_EQ(exit_code, 0) << args << "\n" << tarnel::test::read_text(dir / "out.txt");
    std::filesystem::remove_all(dir);
    return log;
}

struct RepeatCase {
    const char* name;
    const char* args;
    const char* moved; // the field the perturbed step moves first
};

class RunRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RunRepeats, step_for_step_and_a_perturbed_step_is_named)
{
    const RepeatCase& c = GetParam();
    const std::string first = run_steps(c.args);
    const std::string again = run_steps(c.args);
    ASSERT_GE(tarnel::test::state_hashes(first).size(), 24u) << first;
    EXPECT_EQ(tarnel::test::first_state_difference(first, again), "");

    const std::string perturbed = run_steps(std::string(c.args) + " --perturb_step=12");
    ASSERT_NE(perturbed.find("perturbed step 12"), std::string::npos) << perturbed;
    const std::string parted = tarnel::test::first_state_difference(first, perturbed);
    EXPECT_EQ(parted.rfind(std::string("the runs' states part at step 12 in ") + c.moved, 0), 0u) << parted;
}

INSTANTIATE_TEST_SUITE_P(Stages, RunRepeats,
                         ::testing::Values(RepeatCase{"test_scene", "--test_scene --fixed_steps=24", "entities"},
                                           RepeatCase{"flight", "--test_scene --flight --fixed_steps=24", "player"}),
                         [](const ::testing::TestParamInfo<RepeatCase>& i) { return std::string(i.param.name); });

} // namespace
