// Shared by the file-layer tests: a recorded log session, a temporary folder, file helpers.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarnel::test {

// Opens a log session into a recorder for the test's lifetime; assertions are collected too.
class IoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingOutput::install();
        log::session_open();
        RecordingOutput::lines().clear();
    }
    void TearDown() override { log::session_close(); }

    static std::vector<LogLine>& lines() { return RecordingOutput::lines(); }
    static void forget() { RecordingOutput::lines().clear(); }
    // The texts of the lines of a level ('W', 'E', 'i').
    static std::vector<std::string> texts(char level)
    {
        std::vector<std::string> out;
        for (const LogLine& l : RecordingOutput::of_level(level))
            out.push_back(l.text);
        return out;
    }
    static bool logged(char level, const std::string& part)
    {
        for (const LogLine& l : RecordingOutput::of_level(level))
            if (l.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    AssertRecorder asserts;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-io-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        const char* made = ::mkdtemp(buf.data());
        path = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& rel) const { return path + "/" + rel; }

    std::string path;
};

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace tarnel::test
