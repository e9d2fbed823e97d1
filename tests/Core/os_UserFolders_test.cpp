// The game's folders where Linux keeps them (data, cache, state under the XDG variables or their
// defaults under HOME), the files of an older build's places moved once, and the dated logs
// pruned to the last ten at the log's start.
#include "Core/io_TestSupport.h"

#include "Core/base/OsServices.h"
#include "Core/log/log_Outputs.h"
#include "support/ClaimHolder.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
// a hard link (never written through: the other name keeps its bytes), a FIFO, a socket and an
// empty folder are replaced by a plain file and the folder is held; a folder with files in it is
// kept and no lock is taken; another user's file is taken over once its lock is held here, and
// one this process cannot open is kept, its owner told. A lock file removed or replaced under
// its holder is lost to it for the rest of the process, and one that another game holds is busy
// whatever its links.
TEST(UserFolders, what_lies_in_the_lock_files_place_is_replaced_only_where_no_game_can_hold_it)
{
    TempDir dir;
    const std::string outside = dir.path + "/outside.txt", kept = "not the game's";
    struct Case {
        const char* what;
        std::function<void(const std::string& lock)> plant;
        os::FolderClaim claim;
        const char* kind; // what the detail says was there
        bool replaced;
        const char* other = nullptr; // another name of the file planted, in the case's folder
    };
    const Case cases[] = {
        {"a link to a file outside",
         [&](const std::string& lock) {
             write_bytes(outside, kept);
             fs::create_symlink(outside, lock);
         },
         os::FolderClaim::held, "a symbolic link", true},
        {"a hard link to a file outside",
         [&](const std::string& lock) {
             write_bytes(dir.path + "/linked-outside.txt", kept);
             fs::create_hard_link(dir.path + "/linked-outside.txt", lock);
         },
         os::FolderClaim::held, "a hard link", true, "../linked-outside.txt"},
        {"a hard link to the save",
         [&](const std::string& lock) {
             const std::string save = fs::path(lock).parent_path().string() + "/savedata.tc";
             write_bytes(save, kept);
             fs::create_hard_link(save, lock);
         },
         os::FolderClaim::held, "a hard link", true, "savedata.tc"},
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
        if (c.other != nullptr) {
            EXPECT_EQ(read_bytes(folder + "/" + c.other), kept);
            EXPECT_EQ(st.st_nlink, 1u);
        }
    }
    EXPECT_EQ(read_bytes(outside), kept);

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
    // A second name given to the file another game holds (a backup's hard link) takes nothing from
    // that game: the claim is busy, and the name still holds the file it locked.
    const std::string folder = dir.path + "/held";
    fs::create_directories(folder);
    ClaimHolder other(folder.c_str());
    ASSERT_TRUE(other.held());
    fs::create_hard_link(folder + "/game.lock", folder + "/game.lock.copy");
    long holder = 0;
    os::FolderClaimDetail detail;
    EXPECT_EQ(os::claim_folder(folder.c_str(), &holder, &detail), os::FolderClaim::busy);
    EXPECT_EQ(holder, long(other.pid()));
    EXPECT_FALSE(detail.replaced);
    EXPECT_TRUE(fs::equivalent(folder + "/game.lock", folder + "/game.lock.copy"));
    EXPECT_EQ(read_bytes(folder + "/game.lock"), std::to_string(other.pid()) + "\n");
}

// Processes that claim folders at one instant: forked once, each waits for a round's starting
// gun (the parent closes the pipe they all read), claims that round's folder, tells its answer
// and its id, and waits for the next round; what it held stays held until its next claim, so a
// late claimer of the round meets it. The guard ends them on every path out of the case.
class Claimers {
public:
    struct Answer {
        char claim; // 'h' held, 'b' busy, 'f' failed
        long pid;
    };

    Claimers(const std::vector<std::string>& folders, int count) : _guns(folders.size())
    {
        for (Pipe& gun : _guns)
            if (pipe(gun.fd) != 0)
                return;
        if (pipe(_told.fd) != 0)
            return;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0)
                claim_each(folders);
            if (pid < 0)
                break;
            _pids.push_back(pid);
        }
        for (Pipe& gun : _guns)
            gun.close(0);
        _told.close(1);
    }
    Claimers(const Claimers&) = delete;
    Claimers& operator=(const Claimers&) = delete;
    ~Claimers()
    {
        for (const pid_t pid : _pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    size_t count() const { return _pids.size(); }
    // Starts them all on the round's folder at once and gathers every answer (fewer when a
    // claimer died first).
    std::vector<Answer> start(size_t round)
    {
        _guns[round].close(1);
        std::vector<Answer> answers;
        Answer said{};
        while (answers.size() < _pids.size() && ::read(_told.fd[0], &said, sizeof(said)) == ssize_t(sizeof(said)))
            answers.push_back(said);
        return answers;
    }

private:
    struct Pipe {
        int fd[2] = {-1, -1};
        Pipe() = default;
        Pipe(const Pipe&) = delete;
        void close(int end)
        {
            if (fd[end] >= 0)
                ::close(fd[end]);
            fd[end] = -1;
        }
        ~Pipe()
        {
            close(0);
            close(1);
        }
    };

    [[noreturn]] void claim_each(const std::vector<std::string>& folders)
    {
        for (Pipe& gun : _guns)
            ::close(gun.fd[1]);
        ::close(_told.fd[0]);
        for (size_t round = 0; round < folders.size(); ++round) {
            char go = 0;
            if (::read(_guns[round].fd[0], &go, 1) != 0)
                _exit(1);
            const os::FolderClaim claim = os::claim_folder(folders[round].c_str(), nullptr);
            const Answer said{claim == os::FolderClaim::held   ? 'h'
                              : claim == os::FolderClaim::busy ? 'b'
                                                               : 'f',
                              long(getpid())};
            if (::write(_told.fd[1], &said, sizeof(said)) != ssize_t(sizeof(said)))
                _exit(1);
        }
        for (;;)
            pause();
    }

    std::vector<Pipe> _guns;
    Pipe _told;
    std::vector<pid_t> _pids;
};

// Claims that meet on what has to be replaced (a link, a FIFO, a hard link) give one holder at
// the first ask, whose file the name holds, and busy to all others: none renames its file over
// one that another has claimed since.
TEST(UserFolders, claims_at_one_instant_on_a_lock_to_replace_give_one_holder)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> plant;
    };
    const Case cases[] = {
        {"a symbolic link",
         [&](const std::string& folder) { fs::create_symlink(dir.path + "/nothing", folder + "/game.lock"); }},
        {"a FIFO", [](const std::string& folder) { ASSERT_EQ(mkfifo((folder + "/game.lock").c_str(), 0644), 0); }},
        {"a hard link to the save",
         [](const std::string& folder) {
             write_bytes(folder + "/savedata.tc", "the save");
             fs::create_hard_link(folder + "/savedata.tc", folder + "/game.lock");
         }},
    };
    constexpr int kRounds = 8;
    std::vector<std::string> folders;
    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            folders.push_back(dir.path + "/" + c.what + "-" + std::to_string(round));
            fs::create_directories(folders.back());
            c.plant(folders.back());
        }
    }
    Claimers claimers(folders, 24);
    ASSERT_EQ(claimers.count(), 24u);
    for (size_t round = 0; round < folders.size(); ++round) {
        const std::string& folder = folders[round];
        SCOPED_TRACE(folder);
        const std::vector<Claimers::Answer> answers = claimers.start(round);
        ASSERT_EQ(answers.size(), claimers.count());
        std::vector<long> held;
        size_t busy = 0;
        for (const Claimers::Answer& a : answers) {
            if (a.claim == 'h')
                held.push_back(a.pid);
            busy += a.claim == 'b' ? 1 : 0;
        }
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(busy, answers.size() - 1);
        EXPECT_EQ(read_bytes(folder + "/game.lock"), std::to_string(held[0]) + "\n");
        if (fs::exists(folder + "/savedata.tc")) {
            EXPECT_EQ(read_bytes(folder + "/savedata.tc"), "the save");
        }
    }
}

// What the claim does between its open of the lock file and its lock (the seam a test reaches).
std::function<void()> g_between_open_and_lock;

void between_open_and_lock()
{
    if (g_between_open_and_lock) {
        const std::function<void()> once = std::move(g_between_open_and_lock);
        g_between_open_and_lock = nullptr;
        once();
    }
}

// A lock file removed or replaced between the claim's open and its lock is not the folder's: the
// lock taken on it holds nothing, so the claim goes on with what the name holds now (a file of its
// own made in its place, or the file another game holds: busy).
TEST(UserFolders, a_lock_file_replaced_between_its_open_and_its_lock_is_not_taken_for_the_folder)
{
    TempDir dir;
    const std::string elsewhere = dir.path + "/elsewhere";
    fs::create_directories(elsewhere);
    ClaimHolder other(elsewhere.c_str());
    ASSERT_TRUE(other.held());
    struct Case {
        const char* what;
        std::function<void(const std::string& lock)> between;
        os::FolderClaim claim;
        long holder;
    };
    const Case cases[] = {
        {"removed", [](const std::string& lock) { ASSERT_TRUE(fs::remove(lock)); }, os::FolderClaim::held, 0},
        {"replaced by another game's", [&](const std::string& lock) { fs::rename(elsewhere + "/game.lock", lock); },
         os::FolderClaim::busy, long(other.pid())},
    };
    struct Unhook {
        ~Unhook()
        {
            os::set_claim_open_hook(nullptr);
            g_between_open_and_lock = nullptr;
        }
    } unhook;
    os::set_claim_open_hook(between_open_and_lock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.path + "/" + c.what, lock = folder + "/game.lock";
        write_bytes(lock, "1\n");
        g_between_open_and_lock = [&] { c.between(lock); };
        long holder = 0;
        EXPECT_EQ(os::claim_folder(folder.c_str(), &holder), c.claim);
        EXPECT_EQ(holder, c.holder);
        EXPECT_FALSE(g_between_open_and_lock) << "the claim opened no lock file";
        const long named = c.claim == os::FolderClaim::held ? long(getpid()) : c.holder;
        EXPECT_EQ(read_bytes(lock), std::to_string(named) + "\n");
    }
}

// A lock file of another user that this process cannot open (left by a run as root): no lock can
// be taken, so the claim fails and names the file's owner; the file is kept.
TEST(UserFolders, another_users_lock_file_that_cannot_be_opened_fails_the_claim_and_names_its_owner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root makes a file another user owns";
    const std::string reached = temp_folder_others_reach();
    if (reached.empty())
        GTEST_SKIP() << "no temporary folder another user may pass through (" << fs::temp_directory_path().string()
                     << ", /tmp, /var/tmp, /dev/shm)";
    TempDir dir("tarnel-io", reached);
    ASSERT_FALSE(dir.path.empty());
    const std::string folder = dir.path + "/data", lock = folder + "/game.lock";
    fs::create_directories(folder);
    write_bytes(lock, "1\n");
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    long owner = long(geteuid());
    // As root the claim runs as another user on a folder of that user's, the file root's.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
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

// A folder that cannot be opened (moved away by a sync or backup tool, a disk remounted) gives no
// answer that stands: a held claim holds again once the folder is back with the file it locked,
// and a folder never claimed is claimed once it is there. A folder given up (a quitting game) is
// busy for the rest of the process, and free for another.
TEST(UserFolders, a_folder_away_for_a_while_decides_nothing_and_one_given_up_goes_to_the_next)
{
    TempDir dir;
    const std::string folder = dir.path + "/data", away = dir.path + "/away";
    const struct {
        const char* what;
        bool claimed_first; // held before it went away
    } cases[] = {{"held, moved away and back", true}, {"never claimed, not there yet", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        os::forget_folder_claim();
        fs::remove_all(folder);
        fs::create_directories(c.claimed_first ? folder : away);
        if (c.claimed_first) {
            ASSERT_EQ(os::claim_folder(folder.c_str(), nullptr), os::FolderClaim::held);
            fs::rename(folder, away);
        }
        for (int ask = 0; ask < 2; ++ask) {
            os::FolderClaimDetail detail;
            EXPECT_EQ(os::claim_folder(folder.c_str(), nullptr, &detail), os::FolderClaim::failed);
            EXPECT_TRUE(detail.unopened);
            EXPECT_EQ(detail.error, ENOENT);
            EXPECT_FALSE(detail.lost);
        }
        fs::rename(away, folder);
        os::FolderClaimDetail detail;
        EXPECT_EQ(os::claim_folder(folder.c_str(), nullptr, &detail), os::FolderClaim::held);
        EXPECT_FALSE(detail.unopened);
        EXPECT_EQ(read_bytes(folder + "/game.lock"), std::to_string(getpid()) + "\n");
        ClaimHolder other(folder.c_str());
        EXPECT_FALSE(other.held());
    }

    // Given up: the lock goes, later claims are busy and say so, and another process holds it.
    ASSERT_TRUE(os::release_folder_claim());
    EXPECT_FALSE(os::release_folder_claim());
    os::FolderClaim last = os::FolderClaim::held;
    EXPECT_TRUE(os::last_folder_claim(folder.c_str(), &last));
    EXPECT_EQ(last, os::FolderClaim::busy);
    ClaimHolder next(folder.c_str());
    EXPECT_TRUE(next.held());
    ASSERT_TRUE(next.end());
    os::FolderClaimDetail detail;
    EXPECT_EQ(os::claim_folder(folder.c_str(), nullptr, &detail), os::FolderClaim::busy);
    EXPECT_TRUE(detail.released);
    EXPECT_FALSE(detail.lost);
    os::forget_folder_claim();
}

// Dated names rank by their dates, but one dated after the run's own (a clock that was ahead once)
// ranks below every real one: this run's, the newest real ones and each later run's stay.
TEST(UserFolders, a_dated_name_after_the_runs_own_ranks_below_the_real_ones)
{
    const auto name = [](int year, int day) {
        return "game--" + std::to_string(year) + "-01-" + (day < 10 ? "0" : "") + std::to_string(day) + ".log";
    };
    const std::string own = name(2027, 10);
    struct Case {
        const char* what;
        std::vector<std::string> found; // besides the run's own
        std::vector<std::string> kept;  // besides the run's own
    };
    const Case cases[] = {
        {"past only",
         {name(2026, 1), name(2026, 2), name(2026, 3), name(2026, 4)},
         {name(2026, 2), name(2026, 3), name(2026, 4)}},
        {"future only",
         {name(2999, 1), name(2999, 2), name(2999, 3), name(2999, 4)},
         {name(2999, 2), name(2999, 3), name(2999, 4)}},
        {"past, today's and future",
         {name(2026, 1), name(2027, 9), name(2999, 1), name(2999, 2), name(2026, 2)},
         {name(2026, 1), name(2026, 2), name(2027, 9)}},
        {"a later run after future ones",
         {name(2027, 9), name(2999, 1), name(2999, 2), name(3000, 1)},
         {name(2027, 9), name(2999, 2), name(3000, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& n : c.found)
            write_bytes(dir.path + "/" + n, n);
        write_bytes(dir.path + "/" + own, own);
        const auto of_kind = [](const char* n, const void*) { return std::strncmp(n, "game--", 6) == 0; };
        os::prune_files(dir.path.c_str(), of_kind, nullptr, os::PruneOrder::name, 4, own.c_str());
        std::vector<std::string> kept = c.kept;
        kept.push_back(own);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names_in(fs::path(dir.path)), kept);
    }
}

// The log's start keeps the last ten dated logs of the program by their dates, its own among them
// whatever the others' dates say; one dated after the run's own (a clock that was ahead) ranks
// below every real one. Names of another shape (a player's file that starts like them) and the
// other programs' files are never touched.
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
        const char* first; // the oldest of them kept
        bool moved_kept;   // the real one moved in from the older build's place stays
    };
    const Case cases[] = {{"older logs", "2000", "--2000-01-04--", false},
                          {"logs dated ahead of the clock", "2999", "--2999-01-05--", true}};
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
        u32 own = 0, moved = 0;
        for (const std::string& n : names_in(folder)) {
            if (n.rfind(base + "--", 0) != 0 || n.size() != dated("2000", 1).size() ||
                std::find(foreign.begin(), foreign.end(), n) != foreign.end())
                continue;
            if (n.find("--1999-12-31--") != std::string::npos)
                ++moved;
            else if (n.find(std::string("--") + c.year + "-") == std::string::npos)
                ++own;
            else
                others.push_back(n);
        }
        EXPECT_EQ(own, 1u);
        EXPECT_EQ(moved, c.moved_kept ? 1u : 0u);
        ASSERT_EQ(others.size(), size_t(log::FileLogOutput::LogsKept - 1 - moved));
        // The oldest went (the moved one first, unless the others are dated ahead).
        EXPECT_NE(others.front().find(c.first), std::string::npos) << others.front();
        for (const std::string& name : foreign)
            EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
}

} // namespace
} // namespace tarnel::test
