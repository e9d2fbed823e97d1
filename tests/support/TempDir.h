// A test's own temporary folder: a fresh name under the system's temporary folder (mkdtemp, in
// TMPDIR; the test entry points it into the program's own folder), so that two runs of a test on
// one machine never share a file, removed with everything in it.
#pragma once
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
