// What the shell's tests share: reading back the files the program wrote.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnel::test {

// The whole file at path as bytes; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path)
{
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

} // namespace tarnel::test
