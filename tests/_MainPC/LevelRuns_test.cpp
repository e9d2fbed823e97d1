// The game's content in the real executable, offscreen: every entity prototype of config/entity
// spawns in the game's own world (all its part classes, behaviours, effects, motions, packages)
// without an error or warning line, and the levels the game starts run to their ends by
// themselves in the time they are made for.
#include "Vesk/vesk_ContentTestSupport.h"
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

namespace fs = std::filesystem;
using tarnel::test::game_logs;
using tarnel::test::log_problems;
using tarnel::test::read_text;
using tarnel::test::ConsoleGame;

const fs::path kGameDir = fs::path(TARNEL_GAME_EXE).parent_path();

// The entity types of the prototype files beside the game: each `type:s = "..."` directly inside
// an `entity` block (the parts' own types lie deeper), in file order.
std::vector<std::string> prototype_types()
{
    return tarnel::test::prototype_types_in(kGameDir / "config" / "entity");
}

// Prototypes whose meshes come with a package that only their own stage loads: the test track's
// props ("Track") and the level markers drawn with a zone's tile meshes (the zone package a level
// loads). The zone packages' own audit holds those meshes.
bool drawn_from_a_stage_package(const std::string& type)
{
    return type.rfind("track-", 0) == 0 || type == "gate" || type == "target-post";
}

} // namespace

// Each prototype spawned on its own spot, high above the scene and apart from the others, then a
// few frames of their parts and behaviours, then every entity killed: no line of the whole stretch
// is an error or a warning, and every spawn said it spawned.
TEST(ContentSpawn, every_prototype_spawns_in_the_game_world_without_a_problem)
{
    std::vector<std::string> types;
    for (const std::string& type : prototype_types())
        if (!drawn_from_a_stage_package(type))
            types.push_back(type);
    ASSERT_GT(types.size(), 40u);
    // The stage holds after its first fixed step: the spawns come in on the held scene, and then
    // 30 more steps (3 s of game time) run their parts and behaviours.
    ConsoleGame game({"--test_scene", "--fixed_frame_ms=33", "--fixed_steps=1"});
    ASSERT_NE(game.wait_for("entering main loop"), std::string::npos) << game.output();
    ASSERT_NE(game.wait_for("holding after 1 fixed steps"), std::string::npos) << game.output();
    ASSERT_TRUE(game.send("g-pool-stats\n"));
    const size_t from = game.wait_for("pools: ");
    ASSERT_NE(from, std::string::npos) << game.log();

    for (size_t i = 0; i < types.size(); ++i) {
        const int x = int(i % 8) * 40 - 140, z = 200 + int(i / 8) * 40;
        char line[128];
        std::snprintf(line, sizeof(line), "g-spawn \"%s\" %d 30 %d\n", types[i].c_str(), x, z);
        ASSERT_TRUE(game.send(line));
    }
    ASSERT_NE(game.wait_for("spawned \"" + types.back() + "\"", from), std::string::npos) << game.log().substr(from);
    // Some steps of the spawned entities, then none left.
    ASSERT_TRUE(game.send("g-steps 30\n"));
    ASSERT_NE(game.wait_for("holding after 31 fixed steps", from), std::string::npos) << game.log().substr(from);
    ASSERT_TRUE(game.send("g-kill-all\n"));
    const size_t killed = game.wait_for("killed every entity", from);
    ASSERT_NE(killed, std::string::npos);
    ASSERT_TRUE(game.send("g-pool-stats\n"));
    ASSERT_NE(game.wait_for("pools: ", killed), std::string::npos);
    ASSERT_TRUE(game.send("!os.exit(0)\n"));
    EXPECT_EQ(game.wait_exit(120), 0) << game.output();

    const std::string log = game.log().substr(from);
    for (const std::string& type : types)
        EXPECT_NE(log.find("spawned \"" + type + "\" at "), std::string::npos) << type;
    EXPECT_EQ(log_problems(log, true), "");
}

namespace {

// One level started through the developer configuration's menu bypass, flown without input at
// 33 ms a frame until its results show.
struct LevelRun {
    const char* level;
    int mode;       // 0 Campaign, 1 Survival, 2 Tutorial
    int difficulty; // 0-3
    const char* results;
    const char* end_line; // the run's last line of the mission log
    float min_seconds, max_seconds;
};

// The mission time of the first mission log line ("{<n>} mm:ss'cc  <text>") holding the text;
// -1 when there is none.
float mission_seconds_of(const std::string& log, const std::string& text)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(text) == std::string::npos)
            continue;
        const size_t at = line.find("} ");
        int m = 0, s = 0, c = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at + 2, "%d:%d'%d", &m, &s, &c) == 3)
            return float(m * 60 + s) + float(c) / 100.0f;
    }
    return -1.0f;
}

struct RunResult {
    int exit_code = -1;
    std::string text; // the log files and the standard output
};

RunResult run_level(const LevelRun& r, int wall_seconds)
{
    char config[256];
    std::snprintf(config, sizeof(config),
                  "vesk { bypass_menu = true default_level = \"level/%s\" default_mode = %d default_diffivulty = %d }\n",
                  r.level, r.mode, r.difficulty);
    // The rules a run checks play the same at any picture size and quality.
    ConsoleGame game({"--fixed_frame_ms=33", "--quit_on_results"}, config,
                     [](const fs::path& dir) { tarnel::test::write_small_window_save(dir / "data"); });
    RunResult out;
    out.exit_code = game.wait_exit(wall_seconds);
    out.text = game.log() + game.output();
    return out;
}

// Prints a run's name in the test list ("t2_demo_1_at_2"), so each run is a case of its own.
std::string run_name(const ::testing::TestParamInfo<LevelRun>& info)
{
    std::string name = info.param.level;
    name = name.substr(0, name.find(".tc"));
    if (name.rfind("level--", 0) == 0)
        name = name.substr(7);
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name + "_at_" + std::to_string(info.param.difficulty);
}

void PrintTo(const LevelRun& r, std::ostream* os)
{
    *os << r.level << " at difficulty " << r.difficulty;
}

class LevelRuns : public ::testing::TestWithParam<LevelRun> {};

} // namespace

// The first campaign level, flown straight ahead without a key, reaches its landing platform in
// 40-60 s of game time with fuel to spare at every difficulty; the developer start's test track
// ends in success after about 25 s. These end through the mission's rule for the finish trigger:
// the end section's markers each on their own spot of the landing tile, the level's end telling
// the mission where to slow down, the mount's body entering the finish volume. A survival run has
// no end: flown without input it ends by itself within a minute, once its fuel runs out. Each run
// is one case, one whole game under the sanitizers.
TEST_P(LevelRuns, ends_by_itself_in_its_time)
{
    const LevelRun& r = GetParam();
    const RunResult done = run_level(r, 800);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_NE(done.text.find(std::string("results shown (") + r.results), std::string::npos)
        << done.text.substr(done.text.size() > 4000 ? done.text.size() - 4000 : 0);
    const float end = mission_seconds_of(done.text, r.end_line);
    EXPECT_GE(end, r.min_seconds) << r.end_line;
    EXPECT_LE(end, r.max_seconds) << r.end_line;
    EXPECT_EQ(log_problems(done.text, false), "");
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelRuns,
    ::testing::Values(LevelRun{"level--t2-demo-1.tc", 0, 0, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--t2-demo-1.tc", 0, 1, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--t2-demo-1.tc", 0, 2, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--t2-demo-1.tc", 0, 3, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--tt-1.tc", 0, 1, "Mission Complete", "survived to the end", 18.0f, 32.0f},
                      LevelRun{"level--t2-survival.tc", 1, 1, "Survived ", "mission failed : Fuel Depleted", 0.0f,
                               60.0f},
                      LevelRun{"level--t2-demo-2.tc", 0, 1, "Out of Energy", "mission failed : Fuel Depleted", 0.0f,
                               90.0f},
                      LevelRun{"level--t2-demo-3.tc", 0, 1, "Out of Energy", "mission failed : Fuel Depleted", 0.0f,
                               90.0f}),
    run_name);
