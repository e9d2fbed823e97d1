// The built-in log outputs.
#include "Core/log/log_Outputs.h"
#include "Core/log/Assert.h"
#include "Core/base/OsServices.h"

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

} // namespace

FileLogOutput::~FileLogOutput()
{
    close();
}

bool FileLogOutput::open()
{
    if (!_main_file) {
        char computer[16];
        os::computer_name(computer, sizeof(computer));
        const char* name = computer;
        while (*name == '\\' || *name == '/')
            ++name;
        char main_path[80];
        core::format_to(main_path, sizeof(main_path), "Tarnel[%s].log", name);
        _main_file = std::fopen(main_path, "w+");

        char folder[1024];
        if (!_dated_file && os::user_data_dir(folder, sizeof(folder) - 8)) {
            std::strcat(folder, "/tarnel");
            if (os::make_directories(folder) != os::DirResult::failed) {
                char base[1024];
                log_executable_base_name(base, sizeof(base));
                os::LocalTime t;
                os::local_time(&t);
                char dated_path[1024];
                core::format_to(dated_path, sizeof(dated_path), "%s/%s--%04u-%02u-%02u--%02i-%02i-%02i'%03i.log",
                                folder, base, t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
                _dated_file = std::fopen(dated_path, "w+");
            }
        }
    }
    _frame = 0;
    return _main_file != nullptr;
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
    for (FILE* f : {_main_file, _dated_file}) {
        if (f) {
            std::fputs(text, f);
            std::fflush(f);
        }
    }
}

void FileLogOutput::write_line(const char* mark, const char* channel, const char* text)
{
    if (!enabled)
        return;
    for (FILE* f : {_main_file, _dated_file}) {
        if (f) {
            std::fprintf(f, "%04u[%s] %-16s> %s", _frame, mark, log_channel_text(channel), text);
            std::fflush(f);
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
