// The disk file system on POSIX: listings, folders, copies and moves, file times, streams.
#include "Core/io/io_FileSystemHDD.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/io/io_CachedInputFile.h"
#include "Core/io/io_OutputDiskFile.h"
#include "Platform/posix/io_DiskPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::io {

namespace {

// Carries out file and folder operations with POSIX calls and keeps track of the streams it hands
// out. Paths are resolved through io_DiskPath, so a name in another letter case still finds its
// entry. Wildcards go through hdd_search; the list methods turn its results into sorted lists, and
// the delete, copy and move methods for several files work through such a list. The state shared
// between threads is open_files: open_tracked adds a stream, close or the destructor deletes it,
// and lock guards these steps.
const char* const kHddSource = "posix/io_FileSystemHDD";

// Reports a null argument the way the engine's assertions do, with this file as the source.
bool hdd_require(const void* arg, const char* what, int line)
{
    if (arg)
        return true;
    // report_assertion decides whether to break into the debugger; if execution goes on, the
    // caller gets false and returns its own failure value.
    if (core::report_assertion(what, "", kHddSource, line, false))
        TARNEL_DEBUG_BREAK();
    return false;
}

// A macro rather than a plain call, so that __LINE__ is the line of the method that was given the
// null argument.
#define TARNEL_HDD_REQUIRE(arg, what) hdd_require((arg), (what), __LINE__)

bool hdd_has_wildcard(const char* s)
{
    return std::strpbrk(s, "*?") != nullptr;
}

// Splits a native pattern into its folder ("." when there is none) and last component.
void hdd_split_pattern(const char* native, char* dir, u32 dir_cap, const char** name)
{
    const char* slash = std::strrchr(native, '/');
    if (!slash) {
        std::snprintf(dir, dir_cap, ".");
        *name = native;
        return;
    }
    const size_t n = slash == native ? 1 : size_t(slash - native);
    std::snprintf(dir, dir_cap, "%.*s", int(n), native);
    *name = slash + 1;
}

// A listing result: folder + "/" + name, separators folded, a leading "./" dropped.
bool hdd_join_result(const char* dir, const char* name, char* out, u32 cap)
{
    char joined[disk::MaxPath];
    // hdd_split_pattern gives "." for a pattern without a folder, and such results are to be bare
    // names. For the root, "/" and "a" first join as "//a", which native_path folds to "/a".
    const bool bare = std::strcmp(dir, ".") == 0;
    const int n = bare ? std::snprintf(joined, sizeof(joined), "%s", name)
                       : std::snprintf(joined, sizeof(joined), "%s/%s", dir, name);
    if (n < 0 || u32(n) >= sizeof(joined))
        return false;
    if (!disk::native_path(joined, out, cap))
        return false;
    // The move includes the terminator, hence the + 1. The loop also takes repeated prefixes:
    // "././a.txt" becomes "a.txt".
    while (out[0] == '.' && out[1] == '/')
        std::memmove(out, out + 2, std::strlen(out + 2) + 1);
    return true;
}

// Windows semantics: a pattern ending in ".*" also takes names without an extension.
bool hdd_name_matches(const char* pattern, const char* name)
{
    if (disk::wildcard_matches(pattern, name))
        return true;
    // For "*.*" and "readme", the plain match fails for want of a dot; the name is then tried as
    // "readme.", where the last star matches an empty run. Names that already hold a dot get no
    // second try.
    const size_t plen = std::strlen(pattern);
    if (plen >= 2 && pattern[plen - 2] == '.' && pattern[plen - 1] == '*' && !std::strchr(name, '.')) {
        char dotted[512];
        const int n = std::snprintf(dotted, sizeof(dotted), "%s.", name);
        return n > 0 && u32(n) < sizeof(dotted) && disk::wildcard_matches(pattern, dotted);
    }
    return false;
}

enum class HddWant { files, dirs, anything };

// Runs the directory search of a pattern; calls take(result_path) for every entry of the wanted
// kind. Answers whether the search found anything at all ("." and ".." count).
template <typename Take>
bool hdd_search(const char* pattern, HddWant want, Take&& take)
{
    // Only the last component may hold wildcards; the folder part is resolved as a plain path. A
    // pattern ending in '/' has an empty last component and finds nothing.
    char native[disk::MaxPath];
    if (!disk::native_path(pattern, native, sizeof(native)) || !native[0])
        return false;
    char dir[disk::MaxPath];
    const char* name_pattern = nullptr;
    hdd_split_pattern(native, dir, sizeof(dir), &name_pattern);
    if (!name_pattern[0])
        return false;

    char dir_resolved[disk::MaxPath];
    if (!disk::resolve_path(dir, dir_resolved, sizeof(dir_resolved)))
        return false;
    DIR* d = ::opendir(dir_resolved);
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (!hdd_name_matches(name_pattern, e->d_name))
            continue;
        // Set before the entry's kind is tested, so a search for files that meets only folders
        // still answers true with nothing taken. Callers that need at least one result must count
        // them.
        found = true;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        bool is_dir = e->d_type == DT_DIR;
        // Some file systems do not fill in d_type, and a link says nothing of its target, so both
        // are settled by stat, which follows links. A link to a folder is listed as a folder; one
        // whose target is missing makes stat fail and is listed as a file.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            char full[disk::MaxPath];
            struct stat st;
            const int n = std::snprintf(full, sizeof(full), "%s/%s", dir_resolved, e->d_name);
            is_dir = n > 0 && u32(n) < sizeof(full) && ::stat(full, &st) == 0 && S_ISDIR(st.st_mode);
        }
        if ((want == HddWant::files && is_dir) || (want == HddWant::dirs && !is_dir))
            continue;
        char result[1024];
        // Names that do not fit the engine's path length are left out.
        if (!hdd_join_result(dir, e->d_name, result, sizeof(result)))
            continue;
        take(result);
    }
    ::closedir(d);
    return found;
}

bool hdd_list8(const char* pattern, NameList* out, HddWant want)
{
    // Collected apart from *out, so that a failed search leaves the caller's list as it was.
    NameList found_names;
    const bool ok = hdd_search(pattern, want, [&](const char* name) {
        Array<char> text(name);
        found_names.append(1, &text);
    });
    // The directory's own order differs between machines: listings answer in byte order.
    std::sort(found_names.begin(), found_names.end(),
              [](const Array<char>& a, const Array<char>& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    if (ok)
        *out = std::move(found_names);
    return ok;
}

// The part of a path after its last '/' or '\'.
const char* hdd_base_name(const char* path)
{
    // "maps\a.map" gives "a.map"; a path that ends in a separator gives an empty name.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Copies src to dst through a temporary file beside dst, so a failed copy never leaves a
// half-written destination and a copy onto itself cannot truncate the source.
bool hdd_copy_native(const char* src, const char* dst)
{
    const int in = ::open(src, O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block the copy
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    char tmp[disk::MaxPath];
    // The temporary file must lie in the folder of dst, because rename cannot cross from one file
    // system to another. mkstemp replaces the six X with characters that make the name unique.
    const int n = std::snprintf(tmp, sizeof(tmp), "%s.tarnel-copy-XXXXXX", dst);
    if (n < 0 || u32(n) >= sizeof(tmp)) {
        ::close(in);
        return false;
    }
    const int out = ::mkstemp(tmp);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    // 64 KiB per thread, kept off the stack; concurrent copies on different threads do not share
    // it.
    static thread_local char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof(buffer));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            ok = false;
            break;
        }
        if (r == 0)
            break;
        // write may accept fewer bytes than asked, so the rest is offered again from done until
        // the whole block is out.
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(out, buffer + done, size_t(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    // mkstemp creates the file with access for its owner only, so the source's permissions are set
    // here; the mask drops the file type bits, 0100644 becoming 0644. The call stands before "&&
    // ok" so that it runs, as does the close below, even after a failed copy.
    ok = ::fchmod(out, st.st_mode & 07777) == 0 && ok;
    // close can report a write error that came late, so its result must be known before the rename
    // puts the file in place of dst.
    ok = ::close(out) == 0 && ok;
    if (ok)
        ok = ::rename(tmp, dst) == 0;
    // Also reached when the rename itself failed, so no temporary file is left behind in either
    // case.
    if (!ok)
        ::unlink(tmp);
    return ok;
}

// Makes an existing destination writable (the counterpart of clearing read-only and hidden).
bool hdd_make_writable(const char* native)
{
    struct stat st;
    if (::stat(native, &st) != 0)
        return false;
    // Only the owner's write bit is looked at and added: 0444 becomes 0644, and the other
    // permissions stay as they are.
    if (st.st_mode & S_IWUSR)
        return true;
    return ::chmod(native, (st.st_mode | S_IWUSR) & 07777) == 0;
}

// Deletes a folder tree by full paths: files and links are unlinked (links are never followed),
// folders emptied and removed. Stops at the first failure.
bool hdd_remove_tree(const char* native)
{
    // Calls itself for each subfolder, with a path buffer and an open directory held at every
    // level, so the depth of the tree costs both stack and descriptors. What was deleted before a
    // failure stays deleted.
    DIR* d = ::opendir(native);
    if (!d)
        return false;
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        char full[disk::MaxPath];
        const int n = std::snprintf(full, sizeof(full), "%s/%s", native, e->d_name);
        struct stat st;
        // lstat reports a link as a link, so a link to a folder goes to unlink below and the
        // target's contents are left alone.
        if (n < 0 || u32(n) >= sizeof(full) || ::lstat(full, &st) != 0) {
            ok = false;
            break;
        }
        ok = S_ISDIR(st.st_mode) ? hdd_remove_tree(full) : ::unlink(full) == 0;
        if (!ok)
            break;
    }
    ::closedir(d);
    return ok && ::rmdir(native) == 0;
}

// Runs each(file, dst_dir/name) for every file the wildcard lists; false when the folder is
// missing, nothing matches, or one file fails (the rest are then left alone).
bool hdd_each_into_dir(FileSystemHDD& fs, const char* src_wildcard, const char* dst_dir,
                       bool (FileSystemHDD::*each)(const char*, const char*))
{
    if (!fs.dir_exists(dst_dir))
        return false;
    // The names are all gathered before the first call, so files moved away or added meanwhile do
    // not disturb the directory search.
    NameList files;
    // list_files also answers true when only folders matched, hence the separate test for an empty
    // list.
    if (!fs.list_files(src_wildcard, &files) || files.count() == 0)
        return false;
    for (const Array<char>& name : files) {
        char to[disk::MaxPath];
        const int n = std::snprintf(to, sizeof(to), "%s/%s", dst_dir, hdd_base_name(name.c_str()));
        if (n < 0 || u32(n) >= sizeof(to) || !(fs.*each)(name.c_str(), to))
            return false;
    }
    return true;
}

} // namespace

FileSystemHDD::FileSystemHDD() : open_files(mem::tmp_mem()) {}

// Streams that were never closed are deleted here, so pointers from the open methods must not be
// used after the file system is gone.
FileSystemHDD::~FileSystemHDD()
{
    mt::ScopedLock guard(lock);
    for (StreamBase* s : open_files)
        delete s;
    open_files.clear();
}

bool FileSystemHDD::exists(const char* path)
{
    if (!TARNEL_HDD_REQUIRE(path, "url"))
        return false;
    char native[disk::MaxPath];
    if (!disk::native_path(path, native, sizeof(native)) || !native[0])
        return false;
    if (hdd_has_wildcard(hdd_base_name(native)))
        return hdd_search(native, HddWant::anything, [](const char*) {});
    char resolved[disk::MaxPath];
    return disk::resolve_path(native, resolved, sizeof(resolved));
}

bool FileSystemHDD::list_files_w(const char* pattern, WideNameList* out)
{
    if (!TARNEL_HDD_REQUIRE(out, "list") || !TARNEL_HDD_REQUIRE(pattern, "wildcard"))
        return false;
    // The list is emptied before the search, so a failed one leaves it empty; the narrow list
    // methods leave theirs unchanged.
    out->clear();
    NameList names;
    const bool ok = hdd_list8(pattern, &names, HddWant::files);
    for (const Array<char>& name : names)
        append_wide_name(out, name.c_str());
    return ok;
}

bool FileSystemHDD::list_files(const char* pattern, NameList* out)
{
    if (!TARNEL_HDD_REQUIRE(out, "list") || !TARNEL_HDD_REQUIRE(pattern, "wildcard"))
        return false;
    return hdd_list8(pattern, out, HddWant::files);
}

bool FileSystemHDD::list_dirs(const char* pattern, NameList* out)
{
    if (!TARNEL_HDD_REQUIRE(out, "list") || !TARNEL_HDD_REQUIRE(pattern, "wildcard"))
        return false;
    return hdd_list8(pattern, out, HddWant::dirs);
}

bool FileSystemHDD::dir_exists(const char* path)
{
    if (!TARNEL_HDD_REQUIRE(path, "dir_path"))
        return false;
    char resolved[disk::MaxPath];
    return disk::resolve_path(path, resolved, sizeof(resolved));
}

bool FileSystemHDD::create_dir(const char* path)
{
    if (!TARNEL_HDD_REQUIRE(path, "dir_path"))
        return false;
    char native[disk::MaxPath];
    if (!disk::native_path(path, native, sizeof(native)) || !native[0])
        return false;
    char full[disk::MaxPath];
    if (native[0] == '/') {
        std::snprintf(full, sizeof(full), "%s", native);
    } else {
        char cwd[1024];
        if (!::getcwd(cwd, sizeof(cwd)))
            return false;
        // The limit is 1024 although full is larger, so a relative path must fit that length
        // together with the current folder; an absolute path may use the whole buffer.
        const int n = std::snprintf(full, 1024, "%s/%s", cwd, native);
        if (n < 0 || n >= 1024)
            return false;
    }

    // Build the path one component at a time; an existing component of another letter case
    // is reused rather than created beside it.
    char built[disk::MaxPath] = "";
    u32 len = 0;
    const char* p = full;
    while (*p) {
        while (*p == '/')
            ++p;
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* sep = std::strchr(p, '/');
        const size_t clen = sep ? size_t(sep - p) : std::strlen(p);
        if (len + clen + 2 >= sizeof(built))
            return false;
        // Every component gets its own leading '/', so built is absolute at each step and does not
        // depend on the current folder.
        built[len++] = '/';
        std::memcpy(built + len, p, clen);
        built[len + clen] = 0;
        char resolved[disk::MaxPath];
        // With "/data" present, "/Data/New" first turns built into "/data" and then makes
        // "/data/New". The length test keeps len valid for the text copied back. EEXIST is no
        // failure, as something else may have made the folder since the look-up.
        if (disk::resolve_path(built, resolved, sizeof(resolved)) && std::strlen(resolved) == len + clen) {
            std::memcpy(built, resolved, len + clen + 1);
        } else if (::mkdir(built, 0777) != 0 && errno != EEXIST) {
            return false;
        }
        len += u32(clen);
        p += clen;
    }
    // A path of separators alone has no component to create and answers false.
    return len > 0;
}

bool FileSystemHDD::remove_dir(const char* path)
{
    if (!TARNEL_HDD_REQUIRE(path, "dir_path"))
        return false;
    char resolved[disk::MaxPath];
    if (!disk::resolve_path(path, resolved, sizeof(resolved)))
        return false;
    struct stat st;
    // Only a folder is accepted; a file, or a link named without a trailing '/', is refused. After
    // this the folder goes together with all its contents.
    if (::lstat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return hdd_remove_tree(resolved);
}

bool FileSystemHDD::delete_files(const char* wildcard)
{
    if (!TARNEL_HDD_REQUIRE(wildcard, "url_wildcard"))
        return false;
    NameList files;
    // A search that finds nothing counts as success: there is nothing to delete. Later failures
    // stop the loop, with the earlier files already gone.
    if (!list_files(wildcard, &files))
        return true;
    for (const Array<char>& name : files) {
        char resolved[disk::MaxPath];
        struct stat st;
        if (!disk::resolve_path(name.c_str(), resolved, sizeof(resolved)) || ::lstat(resolved, &st) != 0)
            return false;
        if (::unlink(resolved) != 0)
            return false;
    }
    return true;
}

bool FileSystemHDD::copy_file(const char* src, const char* dst)
{
    if (!TARNEL_HDD_REQUIRE(src, "src_file") || !TARNEL_HDD_REQUIRE(dst, "dst_file"))
        return false;
    char from[disk::MaxPath], to[disk::MaxPath];
    if (!disk::resolve_path(src, from, sizeof(from)))
        return false;
    // True means the destination exists, perhaps in another letter case, and that entry is the one
    // replaced. On false, to still holds the path for a new file, with the folders that were found
    // in their real spelling; it is empty only when dst was empty or too long.
    if (disk::resolve_path(dst, to, sizeof(to))) {
        if (!hdd_make_writable(to))
            return false;
    } else if (!to[0]) {
        return false;
    }
    return hdd_copy_native(from, to);
}

bool FileSystemHDD::move_file(const char* src, const char* dst)
{
    if (!TARNEL_HDD_REQUIRE(src, "src_file") || !TARNEL_HDD_REQUIRE(dst, "dst_file"))
        return false;
    char from[disk::MaxPath], to[disk::MaxPath];
    if (!disk::resolve_path(src, from, sizeof(from)))
        return false;
    // The answer is ignored because a new destination is a normal case; only an empty to is an
    // error. A destination that exists in another letter case is replaced under its own name.
    disk::resolve_path(dst, to, sizeof(to));
    if (!to[0])
        return false;
    if (::rename(from, to) == 0)
        return true;
    // EXDEV means that the two paths lie on different file systems, the one failure that a copy
    // can get round.
    if (errno != EXDEV)
        return false;
    // Another volume: copy, then remove the source only once the copy is complete.
    return hdd_copy_native(from, to) && ::unlink(from) == 0;
}

bool FileSystemHDD::copy_files(const char* src_wildcard, const char* dst_dir)
{
    if (!TARNEL_HDD_REQUIRE(src_wildcard, "src_wildcard") || !TARNEL_HDD_REQUIRE(dst_dir, "dst_dir"))
        return false;
    return hdd_each_into_dir(*this, src_wildcard, dst_dir, &FileSystemHDD::copy_file);
}

bool FileSystemHDD::move_files(const char* src_wildcard, const char* dst_dir)
{
    if (!TARNEL_HDD_REQUIRE(src_wildcard, "src_wildcard") || !TARNEL_HDD_REQUIRE(dst_dir, "dst_dir"))
        return false;
    return hdd_each_into_dir(*this, src_wildcard, dst_dir, &FileSystemHDD::move_file);
}

utf16_t* FileSystemHDD::current_dir_w(utf16_t* out, u32 capacity)
{
    if (!TARNEL_HDD_REQUIRE(out, "dir") || !capacity)
        return out;
    char cwd[1024];
    // On failure the caller gets an empty string rather than an undefined buffer.
    if (!::getcwd(cwd, sizeof(cwd)))
        cwd[0] = 0;
    core::utf8_to_utf16(cwd, capacity < 1024 ? capacity : 1024, out);
    return out;
}

char* FileSystemHDD::current_dir(char* out, u32 capacity)
{
    if (!TARNEL_HDD_REQUIRE(out, "dir") || !capacity)
        return out;
    // getcwd fails when the path and its terminator do not fit in capacity; the result is then
    // empty, not cut short.
    if (!::getcwd(out, capacity))
        out[0] = 0;
    return out;
}

bool FileSystemHDD::set_current_dir(const char* path)
{
    if (!TARNEL_HDD_REQUIRE(path, "dir_fullpath"))
        return false;
    char resolved[disk::MaxPath];
    // The current folder belongs to the whole process, so this changes what relative paths mean on
    // every thread.
    return disk::resolve_path(path, resolved, sizeof(resolved)) && ::chdir(resolved) == 0;
}

bool FileSystemHDD::module_path(char* out, u32 capacity)
{
    if (!out || !capacity)
        return false;
    return os::executable_path(out, capacity < 1024 ? capacity : 1024);
}

da::Date& FileSystemHDD::file_time(da::Date& out, const char* path, u32 which)
{
    // The current time is the fallback: each early return below leaves it in out, so a caller
    // cannot tell a missing file from one written just now.
    out.set_now();
    if (!TARNEL_HDD_REQUIRE(path, "url"))
        return out;
    char resolved[disk::MaxPath];
    if (!disk::resolve_path(path, resolved, sizeof(resolved)))
        return out;
    struct statx sx;
    if (::statx(AT_FDCWD, resolved, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return out;
    statx_timestamp ts = sx.stx_mtime;
    // 0 selects the creation time, 1 the last access and any other value the last modification.
    // Not every file system records creation; stx_mask tells whether it was filled in, and the
    // time of the last status change stands in where it was not.
    if (which == 0)
        ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    else if (which == 1)
        ts = sx.stx_atime;
    const time_t secs = time_t(ts.tv_sec);
    struct tm local;
    if (!::localtime_r(&secs, &local))
        return out;
    // struct tm counts years from 1900 and months from 0, while the day needs no shift.
    // Nanoseconds are cut down to milliseconds: 987654321 becomes 987.
    out.set(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            int(ts.tv_nsec / 1000000));
    return out;
}

// From here on the stream belongs to open_files, and only close or the destructor deletes it.
void FileSystemHDD::track(StreamBase* stream)
{
    mt::ScopedLock guard(lock);
    open_files.append(1, &stream, 8);
}

template <typename File, typename Path>
File* FileSystemHDD::open_tracked(Path path, bool (File::*open)(Path))
{
    // The file is opened before the lock is taken in track, so a slow open does not hold up other
    // threads. One that fails to open is deleted here and never enters open_files, so the caller
    // gets null and has nothing to close.
    auto* file = new File();
    if (!(file->*open)(path)) {
        delete file;
        return nullptr;
    }
    track(file);
    return file;
}

InputStream* FileSystemHDD::open_read_w(const utf16_t* path)
{
    return open_tracked(path, &CachedInputFile::open_w);
}

InputStream* FileSystemHDD::open_read(const char* path)
{
    return open_tracked(path, &CachedInputFile::open);
}

OutputStream* FileSystemHDD::open_write(const char* path)
{
    return open_tracked(path, &OutputDiskFile::open);
}

void FileSystemHDD::close(StreamBase* stream)
{
    mt::ScopedLock guard(lock);
    // A stream is deleted only if it is found in the list, so a null pointer or one that is not
    // tracked ends in the warning.
    StreamBase** it = stream ? open_files.find(stream) : open_files.end();
    if (it == open_files.end()) {
        log::warning("FileSystemHDD", "attempt to close not open file, ignoring\n");
        return;
    }
    // Search, removal and deletion happen under one lock, so two threads closing the same stream
    // cannot both delete it.
    open_files.erase(it);
    delete stream;
}

u32 FileSystemHDD::open_count()
{
    mt::ScopedLock guard(lock);
    return open_files.count();
}

#undef TARNEL_HDD_REQUIRE

} // namespace tarnel::io
