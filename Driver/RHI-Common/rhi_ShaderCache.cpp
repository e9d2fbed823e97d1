/*
 * Keeps shader binaries in one process-wide hash table and falls back to files in a per-platform
 * cache folder. Storing copies a binary into the table; finding copies it out to the caller's
 * array, reading "<name>.bin" only when the table has no match and leaving the table as it was.
 * Building writes the source and its binary to the folder but not to the table, so a stored binary
 * keeps hiding a newer file. Names are checked before they become paths.
 */
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"

#include "Core/base/HashTab.h"
#include "Core/log/Log.h"
#include "Core/mem/MessageList.h"
#include "Core/base/ShortName.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_VidMem.h"

#include <cstdio>
#include <cstring>

namespace tarnel::rhi {
namespace {

// Owns data and long_name but has no destructor: whoever drops or overwrites an entry must free
// both first. data is null when size is 0.
struct RhiCacheEntry {
    core::NameHolder<256> name;
    u32 kind;
    u32 size;
    u8* data;
    char* long_name; // the full name when it is longer than the kept text ("StrMem")
    u64 stored_at;   // store count when the binary came, to tell the later of two kinds
    char origin[96]; // package and record the binary came from ("" when not told)
};

// The table lives for the process; at exit it hands its binaries back with its buckets.
struct RhiCacheTable {
    HashTab<RhiCacheEntry> table{64, mem::tmp_mem()};
    ~RhiCacheTable()
    {
        // Runs before the member table is destroyed, so the buckets can still be read. Each block
        // must go back to the allocator it came from: binaries to vid_mem, long names to
        // string_mem.
        for (auto& bucket : table) {
            if (bucket.value.data != nullptr)
                vid_mem()->free(bucket.value.data);
            if (bucket.value.long_name != nullptr)
                mem::string_mem()->free(bucket.value.long_name);
        }
    }
};

HashTab<RhiCacheEntry>& rhi_cache_table()
{
    static RhiCacheTable holder;
    return holder.table;
}

// While this is null, build stores the source text itself as the binary.
ShaderCompileFunc rhi_cache_compiler = nullptr;

// Key 0 marks an empty bucket; the one name in four billion that hashes to 0 shares key 1 and
// is told apart by its text like any other collision.
// A vertex program's key is its name hash; other kinds mix the kind in, so that a vertex and a
// fragment program of one name are two entries.
u32 rhi_cache_key(u32 kind, u32 hash)
{
    // The factor is odd, so different kinds always give different values to mix in, and one name
    // hash cannot yield the same mixed value for two kinds. A kind one above programVertex flips
    // the hash by 0x9E3779B1; a hash of just that value would give 0 and becomes 1.
    const u32 key = hash ^ ((kind - programVertex) * 0x9E3779B1u);
    return key != 0 ? key : 1u;
}

// Raised before use, so the first store is number 1 and a larger number is the later store.
u64 rhi_cache_stores = 0;

bool rhi_cache_same_name(const RhiCacheEntry& e, const char* name)
{
    return std::strcmp(e.long_name != nullptr ? e.long_name : e.name.c_str(), name) == 0;
}

// A matching key proves nothing by itself, so kind and full name are compared too and a collision
// counts as a miss. The binary behind the result is freed by the next successful store of the same
// program.
const RhiCacheEntry* rhi_cache_lookup(u32 kind, const char* name, u32 hash)
{
    const RhiCacheEntry* e = rhi_cache_table().find_value(rhi_cache_key(kind, hash));
    return e != nullptr && e->kind == kind && rhi_cache_same_name(*e, name) ? e : nullptr;
}

const char* rhi_cache_entry_name(const RhiCacheEntry& e)
{
    return e.long_name != nullptr ? e.long_name : e.name.c_str();
}

ShaderCache::Path& rhi_cache_root()
{
    static ShaderCache::Path root = [] {
        ShaderCache::Path p("_shader_cache");
        // Works on the text in place, behind the back of the path's length, which is why
        // update_length must follow.
        core::StringUtil::normalize_path(p.text(), '/', 256);
        p.update_length();
        return p;
    }();
    return root;
}

// "<folder>/<name>" for the current platform; false (logged) when the name is unsafe or the
// path would not fit.
bool rhi_cache_source_path(const char* name, ShaderCache::Path& out)
{
    if (!ShaderCache::is_safe_name(name)) {
        log::error("rhi.ShaderCache", "program name \"%s\" leaves the shader cache folder, ignoring\n",
                   name != nullptr ? name : "<null>");
        return false;
    }
    // A null name was refused above, so its length can be taken below. A folder of 24 characters
    // and a name of 10 need 24 + 1 + 10 + 4 = 39.
    ShaderCache::Path folder;
    ShaderCache::platform_folder(platform_code(), folder);
    // Room for ".bin" too: a cut path would name another program's file.
    if (folder.length() + 1 + std::strlen(name) + 4 > ShaderCache::Path::Capacity) {
        log::error("rhi.ShaderCache", "program name \"%.64s...\" is too long for a cache file, ignoring\n", name);
        return false;
    }
    out.format("%s/%s", folder.c_str(), name);
    return true;
}

// signature may be null, else it must hold at least 4 bytes. With "GL45", 100 bytes of data and
// the terminator the file has 105 bytes.
bool rhi_cache_write_file(const char* path, const char* signature, const void* data, u32 size, bool terminator)
{
    io::FileSystem* fs = io::FileSystem::get(0);
    io::OutputStream* out = fs->open_write(path);
    if (out == nullptr)
        return false;
    if (signature != nullptr)
        out->write(signature, 4);
    if (size > 0)
        out->write(data, size);
    if (terminator)
        out->write_u8(0);
    fs->close(out);
    return true;
}

} // namespace

u32 platform_code()
{
    return platformLinuxGl45;
}

// Must stay four characters long, since rhi_cache_write_file copies exactly four bytes.
const char* platform_signature()
{
    return "GL45";
}

bool& flip_projection()
{
    static bool flip = false;
    return flip;
}

// The path gets no trailing separator; callers add their own.
bool ShaderCache::platform_folder(u32 code, Path& out)
{
    const char* root = rhi_cache_root().c_str();
    switch (code) {
    case platformPcDx11: out.format("%s/pc-dx11", root); break;
    case platformPcDx9: out.format("%s/pc-dx9", root); break;
    case platformGles2: out.format("%s/gles2", root); break;
    case platformPsvGxm: out.format("%s/psv-gxm", root); break;
    case platformPs3Gcm: out.format("%s/ps3-gcm", root); break;
    case platformX360: out.format("%s/x360", root); break;
    case platformNxNvn: out.format("%s/nx-nvn", root); break;
    case platformLinuxGl45: out.format("%s/linux-gl45", root); break;
    default: break;
    }
    return true;
}

void ShaderCache::set_compiler(ShaderCompileFunc func)
{
    rhi_cache_compiler = func;
}

// Both slashes count as separators on every platform. Only a component of exactly two dots is
// refused: "a..b" and "a/..." pass, "a/.." does not.
bool ShaderCache::is_safe_name(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\')
        return false;
    // Components between separators: none may be "..", and no colon may name a drive or stream.
    const char* part = name;
    for (const char* p = name;; ++p) {
        const char c = *p;
        if (c == ':')
            return false;
        if (c == '/' || c == '\\' || c == 0) {
            // In "fx/../x" the second component starts at 3 and the next slash is at 5, so the
            // length is 2 and the name is refused. The closing zero is treated as a separator, so
            // the last component is tested too.
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (c == 0)
                return true;
            part = p + 1;
        }
    }
}

u32 ShaderCache::entry_count()
{
    return rhi_cache_table().count();
}

namespace {

// The table's binary, else the disk file "<folder>/<name>.bin".
bool rhi_cache_copy(const RhiCacheEntry* e, const char* name, Array<u8>& out)
{
    // A table entry ends the search even when it is empty: the call then succeeds with an empty
    // array.
    if (e != nullptr) {
        out.clear();
        if (e->size > 0 && out.append(e->size, e->data, 8) < 0)
            return false;
        return true;
    }
    ShaderCache::Path path;
    if (rhi_cache_source_path(name, path)) {
        path.append(".bin");
        io::FileSystem* fs = io::FileSystem::get(0);
        if (io::InputStream* in = fs->open_read(path.c_str())) {
            const u32 size = in->size();
            bool ok = out.resize(size);
            if (ok && size > 0)
                ok = in->read(size, out.data()) == size;
            // Closed before the result is looked at, so success and failure both give the stream
            // back.
            fs->close(in);
            if (ok)
                return true;
            log::error("rhi.ShaderCache", "can't read \"%s\"\n", path.c_str());
            // A short read must not leave part of a binary with the caller.
            out.clear();
            return false;
        }
    }
    log::warning("rhi.ShaderCache", "shader \"%s\" not found in cache\n", name);
    return false;
}

} // namespace

bool ShaderCache::find(u32 kind, const char* name, Array<u8>& out)
{
    if (name == nullptr)
        return false;
    return rhi_cache_copy(rhi_cache_lookup(kind, name, core::hash_string(name)), name, out);
}

bool ShaderCache::find(const char* name, Array<u8>& out)
{
    if (name == nullptr)
        return false;
    const u32 hash = core::hash_string(name);
    const RhiCacheEntry* v = rhi_cache_lookup(programVertex, name, hash);
    const RhiCacheEntry* f = rhi_cache_lookup(programFragment, name, hash);
    // Without a vertex entry f is taken even when null, which sends the copy to the disk file.
    // With both present the later store wins: vertex stored third and fragment seventh gives the
    // fragment program.
    return rhi_cache_copy(v == nullptr || (f != nullptr && f->stored_at > v->stored_at) ? f : v, name, out);
}

// Asks the table alone: a program that exists only on disk answers "". The text may lie in the
// entry, where the next store of that program overwrites it.
const char* ShaderCache::origin_of(u32 kind, const char* name)
{
    if (name == nullptr)
        return "";
    const RhiCacheEntry* e = rhi_cache_lookup(kind, name, core::hash_string(name));
    if (e == nullptr)
        return "";
    return e->origin[0] != 0 ? e->origin : "the shader cache";
}

bool ShaderCache::store(u32 kind, const char* name, const void* data, u32 size, const char* origin)
{
    if (name == nullptr || (size > 0 && data == nullptr))
        return false;
    const u32 key = rhi_cache_key(kind, core::hash_string(name));
    HashTab<RhiCacheEntry>& table = rhi_cache_table();
    RhiCacheEntry* e = table.find_value(key);
    // The first program keeps the key; only the same kind and name may replace its binary.
    if (e != nullptr && (e->kind != kind || !rhi_cache_same_name(*e, name))) {
        log::error("rhi.ShaderCache",
                   "shaders \"%s\" and \"%s\" share the name hash %08X (kind mixed in), ignoring the second\n",
                   rhi_cache_entry_name(*e), name, key);
        return false;
    }
    // The new copy is made before the old binary is freed, so running out of memory leaves the old
    // one in use, and data may even point into the entry being replaced.
    u8* copy = size > 0 ? static_cast<u8*>(vid_mem()->alloc(size)) : nullptr;
    if (size > 0 && copy == nullptr) {
        log::error("rhi.ShaderCache", "no memory for shader \"%s\" (%u bytes)\n", name, size);
        return false;
    }
    if (size > 0)
        std::memcpy(copy, data, size);
    if (e == nullptr) {
        auto* bucket = table.insert_key(key);
        if (bucket == nullptr) {
            vid_mem()->free(copy);
            return false;
        }
        e = &bucket->value;
        *e = RhiCacheEntry{};
        e->name.assign(name);
        const u32 length = u32(std::strlen(name));
        if (length > e->name.capacity()) {
            e->long_name = static_cast<char*>(mem::string_mem()->alloc(length + 1));
            if (e->long_name == nullptr) {
                // An entry left with its cut name would make every later store of the full name
                // look like a collision.
                table.remove(key);
                vid_mem()->free(copy);
                return false;
            }
            std::memcpy(e->long_name, name, length + 1);
        }
    } else if (e->data != nullptr) {
        vid_mem()->free(e->data);
        e->data = nullptr;
        e->size = 0;
    }
    e->kind = kind;
    e->size = size;
    e->data = copy;
    // A replacement is stamped anew as well, so storing a vertex program again makes it the later
    // of the two kinds.
    e->stored_at = ++rhi_cache_stores;
    std::snprintf(e->origin, sizeof(e->origin), "%s", origin != nullptr ? origin : "");
    return true;
}

// The source goes to "<name>" and the binary to "<name>.bin". When compiling fails the source has
// already been written, while an earlier binary file stays as it was.
void ShaderCache::build(u32 kind, const char* name, const char* source)
{
    if (platform_code() == platformNoCache)
        return;
    Path path;
    if (!rhi_cache_source_path(name, path))
        return;
    Path folder;
    platform_folder(platform_code(), folder);
    io::FileSystem* fs = io::FileSystem::get(0);
    fs->create_dir(folder.c_str());
    const u32 source_size = source != nullptr ? u32(std::strlen(source)) : 0;
    rhi_cache_write_file(path.c_str(), nullptr, source, source_size, false);
    path.append(".bin");
    if (rhi_cache_compiler == nullptr) {
        // The terminator makes the text after the four signature bytes a complete C string.
        rhi_cache_write_file(path.c_str(), platform_signature(), source, source_size, true);
        return;
    }
    Array<u8> binary(mem::tmp_mem());
    core::MessageList messages(1024);
    if (rhi_cache_compiler(platform_code(), kind, name, source != nullptr ? source : "", ".", binary, messages)) {
        rhi_cache_write_file(path.c_str(), platform_signature(), binary.data(), binary.count(), false);
        return;
    }
    log::error("rhi.ShaderCache", "FAILED to build shader \"%s\" :\n", name);
    // Messages are shown only after a failure; those of a successful compile are dropped. They go
    // through "%s" because compiler text may contain percent signs.
    for (u32 i = 0; i < messages.count(); ++i) {
        const core::MessageList::Entry& m = messages.entry(i);
        const char* text = m.text != nullptr ? m.text : "";
        if (m.kind == 2)
            log::warning("", "%s", text);
        else if (m.kind >= 3)
            log::error("", "%s", text);
        else
            log::print("%s", text);
    }
    messages.clear();
}

u32 ShaderCache::update_from_package(const char* package)
{
    return ShaderSet::update_cache_from_package(package);
}

} // namespace tarnel::rhi
