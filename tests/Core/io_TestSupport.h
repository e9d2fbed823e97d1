// Shared by the file-layer tests: a recorded log session, a temporary folder, file helpers.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/LogRecorder.h"
#include "support/TempDir.h"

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
        RecordingOutput::clear();
    }
    void TearDown() override { log::session_close(); }

    static std::vector<LogLine>& lines() { return RecordingOutput::lines(); }
    static void forget() { RecordingOutput::clear(); }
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
