// What a player's folders, disk and terminal do to the real game: a data folder left as a link
// to another disk, a full file system under the cache folder, FIFOs in place of the log and the
// sound capture, dated logs among names of other shapes, a standard output nobody reads, a data
// folder's path of any length the system takes, a second game on the same folder, the terminal
// hanging up. Each start must reach the main menu, quit with its save and keep what is the
// player's.
#include "Core/base/OsServices.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

namespace fs = std::filesystem;
using tarnel::test::ConsoleGame;
using tarnel::test::GameFolderCopy;
using tarnel::test::LoopbackHttpServer;
using tarnel::test::read_text;

std::string host_log_name()
{
    char host[16] = {};
    tarnel::os::computer_name(host, sizeof(host));
    return std::string("Tarnel[") + host + "].log";
}

// The text of the run's dated logs in the state folder (never a FIFO: reading one would wait).
std::string dated_logs(const fs::path& state)
{
    std::string log;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind("hollow-skyline--", 0) == 0)
            log += read_text(e.path());
    return log;
}

struct Row {
    const char* what;
    // Sets the row up in the run's folder (data, cache, state below it); "" or why it cannot run
    // here (the row is then skipped).
    std::function<std::string(const fs::path& dir)> prepare;
    // A command the game's start goes through (its arguments follow), or "".
    std::string wrapper;
    // Variables env(1) takes away ("-u NAME ...").
    std::string env;
    std::string args;
    // Standard output and error on a pipe whose reader has gone.
    bool closed_output;
    // What must hold after the quit: "" when it does, else what is wrong.
    std::function<std::string(const fs::path& dir, const std::string& log)> check;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.what;
}

const char kSave[] = "vesk_SaveData\n{\n    version:n = 486\n    profile\n    {\n        needs_tutorial:b = false\n"
                     "        energy:n = 1234\n    }\n}\n";

// A player's files beside the dated logs: names that start like them but have another shape, and
// another program's log.
const char* const kForeignLogs[] = {"hollow-skyline--notes.log", "hollow-skyline--2000-01-01.log",
                                    "other--2000-01-01--00-00-00'000.log"};

std::string expect(bool ok, const std::string& why)
{
    return ok ? "" : why;
}

// The game's start in dir with the row's folders, wrapper, environment and output; its exit code,
// -1 when it did not exit by itself.
int start_game(const fs::path& dir, const Row& row)
{
    const std::string d = dir.string();
    const std::string command = "cd '" + d + "' && " + row.wrapper + " env " + row.env +
                                " SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null XDG_DATA_HOME='" + d +
                                "/data' XDG_CACHE_HOME='" + d + "/cache' XDG_STATE_HOME='" + d + "/state' HOME='" + d +
                                "/home' timeout -k 10 300 '" TARNEL_GAME_EXE "' --smoketest " + row.args;
    const pid_t pid = fork();
    if (pid == 0) {
        // A broken pipe ends a program by default, whatever the test's own process does with it.
        std::signal(SIGPIPE, SIG_DFL);
        int out = -1;
        int ends[2];
        if (row.closed_output && pipe(ends) == 0) {
            close(ends[0]);
            out = ends[1];
        } else {
            out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const Row kRows[] = {
    {"a data folder left as a link to another disk",
     [](const fs::path& dir) {
         fs::create_directories(dir / "other-disk");
         fs::create_directories(dir / "data");
         fs::create_symlink(dir / "other-disk", dir / "data" / "hollow-skyline");
         std::ofstream(dir / "other-disk" / "savedata.tc") << kSave;
         return std::string();
     },
     "", "", "", false,
     [](const fs::path& dir, const std::string& log) {
         const std::string save = read_text(dir / "other-disk" / "savedata.tc");
         return expect(fs::is_symlink(dir / "data" / "hollow-skyline") &&
                           save.find("energy:n = 1234") != std::string::npos && save != kSave &&
                           log.find("saved \"" + fs::canonical(dir / "other-disk").string() + "/savedata.tc\"") !=
                               std::string::npos &&
                           log.find("symbolic link") == std::string::npos &&
                           log.find("without saving") == std::string::npos,
                       "the quit's save did not reach the link's target");
     }},
    {"a full file system under the cache folder",
     [](const fs::path& dir) {
         fs::create_directories(dir / "cache");
         if (std::system("unshare -rm true > /dev/null 2>&1") != 0)
             return std::string("no user namespace to mount a small file system in (unshare -rm)");
         std::ofstream(dir / "full.sh") << "mount -t tmpfs -o size=256k none \"$CACHE\" || exit 77\n"
                                           "cat /dev/zero > \"$CACHE/fill\" 2> /dev/null\nexec \"$@\"\n";
         return std::string();
     },
     "CACHE=cache unshare -rm sh full.sh", "-u MESA_SHADER_CACHE_DIR -u MESA_SHADER_CACHE_DISABLE", "", false,
     [](const fs::path&, const std::string& log) {
         return expect(log.find("starting with stage 2\n") != std::string::npos &&
                           log.find("shader cache folder") != std::string::npos &&
                           log.find("disk cache is off") != std::string::npos,
                       "the start did not reach the menu with the driver's cache off");
     }},
    {"FIFOs as the log and the sound capture",
     [](const fs::path& dir) {
         fs::create_directories(dir / "state" / "hollow-skyline");
         mkfifo((dir / "state" / "hollow-skyline" / host_log_name()).c_str(), 0644);
         mkfifo((dir / "capture.wav").c_str(), 0644);
         return std::string();
     },
     "", "", "--sound_capture=capture.wav", false,
     [](const fs::path& dir, const std::string& log) {
         struct stat st {};
         const std::string out = read_text(dir / "out.txt");
         return expect(::lstat((dir / "state" / "hollow-skyline" / host_log_name()).c_str(), &st) == 0 &&
                           S_ISFIFO(st.st_mode) && ::lstat((dir / "capture.wav").c_str(), &st) == 0 &&
                           S_ISFIFO(st.st_mode) &&
                           log.find("cannot write the sound capture \"capture.wav\"") != std::string::npos &&
                           out.find("is no regular file") != std::string::npos,
                       "the FIFOs were not passed over with a word");
     }},
    {"dated logs among names of other shapes",
     [](const fs::path& dir) {
         const fs::path state = dir / "state" / "hollow-skyline";
         fs::create_directories(state);
         // Twelve logs dated after today (a clock set back): the run's own stays anyway.
         for (int i = 10; i < 22; ++i)
             std::ofstream(state / ("hollow-skyline--2999-01-" + std::to_string(i) + "--00-00-00'000.log"))
                 << "ahead\n";
         for (const char* name : kForeignLogs)
             std::ofstream(state / name) << "the player's\n";
         return std::string();
     },
     "", "", "", false,
     [](const fs::path& dir, const std::string& log) {
         const fs::path state = dir / "state" / "hollow-skyline";
         int ahead = 0, own = 0;
         for (const auto& e : fs::directory_iterator(state)) {
             const std::string n = e.path().filename().string();
             ahead += n.rfind("hollow-skyline--2999-", 0) == 0 ? 1 : 0;
             own += n.rfind("hollow-skyline--", 0) == 0 && n.size() == 44 && n.find("--2999-") == std::string::npos;
         }
         bool foreign = true;
         for (const char* name : kForeignLogs)
             foreign = foreign && read_text(state / name) == "the player's\n";
         return expect(own == 1 && ahead == 9 && foreign && log.find("SMOKETEST passed") != std::string::npos,
                       "kept " + std::to_string(own) + " own and " + std::to_string(ahead) + " dated logs" +
                           (foreign ? "" : ", and a name of another shape went"));
     }},
    {"a lock file that is a folder with files in it",
     [](const fs::path& dir) {
         fs::create_directories(dir / "data" / "hollow-skyline" / "game.lock");
         std::ofstream(dir / "data" / "hollow-skyline" / "savedata.tc") << kSave;
         std::ofstream(dir / "data" / "hollow-skyline" / "game.lock" / "kept.txt") << "the player's\n";
         return std::string();
     },
     "", "", "", false,
     [](const fs::path& dir, const std::string& log) {
         const fs::path data = dir / "data" / "hollow-skyline";
         return expect(read_text(data / "savedata.tc") == kSave &&
                           read_text(data / "game.lock" / "kept.txt") == "the player's\n" &&
                           log.find("main menu: playing without saving, the lock file \"" +
                                    (data / "game.lock").string() + "\" is a folder that cannot be replaced (") !=
                               std::string::npos &&
                           log.find("cannot be locked") == std::string::npos,
                       "the game saved on a folder it could not lock, or said nothing");
     }},
    {"a lock file left as a link",
     [](const fs::path& dir) {
         const fs::path data = dir / "data" / "hollow-skyline";
         fs::create_directories(data);
         std::ofstream(data / "savedata.tc") << kSave;
         std::ofstream(dir / "target.txt") << "not the game's\n";
         fs::create_symlink(dir / "target.txt", data / "game.lock");
         return std::string();
     },
     "", "", "", false,
     [](const fs::path& dir, const std::string& log) {
         const fs::path data = dir / "data" / "hollow-skyline";
         const std::string save = read_text(data / "savedata.tc");
         return expect(read_text(dir / "target.txt") == "not the game's\n" && !fs::is_symlink(data / "game.lock") &&
                           fs::is_regular_file(data / "game.lock") && save != kSave &&
                           log.find("was a symbolic link, replaced by a plain file") != std::string::npos &&
                           log.find("without saving") == std::string::npos,
                       "the link was followed, kept, or the game did not save");
     }},
    {"a lock file another user left",
     [](const fs::path& dir) {
         if (geteuid() != 0)
             return std::string("only root makes a file another user owns");
         const fs::path data = dir / "data" / "hollow-skyline";
         fs::create_directories(data);
         std::ofstream(data / "savedata.tc") << kSave;
         std::ofstream(data / "game.lock") << "1\n";
         if (chown((data / "game.lock").c_str(), 65534, 65534) != 0 || chmod((data / "game.lock").c_str(), 0600) != 0)
             return std::string("the lock file cannot be given to another user here");
         return std::string();
     },
     "", "", "", false,
     [](const fs::path& dir, const std::string& log) {
         const fs::path data = dir / "data" / "hollow-skyline";
         struct stat st {};
         return expect(::lstat((data / "game.lock").c_str(), &st) == 0 && st.st_uid == geteuid() &&
                           read_text(data / "savedata.tc") != kSave &&
                           log.find("was a file of user 65534, replaced by a plain file") != std::string::npos &&
                           log.find("without saving") == std::string::npos,
                       "the other user's lock file was not taken over, or the game did not save");
     }},
    {"a standard output nobody reads", [](const fs::path&) { return std::string(); }, "", "", "", true,
     [](const fs::path& dir, const std::string& log) {
         return expect(fs::exists(dir / "data" / "hollow-skyline" / "savedata.tc") &&
                           log.find("app un-initialized") != std::string::npos,
                       "the shutdown and its save did not run");
     }},
};

class OutsideFolders : public ::testing::TestWithParam<Row> {};

TEST_P(OutsideFolders, the_start_reaches_the_menu_and_the_quit_keeps_what_is_the_players)
{
    const Row& row = GetParam();
    const fs::path dir = tarnel::test::make_temp_folder("outside-folders");
    fs::create_directories(dir / "home");
    const std::string skipped = row.prepare(dir);
    if (!skipped.empty()) {
        fs::remove_all(dir);
        GTEST_SKIP() << skipped;
    }
    const int code = start_game(dir, row);
    const std::string log = dated_logs(dir / "state" / "hollow-skyline");
    EXPECT_EQ(code, 0) << log << read_text(dir / "out.txt");
    EXPECT_NE(log.find("SMOKETEST passed"), std::string::npos) << log;
    EXPECT_EQ(row.check(dir, log), "") << log << read_text(dir / "out.txt");
    // Nothing in the working folder nor the home but what the test put there.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("Tarnel["), std::string::npos) << e.path();
    EXPECT_TRUE(fs::is_empty(dir / "home"));
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideFolders, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != 0; ++c)
                                 name += (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ? *c : '_';
                             return name;
                         });

// The energy a save's (first) profile holds, 0 when it holds none.
long energy_in(const std::string& save)
{
    const size_t at = save.find("energy:n = ");
    return at == std::string::npos ? 0 : std::strtol(save.c_str() + at + 11, nullptr, 10);
}

// The path of a folder nested in parts of at most 250 bytes below base, length bytes long.
std::string deep_folder(const fs::path& base, size_t length)
{
    std::string path = base.string();
    for (char c = 'a'; path.size() + 1 < length; ++c)
        path += "/" + std::string(std::min<size_t>(250, length - path.size() - 1), c);
    return path;
}

// Every regular file below root named name.
std::vector<fs::path> files_named(const fs::path& root, const std::string& name)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == name)
            out.push_back(it->path());
    return out;
}

// A data folder's path is taken whole up to the one limit that leaves room for the names the game
// makes in it: some 1,500 bytes hold the save like any other, and nothing says "no folder" for
// it; a path with no room left for the save's own names (4,070 bytes) or longer than the system
// takes is refused once, with the notice of a game that does not save, and nothing is saved
// anywhere else (not under HOME, not in the working folder), nor is a save taken for a damaged one.
TEST(LongDataFolder, a_long_path_holds_the_save_and_one_past_the_limit_is_refused_with_a_notice)
{
    struct Case {
        const char* what;
        size_t length;
        bool saves;
    } cases[] = {{"some 1,500 bytes", 1500, true},
                 {"4,070 bytes, no room for the save's names", 4070, false},
                 {"past the system's limit", PATH_MAX + 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = tarnel::test::make_temp_folder("long-folder");
        fs::create_directories(dir / "home");
        const std::string data = deep_folder(dir / "data", c.length);
        if (c.saves || c.length < PATH_MAX)
            fs::create_directories(data);
        const int code = tarnel::test::run_smoketest_in(
            dir, TARNEL_GAME_EXE,
            "ALSOFT_DRIVERS=null HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + data + "'", "");
        const std::string log = tarnel::test::game_logs(dir), out = read_text(dir / "out.txt");
        EXPECT_EQ(code, 0) << log << out;
        EXPECT_NE(log.find("SMOKETEST passed"), std::string::npos) << log;
        const std::vector<fs::path> saves = files_named(dir, "savedata.tc");
        EXPECT_EQ(log.find("set aside"), std::string::npos) << log;
        if (c.saves) {
            const std::string save = data + "/hollow-skyline/savedata.tc";
            EXPECT_EQ(saves, std::vector<fs::path>{save});
            EXPECT_NE(log.find("saved \"" + save + "\""), std::string::npos) << log;
            EXPECT_EQ(log.find("without saving"), std::string::npos) << log;
            EXPECT_EQ(out.find("no data folder"), std::string::npos) << out;
            EXPECT_EQ(out.find("no folder"), std::string::npos) << out;
        } else {
            EXPECT_TRUE(saves.empty()) << saves.front();
            EXPECT_NE(log.find("main menu: playing without saving, the data folder XDG_DATA_HOME names cannot be used"),
                      std::string::npos)
                << log;
            const size_t said = out.find("XDG_DATA_HOME is too long (" + std::to_string(data.size()) + " bytes)");
            EXPECT_NE(said, std::string::npos) << out;
            EXPECT_NE(out.find(": no data folder\n", said), std::string::npos) << out;
            EXPECT_EQ(out.find("XDG_DATA_HOME is too long", said + 1), std::string::npos) << out;
        }
        EXPECT_TRUE(fs::is_empty(dir / "home"));
        if (!::testing::Test::HasFailure())
            fs::remove_all(dir);
    }
}

// Long state and cache folders, as long as the data folder may be, hold the game's logs and its
// program cache.
TEST(LongDataFolder, long_state_and_cache_folders_hold_the_logs_and_the_program_cache)
{
    const fs::path dir = tarnel::test::make_temp_folder("long-folders");
    fs::create_directories(dir / "home");
    const std::string state = deep_folder(dir / "state", 1500), cache = deep_folder(dir / "cache", 1500);
    const int code =
        tarnel::test::run_smoketest_in(dir, TARNEL_GAME_EXE,
                                       "ALSOFT_DRIVERS=null HOME='" + (dir / "home").string() + "' XDG_STATE_HOME='" +
                                           state + "' XDG_CACHE_HOME='" + cache + "'",
                                       "");
    const std::string out = read_text(dir / "out.txt");
    const std::vector<fs::path> logs = files_named(dir, host_log_name());
    ASSERT_EQ(logs, std::vector<fs::path>{state + "/hollow-skyline/" + host_log_name()}) << out;
    const std::string log = read_text(logs.front());
    EXPECT_EQ(code, 0) << log << out;
    EXPECT_NE(log.find("SMOKETEST passed"), std::string::npos) << log;
    EXPECT_EQ(dated_logs(state + "/hollow-skyline"), log);
    EXPECT_EQ(files_named(dir, "gl-programs.bin"), std::vector<fs::path>{cache + "/hollow-skyline/gl-programs.bin"})
        << out;
    EXPECT_EQ(out.find("no folder"), std::string::npos) << out;
    EXPECT_EQ(out.find("folder\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir / "home"));
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

// Two games on one data folder and one state folder: the one that holds it plays a mission to
// its results and quits; the second, started while the mission is held (--hold_at), says at its
// main menu that another game has the folder open and that it plays without saving, writes
// nothing in the data folder (the store's file neither) and its log under a name of its own, and
// its later quit leaves the first one's result in the save and the first one's log whole.
TEST(SharedDataFolder, a_second_game_plays_without_saving_and_the_first_ones_mission_is_kept)
{
    ConsoleGame first({"--fixed_frame_ms=100", "--quit_on_results", "--hold_at=level--tt-1@2000"},
                      "vesk { bypass_menu = true default_level = \"level/level--tt-1.tc\" default_mode = 0 "
                      "default_diffivulty = 1 }\n",
                      [](const fs::path& d) { tarnel::test::write_small_window_save(d / "data"); });
    ASSERT_NE(first.wait_for("holding at 2000 ms"), std::string::npos) << first.log() << first.output();
    const fs::path data = first.dir / "data" / "hollow-skyline";
    const fs::path save = data / "savedata.tc", store = data / "store.tc";
    const fs::path first_log = first.dir / "state" / "hollow-skyline" / host_log_name();
    const std::string before = read_text(save), store_before = read_text(store);
    ASSERT_NE(read_text(first_log).find("holding at 2000 ms"), std::string::npos);
    ConsoleGame second({"--fixed_frame_ms=100"}, "", nullptr, TARNEL_GAME_EXE, first.dir / "data", first.dir);
    const std::string host_log = host_log_name();
    const fs::path second_log =
        first_log.parent_path() / (host_log.substr(0, host_log.size() - 4) + "-" + std::to_string(second.pid) + ".log");
    ASSERT_NE(second.wait_for("starting with stage 2"), std::string::npos) << second.log() << second.output();
    const std::string says = "main menu: playing without saving, another game (process " + std::to_string(first.pid) +
                             ") has the data folder \"";
    EXPECT_NE(second.wait_for(says, 0, 30), std::string::npos) << second.log();
    EXPECT_NE(read_text(second_log).find(says), std::string::npos) << second.log();
    EXPECT_EQ(read_text(first_log).find(says), std::string::npos);
    EXPECT_EQ(read_text(store), store_before);
    ASSERT_EQ(kill(first.pid, SIGUSR1), 0);
    EXPECT_EQ(first.wait_exit(300), 0) << first.log();
    const std::string first_text = read_text(first_log);
    EXPECT_NE(first_text.find("holding at 2000 ms"), std::string::npos) << first_text;
    EXPECT_NE(first_text.find("results shown (Mission Complete"), std::string::npos) << first_text;
    const std::string kept = read_text(save), store_kept = read_text(store);
    EXPECT_GE(energy_in(kept), energy_in(before) + 128) << before << kept;
    ASSERT_TRUE(second.send("!os.exit(0)\n"));
    EXPECT_EQ(second.wait_exit(120), 0) << second.log();
    EXPECT_EQ(read_text(save), kept);
    EXPECT_EQ(read_text(store), store_kept);
    EXPECT_EQ(read_text(first_log), first_text);
    EXPECT_NE(read_text(second_log).find("app un-initialized"), std::string::npos) << second.log();
}

// A game whose lock file was removed while it idled at its main menu (a sync or clean-up tool)
// leaves the folder to the next game: that one takes it, plays a mission and quits with its
// result saved; the first one's quit then writes nothing over it and its log says why.
TEST(SharedDataFolder, a_game_whose_lock_was_removed_keeps_off_the_save_the_next_game_wrote)
{
    ConsoleGame first({"--fixed_frame_ms=100"}, "",
                      [](const fs::path& d) { tarnel::test::write_small_window_save(d / "data"); });
    ASSERT_NE(first.wait_for("starting with stage 2"), std::string::npos) << first.log() << first.output();
    const fs::path data = first.dir / "data" / "hollow-skyline";
    const fs::path save = data / "savedata.tc";
    const std::string before = read_text(save);
    ASSERT_TRUE(fs::remove(data / "game.lock"));
    ConsoleGame second({"--fixed_frame_ms=100", "--quit_on_results"},
                       "vesk { bypass_menu = true default_level = \"level/level--tt-1.tc\" default_mode = 0 "
                       "default_diffivulty = 1 }\n",
                       nullptr, TARNEL_GAME_EXE, first.dir / "data");
    EXPECT_EQ(second.wait_exit(300), 0) << second.log();
    EXPECT_NE(second.log().find("results shown (Mission Complete"), std::string::npos) << second.log();
    const std::string theirs = read_text(save);
    EXPECT_GE(energy_in(theirs), energy_in(before) + 128) << before << theirs;
    ASSERT_EQ(kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(first.wait_exit(120), 0) << first.log();
    EXPECT_EQ(read_text(save), theirs);
    const std::string says = "save: playing without saving, the lock file \"" + (data / "game.lock").string() +
                             "\" was removed or replaced while the game ran";
    EXPECT_NE(first.log().find(says), std::string::npos) << first.log();
}

// The data folder moved away while a mission's results are saved (a sync or backup tool) and put
// back before the quit: the results' save is put off, not stopped, and the log says why; the quit
// writes it, and the next start finds the mission's progress.
TEST(SharedDataFolder, a_folder_moved_away_during_a_save_and_back_has_the_save_written_at_the_quit)
{
    ConsoleGame game({"--fixed_frame_ms=100", "--hold_at=level--tt-1@2000"},
                     "vesk { bypass_menu = true default_level = \"level/level--tt-1.tc\" default_mode = 0 "
                     "default_diffivulty = 1 }\n",
                     [](const fs::path& d) { tarnel::test::write_small_window_save(d / "data"); });
    ASSERT_NE(game.wait_for("holding at 2000 ms"), std::string::npos) << game.log() << game.output();
    const fs::path data = game.dir / "data" / "hollow-skyline", away = game.dir / "data" / "away";
    const fs::path save = data / "savedata.tc";
    const std::string before = read_text(save);
    fs::rename(data, away);
    ASSERT_EQ(kill(game.pid, SIGUSR1), 0);
    const std::string put_off =
        "save: not saved yet, the data folder \"" + data.string() + "\" was not there when the game saved";
    const size_t at = game.wait_for(put_off, 0, 300);
    ASSERT_NE(at, std::string::npos) << game.log();
    fs::rename(away, data);
    ASSERT_EQ(kill(game.pid, SIGTERM), 0);
    EXPECT_EQ(game.wait_exit(120), 0) << game.log();
    const std::string log = game.log();
    EXPECT_NE(log.find("\" is back: the save put off is written", at), std::string::npos) << log.substr(at);
    EXPECT_EQ(log.find("playing without saving"), std::string::npos) << log;
    const std::string after = read_text(save);
    EXPECT_GE(energy_in(after), energy_in(before) + 128) << before << after;
    // The next start reads it and saves it again (unchanged).
    ConsoleGame next({"--fixed_frame_ms=100"}, "", nullptr, TARNEL_GAME_EXE, game.dir / "data");
    ASSERT_NE(next.wait_for("saved \"" + save.string() + "\""), std::string::npos) << next.log();
    ASSERT_TRUE(next.send("!os.exit(0)\n"));
    EXPECT_EQ(next.wait_exit(120), 0) << next.log();
    EXPECT_EQ(energy_in(read_text(save)), energy_in(after));
}

// The data folder moved away while a mission's results are saved, then a link put in its place
// that leads to where it went (moved to another disk, a link left behind): the quit writes the
// save through the link and the next start finds the progress. Left away, the quit's save fails:
// its log has the error and standard error one line, naming the folder and what was not written,
// before the folder is given up.
TEST(SharedDataFolder, a_folder_moved_away_during_a_save_is_written_through_a_link_or_the_quit_says_it_is_not)
{
    const struct {
        const char* what;
        bool linked; // a link to where it went put in its place before the quit
    } cases[] = {{"a link put in its place", true}, {"left away", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleGame game({"--fixed_frame_ms=100", "--hold_at=level--tt-1@2000"},
                         "vesk { bypass_menu = true default_level = \"level/level--tt-1.tc\" default_mode = 0 "
                         "default_diffivulty = 1 }\n",
                         [](const fs::path& d) { tarnel::test::write_small_window_save(d / "data"); });
        ASSERT_NE(game.wait_for("holding at 2000 ms"), std::string::npos) << game.log() << game.output();
        const fs::path data = game.dir / "data" / "hollow-skyline", away = game.dir / "data" / "other-disk";
        const std::string before = read_text(data / "savedata.tc");
        fs::rename(data, away);
        ASSERT_EQ(kill(game.pid, SIGUSR1), 0);
        const size_t at = game.wait_for(
            "save: not saved yet, the data folder \"" + data.string() + "\" was not there when the game saved", 0, 300);
        ASSERT_NE(at, std::string::npos) << game.log();
        if (c.linked)
            fs::create_directory_symlink(away, data);
        ASSERT_EQ(kill(game.pid, SIGTERM), 0);
        EXPECT_EQ(game.wait_exit(120), 0) << game.log();
        const std::string log = game.log(), output = game.output();
        const std::string quit = "quit: not saved, the data folder \"" + data.string() +
                                 "\" was not there at the quit, so the progress since the last save was not written";
        const std::string after = read_text(away / "savedata.tc");
        // The stream's copy of the log line has its level in front: the bare one is standard error's.
        size_t told = 0;
        for (size_t from = output.find(quit + "\n"); from != std::string::npos;
             from = output.find(quit + "\n", from + 1))
            told += from == 0 || output[from - 1] == '\n' ? 1 : 0;
        if (!c.linked) {
            EXPECT_EQ(told, 1u) << output;
            const size_t error = log.find(quit, at);
            ASSERT_NE(error, std::string::npos) << log.substr(at);
            const size_t line = log.rfind('\n', error) + 1;
            EXPECT_NE(log.substr(line, error - line).find("[E] vesk"), std::string::npos) << log.substr(line);
            EXPECT_LT(error, log.find("gave up the data folder", at)) << log.substr(at);
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(told, 0u) << output;
        EXPECT_NE(log.find("\" is back: the save put off is written", at), std::string::npos) << log.substr(at);
        EXPECT_EQ(log.find("symbolic link: not written", at), std::string::npos) << log.substr(at);
        EXPECT_EQ(log.find("cannot save"), std::string::npos) << log;
        EXPECT_GE(energy_in(after), energy_in(before) + 128) << before << after;
        // The next start follows the link, reads the progress and saves it again (unchanged).
        ConsoleGame next({"--fixed_frame_ms=100"}, "", nullptr, TARNEL_GAME_EXE, game.dir / "data");
        ASSERT_NE(next.wait_for("saved \""), std::string::npos) << next.log();
        ASSERT_TRUE(next.send("!os.exit(0)\n"));
        EXPECT_EQ(next.wait_exit(120), 0) << next.log();
        EXPECT_EQ(energy_in(read_text(away / "savedata.tc")), energy_in(after));
        EXPECT_EQ(next.log().find("playing without saving"), std::string::npos) << next.log();
    }
}

// A quitting game gives the data folder up once its last save is written, before it sends its
// log: a game started while a slow log server holds the upload is no second game; it holds the
// folder and saves, and the first writes nothing there after.
TEST(SharedDataFolder, a_game_started_while_the_last_one_sends_its_log_holds_the_folder_and_saves)
{
    // One connection, answered once told to, within 4 minutes at most.
    LoopbackHttpServer server(LoopbackHttpServer::Mode::held, "127.0.0.1", 240000);
    ASSERT_TRUE(server.listening());
    const GameFolderCopy folder([&](std::string& config) {
        const size_t block = config.find("log_upload {");
        const size_t server_at = config.find("server = \"\"", block);
        const size_t timeout_at = config.find("timeout = 30\n", block);
        if (block == std::string::npos || server_at == std::string::npos || timeout_at == std::string::npos)
            return false;
        config.replace(timeout_at, 12, "timeout = 300");
        config.replace(server_at, 11, "server = \"" + server.base() + "\"");
        return true;
    });
    ASSERT_TRUE(folder.configured);
    // No developer configuration: the log is sent at the quit.
    ConsoleGame first(
        {"--fixed_frame_ms=100"}, "", [](const fs::path& d) { tarnel::test::write_small_window_save(d / "data"); },
        folder.exe());
    ASSERT_NE(first.wait_for("starting with stage 2"), std::string::npos) << first.log() << first.output();
    const fs::path data = first.dir / "data" / "hollow-skyline", save = data / "savedata.tc";
    ASSERT_EQ(kill(first.pid, SIGTERM), 0);
    const size_t sending = first.wait_for("sending log...");
    ASSERT_NE(sending, std::string::npos) << first.log();
    const size_t gave_up = first.log().find("gave up the data folder");
    EXPECT_LT(gave_up, sending) << first.log();
    EXPECT_LT(first.log().rfind("saved \"" + save.string() + "\"", sending), gave_up) << first.log();

    // The plain build's configuration: no upload of its own.
    ConsoleGame second({"--fixed_frame_ms=100"}, "", nullptr, TARNEL_GAME_EXE, first.dir / "data");
    ASSERT_NE(second.wait_for("starting with stage 2"), std::string::npos) << second.log() << second.output();
    const std::string second_start = second.log();
    EXPECT_NE(second_start.find("saved \"" + save.string() + "\""), std::string::npos) << second_start;
    EXPECT_EQ(second_start.find("playing without saving"), std::string::npos) << second_start;
    EXPECT_EQ(second_start.find("another game"), std::string::npos) << second_start;
    // Still sending.
    EXPECT_EQ(first.log().find("app un-initialized"), std::string::npos) << first.log();
    ASSERT_TRUE(second.send("!os.exit(0)\n"));
    EXPECT_EQ(second.wait_exit(120), 0) << second.log();
    const std::string theirs = read_text(save), store = read_text(data / "store.tc");
    server.answer_now();
    EXPECT_EQ(first.wait_exit(120), 0) << first.log();
    const std::string first_log = first.log();
    EXPECT_NE(first_log.find("log sent [OK]", sending), std::string::npos) << first_log.substr(sending);
    EXPECT_EQ(first_log.find("saved \"", gave_up), std::string::npos) << first_log.substr(gave_up);
    EXPECT_EQ(read_text(save), theirs);
    EXPECT_EQ(read_text(data / "store.tc"), store);
}

// A closed terminal or a logout (hang-up), a quit from the keyboard, an interrupt and a terminate
// each end the game through its shutdown, with the save written after the signal.
TEST(EndSignals, each_ends_the_game_through_its_shutdown_and_its_save)
{
    const struct {
        const char* what;
        int sig;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleGame game({"--fixed_frame_ms=33"}, "",
                         [](const fs::path& d) { tarnel::test::write_small_window_save(d / "data"); });
        ASSERT_NE(game.wait_for("starting with stage 2"), std::string::npos) << game.log() << game.output();
        const size_t from = game.log().size();
        ASSERT_EQ(kill(game.pid, c.sig), 0);
        EXPECT_EQ(game.wait_exit(120), 0) << game.log();
        const std::string log = game.log();
        const size_t saved = log.find("saved \"", from);
        EXPECT_NE(saved, std::string::npos) << log.substr(from);
        EXPECT_NE(log.find("app un-initialized", saved == std::string::npos ? from : saved), std::string::npos)
            << log.substr(from);
    }
}

} // namespace
