// The built-in log outputs.
#include "Core/log/log_Outputs.h"
#include "Core/log/Assert.h"
#include "Core/base/OsServices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tarnel::log {

namespace {

const char* log_channel_text(const char* channel)
{
    return channel ? channel : "";
}

// The executable's file name without folder and extension. Only a '.' inside the file name
// counts as the start of the extension.
void log_executable_base_name(char* out, u32 size)
{
    char path[1024];
    os::executable_path(path, sizeof(path));
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    size_t len = std::strlen(base);
    const char* dot = std::strrchr(base, '.');
    if (dot && dot != base)
        len = size_t(dot - base);
    if (len > size - 1)
        len = size - 1;
    std::memcpy(out, base, len);
    out[len] = 0;
}

// A log file that cannot be opened or written is said on standard error: the log cannot say it.
void log_file_problem(const char* what, const char* path, int code)
{
    char reason[256];
    os::errno_text(code, reason, sizeof(reason));
    std::fprintf(stderr, "log: cannot %s \"%s\": %s; the log goes on without it\n", what, path, reason);
}

} // namespace

FileLogOutput::~FileLogOutput()
{
    close();
}

bool FileLogOutput::open()
{
    if (!_main_file && !_dated_file) {
        // Both logs live in the state folder (never the working folder, which for a game started
        // from a desktop launcher is the home folder); those of an older build's place in the
        // data folder are moved there once; the last DatedLogsKept dated ones are kept.
        char folder[1024];
        const bool named = os::user_folder(os::UserFolder::state, folder, sizeof(folder));
        errno = 0;
        if (!named) {
            std::fprintf(stderr, "log: there is no state folder (neither XDG_STATE_HOME nor HOME is set), "
                                 "no log file\n");
        } else if (!os::make_own_folder(folder)) {
            log_file_problem("make the log folder", folder, errno != 0 ? errno : ENOTDIR);
        } else {
            char computer[16];
            os::computer_name(computer, sizeof(computer));
            const char* name = computer;
            while (*name == '\\' || *name == '/')
                ++name;
            core::format_to(_main_path, sizeof(_main_path), "%s/Tarnel[%s].log", folder, name);
            errno = 0;
            _main_file = os::open_private_file(_main_path);
            if (_main_file == nullptr)
                log_file_problem("open the log file", _main_path, errno);

            char base[1024];
            log_executable_base_name(base, sizeof(base));
            char old_folder[1024];
            if (os::user_data_dir(old_folder, sizeof(old_folder) - 8)) {
                std::strcat(old_folder, "/tarnel");
                os::move_old_files(old_folder, folder, "", ".log");
            }
            os::LocalTime t;
            os::local_time(&t);
            const int n = core::format_to(_dated_path, sizeof(_dated_path),
                                          "%s/%s--%04u-%02u-%02u--%02i-%02i-%02i'%03i.log", folder, base, t.year,
                                          t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
            errno = 0;
            if (n < 0 || size_t(n) + 1 >= sizeof(_dated_path))
                log_file_problem("name the dated log file in", folder, ENAMETOOLONG);
            else if ((_dated_file = os::open_private_file(_dated_path)) == nullptr)
                log_file_problem("open the log file", _dated_path, errno);
            // Only names of the dated shape are pruned, by their date, and never this run's.
            char prefix[1040];
            core::format_to(prefix, sizeof(prefix), "%s--", base);
            const char* own = _dated_file != nullptr ? std::strrchr(_dated_path, '/') + 1 : nullptr;
            os::prune_files(folder, prefix, "####-##-##--##-##-##'###.log", DatedLogsKept, own);
        }
    }
    _frame = 0;
    return _main_file != nullptr || _dated_file != nullptr;
}

bool FileLogOutput::close()
{
    for (FILE** f : {&_main_file, &_dated_file}) {
        if (*f) {
            std::fflush(*f);
            std::fclose(*f);
            *f = nullptr;
        }
    }
    return true;
}

void FileLogOutput::print(const char* text)
{
    if (!enabled)
        return;
    for (FILE** f : {&_main_file, &_dated_file}) {
        if (*f) {
            errno = 0;
            const bool ok = std::fputs(text, *f) >= 0;
            check_written(f, std::fflush(*f) == 0 && ok);
        }
    }
}

void FileLogOutput::check_written(FILE** f, bool ok)
{
    if (ok && !std::ferror(*f))
        return;
    const int code = errno != 0 ? errno : EIO;
    log_file_problem("write the log file", *f == _main_file ? _main_path : _dated_path, code);
    std::fclose(*f);
    *f = nullptr;
}

void FileLogOutput::write_line(const char* mark, const char* channel, const char* text)
{
    if (!enabled)
        return;
    for (FILE** f : {&_main_file, &_dated_file}) {
        if (*f) {
            errno = 0;
            const bool ok = std::fprintf(*f, "%04u[%s] %-16s> %s", _frame, mark, log_channel_text(channel), text) >= 0;
            check_written(f, std::fflush(*f) == 0 && ok);
        }
    }
}

void FileLogOutput::note(const char* channel, const char* text) { write_line("i", channel, text); }
void FileLogOutput::warning(const char* channel, const char* text) { write_line("W", channel, text); }
void FileLogOutput::error(const char* channel, const char* text) { write_line("E", channel, text); }
void FileLogOutput::fatal(const char* channel, const char* text) { write_line("F", channel, text); }

bool DebugLogOutput::open()
{
    // The first open marks the view as cleared; a terminal has no view to clear.
    _cleared = true;
    return true;
}

void DebugLogOutput::print(const char* text)
{
    if (enabled)
        os::debugger_output(text);
}

void DebugLogOutput::send(const char* form, const char* channel, const char* text)
{
    if (!enabled || !os::debugger_attached())
        return;
    char line[4096];
    core::format_to(line, sizeof(line), form, log_channel_text(channel), text);
    os::debugger_output(line);
}

void DebugLogOutput::note(const char* channel, const char* text) { send("Note(%s) > %s", channel, text); }
void DebugLogOutput::warning(const char* channel, const char* text) { send("Warning(%s) > %s", channel, text); }
void DebugLogOutput::error(const char* channel, const char* text) { send("ERROR(%s) > %s", channel, text); }
void DebugLogOutput::fatal(const char* channel, const char* text) { send("FATAL!!!(%s) > %s", channel, text); }

void StdLogOutput::error(const char* channel, const char* text)
{
    if (!enabled)
        return;
    char line[1024];
    core::format_to(line, sizeof(line), "ERROR(%s) > %s", log_channel_text(channel), text);
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void StdLogOutput::fatal(const char* channel, const char* text)
{
    if (!enabled)
        return;
    char line[1024];
    core::format_to(line, sizeof(line), "FATAL!!!(%s) > %s", log_channel_text(channel), text);
    std::fputs(line, stdout);
    std::fflush(stdout);
}

} // namespace tarnel::log
