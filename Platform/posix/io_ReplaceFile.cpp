// The data folder's files on POSIX: the non-blocking whole read and the atomic replace (a synced
// temporary file renamed over the target).
#include "Core/io/io_ReplaceFile.h"

#include "Core/base/OsServices.h"
#include "Core/log/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <dirent.h>
#include <vector>

namespace tarnel::io {

namespace {

int sys_open(int dir, const char* name)
{
    return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
long sys_write(int fd, const void* bytes, size_t size)
{
    return long(::write(fd, bytes, size));
}
int sys_fsync(int fd)
{
    return ::fsync(fd);
}
int sys_close(int fd)
{
    return ::close(fd);
}
int sys_rename(int dir, const char* from, const char* to)
{
    return ::renameat(dir, from, dir, to);
}
int sys_unlink(int dir, const char* name)
{
    return ::unlinkat(dir, name, 0);
}
int sys_open_dir(const char* path)
{
    return ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

constexpr ReplaceFileOps SystemCalls{&sys_open,   &sys_write,  &sys_fsync,   &sys_close,
                                     &sys_rename, &sys_unlink, &sys_open_dir};

ReplaceFileOps g_calls = SystemCalls;

void log_failure(const char* call, const char* path, int code)
{
    char text[128];
    os::errno_text(code, text, sizeof(text));
    log::error("io", "%s(\"%s\") failed, errno %d (%s), the file is not replaced\n", call, path, code, text);
}

// Removes the temporary file (name in the folder dir, temp its path) after a failure (its own
// failure only logged).
void drop_temp(int dir, const char* name, const std::string& temp)
{
    if (g_calls.unlink(dir, name) != 0 && errno != ENOENT)
        log_failure("unlink", temp.c_str(), errno);
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of a link at path when it lies inside the path's own folder; empty otherwise (the
// link's target, or "nowhere", in seen).
std::string link_target_inside(const std::string& path, std::string& seen)
{
    char target[PATH_MAX];
    char folder[PATH_MAX];
    if (::realpath(path.c_str(), target) == nullptr) {
        seen = "nowhere";
        return std::string();
    }
    seen = target;
    if (::realpath(folder_of(path).c_str(), folder) == nullptr)
        return std::string();
    const size_t n = std::strlen(folder);
    const bool inside = std::strncmp(target, folder, n) == 0 && (target[n] == '/' || (n == 1 && folder[0] == '/'));
    return inside ? std::string(target) : std::string();
}

// A folder the file's own name lies in that is a symbolic link would carry the write elsewhere.
bool folder_is_link(const std::string& path)
{
    struct stat st {};
    return ::lstat(folder_of(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The names in a folder that are regular files named <prefix>...<suffix>, in name order.
std::vector<std::string> files_named(const char* folder, const char* prefix, const char* suffix)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder);
    if (d == nullptr)
        return names;
    const size_t pn = std::strlen(prefix), sn = std::strlen(suffix);
    while (const dirent* e = ::readdir(d)) {
        const size_t n = std::strlen(e->d_name);
        if (n < pn + sn || std::strncmp(e->d_name, prefix, pn) != 0 || std::strcmp(e->d_name + n - sn, suffix) != 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int read_data_file(const char* path, u32 max_size, std::string& bytes)
{
    bytes.clear();
    if (path == nullptr || path[0] == '\0')
        return 0;
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        if (errno == ENOENT)
            return 0;
        log_failure("lstat", path, errno);
        return -1;
    }
    std::string open_path = path;
    if (S_ISLNK(st.st_mode)) {
        std::string seen;
        open_path = link_target_inside(path, seen);
        if (open_path.empty()) {
            log::error("io", "\"%s\" is a symbolic link to %s%s%s, outside its folder: not read\n", path,
                       seen == "nowhere" ? "" : "\"", seen.c_str(), seen == "nowhere" ? "" : "\"");
            return -1;
        }
    }
    // Without blocking: a FIFO would wait for a writer in open(); then only a regular file is read.
    const int fd = ::open(open_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        log_failure("open", path, errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log::error("io", "\"%s\" is no regular file (a folder, a FIFO, a device or a socket): not read\n", path);
        ::close(fd);
        return -1;
    }
    if (st.st_size < 0 || u64(st.st_size) > max_size) {
        log::error("io", "\"%s\" holds %lld bytes, more than the %u it may: not read\n", path,
                   static_cast<long long>(st.st_size), max_size);
        ::close(fd);
        return -1;
    }
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    int code = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        log_failure("read", path, code);
        bytes.clear();
        return -1;
    }
    return 1;
}

bool set_aside_file(const char* path, std::string& aside)
{
    aside.clear();
    if (path == nullptr || path[0] == '\0')
        return false;
    os::LocalTime t;
    os::local_time(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), ".bad-%04u%02u%02u-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string base = std::string(path) + stamp;
    struct stat st {};
    std::string name = base;
    for (u32 n = 1; ::lstat(name.c_str(), &st) == 0; ++n) {
        if (n >= 10000)
            return false;
        name = base + "." + std::to_string(n);
    }
    // No rename over a name that appeared meanwhile: a hard link claims the new name or fails.
    if (::link(path, name.c_str()) == 0) {
        if (::unlink(path) != 0) {
            ::unlink(name.c_str());
            return false;
        }
    } else if (errno == EEXIST || ::rename(path, name.c_str()) != 0) {
        return false;
    }
    aside = name;
    return true;
}

ReplaceFileOps& replace_file_calls()
{
    return g_calls;
}
const ReplaceFileOps& default_replace_file_calls()
{
    return SystemCalls;
}

namespace {

// Replaces the file target (its folder opened as dir) by the bytes: a new temporary beside it,
// synced, renamed over it and the folder synced, every call relative to dir, so that nothing of
// the folder's path is looked up again on the way.
bool replace_in_folder(int dir, const std::string& target, const void* bytes, u32 size)
{
    const std::string temp = target + ".tmp";
    const std::string name = name_of(target), temp_name = name + ".tmp";
    struct stat st {};
    // One left by an earlier run is removed, never followed (unlink takes a link itself).
    if (::fstatat(dir, temp_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        g_calls.unlink(dir, temp_name.c_str()) != 0 && errno != ENOENT) {
        log_failure("unlink", temp.c_str(), errno);
        return false;
    }
    const int fd = g_calls.open(dir, temp_name.c_str());
    if (fd < 0) {
        log_failure("open", temp.c_str(), errno);
        return false;
    }
    const char* at = static_cast<const char*>(bytes);
    u32 left = size;
    while (left > 0) {
        errno = 0;
        const long n = g_calls.write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || u64(n) > left) {
            // A write that takes nothing is a full disk.
            log_failure("write", temp.c_str(), n < 0 ? errno : ENOSPC);
            g_calls.close(fd);
            drop_temp(dir, temp_name.c_str(), temp);
            return false;
        }
        at += n;
        left -= u32(n);
    }
    // The data reaches the disk before the name does: a crash leaves the old file or the new one.
    if (g_calls.fsync(fd) != 0) {
        log_failure("fsync", temp.c_str(), errno);
        g_calls.close(fd);
        drop_temp(dir, temp_name.c_str(), temp);
        return false;
    }
    if (g_calls.close(fd) != 0) {
        log_failure("close", temp.c_str(), errno);
        drop_temp(dir, temp_name.c_str(), temp);
        return false;
    }
    if (g_calls.rename(dir, temp_name.c_str(), name.c_str()) != 0) {
        log_failure("rename", target.c_str(), errno);
        drop_temp(dir, temp_name.c_str(), temp);
        return false;
    }
    // The rename itself is kept by syncing the folder; the file is replaced whatever this gives.
    if (g_calls.fsync(dir) != 0)
        log::warning("io", "fsync of the folder \"%s\" failed, errno %d\n", folder_of(target).c_str(), errno);
    return true;
}

// Where a replace of path writes: the path itself, or the target of a link there when it lies
// inside the path's folder (the link stays); a link to anywhere else is not followed and a plain
// file takes its place, with a warning. seen_path: the path as the lookups take it (path names it
// in the warning).
std::string replace_target(const std::string& path, const std::string& seen_path)
{
    struct stat st {};
    if (::lstat(seen_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return seen_path;
    std::string seen;
    const std::string inside = link_target_inside(seen_path, seen);
    if (!inside.empty())
        return inside;
    log::warning("io",
                 "\"%s\" is a symbolic link to %s, outside its folder: not followed, a plain file "
                 "takes its place\n",
                 path.c_str(), seen.c_str());
    return seen_path;
}

// The replace in the folder this process holds (dir, checked to hold its lock): the folder is
// written however its name reaches it, a link in its place included. A link at the file's name
// is judged against the folder the descriptor opened.
bool replace_in_held_folder(int dir, const char* path, const void* bytes, u32 size)
{
    const std::string name = name_of(path);
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return replace_in_folder(dir, path, bytes, size);
    // The folder's real name, as the descriptor has it, to tell where the link leads.
    char fd_path[64], real[PATH_MAX];
    std::snprintf(fd_path, sizeof(fd_path), "/proc/self/fd/%d", dir);
    struct stat named {
    }, held{};
    if (::realpath(fd_path, real) == nullptr || ::stat(real, &named) != 0 || ::fstat(dir, &held) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        log::error("io", "the folder of \"%s\" has no name to follow its link by: not written\n", path);
        return false;
    }
    const std::string target = replace_target(path, std::string(real) + "/" + name);
    if (folder_of(target) == real)
        return replace_in_folder(dir, target, bytes, size);
    // A target in a folder inside the held one.
    if (folder_is_link(target)) {
        log::error("io", "the folder of \"%s\" is a symbolic link: not written through it\n", path);
        return false;
    }
    const int sub = g_calls.open_dir(folder_of(target).c_str());
    if (sub < 0) {
        log_failure("open", folder_of(target).c_str(), errno);
        return false;
    }
    const bool done = replace_in_folder(sub, target, bytes, size);
    g_calls.close(sub);
    return done;
}

} // namespace

bool replace_file(const char* path, const void* bytes, u32 size)
{
    if (path == nullptr || path[0] == '\0' || (bytes == nullptr && size > 0)) {
        log::error("io", "replace_file without a path or bytes, nothing written\n");
        return false;
    }
    // The folder this process holds is written relative to the descriptor that was checked to hold
    // its lock, however its name reaches it.
    int held = -1;
    const os::FolderClaim claim = os::open_held_folder(folder_of(path).c_str(), &held);
    if (claim == os::FolderClaim::held) {
        const bool done = replace_in_held_folder(held, path, bytes, size);
        g_calls.close(held);
        return done;
    }
    if (claim == os::FolderClaim::busy) {
        log::error("io",
                   "the folder of \"%s\" is not the one whose lock this game holds (it is away, or another is in "
                   "its place): not written\n",
                   path);
        return false;
    }
    // A link is written through only to a target inside its own folder.
    const std::string target = replace_target(path, path);
    if (folder_is_link(target)) {
        log::error("io", "the folder of \"%s\" is a symbolic link: not written through it\n", path);
        return false;
    }
    const std::string dir = folder_of(target);
    const int dfd = g_calls.open_dir(dir.c_str());
    if (dfd < 0) {
        log_failure("open", dir.c_str(), errno);
        return false;
    }
    const bool done = replace_in_folder(dfd, target, bytes, size);
    g_calls.close(dfd);
    return done;
}

} // namespace tarnel::io

namespace tarnel::os {

bool make_own_folder(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "\"%s\" is a symbolic link, not a folder of the game's own: nothing is written there\n",
                     folder.c_str());
        return false;
    }
    if (make_directories(folder.c_str()) == DirResult::failed)
        return false;
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

u32 move_old_files(const char* from, const char* to, const char* prefix, const char* suffix)
{
    struct stat st {};
    if (from == nullptr || to == nullptr || ::lstat(from, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    u32 moved = 0;
    for (const std::string& name : io::files_named(from, prefix, suffix)) {
        const std::string old_path = std::string(from) + "/" + name;
        const std::string new_path = std::string(to) + "/" + name;
        // A hard link claims the new name or fails: a file already there is never replaced.
        if (::link(old_path.c_str(), new_path.c_str()) == 0) {
            ::unlink(old_path.c_str());
            ++moved;
        } else if (errno == EXDEV) {
            std::fprintf(stderr, "\"%s\" lies on another file system than \"%s\": left where it is\n", old_path.c_str(),
                         to);
        }
    }
    ::rmdir(from); // only when empty
    return moved;
}

namespace {

// Whether another open file description holds a lock on the file; the process id of a writer
// that holds only the byte at its own id (as open_own_file leaves it) in *writer, 0 otherwise.
bool fd_is_written(int fd, long* writer)
{
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &query) != 0 || query.l_type == F_UNLCK)
        return false;
    if (writer != nullptr)
        *writer = query.l_len == 1 ? long(query.l_start) : 0;
    return true;
}

bool file_is_written(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = fd_is_written(fd, nullptr);
    ::close(fd);
    return written;
}

// Takes the write lock of the whole file for this open file description, then gives up all of it
// but the byte at the process id: one byte held keeps every other taker out, and tells who writes.
// False (EBUSY, the writer in *writer) when another description holds a lock; true without a
// lock on a file system that has none.
bool hold_as_writer(int fd, long* writer)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
            const long pid = process_id();
            struct flock rest {};
            rest.l_type = F_UNLCK;
            rest.l_whence = SEEK_SET;
            rest.l_len = off_t(pid);
            ::fcntl(fd, F_OFD_SETLK, &rest);
            rest.l_start = off_t(pid) + 1;
            rest.l_len = 0;
            ::fcntl(fd, F_OFD_SETLK, &rest);
            return true;
        }
        if (errno != EAGAIN && errno != EACCES)
            return true; // no locks here (ENOLCK, EINVAL): written as if alone
        // Gone between the two asks: try once more.
        if (fd_is_written(fd, writer)) {
            errno = EBUSY;
            return false;
        }
    }
    errno = EBUSY;
    return false;
}

// Opens path for writing, without emptying it, as open_private_file describes: a link to outside
// its folder replaced by a plain file, a link inside it followed, no folder link on the way, and
// only a regular file (never waiting on a FIFO). The descriptor, or -1 with errno set.
int open_regular_for_writing(const char* path)
{
    if (path == nullptr || path[0] == 0) {
        errno = ENOENT;
        return -1;
    }
    std::string target = path;
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string seen;
        const std::string inside = io::link_target_inside(path, seen);
        if (!inside.empty()) {
            target = inside;
        } else {
            std::fprintf(stderr,
                         "\"%s\" is a symbolic link to %s, outside its folder: not followed, a plain file "
                         "takes its place\n",
                         path, seen.c_str());
            if (::unlink(path) != 0)
                return -1;
        }
    }
    if (io::folder_is_link(target)) {
        std::fprintf(stderr, "the folder of \"%s\" is a symbolic link: not written through it\n", path);
        errno = ELOOP;
        return -1;
    }
    // Never through a link that appeared meanwhile, and never waiting (a FIFO with no reader would
    // hold the open for ever); what is opened is written only once it shows to be a regular file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ENXIO) // a FIFO nobody reads
            errno = EINVAL;
        if (errno == EINVAL || errno == EISDIR)
            std::fprintf(stderr, "\"%s\" is no regular file (a FIFO, a device, a socket or a folder): not written\n",
                         path);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "\"%s\" is no regular file (a FIFO, a device, a socket or a folder): not written\n", path);
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// The stream of fd after its first keep bytes (what lies past them goes); the descriptor is
// closed on failure, errno kept.
std::FILE* stream_after(int fd, u64 keep)
{
    struct stat st {};
    std::FILE* f = nullptr;
    if (::fstat(fd, &st) == 0 && (u64(st.st_size) <= keep || ::ftruncate(fd, off_t(keep)) == 0) &&
        ::lseek(fd, 0, SEEK_END) >= 0)
        f = ::fdopen(fd, "w");
    if (f == nullptr) {
        const int code = errno;
        ::close(fd);
        errno = code;
    }
    return f;
}

} // namespace

u32 prune_files(const char* folder, bool (*of_kind)(const char* name, const void* context), const void* context,
                PruneOrder order, u32 keep, const char* spare)
{
    if (folder == nullptr || of_kind == nullptr)
        return 0;
    struct Found {
        std::string name;
        timespec changed;
    };
    std::vector<Found> found;
    for (std::string& name : io::files_named(folder, "", "")) {
        if (!of_kind(name.c_str(), context))
            continue;
        const std::string path = std::string(folder) + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // The run's own and one another running process writes stay, among those kept.
        if ((spare != nullptr && name == spare) || file_is_written(path)) {
            keep = keep > 0 ? keep - 1 : 0;
            continue;
        }
        found.push_back({std::move(name), st.st_mtim});
    }
    // Oldest first (the names come in name order). A name after the run's own was dated by a clock
    // that was ahead once: it ranks below every real one, or it would outlast each later run's.
    if (order == PruneOrder::name && spare != nullptr)
        std::stable_partition(found.begin(), found.end(), [spare](const Found& f) { return f.name > spare; });
    if (order == PruneOrder::last_change)
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return a.changed.tv_sec != b.changed.tv_sec ? a.changed.tv_sec < b.changed.tv_sec
                                                        : a.changed.tv_nsec < b.changed.tv_nsec;
        });
    u32 removed = 0;
    for (size_t i = 0; i + keep < found.size(); ++i)
        removed += ::unlink((std::string(folder) + "/" + found[i].name).c_str()) == 0 ? 1 : 0;
    return removed;
}

std::FILE* open_private_file(const char* path, u64 keep)
{
    const int fd = open_regular_for_writing(path);
    return fd < 0 ? nullptr : stream_after(fd, keep);
}

std::FILE* open_own_file(const char* path, OwnFileOpen how, u64 keep, FileIdentity* identity, long* writer)
{
    if (writer != nullptr)
        *writer = 0;
    int fd = -1;
    if (how == OwnFileOpen::create) {
        if (path == nullptr || path[0] == 0) {
            errno = ENOENT;
            return nullptr;
        }
        if (io::folder_is_link(path)) {
            std::fprintf(stderr, "the folder of \"%s\" is a symbolic link: not written through it\n", path);
            errno = ELOOP;
            return nullptr;
        }
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        keep = 0;
    } else {
        fd = open_regular_for_writing(path);
    }
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return nullptr;
    }
    const FileIdentity found{u64(st.st_dev), u64(st.st_ino)};
    const bool known = identity != nullptr && (identity->device != 0 || identity->inode != 0);
    if (how == OwnFileOpen::resume && known && (found.device != identity->device || found.inode != identity->inode)) {
        ::close(fd);
        errno = EEXIST;
        return nullptr;
    }
    if (!hold_as_writer(fd, writer)) {
        ::close(fd);
        errno = EBUSY;
        return nullptr;
    }
    if (how != OwnFileOpen::resume)
        keep = 0;
    std::FILE* f = stream_after(fd, keep);
    if (f != nullptr && identity != nullptr)
        *identity = found;
    return f;
}

bool rename_unless_taken(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link claims the new name or fails.
    if (::link(from, to) != 0)
        return false;
    ::unlink(from);
    return true;
}

} // namespace tarnel::os
