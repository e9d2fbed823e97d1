// What the shell's tests share: running the game's smoke test, driving the game through its
// console, and reading back the files it wrote.
#pragma once
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The frame number the game's log line holding position at starts with ("0027[W] ..."); -1 for
// a line without one.
inline long log_line_frame(const std::string& log, size_t at)
{
    const size_t start = at == 0 ? 0 : log.rfind('\n', at - 1);
    const char* line = log.c_str() + (start == std::string::npos || at == 0 ? 0 : start + 1);
    char* end = nullptr;
    const long frame = std::strtol(line, &end, 10);
    return end != line && *end == '[' ? frame : -1;
}

// For a child process about to run the game: its data, cache and state folders inside dir, never
// the real home's (a test's game must not write the player's save, program cache or logs, nor
// read them).
inline void use_folders_in(const std::filesystem::path& dir)
{
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
}

// The folder a game run in dir keeps its log in: the state folder use_folders_in names, or the
// default one under a home of dir's own ("home", as the window cases give it).
inline std::filesystem::path game_log_folder(const std::filesystem::path& dir)
{
    const std::filesystem::path state = dir / "state" / "hollow-skyline";
    std::error_code ec;
    return std::filesystem::is_directory(state, ec) || !std::filesystem::is_directory(dir / "home", ec)
               ? state
               : dir / "home" / ".local" / "state" / "hollow-skyline";
}

// The game's log files ("Tarnel[<computer>].log" in its state folder) of a run in dir, one after
// the other; empty while there is none.
inline std::string game_logs(const std::filesystem::path& dir)
{
    std::string log;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(game_log_folder(dir), ec))
        if (entry.path().filename().string().rfind("Tarnel[", 0) == 0)
            log += read_text(entry.path());
    return log;
}

// The "state hash at step <n>: <hash> (<fields>)" lines of a game's log: the text after the colon,
// by step.
inline std::map<long, std::string> state_hashes(const std::string& log)
{
    static const std::string key = "state hash at step ";
    std::map<long, std::string> out;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        char* end = nullptr;
        const long step = std::strtol(log.c_str() + at + key.size(), &end, 10);
        if (end == nullptr || end[0] != ':' || end[1] != ' ')
            continue;
        const size_t from = size_t(end + 2 - log.c_str());
        out[step] = log.substr(from, log.find('\n', from) - from);
    }
    return out;
}

// The first field in which two state lines' parts differ ("player", "score", "entities",
// "draws"), by their " (player .., score .., entities .. at .., draws ..)" list.
inline std::string state_field_apart(const std::string& a, const std::string& b)
{
    auto field = [](const std::string& line, const std::string& name) {
        const size_t at = line.find(name + " ");
        return at == std::string::npos ? std::string() : line.substr(at, line.find_first_of(",)", at) - at);
    };
    for (const char* name : {"player", "score", "entities", "draws"})
        if (field(a, name) != field(b, name))
            return name;
    return "hash";
}

// Two runs of the same steps and inputs, by their logs: "" when each logged state hashes and they
// agree at every step both logged; else the first step at which they part and the first field.
inline std::string first_state_difference(const std::string& log_a, const std::string& log_b)
{
    const std::map<long, std::string> a = state_hashes(log_a), b = state_hashes(log_b);
    if (a.empty() || b.empty())
        return "a run logged no state hash";
    for (const auto& [step, line] : a) {
        const auto other = b.find(step);
        if (other != b.end() && other->second != line)
            return "the runs' states part at step " + std::to_string(step) + " in " +
                   state_field_apart(line, other->second) + " (" + line + " and " + other->second + ")";
    }
    return "";
}

// The line a run of fixed frames logs when its frame takes a change of the key given by its
// Windows virtual key: a test that waits for it knows that its next change comes in a later frame.
inline std::string key_taken_line(unsigned virtual_key, bool down)
{
    return "the frame takes key " + std::to_string(virtual_key) + (down ? " down\n" : " up\n");
}

// The line a run of fixed frames logs before each of the first frames after a key change (1 to
// 8): that many frames have run since the change was taken.
inline std::string frames_after_key_line(int frames)
{
    return std::to_string(frames) + " frames after the last key change\n";
}

// Runs exe --smoketest offscreen with dir as its working folder and the environment settings env
// ("NAME=value ..."), standard output and error to dir/out.txt; the exit code, -1 when it did not
// exit. args are further arguments: the engine's test scene unless told otherwise.
inline int run_smoketest_in(const std::filesystem::path& dir, const std::string& exe, const std::string& env,
                            const std::string& args = "--test_scene")
{
    // The game's data folder (save data, local store) lies in dir, never in the real home. A run
    // that hangs is stopped after five minutes and fails with its log, not with the test's timeout.
    const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" +
                                dir.string() + "/data' XDG_CACHE_HOME='" + dir.string() + "/cache' XDG_STATE_HOME='" +
                                dir.string() + "/state' " + env + " timeout -k 10 300 '" + exe + "' --smoketest " +
                                args + " > out.txt 2>&1 < /dev/null";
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

#ifdef TARNEL_GAME_EXE
// The game on a private folder with its standard input on a pipe (the console), its output in
// out.txt; ends it (killed when it did not end by itself) when it goes.
// The game's folder again under a temporary one: every entry linked to the built one, the
// executable hard-linked (the game reads what lies beside the path it was started by) and the
// application configuration as edit makes it of the built one's (configured: edit answered true
// and the folder was made).
class GameFolderCopy {
public:
    explicit GameFolderCopy(const std::function<bool(std::string& config)>& edit)
    {
        namespace fs = std::filesystem;
        dir = tarnel::test::make_temp_folder("game-copy");
        const fs::path built = fs::path(TARNEL_GAME_EXE).parent_path();
        for (const fs::directory_entry& e : fs::directory_iterator(built)) {
            const fs::path name = e.path().filename();
            if (name == "Vesk-app.tc" || name == fs::path(TARNEL_GAME_EXE).filename())
                continue;
            std::error_code ec;
            fs::create_symlink(e.path(), dir / name, ec);
        }
        std::error_code ec;
        fs::create_hard_link(TARNEL_GAME_EXE, exe(), ec);
        if (ec)
            fs::copy_file(TARNEL_GAME_EXE, exe(), ec);
        std::string config = read_text(built / "Vesk-app.tc");
        const bool edited = edit(config);
        std::ofstream(dir / "Vesk-app.tc") << config;
        configured = edited && !ec;
    }
    ~GameFolderCopy() { std::filesystem::remove_all(dir); }
    GameFolderCopy(const GameFolderCopy&) = delete;
    GameFolderCopy& operator=(const GameFolderCopy&) = delete;
    std::string exe() const { return (dir / std::filesystem::path(TARNEL_GAME_EXE).filename()).string(); }

    std::filesystem::path dir;
    bool configured = false;
};

class ConsoleGame {
public:
    // dev_config: the text of a developer configuration "Vesk-dev.tc" in the folder (empty: none);
    // prepare: what is made in the folder before the game starts (its data folder is dir/data);
    // exe: the game's executable (another folder's link to it reads that folder's configuration);
    // data_home: the data folder's variable when it is not dir/data (another game's folder);
    // logs_of: another game's folder whose state folder this one shares (its log is read there).
    explicit ConsoleGame(const std::vector<std::string>& args, const std::string& dev_config = "",
                         const std::function<void(const std::filesystem::path&)>& prepare = nullptr,
                         const std::string& exe = TARNEL_GAME_EXE, const std::filesystem::path& data_home = {},
                         const std::filesystem::path& logs_of = {})
    {
        dir = tarnel::test::make_temp_folder("console-game");
        if (!dev_config.empty())
            std::ofstream(dir / "Vesk-dev.tc") << dev_config;
        if (prepare)
            prepare(dir);
        int in[2];
        if (pipe(in) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(in[1]);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            use_folders_in(dir);
            if (!data_home.empty())
                setenv("XDG_DATA_HOME", data_home.c_str(), 1);
            if (!logs_of.empty())
                setenv("XDG_STATE_HOME", (logs_of / "state").c_str(), 1);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in[0], 0);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        input = in[1];
        log_dir = logs_of.empty() ? dir : logs_of;
    }
    ~ConsoleGame()
    {
        if (input >= 0)
            close(input);
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
    std::string log() const { return game_logs(log_dir); }
    std::string output() const { return read_text(dir / "out.txt"); }
    // Waits until the log holds the text at or after from; its position, npos on time-out.
    size_t wait_for(const std::string& text, size_t from = 0, int seconds = 120) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        do {
            const size_t at = log().find(text, from);
            if (at != std::string::npos)
                return at;
            // The game plays on while the case looks: a look every 20 ms, not every 100, keeps the
            // frames it draws past the line few.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return std::string::npos;
    }
    bool send(const std::string& line) const { return write(input, line.data(), line.size()) == ssize_t(line.size()); }
    // The exit code once the game has ended by itself within the time, -1 otherwise.
    int wait_exit(int seconds)
    {
        int status = 0;
        for (int i = 0; i < seconds * 200; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    std::filesystem::path dir;
    std::filesystem::path log_dir; // the folder whose state folder holds the log
    pid_t pid = -1;
    int input = -1;
    bool ended = false;
};

#endif

} // namespace tarnel::test
