// The log: entry points, session, output registry, hex dump.
//
// Sections: state; output registry; entry points; session; outputs and frame; helpers.
#include "Core/log/Log.h"
#include "Core/log/Assert.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Crash.h"
#include "Core/log/MessageBox.h"
#include "Core/base/Name.h"
#include "Core/base/OsServices.h"
#include "Core/log/log_Outputs.h"
#include "Core/base/Allocator.h"
#include "Core/base/Mutex.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace tarnel::log {

// ---------------------------------------------------------------------------------- state
namespace {

constexpr u32 LogMaxOutputs = 8;
constexpr u32 LogMessageBufferSize = 4096;
constexpr int LogFatalExitCode = 13;

Output* g_log_outputs[LogMaxOutputs] = {};
u32 g_log_output_count = 0;
mt::Mutex* g_log_lock = nullptr;
bool g_log_session_open = false;
u32 g_log_verbosity = 4;
bool g_log_trace_on_error = false;
bool g_log_trace_on_warning = false;
char g_log_message_buffer[LogMessageBufferSize];
std::atomic<bool> g_log_fatal_in_progress{false};

struct LogFactoryEntry {
    u32 class_id;
    OutputCreator creator;
};

// Sorted by class id; plain data, so it is usable from static initialisers in any order.
LogFactoryEntry* g_log_factory = nullptr;
u32 g_log_factory_count = 0;
u32 g_log_factory_capacity = 0;
bool g_log_builtins_pending = true;

enum class LogLevelKind { note, warning, error, fatal };

// Warnings and errors that repeat: one slot per line lately written, keyed by its place (the
// format, one per call site), level, channel and text. The first is written, and so are the
// identical ones of the same frame up to LogRepeatSameFrame; from the next frame on they are
// counted, and the count is written as the line with "(repeated N times)" at most every
// LogRepeatFrames frames, when its slot is taken for another line, and when the session closes.
// A line that comes again LogRepeatFrames after it was last written, or after a pause of
// LogRepeatPause frames once its count was written, is written as new. Notes are never held back: tools and tests wait on them.
constexpr u32 LogRepeatSlots = 32;
constexpr u32 LogRepeatFrames = 64;
constexpr u32 LogRepeatSameFrame = 64;
// A line not seen for this many frames has paused. Lines written under an EveryLineScope are
// never held back.
constexpr u32 LogRepeatPause = 16;
constexpr u32 LogRepeatTextSize = 200;

struct LogRepeat {
    const char* place = nullptr;
    const char* channel = nullptr;
    LogLevelKind level = LogLevelKind::note;
    u64 hash = 0;
    u32 length = 0;
    u32 written_frame = 0;
    u32 written_in_frame = 0;
    u32 seen_frame = 0;
    u32 held = 0;
    u32 used = 0;
    char text[LogRepeatTextSize] = {};
};

LogRepeat g_log_repeats[LogRepeatSlots];
thread_local u32 g_log_every_line = 0;
u32 g_log_repeat_clock = 0;
u32 g_log_frame = 0;
// Whether a main loop counts frames in this session (set_frame called): only then are repeats
// held back, since a program without frames (a tool, a test) has every line in one "frame".
bool g_log_frames_counted = false;

void lock_log()
{
    if (g_log_lock)
        g_log_lock->lock();
}

void unlock_log()
{
    if (g_log_lock)
        g_log_lock->unlock();
}

// A message text of LogMessageBufferSize bytes, cut to fit; empty when the format fails.
void log_format_text(char* text, const char* fmt, va_list args)
{
    if (core::vformat_to(text, LogMessageBufferSize, fmt, args) < 0)
        text[0] = 0;
}

// Formats into the shared buffer and hands it to the enabled outputs; the caller holds the lock.

// Hands the shared buffer to the enabled outputs at a level; the caller holds the lock.
void log_deliver_text_locked(LogLevelKind level, const char* channel)
{
    for (u32 i = 0; i < g_log_output_count; ++i) {
        Output* o = g_log_outputs[i];
        if (!o->is_enabled())
            continue;
        switch (level) {
        case LogLevelKind::note: o->note(channel, g_log_message_buffer); break;
        case LogLevelKind::warning: o->warning(channel, g_log_message_buffer); break;
        case LogLevelKind::error: o->error(channel, g_log_message_buffer); break;
        case LogLevelKind::fatal: o->fatal(channel, g_log_message_buffer); break;
        }
    }
}

bool log_same_channel(const char* a, const char* b)
{
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Writes the count of a slot's held-back lines as its line with "(repeated N times)"; the caller
// holds the lock. The shared buffer is overwritten.
void log_write_repeats_locked(LogRepeat& r)
{
    if (r.held == 0)
        return;
    core::format_to(g_log_message_buffer, LogMessageBufferSize, "%s (repeated %u times)\n", r.text, r.held);
    r.held = 0;
    log_deliver_text_locked(r.level, r.channel);
}

// Whether the line in the shared buffer is written (true) or held back and counted; the caller
// holds the lock.
bool log_repeat_passes_locked(LogLevelKind level, const char* channel, const char* fmt)
{
    const char* text = g_log_message_buffer;
    u64 hash = 1469598103934665603ull;
    u32 length = 0;
    for (; text[length] != 0; ++length)
        hash = (hash ^ u8(text[length])) * 1099511628211ull;
    LogRepeat* slot = nullptr;
    LogRepeat* oldest = &g_log_repeats[0];
    for (LogRepeat& r : g_log_repeats) {
        if (r.place == fmt && r.level == level && r.hash == hash && r.length == length &&
            log_same_channel(r.channel, channel)) {
            slot = &r;
            break;
        }
        if (r.used < oldest->used)
            oldest = &r;
    }
    const u32 frame = g_log_frame;
    if (slot != nullptr) {
        slot->used = ++g_log_repeat_clock;
        slot->seen_frame = frame;
        if (slot->held == 0 && frame - slot->written_frame >= LogRepeatFrames) {
            slot->written_frame = frame;
            slot->written_in_frame = 1;
            return true;
        }
        if (frame == slot->written_frame && slot->written_in_frame < LogRepeatSameFrame) {
            ++slot->written_in_frame;
            return true;
        }
        ++slot->held;
        return false;
    }
    // The slot least lately used goes to this line; what it held back is said first (the line
    // is formatted anew after that, since the count takes the shared buffer).
    if (oldest->held != 0) {
        char kept[LogMessageBufferSize];
        std::memcpy(kept, g_log_message_buffer, length + 1);
        log_write_repeats_locked(*oldest);
        std::memcpy(g_log_message_buffer, kept, length + 1);
    }
    LogRepeat& r = *oldest;
    r.place = fmt;
    r.channel = channel;
    r.level = level;
    r.hash = hash;
    r.length = length;
    r.written_frame = frame;
    r.written_in_frame = 1;
    r.seen_frame = frame;
    r.held = 0;
    r.used = ++g_log_repeat_clock;
    // The text as the count's line repeats it: its first line, cut to the slot.
    u32 n = 0;
    for (; n + 1 < LogRepeatTextSize && text[n] != 0 && text[n] != '\n'; ++n)
        r.text[n] = text[n];
    r.text[n] = 0;
    return true;
}

// Writes every count held back (force) or those whose interval has passed; takes the lock.
void log_write_due_repeats(bool force)
{
    lock_log();
    for (LogRepeat& r : g_log_repeats) {
        if (r.held == 0 || (!force && g_log_frame - r.written_frame < LogRepeatFrames))
            continue;
        log_write_repeats_locked(r);
        // A line still coming is counted on; one that paused is written as new when it comes.
        r.written_frame = g_log_frame;
        r.written_in_frame = g_log_frame - r.seen_frame < LogRepeatPause ? LogRepeatSameFrame : 0;
    }
    unlock_log();
}

void log_levelled(LogLevelKind level, u32 gate, bool trace, const char* channel, const char* fmt, va_list args)
{
    if (!g_log_session_open || g_log_verbosity <= gate)
        return;
    lock_log();
    log_format_text(g_log_message_buffer, fmt, args);
    const bool limited = (level == LogLevelKind::warning || level == LogLevelKind::error) && g_log_every_line == 0 &&
                         g_log_frames_counted;
    if (!limited || log_repeat_passes_locked(level, channel, fmt)) {
        log_deliver_text_locked(level, channel);
        if (trace)
            crash::print_call_stack(16, 0);
    }
    unlock_log();
}

// The index of the first factory entry whose class id is not below class_id.
u32 log_factory_lower_bound(u32 class_id)
{
    u32 lo = 0, hi = g_log_factory_count;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (g_log_factory[mid].class_id < class_id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Output* log_create_file_output()
{
    return new (std::nothrow) FileLogOutput;
}
Output* log_create_debug_output()
{
    return new (std::nothrow) DebugLogOutput;
}
Output* log_create_std_output()
{
    return new (std::nothrow) StdLogOutput;
}

} // namespace

// ------------------------------------------------------------------------ output registry
void OutputFactory::register_class(u32 class_id, OutputCreator creator)
{
    const u32 lo = log_factory_lower_bound(class_id);
    if (lo < g_log_factory_count && g_log_factory[lo].class_id == class_id) {
        g_log_factory[lo].creator = creator;
        return;
    }
    if (g_log_factory_count == g_log_factory_capacity) {
        const u32 capacity = g_log_factory_capacity ? g_log_factory_capacity * 2 : 8;
        void* grown = mem::tmp_mem()->realloc(g_log_factory, sizeof(LogFactoryEntry) * capacity);
        if (!grown) {
            error("Log", "no memory to register log output class 0x%08x, ignoring\n", class_id);
            return;
        }
        g_log_factory = static_cast<LogFactoryEntry*>(grown);
        g_log_factory_capacity = capacity;
    }
    for (u32 i = g_log_factory_count; i > lo; --i)
        g_log_factory[i] = g_log_factory[i - 1];
    g_log_factory[lo] = LogFactoryEntry{class_id, creator};
    ++g_log_factory_count;
}

Output* OutputFactory::find(u32 class_id)
{
    const u32 lo = log_factory_lower_bound(class_id);
    if (lo == g_log_factory_count || g_log_factory[lo].class_id != class_id || !g_log_factory[lo].creator)
        return nullptr;
    Output* o = g_log_factory[lo].creator();
    if (o)
        o->class_id = class_id;
    return o;
}

u32 file_output_id()
{
    static const u32 id = core::hash_string("FileLogOutput");
    return id;
}

u32 debug_output_id()
{
    static const u32 id = core::hash_string("DebugLogOutput");
    return id;
}

u32 std_output_id()
{
    static const u32 id = core::hash_string("StdLogOutput");
    return id;
}

void register_builtin_outputs()
{
    if (!g_log_builtins_pending)
        return;
    g_log_builtins_pending = false;
    OutputFactory::register_class(file_output_id(), log_create_file_output);
    OutputFactory::register_class(debug_output_id(), log_create_debug_output);
    OutputFactory::register_class(std_output_id(), log_create_std_output);
}

// ---------------------------------------------------------------------------- entry points
void print(const char* fmt, ...)
{
    lock_log();
    va_list args;
    va_start(args, fmt);
    log_format_text(g_log_message_buffer, fmt, args);
    va_end(args);
    for (u32 i = 0; i < g_log_output_count; ++i)
        if (g_log_outputs[i]->is_enabled())
            g_log_outputs[i]->print(g_log_message_buffer);
    unlock_log();
}

void print_local(const char* fmt, ...)
{
    char text[LogMessageBufferSize];
    va_list args;
    va_start(args, fmt);
    log_format_text(text, fmt, args);
    va_end(args);
    print("%s", text);
}

void note_verbose(const char* channel, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    log_levelled(LogLevelKind::note, 4, false, channel, fmt, args);
    va_end(args);
}

void note(const char* channel, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    log_levelled(LogLevelKind::note, 3, false, channel, fmt, args);
    va_end(args);
}

void warning(const char* channel, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    log_levelled(LogLevelKind::warning, 2, g_log_trace_on_warning, channel, fmt, args);
    va_end(args);
}

void error(const char* channel, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    log_levelled(LogLevelKind::error, 1, g_log_trace_on_error, channel, fmt, args);
    va_end(args);
}

void fatal(const char* channel, const char* fmt, ...)
{
    // A fatal error raised while one is being reported (by an output, the stack walker or the
    // box) ends the process at once.
    if (g_log_fatal_in_progress.exchange(true))
        os::exit_now(LogFatalExitCode);

    va_list args;
    va_start(args, fmt);
    if (!g_log_session_open || g_log_verbosity == 0) {
        // Nobody would see the line: standard error gets it, so the exit is never silent.
        char text[LogMessageBufferSize];
        log_format_text(text, fmt, args);
        va_end(args);
        std::fprintf(stderr, "FATAL!!!(%s) > %s", channel ? channel : "", text);
        os::exit_now(LogFatalExitCode);
    }

    static char box_text[LogMessageBufferSize];
    static char message[LogMessageBufferSize];
    lock_log();
    log_format_text(g_log_message_buffer, fmt, args);
    log_deliver_text_locked(LogLevelKind::fatal, channel);
    va_end(args);
    // The stack print below reuses the shared buffer: keep the message for the box first.
    std::memcpy(message, g_log_message_buffer, sizeof(message));
    crash::print_call_stack(64, 0);
    char stack[2048];
    crash::walk_stack(stack, sizeof(stack), 0);
    core::format_to(box_text, sizeof(box_text),
                    "FATAL error occured :\n%s\nProgram will be terminated, see log for more details.\ncall stack:\n%s",
                    message, stack);
    unlock_log();

    core::show_message_box("FATAL ERROR", box_text, core::BoxKind::error_ok);
    os::exit_now(LogFatalExitCode);
}

EveryLineScope::EveryLineScope(bool on) : _on(on)
{
    if (_on)
        ++g_log_every_line;
}

EveryLineScope::~EveryLineScope()
{
    if (_on)
        --g_log_every_line;
}

// -------------------------------------------------------------------------------- session
void session_open()
{
    if (g_log_session_open)
        return;
    for (u32 i = 0; i < g_log_output_count; ++i)
        g_log_outputs[i]->open();
    g_log_session_open = true;
    os::LocalTime t;
    os::local_time(&t);
    note("Log", "[%s] session open at %02i:%02i:%02i'%03i on %04u-%02u-%02u\n", "dev", t.hour, t.minute, t.second,
         t.millisecond, t.year, t.month, t.day);
    g_log_lock = new (std::nothrow) mt::Mutex;
    print("Tarnel alive and kicking!\n");
}

void session_close()
{
    // What repeats held back is said before the outputs go.
    if (g_log_session_open)
        log_write_due_repeats(true);
    for (LogRepeat& r : g_log_repeats)
        r = LogRepeat();
    g_log_repeat_clock = 0;
    g_log_frame = 0;
    g_log_frames_counted = false;
    os::LocalTime t;
    os::local_time(&t);
    note("Log", "closed at %02i:%02i:%02i'%03i\n", t.hour, t.minute, t.second, t.millisecond);
    // Outputs added without a session are released as well, never leaked.
    for (u32 i = 0; i < g_log_output_count; ++i) {
        if (g_log_session_open)
            g_log_outputs[i]->close();
        delete g_log_outputs[i];
        g_log_outputs[i] = nullptr;
    }
    delete g_log_lock;
    g_log_lock = nullptr;
    g_log_output_count = 0;
    g_log_session_open = false;
}

bool is_session_open()
{
    return g_log_session_open;
}

u32 verbosity()
{
    return g_log_verbosity;
}

void set_verbosity(u32 v)
{
    g_log_verbosity = v > 5 ? 5 : v;
}

void set_trace_on_error(bool on)
{
    g_log_trace_on_error = on;
}

void set_trace_on_warning(bool on)
{
    g_log_trace_on_warning = on;
}

// ---------------------------------------------------------------------- outputs and frame
void set_frame(u32 frame)
{
    for (u32 i = 0; i < g_log_output_count; ++i)
        g_log_outputs[i]->set_frame(frame);
    g_log_frame = frame;
    g_log_frames_counted = true;
    if (g_log_session_open)
        log_write_due_repeats(false);
}

void notify_shutdown()
{
    for (u32 i = 0; i < g_log_output_count; ++i)
        g_log_outputs[i]->on_shutdown();
}

void add_output(u32 class_id)
{
    if (g_log_builtins_pending)
        register_builtin_outputs();
    Output* o = OutputFactory::find(class_id);
    if (!o)
        return;
    if (g_log_output_count >= LogMaxOutputs) {
        delete o;
        return;
    }
    g_log_outputs[g_log_output_count++] = o;
}

u32 output_count()
{
    return g_log_output_count;
}

void enable_output(u32 class_id, bool enable)
{
    for (u32 i = 0; i < g_log_output_count; ++i) {
        Output* o = g_log_outputs[i];
        if (o->class_id != class_id)
            continue;
        if (enable)
            o->open();
        o->enabled = enable;
    }
}

bool main_log_path(char* out, u32 size)
{
    if (size == 0)
        return false;
    out[0] = 0;
    bool copied = false;
    lock_log();
    for (u32 i = 0; i < g_log_output_count; ++i) {
        const char* path = g_log_outputs[i]->is_enabled() ? g_log_outputs[i]->file_path() : "";
        const size_t n = std::strlen(path);
        if (n == 0)
            continue;
        copied = n < size;
        if (copied)
            std::memcpy(out, path, n + 1);
        break;
    }
    unlock_log();
    return copied;
}

} // namespace tarnel::log

// -------------------------------------------------------------------------------- helpers
namespace tarnel::core {

void hex_dump(const void* data, u32 size)
{
    static const char digits[] = "0123456789ABCDEF";
    const u8* bytes = static_cast<const u8*>(data);
    for (u32 at = 0; bytes && at < size; at += 8) {
        char line[64];
        for (char& c : line)
            c = ' ';
        const u32 n = size - at < 8 ? size - at : 8;
        for (u32 i = 0; i < n; ++i) {
            const u8 b = bytes[at + i];
            const u32 col = i < 4 ? 3 * i : 3 * i + 2;
            line[col] = digits[b >> 4];
            line[col + 1] = digits[b & 0xF];
            line[29 + i] = (b < 33 || b > 174) ? '.' : char(b);
        }
        line[27] = '|';
        line[29 + n] = 0;
        log::print("%s\n", line);
    }
    log::print("\n");
}

const char* last_error_text()
{
    const int code = os::last_errno();
    thread_local char text[1024];
    os::errno_text(code, text, sizeof(text));
    return text;
}

} // namespace tarnel::core
