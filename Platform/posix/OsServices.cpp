// Operating-system services of the core on Linux.
#include "Core/base/OsServices.h"
#include "Core/base/Utf.h"
#include "Platform/posix/TracerState.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace tarnel::os {

namespace {

void copy_cut_os(char* buffer, u32 size, const char* text)
{
    if (!buffer || size == 0)
        return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1)
        n = size - 1;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

} // namespace

void local_time(LocalTime* out)
{
    if (!out)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t secs = now.tv_sec;
    tm parts{};
    localtime_r(&secs, &parts);
    out->year = u32(parts.tm_year + 1900);
    out->month = u32(parts.tm_mon + 1);
    out->day = u32(parts.tm_mday);
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    out->millisecond = i32(now.tv_nsec / 1000000);
}

bool computer_name(char* buffer, u32 size)
{
    char name[256];
    if (gethostname(name, sizeof(name)) != 0) {
        copy_cut_os(buffer, size, "");
        return false;
    }
    name[sizeof(name) - 1] = 0;
    copy_cut_os(buffer, size, name);
    return name[0] != 0;
}

bool user_name(char* buffer, u32 size)
{
    passwd entry{};
    passwd* found = nullptr;
    char strings[4096];
    if (getpwuid_r(getuid(), &entry, strings, sizeof(strings), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == 0) {
        copy_cut_os(buffer, size, "");
        return false;
    }
    core::utf8_copy_cut(found->pw_name, buffer, size);
    return true;
}

bool executable_path(char* buffer, u32 size)
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        copy_cut_os(buffer, size, "");
        return false;
    }
    path[n] = 0;
    copy_cut_os(buffer, size, path);
    return true;
}

namespace {

static_assert(PATH_MAX == UserFolderPathSize, "the game's folders are sized by the system's path limit");

const char* const kFolderWords[] = {"no data folder", "no cache folder", "no log folder"};

// A folder refused is said once for each kind while the reason stays the same: every part of
// the game asks for the folder.
void tell_folder_refused(UserFolder which, const char* text)
{
    static u64 told[3] = {};
    u64 hash = 14695981039346656037ull;
    for (const char* c = text; *c != 0; ++c)
        hash = (hash ^ u8(*c)) * 1099511628211ull;
    const u32 kind = u32(which) < 3 ? u32(which) : 0;
    if (told[kind] != hash)
        std::fputs(text, stderr);
    told[kind] = hash;
}

// The folder the variables name, not resolved, when it is at most UserFolderMax bytes.
bool asked_user_folder(UserFolder which, char* buffer, u32 size)
{
    static const char* const variables[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    static const char* const defaults[] = {"/.local/share", "/.cache", "/.local/state"};
    const u32 kind = u32(which) < 3 ? u32(which) : 0;
    // A relative or empty variable is not valid and falls back to the default. One whose folder
    // would be longer than the limit gives no folder: a cut path names another folder, and so
    // does the default (the player's files are not there).
    const char* xdg = std::getenv(variables[kind]);
    const bool named = xdg && xdg[0] == '/';
    const char* home = std::getenv("HOME");
    if (!named && (!home || home[0] == 0)) {
        copy_cut_os(buffer, size, "");
        return false;
    }
    char path[PATH_MAX];
    const int n = named ? std::snprintf(path, sizeof(path), "%s/hollow-skyline", xdg)
                        : std::snprintf(path, sizeof(path), "%s%s/hollow-skyline", home, defaults[kind]);
    if (n > 0 && u32(n) <= UserFolderMax && u32(n) < size) {
        copy_cut_os(buffer, size, path);
        return true;
    }
    char text[256];
    if (n > 0 && u32(n) <= UserFolderMax)
        std::snprintf(text, sizeof(text),
                      "the game's folder (%d bytes) is longer than the %u bytes a part of the game keeps for it: "
                      "that part goes without it\n",
                      n, size);
    else
        std::snprintf(text, sizeof(text),
                      "%s is too long (%zu bytes): the game's folder in it may take at most %u bytes, to leave "
                      "room for the names the game makes there: %s\n",
                      named ? variables[kind] : "HOME", std::strlen(named ? xdg : home), UserFolderMax,
                      kFolderWords[kind]);
    tell_folder_refused(which, text);
    copy_cut_os(buffer, size, "");
    return false;
}

// The folder with every link on its way followed into out (PATH_MAX bytes): the longest part of
// it that exists, resolved, with the parts that do not exist yet after it; the path itself when
// nothing of it resolves.
void resolved_folder(const char* path, char* out)
{
    char head[PATH_MAX];
    copy_cut_os(head, sizeof(head), path);
    size_t cut = std::strlen(head);
    for (;;) {
        if (::realpath(head, out) != nullptr) {
            const size_t n = std::strlen(out);
            const char* tail = path + cut;
            if (*tail == '/' && n == 1)
                ++tail; // the root itself resolved: no doubled slash
            if (n + std::strlen(tail) < PATH_MAX) {
                std::strcat(out, tail);
                return;
            }
            break;
        }
        char* slash = errno == ENOENT ? std::strrchr(head, '/') : nullptr;
        if (slash == nullptr || slash == head)
            break;
        *slash = 0;
        cut = size_t(slash - head);
    }
    copy_cut_os(out, PATH_MAX, path);
}

// Each folder is resolved once, at its first use: a link the player placed as the folder (or on
// the way to it) is followed for the whole run, and a link that appears in its place later does
// not move the game's files. Asked again with another path (the variables changed), the new
// path is resolved.
struct ResolvedFolder {
    char asked[PATH_MAX] = {};
    char resolved[PATH_MAX] = {};
};

std::mutex g_folders_lock;
ResolvedFolder g_folders[3];

} // namespace

bool user_folder(UserFolder which, char* buffer, u32 size)
{
    char asked[PATH_MAX];
    if (!asked_user_folder(which, asked, size < sizeof(asked) ? size : u32(sizeof(asked)))) {
        copy_cut_os(buffer, size, "");
        return false;
    }
    char resolved[PATH_MAX];
    {
        std::lock_guard<std::mutex> hold(g_folders_lock);
        ResolvedFolder& f = g_folders[u32(which) < 3 ? u32(which) : 0];
        if (std::strcmp(f.asked, asked) != 0) {
            std::memcpy(f.asked, asked, sizeof(asked));
            resolved_folder(asked, f.resolved);
        }
        std::memcpy(resolved, f.resolved, sizeof(resolved));
    }
    const size_t n = std::strlen(resolved);
    if (n > UserFolderMax || n >= size) {
        // Room for both paths whole: the line names the folder as asked and as it resolves.
        char text[2 * PATH_MAX + 256];
        std::snprintf(text, sizeof(text),
                      "the game's folder \"%s\" is \"%s\" once its links are followed, %zu bytes: it may take "
                      "at most %u, to leave room for the names the game makes there: %s\n",
                      asked, resolved, n, UserFolderMax, kFolderWords[u32(which) < 3 ? u32(which) : 0]);
        tell_folder_refused(which, text);
        copy_cut_os(buffer, size, "");
        return false;
    }
    copy_cut_os(buffer, size, resolved);
    return true;
}

namespace {

// open's flags for fopen's mode; false for a mode that is none.
bool os_open_flags(const char* mode, int* flags)
{
    const bool update = mode[0] != 0 && mode[1] == '+';
    *flags = update ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
    case 'r': *flags = update ? O_RDWR : O_RDONLY; return true;
    case 'w': *flags |= O_CREAT | O_TRUNC; return true;
    case 'a': *flags |= O_CREAT | O_APPEND; return true;
    default: return false;
    }
}

// The stream of a file opened without waiting and without following its last part: what is not a
// regular file goes back closed (EINVAL).
std::FILE* os_regular_stream(int fd, const char* mode, int* error)
{
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, mode);
    if (f == nullptr) {
        *error = errno;
        ::close(fd);
    }
    return f;
}

// The folder that holds name's last part below folder, opened through no symbolic link below the
// folder itself (ELOOP for one); *last is the last part. -1 with *error set on failure.
int os_parent_below(const char* folder, const char* name, const char** last, int* error)
{
    int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *error = errno;
        return -1;
    }
    const char* part = name;
    for (const char* slash = std::strchr(part, '/'); slash != nullptr; slash = std::strchr(part, '/')) {
        char piece[256];
        const size_t n = size_t(slash - part);
        if (n >= sizeof(piece)) {
            ::close(dir);
            *error = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(piece, part, n);
        piece[n] = 0;
        part = slash + 1;
        if (n == 0 || std::strcmp(piece, ".") == 0)
            continue;
        struct stat st {};
        if (fstatat(dir, piece, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            ::close(dir);
            *error = ELOOP;
            return -1;
        }
        const int next = ::openat(dir, piece, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0) {
            *error = errno;
            return -1;
        }
        dir = next;
    }
    *last = part;
    return dir;
}

} // namespace

std::FILE* open_regular_file(const char* path, const char* mode, int* error)
{
    int flags = 0;
    if (!os_open_flags(mode, &flags)) {
        *error = EINVAL;
        return nullptr;
    }
    // Opening a FIFO for reading would wait for a writer: the open does not wait, and what is not
    // a regular file goes back closed.
    return os_regular_stream(::open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644), mode, error);
}

std::FILE* open_regular_file_below(const char* folder, const char* name, const char* mode, int* error)
{
    int flags = 0;
    if (!os_open_flags(mode, &flags)) {
        *error = EINVAL;
        return nullptr;
    }
    const char* last = nullptr;
    const int dir = os_parent_below(folder, name, &last, error);
    if (dir < 0)
        return nullptr;
    const int fd = ::openat(dir, last, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int code = errno;
    ::close(dir);
    errno = code;
    return os_regular_stream(fd, mode, error);
}

bool remove_file_below(const char* folder, const char* name, int* error)
{
    const char* last = nullptr;
    const int dir = os_parent_below(folder, name, &last, error);
    if (dir < 0)
        return false;
    const bool ok = ::unlinkat(dir, last, 0) == 0 || (errno == EISDIR && ::unlinkat(dir, last, AT_REMOVEDIR) == 0);
    *error = ok ? 0 : errno;
    ::close(dir);
    return ok;
}

bool rename_file_below(const char* folder, const char* from, const char* to, int* error)
{
    const char* from_last = nullptr;
    const char* to_last = nullptr;
    const int from_dir = os_parent_below(folder, from, &from_last, error);
    if (from_dir < 0)
        return false;
    const int to_dir = os_parent_below(folder, to, &to_last, error);
    if (to_dir < 0) {
        ::close(from_dir);
        return false;
    }
    const bool ok = ::renameat(from_dir, from_last, to_dir, to_last) == 0;
    *error = ok ? 0 : errno;
    ::close(from_dir);
    ::close(to_dir);
    return ok;
}

bool user_data_dir(char* buffer, u32 size)
{
    return user_folder(UserFolder::data, buffer, size);
}

DirResult make_directories(const char* path)
{
    if (!path || path[0] == 0)
        return DirResult::failed;
    char work[4096];
    size_t len = std::strlen(path);
    if (len >= sizeof(work))
        return DirResult::failed;
    std::memcpy(work, path, len + 1);
    while (len > 1 && work[len - 1] == '/')
        work[--len] = 0;

    struct stat st {};
    if (stat(work, &st) == 0)
        return S_ISDIR(st.st_mode) ? DirResult::exists : DirResult::failed;

    // Parents first, then the folder itself.
    for (size_t i = 1; i < len; ++i) {
        if (work[i] != '/')
            continue;
        work[i] = 0;
        if (mkdir(work, 0755) != 0 && errno != EEXIST) {
            work[i] = '/';
            return DirResult::failed;
        }
        work[i] = '/';
    }
    if (mkdir(work, 0755) == 0)
        return DirResult::created;
    if (errno == EEXIST && stat(work, &st) == 0 && S_ISDIR(st.st_mode))
        return DirResult::exists;
    return DirResult::failed;
}

bool disk_room(const char* folder, u64* free_bytes, bool* writable)
{
    if (folder == nullptr || folder[0] == 0)
        return false;
    char path[PATH_MAX];
    copy_cut_os(path, sizeof(path), folder);
    struct stat st {};
    while (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        char* slash = std::strrchr(path, '/');
        if (slash == nullptr || (slash == path && path[1] == 0))
            return false;
        slash[slash == path ? 1 : 0] = 0;
    }
    struct statvfs fs {};
    if (::statvfs(path, &fs) != 0)
        return false;
    if (free_bytes != nullptr)
        *free_bytes = u64(fs.f_bavail) * u64(fs.f_frsize);
    if (writable != nullptr)
        *writable = (fs.f_flag & ST_RDONLY) == 0 && ::access(path, W_OK | X_OK) == 0;
    return true;
}

namespace {

// The folder this process claimed, its open lock file while the claim holds (-1: none), and the
// claim's answer, its holder and detail, told again at each claim on the folder.
std::mutex g_claim_lock;
char g_claimed[PATH_MAX] = {};
int g_claim_fd = -1;
FolderClaim g_claim_answer = FolderClaim::failed;
long g_claim_holder = 0;
FolderClaimDetail g_claim_detail;
// The process that made the claim: a forked child's claims are its own.
long g_claim_pid = 0;
// The answer of the last claim and its folder ("" before any).
FolderClaim g_last_claim = FolderClaim::failed;
char g_last_claimed[PATH_MAX] = {};

volatile std::sig_atomic_t g_end_signal = 0;

void on_end_signal(int sig)
{
    g_end_signal = sig;
}

// The process id a lock file names, 0 when it names none.
long lock_holder(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

} // namespace

namespace {

constexpr char kLockName[] = "game.lock";

// Called between try_lock's open of the lock file and its lock (tests replace the file there).
void (*g_claim_open_hook)() = nullptr;

// Whether the open file is the one the folder's lock name holds now (not removed nor replaced);
// the file's state in *held when given.
bool lock_is_named(int dir, int fd, struct stat* held = nullptr)
{
    struct stat own {
    }, named{};
    if (held == nullptr)
        held = &own;
    return ::fstat(fd, held) == 0 && ::fstatat(dir, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held->st_dev == named.st_dev && held->st_ino == named.st_ino;
}

// Whether the folder's own name (not what leads to it) is a symbolic link.
bool name_is_link(const char* folder)
{
    char path[PATH_MAX];
    copy_cut_os(path, sizeof(path), folder);
    for (size_t n = std::strlen(path); n > 1 && path[n - 1] == '/'; --n)
        path[n - 1] = 0;
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether the open lock file still has a name somewhere (it was not removed nor replaced).
bool lock_has_name(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// A new lock file of this process, locked before it gets the lock's name: renamed over whatever
// the name holds (a link is replaced, never followed), so that the name never goes missing. The
// open descriptor, -1 with errno set on failure. Only replace_lock calls it, under its checks.
int lock_file_in_place(int dir)
{
    char temp[64];
    std::snprintf(temp, sizeof(temp), "%s.%ld.new", kLockName, long(::getpid()));
    ::unlinkat(dir, temp, 0);
    const int fd = ::openat(dir, temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::renameat(dir, temp, dir, kLockName) != 0) {
        const int code = errno;
        ::unlinkat(dir, temp, 0);
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// The lock file's kind in words, for what the claim says of it.
const char* lock_kind(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISREG(mode))
        return "a file";
    return "a device";
}

enum class LockTry { held, busy, failed, again };

// Replaces what the lock's name holds by a new locked file of this process (an empty folder is
// removed and the try made again), when the name still holds what the caller saw (seen): no game
// can hold that (a link, a FIFO, a socket, a device, a folder), or it is a file whose lock the
// caller holds. A rename over the name alone is not enough when claims meet: a process that saw
// a link may rename its file over one that another process has made, locked and checked since,
// and both would answer held, each on its own file. A check after the rename leaves the same
// window (the one who checked first is already answered when a late rename comes), and so does
// an exchange of the two names (what comes back may be another's live lock, which cannot be put
// back before a third claim looks). So the name is changed only under an exclusive lock of the
// folder itself, and only after a look under that lock finds there what was seen: a second claim
// then finds the first's file and tries again. The folder's lock is never waited for: a claim
// that finds it taken meets another claim replacing the name, which holds the folder in a moment
// (busy, holder unknown). What opens the name plainly (a missing file made) changes no entry that
// exists, so it needs no lock of the folder. A file system that locks no folder (NFS locks only
// files open for writing) has the replace made unguarded, as the only one it allows.
LockTry replace_lock(int dir, const struct stat& seen, int* out, FolderClaimDetail* detail)
{
    const bool guarded = ::flock(dir, LOCK_EX | LOCK_NB) == 0;
    if (!guarded && errno == EWOULDBLOCK) {
        detail->error = errno;
        return LockTry::busy;
    }
    LockTry got = LockTry::again;
    struct stat now {};
    if (::fstatat(dir, kLockName, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != seen.st_dev ||
        now.st_ino != seen.st_ino || (now.st_mode & S_IFMT) != (seen.st_mode & S_IFMT)) {
        // Replaced or removed since it was seen: tried again on what the name holds now.
    } else if (S_ISDIR(now.st_mode)) {
        if (::unlinkat(dir, kLockName, AT_REMOVEDIR) == 0) {
            detail->replaced = true;
        } else {
            detail->error = errno;
            got = LockTry::failed;
        }
    } else {
        const int fd = lock_file_in_place(dir);
        if (fd >= 0) {
            detail->replaced = true;
            *out = fd;
            got = LockTry::held;
        } else {
            detail->error = errno;
            got = LockTry::failed;
        }
    }
    if (guarded)
        ::flock(dir, LOCK_UN);
    return got;
}

// One try at the folder's lock: the plain file the name holds is locked as it is; anything else
// in its place is replaced where no game can hold it (a link, a FIFO, a socket or a device, an
// empty folder) and the try made again. A file of another user, and a file with other names than
// the lock's (a hard link, which the process id written would write through), are replaced once
// their lock is held here: no game holds them then. One that another process holds locked is
// busy whatever its links, since that process may be a game, and a replaced file would let two
// games run. Another user's file this process cannot open is told in *detail.
LockTry try_lock(int dir, int* out, long* holder, FolderClaimDetail* detail)
{
    int fd = ::openat(dir, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dir, kLockName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const int open_error = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (::fstatat(dir, kLockName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            detail->error = open_error;
            return errno == ENOENT ? LockTry::again : LockTry::failed;
        }
        if (S_ISREG(st.st_mode)) {
            // A file in place of what the open found (another claim replaced a link meanwhile).
            if (open_error != EACCES)
                return LockTry::again;
            // A plain file this process can neither write nor read: another user's, whose game
            // may be holding it.
            detail->error = open_error;
            detail->owner = long(st.st_uid);
            detail->foreign = st.st_uid != ::geteuid();
            return LockTry::failed;
        }
        copy_cut_os(detail->kind, sizeof(detail->kind), lock_kind(st.st_mode));
        return replace_lock(dir, st, out, detail);
    }
    if (g_claim_open_hook != nullptr)
        g_claim_open_hook();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK && holder != nullptr)
            *holder = lock_holder(fd);
        ::close(fd);
        detail->error = code;
        return code == EWOULDBLOCK ? LockTry::busy : LockTry::failed;
    }
    // Locked, but maybe a file another game removed or replaced meanwhile: the name decides (and
    // the file's links and owner are read again, under the lock).
    if (!lock_is_named(dir, fd, &st)) {
        ::close(fd);
        return LockTry::again;
    }
    const bool linked = st.st_nlink > 1;
    if (linked || st.st_uid != ::geteuid()) {
        if (linked)
            copy_cut_os(detail->kind, sizeof(detail->kind), "a hard link");
        else
            std::snprintf(detail->kind, sizeof(detail->kind), "a file of user %ld", long(st.st_uid));
        int own = -1;
        const LockTry got = replace_lock(dir, st, &own, detail);
        if (got == LockTry::held) {
            ::close(fd);
            fd = own;
        } else if (linked || got == LockTry::again) {
            // No process id is written through to the file's other name, and a name changed
            // meanwhile is tried again.
            ::close(fd);
            return got;
        } else {
            // Another user's file kept, held: this process may write it.
            detail->kind[0] = 0;
            detail->error = 0;
        }
    }
    *out = fd;
    return LockTry::held;
}

} // namespace

namespace {

// The held claim ends (its lock lost, or given up): the lock goes and every later claim on the
// folder answers busy, with the detail's flag `how` set.
void end_held_claim(bool FolderClaimDetail::*how)
{
    if (g_claim_fd >= 0)
        ::close(g_claim_fd);
    g_claim_fd = -1;
    g_claim_answer = FolderClaim::busy;
    g_claim_holder = 0;
    g_claim_detail = FolderClaimDetail();
    g_claim_detail.*how = true;
}

FolderClaim claim_folder_locked(const char* folder, long* holder, FolderClaimDetail& why)
{
    // What a forked child inherited is its parent's claim; the descriptor may be closed or reused.
    if (g_claim_pid != long(::getpid())) {
        g_claim_fd = -1;
        g_claimed[0] = 0;
    }
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // No answer that stands: a held claim keeps its lock (the folder may come back with it).
        why.error = errno;
        why.unopened = true;
        return FolderClaim::failed;
    }
    // The answer stands for the rest of the process. A held claim holds while the file it locked
    // is the one the name holds: once that was removed (with the folder or alone) or replaced,
    // another game may have taken the folder and saved there, so it is not taken again. (A second
    // lock of this process on the held file would wait for the first.)
    if (std::strcmp(g_claimed, folder) == 0) {
        if (g_claim_answer == FolderClaim::held && !lock_is_named(dir, g_claim_fd)) {
            // A link put in the folder's place that leads elsewhere, while the locked file is still
            // there (the folder moved), decides nothing yet: the link may be put right.
            if (name_is_link(folder) && lock_has_name(g_claim_fd)) {
                ::close(dir);
                why.unopened = true;
                why.elsewhere = true;
                return FolderClaim::failed;
            }
            end_held_claim(&FolderClaimDetail::lost);
        }
        ::close(dir);
        why = g_claim_detail;
        if (holder != nullptr)
            *holder = g_claim_holder;
        return g_claim_answer;
    }
    int fd = -1;
    long found = 0;
    LockTry got = LockTry::again;
    // A few tries: each again is a replaced or removed file, or a wrong kind replaced.
    for (int i = 0; i < 4 && got == LockTry::again; ++i)
        got = try_lock(dir, &fd, &found, &why);
    ::close(dir);
    // The claim on another folder is given up. (A descriptor closed behind the claim's back may
    // have been given to the new file.)
    if (g_claim_fd >= 0 && g_claim_fd != fd)
        ::close(g_claim_fd);
    g_claim_fd = -1;
    copy_cut_os(g_claimed, sizeof(g_claimed), folder);
    g_claim_pid = long(::getpid());
    g_claim_detail = why;
    g_claim_holder = found;
    if (holder != nullptr)
        *holder = found;
    if (got != LockTry::held) {
        g_claim_answer = got == LockTry::busy ? FolderClaim::busy : FolderClaim::failed;
        return g_claim_answer;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "%ld\n", long(::getpid()));
    if (::ftruncate(fd, 0) == 0 && n > 0) {
        const ssize_t written = ::pwrite(fd, text, size_t(n), 0);
        (void)written; // the id is only told to a second game
    }
    g_claim_fd = fd;
    g_claim_answer = FolderClaim::held;
    return FolderClaim::held;
}

} // namespace

FolderClaim claim_folder(const char* folder, long* holder, FolderClaimDetail* detail)
{
    FolderClaimDetail ignored;
    FolderClaimDetail& why = detail != nullptr ? *detail : ignored;
    why = FolderClaimDetail();
    if (holder != nullptr)
        *holder = 0;
    if (folder == nullptr || folder[0] == 0)
        return FolderClaim::failed;
    std::lock_guard<std::mutex> hold(g_claim_lock);
    g_last_claim = claim_folder_locked(folder, holder, why);
    copy_cut_os(g_last_claimed, sizeof(g_last_claimed), folder);
    return g_last_claim;
}

FolderClaim claim_folder(const char* folder, long* holder)
{
    return claim_folder(folder, holder, nullptr);
}

FolderClaim open_held_folder(const char* folder, int* dir)
{
    *dir = -1;
    std::lock_guard<std::mutex> hold(g_claim_lock);
    if (folder == nullptr || g_claim_pid != long(::getpid()) || g_claim_answer != FolderClaim::held ||
        std::strcmp(g_claimed, folder) != 0)
        return FolderClaim::failed;
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FolderClaim::busy;
    if (!lock_is_named(fd, g_claim_fd)) {
        ::close(fd);
        errno = ENOENT;
        return FolderClaim::busy;
    }
    *dir = fd;
    return FolderClaim::held;
}

bool release_folder_claim()
{
    std::lock_guard<std::mutex> hold(g_claim_lock);
    if (g_claim_pid != long(::getpid()) || g_claim_answer != FolderClaim::held || g_claimed[0] == 0)
        return false;
    end_held_claim(&FolderClaimDetail::released);
    if (std::strcmp(g_last_claimed, g_claimed) == 0)
        g_last_claim = FolderClaim::busy;
    return true;
}

void forget_folder_claim()
{
    std::lock_guard<std::mutex> hold(g_claim_lock);
    if (g_claim_fd >= 0 && g_claim_pid == long(::getpid()))
        ::close(g_claim_fd);
    g_claim_fd = -1;
    g_claimed[0] = 0;
    g_last_claim = FolderClaim::failed;
    g_last_claimed[0] = 0;
}

bool last_folder_claim(const char* folder, FolderClaim* answer)
{
    std::lock_guard<std::mutex> hold(g_claim_lock);
    if (folder == nullptr || std::strcmp(folder, g_last_claimed) != 0)
        return false;
    if (answer != nullptr)
        *answer = g_last_claim;
    return true;
}

void set_claim_open_hook(void (*hook)())
{
    std::lock_guard<std::mutex> hold(g_claim_lock);
    g_claim_open_hook = hook;
}

long process_id()
{
    return long(::getpid());
}

void catch_end_signals()
{
    for (const int sig : {SIGHUP, SIGQUIT}) {
        struct sigaction previous {};
        // A game started to outlive its terminal (nohup) keeps ignoring the hang-up.
        if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

int take_end_signal()
{
    const int sig = g_end_signal;
    if (sig != 0)
        g_end_signal = 0;
    return sig;
}

void ignore_broken_pipes()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

void errno_text(int code, char* buffer, u32 size)
{
    if (!buffer || size == 0)
        return;
    if (code == 0) {
        buffer[0] = 0;
        return;
    }
    char text[512];
    // The GNU form returns the text, which may or may not be our buffer.
    const char* msg = strerror_r(code, text, sizeof(text));
    copy_cut_os(buffer, size, msg);
    size_t n = std::strlen(buffer);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
        buffer[--n] = 0;
}

int last_errno()
{
    return errno;
}

bool read_tracer_attached()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

bool debugger_attached()
{
    // Asked once: reading /proc for every log line would cost more than the line itself.
    static const bool attached = read_tracer_attached();
    return attached;
}

void debugger_output(const char* text)
{
    if (text && debugger_attached())
        std::fputs(text, stderr);
}

bool display_available()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && x[0]) || (wayland && wayland[0]);
}

void sleep_ms(u32 ms)
{
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void exit_now(int code)
{
    std::fflush(nullptr);
    _exit(code);
}

} // namespace tarnel::os
