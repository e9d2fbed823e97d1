// The game's folders where Linux keeps them (data, cache, state under the XDG variables or their
// defaults under HOME), the files of an older build's places moved once, and the dated logs
// pruned to the last ten at the log's start.
#include "Core/io_TestSupport.h"

#include "Core/base/OsServices.h"
#include "Core/log/log_Outputs.h"
#include "support/ClaimHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        // A folder some 1,500 bytes long is the folder while the buffer takes it; one longer than
        // the buffer is no folder at all, never the default (the player's files are not there).
        std::string deep = set;
        for (int i = 0; i < 6; ++i)
            deep += "/" + std::string(250, char('a' + i));
        env.set(c.variable, &deep);
        char long_folder[PATH_MAX];
        ASSERT_TRUE(os::user_folder(c.kind, long_folder, sizeof(long_folder)));
        EXPECT_EQ(std::string(long_folder), deep + "/hollow-skyline");
        EXPECT_FALSE(os::user_folder(c.kind, folder, sizeof(folder)));
        EXPECT_STREQ(folder, "");
    }
}

// The claim on a folder: held by one process at a time, told to another with the holder's id,
// and dropped by the system when the holder is killed, so that the next process's claim holds
// it. A refused claim stands for the rest of this process, its holder told again, until it claims
// another folder.
TEST(UserFolders, a_folder_is_claimed_by_one_process_and_freed_when_it_dies)
{
    TempDir dir;
    const std::string folder = dir.path + "/data", other = dir.path + "/other";
    fs::create_directories(folder);
    fs::create_directories(other);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        long holder = 0;
        const char answer = os::claim_folder(folder.c_str(), &holder) == os::FolderClaim::held ? 'h' : 'x';
        if (::write(ready[1], &answer, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    close(ready[0]);
    EXPECT_EQ(answer, 'h');
    long holder = 0;
    EXPECT_EQ(os::claim_folder(folder.c_str(), &holder), os::FolderClaim::busy);
    EXPECT_EQ(holder, long(child));
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    holder = 0;
    EXPECT_EQ(os::claim_folder(folder.c_str(), &holder), os::FolderClaim::busy);
    EXPECT_EQ(holder, long(child));
    // Another folder is free; once it is claimed, the first folder's next claim is a first one.
    EXPECT_EQ(os::claim_folder(other.c_str(), &holder), os::FolderClaim::held);
    EXPECT_EQ(os::claim_folder(folder.c_str(), &holder), os::FolderClaim::held);
    EXPECT_EQ(os::claim_folder(folder.c_str(), &holder), os::FolderClaim::held);
    EXPECT_EQ(read_bytes(folder + "/game.lock"), std::to_string(getpid()) + "\n");
    // The first claim was given up for the second: another process may take it.
    const pid_t second = fork();
    if (second == 0)
        _exit(os::claim_folder(other.c_str(), nullptr) == os::FolderClaim::held ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What lies in the lock's place decides the claim: a link (never followed: its target is kept),
// a FIFO, a socket and an empty folder are replaced by a plain file and the folder is held; a
// folder with files in it is kept and no lock is taken; another user's file is taken over once
// its lock is held here, and one this process cannot open is kept, its owner told. A lock file
// removed or replaced under its holder is lost to it for the rest of the process.
TEST(UserFolders, what_lies_in_the_lock_files_place_is_replaced_only_where_no_game_can_hold_it)
{
    TempDir dir;
    const std::string outside = dir.path + "/outside.txt";
    struct Case {
        const char* what;
        std::function<void(const std::string& lock)> plant;
        os::FolderClaim claim;
        const char* kind; // what the detail says was there
        bool replaced;
    };
    const Case cases[] = {
        {"a link to a file outside",
         [&](const std::string& lock) {
             write_bytes(outside, "not the game's");
             fs::create_symlink(outside, lock);
         },
         os::FolderClaim::held, "a symbolic link", true},
        {"a dangling link", [&](const std::string& lock) { fs::create_symlink(dir.path + "/nothing", lock); },
         os::FolderClaim::held, "a symbolic link", true},
        {"a FIFO", [](const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }, os::FolderClaim::held,
         "a FIFO", true},
        {"an empty folder", [](const std::string& lock) { fs::create_directories(lock); }, os::FolderClaim::held,
         "a folder", true},
        {"a folder with a file in it", [](const std::string& lock) { write_bytes(lock + "/kept.txt", "kept"); },
         os::FolderClaim::failed, "a folder", false},
        {"another user's file",
         [](const std::string& lock) {
             write_bytes(lock, "1\n");
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(lock.c_str(), 65533, 65533), 0);
             }
         },
         os::FolderClaim::held, "a file of user 65533", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (geteuid() != 0 && std::string(c.what) == "another user's file")
            continue; // only root makes another user's file; the case below covers the rest
        const std::string folder = dir.path + "/" + c.what;
        fs::create_directories(folder);
        const std::string lock = folder + "/game.lock";
        c.plant(lock);
        long holder = 0;
        os::FolderClaimDetail detail;
        EXPECT_EQ(os::claim_folder(folder.c_str(), &holder, &detail), c.claim);
        EXPECT_STREQ(detail.kind, c.kind);
        EXPECT_EQ(detail.replaced, c.replaced);
        struct stat st {};
        ASSERT_EQ(lstat(lock.c_str(), &st), 0);
        if (c.claim == os::FolderClaim::held) {
            // (Never read a FIFO left in place: the read would wait for a writer.)
            ASSERT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(read_bytes(lock), std::to_string(getpid()) + "\n");
            // Another open of the file finds it locked (a forked child would share this claim).
            const pid_t child = fork();
            if (child == 0) {
                const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW);
                _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(read_bytes(lock + "/kept.txt"), "kept");
        }
    }
    EXPECT_EQ(read_bytes(outside), "not the game's");

    // Removed under its holder, or replaced by another file: lost, busy for the rest of the
    // process though the folder is free, and no lock of this process's is made there again;
    // another process takes it.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        const std::string folder = dir.path + (replaced ? "/replaced" : "/removed");
        const std::string lock = folder + "/game.lock";
        fs::create_directories(folder);
        ASSERT_EQ(os::claim_folder(folder.c_str(), nullptr), os::FolderClaim::held);
        if (replaced) {
            write_bytes(lock + ".synced", "a sync tool's copy\n");
            fs::rename(lock + ".synced", lock);
        } else {
            ASSERT_TRUE(fs::remove(lock));
        }
        for (int ask = 0; ask < 2; ++ask) {
            long holder = -1;
            os::FolderClaimDetail detail;
            EXPECT_EQ(os::claim_folder(folder.c_str(), &holder, &detail), os::FolderClaim::busy);
            EXPECT_EQ(holder, 0);
            EXPECT_TRUE(detail.lost);
        }
        EXPECT_EQ(fs::exists(lock), replaced);
        if (replaced) {
            EXPECT_EQ(read_bytes(lock), "a sync tool's copy\n");
        }
        ClaimHolder other(folder.c_str());
        EXPECT_TRUE(other.held());
        EXPECT_EQ(os::claim_folder(folder.c_str(), nullptr), os::FolderClaim::busy);
    }
}

// A lock file of another user that this process cannot open (left by a run as root): no lock can
// be taken, so the claim fails and names the file's owner; the file is kept.
TEST(UserFolders, another_users_lock_file_that_cannot_be_opened_fails_the_claim_and_names_its_owner)
{
    TempDir dir;
    const std::string folder = dir.path + "/data", lock = folder + "/game.lock";
    fs::create_directories(folder);
    write_bytes(lock, "1\n");
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    long owner = long(geteuid());
    if (geteuid() == 0) {
        // As root the claim runs as another user on a folder of that user's, the file root's.
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    } else {
        GTEST_SKIP() << "only root makes a file another user owns";
    }
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        os::FolderClaimDetail detail;
        const os::FolderClaim claim = os::claim_folder(folder.c_str(), nullptr, &detail);
        const long said[3] = {long(claim), detail.owner, detail.foreign ? 1 : 0};
        _exit(::write(answer[1], said, sizeof(said)) == ssize_t(sizeof(said)) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    close(answer[1]);
    long said[3] = {};
    const bool told = ::read(answer[0], said, sizeof(said)) == ssize_t(sizeof(said));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(told) << "the child ran as no other user";
    EXPECT_EQ(said[0], long(os::FolderClaim::failed));
    EXPECT_EQ(said[1], owner);
    EXPECT_EQ(said[2], 1);
    EXPECT_EQ(read_bytes(lock), "1\n");
}

// A folder the player moved elsewhere and left a link in its place is the folder the game writes
// in, resolved once: a link put in its place later moves nothing. A folder not made yet below a
// linked parent lies in the parent's target.
TEST(UserFolders, a_folder_left_as_a_link_is_followed_and_kept_for_the_run)
{
    TempDir dir;
    Environment env;
    const fs::path moved = dir.path + "/other-disk/hollow-skyline", xdg = dir.path + "/xdg";
    fs::create_directories(moved);
    fs::create_directories(xdg);
    fs::create_symlink(moved, xdg / "hollow-skyline");
    const std::string xdg_text = xdg.string();
    env.set("XDG_DATA_HOME", &xdg_text);
    char folder[1024];
    ASSERT_TRUE(os::user_folder(os::UserFolder::data, folder, sizeof(folder)));
    EXPECT_EQ(std::string(folder), fs::canonical(moved).string());
    fs::remove(xdg / "hollow-skyline");
    fs::create_directories(dir.path + "/planted");
    fs::create_symlink(dir.path + "/planted", xdg / "hollow-skyline");
    ASSERT_TRUE(os::user_folder(os::UserFolder::data, folder, sizeof(folder)));
    EXPECT_EQ(std::string(folder), fs::canonical(moved).string());

    fs::create_directories(dir.path + "/real");
    fs::create_symlink(dir.path + "/real", dir.path + "/linked-cache");
    const std::string cache = dir.path + "/linked-cache";
    env.set("XDG_CACHE_HOME", &cache);
    ASSERT_TRUE(os::user_folder(os::UserFolder::cache, folder, sizeof(folder)));
    EXPECT_EQ(std::string(folder), fs::canonical(dir.path + "/real").string() + "/hollow-skyline");
    EXPECT_TRUE(os::make_own_folder(folder));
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

// The log's start keeps the last ten dated logs of the program by their dates, its own among them
// whatever the others' dates say; names of another shape (a player's file that starts like them)
// and the other programs' files are never touched.
TEST(UserFolders, the_dated_logs_are_pruned_to_the_last_ten_at_the_start)
{
    char exe[1024];
    os::executable_path(exe, sizeof(exe));
    const std::string base = fs::path(exe).stem().string();
    auto dated = [&](const char* year, int day) {
        return base + "--" + year + "-01-" + (day < 10 ? "0" : "") + std::to_string(day) + "--00-00-00'000.log";
    };
    const std::vector<std::string> foreign = {"other-program--2000-01-01--00-00-00'000.log", base + "--zzz.log",
                                              base + "--2000-01-01.log", base + "--2000-01-01--00-00-00'000.log.txt",
                                              base + "--2000-01-0x--00-00-00'000.log"};
    struct Case {
        const char* what;
        const char* year;  // of the 12 logs found
        const char* first; // the oldest dated log kept, other than the run's own
    };
    const Case cases[] = {{"older logs", "2000", "--2000-01-04--"},
                          {"logs dated ahead of the clock", "2999", "--2999-01-04--"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Environment env;
        const std::string state = dir.path + "/state", data = dir.path + "/data", work = dir.path + "/work";
        env.set("XDG_STATE_HOME", &state);
        env.set("XDG_DATA_HOME", &data);
        const fs::path folder = state + "/hollow-skyline";
        for (int i = 0; i < 12; ++i)
            write_bytes((folder / dated(c.year, i + 1)).string(), "old");
        for (const std::string& name : foreign)
            write_bytes((folder / name).string(), "not ours");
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
        // The dated logs kept: the run's own (today's) and the others.
        std::vector<std::string> others;
        u32 own = 0;
        for (const std::string& n : names_in(folder)) {
            if (n.rfind(base + "--", 0) != 0 || n.size() != dated("2000", 1).size() ||
                std::find(foreign.begin(), foreign.end(), n) != foreign.end())
                continue;
            if (n.find(std::string("--") + c.year + "-") == std::string::npos)
                ++own;
            else
                others.push_back(n);
        }
        EXPECT_EQ(own, 1u);
        ASSERT_EQ(others.size(), size_t(log::FileLogOutput::DatedLogsKept - 1));
        // The oldest went (the moved one first).
        EXPECT_NE(others.front().find(c.first), std::string::npos) << others.front();
        for (const std::string& name : foreign)
            EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
}

} // namespace
} // namespace tarnel::test
