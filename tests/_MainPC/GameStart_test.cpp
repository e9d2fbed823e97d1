// The game starts as itself: the real executable headless, without and with a developer
// configuration, through the game's own stages; the starts that end at once (--help, --version,
// an unknown option or argument, no display); the install after scripts/run.sh.
#include "Core/base/OsServices.h"
#include "Core/base/Types.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

using namespace tarnel;

namespace {

struct GameStart {
    int exit_code = -1;
    std::string log;
    bool saved = false; // the save file exists after the run
};

// One smoke test of the game's stages in a fresh folder, with "Vesk-dev.tc" holding dev_config
// (null: none).
GameStart start_game(const char* dev_config)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("game-start");
    if (dev_config != nullptr)
        std::ofstream(dir / "Vesk-dev.tc") << dev_config;
    GameStart run;
    run.exit_code = tarnel::test::run_smoketest_in(dir, TARNEL_GAME_EXE, "ALSOFT_DRIVERS=null", "");
    run.log = tarnel::test::game_logs(dir);
    run.saved = std::filesystem::exists(dir / "data" / "hollow-skyline" / "savedata.tc");
    std::filesystem::remove_all(dir);
    return run;
}

// The error lines of the run (warnings are not counted).
std::string errors_of(const std::string& log)
{
    return tarnel::test::log_problems(log, false);
}

// Each text after the one before it; the position of the last, npos when one is missing.
size_t in_order(const std::string& log, std::initializer_list<std::string> texts)
{
    size_t at = 0;
    for (const std::string& t : texts) {
        at = log.find(t, at);
        if (at == std::string::npos)
            return at;
        ++at;
    }
    return at;
}

} // namespace

TEST(GameStart, a_release_start_enters_the_main_menu_saves_and_ends_in_order)
{
    char host[16] = {}, user[256] = {};
    os::computer_name(host, sizeof(host));
    os::user_name(user, sizeof(user));
    const GameStart run = start_game(nullptr);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_NE(in_order(run.log, {"VESK-STEAM-A build#486", "Hollow Skyline build#486",
                                 "running on \"" + std::string(host) + "\" as \"" + user + "\"",
                                 "starting with stage 2\n", "SMOKETEST passed", "app un-initialized"}),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("\"Vesk-Base\" package loaded"), std::string::npos) << run.log;
    EXPECT_TRUE(run.saved);
    EXPECT_EQ(errors_of(run.log), "") << run.log;
    // Without a server set nothing is sent.
    EXPECT_NE(run.log.find("log upload off"), std::string::npos) << run.log;
}

TEST(GameStart, a_developer_configuration_bypassing_the_menu_enters_the_mission_and_uploads_nothing)
{
    // Campaign: a tutorial run pauses on its first text, and a smoke test counts only the frames
    // of a running timeline.
    const GameStart run = start_game("vesk { bypass_menu = true default_mode = 0 }\n");
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_NE(run.log.find("starting with stage 3 on level/level--tt-1.tc\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("log upload"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("app un-initialized"), std::string::npos) << run.log;
    EXPECT_EQ(errors_of(run.log), "") << run.log;
}

// Every file a start and a quit write, and those of a mission's start and end (a level entered
// through the developer configuration), each in its folder: the save and the store in the data
// folder, the program cache in the cache folder, the log and its dated copy in the state folder;
// nothing anywhere else, nothing in the working folder, nothing under HOME.
TEST(GameStart, every_file_the_game_writes_lies_in_its_folder)
{
    struct Row {
        const char* what;
        const char* dev_config;
    } rows[] = {{"a start at the menu and a quit", nullptr},
                {"a mission",
                 "vesk { bypass_menu = true default_level = \"level/level--t2-survival.tc\" default_mode = 1 "
                 "default_diffivulty = 0 }\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::filesystem::path dir = tarnel::test::make_temp_folder("game-folders");
        if (row.dev_config != nullptr)
            std::ofstream(dir / "Vesk-dev.tc") << row.dev_config;
        std::filesystem::create_directories(dir / "home");
        const int code = tarnel::test::run_smoketest_in(
            dir, TARNEL_GAME_EXE, "ALSOFT_DRIVERS=null HOME='" + (dir / "home").string() + "'", "");
        // Each file by its folder relative to the run's.
        std::map<std::string, std::vector<std::string>> by_folder;
        std::string listing;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file())
                continue;
            const std::filesystem::path rel = std::filesystem::relative(e.path(), dir);
            by_folder[rel.parent_path().string()].push_back(rel.filename().string());
            listing += rel.string() + "\n";
        }
        std::filesystem::remove_all(dir);
        EXPECT_EQ(code, 0) << listing;
        auto has = [&](const std::string& folder, const std::string& prefix, const std::string& suffix) {
            for (const std::string& n : by_folder[folder])
                if (n.rfind(prefix, 0) == 0 && n.size() >= suffix.size() &&
                    n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                    return true;
            return false;
        };
        EXPECT_TRUE(has("state/hollow-skyline", "Tarnel[", "].log")) << listing;
        // The working folder holds what the test put there (the configuration, the game's output).
        for (const std::string& n : by_folder[""])
            EXPECT_TRUE(n == "Vesk-dev.tc" || n == "out.txt") << n << "\n" << listing;
        EXPECT_TRUE(has("data/hollow-skyline", "savedata.tc", "savedata.tc")) << listing;
        EXPECT_TRUE(has("cache/hollow-skyline", "gl-programs.bin", "gl-programs.bin")) << listing;
        EXPECT_TRUE(has("state/hollow-skyline", "hollow-skyline--", ".log")) << listing;
        for (const auto& [folder, names] : by_folder) {
            // Mesa keeps its own shader cache under XDG_CACHE_HOME: the driver's, not the game's.
            const bool known = folder.empty() || folder == "data/hollow-skyline" || folder == "cache/hollow-skyline" ||
                               folder == "state/hollow-skyline" || folder.rfind("cache/mesa_shader_cache", 0) == 0;
            EXPECT_TRUE(known) << folder << "\n" << listing;
        }
    }
}

// What the command line and the environment make of a start before any window: --help (-h) lists
// the player's options (--help-all the tests' too) and --version prints the build on standard
// output; an unknown option, a word that is no option (also after "--"), a value that does not fit
// its option and an option without the one it needs are named on standard error and nothing starts,
// and without a display (no offscreen driver asked for) the game says so instead of running
// where nobody sees it.
TEST(GameStart, help_version_an_unknown_option_or_argument_and_no_display_end_at_once_and_say_why)
{
    struct Case {
        const char* name;
        const char* env; // the environment's changes
        std::string args;
        int exit_code;
        const char* out; // on standard output
        std::string err; // on standard error
    };
    // An argument longer than any one text the entry could have joined them into.
    const std::string long_value(5000, 'x');
    const Case cases[] = {
        {"help", "", "--help", 0, "  --version ", ""},
        {"help, short", "", "-h", 0, "--help-all lists the tests' options and --startup_script too", ""},
        {"help with the tests' options", "", "--help-all", 0, "--fixed_frame_ms=ms", ""},
        {"help with the options kept", "", "--help-all", 0,
         "Kept for start-up:\n  --startup_script=text  start-up options as key=value pairs", ""},
        {"version", "", "--version", 0, "Hollow Skyline build#486\n", ""},
        // The options that print take no value either.
        {"a version with a value", "", "--version=3", 2, "", "--version takes no value, not \"3\""},
        {"a help with a value", "", "--help=x", 2, "", "--help takes no value, not \"x\""},
        {"unknown option", "", "--smoketest --no_such_option", 2, "", "unknown option \"no_such_option\""},
        {"a word that is no option", "", "--smoketest extra", 2, "", "unexpected argument \"extra\""},
        {"a value after a space", "", "--smoketest --fixed_frame_ms 16", 2, "", "unexpected argument \"16\""},
        {"a word after the options' end", "", "--smoketest -- --version", 2, "", "unexpected argument \"--version\""},
        // Malformed values, each named with its option.
        {"steps that are no number", "", "--smoketest --fixed_steps=xyz", 2, "", "--fixed_steps wants a whole number"},
        {"steps without a value", "", "--smoketest --fixed_steps", 2, "", "--fixed_steps wants a whole number"},
        {"a frame step with a unit", "", "--smoketest --fixed_frame_ms=16ms", 2, "", "--fixed_frame_ms wants a whole"},
        {"a frame step out of range", "", "--smoketest --fixed_frame_ms=0", 2, "", "of 1 to 1000, not \"0\""},
        {"a negative splash hold", "", "--smoketest --hold_splash=-5", 2, "", "--hold_splash wants"},
        {"a section past the last", "", "--fixed_frame_ms=16 --start_section=64", 2, "", "--start_section wants"},
        {"seconds in an exponent", "", "--fixed_frame_ms=16 --pilot --pilot_seconds=1e3", 2, "",
         "--pilot_seconds wants a number"},
        {"a pilot of another kind", "", "--fixed_frame_ms=16 --pilot=blind", 2, "", "--pilot takes no value or one of"},
        {"a switch with a value", "", "--smoketest=5", 2, "", "--smoketest takes no value"},
        {"mission times that are none", "", "--fixed_frame_ms=16 --hold_at=bogus", 2, "",
         "--hold_at wants a level's name, '@' and its mission times in ms, as level--tt-1@2000,4000, not \"bogus\""},
        {"mission times cut short", "", "--fixed_frame_ms=16 --hold_at=level--tt-1@2000,", 2, "", "--hold_at wants"},
        {"a height of no name", "", "--fixed_frame_ms=16 --fight_at=xyz", 2, "",
         "--fight_at wants up to 4 of low, level and high, as low,high, not \"xyz\""},
        {"a track without its file", "", "--smoketest --track", 2, "",
         "--track wants a value (--track=file), not none"},
        {"a track of an empty name", "", "--smoketest --track=", 2, "",
         "--track wants a value (--track=file), not an empty"},
        {"a capture to an empty name", "", "--smoketest --sound_capture=", 2, "",
         "--sound_capture wants a value (--sound_capture=file), not an empty one"},
        // Each argument is one word as given, whatever it holds and however long.
        {"a quote in a value", "", "--track='a\"b' --fixed_steps=xyz --smoketest", 2, "",
         "--fixed_steps wants a whole number"},
        {"a quote kept in the value", "", "--fixed_frame_ms=16 --fight_at='lo\"w'", 2, "", "not \"lo\"w\""},
        {"a space in a word", "", "--smoketest 'two words'", 2, "", "unexpected argument \"two words\""},
        {"an argument of 5000 bytes", "",
         "--fixed_frame_ms=16 --fight_at=" + long_value + " --fixed_steps=xyz --smoketest", 2, "",
         "as low,high, not \"" + long_value + "\"\nhollow-skyline: --fixed_steps wants a whole number"},
        // Options that do nothing without another one.
        {"a hold without fixed frames", "", "--smoketest --hold_at=level--tt-1@2000", 2, "",
         "--hold_at needs --fixed_frame_ms"},
        {"repeats of nothing fixed", "", "--smoketest --repeat_runs=2", 2, "",
         "--repeat_runs needs --fixed_frame_ms or --fixed_steps"},
        {"pilot seconds without a pilot", "", "--fixed_frame_ms=16 --pilot_seconds=5", 2, "",
         "--pilot_seconds needs --pilot"},
        {"no display", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--smoketest", 1, "",
         "hollow-skyline: no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = tarnel::test::make_temp_folder("game-options");
        const std::string command = "cd '" + dir.string() + "' && env " + c.env + " XDG_DATA_HOME='" + dir.string() +
                                    "/data' XDG_CACHE_HOME='" + dir.string() + "/cache' XDG_STATE_HOME='" +
                                    dir.string() +
                                    "/state' ALSOFT_DRIVERS=null timeout -k 10 120 '" TARNEL_GAME_EXE "' " + c.args +
                                    " > out.txt 2> err.txt < /dev/null";
        const int status = std::system(command.c_str());
        const std::string out = tarnel::test::read_text(dir / "out.txt");
        const std::string err = tarnel::test::read_text(dir / "err.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << status << "\n" << out << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        // The help fits a terminal of 80 columns; the player's leaves the tests' options out.
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
        if (c.args == "--help" || c.args == "-h") {
            EXPECT_EQ(out.find("--fixed_frame_ms"), std::string::npos) << out;
            EXPECT_EQ(out.find("--startup_script="), std::string::npos) << out;
        }
        // No start-up went on: no window, no game.
        EXPECT_EQ(tarnel::test::game_logs(dir).find("entering main loop"), std::string::npos);
        std::filesystem::remove_all(dir);
    }
}

namespace {

// What a shell command printed (standard output and error) and its exit code.
struct CommandRun {
    int exit_code = -1;
    std::string out;
};
CommandRun run_command(const std::string& command, const std::filesystem::path& out_file)
{
    const int status = std::system((command + " > '" + out_file.string() + "' 2>&1 < /dev/null").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tarnel::test::read_text(out_file)};
}

// The regular files below root, by their paths relative to it.
std::set<std::string> files_below(const std::filesystem::path& root)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out.insert(std::filesystem::relative(e.path(), root).string());
    return out;
}

} // namespace

// The player's install as the README gives it: scripts/run.sh makes its build (a folder of its
// own below the test build, configured as run.sh configures it and built by it; a later run
// brings it up to date; TARNEL_RUN_BUILD_DIR names a folder run.sh made already, as the test
// command's optimised build, which it then brings up to date) and `cmake --install <that folder> --strip` right after it puts into a
// fresh prefix exactly the game (stripped, libcurl among what it links), its data under
// share/hollow-skyline/data (each file as the build made it), a valid desktop entry and its
// 128 x 128 icon. The installed game started from another folder finds its data there, sets its
// window's icon and reaches the main menu. With the prefix as the player's own (~/.local, whose
// share is the data home), the player's files and the installed data never share a folder: a
// save already in share/hollow-skyline is read and kept there, and nothing is written among the
// installed files.
TEST(GameStart, an_install_after_run_sh_holds_every_file_and_the_installed_game_reaches_the_main_menu)
{
    const char* given = std::getenv("TARNEL_RUN_BUILD_DIR");
    const std::filesystem::path build = given != nullptr && given[0] != 0 ? given : TARNEL_BINARY_DIR "/run-sh-build";
    const std::filesystem::path dir = tarnel::test::make_temp_folder("game-install");
    const CommandRun run =
        run_command("cd '" TARNEL_SOURCE_DIR "' && BUILD_DIR='" + build.string() + "' bash scripts/run.sh --version",
                    dir / "run.txt");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_NE(run.out.find("Hollow Skyline build#486\n"), std::string::npos) << run.out;
    const std::filesystem::path prefix = dir / "prefix";
    const CommandRun install = run_command(
        "cmake --install '" + build.string() + "' --strip --prefix '" + prefix.string() + "'", dir / "install.txt");
    ASSERT_EQ(install.exit_code, 0) << install.out;

    // Every file, and nothing else: the build folder's data as the build made it.
    std::set<std::string> expected = {"bin/hollow-skyline", "share/applications/hollow-skyline.desktop",
                                      "share/icons/hicolor/128x128/apps/hollow-skyline.png",
                                      "share/hollow-skyline/data/Vesk-app.tc"};
    for (const auto& e : std::filesystem::directory_iterator(build)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".tcb" || (ext == ".tp2" && name != "Game.tp2")))
            expected.insert("share/hollow-skyline/data/" + name);
    }
    for (const char* folder : {"config", "text", "level", "music", "store"})
        for (const std::string& f : files_below(build / folder))
            expected.insert("share/hollow-skyline/data/" + std::string(folder) + "/" + f);
    EXPECT_GE(expected.size(), 100u);
    const std::set<std::string> installed = files_below(prefix);
    EXPECT_EQ(installed, expected) << install.out;
    for (const std::string& f : installed) {
        const std::string rel = f.rfind("share/hollow-skyline/data/", 0) == 0 ? f.substr(26) : "";
        const std::filesystem::path source = rel == "Vesk-app.tc"
                                                 ? std::filesystem::path(TARNEL_SOURCE_DIR "/content/Vesk-app.tc")
                                             : !rel.empty() ? build / rel
                                                            : std::filesystem::path();
        if (!source.empty()) {
            EXPECT_TRUE(tarnel::test::read_text(prefix / f) == tarnel::test::read_text(source)) << f;
        }
    }

    // The game: stripped, linking libcurl.
    const std::string exe = (prefix / "bin/hollow-skyline").string();
    const CommandRun sections = run_command("readelf -S -W '" + exe + "'", dir / "sections.txt");
    EXPECT_EQ(sections.exit_code, 0) << sections.out;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << sections.out;
    EXPECT_NE(run_command("readelf -S -W '" + (build / "hollow-skyline").string() + "'", dir / "built.txt")
                  .out.find(".symtab"),
              std::string::npos);
    const CommandRun needed = run_command("readelf -d '" + exe + "'", dir / "needed.txt");
    EXPECT_NE(needed.out.find("[libcurl.so.4]"), std::string::npos) << needed.out;

    // The desktop entry valid and naming the command and the icon; the icon a 128 x 128 PNG, the
    // one the build made.
    const std::filesystem::path entry_path = prefix / "share/applications/hollow-skyline.desktop";
    const CommandRun valid = run_command("desktop-file-validate '" + entry_path.string() + "'", dir / "valid.txt");
    EXPECT_EQ(valid.exit_code, 0) << valid.out;
    EXPECT_EQ(valid.out, "");
    const std::string entry = tarnel::test::read_text(entry_path);
    EXPECT_NE(entry.find("\nExec=hollow-skyline\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=hollow-skyline\n"), std::string::npos) << entry;
    const std::string icon = tarnel::test::read_text(prefix / "share/icons/hicolor/128x128/apps/hollow-skyline.png");
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        return u32(u8(icon[at])) << 24 | u32(u8(icon[at + 1])) << 16 | u32(u8(icon[at + 2])) << 8 |
               u32(u8(icon[at + 3]));
    };
    EXPECT_EQ(icon.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 128u);
    EXPECT_EQ(be32(20), 128u);

    // The player's data home is the prefix's share, as for ~/.local; a save of an older install
    // lies there already.
    const std::filesystem::path elsewhere = dir / "elsewhere", players = prefix / "share" / "hollow-skyline";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(players / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    profile\n    {\n        needs_tutorial:b = false\n"
           "        energy:n = 1234\n    }\n}\n";
    const int exit_code = tarnel::test::run_smoketest_in(
        elsewhere, exe, "ALSOFT_DRIVERS=null XDG_DATA_HOME='" + (prefix / "share").string() + "'", "");
    const std::string log = tarnel::test::game_logs(elsewhere);
    EXPECT_EQ(exit_code, 0) << log << tarnel::test::read_text(elsewhere / "out.txt");
    const std::filesystem::path data = prefix / "share/hollow-skyline/data";
    EXPECT_NE(in_order(log, {"window icon of 128 x 128 set", "app location : \"" + data.string() + "\"",
                             "starting with stage 2\n", "SMOKETEST passed",
                             "saved \"" + (players / "savedata.tc").string() + "\""}),
              std::string::npos)
        << log;
    EXPECT_EQ(errors_of(log), "") << log;
    EXPECT_NE(std::filesystem::canonical(data), std::filesystem::canonical(players));
    EXPECT_NE(tarnel::test::read_text(players / "savedata.tc").find("energy:n = 1234"), std::string::npos);
    // Nothing of the player's among the installed data, and the installed data as installed.
    std::set<std::string> data_after;
    for (const std::string& f : files_below(data))
        data_after.insert("share/hollow-skyline/data/" + f);
    std::set<std::string> data_installed;
    for (const std::string& f : installed)
        if (f.rfind("share/hollow-skyline/data/", 0) == 0)
            data_installed.insert(f);
    EXPECT_EQ(data_after, data_installed);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}
