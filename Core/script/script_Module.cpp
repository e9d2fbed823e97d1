// Module files: load_module reads and runs one file of mount slot 3; ensure_module_loaded
// remembers what it loads, for the automatic reload and the debugger's listings.
#include "Core/log/Log.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_Lua.h"

#include <cstring>

namespace tarnel {

namespace {

constexpr const char* ModChannel = "ScriptEnv";
constexpr u32 ModuleSlot = 3;
constexpr u32 LastWrite = 2;

// The file name part of a path (after the last '/' or '\').
const char* mod_file_name(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// The copy the debugger lists: every CR and LF becomes NUL; a line starts behind each CR LF.
void mod_keep_source(ScriptModuleRecord* record, const char* text, u32 length)
{
    // One byte more than length, because the terminator is copied too. If this fails, the record
    // gets neither source nor line starts.
    char* copy = static_cast<char*>(mem::tmp_mem()->alloc(length + 1));
    if (copy == nullptr)
        return;
    std::memcpy(copy, text, length + 1);
    record->source = copy;
    record->line_starts.push_back(copy);
    for (u32 i = 0; i < length; ++i) {
        // For "a\r\nb" this clears bytes 1 and 2 and adds copy + 3 as the second start. A CR LF at
        // the very end adds a start that points at the terminator, an empty last line.
        if (copy[i] == '\r' && copy[i + 1] == '\n' && i + 2 <= length) {
            copy[i] = copy[i + 1] = 0;
            record->line_starts.push_back(copy + i + 2);
            ++i;
        } else if (copy[i] == '\r' || copy[i] == '\n') {
            copy[i] = 0;
        }
    }
}

int mod_lua_load_module(lua_State* L)
{
    ScriptStack stack(L);
    TARNEL_SCRIPT_ASSERT(stack.size() >= 1, ScriptEnvFile);
    char path[256];
    // With false the module leaves no record, so reload_modules does not watch it.
    ScriptEnv::instance().load_module(stack.pop_string(path, sizeof(path)), false);
    return 0;
}

int mod_lua_ensure_module_loaded(lua_State* L)
{
    ScriptStack stack(L);
    TARNEL_SCRIPT_ASSERT(stack.size() >= 1, ScriptEnvFile);
    char path[256];
    ScriptEnv::instance().ensure_module_loaded(stack.pop_string(path, sizeof(path)));
    return 0;
}

} // namespace

void script_register_module_functions()
{
    ScriptEnv& env = ScriptEnv::instance();
    env.register_global_function("ScriptEnv__load_module", &mod_lua_load_module);
    env.register_global_function("ScriptEnv__ensure_module_loaded", &mod_lua_ensure_module_loaded);
}

// Returns the milliseconds taken to open, read and run the text, or 0 when nothing was run. With
// remember, the record is added after the run. A file that can't be opened or is too large leaves
// no record, so ensure_module_loaded tries it again on the next call.
float ScriptEnv::load_module(const char* path, bool remember)
{
    if (refuse("ScriptEnv::load_module"))
        return 0.0f;
    if (path == nullptr)
        path = "";
    static core::Stopwatch watch;
    watch.start();
    io::FileSystem* fs = io::FileSystem::get(ModuleSlot);
    io::InputStream* in = path[0] != 0 ? fs->open_read(path) : nullptr;
    if (in == nullptr) {
        log::error(ModChannel, "can't open \"%s\", aborting script execution\n", path);
        return 0.0f;
    }
    const u32 size = in->size();
    if (size > MaxModuleSize) {
        log::error(ModChannel, "module \"%s\" is too large (>%iKb)\n", path, i32(MaxModuleSize / 1024));
        fs->close(in);
        return 0.0f;
    }
    char* text = static_cast<char*>(mem::tmp_mem()->alloc(size + 1));
    const u32 got = text != nullptr ? in->read(size, text) : 0;
    // Closed before text is checked, so a failed allocation releases the stream too.
    fs->close(in);
    if (text == nullptr)
        return 0.0f;
    // The text ends at the bytes actually read, not at size.
    text[got] = 0;
    exec_expression(text, mod_file_name(path), 0);
    watch.stop();

    if (remember) {
        ScriptModuleRecord record;
        record.line_starts = Array<char*>(mem::tmp_mem());
        char lower[128];
        core::StringUtil::to_lower(lower, path, 124);
        record.path = lower;
        record.file = path;
        record.name = mod_file_name(path);
        record.file_time = fs->file_time(path, LastWrite).value();
        if (_debug_enabled)
            mod_keep_source(&record, text, got);
        // If the record was not stored, nothing else holds the source copy, so it is freed here.
        // Otherwise it lives until clear_modules.
        if (_modules.push_back(record) < 0 && record.source != nullptr)
            mem::tmp_mem()->free(record.source);
    }
    mem::tmp_mem()->free(text);
    return float(watch.elapsed_ms());
}

void ScriptEnv::ensure_module_loaded(const char* path)
{
    // A recorded module is not run again even if its file has changed; reload_modules does that.
    for (const ScriptModuleRecord& record : _modules)
        if (core::StringUtil::path_equal(record.path.c_str(), path))
            return;
    load_module(path, true);
}

void ScriptEnv::reload_modules()
{
    io::FileSystem* fs = io::FileSystem::get(ModuleSlot);
    for (u32 i = 0; i < _modules.count(); ++i) {
        ScriptModuleRecord& record = _modules[i];
        // Read before the run, so a write that lands during it shows a later time and loads the
        // file again on the next pass.
        const u64 now = fs->file_time(record.file.c_str(), LastWrite).value();
        if (record.file_time < now) {
            // The record already exists; true would add a second one for the same file.
            load_module(record.file.c_str(), false);
            log::note(ModChannel, "re-loaded \"%s\"\n", record.path.c_str());
        }
        // Stored even when older: with 100 recorded, a file put back to 90 is not run, but a later
        // write at 95 is.
        record.file_time = now;
    }
    rebind_functions();
}

i32 ScriptEnv::find_module(const char* source) const
{
    if (source == nullptr)
        return -1;
    char lower[256];
    core::StringUtil::to_lower(lower, source, sizeof(lower));
    // The first record in load order whose path contains the text wins, so "Door.lua" finds
    // "scripts/door.lua".
    for (u32 i = 0; i < _modules.count(); ++i)
        if (std::strstr(_modules[i].path.c_str(), lower) != nullptr)
            return i32(i);
    return -1;
}

void ScriptEnv::clear_modules()
{
    // The line starts point into these blocks, so none may be used afterwards.
    for (ScriptModuleRecord& record : _modules)
        if (record.source != nullptr)
            mem::tmp_mem()->free(record.source);
    _modules.clear();
}

} // namespace tarnel
