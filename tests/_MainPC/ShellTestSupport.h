// What the shell's tests share: reading back the files the program wrote.
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// The error lines of a log (with the warnings when asked) but those naming one of the tolerated
// texts, and the duplicate of the texture "null" that both the game's package (its particles')
// and the pipeline's carry.
inline std::string log_problems(const std::string& log, bool warnings, std::initializer_list<const char*> tolerated)
{
    std::istringstream lines(log);
    std::string line, found;
    while (std::getline(lines, line)) {
        const bool flagged = line.size() > 6 && line[4] == '[' && (line[5] == 'E' || (warnings && line[5] == 'W')) && line[6] == ']';
        if (!flagged)
            continue;
        if (line.find("duplicate resource detected") != std::string::npos) {
            std::string next;
            std::getline(lines, next);
            if (next.find("existing : \"null\" (package \"Game\")") != std::string::npos)
                continue;
            line += "\n" + next;
        }
        bool known = false;
        for (const char* t : tolerated)
            known = known || line.find(t) != std::string::npos;
        if (!known)
            found += line + "\n";
    }
    return found;
}

} // namespace tarnel::test
