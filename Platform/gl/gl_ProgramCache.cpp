// The program-binary cache: its file layout, the checked reader and the atomic save.
//
// File (little-endian): u32 magic "TGPC", u32 version 1, u64 driver identity, u32 record count;
// then each record: u64 key, u32 binary format, u32 binary size, u32 checksum of the binary,
// the binary's bytes.
#include "Platform/gl/gl_ProgramCache.h"

#include "Core/base/OsServices.h"
#include "Core/base/Stream.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/log/Log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnel::gl {

namespace {

// The log channel for the reader and the save; the driver cache check below spells the same name
// out itself.
constexpr const char* CacheCh = "rhi.GL";

char g_cache_file[PATH_MAX];

constexpr u64 FnvBasis = 0xcbf29ce484222325ull;
constexpr u64 FnvPrime = 0x100000001b3ull;

// FNV-1a over size bytes, continued from h: each byte is xored in before the multiply. Passing one
// call's result as the next call's h hashes several pieces as one run. With size 0 it returns h
// unchanged.
u64 pgc_hash(u64 h, const void* bytes, u32 size)
{
    const u8* p = static_cast<const u8*>(bytes);
    for (u32 i = 0; i < size; ++i)
        h = (h ^ p[i]) * FnvPrime;
    return h;
}

u64 pgc_hash_text(u64 h, const char* text)
{
    const char* t = text != nullptr ? text : "";
    // The terminating NUL separates the strings: "ab" + "c" is not "a" + "bc".
    return pgc_hash(h, t, u32(std::strlen(t)) + 1);
}

// The upper half of the 64-bit hash. parse and serialize both use it, so a change here makes the
// records of existing files count as damaged.
u32 pgc_checksum(const u8* bytes, u32 size)
{
    return u32(pgc_hash(FnvBasis, bytes, size) >> 32);
}

u32 pgc_u32(const u8* p)
{
    // Each byte is widened before its shift, so a high byte of 0x80 or more never lands in an
    // int's sign bit. The bytes 54 47 50 43 give 0x43504754, the Magic.
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}
u64 pgc_u64(const u8* p)
{
    return u64(pgc_u32(p)) | u64(pgc_u32(p + 4)) << 32;
}

void pgc_put32(Array<u8>* out, u32 v)
{
    const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    out->append(4, b, 4096);
}

void pgc_put64(Array<u8>* out, u64 v)
{
    pgc_put32(out, u32(v));
    pgc_put32(out, u32(v >> 32));
}

} // namespace

bool check_driver_disk_cache()
{
    // An empty value, "0" or "false" counts as not turned off, and the check goes on.
    const char* off = std::getenv("MESA_SHADER_CACHE_DISABLE");
    if (off != nullptr && off[0] != 0 && std::strcmp(off, "0") != 0 && std::strcmp(off, "false") != 0)
        return false;
    char folder[1024];
    const char* own = std::getenv("MESA_SHADER_CACHE_DIR");
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // The first variable holding an absolute path wins; a relative one is passed over. The first
    // is used as it stands, the other two get the cache's subfolder. With none, there is no folder
    // to judge and nothing changes.
    if (own != nullptr && own[0] == '/')
        std::snprintf(folder, sizeof(folder), "%s", own);
    else if (xdg != nullptr && xdg[0] == '/')
        std::snprintf(folder, sizeof(folder), "%s/mesa_shader_cache", xdg);
    else if (home != nullptr && home[0] == '/')
        std::snprintf(folder, sizeof(folder), "%s/.cache/mesa_shader_cache", home);
    else
        return false;
    u64 room = 0;
    bool writable = false;
    if (!os::disk_room(folder, &room, &writable))
        return false;
    if (writable && room >= DriverCacheLeastRoom)
        return false;
    // Overwriting (the 1) is needed: the variable may already hold "0" or "false", which got past
    // the test at the top.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (!writable)
        log::warning("rhi.GL", "the driver's shader cache folder \"%s\" cannot be written: its disk cache is off\n",
                     folder);
    else
        log::warning("rhi.GL",
                     "the driver's shader cache folder \"%s\" has %llu KB free, less than %llu MB: its "
                     "disk cache is off\n",
                     folder, static_cast<unsigned long long>(room >> 10),
                     static_cast<unsigned long long>(DriverCacheLeastRoom >> 20));
    return true;
}

void set_program_cache_file(const char* path)
{
    // The path is copied, so the caller's string need not outlive the call; one too long for the
    // buffer is cut.
    std::snprintf(g_cache_file, sizeof(g_cache_file), "%s", path != nullptr ? path : "");
}

const char* program_cache_file()
{
    return g_cache_file;
}

u64 ProgramCache::identity_of(const char* vendor, const char* renderer, const char* version)
{
    return pgc_hash_text(pgc_hash_text(pgc_hash_text(FnvBasis, vendor), renderer), version);
}

u64 ProgramCache::key_of(u64 identity, u32 stage, const void* text, u32 size)
{
    // The two fixed-size values go first and the text last, so the text's length needs no
    // separator. The stage keeps equal texts of two stages apart.
    u64 h = pgc_hash(FnvBasis, &identity, sizeof(identity));
    h = pgc_hash(h, &stage, sizeof(stage));
    return pgc_hash(h, text, size);
}

const ProgramCache::Record* ProgramCache::find(u64 key) const
{
    // A linear search. The result points into _records, so use it before the next store, forget,
    // reset, parse or open.
    for (const Record& r : _records)
        if (r.key == key)
            return &r;
    return nullptr;
}

void ProgramCache::forget(u64 key)
{
    for (u32 i = 0; i < _records.count(); ++i)
        if (_records[i].key == key) {
            // Only the record goes. Its bytes stay in _bytes, so the offsets of the other records
            // remain right, and they still count towards the limit in store. serialize copies by
            // record, so they are not written to the file.
            _records.erase(i);
            _dirty = true;
            return;
        }
}

bool ProgramCache::store(u64 key, u32 format, const void* binary, u32 size)
{
    if (binary == nullptr || size == 0 || size > MaxBinaryBytes)
        return false;
    // Dropping the old record first keeps at most one per key, which find and forget rely on as
    // they stop at the first match.
    forget(key);
    if (_records.count() >= MaxRecords || _bytes.count() + u64(size) > MaxFileBytes)
        return false;
    const i32 at = _bytes.append(size, static_cast<const u8*>(binary), 1u << 20);
    if (at < 0)
        return false;
    if (_records.push_back(Record{key, format, u32(at), size}, 64) < 0) {
        // Takes the binary's bytes off again, so that a failed push leaves none without a record.
        _bytes.resize(u32(at));
        return false;
    }
    _dirty = true;
    return true;
}

void ProgramCache::reset(u64 identity)
{
    // _path is left alone, so a save after a reset still knows its file.
    _records.clear();
    _bytes.clear();
    _identity = identity;
    _dirty = false;
}

bool ProgramCache::parse(const u8* bytes, u32 size, u64 identity)
{
    reset(identity);
    // A file refused, whole or from a record on, is written again (without what was refused) at
    // the next save.
    const auto refuse = [this] {
        _dirty = true;
        return false;
    };
    if (size < HeaderBytes || pgc_u32(bytes) != Magic) {
        log::warning(CacheCh, "program cache: not a cache file (%u bytes), compiling every program\n", size);
        return refuse();
    }
    // The result is true and _dirty stays false: the other driver's file is left on disk until a
    // store gives save something to write.
    if (pgc_u32(bytes + 4) != Version || pgc_u64(bytes + 8) != identity) {
        // Another driver's or another version's programs: none of them would load.
        log::note(CacheCh, "program cache: made for another driver, compiling every program\n");
        return true;
    }
    const u32 count = pgc_u32(bytes + 16);
    if (count > MaxRecords) {
        log::warning(CacheCh, "program cache: %u records, more than %u, compiling every program\n", count, MaxRecords);
        return refuse();
    }
    u32 at = HeaderBytes;
    for (u32 i = 0; i < count; ++i) {
        // at never passes size, as the header and each record's length were checked before at
        // moved, so this subtraction cannot wrap.
        if (size - at < RecordHeaderBytes) {
            log::warning(CacheCh, "program cache: record %u of %u is cut short, keeping %u\n", i, count, i);
            return refuse();
        }
        const u64 key = pgc_u64(bytes + at);
        const u32 format = pgc_u32(bytes + at + 8);
        const u32 length = pgc_u32(bytes + at + 12);
        const u32 checksum = pgc_u32(bytes + at + 16);
        at += RecordHeaderBytes;
        // Compared with what is left rather than as at + length, which could overflow. In a file
        // of 100 bytes the first record's binary starts at 20 + 20 = 40, so its length may be at
        // most 60.
        if (length == 0 || length > MaxBinaryBytes || length > size - at) {
            log::warning(CacheCh, "program cache: record %u of %u holds %u bytes, past its file or limit, keeping %u\n",
                         i, count, length, i);
            return refuse();
        }
        if (pgc_checksum(bytes + at, length) != checksum) {
            log::warning(CacheCh, "program cache: record %u of %u is damaged, keeping %u\n", i, count, i);
            return refuse();
        }
        // store copies the bytes, so the caller may free its buffer after parse. Of two records
        // with one key, the later stays.
        if (!store(key, format, bytes + at, length)) {
            log::warning(CacheCh, "program cache: no room for record %u of %u, keeping %u\n", i, count, i);
            return refuse();
        }
        at += length;
    }
    // Each store above set the flag, though the records only repeat what the file holds.
    _dirty = false;
    return true;
}

void ProgramCache::open(const char* path, u64 identity)
{
    // Done before anything can fail, so each early return below leaves an empty cache that already
    // has its identity and path, ready for store and save.
    reset(identity);
    std::snprintf(_path, sizeof(_path), "%s", path != nullptr ? path : "");
    io::FileSystem* fs = io::FileSystem::get(0);
    // No file yet (the first start) is no fault: nothing to read, nothing said.
    if (_path[0] == 0 || fs == nullptr || !fs->file_exists(_path))
        return;
    io::InputStream* in = fs->open_read(_path);
    if (in == nullptr)
        return;
    const u32 size = in->size();
    // Checked before the buffer is made, so an oversized file costs no memory.
    if (size > MaxFileBytes) {
        log::warning(CacheCh, "program cache \"%s\" is %u bytes, more than %u, compiling every program\n", _path, size,
                     MaxFileBytes);
        fs->close(in);
        return;
    }
    Array<u8> bytes;
    if (size > 0 && !bytes.resize(size)) {
        fs->close(in);
        return;
    }
    // An empty file is not read but still goes to parse, which refuses it as too short and marks
    // it to be rewritten.
    const u32 got = size > 0 ? in->read(size, bytes.data()) : 0;
    fs->close(in);
    if (got != size) {
        log::warning(CacheCh, "program cache \"%s\": read %u of %u bytes, compiling every program\n", _path, got, size);
        return;
    }
    // The result is not needed: parse has logged any refusal and set _dirty.
    parse(bytes.data(), size, identity);
}

void ProgramCache::serialize(Array<u8>* out) const
{
    // The order and widths here must match what parse reads; a change to either needs a new
    // Version. One record with a binary of 100 bytes gives 20 + 20 + 100 = 140 bytes.
    out->clear();
    pgc_put32(out, Magic);
    pgc_put32(out, Version);
    pgc_put64(out, _identity);
    pgc_put32(out, _records.count());
    for (const Record& r : _records) {
        pgc_put64(out, r.key);
        pgc_put32(out, r.format);
        pgc_put32(out, r.size);
        pgc_put32(out, pgc_checksum(binary(r), r.size));
        out->append(r.size, binary(r), 1u << 20);
    }
}

bool ProgramCache::save()
{
    if (!_dirty || _path[0] == 0)
        return true;
    char folder[sizeof(_path)];
    std::snprintf(folder, sizeof(folder), "%s", _path);
    // Cuts "/a/b/c.bin" to "/a/b". A path without a slash, or with its only slash in front, needs
    // no folder made.
    if (char* slash = std::strrchr(folder, '/'); slash != nullptr && slash != folder) {
        *slash = 0;
        if (os::make_directories(folder) == os::DirResult::failed) {
            log::warning(CacheCh, "program cache: cannot make the folder \"%s\"\n", folder);
            return false;
        }
    }
    Array<u8> bytes;
    serialize(&bytes);
    // On failure _dirty stays set, so a later save tries again.
    if (!io::replace_file(_path, bytes.data(), bytes.count()))
        return false;
    _dirty = false;
    return true;
}

} // namespace tarnel::gl
