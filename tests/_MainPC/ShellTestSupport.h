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

// The error lines of a log, with the warnings when asked; each line that continues a message
// (one without the frame-and-level prefix) follows its first line.
inline std::string log_problems(const std::string& log, bool warnings)
{
    std::istringstream lines(log);
    std::string line, found;
    bool continuing = false;
    while (std::getline(lines, line)) {
        const bool prefixed = line.size() > 6 && line[4] == '[' && line[6] == ']';
        if (!prefixed) {
            if (continuing)
                found += line + "\n";
            continue;
        }
        continuing = line[5] == 'E' || (warnings && line[5] == 'W');
        if (continuing)
            found += line + "\n";
    }
    return found;
}

} // namespace tarnel::test
