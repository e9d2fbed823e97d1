// A test's own temporary folder: a fresh name under the system's temporary folder (mkdtemp), so
// that two runs of a test on one machine never share a file, removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tarnel::test {

class TempDir {
public:
    // The folder's name starts with prefix; path is empty when none could be made.
    explicit TempDir(const std::string& prefix = "tarnel-io")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        const char* made = ::mkdtemp(buf.data());
        path = made ? made : "";
    }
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
