// Preprocessor front end on the mcpp library.
//
// Sections: process-wide state; the file table; staging; output functions; the run.
#include "Engine/ShaderLang/sl_Preprocessor.h"
#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/mem/MessageList.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

extern "C" {
#include <mcpp_lib.h>
}

namespace tarnel::sl {

namespace {

// ---- process-wide state ----------------------------------------------------------------------

using McppPath = CharBuffer<256>;
using McppLongPath = CharBuffer<1024>;

// An entry of the file table: the bytes sit in memory and cursor walks through them, so reading a
// line needs no file system call.
struct McppFile {
    McppPath name;
    u32 handle = 0;
    u32 error = 0;
    // The file's bytes ("TmpMem"), read whole when it opens; the main input's are the run's.
    const char* data = nullptr;
    u32 size = 0;
    // Offset of the next unread byte, from 0 to size; when it equals size, reads report end of
    // file.
    u32 cursor = 0;
    // False for the main input, whose buffer run_mcpp frees itself; true for files from mcpp_open,
    // whose buffers drop_files or mcpp_close free.
    bool owns_data = false;
};

// A staged file: where the preprocessor reads it, and the name the engine knows it by.
struct McppStaged {
    McppLongPath staged;
    McppPath name;
};

// Shared by the run and the library's output callbacks, which carry no context pointer of their
// own. The source name, file system and staging root last from run to run; files, output, pending
// and staged are emptied by each run.
struct McppState {
    const char* source_name = "<input>";
    McppPath include_dir;
    Array<McppFile> files{mem::tmp_mem()};
    // Text of the current attempt. It is cleared before each attempt, so the text of earlier
    // attempts does not end up in the result.
    io::MemOutputStream output;
    core::MessageList* messages = nullptr;
    // Diagnostics of the current attempt, handed on after the last one.
    core::MessageList pending;
    io::FileSystem* file_system = nullptr;
    // The private staging folder, made on first use and removed at exit.
    McppLongPath root;
    Array<McppStaged> staged{mem::tmp_mem()};

    ~McppState()
    {
        drop_files();
        if (!root.is_empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root.c_str(), ec);
        }
    }
    // Frees the buffers the table owns and empties it. Borrowed buffers are left alone, so the
    // main input's text is still valid after this call.
    void drop_files()
    {
        for (McppFile& f : files)
            if (f.owns_data && f.data != nullptr)
                mem::tmp_mem()->free(const_cast<char*>(f.data));
        files.clear();
    }
};

McppState& mcpp_state()
{
    // Built on the first call and destroyed at program exit, which is when the destructor removes
    // the staging root.
    static McppState state;
    return state;
}

io::FileSystem* mcpp_fs()
{
    McppState& s = mcpp_state();
    return s.file_system != nullptr ? s.file_system : io::FileSystem::get(0);
}

// The result points into the files array, so look it up again after a file has been opened or
// closed.
McppFile* mcpp_find(u32 handle)
{
    for (McppFile& f : mcpp_state().files)
        if (f.handle == handle)
            return &f;
    return nullptr;
}

// Accepts both slash kinds: "lib/common.h" gives "common.h", a name without a slash comes back
// whole, and "lib/" gives an empty text.
const char* mcpp_last_component(const char* name)
{
    const char* last = name;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\')
            last = c + 1;
    return last;
}

// ---- staging ---------------------------------------------------------------------------------

// True when a relative name stays inside the folder it is joined to (no "..", no drive).
bool mcpp_stays_inside(const char* name)
{
    // A colon anywhere rejects the name, which covers drive prefixes such as "C:"; a leading slash
    // would make the name absolute.
    if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    const char* part = name;
    for (const char* c = name;; ++c) {
        // The terminating zero counts as a separator too, so a trailing ".." is checked like one
        // in the middle. "a/../b" and "a/.." are refused, while "..a" and "a..b" pass because
        // those parts are longer than two characters.
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*c == 0)
                break;
            part = c + 1;
        }
    }
    return true;
}

// Creates the staging root once and keeps its path in the state; later calls return at once. On
// failure the root stays empty, and run_mcpp then fails without calling the library.
bool mcpp_make_root()
{
    McppState& s = mcpp_state();
    if (!s.root.is_empty())
        return true;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::random_device device;
    for (u32 attempt = 0; attempt < 16; ++attempt) {
        char leaf[64];
        std::snprintf(leaf, sizeof(leaf), "tarnel-mcpp-%08x%08x", u32(device()), u32(device()));
        std::filesystem::path candidate = base / leaf;
        // create_directory answers true only when it made the folder itself, so a folder that
        // already exists is not adopted and another random name is drawn.
        if (std::filesystem::create_directory(candidate, ec) && !ec) {
            const std::string text = candidate.string();
            // Limits the root so that "/run/src/" or "/run/inc/" plus a name still fits in a
            // McppLongPath.
            if (text.size() > 512)
                break;
            s.root = text.c_str();
            return true;
        }
    }
    log::error("sl.Preprocessor", "cannot make a staging folder under \"%s\"\n", base.string().c_str());
    return false;
}

// Writes the whole file of an open handle to path, line by line through mcpp_read_line.
bool mcpp_stage_file(u32 handle, const char* path)
{
    std::error_code ec;
    // Names may hold subfolders, as in "lib/common.h", so the parent folders must exist before
    // fopen can create the file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        log::error("sl.Preprocessor", "cannot stage \"%s\"\n", path);
        return false;
    }
    // Static to keep 64 KB off the stack; the function is therefore not reentrant.
    static char line[65536];
    for (;;) {
        mcpp_read_line(line, sizeof(line), handle);
        const size_t n = std::strlen(line);
        // Empty text means end of file, since mcpp_read_line hands back a blank for an empty line.
        // An unknown handle also reads as empty and gives an empty staged file.
        if (n == 0)
            break;
        std::fwrite(line, 1, n, out);
        // A line that filled the buffer goes on in the next read.
        if (n + 1 < sizeof(line))
            std::fputc('\n', out);
    }
    // Buffered bytes may be written only at fclose, so its result decides whether the file counts
    // as staged.
    return std::fclose(out) == 0;
}

// Records the pair that mcpp_unstage uses to turn a staged path back into the engine's name.
void mcpp_add_staged(const char* staged, const char* name)
{
    McppStaged entry;
    entry.staged = staged;
    entry.name = name;
    mcpp_state().staged.push_back(entry);
}

// Copies text to out with every staged path replaced by its engine name (the longest match).
void mcpp_unstage(const char* text, u32 length, io::OutputStream* out)
{
    McppState& s = mcpp_state();
    const char* root = s.root.c_str();
    const u32 root_length = s.root.length();
    u32 at = 0;
    while (at < length) {
        // memmem takes explicit lengths, so the text needs no terminator. Without a root nothing
        // can match, and the whole text is copied unchanged.
        const char* hit =
            root_length ? static_cast<const char*>(memmem(text + at, length - at, root, root_length)) : nullptr;
        if (hit == nullptr) {
            out->write(text + at, length - at);
            return;
        }
        const u32 start = u32(hit - text);
        out->write(text + at, start - at);
        const McppStaged* best = nullptr;
        // The longest match wins because one staged path may be the beginning of another: with
        // "a.h" and "a.hpp" both staged, text naming "a.hpp" must not become the name of "a.h"
        // followed by "pp".
        for (const McppStaged& e : s.staged) {
            const u32 n = e.staged.length();
            if (n <= length - start && std::memcmp(text + start, e.staged.c_str(), n) == 0 &&
                (best == nullptr || n > best->staged.length()))
                best = &e;
        }
        if (best != nullptr) {
            out->write(best->name.c_str(), best->name.length());
            at = start + best->staged.length();
        } else {
            // A path the staging did not write: drop the folder part, keep the rest.
            at = start + root_length;
            // With the root gone, a rest of "/run/inc/lib/x.h" is cut to "lib/x.h". Any other rest
            // stays as it is, and the search goes on behind it.
            for (const char* sub : {"/run/src/", "/run/inc/"}) {
                const u32 n = u32(std::strlen(sub));
                if (n <= length - at && std::memcmp(text + at, sub, n) == 0) {
                    at += n;
                    break;
                }
            }
        }
    }
}

// The staged path of a relative name below one of the run's folders.
void mcpp_staged_path(const char* folder, const char* name, McppLongPath& out)
{
    out.format("%s/run/%s/%s", mcpp_state().root.c_str(), folder, name);
}

// ---- output functions as the library calls them ------------------------------------------------

int mcpp_lib_putc(int c, OUTDEST od)
{
    return mcpp_put_char(c, i32(od));
}
int mcpp_lib_puts(const char* s, OUTDEST od)
{
    return mcpp_put_string(s, i32(od));
}
// Formats into a fixed buffer, so one call passes on at most 2047 characters; the text then takes
// the same route as mcpp_lib_puts.
int mcpp_lib_printf(OUTDEST od, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return mcpp_put_string(text, i32(od));
}

// The include names the last attempt could not open.
void mcpp_missing_includes(Array<McppPath>& out)
{
    static const char prefix[] = "Can't open include file \"";
    const core::MessageList& pending = mcpp_state().pending;
    for (u32 i = 0; i < pending.count(); ++i) {
        // Relies on each string the library prints being one pending entry: a name is found only
        // if the entry begins with the prefix exactly as spelled here. A change in that wording
        // would stop includes from being staged.
        const char* text = pending.entry(i).text;
        if (text == nullptr || std::strncmp(text, prefix, sizeof(prefix) - 1) != 0)
            continue;
        const char* name = text + sizeof(prefix) - 1;
        // Searches from the end, so the last quote closes the name and whatever the library prints
        // after it is ignored.
        const char* end = std::strrchr(name, '"');
        if (end == nullptr || end == name || u32(end - name) > McppPath::Capacity)
            continue;
        char buffer[256];
        std::memcpy(buffer, name, size_t(end - name));
        buffer[end - name] = 0;
        out.push_back(McppPath(buffer));
    }
}

} // namespace

// ---- the file table ----------------------------------------------------------------------------

void mcpp_set_source_name(const char* name)
{
    mcpp_state().source_name = name != nullptr ? name : "<input>";
}
const char* mcpp_get_source_name()
{
    return mcpp_state().source_name;
}
void mcpp_set_file_system(io::FileSystem* file_system)
{
    mcpp_state().file_system = file_system;
}

u32 mcpp_open(const char* name)
{
    McppState& s = mcpp_state();
    if (name == nullptr)
        return 0;
    // Checked before the file system, so that a file including the source by name gets the text in
    // memory. One leading slash is tolerated: "/a.fx" matches the source name "a.fx". The main
    // input is files[0] because run_mcpp enters it first into an emptied table.
    if (std::strcmp(name, s.source_name) == 0 || (name[0] == '/' && std::strcmp(name + 1, s.source_name) == 0))
        return s.files.count() > 0 ? s.files[0].handle : 0;

    io::FileSystem* fs = mcpp_fs();
    McppPath candidate;
    if (core::StringUtil::is_absolute_path(name) || s.include_dir.is_empty()) {
        candidate = name;
    } else {
        // With include directory "shaders", "lib/common.h" is looked for as "shaders/lib/common.h"
        // and, if that does not exist, as "shaders/common.h".
        candidate.format("%s/%s", s.include_dir.c_str(), name);
        if (!fs->exists(candidate.c_str()))
            candidate.format("%s/%s", s.include_dir.c_str(), mcpp_last_component(name));
    }
    if (!fs->exists(candidate.c_str()))
        return 0;
    io::InputStream* stream = fs->open_read(candidate.c_str());
    if (stream == nullptr)
        return 0;
    const u32 size = stream->size();
    char* data = size ? static_cast<char*>(mem::tmp_mem()->alloc(size)) : nullptr;
    // An empty file succeeds with no buffer at all; for others a short read counts as failure, so
    // a partly read file is not entered in the table.
    const bool read = size == 0 || (data != nullptr && stream->read(size, data) == size);
    fs->close(stream);
    if (!read) {
        if (data != nullptr)
            mem::tmp_mem()->free(data);
        return 0;
    }
    McppFile entry;
    entry.name = candidate.c_str();
    // Normalising edits the characters in place, behind the string's back, so update_length must
    // follow before the length is used.
    core::StringUtil::normalize_path(entry.name.text(), '/', 256);
    entry.name.update_length();
    // The count is taken before the entry is added: with just the main input open, the new file
    // gets 4096 + 32 * 1 = 4128.
    entry.handle = McppMainHandle + 32 * s.files.count();
    entry.data = data;
    entry.size = size;
    entry.owns_data = true;
    // A negative result means the entry was not stored, so the buffer has no owner and must be
    // freed here.
    if (s.files.push_back(entry) < 0) {
        if (data != nullptr)
            mem::tmp_mem()->free(data);
        return 0;
    }
    return entry.handle;
}

i32 mcpp_close(u32 handle)
{
    McppState& s = mcpp_state();
    for (u32 i = 0; i < s.files.count(); ++i) {
        if (s.files[i].handle != handle)
            continue;
        if (s.files[i].owns_data && s.files[i].data != nullptr)
            mem::tmp_mem()->free(const_cast<char*>(s.files[i].data));
        s.files.erase(i);
        return 0;
    }
    return -1;
}

// Reads "a\r\n\nb" as "a", " ", "b" and then an empty text. A line end that closes the file adds
// no further line.
char* mcpp_read_line(char* buffer, u32 size, u32 handle)
{
    McppFile* f = mcpp_find(handle);
    if (f == nullptr || buffer == nullptr || size == 0)
        return buffer;
    buffer[0] = 0;
    if (f->cursor >= f->size) {
        f->error = 0;
        return buffer;
    }
    // CR LF, LF and CR each end one line; two line ends in a row leave an empty line.
    u32 n = 0;
    // Keeps one byte for the terminator. A longer line stops here with the cursor in its middle,
    // and the next call carries on from there.
    while (n + 1 < size && f->cursor < f->size) {
        const char c = f->data[f->cursor++];
        if (c == '\n')
            break;
        if (c == '\r') {
            if (f->cursor < f->size && f->data[f->cursor] == '\n')
                ++f->cursor;
            break;
        }
        buffer[n++] = c;
    }
    if (n == 0)
        buffer[n++] = ' ';
    buffer[n] = 0;
    return buffer;
}

// ---- output functions ----------------------------------------------------------------------------

i32 mcpp_put_char(i32 character, i32 destination)
{
    // Only destination 0 is kept; single characters for any other destination are dropped.
    if (destination == 0)
        mcpp_state().output.write_u8(u8(character));
    return 0;
}

i32 mcpp_put_string(const char* text, i32 destination)
{
    McppState& s = mcpp_state();
    if (text == nullptr)
        return 0;
    if (destination == 0)
        s.output.write(text, u32(std::strlen(text)));
    else if (destination == 1)
        s.pending.add_error("%s", text);
    return 0;
}

i32 mcpp_print(i32 destination, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return mcpp_put_string(text, destination);
}

// ---- the run --------------------------------------------------------------------------------------

bool run_mcpp(io::InputStream* input, const char* include_dir, const char* const* args, u32 arg_count,
              io::OutputStream* out, core::MessageList* messages)
{
    // Room for the library's own options, the staging folder, the caller's arguments and the
    // source: never more than the caller may pass.
    constexpr u32 ArgvSize = 128 + 6;
    // Allows up to 125 arguments, the same limit as MaxMcppArguments. The test below repeats it,
    // so a build where the assertion does not stop still fails the run.
    TARNEL_ASSERT_MSG(arg_count < 128 - 2, "arg_count<(sizeof(argv)/sizeof(argv[0]))-2");
    if (arg_count > MaxMcppArguments || (arg_count > 0 && args == nullptr) || input == nullptr || out == nullptr)
        return false;

    McppState& s = mcpp_state();
    // Only the part from the stream's current position to its end is preprocessed.
    const u32 size = input->size() > input->position() ? input->size() - input->position() : 0;
    // The extra byte holds the terminator and keeps the request above zero for an empty input.
    char* text = static_cast<char*>(mem::tmp_mem()->alloc(size_t(size) + 1));
    if (text == nullptr)
        return false;
    const u32 got = size ? input->read(size, text) : 0;
    text[got] = 0;

    s.include_dir = include_dir != nullptr ? include_dir : "";
    core::StringUtil::normalize_path(s.include_dir.text(), '/', 256);
    s.include_dir.update_length();

    // Must come before the main input is entered, so that it lands at index 0, where mcpp_open
    // expects it.
    s.drop_files();
    McppFile main_file;
    main_file.name = s.source_name;
    main_file.handle = McppMainHandle;
    main_file.data = text;
    main_file.size = got;
    s.files.push_back(main_file);

    s.messages = messages;
    s.output.clear();
    s.pending.clear();
    s.staged.clear();

    bool ok = false;
    McppLongPath run_dir;
    McppLongPath main_path;
    if (mcpp_make_root()) {
        run_dir.format("%s/run", s.root.c_str());
        std::error_code ec;
        // Clears what an earlier run may have left under this root, so that its includes cannot be
        // picked up by this one.
        std::filesystem::remove_all(run_dir.c_str(), ec);
        std::filesystem::create_directories(McppLongPath().format("%s/inc", run_dir.c_str()), ec);

        // The main input keeps its own name below the source folder, so that includes beside it
        // resolve as they would beside the source.
        const char* name = s.source_name;
        // Leading slashes go first, so "/shaders/a.fx" can still be staged as "src/shaders/a.fx"
        // with its folder kept.
        while (*name == '/' || *name == '\\')
            ++name;
        // A name that would leave the folder keeps just its last part: "../x/a.fx" is staged as
        // "a.fx". Messages still show the full source name through the staged table.
        McppPath staged_name(mcpp_stays_inside(name) ? name : mcpp_last_component(name));
        if (staged_name.is_empty())
            staged_name = "input";
        mcpp_staged_path("src", staged_name.c_str(), main_path);
        const bool staged = mcpp_stage_file(McppMainHandle, main_path.c_str());
        if (staged)
            mcpp_add_staged(main_path.c_str(), s.source_name);

        McppLongPath include_root;
        include_root.format("%s/inc", run_dir.c_str());
        // Names already dealt with in this run, found or not. Each is handled once, so a file that
        // cannot be supplied does not keep the loop going.
        Array<McppPath> tried(mem::tmp_mem());
        // Each attempt that misses includes stages what the engine can give and tries again.
        for (u32 attempt = 0; staged && attempt < 64; ++attempt) {
            s.output.clear();
            s.pending.clear();
            // At most 4 + 125 + 4 = 133 entries are used, which fits the 134 slots.
            const char* argv[ArgvSize];
            u32 argc = 0;
            argv[argc++] = "<mcpp>";
            argv[argc++] = "-W 2";
            argv[argc++] = "-e";
            argv[argc++] = "utf8";
            for (u32 i = 0; i < arg_count; ++i)
                argv[argc++] = args[i];
            argv[argc++] = "-I-";
            argv[argc++] = "-I";
            argv[argc++] = include_root.c_str();
            argv[argc++] = main_path.c_str();
            // Installed right before the call and reset right after it, so the library writes to
            // the state's buffers during an attempt and to its defaults otherwise.
            mcpp_set_out_func(mcpp_lib_putc, mcpp_lib_puts, mcpp_lib_printf);
            ok = mcpp_lib_main(int(argc), const_cast<char**>(argv)) == 0;
            mcpp_reset_def_out_func();
            if (ok)
                break;

            Array<McppPath> missing(mem::tmp_mem());
            mcpp_missing_includes(missing);
            bool added = false;
            for (const McppPath& wanted : missing) {
                bool seen = false;
                for (const McppPath& t : tried)
                    seen = seen || std::strcmp(t.c_str(), wanted.c_str()) == 0;
                if (seen)
                    continue;
                // Noted before the checks below, so that refused and unopenable names also count
                // as tried.
                tried.push_back(wanted);
                if (!mcpp_stays_inside(wanted.c_str()))
                    continue;
                const u32 handle = mcpp_open(wanted.c_str());
                if (handle == 0)
                    continue;
                McppFile* f = mcpp_find(handle);
                // An include of the source itself yields the main handle, whose cursor already
                // stands at the end from the first staging; without the rewind the copy would be
                // empty.
                if (f != nullptr)
                    f->cursor = 0;
                McppLongPath path;
                mcpp_staged_path("inc", wanted.c_str(), path);
                if (mcpp_stage_file(handle, path.c_str())) {
                    // Maps back to the resolved name from the file table, so messages show where
                    // the file was found, not how the include spelled it.
                    mcpp_add_staged(path.c_str(), f != nullptr ? f->name.c_str() : wanted.c_str());
                    added = true;
                }
                // The main input must stay in the table as files[0] until the run ends; other
                // files are no longer needed once their copy is on disk.
                if (handle != McppMainHandle)
                    mcpp_close(handle);
            }
            // Nothing new was staged, so another attempt would fail the same way. The output and
            // messages of this last attempt are the ones handed on.
            if (!added)
                break;
        }
    }

    if (const u8* bytes = s.output.data())
        mcpp_unstage(reinterpret_cast<const char*>(bytes), s.output.size(), out);
    if (messages != nullptr) {
        io::MemOutputStream line;
        for (u32 i = 0; i < s.pending.count(); ++i) {
            const char* t = s.pending.entry(i).text;
            if (t == nullptr)
                continue;
            line.clear();
            mcpp_unstage(t, u32(std::strlen(t)), &line);
            // The stream holds bare bytes, and the "%s" below needs a terminated text. The zero
            // also makes sure there is data when the message is empty.
            line.write_u8(0);
            messages->add_error("%s\n", reinterpret_cast<const char*>(line.data()));
        }
    }
    s.pending.clear();
    s.output.clear();
    s.messages = nullptr;
    // The main input's bytes go with the run; nothing may read them afterwards.
    s.drop_files();
    mem::tmp_mem()->free(text);
    // Empty when no staging root could be made. Only the run folder goes here; the root stays for
    // the next run.
    if (!run_dir.is_empty()) {
        std::error_code ec;
        std::filesystem::remove_all(run_dir.c_str(), ec);
    }
    return ok;
}

} // namespace tarnel::sl
