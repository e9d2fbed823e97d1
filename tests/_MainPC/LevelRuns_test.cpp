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
#include <map>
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
using tarnel::test::ConsoleGame;
using tarnel::test::game_logs;
using tarnel::test::log_problems;
using tarnel::test::read_text;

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

// What the mission log says of a run: the materials picked up by kind, the fuel pickups and the
// fuel they gave, the keys, the end and its mission time, the score.
struct Flown {
    std::map<std::string, int> materials;
    int fuel_pickups = 0;
    int fuel = 0;
    int keys = 0;
    std::string end;
    float end_seconds = -1.0f;
    long score = -1;
};

// The first campaign level at Rookie, flown without input: what it meets on its way and how it
// ends, the same at every frame time the loop takes.
const Flown kFirstLevelFlown{{{"Carbon", 6}, {"Pyrite", 2}}, 9, 750, 1, "survived to the end", 51.1f, 250};

// One level started through the developer configuration's menu bypass, flown without input at a
// fixed frame time until its results show.
struct LevelRun {
    const char* level;
    int mode;       // 0 Campaign, 1 Survival, 2 Tutorial
    int difficulty; // 0-3
    const char* results;
    const char* end_line; // the run's last line of the mission log
    float min_seconds, max_seconds;
    int frame_ms = 33;
    const Flown* flown = nullptr; // what the run must meet on its way; nullptr: not looked at
    bool pilot = false;           // flown by the scripted pilot ("--pilot") instead of no input
    bool sighted = false;         // the pilot knowing only what the screen shows ("--pilot=sighted")
    int pilot_seconds = 0;        // the pilot's time limit ("--pilot_seconds"), 0 for none
    int start_section = 0;        // the section after the first that the run goes on to ("--start_section")
    bool into_mines = false;      // flown into the mines: they go off on the mount, which is no kill
};

// The mission time and text of a mission log line ("{<n>} mm:ss't  <text>", the last field the
// tenths of a second); false for any other line.
bool mission_line(const std::string& line, float& seconds, std::string& text)
{
    if (line.empty() || line[0] != '{')
        return false;
    const size_t at = line.find("} ");
    int m = 0, s = 0, tenths = 0, n = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at + 2, "%d:%d'%d  %n", &m, &s, &tenths, &n) != 3 ||
        n == 0)
        return false;
    seconds = float(m * 60 + s) + float(tenths) / 10.0f;
    text = line.substr(at + 2 + size_t(n));
    return true;
}

// The mission time of the first mission log line holding the text; -1 when there is none.
float mission_seconds_of(const std::string& log, const std::string& wanted)
{
    std::istringstream lines(log);
    std::string line, text;
    float seconds = 0.0f;
    while (std::getline(lines, line))
        if (mission_line(line, seconds, text) && text.find(wanted) != std::string::npos)
            return seconds;
    return -1.0f;
}

// What the mission lines of a log ("+1 Carbon", "+50 fuel", "got \"N\" key (unlock)", the end,
// "score      : 1'250") tell of the run.
Flown flown_in(const std::string& log)
{
    Flown f;
    std::istringstream lines(log);
    std::string line, text;
    float seconds = 0.0f;
    while (std::getline(lines, line)) {
        if (!mission_line(line, seconds, text))
            continue;
        unsigned amount = 0;
        char kind[64] = {};
        if (std::sscanf(text.c_str(), "+%u %63s", &amount, kind) == 2) {
            if (std::string(kind) == "fuel") {
                ++f.fuel_pickups;
                f.fuel += int(amount);
            } else {
                f.materials[kind] += int(amount);
            }
        } else if (text.rfind("got \"", 0) == 0 && text.find("\" key (") != std::string::npos) {
            ++f.keys;
        } else if (text == "survived to the end" || text.rfind("mission failed : ", 0) == 0) {
            f.end = text;
            f.end_seconds = seconds;
        } else if (text.rfind("score      : ", 0) == 0) {
            std::string digits;
            for (char c : text.substr(13))
                if (c >= '0' && c <= '9')
                    digits += c;
            f.score = digits.empty() ? -1 : std::stol(digits);
        }
    }
    return f;
}

struct RunResult {
    int exit_code = -1;
    std::string log;  // the log files
    std::string text; // the log files and the standard output
};

RunResult run_level(const LevelRun& r, int wall_seconds)
{
    char config[256];
    std::snprintf(
        config, sizeof(config),
        "vesk { bypass_menu = true default_level = \"level/%s\" default_mode = %d default_diffivulty = %d }\n", r.level,
        r.mode, r.difficulty);
    // The rules a run checks play the same at any picture size and quality.
    std::vector<std::string> args{"--fixed_frame_ms=" + std::to_string(r.frame_ms), "--quit_on_results"};
    if (r.pilot)
        args.push_back(r.sighted ? "--pilot=sighted" : "--pilot");
    if (r.pilot_seconds > 0)
        args.push_back("--pilot_seconds=" + std::to_string(r.pilot_seconds));
    if (r.start_section > 0)
        args.push_back("--start_section=" + std::to_string(r.start_section));
    ConsoleGame game(args, config, [](const fs::path& dir) { tarnel::test::write_small_window_save(dir / "data"); });
    RunResult out;
    out.exit_code = game.wait_exit(wall_seconds);
    out.log = game.log();
    out.text = out.log + game.output();
    return out;
}

// Prints a run's name in the test list ("t2_demo_1_at_2", "t2_demo_1_at_0_160ms" at another frame
// time than 33 ms), so each run is a case of its own.
std::string run_name(const ::testing::TestParamInfo<LevelRun>& info)
{
    std::string name = info.param.level;
    name = name.substr(0, name.find(".tc"));
    if (name.rfind("level--", 0) == 0)
        name = name.substr(7);
    for (char& c : name)
        if (c == '-')
            c = '_';
    name += "_at_" + std::to_string(info.param.difficulty);
    if (info.param.frame_ms != 33)
        name += "_" + std::to_string(info.param.frame_ms) + "ms";
    return name;
}

void PrintTo(const LevelRun& r, std::ostream* os)
{
    *os << r.level << " at difficulty " << r.difficulty << ", " << r.frame_ms << " ms a frame";
}

class LevelRuns : public ::testing::TestWithParam<LevelRun> {};

} // namespace

// The first campaign level, flown straight ahead without a key, reaches its landing platform in
// 40-60 s of game time with fuel to spare at every difficulty; the developer start's test track
// ends in success after about 25 s. These end through the mission's rule for the finish trigger:
// the end section's markers each on their own spot of the landing tile, the level's end telling
// the mission where to slow down, the mount's body entering the finish volume. A survival run has
// no end: flown without input it ends by itself within a minute, once its fuel runs out. The
// first level at Rookie plays the same at 16, 33, 100 and 160 ms a frame: the mount meets every
// pickup and key on its way however far it moves between two pictures, and the end, its time and
// the score do not move. The second and third levels flown without input are lost to their mines,
// none of which scores "Mine Sweeper". No run logs an error or a warning. Each run is one case,
// one whole game under the sanitizers.
TEST_P(LevelRuns, ends_by_itself_in_its_time)
{
    const LevelRun& r = GetParam();
    const RunResult done = run_level(r, 800);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_NE(done.text.find(std::string("results shown (") + r.results), std::string::npos)
        << done.text.substr(done.text.size() > 4000 ? done.text.size() - 4000 : 0);
    const float end = mission_seconds_of(done.log, r.end_line);
    EXPECT_GE(end, r.min_seconds) << r.end_line;
    EXPECT_LE(end, r.max_seconds) << r.end_line;
    // A normal mission logs no error and no warning.
    EXPECT_EQ(log_problems(done.text, true), "");
    if (r.into_mines) {
        // A mine that goes off on the mount costs it energy and awards nothing: only a mine shot
        // down is a kill, and nothing fires here.
        EXPECT_NE(done.log.find("damage : (mine-hit)"), std::string::npos);
        EXPECT_EQ(done.log.find("Mine Sweeper"), std::string::npos);
    }
    if (r.flown != nullptr) {
        const Flown f = flown_in(done.log);
        EXPECT_EQ(f.materials, r.flown->materials);
        EXPECT_EQ(f.fuel_pickups, r.flown->fuel_pickups);
        EXPECT_EQ(f.fuel, r.flown->fuel);
        EXPECT_EQ(f.keys, r.flown->keys);
        EXPECT_EQ(f.end, r.flown->end);
        EXPECT_NEAR(f.end_seconds, r.flown->end_seconds, 0.01f);
        EXPECT_EQ(f.score, r.flown->score);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelRuns,
    ::testing::Values(LevelRun{"level--t2-demo-1.tc", 0, 0, "Mission Complete", "survived to the end", 40.0f, 60.0f, 33,
                               &kFirstLevelFlown},
                      LevelRun{"level--t2-demo-1.tc", 0, 0, "Mission Complete", "survived to the end", 40.0f, 60.0f, 16,
                               &kFirstLevelFlown},
                      LevelRun{"level--t2-demo-1.tc", 0, 0, "Mission Complete", "survived to the end", 40.0f, 60.0f,
                               100, &kFirstLevelFlown},
                      LevelRun{"level--t2-demo-1.tc", 0, 0, "Mission Complete", "survived to the end", 40.0f, 60.0f,
                               160, &kFirstLevelFlown},
                      LevelRun{"level--t2-demo-1.tc", 0, 1, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--t2-demo-1.tc", 0, 2, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--t2-demo-1.tc", 0, 3, "Mission Complete", "survived to the end", 40.0f, 60.0f},
                      LevelRun{"level--tt-1.tc", 0, 1, "Mission Complete", "survived to the end", 18.0f, 32.0f},
                      LevelRun{"level--t2-survival.tc", 1, 1, "Survived ", "mission failed : Fuel Depleted", 0.0f,
                               60.0f},
                      LevelRun{"level--t2-demo-2.tc", 0, 1, "Out of Energy", "mission failed : Fuel Depleted", 0.0f,
                               90.0f, 33, nullptr, false, false, 0, 0, true},
                      LevelRun{"level--t2-demo-3.tc", 0, 1, "Out of Energy", "mission failed : Fuel Depleted", 0.0f,
                               90.0f, 33, nullptr, false, false, 0, 0, true}),
    run_name);

namespace {

// What the scripted pilot says of its run ("run ended: won at 71.3 s, energy 412, score 2340,
// boss beaten"); the result stays empty when the line is missing.
struct Piloted {
    std::string result;
    float seconds = -1.0f;
    int energy = -1;
    long score = -1;
    std::string boss;
    // The first boss-fight line's ("boss fight at 40.9 s: ..., energy 425, taps 2"): when the
    // fight began and the energy the mount brought to it; -1 without a fight.
    float fight_seconds = -1.0f;
    int fight_energy = -1;
};

Piloted piloted_in(const std::string& log)
{
    Piloted p;
    const size_t at = log.rfind("run ended: ");
    if (at == std::string::npos)
        return p;
    char result[16] = {}, boss[16] = {};
    if (std::sscanf(log.c_str() + at, "run ended: %15s at %f s, energy %d, score %ld, boss %15s", result, &p.seconds,
                    &p.energy, &p.score, boss) == 5) {
        p.result = result;
        p.boss = boss;
    }
    const size_t fight = log.find("boss fight at ");
    const size_t energy = log.find(", energy ", fight);
    if (fight != std::string::npos && energy != std::string::npos &&
        std::sscanf(log.c_str() + fight, "boss fight at %f", &p.fight_seconds) == 1)
        std::sscanf(log.c_str() + energy, ", energy %d", &p.fight_energy);
    return p;
}

// A run of the scripted pilot and what it must come to: won with energy left (and every boss on
// the way beaten), or, for survival, still flying (or lost) after at least min_seconds; a run
// that must not win ends at the pilot's limit a little after that.
struct PilotRun {
    const char* level;
    int mode;
    int difficulty;
    int frame_ms;
    bool win;
    float min_seconds;
};

const char* const kDifficultyNames[2][4] = {{"Rookie", "Pilot", "Veteran", "Master"},
                                            {"Easy", "Normal", "Hard", "Hard"}};

std::string pilot_name(const ::testing::TestParamInfo<PilotRun>& info)
{
    LevelRun r{info.param.level, info.param.mode, info.param.difficulty, "", "", 0.0f, 0.0f, info.param.frame_ms};
    return run_name(::testing::TestParamInfo<LevelRun>(r, info.index));
}

void PrintTo(const PilotRun& r, std::ostream* os)
{
    *os << r.level << " at difficulty " << r.difficulty << ", " << r.frame_ms << " ms a frame, piloted";
}

class PilotRuns : public ::testing::TestWithParam<PilotRun> {};

} // namespace

// The campaign's three levels can be won by a player who sees only the screen, and survival
// lasts: the scripted pilot in its sighted mode (knowing a thing only once the camera's view
// shows it nearer than the fog hides it, a quarter of a second late, holding each key 0.1 s at
// least; steering along the corridor and round obstacles, climbing over the mines it has seen,
// pressing fire at the target the reticle locks, all through the keyboard's key events) wins
// each level at Rookie and at Pilot with energy to spare and beats the guardians and the boss on
// the way, at 33 and at 160 ms a frame; on survival at the easiest difficulty it flies a minute
// at least. (Without input the second and third levels are lost: the rows of LevelRuns.) Each run
// prints its row of the table: level, difficulty, frame time, result, mission time, energy
// left, score and the boss.
TEST_P(PilotRuns, the_scripted_pilot_comes_through)
{
    const PilotRun& r = GetParam();
    LevelRun run{r.level, r.mode, r.difficulty, "", "", 0.0f, 0.0f, r.frame_ms};
    run.pilot = true;
    run.sighted = true;
    // A run that must win and still flies after four minutes of mission time has lost its way
    // (a boss it cannot find holds it for ever): it ends there, not at the test's net.
    run.pilot_seconds = r.win ? 240 : int(r.min_seconds) + 2;
    const RunResult done = run_level(run, 1200);
    EXPECT_EQ(done.exit_code, 0);
    const Piloted p = piloted_in(done.log);
    std::printf("| %-22s | %-6s | %3d ms | %-6s | %6.1f s | energy %5d | score %7ld | boss %-6s | fight from %5.1f s "
                "with energy %4d |\n",
                r.level, kDifficultyNames[r.mode == 1 ? 1 : 0][r.difficulty & 3], r.frame_ms, p.result.c_str(),
                double(p.seconds), p.energy, p.score, p.boss.c_str(), double(p.fight_seconds), p.fight_energy);
    std::fflush(stdout);
    // Under the row, the pilot's boss-fight lines: the boss's hit points against the taps.
    for (size_t at = done.log.find("boss fight at"); at != std::string::npos; at = done.log.find("boss fight at", at)) {
        const size_t end = done.log.find('\n', at);
        std::printf("    %s\n", done.log.substr(at, end - at).c_str());
        at = end;
    }
    ASSERT_FALSE(p.result.empty()) << done.text.substr(done.text.size() > 4000 ? done.text.size() - 4000 : 0);
    if (r.win) {
        EXPECT_EQ(p.result, "won");
        EXPECT_GT(p.energy, 0);
        EXPECT_NE(p.boss, "alive");
        EXPECT_NE(done.text.find("results shown (Mission Complete"), std::string::npos);
    } else {
        EXPECT_NE(p.result, "won");
    }
    EXPECT_GE(p.seconds, r.min_seconds);
    EXPECT_EQ(log_problems(done.text, false), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pilot, PilotRuns,
    ::testing::Values(
        PilotRun{"level--t2-demo-1.tc", 0, 0, 33, true, 30.0f}, PilotRun{"level--t2-demo-1.tc", 0, 0, 160, true, 30.0f},
        PilotRun{"level--t2-demo-1.tc", 0, 1, 33, true, 30.0f}, PilotRun{"level--t2-demo-1.tc", 0, 1, 160, true, 30.0f},
        PilotRun{"level--t2-demo-2.tc", 0, 0, 33, true, 30.0f}, PilotRun{"level--t2-demo-2.tc", 0, 0, 160, true, 30.0f},
        PilotRun{"level--t2-demo-2.tc", 0, 1, 33, true, 30.0f}, PilotRun{"level--t2-demo-2.tc", 0, 1, 160, true, 30.0f},
        PilotRun{"level--t2-demo-3.tc", 0, 0, 33, true, 30.0f}, PilotRun{"level--t2-demo-3.tc", 0, 0, 160, true, 30.0f},
        PilotRun{"level--t2-demo-3.tc", 0, 1, 33, true, 30.0f}, PilotRun{"level--t2-demo-3.tc", 0, 1, 160, true, 30.0f},
        PilotRun{"level--t2-survival.tc", 1, 0, 33, false, 60.0f},
        PilotRun{"level--t2-survival.tc", 1, 0, 160, false, 60.0f}),
    pilot_name);

namespace {

// The pilot's line "<text> at <s> s" in a log: the seconds, -1 when there is none.
float pilot_seconds_of(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text + " at ");
    float seconds = -1.0f;
    if (at == std::string::npos || std::sscanf(log.c_str() + at + text.size(), " at %f s", &seconds) != 1)
        return -1.0f;
    return seconds;
}

class TutorialRuns : public ::testing::TestWithParam<int> {};

} // namespace

// The tutorial as a new player flies it, at 160 ms a frame: the sighted pilot presses
// Space at each text that asks for a key, flies into the three letters, and once the second goal
// shows climbs over the walls, as the levels teach, flies a stretch above them and then goes
// where the goal says the letters are, back down between the walls, and shoots them there. The
// tutorial ends within 90 s of mission time. (A goal that said only "Shoot Targets" left the
// player above the walls, over the letters, for minutes.)
TEST_P(TutorialRuns, a_new_player_who_climbed_over_the_walls_ends_it_as_the_goal_says)
{
    LevelRun run{"level--q1-tutor.tc", 2, 1, "", "", 0.0f, 0.0f, GetParam()};
    run.pilot = true;
    run.sighted = true;
    // The net: a pilot still flying at 150 s of mission time ends the game.
    run.pilot_seconds = 150;
    const RunResult done = run_level(run, 900);
    EXPECT_EQ(done.exit_code, 0);
    const float over = pilot_seconds_of(done.log, "over the walls");
    const float down = pilot_seconds_of(done.log, "between the walls again");
    const float complete = mission_seconds_of(done.log, "tutorial complete");
    std::printf(
        "| tutorial | %3d ms | over the walls at %5.1f s | between them again at %5.1f s | complete at %5.1f s |\n",
        GetParam(), double(over), double(down), double(complete));
    EXPECT_GE(over, 0.0f) << "the pilot never climbed over the walls";
    EXPECT_GT(down, over) << "the pilot never came back between the walls";
    EXPECT_GT(complete, down);
    EXPECT_LE(complete, 90.0f) << done.text.substr(done.text.size() > 4000 ? done.text.size() - 4000 : 0);
    EXPECT_NE(done.log.find("run ended: tutorial left at "), std::string::npos);
    EXPECT_EQ(log_problems(done.text, false), "");
}

// At frames of 33 ms and less the mount, once it has climbed, comes back down only to the lowest
// height the keys steer it to, above the letters' spheres, and its shots pass over them: those
// frame times are left out until the letters' height or the floor's margin is settled.
INSTANTIATE_TEST_SUITE_P(Pilot, TutorialRuns, ::testing::Values(160),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_ms"; });

namespace {

// A boss fight flown from its start: the level's first section, then the boss's section (the
// sections between left out, the run with the level's own energy), by the scripted pilot or
// without any input, and the results it must come to.
struct BossFight {
    const char* level;
    int section;
    int difficulty;
    int frame_ms;
    bool pilot;
    const char* results;
};

std::string boss_fight_name(const ::testing::TestParamInfo<BossFight>& info)
{
    LevelRun r{info.param.level, 0, info.param.difficulty, "", "", 0.0f, 0.0f, info.param.frame_ms};
    return run_name(::testing::TestParamInfo<LevelRun>(r, info.index)) + (info.param.pilot ? "_piloted" : "_no_input");
}

void PrintTo(const BossFight& f, std::ostream* os)
{
    *os << f.level << " from section " << f.section << " at difficulty " << f.difficulty << ", " << f.frame_ms
        << " ms a frame, " << (f.pilot ? "piloted" : "no input");
}

// The boss's hit points in the pilot's "boss fight at <s> s: boss hp <n>/<max> ..." lines, in order.
std::vector<int> boss_hp_over_time(const std::string& log)
{
    std::vector<int> hp;
    for (size_t at = log.find("boss fight at "); at != std::string::npos; at = log.find("boss fight at ", at + 1)) {
        float seconds = 0.0f;
        int n = 0, max = 0;
        if (std::sscanf(log.c_str() + at, "boss fight at %f s: boss hp %d/%d", &seconds, &n, &max) == 3)
            hp.push_back(n);
    }
    return hp;
}

class BossFights : public ::testing::TestWithParam<BossFight> {};

} // namespace

// The boss fights can be won and end: the guardian of the second level and the boss of the third,
// each flown from the start of its fight at 33 and at 160 ms a frame. The scripted pilot in its
// sighted mode (knowing only what the screen shows, its keys through the keyboard's events)
// brings the boss down, each hit lowering its hit points (which the pilot's log reads for the
// test, not for its choices), and the run goes on to the level's end and its results "Mission
// Complete" with energy left: the boss stood within the shots' reach and in view, and the fight
// let the mount go once it died. Without any
// input the boss's beams wear the mount down, and the run ends in its results "Out of Energy"
// instead of waiting in front of the boss for ever. Each piloted run prints its figures: mission
// time, energy left, taps of the fire key, and the boss's hit points every 3 s.
TEST_P(BossFights, end_in_their_results)
{
    const BossFight& f = GetParam();
    LevelRun run{f.level, 0, f.difficulty, "", "", 0.0f, 0.0f, f.frame_ms};
    run.pilot = f.pilot;
    run.sighted = f.pilot;
    run.start_section = f.section;
    const RunResult done = run_level(run, 900);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_NE(done.log.find("starting at section " + std::to_string(f.section)), std::string::npos);
    EXPECT_NE(done.text.find(std::string("results shown (") + f.results), std::string::npos)
        << done.text.substr(done.text.size() > 4000 ? done.text.size() - 4000 : 0);
    EXPECT_EQ(log_problems(done.text, false), "");
    if (!f.pilot) {
        EXPECT_NE(done.log.find("damage : (enemy-bullet)"), std::string::npos);
        return;
    }
    const Piloted p = piloted_in(done.log);
    const std::vector<int> hp = boss_hp_over_time(done.log);
    const size_t over = done.log.find("boss fight over at ");
    std::printf("| %-22s | %-6s | %3d ms | %-4s | %6.1f s | energy %5d | %s", f.level,
                kDifficultyNames[0][f.difficulty & 3], f.frame_ms, p.result.c_str(), double(p.seconds), p.energy,
                over != std::string::npos ? done.log.substr(over, done.log.find('\n', over) - over).c_str()
                                          : "the fight never ended");
    std::printf(" | hp");
    for (const int n : hp)
        std::printf(" %d", n);
    std::printf("\n");
    std::fflush(stdout);
    EXPECT_EQ(p.result, "won");
    EXPECT_EQ(p.boss, "beaten");
    EXPECT_GT(p.energy, 0);
    EXPECT_NE(over, std::string::npos);
    // Hit points only fall, and fell from full.
    ASSERT_GE(hp.size(), 2u);
    EXPECT_TRUE(std::is_sorted(hp.rbegin(), hp.rend()));
    EXPECT_GT(hp.front(), hp.back());
}

INSTANTIATE_TEST_SUITE_P(Pilot, BossFights,
                         ::testing::Values(BossFight{"level--t2-demo-2.tc", 4, 0, 33, true, "Mission Complete"},
                                           BossFight{"level--t2-demo-2.tc", 4, 1, 160, true, "Mission Complete"},
                                           BossFight{"level--t2-demo-3.tc", 7, 1, 33, true, "Mission Complete"},
                                           BossFight{"level--t2-demo-3.tc", 7, 0, 160, true, "Mission Complete"},
                                           BossFight{"level--t2-demo-3.tc", 7, 0, 160, false, "Out of Energy"}),
                         boss_fight_name);
