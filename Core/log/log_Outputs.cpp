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

std::FILE* log_open_file(const char* path, os::OwnFileOpen how, u64 keep, os::FileIdentity* identity, long* writer)
{
    return os::open_own_file(path, how, keep, identity, writer);
}

bool log_write_file(std::FILE* file, const char* text, size_t length)
{
    const bool ok = std::fwrite(text, 1, length, file) == length;
    return std::fflush(file) == 0 && ok && !std::ferror(file);
}

// The kinds of log the start prunes: names of prefix, then for a dated kind the date, then
// "-<digits>" (optional after a date, the whole rest otherwise), then ".log".
struct LogKind {
    const char* prefix;
    bool dated;
};

bool log_is_of_kind(const char* name, const void* context)
{
    const LogKind* kind = static_cast<const LogKind*>(context);
    const size_t n = std::strlen(kind->prefix);
    if (std::strncmp(name, kind->prefix, n) != 0)
        return false;
    const char* rest = name + n;
    if (kind->dated) {
        for (const char* s = "####-##-##--##-##-##'###"; *s != 0; ++s, ++rest)
            if (*s == '#' ? !(*rest >= '0' && *rest <= '9') : *rest != *s)
                return false;
    }
    if (*rest == '-') {
        const char* digits = ++rest;
        while (*rest >= '0' && *rest <= '9')
            ++rest;
        if (rest == digits)
            return false;
    } else if (!kind->dated) {
        return false;
    }
    return std::strcmp(rest, ".log") == 0;
}

constexpr FileLogOutput::FileCalls LogDefaultFileCalls{&log_open_file, &log_write_file, &os::local_time};
FileLogOutput::FileCalls g_log_file_calls = LogDefaultFileCalls;

} // namespace

FileLogOutput::FileCalls& FileLogOutput::file_calls()
{
    return g_log_file_calls;
}
const FileLogOutput::FileCalls& FileLogOutput::default_file_calls()
{
    return LogDefaultFileCalls;
}

FileLogOutput::~FileLogOutput()
{
    close();
}

bool FileLogOutput::name_place(Place* p, const char* base, bool own_id)
{
    const int n = own_id ? core::format_to(p->path, sizeof(p->path), "%s-%ld.log", base, os::process_id())
                         : core::format_to(p->path, sizeof(p->path), "%s.log", base);
    p->base_length = u32(std::strlen(base));
    p->own_id = own_id;
    if (n < 0 || size_t(n) + 1 >= sizeof(p->path)) {
        p->path[0] = 0;
        return false;
    }
    return true;
}

void FileLogOutput::open_named(FILE** f, Outage* o, Place* p, const char* base, os::OwnFileOpen how, bool own_id,
                               bool made)
{
    *o = Outage();
    p->first = how;
    p->identity = os::FileIdentity();
    if (!name_place(p, base, own_id)) {
        log_file_problem("name the log file in", _folder, ENAMETOOLONG);
        return; // no path: no file of this kind
    }
    if (made) {
        errno = 0;
        long writer = 0;
        *f = g_log_file_calls.open(p->path, how, 0, &p->identity, &writer);
        if (*f == nullptr && errno == EBUSY && how == os::OwnFileOpen::take && !own_id && writer > 0) {
            // Another game writes it (one that lost the data folder to this one): its file goes on
            // under its own process's name, and this game's is made anew in its place.
            char aside[sizeof(p->path)];
            const int n = core::format_to(aside, sizeof(aside), "%s-%ld.log", base, writer);
            if (n > 0 && size_t(n) + 1 < sizeof(aside) && os::rename_unless_taken(p->path, aside))
                *f = g_log_file_calls.open(p->path, os::OwnFileOpen::create, 0, &p->identity, nullptr);
        }
        if (*f == nullptr && !own_id && (errno == EEXIST || errno == EBUSY) && name_place(p, base, true)) {
            p->first = os::OwnFileOpen::take;
            *f = g_log_file_calls.open(p->path, os::OwnFileOpen::take, 0, &p->identity, nullptr);
        }
        if (*f == nullptr)
            log_file_problem("open the log file", p->path, errno);
    }
    if (*f == nullptr)
        begin_outage(o);
}

bool FileLogOutput::open()
{
    if (!_main_file && !_dated_file && !_main_outage.lost && !_dated_outage.lost) {
        // Both logs live in the state folder (never the working folder, which for a game started
        // from a desktop launcher is the home folder); those of an older build's place in the
        // data folder are moved there once; old ones are pruned.
        errno = 0;
        if (!os::user_folder(os::UserFolder::state, _folder, sizeof(_folder))) {
            std::fprintf(stderr, "log: there is no state folder (see above, or neither XDG_STATE_HOME nor HOME is "
                                 "set), no log file\n");
        } else {
            // A folder that cannot be made now may be later: the files are tried again as a
            // failed write is.
            const bool made = os::make_own_folder(_folder);
            if (!made)
                log_file_problem("make the log folder", _folder, errno != 0 ? errno : ENOTDIR);
            char computer[16];
            os::computer_name(computer, sizeof(computer));
            const char* name = computer;
            while (*name == '\\' || *name == '/')
                ++name;
            // A game that does not hold the data folder keeps the log of the one that does.
            char data[os::UserFolderPathSize];
            os::FolderClaim claim = os::FolderClaim::held;
            const bool has_data = os::user_data_dir(data, sizeof(data));
            const bool holds = !(has_data && os::last_folder_claim(data, &claim) && claim != os::FolderClaim::held);
            char main_prefix[32];
            core::format_to(main_prefix, sizeof(main_prefix), "Tarnel[%s]", name);
            char main_base[sizeof(_folder) + sizeof(main_prefix)];
            core::format_to(main_base, sizeof(main_base), "%s/%s", _folder, main_prefix);
            open_named(&_main_file, &_main_outage, &_main, main_base, os::OwnFileOpen::take, !holds, made);

            char base[1024];
            log_executable_base_name(base, sizeof(base));
            char old_folder[os::UserFolderPathSize + 8];
            if (made && has_data) {
                core::format_to(old_folder, sizeof(old_folder), "%s/tarnel", data);
                os::move_old_files(old_folder, _folder, "", ".log");
            }
            os::LocalTime t;
            g_log_file_calls.now(&t);
            char dated_base[sizeof(_dated.path)];
            const int n =
                core::format_to(dated_base, sizeof(dated_base), "%s/%s--%04u-%02u-%02u--%02i-%02i-%02i'%03i", _folder,
                                base, t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
            if (n < 0 || size_t(n) + 1 >= sizeof(dated_base)) {
                log_file_problem("name the dated log file in", _folder, ENAMETOOLONG);
                _dated_outage = Outage();
                _dated.path[0] = 0;
            } else {
                open_named(&_dated_file, &_dated_outage, &_dated, dated_base, os::OwnFileOpen::create, false, made);
            }
            // One rule for every kind of log the game leaves: the newest LogsKept of each stay,
            // never this run's own nor one another game writes.
            if (made) {
                char prefix[1040];
                core::format_to(prefix, sizeof(prefix), "%s--", base);
                const LogKind dated{prefix, true}, by_id{main_prefix, false};
                os::prune_files(_folder, &log_is_of_kind, &dated, os::PruneOrder::name, LogsKept,
                                _dated.path[0] != 0 ? std::strrchr(_dated.path, '/') + 1 : nullptr);
                os::prune_files(_folder, &log_is_of_kind, &by_id, os::PruneOrder::last_change, LogsKept,
                                _main.own_id && _main.path[0] != 0 ? std::strrchr(_main.path, '/') + 1 : nullptr);
            }
        }
    }
    _frame = 0;
    return _main_file != nullptr || _dated_file != nullptr;
}

bool FileLogOutput::close()
{
    // A file still lost is tried once more: the disk may have room again since the last try,
    // and the run's last lines (its results, the shutdown) are among those held.
    for (FILE** f : {&_main_file, &_dated_file}) {
        Outage* o = f == &_main_file ? &_main_outage : &_dated_outage;
        Place* p = f == &_main_file ? &_main : &_dated;
        if (*f == nullptr && o->lost)
            reopen(f, o, p);
        if (*f) {
            std::fflush(*f);
            std::fclose(*f);
            *f = nullptr;
        }
        if (o->lost && o->missed + o->held_texts > 0)
            std::fprintf(stderr, "log: %u lines never reached \"%s\"\n", o->missed + o->held_texts, p->path);
        *o = Outage();
    }
    return true;
}

void FileLogOutput::begin_outage(Outage* o)
{
    o->lost = true;
    o->tried_frame = _frame;
    o->since_try = 0;
}

void FileLogOutput::hold(Outage* o, const char* text, size_t length)
{
    // Each text is held with a NUL after it, the last ones kept: the oldest go to make room.
    const size_t need = length + 1;
    if (need > HeldBytes) {
        ++o->missed;
        return;
    }
    while (o->held_length + need > HeldBytes) {
        const u32 first = u32(std::strlen(o->held)) + 1;
        std::memmove(o->held, o->held + first, o->held_length - first);
        o->held_length -= first;
        --o->held_texts;
        ++o->missed;
    }
    std::memcpy(o->held + o->held_length, text, length);
    o->held[o->held_length + length] = 0;
    o->held_length += u32(need);
    ++o->held_texts;
}

void FileLogOutput::print(const char* text)
{
    if (enabled)
        write_all(text, std::strlen(text));
}

void FileLogOutput::write_line(const char* mark, const char* channel, const char* text)
{
    if (!enabled)
        return;
    // Formatted once for both files; a message is at most the log's 4,096 bytes.
    char line[4096 + 64];
    const int n =
        core::format_to(line, sizeof(line), "%04u[%s] %-16s> %s", _frame, mark, log_channel_text(channel), text);
    if (n > 0)
        write_all(line, std::strlen(line));
}

void FileLogOutput::write_all(const char* text, size_t length)
{
    write_to(&_main_file, &_main_outage, &_main, text, length);
    write_to(&_dated_file, &_dated_outage, &_dated, text, length);
}

void FileLogOutput::write_to(FILE** f, Outage* o, Place* p, const char* text, size_t length)
{
    if (*f == nullptr) {
        if (!o->lost)
            return; // no file of this kind (no path for it)
        const bool due = _frame - o->tried_frame >= RetryFrames || o->since_try + 1 >= RetryLines;
        if (!due || !reopen(f, o, p)) {
            hold(o, text, length);
            ++o->since_try;
            return;
        }
    }
    errno = 0;
    if (g_log_file_calls.write(*f, text, length)) {
        o->kept += length;
        return;
    }
    const int code = errno != 0 ? errno : EIO;
    if (!o->lost) {
        char reason[256];
        os::errno_text(code, reason, sizeof(reason));
        std::fprintf(stderr, "log: cannot write the log file \"%s\": %s; it is tried again every %u frames\n", p->path,
                     reason, RetryFrames);
    }
    std::fclose(*f);
    *f = nullptr;
    begin_outage(o);
    hold(o, text, length);
}

bool FileLogOutput::reopen(FILE** f, Outage* o, Place* p)
{
    o->tried_frame = _frame;
    o->since_try = 0;
    if (p->path[0] == 0 || !os::make_own_folder(_folder))
        return false;
    // The file it wrote, cut back to the last whole text (a write that failed may have left part
    // of its line), or a new one where the name is free; a file that never opened is opened as
    // at the start.
    const bool known = p->identity.device != 0 || p->identity.inode != 0;
    std::FILE* file =
        g_log_file_calls.open(p->path, known ? os::OwnFileOpen::resume : p->first, o->kept, &p->identity, nullptr);
    if (file == nullptr && !p->own_id && (errno == EEXIST || errno == EBUSY)) {
        // Another game has the name now (this one's file may have been set aside under this
        // process's id): the log goes on in the file of that name.
        char base[sizeof(p->path)];
        core::format_to(base, sizeof(base), "%.*s", int(p->base_length), p->path);
        if (name_place(p, base, true))
            file = g_log_file_calls.open(p->path, known ? os::OwnFileOpen::resume : os::OwnFileOpen::take, o->kept,
                                         &p->identity, nullptr);
    }
    if (file == nullptr)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long at = std::ftell(file);
    u64 written = 0;
    bool ok = true;
    if (o->missed > 0) {
        char line[160];
        core::format_to(line, sizeof(line), "%04u[W] %-16s> %u lines missed while the log file could not be written\n",
                        _frame, "Log", o->missed);
        ok = g_log_file_calls.write(file, line, std::strlen(line));
        written += std::strlen(line);
    }
    for (u32 i = 0; ok && i < o->held_length;) {
        const size_t n = std::strlen(o->held + i);
        ok = g_log_file_calls.write(file, o->held + i, n);
        written += n;
        i += u32(n) + 1;
    }
    if (!ok) {
        std::fclose(file);
        return false;
    }
    std::fprintf(stderr, "log: \"%s\" is written again, %u lines missed\n", p->path, o->missed);
    *f = file;
    o->kept = (at > 0 ? u64(at) : 0) + written;
    o->lost = false;
    o->missed = 0;
    o->held_texts = 0;
    o->held_length = 0;
    return true;
}

void FileLogOutput::note(const char* channel, const char* text)
{
    write_line("i", channel, text);
}
void FileLogOutput::warning(const char* channel, const char* text)
{
    write_line("W", channel, text);
}
void FileLogOutput::error(const char* channel, const char* text)
{
    write_line("E", channel, text);
}
void FileLogOutput::fatal(const char* channel, const char* text)
{
    write_line("F", channel, text);
}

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

void DebugLogOutput::note(const char* channel, const char* text)
{
    send("Note(%s) > %s", channel, text);
}
void DebugLogOutput::warning(const char* channel, const char* text)
{
    send("Warning(%s) > %s", channel, text);
}
void DebugLogOutput::error(const char* channel, const char* text)
{
    send("ERROR(%s) > %s", channel, text);
}
void DebugLogOutput::fatal(const char* channel, const char* text)
{
    send("FATAL!!!(%s) > %s", channel, text);
}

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
