// The game's folders where Linux keeps them (data, cache, state under the XDG variables or their
// defaults under HOME), the files of an older build's places moved once, and the dated logs
// pruned to the last ten at the log's start.
#include "Core/io_TestSupport.h"

#include "Core/base/OsServices.h"
#include "Core/log/log_Outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// Sets or clears the variables for the test's lifetime, and puts them back after.
class Environment {
public:
    void set(const char* name, const std::string* value)
    {
        const char* old = std::getenv(name);
        _kept.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = _kept.rbegin(); it != _kept.rend(); ++it) {
            if (it->had)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    struct Kept {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Kept> _kept;
};

std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(UserFolders, each_kind_lies_under_its_variable_or_its_default_under_home)
{
    TempDir dir;
    struct Case {
        os::UserFolder kind;
        const char* variable;
        const char* fallback; // under HOME
    } cases[] = {{os::UserFolder::data, "XDG_DATA_HOME", "/home/.local/share/hollow-skyline"},
                 {os::UserFolder::cache, "XDG_CACHE_HOME", "/home/.cache/hollow-skyline"},
                 {os::UserFolder::state, "XDG_STATE_HOME", "/home/.local/state/hollow-skyline"}};
    const std::string home = dir.path + "/home", relative = "relative/path";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        Environment env;
        env.set("HOME", &home);
        const std::string set = dir.path + "/" + c.variable;
        char folder[1024];
        env.set(c.variable, &set);
        ASSERT_TRUE(os::user_folder(c.kind, folder, sizeof(folder)));
        EXPECT_EQ(std::string(folder), set + "/hollow-skyline");
        env.set(c.variable, nullptr);
        ASSERT_TRUE(os::user_folder(c.kind, folder, sizeof(folder)));
        EXPECT_EQ(std::string(folder), dir.path + c.fallback);
        env.set(c.variable, &relative); // not valid: the default
        ASSERT_TRUE(os::user_folder(c.kind, folder, sizeof(folder)));
        EXPECT_EQ(std::string(folder), dir.path + c.fallback);
    }
}

// Files of the old places are moved once: a file already in the new place is kept, a link and a
// folder that is a link are left alone, and the emptied old folder goes.
TEST(UserFolders, files_of_the_old_places_are_moved_once)
{
    TempDir dir;
    const fs::path old_cache = dir.path + "/data/cache", cache = dir.path + "/cache";
    write_bytes((old_cache / "gl-programs.bin").string(), "programs");
    fs::create_directories(cache);
    EXPECT_EQ(os::move_old_files(old_cache.c_str(), cache.c_str(), "gl-programs", ".bin"), 1u);
    EXPECT_EQ(read_bytes((cache / "gl-programs.bin").string()), "programs");
    EXPECT_FALSE(fs::exists(old_cache));
    // Found once: a second start finds nothing to move.
    EXPECT_EQ(os::move_old_files(old_cache.c_str(), cache.c_str(), "gl-programs", ".bin"), 0u);

    const fs::path old_logs = dir.path + "/data/tarnel", state = dir.path + "/state";
    write_bytes((old_logs / "game--1.log").string(), "old one");
    write_bytes((old_logs / "game--2.log").string(), "old two");
    write_bytes((state / "game--2.log").string(), "already here");
    write_bytes((dir.path + "/outside.log"), "outside");
    fs::create_symlink(dir.path + "/outside.log", old_logs / "game--3.log");
    EXPECT_EQ(os::move_old_files(old_logs.c_str(), state.c_str(), "", ".log"), 1u);
    EXPECT_EQ(read_bytes((state / "game--1.log").string()), "old one");
    EXPECT_EQ(read_bytes((state / "game--2.log").string()), "already here");
    EXPECT_FALSE(fs::exists(state / "game--3.log"));
    EXPECT_EQ(names_in(old_logs), (std::vector<std::string>{"game--2.log", "game--3.log"}));

    // An old folder that is a link is not followed.
    const fs::path elsewhere = dir.path + "/elsewhere";
    write_bytes((elsewhere / "gl-programs.bin").string(), "not ours");
    fs::create_directories(dir.path + "/data2");
    fs::create_symlink(elsewhere, dir.path + "/data2/cache");
    EXPECT_EQ(os::move_old_files((dir.path + "/data2/cache").c_str(), cache.c_str(), "gl-programs", ".bin"), 0u);
    EXPECT_TRUE(fs::exists(elsewhere / "gl-programs.bin"));
}

// The log's start keeps the last ten dated logs of the program (its own among them), the other
// programs' files untouched.
TEST(UserFolders, the_dated_logs_are_pruned_to_the_last_ten_at_the_start)
{
    TempDir dir;
    Environment env;
    const std::string state = dir.path + "/state", data = dir.path + "/data", work = dir.path + "/work";
    env.set("XDG_STATE_HOME", &state);
    env.set("XDG_DATA_HOME", &data);
    const fs::path folder = state + "/hollow-skyline";
    char exe[1024];
    os::executable_path(exe, sizeof(exe));
    const std::string base = fs::path(exe).stem().string();
    for (int i = 0; i < 12; ++i)
        write_bytes((folder / (base + "--2000-01-" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "--00-00-00'000.log"))
                        .string(),
                    "old");
    write_bytes((folder / "other-program--2000-01-01--00-00-00'000.log").string(), "not ours");
    // One of the older build's place, moved in before the count.
    write_bytes(data + "/hollow-skyline/tarnel/" + base + "--1999-12-31--00-00-00'000.log", "oldest");
    fs::create_directories(work);
    const fs::path cwd = fs::current_path();
    fs::current_path(work);
    {
        log::FileLogOutput out;
        EXPECT_TRUE(out.open());
        out.close();
    }
    fs::current_path(cwd);
    std::vector<std::string> ours;
    for (const std::string& n : names_in(folder))
        if (n.rfind(base + "--", 0) == 0)
            ours.push_back(n);
    ASSERT_EQ(ours.size(), size_t(log::FileLogOutput::DatedLogsKept));
    // The oldest went (the moved one first); today's is the last.
    EXPECT_EQ(ours.front(), base + "--2000-01-04--00-00-00'000.log");
    EXPECT_EQ(ours.back().find("--2000-"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "other-program--2000-01-01--00-00-00'000.log"));
}

} // namespace
} // namespace tarnel::test
