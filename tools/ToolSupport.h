// What the content tools share: the exit codes, the usage and help answers, the guarded main,
// the file reader that never throws, the log session on standard error and the names of the
// packing kinds.
//
// Contract: every tool exits 0 on success, 1 on bad input data (the reason on standard error) and
// 2 on a usage error (the usage on standard error, an unknown option named before it); "--help"
// or "-h" prints the usage on standard output and "--version" the tool's version line, each
// exiting 0. read_command_line is the one reader of the tools' command lines. Every tool runs
// its whole main, the reading of its command line included, inside guarded_main, which turns
// anything thrown below it into a message and exit 1, so no tool ends by an uncaught exception,
// and checks standard output last: a listing, a summary line or the help that could not be
// written (a full disk) is an error, exit 1 with the reason on standard error. read_whole_file
// refuses folders and anything else that is no regular file with a reason. One ToolLogSession
// lives in main for the program's run; the names are the ones the command lines take and the
// listings show.
#pragma once
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/io/io_Decompress.h"
#include "Core/app/app_BuildNumber.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarnel::tool {

enum ExitCode : int { ExitOk = 0, ExitBadData = 1, ExitUsage = 2 };

// The usage text: on standard output when it was asked for (ExitOk), else on standard error as
// the answer to a usage error (ExitUsage).
inline int usage(const char* text, bool asked)
{
    std::fputs(text, asked ? stdout : stderr);
    return asked ? ExitOk : ExitUsage;
}

// What a tool is called and how: its name, its usage text, the options it takes besides
// --help, -h and --version (a null-ended list of words such as "--lz4"; null for none) and the
// place among the plain words where a lone "-" stands for standard output (-1: nowhere).
struct ToolCommand {
    const char* name;
    const char* usage;
    const char* const* options = nullptr;
    int standard_output = -1;
};

// A command line as the tool reads it: the plain words in order and the tool's own options as
// given.
struct CommandWords {
    std::vector<const char*> words;
    std::vector<const char*> options;
};

// Reads the arguments after the program name: "--help" or "-h" prints the usage on standard
// output and "--version" the version line, either ending the tool with ExitOk; "--" ends the
// options, the words after it taken as they stand; any other word starting with '-' is one of
// the tool's options or an unknown option, named on standard error before the usage (ExitUsage).
// A lone "-" is a plain word where the usage takes it for standard output; anywhere else (after
// "--" too) it is refused the same way, since it names no file ("./-" is the file of that name).
// -1 when the tool goes on with *out.
inline int read_command_line(int argc, char** argv, const ToolCommand& tool, CommandWords* out)
{
    bool options_end = false;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const char* arg = argv[i];
        if (options_end || arg[0] != '-' || arg[1] == 0) {
            out->words.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_end = true;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return usage(tool.usage, true);
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s (Tarnel tools) of Hollow Skyline build#%d\n", tool.name, int(app::build_number()));
            return ExitOk;
        }
        bool known = false;
        for (const char* const* o = tool.options; o != nullptr && *o != nullptr && !known; ++o)
            known = std::strcmp(*o, arg) == 0;
        if (!known) {
            std::fprintf(stderr, "%s: unknown option \"%s\"\n", tool.name, arg);
            return usage(tool.usage, false);
        }
        out->options.push_back(arg);
    }
    for (size_t i = 0; i < out->words.size(); ++i) {
        if (std::strcmp(out->words[i], "-") == 0 && int(i) != tool.standard_output) {
            std::fprintf(
                stderr, "%s: \"-\" stands for no file and no standard stream here; \"./-\" names a file of that name\n",
                tool.name);
            return usage(tool.usage, false);
        }
    }
    return -1;
}

// Ends the run's standard output: flushes and closes it, each checked, together with the error
// mark of every earlier write. A write that failed anywhere in the run (a full disk, a closed
// pipe) is reported as "<tool>: cannot write standard output: <reason>" and turns a success into
// ExitBadData; a failure the tool reported already keeps its own code. A standard output that was
// closed before the start and never written to is no failure.
inline int finish_standard_output(const char* tool, int code)
{
    errno = 0;
    const bool pending = std::ferror(stdout) == 0 && std::fflush(stdout) != 0;
    int error = pending ? errno : 0;
    bool failed = pending || std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && !(errno == EBADF && !failed)) {
        failed = true;
        if (error == 0)
            error = errno;
    }
    if (!failed)
        return code;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool,
                 error != 0 ? std::strerror(error) : "a write failed");
    return code == ExitOk ? int(ExitBadData) : code;
}

// Runs the tool's body; whatever it throws ends as "<tool>: <reason>" and exit 1. Either way
// standard output is finished last (finish_standard_output), so that no failed write of it ends
// as a success.
template <class Body>
int guarded_main(const char* tool, Body body)
{
    int code = ExitBadData;
    try {
        code = body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: failed\n", tool);
    }
    return finish_standard_output(tool, code);
}

// True when path names a regular file; false with the reason ("is a folder, not a file", the
// system's message) in *why.
inline bool is_regular_file(const std::string& path, std::string* why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = "is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "is not a regular file";
        return false;
    }
    return true;
}

// The whole regular file at path into out (a std::string or std::vector of bytes); false with
// the reason ("is a folder", the system's message) in *why.
template <class Bytes>
bool read_whole_file(const std::string& path, Bytes* out, std::string* why)
{
    if (!is_regular_file(path, why))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *why = std::strerror(errno);
        return false;
    }
    out->clear();
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        out->insert(out->end(), chunk, chunk + got);
    const bool ok = std::ferror(f) == 0;
    if (!ok)
        *why = std::strerror(errno);
    std::fclose(f);
    return ok;
}

// A reader's message with its position prefix "file(line:column): " or "file(line): " in the
// form other tools and editors take, "file:line:column: " or "file:line: "; any other text as
// it stands.
inline std::string gnu_position(const char* message)
{
    const std::string m = message != nullptr ? message : "";
    for (size_t open = m.find('('); open != std::string::npos; open = m.find('(', open + 1)) {
        size_t at = open + 1, digits = 0;
        for (int part = 0; part < 2; ++part) {
            const size_t from = at;
            while (at < m.size() && m[at] >= '0' && m[at] <= '9')
                ++at;
            digits += at - from;
            if (at == from || part == 1 || at >= m.size() || m[at] != ':')
                break;
            ++at;
        }
        if (digits == 0 || m.compare(at, 2, "):") != 0)
            continue;
        return m.substr(0, open) + ":" + m.substr(open + 1, at - open - 1) + ":" + m.substr(at + 2);
    }
    return m;
}

// The engine's warnings and errors on standard error: standard output carries a tool's results
// (listings, converted documents), which no error line may mix into.
class ToolErrorOutput final : public log::Output {
public:
    static u32 class_id_of()
    {
        static const u32 id = core::hash_string("ToolErrorOutput");
        return id;
    }
    static log::Output* create() { return new (std::nothrow) ToolErrorOutput; }

    bool open() override { return true; }
    bool close() override { return true; }
    void print(const char*) override {}
    void note(const char*, const char*) override {}
    void warning(const char* channel, const char* text) override { put("warning", channel, text); }
    void error(const char* channel, const char* text) override { put("error", channel, text); }
    void fatal(const char* channel, const char* text) override { put("fatal error", channel, text); }

private:
    void put(const char* level, const char* channel, const char* text) const
    {
        if (enabled)
            std::fprintf(stderr, "%s (%s): %s", level, channel != nullptr ? channel : "", text != nullptr ? text : "");
    }
};

// Opens the log on standard error with warnings and errors shown; closes it when it ends.
struct ToolLogSession {
    ToolLogSession()
    {
        log::register_builtin_outputs();
        log::OutputFactory::register_class(ToolErrorOutput::class_id_of(), ToolErrorOutput::create);
        log::add_output(ToolErrorOutput::class_id_of());
        log::enable_output(ToolErrorOutput::class_id_of(), true);
        log::set_verbosity(3); // warnings and errors
        log::session_open();
    }
    ~ToolLogSession() { log::session_close(); }
    ToolLogSession(const ToolLogSession&) = delete;
    ToolLogSession& operator=(const ToolLogSession&) = delete;
};

// "stored", "lzf", "lz4", or "?" for another kind.
inline const char* compression_name(u32 kind)
{
    switch (kind) {
    case io::CompressionStored: return "stored";
    case io::CompressionLzf: return "lzf";
    case io::CompressionLz4: return "lz4";
    default: return "?";
    }
}

// The packing a command line names ("store", "lzf" or "lz4"); false for any other word.
inline bool compression_from_word(const char* word, u32* kind)
{
    if (std::strcmp(word, "store") == 0)
        *kind = io::CompressionStored;
    else if (std::strcmp(word, "lzf") == 0)
        *kind = io::CompressionLzf;
    else if (std::strcmp(word, "lz4") == 0)
        *kind = io::CompressionLz4;
    else
        return false;
    return true;
}

} // namespace tarnel::tool
