// The atomic replace of a file on POSIX: a synced temporary file renamed over the target.
#include "Core/io/io_ReplaceFile.h"

#include "Core/base/OsServices.h"
#include "Core/log/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tarnel::io {

namespace {

int sys_open(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
long sys_write(int fd, const void* bytes, size_t size) { return long(::write(fd, bytes, size)); }
int sys_fsync(int fd) { return ::fsync(fd); }
int sys_close(int fd) { return ::close(fd); }
int sys_rename(const char* from, const char* to) { return ::rename(from, to); }
int sys_unlink(const char* path) { return ::unlink(path); }
int sys_open_dir(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

constexpr ReplaceFileCalls SystemCalls{&sys_open, &sys_write, &sys_fsync, &sys_close,
                                       &sys_rename, &sys_unlink, &sys_open_dir};

ReplaceFileCalls g_calls = SystemCalls;

void log_failure(const char* call, const char* path, int code)
{
    char text[128];
    os::errno_text(code, text, sizeof(text));
    log::error("io", "%s(\"%s\") failed, errno %d (%s), the file is not replaced\n", call, path, code, text);
}

// Removes the temporary file after a failure (its own failure only logged).
void drop_temp(const std::string& temp)
{
    if (g_calls.unlink(temp.c_str()) != 0 && errno != ENOENT)
        log_failure("unlink", temp.c_str(), errno);
}

} // namespace

ReplaceFileCalls& replace_file_calls() { return g_calls; }
const ReplaceFileCalls& default_replace_file_calls() { return SystemCalls; }

bool replace_file(const char* path, const void* bytes, u32 size)
{
    if (path == nullptr || path[0] == '\0' || (bytes == nullptr && size > 0)) {
        log::error("io", "replace_file without a path or bytes, nothing written\n");
        return false;
    }
    const std::string temp = std::string(path) + ".tmp";
    const int fd = g_calls.open(temp.c_str());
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
            drop_temp(temp);
            return false;
        }
        at += n;
        left -= u32(n);
    }
    // The data reaches the disk before the name does: a crash leaves the old file or the new one.
    if (g_calls.fsync(fd) != 0) {
        log_failure("fsync", temp.c_str(), errno);
        g_calls.close(fd);
        drop_temp(temp);
        return false;
    }
    if (g_calls.close(fd) != 0) {
        log_failure("close", temp.c_str(), errno);
        drop_temp(temp);
        return false;
    }
    if (g_calls.rename(temp.c_str(), path) != 0) {
        log_failure("rename", path, errno);
        drop_temp(temp);
        return false;
    }
    // The rename itself is kept by syncing the folder; the file is replaced whatever this gives.
    const char* slash = std::strrchr(path, '/');
    const std::string dir = slash == nullptr ? std::string(".") : slash == path ? std::string("/")
                                                                                : std::string(path, slash);
    const int dfd = g_calls.open_dir(dir.c_str());
    if (dfd < 0) {
        log::warning("io", "cannot open the folder \"%s\" to sync it, errno %d\n", dir.c_str(), errno);
        return true;
    }
    if (g_calls.fsync(dfd) != 0)
        log::warning("io", "fsync of the folder \"%s\" failed, errno %d\n", dir.c_str(), errno);
    g_calls.close(dfd);
    return true;
}

} // namespace tarnel::io
