// The log: one channel for every report of the program.
//
// Contract: levelled messages (note_verbose, note, warning, error, fatal) pass only while the
// session is open and the verbosity gate allows them; log::print has no gate. Each message is
// formatted once into one shared buffer under the log lock and handed to every enabled output.
// Message texts carry their own trailing line feed. log::fatal always ends the process with exit
// code 13, also when its line is gated away (it then goes to standard error); the message box it
// shows goes through core::show_message_box and is suppressed in smoke tests and headless runs.
// Any thread may write; session, output and frame calls belong to the main thread.
#pragma once
#include "Core/base/Types.h"

// Every engine name lives under tarnel:: so that log:: never meets the C library's log().
namespace tarnel::log {

class Output {
public:
    Output() = default;
    virtual ~Output() = default;
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual void set_frame(u32 frame) { (void)frame; }
    virtual void on_shutdown() {}
    virtual void print(const char* text) = 0;
    virtual void note(const char* channel, const char* text) = 0;
    virtual void warning(const char* channel, const char* text) = 0;
    virtual void error(const char* channel, const char* text) = 0;
    virtual void fatal(const char* channel, const char* text) = 0;
    // The path of the main log file it has open now; empty when it writes none.
    virtual const char* file_path() const { return ""; }

    bool is_enabled() const { return enabled; }

    u32 class_id = 0;
    bool enabled = false;
};

using OutputCreator = Output* (*)();

struct OutputFactory {
    // Adds or replaces the creator of a class id (the hash of the class name).
    static void register_class(u32 class_id, OutputCreator creator);
    // New output of that class, or null for an unknown class or a failed creation.
    static Output* find(u32 class_id);
};

void print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void print_local(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note_verbose(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void note(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void warning(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void error(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void fatal(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// While one made with on lives on a thread, that thread's warnings and errors are never held back
// as repeats: what a console line causes is its answer, written every time.
class EveryLineScope {
public:
    explicit EveryLineScope(bool on = true);
    ~EveryLineScope();
    EveryLineScope(const EveryLineScope&) = delete;
    EveryLineScope& operator=(const EveryLineScope&) = delete;

private:
    bool _on;
};

void session_open();
void session_close();
bool is_session_open();

u32 verbosity();
void set_verbosity(u32 v);
void set_trace_on_error(bool on);
void set_trace_on_warning(bool on);
void set_frame(u32 frame);
void notify_shutdown();

// Creates an output of the class and adds it, disabled and unopened; at most 8 outputs.
void add_output(u32 class_id);
u32 output_count();
// Opens (when enabling) and enables or disables every added output of the class.
void enable_output(u32 class_id, bool enable);
void register_builtin_outputs();
// Copies the path of the main log file this process writes (the first enabled output with a file
// open, see Output::file_path) into out; false, out empty, when it writes none (or out is too small).
bool main_log_path(char* out, u32 size);

// Class ids of the built-in outputs: hashes of "FileLogOutput", "DebugLogOutput", "StdLogOutput".
u32 file_output_id();
u32 debug_output_id();
u32 std_output_id();

} // namespace tarnel::log

namespace tarnel::core {
// Prints a range eight bytes a line as hexadecimal pairs and characters.
void hex_dump(const void* data, u32 size);
// The system's text for the calling thread's last error (errno), trailing line ends removed.
const char* last_error_text();
} // namespace tarnel::core
