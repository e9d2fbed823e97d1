// Whole-or-nothing output of the content tools: a temporary beside the target, checked writes,
// flush and close, then the rename.
#include "tools/OutputFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::tool {

namespace {

// Bytes this run may still write before the fault seam reports a full file system; SIZE_MAX
// without the seam.
size_t& write_budget()
{
    static size_t budget = [] {
        const char* limit = std::getenv("TARNEL_TOOL_WRITE_LIMIT");
        if (limit == nullptr || *limit == 0)
            return SIZE_MAX;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(limit, &end, 10);
        return (end && *end == 0) ? size_t(n) : SIZE_MAX;
    }();
    return budget;
}

bool fail(std::string* why, const std::string& what, int error)
{
    *why = what + ": " + std::strerror(error);
    return false;
}

// Every byte to fd, or false with errno set.
bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    size_t& budget = write_budget();
    while (size > 0) {
        size_t chunk = size < (size_t(1) << 20) ? size : (size_t(1) << 20);
        if (budget != SIZE_MAX) {
            if (budget == 0) {
                errno = ENOSPC;
                return false;
            }
            chunk = chunk < budget ? chunk : budget;
        }
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (budget != SIZE_MAX)
            budget -= size_t(n);
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool write_stdout(const void* data, size_t size, std::string* why)
{
    if (!write_all(STDOUT_FILENO, data, size))
        return fail(why, "standard output", errno);
    return true;
}

// A target that is no regular file: written in place (nothing to rename over it).
bool write_special(const std::string& path, const void* data, size_t size, std::string* why)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return fail(why, "cannot open \"" + path + "\"", errno);
    if (!write_all(fd, data, size)) {
        const int error = errno;
        ::close(fd);
        return fail(why, "cannot write \"" + path + "\"", error);
    }
    if (::close(fd) != 0)
        return fail(why, "cannot close \"" + path + "\"", errno);
    return true;
}

} // namespace

bool write_output(const std::string& path_in, const void* data, size_t size, std::string* why)
{
    if (path_in == "-")
        return write_stdout(data, size, why);
    if (path_in.empty()) {
        *why = "no output file named";
        return false;
    }
    // A link is followed: the file it names is replaced, the link stays.
    std::string path = path_in;
    struct stat link {};
    if (::lstat(path_in.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path_in.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) {
        *why = "cannot write \"" + path + "\": it is a folder";
        return false;
    }
    if (exists && !S_ISREG(target.st_mode))
        return write_special(path, data, size, why);

    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(why, "cannot create a temporary in \"" + folder + "\"", errno);
    // The result gets the target's mode, or what a new file would get.
    mode_t mode = target.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);

    int error = 0;
    std::string what;
    if (!write_all(fd, data, size)) {
        error = errno;
        what = "cannot write \"" + path + "\"";
    } else if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
        what = "cannot flush \"" + path + "\"";
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        what = "cannot close \"" + path + "\"";
    }
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        what = "cannot rename the temporary to \"" + path + "\"";
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return fail(why, what, error);
    }
    return true;
}

} // namespace tarnel::tool
