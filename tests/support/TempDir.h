// A test's own temporary folder: a fresh name under the system's temporary folder (mkdtemp, in
// TMPDIR; the test entry points it into the program's own folder), so that two runs of a test on
// one machine never share a file, removed with everything in it.
#pragma once
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tarnel::test {

// A fresh folder whose name starts with prefix, in under (by default the temporary folder), for a
// caller that removes it itself; empty when none could be made.
inline std::filesystem::path make_temp_folder(const std::string& prefix, const std::string& under = "")
{
    const std::filesystem::path in =
        under.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(under);
    std::string pattern = (in / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const char* made = ::mkdtemp(buf.data());
    return made ? made : "";
}

// The first temporary folder (TMPDIR, then /tmp, /var/tmp, /dev/shm) that every user may pass
// through down to it, for a case that looks at a folder as another user; empty when there is none
// (a temporary folder of the caller's own, mode 0700, and the shared ones closed too).
inline std::string temp_folder_others_reach()
{
    const auto others_pass = [](const std::filesystem::path& path) {
        for (std::filesystem::path p = path; !p.empty();
             p = p == p.root_path() ? std::filesystem::path() : p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
                return false;
        }
        return true;
    };
    for (const std::filesystem::path& dir : {std::filesystem::temp_directory_path(), std::filesystem::path("/tmp"),
                                             std::filesystem::path("/var/tmp"), std::filesystem::path("/dev/shm")})
        if (others_pass(dir))
            return dir.string();
    return "";
}

class TempDir {
public:
    // The folder's name starts with prefix; it lies in under, by default the temporary folder.
    // path is empty when none could be made.
    explicit TempDir(const std::string& prefix = "tarnel-io", const std::string& under = "")
        : path(make_temp_folder(prefix, under).string())
    {}
    ~TempDir()
    {
        if (path.empty())
            return;
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& rel) const { return path + "/" + rel; }

    std::string path;
};

} // namespace tarnel::test
