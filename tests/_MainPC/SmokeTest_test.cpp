// Runs the real executable headless with the smoke-test switch.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_MemStream.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

using tarnel::test::read_text;

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    const std::filesystem::path dir = tarnel::test::make_temp_folder("smoke-test");
    // Offscreen and with OpenAL Soft's silent device: the run needs no display and no sound card.
    GameRun run;
    run.exit_code = tarnel::test::run_smoketest_in(dir, exe, "ALSOFT_DRIVERS=null");
    run.output = read_text(dir / "out.txt");
    run.log = tarnel::test::game_logs(dir);
    std::filesystem::remove_all(dir);
    return run;
}

// Beside a copy of the executable: the packages and configuration it reads from its folder.
void copy_beside(const std::filesystem::path& dir)
{
    const std::filesystem::path build = std::filesystem::path(TARNEL_GAME_EXE).parent_path();
    for (const char* file :
         {"DRP.tp2", "CommonMaterials.tp2", "Sound.tp2", "Vesk-Base.tp2", "Vesk-Data.tp2", "Vesk-Character.tp2"})
        std::filesystem::copy_file(build / file, dir / file);
    std::filesystem::copy(build / "text", dir / "text", std::filesystem::copy_options::recursive);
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
// log line reaches standard output). It is the game's own configuration with a smaller window
// and the console off: the modules' nodes are what the game's entities need.
TEST(SmokeTest, a_start_with_only_the_binary_configuration_logs_no_error)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("smoke-tcb");
    const std::filesystem::path exe = dir / "hollow-skyline";
    std::filesystem::copy_file(TARNEL_GAME_EXE, exe);
    copy_beside(dir);

    std::string text = read_text(TARNEL_SOURCE_DIR "/content/Vesk-app.tc");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"width = 1280", "width = 320"},
                                   {"height = 720", "height = 200"},
                                   {"console {\n    enabled = true", "console {\n    enabled = false"}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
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

    // Every module the game registers starts from its node of the configuration, which lists
    // them in the order they register.
    da::Tree tree;
    da::DataParser parser;
    ASSERT_TRUE(parser.parse_file(TARNEL_SOURCE_DIR "/content/Vesk-app.tc", tree));
    const da::Node* config = tree.root() != nullptr ? tree.root()->find_child("config") : nullptr;
    const da::Node* modules = config != nullptr ? config->find_child("module") : nullptr;
    ASSERT_NE(modules, nullptr);
    std::vector<std::string> registered;
    const std::string mark = "\" module registered";
    for (size_t at = run.log.find(mark); at != std::string::npos; at = run.log.find(mark, at + 1)) {
        const size_t open = run.log.rfind('"', at - 1);
        registered.push_back(run.log.substr(open + 1, at - open - 1));
    }
    ASSERT_GE(registered.size(), 10u) << run.log;
    u32 next = 0;
    for (const std::string& name : registered) {
        const da::Node* node = modules->find_child(name.c_str());
        EXPECT_NE(node, nullptr) << "no node for the module \"" << name << "\"";
        u32 place = 0;
        while (place < modules->child_count() && modules->child(place) != node)
            ++place;
        EXPECT_GE(place, next) << "the node of \"" << name << "\" comes before an earlier module's";
        next = place;
    }
}

// The console on the game's standard input: a crate spawned by prototype name shows up in the
// pools, and killing every entity gives every pool and resource count back its value from before
// the stage spawned anything.
namespace {

// The rest of the line after the first occurrence of the text at or after from; empty when none.
std::string line_after(const std::string& log, const std::string& text, size_t from = 0)
{
    const size_t at = log.find(text, from);
    if (at == std::string::npos)
        return "";
    const size_t end = log.find('\n', at);
    return log.substr(at + text.size(), end == std::string::npos ? std::string::npos : end - at - text.size());
}

} // namespace

TEST(SmokeTest, console_commands_spawn_by_prototype_and_a_kill_gives_every_pool_back)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("smoke-console");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(in[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        tarnel::test::use_folders_in(dir);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in[0], 0);
        dup2(out, 1);
        dup2(out, 2);
        execl(TARNEL_GAME_EXE, TARNEL_GAME_EXE, "--smoketest", "--test_scene", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    // Waits until the log holds the text (the game logs a line once it has run the command).
    auto wait_for = [&](const std::string& text) {
        for (int i = 0; i < 1200; ++i) {
            if (tarnel::test::game_logs(dir).find(text) != std::string::npos)
                return true;
            usleep(100000);
        }
        return false;
    };
    auto send = [&](const std::string& line) { return write(in[1], line.data(), line.size()) == ssize_t(line.size()); };

    EXPECT_TRUE(wait_for("entering main loop"));
    EXPECT_TRUE(send("g-spawn \"crate\" 1 6 -3\n"));
    EXPECT_TRUE(wait_for("spawned \"crate\" at 1 6 -3"));
    EXPECT_TRUE(send("g-spawn \"crate\" 2 6 -3 90\n"));
    EXPECT_TRUE(wait_for("spawned \"crate\" at 2 6 -3 turned 90"));
    // A name that is not a prototype, and words that are not a name and a position.
    EXPECT_TRUE(send("g-spawn \"nothing\" 0 0 0\n"));
    EXPECT_TRUE(wait_for("no entity prototype \"nothing\""));
    EXPECT_TRUE(send("g-spawn crate 1 2\n"));
    EXPECT_TRUE(wait_for("usage: g-spawn"));
    EXPECT_TRUE(send("g-pool-stats\n"));
    EXPECT_TRUE(wait_for("pools: "));
    EXPECT_TRUE(send("g-kill-all\n"));
    EXPECT_TRUE(wait_for("killed every entity"));
    // The killed entities are collected at the end of the next update, and a sound that was playing
    // keeps its record until its fade-out has ended, however many frames that takes on a loaded
    // machine: ask for the pools again as soon as the game has answered, until they are back where
    // they were before spawning (each answer is a frame of the game's), within a net of 120 s.
    const std::string before = line_after(tarnel::test::game_logs(dir), "pools before spawning: ");
    std::string killed;
    size_t asked_after = tarnel::test::game_logs(dir).find("killed every entity");
    const auto net = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (asked_after != std::string::npos && std::chrono::steady_clock::now() < net) {
        EXPECT_TRUE(send("g-pool-stats\n"));
        std::string log = tarnel::test::game_logs(dir);
        for (int i = 0; i < 600 && line_after(log, "pools: ", asked_after).empty(); ++i) {
            usleep(100000);
            log = tarnel::test::game_logs(dir);
        }
        const size_t at = log.find("pools: ", asked_after);
        if (at == std::string::npos)
            break;
        killed = line_after(log, "pools: ", asked_after);
        asked_after = at + 1;
        if (killed == before)
            break;
    }
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);

    const std::string log = tarnel::test::game_logs(dir);
    const std::string spawned = line_after(log, "pools: ");
    ASSERT_FALSE(before.empty()) << log;
    EXPECT_NE(before.find("entities 0, "), std::string::npos) << before;
    // The stage's entities and the two crates from the console, with their parts: the crates'
    // and the pillar's meshes.
    EXPECT_EQ(spawned.find("entities 0, "), std::string::npos) << spawned;
    EXPECT_NE(spawned.find("StaticMesh 6, "), std::string::npos) << spawned;
    EXPECT_EQ(killed, before);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir / "out.txt");
    std::filesystem::remove_all(dir);
}

// The application configuration is the player's file: every value that sizes, counts or times
// something, and every fault of the file itself, is said (in the log and on the terminal) and
// met with the default; the game starts, draws and ends as always.
namespace {

using HostileEdits = std::vector<std::pair<std::string, std::string>>; // text of the game's file -> hostile text

struct HostileCase {
    HostileEdits edits;
    std::string warning; // part of the line said
    // A case that changes the file's shape: the game's text from `shaped` up to `shaped_end`
    // (to the file's end when that is empty) is what it disturbs, and no other case's edit may
    // lie there; a case with `shaped` empty and `alone` set disturbs the whole file.
    std::string shaped = {}, shaped_end = {};
    bool alone = false;
};

struct HostileRun {
    std::string what;
    std::filesystem::path dir; // empty when the file lacks a text to change
    GameRun run;
};

// A copy of the game beside the file with the hostile edits. Made on the test's own thread:
// a copy still open for writing while another thread starts a game makes that start fail.
HostileRun prepare_hostile(const HostileEdits& edits)
{
    HostileRun result;
    std::string text = read_text(TARNEL_SOURCE_DIR "/content/Vesk-app.tc");
    for (const auto& [from, to] : edits) {
        result.what += to + " ";
        const size_t at = text.find(from);
        if (at == std::string::npos) {
            result.what += "(not in the file: " + from + ")";
            return result;
        }
        text.replace(at, from.size(), to);
    }
    // The window small where the case leaves its size alone: each run draws its frames.
    bool sized = false;
    for (const auto& edit : edits)
        sized = sized || edit.first == "width = 1280" || edit.first == "height = 720";
    if (!sized) {
        text.replace(text.find("width = 1280"), 12, "width = 320");
        text.replace(text.find("height = 720"), 12, "height = 200");
    }
    result.dir = tarnel::test::make_temp_folder("smoke-hostile");
    std::error_code linked;
    std::filesystem::create_hard_link(TARNEL_GAME_EXE, result.dir / "hollow-skyline", linked);
    if (linked)
        std::filesystem::copy_file(TARNEL_GAME_EXE, result.dir / "hollow-skyline");
    copy_beside(result.dir);
    std::ofstream(result.dir / "Vesk-app.tc", std::ios::binary) << text;
    return result;
}

HostileRun run_hostile(HostileRun prepared)
{
    if (!prepared.dir.empty()) {
        prepared.run = run_smoketest((prepared.dir / "hollow-skyline").string());
        std::filesystem::remove_all(prepared.dir);
    }
    return prepared;
}

} // namespace

TEST(SmokeTest, each_hostile_configuration_value_is_said_and_the_game_exits_0)
{
    std::string long_tail;
    for (int i = 0; i < 40; ++i)
        long_tail += "// " + std::string(440, '-') + "\n";
    const HostileCase cases[] = {
        {{{"width = 1280", "width = 100000"}}, "window: \"width\" = 100000 is outside 64 .. 16384, keeping 200"},
        {{{"width = 1280", "width = 0"}, {"height = 720", "height = 0"}}, "window: \"height\" = 0 is outside"},
        {{{"width = 1280", "width = 4294967040"}}, "\"width\" = 4294967040 is outside"},
        {{{"constbuffer_ringbuf_size = 2097152", "constbuffer_ringbuf_size = -1"}},
         "\"constbuffer_ringbuf_size\" = -1 is outside 65536 .. 268435456, using its default 2097152"},
        {{{"vertex_mem_size = 1048576", "vertex_mem_size = 2000000000"}},
         "\"vertex_mem_size\" = 2000000000 is outside"},
        {{{"index_mem_size = 65536", "index_mem_size = -1"}}, "\"index_mem_size\" = -1 is outside"},
        {{{"max_vertex_buffer_count = 1024", "max_vertex_buffer_count = 2"}},
         "\"max_vertex_buffer_count\" = 2 is outside"},
        {{{"max_index_buffer_count = 1024", "max_index_buffer_count = 0"}},
         "\"max_index_buffer_count\" = 0 is outside"},
        {{{"sample_rate = 44100", "sample_rate = 2147483648"}},
         "audio: \"sample_rate\" = 2147483648 is outside 8000 .. 192000"},
        {{{"sample_rate = 44100", "sample_rate = 0"}}, "\"sample_rate\" = 0 is outside"},
        {{{"sample_rate = 44100", "sample_rate = -1"}}, "\"sample_rate\" = -1 is outside"},
        {{{"sample_rate = 44100", "sample_rate = nan"}}, "\"sample_rate\" is no number, keeping 44100"},
        {{{"mono_voices = 64", "mono_voices = -1"}}, "\"mono_voices\" = -1 is outside 1 .. 256, keeping 64"},
        {{{"max_substep_count = 10", "max_substep_count = 100000000"},
          {"fixed_time_step = 0.016666668", "fixed_time_step = 0.0000011"}},
         "\"max_substep_count\" = 100000000 is outside 1 .. 100, keeping 10"},
        {{{"fixed_time_step = 0.016666668", "fixed_time_step = 0.0000011"}},
         "\"fixed_time_step\" = 1.1e-06 is outside 0.001 .. 0.1"},
        {{{"max_update_time_span = 1.0", "max_update_time_span = 0"}},
         "max_update_time_span 0 ms is not above min_update_time_span 1 ms"},
        {{{"max_update_time_span = 1.0", "max_update_time_span = -1"}}, "is not above min_update_time_span"},
        {{{"max_update_time_span = 1.0", "max_update_time_span = 0.0005"}}, "max_update_time_span 0.5 ms is not above"},
        {{{"    rhi {", "    rhi { }\n    rhi {"}},
         "/config/module: a second section \"rhi\", only the first one is read",
         "    rhi {",
         "    Render2D {"},
        {{{"    PhysWorld {", "    PhysWorlds {"}},
         "no section \"PhysWorld\" under /config/module",
         "    PhysWorld {",
         "    Logic3D {"},
        {{{"    Logic3D {", "    Logic3D {{"}},
         "is never closed (the document ends inside 1 block(s))), using the defaults",
         "",
         "",
         true},
        {{{"  }\n}\n", "  }\n}\n" + long_tail}}, "bytes, only its first 16384 are read", "  }\n}\n"},
    };
    // Each run is a whole start of the game: the cases that edit different lines share one (each
    // value is read, said and met on its own), and so do those that change the file's shape
    // where no other case of the run edits it (a section made twice or renamed takes its values
    // with it, a long tail lies behind them all); one that makes the whole file unreadable runs
    // alone.
    const std::string game_text = read_text(TARNEL_SOURCE_DIR "/content/Vesk-app.tc");
    // Whether case a disturbs the text that case b edits.
    auto disturbs = [&](const HostileCase& a, const HostileCase& b) {
        if (a.shaped.empty())
            return a.alone;
        const size_t from = game_text.find(a.shaped);
        const size_t to = a.shaped_end.empty() ? game_text.size() : game_text.find(a.shaped_end, from);
        if (from == std::string::npos || to == std::string::npos)
            return true;
        for (const auto& edit : b.edits) {
            const size_t at = game_text.find(edit.first);
            if (at == std::string::npos || (at + edit.first.size() > from && at < to))
                return true;
        }
        return false;
    };
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < count; ++i) {
        std::vector<size_t>* into = nullptr;
        for (std::vector<size_t>& g : groups) {
            bool apart = true;
            for (size_t j : g) {
                apart = apart && !disturbs(cases[i], cases[j]) && !disturbs(cases[j], cases[i]);
                for (const auto& a : cases[j].edits)
                    for (const auto& b : cases[i].edits)
                        apart = apart && a.first != b.first;
            }
            if (apart) {
                into = &g;
                break;
            }
        }
        if (into != nullptr)
            into->push_back(i);
        else
            groups.push_back({i});
    }
    // Four at a time.
    for (size_t batch = 0; batch < groups.size(); batch += 4) {
        std::vector<std::future<HostileRun>> runs;
        std::vector<HostileRun> prepared;
        for (size_t g = batch; g < groups.size() && g < batch + 4; ++g) {
            HostileEdits edits;
            for (size_t i : groups[g])
                edits.insert(edits.end(), cases[i].edits.begin(), cases[i].edits.end());
            prepared.push_back(prepare_hostile(edits));
        }
        for (HostileRun& p : prepared)
            runs.push_back(std::async(std::launch::async, run_hostile, std::move(p)));
        for (size_t r = 0; r < runs.size(); ++r) {
            const HostileRun done = runs[r].get();
            EXPECT_EQ(done.run.exit_code, 0) << done.what << "\n" << done.run.output;
            EXPECT_NE(done.run.log.find("SMOKETEST passed"), std::string::npos) << done.what;
            for (size_t i : groups[batch + r]) {
                const std::string& warning = cases[i].warning;
                EXPECT_NE(done.run.log.find(warning), std::string::npos) << done.what << "\n" << done.run.log;
                // Said on the terminal too: these come before the console's output is attached.
                EXPECT_NE(done.run.output.find(warning), std::string::npos) << done.what << "\n" << done.run.output;
            }
        }
    }
}

// Console script that never ends is stopped by its instruction budget and the game goes on:
// the next command runs, a position that is not a number is refused, and os.exit ends the
// program through its shutdown with the code given.
TEST(SmokeTest, an_endless_console_script_is_stopped_and_the_game_goes_on)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("smoke-endless");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(in[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        tarnel::test::use_folders_in(dir);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in[0], 0);
        dup2(out, 1);
        dup2(out, 2);
        execl(TARNEL_GAME_EXE, TARNEL_GAME_EXE, "--test_scene", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    auto count_in_log = [&](const std::string& text) {
        const std::string log = tarnel::test::game_logs(dir);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    auto wait_for = [&](const std::string& text, int times = 1) {
        for (int i = 0; i < 1200; ++i) {
            if (count_in_log(text) >= times)
                return true;
            usleep(100000);
        }
        return false;
    };
    auto send = [&](const std::string& line) { return write(in[1], line.data(), line.size()) == ssize_t(line.size()); };

    EXPECT_TRUE(wait_for("entering main loop"));
    EXPECT_TRUE(send("!while true do end\n"));
    EXPECT_TRUE(wait_for("console script stopped after "));
    EXPECT_TRUE(send("!while true do pcall(function() while true do end end) end\n"));
    EXPECT_TRUE(wait_for("console script stopped after ", 2));
    EXPECT_TRUE(send("g-spawn \"crate\" 1 6 -3\n"));
    EXPECT_TRUE(wait_for("spawned \"crate\" at 1 6 -3"));
    EXPECT_TRUE(send("g-spawn \"crate\" 1e999 0 0\n"));
    EXPECT_TRUE(wait_for("g-spawn \"crate\" at inf 0 0: a position is within"));
    EXPECT_TRUE(send("g-spawn \"crate\" 1 2 3" + std::string(300, ' ') + "\n"));
    EXPECT_TRUE(wait_for("command line of 321 characters cut to 199"));
    EXPECT_TRUE(send("!" + std::string(1100, ' ') + "\n"));
    EXPECT_TRUE(wait_for("input line of 1101 characters cut to 1023"));
    EXPECT_TRUE(send("!os.exit(7)\n"));
    EXPECT_TRUE(wait_for("os.exit(7): ending the program"));
    int status = 0;
    for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(100000);
    close(in[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << read_text(dir / "out.txt");
    const std::string log = tarnel::test::game_logs(dir);
    EXPECT_NE(log.find("main loop ended after "), std::string::npos) << log;
    EXPECT_EQ(read_text(dir / "out.txt").find("ERROR: "), std::string::npos) << read_text(dir / "out.txt");
    std::filesystem::remove_all(dir);
}

// ---- the game's own stages

namespace {

// One smoke test of the game's stages from a copy of the executable, with "Vesk-dev.tc" beside it
// holding dev_config (null: none, the release start); change alters the copied files before the
// start (null: nothing).
GameRun smoke_game(const char* dev_config, const std::function<void(const std::filesystem::path&)>& change = nullptr)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("smoke-game");
    const std::filesystem::path exe = dir / "hollow-skyline";
    const std::filesystem::path build = std::filesystem::path(TARNEL_GAME_EXE).parent_path();
    std::filesystem::copy_file(TARNEL_GAME_EXE, exe);
    copy_beside(dir);
    // The game's configuration, its levels and their zones.
    for (const char* file : {"Vesk-app.tc", "Zone-Q1.tp2", "Zone-T2.tp2", "zone_q1.tcb", "zone_t2.tcb"})
        std::filesystem::copy_file(build / file, dir / file);
    std::filesystem::copy(build / "level", dir / "level", std::filesystem::copy_options::recursive);
    if (dev_config != nullptr)
        std::ofstream(dir / "Vesk-dev.tc") << dev_config;
    if (change)
        change(dir);
    // The stages are entered and left, not looked at: a small window without shadows.
    tarnel::test::write_small_window_save(dir / "data");
    GameRun run;
    run.exit_code = tarnel::test::run_smoketest_in(dir, exe.string(), "ALSOFT_DRIVERS=null", "");
    run.output = read_text(dir / "out.txt");
    run.log = tarnel::test::game_logs(dir);
    std::filesystem::remove_all(dir);
    return run;
}

// Each line in the log, after the one before it.
void expect_logged_in_order(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        if (at == std::string::npos)
            break;
    }
}

} // namespace

// The release start enters the main menu and starts no level; a developer configuration that
// bypasses the menu starts its level in its mode at its difficulty.
TEST(SmokeTest, the_game_path_enters_the_menu_or_the_configured_level_and_exits_0)
{
    struct Row {
        const char* dev_config;
        std::vector<std::string> logged; // in this order
    };
    const Row rows[] = {
        {nullptr, {"starting with stage 2\n"}},
        {"vesk { bypass_menu = true default_level = \"level/level--t2-demo-1.tc\" default_mode = 0 "
         "default_diffivulty = 0 }\n",
         {"starting \"level/level--t2-demo-1.tc\" (Rookie)", "level started"}},
        {"vesk { bypass_menu = true default_level = \"level/level--t2-survival.tc\" default_mode = 1 "
         "default_diffivulty = 2 }\n",
         {"starting \"level/level--t2-survival.tc\" (Veteran)", "level started"}},
        {"vesk { bypass_menu = true default_level = \"level/level--q1-tutor.tc\" default_mode = 2 "
         "default_diffivulty = 1 }\n",
         {"starting \"level/level--q1-tutor.tc\" (Pilot)", "level started"}},
        {"vesk { bypass_menu = true default_level = \"level/level--t2-test1.tc\" default_mode = 0 "
         "default_diffivulty = 3 }\n",
         {"starting \"level/level--t2-test1.tc\" (Master)", "level started"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dev_config != nullptr ? row.dev_config : "no developer configuration");
        const GameRun run = smoke_game(row.dev_config);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        expect_logged_in_order(run.log, row.logged);
        EXPECT_NE(run.log.find("SMOKETEST passed, exiting"), std::string::npos) << run.log;
        if (row.dev_config == nullptr) {
            EXPECT_EQ(run.log.find("starting \""), std::string::npos) << run.log;
        }
        EXPECT_EQ(tarnel::test::log_problems(run.log, false), "") << run.log;
    }
}

// A zone package cut to half its size, as a full disk or a broken copy leaves it, is refused whole
// when the level that needs it starts: the run does not begin without the level's tiles (no tile
// looks its resources up and fails), the game goes back to the main menu and ends cleanly.
TEST(SmokeTest, a_zone_package_cut_short_is_refused_and_its_level_starts_no_run)
{
    const GameRun run = smoke_game("vesk { bypass_menu = true default_level = \"level/level--t2-demo-1.tc\" "
                                   "default_mode = 0 default_diffivulty = 0 }\n",
                                   [](const std::filesystem::path& dir) {
                                       const std::string whole = read_text(dir / "Zone-T2.tp2");
                                       std::ofstream(dir / "Zone-T2.tp2", std::ios::binary | std::ios::trunc)
                                           << whole.substr(0, whole.size() / 2);
                                   });
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const size_t refused = run.log.find("Zone-T2.tp2\" is cut short or damaged: its data block claims ");
    EXPECT_NE(refused, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("level \"level/level--t2-demo-1.tc\" needs the zone package \"Zone-T2\", which did not "
                           "load; back to the main menu",
                           refused),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("level started"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("not found"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("SMOKETEST passed, exiting"), std::string::npos) << run.log;
}

// A level whose zone file is damaged or missing starts no run (no tile meets missing markers,
// nothing asserts, no results are posted): the game goes back to the main menu at once, whose page
// names the file that answers for it, and ends cleanly. The survival level's zone file cut,
// emptied or with a byte of its name table's size flipped is refused by name as a damaged package
// is; removed, a folder in its place, a byte of its uid flipped (it names another zone) or of its
// package's name (a package that is not found); the tutorial's removed.
TEST(SmokeTest, a_damaged_zone_file_is_refused_by_name_and_its_level_starts_no_run)
{
    const auto flip_text = [](std::string whole, const char* text) {
        const size_t at = whole.find(text);
        if (at != std::string::npos)
            whole[at + std::strlen(text) - 1] = char(whole[at + std::strlen(text) - 1] ^ 0x01);
        return at != std::string::npos ? whole : std::string("\x01");
    };
    struct Row {
        const char* what;
        const char* level;
        const char* file; // the zone file damaged
        // Its new bytes; null: removed, and a folder put in its place when folder is set.
        std::function<std::string(const std::string&)> damage;
        bool folder;
        std::vector<std::string> logged; // in this order
    };
    const std::string survival =
        "level \"level/level--t2-survival.tc\" needs the zone \"t2\", which no zone file gives (\"";
    const std::string refused =
        "main menu: A game file was refused: \"zone_t2.tcb\" cannot be read as a zone; the levels "
        "that need it cannot be played";
    const Row rows[] = {
        {"cut",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         [](const std::string& whole) { return whole.substr(0, whole.size() / 2); },
         false,
         {"zone_t2.tcb\", refusing it", survival, "zone_t2.tcb\" was refused); back to the main menu", refused}},
        {"emptied",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         [](const std::string&) { return std::string(); },
         false,
         {"zone_t2.tcb\", refusing it", survival, "zone_t2.tcb\" was refused); back to the main menu", refused}},
        {"name table size flipped",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         [](std::string whole) {
             whole[16] = char(whole[16] ^ 0x5A);
             return whole;
         },
         false,
         {"zone_t2.tcb\", refusing it", survival, "zone_t2.tcb\" was refused); back to the main menu", refused}},
        {"removed",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         nullptr,
         false,
         {survival, "zone_t2.tcb\" is missing); back to the main menu",
          "main menu: A game file was refused: \"zone_t2.tcb\" is missing: no file gives the zone \"t2\""}},
        {"a folder in its place",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         nullptr,
         true,
         {survival, "zone_t2.tcb\" is a folder); back to the main menu",
          "main menu: A game file was refused: \"zone_t2.tcb\" is a folder, not a zone file"}},
        {"uid flipped",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         [&flip_text](const std::string& whole) { return flip_text(whole, "t2"); },
         false,
         {survival, "zone_t2.tcb\" names the zone \"t3\"); back to the main menu",
          "main menu: A game file was refused: \"zone_t2.tcb\" names the zone \"t3\", not \"t2\""}},
        {"package name flipped",
         "level--t2-survival.tc",
         "zone_t2.tcb",
         [&flip_text](const std::string& whole) { return flip_text(whole, "Zone-T2"); },
         false,
         {"level \"level/level--t2-survival.tc\" needs the zone package \"Zone-T3\", which did not load; back to the "
          "main menu",
          "main menu: A game file was refused: \"zone_t2.tcb\" names the package \"Zone-T3\", which is not found"}},
        {"the tutorial's removed",
         "level--q1-tutor.tc",
         "zone_q1.tcb",
         nullptr,
         false,
         {"level \"level/level--q1-tutor.tc\" needs the zone \"q1\", which no zone file gives (\"",
          "zone_q1.tcb\" is missing); back to the main menu",
          "main menu: A game file was refused: \"zone_q1.tcb\" is missing: no file gives the zone \"q1\""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string mode = std::strcmp(row.level, "level--q1-tutor.tc") == 0 ? "2" : "1";
        const GameRun run = smoke_game(("vesk { bypass_menu = true default_level = \"level/" + std::string(row.level) +
                                        "\" default_mode = " + mode + " default_diffivulty = 0 }\n")
                                           .c_str(),
                                       [&row](const std::filesystem::path& dir) {
                                           const std::filesystem::path file = dir / row.file;
                                           const std::string whole = read_text(file);
                                           std::filesystem::remove(file);
                                           if (row.folder)
                                               std::filesystem::create_directory(file);
                                           else if (row.damage)
                                               std::ofstream(file, std::ios::binary) << row.damage(whole);
                                       });
        EXPECT_EQ(run.exit_code, 0) << run.output;
        expect_logged_in_order(run.log, row.logged);
        EXPECT_EQ(run.log.find("level started"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("assertion"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("\" not found"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("results"), std::string::npos) << run.log;
        // The reader's and the start's error lines (each with its stack), no flood of the level's.
        const std::string errors = tarnel::test::log_problems(run.log, false);
        size_t error_lines = 0;
        for (size_t e = errors.find("[E]"); e != std::string::npos; e = errors.find("[E]", e + 3))
            ++error_lines;
        EXPECT_LE(error_lines, 4u) << errors;
        EXPECT_NE(run.log.find("SMOKETEST passed, exiting"), std::string::npos) << run.log;
    }
}
