// The game starts as itself: the real executable headless, without and with a developer
// configuration, through the game's own stages.
#include "Core/base/OsServices.h"
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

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
    char pattern[] = "/tmp/game_start_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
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
std::string errors_of(const std::string& log) { return tarnel::test::log_problems(log, false); }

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
// through the developer configuration), each in its folder: the main log in the working folder,
// the save and the store in the data folder, the program cache in the cache folder, the dated log
// in the state folder; nothing anywhere else, nothing under HOME.
TEST(GameStart, every_file_the_game_writes_lies_in_its_folder)
{
    struct Row {
        const char* what;
        const char* dev_config;
    } rows[] = {{"a start at the menu and a quit", nullptr},
                {"a mission", "vesk { bypass_menu = true default_level = \"level/level--t2-survival.tc\" default_mode = 1 "
                              "default_diffivulty = 0 }\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        char pattern[] = "/tmp/game_folders_XXXXXX";
        const std::filesystem::path dir = mkdtemp(pattern);
        if (row.dev_config != nullptr)
            std::ofstream(dir / "Vesk-dev.tc") << row.dev_config;
        std::filesystem::create_directories(dir / "home");
        const int code = tarnel::test::run_smoketest_in(dir, TARNEL_GAME_EXE,
                                                        "ALSOFT_DRIVERS=null HOME='" + (dir / "home").string() + "'", "");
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
        EXPECT_TRUE(has("", "Tarnel[", "].log")) << listing;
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
