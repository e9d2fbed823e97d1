// What the shell's tests share: running the game's smoke test and reading back the files it wrote.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace tarnel::test {

// The whole file at path as bytes; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path)
{
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// A save of the player's settings alone for runs that check rules, not pictures: the smallest
// window the settings take (320 x 200), without shadows, ambient occlusion or blur. The game
// makes its fresh profile beside them. The software rasteriser's cost is the pixels it shades,
// some 11 times fewer than at the offscreen display's 1024 x 720.
inline void write_small_window_save(const std::filesystem::path& data_dir)
{
    std::filesystem::create_directories(data_dir / "hollow-skyline");
    std::ofstream(data_dir / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        need_language_select:b = false\n        video\n        {\n            fullscreen:b = false\n"
           "            window_width:n = 320\n            window_height:n = 200\n            shadows_quality:n = 0\n"
           "            ssao_quality:n = 0\n            sblur_quality:n = 0\n        }\n    }\n}\n";
}

// The game's log files in its working folder ("Tarnel[<computer>].log"), one after the other; empty
// while there is none.
inline std::string game_logs(const std::filesystem::path& dir)
{
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("Tarnel[", 0) == 0)
            log += read_text(entry.path());
    return log;
}

// Runs exe --smoketest offscreen with dir as its working folder and the environment settings env
// ("NAME=value ..."), standard output and error to dir/out.txt; the exit code, -1 when it did not
// exit. args are further arguments: the engine's test scene unless told otherwise.
inline int run_smoketest_in(const std::filesystem::path& dir, const std::string& exe, const std::string& env,
                            const std::string& args = "--test_scene")
{
    // The game's data folder (save data, local store) lies in dir, never in the real home. A run
    // that hangs is stopped after five minutes and fails with its log, not with the test's timeout.
    const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" + dir.string() +
                                "/data' " + env + " timeout -k 10 300 '" + exe +
                                "' --smoketest " + args + " > out.txt 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
        // A slow-update warning ("... duration : 4.1ms") measures how loaded the machine is, not
        // what the game did: it is no problem of the run.
        const bool timing = line.find(" duration : ") != std::string::npos && line.size() > 2 &&
                            line.compare(line.size() - 2, 2, "ms") == 0;
        continuing = line[5] == 'E' || (warnings && line[5] == 'W' && !timing);
        if (continuing)
            found += line + "\n";
    }
    return found;
}

} // namespace tarnel::test
