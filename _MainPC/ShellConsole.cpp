// The console: its log output writes to the terminal and the lines typed on standard input are
// its input line.
#include "_MainPC/Shell.h"

#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/shell/g_Console.h"
#include "Platform/sdl/window_Sdl.h"

#include <cstdio>

namespace tarnel::app {

namespace {

// The id under which the output is registered, added and enabled; shutdown_shell gets it through
// console_output_id to switch the output off.
constexpr u32 kConsoleOutputId = core::hash_string("ConsoleLogOutput");
constexpr u32 kStartupOutputId = core::hash_string("StartupLogOutput");

class ConsoleLogOutput final : public log::Output {
public:
    bool open() override { return true; }
    bool close() override { return true; }
    // The text goes in as an argument of "%s", so a percent sign in it is printed as it stands.
    void print(const char* text) override { write("%s", text); }
    void note(const char* channel, const char* text) override { line('i', channel, text); }
    void warning(const char* channel, const char* text) override { line('W', channel, text); }
    void error(const char* channel, const char* text) override { line('E', channel, text); }
    void fatal(const char* channel, const char* text) override { line('F', channel, text); }

private:
    static void write(const char* fmt, const char* text)
    {
        std::fprintf(stdout, fmt, text != nullptr ? text : "");
        // Without the flush, lines would wait in the buffer when standard output is a pipe or a
        // file.
        std::fflush(stdout);
    }
    static void line(char level, const char* channel, const char* text)
    {
        // The channel is padded to 16 characters but not cut, so "main" gets 12 blanks before the
        // '>'. No newline is added: the text brings its own.
        std::fprintf(stdout, "[%c] %-16s> %s", level, channel != nullptr ? channel : "", text != nullptr ? text : "");
        std::fflush(stdout);
    }
};

log::Output* console_create_output()
{
    return new ConsoleLogOutput();
}

// Until the console's output takes over (and for good when there is none), warnings and errors
// also go to standard error: a start that fails, or a configuration value refused, is said on
// the terminal and not only in the log file.
class StartupLogOutput final : public log::Output {
public:
    bool open() override { return true; }
    bool close() override { return true; }
    // Plain prints and notes are dropped, which leaves the terminal to warnings and worse.
    void print(const char*) override {}
    void note(const char*, const char*) override {}
    void warning(const char* channel, const char* text) override { line('W', channel, text); }
    void error(const char* channel, const char* text) override { line('E', channel, text); }
    void fatal(const char* channel, const char* text) override { line('F', channel, text); }

private:
    static void line(char level, const char* channel, const char* text)
    {
        std::fprintf(stderr, "[%c] %-16s> %s", level, channel != nullptr ? channel : "", text != nullptr ? text : "");
        std::fflush(stderr);
    }
};

log::Output* startup_create_output()
{
    return new StartupLogOutput();
}

// True from attach to detach; it makes a repeated call of either harmless.
bool g_startup_output_on = false;

} // namespace

u32 console_output_id()
{
    return kConsoleOutputId;
}

void attach_startup_output()
{
    if (g_startup_output_on)
        return;
    // The order matters: the id is registered before add_output names it, and added before it is
    // enabled.
    log::OutputFactory::register_class(kStartupOutputId, startup_create_output);
    log::add_output(kStartupOutputId);
    log::enable_output(kStartupOutputId, true);
    g_startup_output_on = true;
}

// The output is disabled, not removed.
void detach_startup_output()
{
    if (g_startup_output_on)
        log::enable_output(kStartupOutputId, false);
    g_startup_output_on = false;
}

void create_console_window()
{
    ShellState& st = shell();
    if (st.console_output_added)
        return;
    log::OutputFactory::register_class(kConsoleOutputId, console_create_output);
    log::add_output(kConsoleOutputId);
    // Added but silent: enabling it is a separate step. The flag set next also opens
    // console_poll_input and makes shutdown_shell disable this output.
    log::enable_output(kConsoleOutputId, false);
    st.console_output_added = true;
}

void show_console(bool show)
{
    ShellState& st = shell();
    // The hint appears only on the change from hidden to shown, while every call that hides gives
    // the focus back to the game window.
    if (show && !st.console_shown)
        log::print_local("console: type commands, or script text after '!'\n");
    st.console_shown = show;
    if (!show)
        window::set_focus(st.window);
}

void console_handle_line(const char* line)
{
    if (line == nullptr)
        return;
    // Leading blanks go first, so "  !foo()" still counts as script and runs "foo()".
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line == 0)
        return;
    if (*line == '!')
        console().run_script(line + 1);
    else
        console().run_command(line);
}

void console_poll_input()
{
    if (!shell().console_output_added)
        return;
    char line[4096];
    // Handles every line that is waiting, in order, until read_input_line answers false.
    while (window::read_input_line(line, sizeof(line)))
        console_handle_line(line);
}

} // namespace tarnel::app
