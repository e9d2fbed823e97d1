// Separator folding and the case-insensitive fallback look-up of disk paths.
#include "Platform/posix/io_DiskPath.h"

#include <cstring>
#include <dirent.h>
#include <cctype>
#include <strings.h>
#include <sys/stat.h>

namespace tarnel::io::disk {

// Turns paths written with either separator and in any letter case into names that exist on disk,
// and matches names against wildcards. native_path folds the separators; resolve_path builds on it
// and, when the exact name is missing, walks the components and searches each folder for another
// letter case. wildcard_matches stands apart from both. They share no state: paths go to the
// caller's buffer, which native_path leaves as an empty string when it fails.
bool native_path(const char* path, char* out, u32 capacity)
{
    if (!out || !capacity)
        return false;
    out[0] = 0;
    if (!path)
        return false;
    u32 n = 0;
    char prev = 0;
    for (const char* p = path; *p; ++p) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && prev == '/')
            continue;
        if (n + 1 >= capacity) {
            out[0] = 0;
            return false;
        }
        out[n++] = c;
        prev = c;
    }
    out[n] = 0;
    return true;
}

// lstat does not follow a final link, so a link whose target is gone still counts as existing.
static bool diskpath_entry_exists(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

bool resolve_path(const char* path, char* out, u32 capacity)
{
    if (!native_path(path, out, capacity))
        return false;
    if (!out[0])
        return false;
    if (diskpath_entry_exists(out))
        return true;

    // Rebuild the path one component at a time; a component that is missing as written is
    // replaced by the first entry of its folder whose name matches ignoring case.
    char given[MaxPath];
    const size_t len = std::strlen(out);
    if (len >= sizeof(given))
        return false;
    std::memcpy(given, out, len + 1);

    u32 n = 0;
    const char* p = given;
    if (*p == '/') {
        out[n++] = '/';
        ++p;
    }
    out[n] = 0;
    bool found = true;
    while (*p) {
        const char* sep = std::strchr(p, '/');
        const size_t clen = sep ? size_t(sep - p) : std::strlen(p);
        // Leaves room for the component, a separator and the terminator.
        if (n + clen + 2 >= capacity)
            return false;
        const u32 dir_len = n;
        std::memcpy(out + n, p, clen);
        out[n + clen] = 0;
        // Once a component is missing, the rest are copied as given without a look at the disk.
        // With only "data" present, "Data/New/a.txt" ends as "data/New/a.txt" and false, which is
        // the form a caller creating a new file needs.
        bool have = found && diskpath_entry_exists(out);
        if (found && !have && clen) {
            // Look the component up in its folder, ignoring case.
            char dir[MaxPath];
            if (dir_len == 0) {
                dir[0] = '.';
                dir[1] = 0;
            } else {
                std::memcpy(dir, out, dir_len);
                dir[dir_len] = 0;
            }
            if (DIR* d = ::opendir(dir)) {
                char comp[MaxPath];
                std::memcpy(comp, p, clen);
                comp[clen] = 0;
                while (dirent* e = ::readdir(d)) {
                    // Equal length lets the entry overwrite the component in place, so n stays
                    // right.
                    if (::strcasecmp(e->d_name, comp) == 0 && std::strlen(e->d_name) == clen) {
                        std::memcpy(out + dir_len, e->d_name, clen);
                        have = true;
                        break;
                    }
                }
                ::closedir(d);
            }
        }
        found = have;
        n += u32(clen);
        if (sep) {
            out[n++] = '/';
            p = sep + 1;
        } else {
            p += clen;
        }
        out[n] = 0;
    }
    return found && diskpath_entry_exists(out);
}

bool wildcard_matches(const char* pattern, const char* name)
{
    // Greedy matching with one remembered star: linear in practice, no recursion.
    const char* star = nullptr;
    // Marks where the last star's run ends for now. On a mismatch the run grows by one byte and
    // the pattern restarts after the star: "a*b" on "aXbb" lets the star take "X", then "Xb", and
    // matches the last b.
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' ||
                   (*pattern && ::tolower((unsigned char)*pattern) == ::tolower((unsigned char)*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

} // namespace tarnel::io::disk
