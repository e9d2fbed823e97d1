// Compiled GL programs kept across runs: the driver's program binaries, keyed by the program's
// stage and source text and by the driver's identity (its vendor, renderer and version strings).
//
// Contract: the cache is off until set_program_cache_file names its file (the game names one in
// the user's data folder, "cache/gl-programs.bin"); tests and tools that never name one compile
// every program. The device opens the cache once it has a context (open: the file is read
// through the engine's file layer, slot 0) and saves it when it ends (save: written in one step
// with io::replace_file, only when a program was added). The file is outside data: parse checks
// every count, size and checksum, refuses a bad record with a log line (channel "rhi.GL") and
// keeps the records before it; a file of another driver is passed over with a note. A binary
// the driver refuses is forgotten and the program compiled (the device's part). Main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel::gl {

// The file the cache reads and writes; null or "" turns the cache off.
void set_program_cache_file(const char* path);
const char* program_cache_file();

// The free room below which the driver's own disk cache is turned off.
constexpr u64 DriverCacheLeastRoom = 64ull << 20;
// Before the device starts: the driver keeps a disk cache of its own (Mesa's shader cache, in
// $MESA_SHADER_CACHE_DIR or the user's cache folder) in a file it maps, and a full disk under it
// faults the process (SIGBUS) at the first program. With less than DriverCacheLeastRoom free
// there, or a folder the program may not write, the driver's cache is turned off
// (MESA_SHADER_CACHE_DISABLE) with a warning naming why; a cache the environment already turned
// off is left as it is. True when it was turned off here.
bool check_driver_disk_cache();

class ProgramCache {
public:
    static constexpr u32 Magic = 0x43504754u; // "TGPC"
    static constexpr u32 Version = 1;
    static constexpr u32 MaxRecords = 4096;
    static constexpr u32 MaxBinaryBytes = 4u << 20;
    static constexpr u32 MaxFileBytes = 64u << 20;
    static constexpr u32 HeaderBytes = 4 + 4 + 8 + 4;       // magic, version, identity, count
    static constexpr u32 RecordHeaderBytes = 8 + 4 + 4 + 4; // key, format, size, checksum

    // One program's binary: its bytes lie in the cache's one block at offset.
    struct Record {
        u64 key;
        u32 format;
        u32 offset;
        u32 size;
    };

    // The key of a program: its stage and source text under the driver's identity.
    static u64 key_of(u64 identity, u32 stage, const void* text, u32 size);
    // The identity of a driver from its three strings (null taken as "").
    static u64 identity_of(const char* vendor, const char* renderer, const char* version);

    // Reads the file for the driver; records of a file that is absent, of another driver or bad
    // are not kept (a bad one logged). Forgets what it held before.
    void open(const char* path, u64 identity);
    // The records in bytes (a whole cache file) for the driver; false, logged, at the first bad
    // record or header, keeping those before it and marking the cache to be written again; a
    // file of another driver gives true and none.
    bool parse(const u8* bytes, u32 size, u64 identity);
    // Empties the cache for the driver (no file read).
    void reset(u64 identity);
    // Writes the records when one was added since open; true when nothing was to be written.
    bool save();

    const Record* find(u64 key) const;
    const u8* binary(const Record& r) const { return _bytes.data() + r.offset; }
    // Adds or replaces the key's binary; refused (false) past the limits.
    bool store(u64 key, u32 format, const void* binary, u32 size);
    // Drops the key's record (a binary the driver refused).
    void forget(u64 key);
    u32 count() const { return _records.count(); }
    u64 identity() const { return _identity; }
    bool dirty() const { return _dirty; }
    // The file's bytes for the records (what save writes).
    void serialize(Array<u8>* out) const;

private:
    Array<Record> _records;
    Array<u8> _bytes; // every record's binary, one after the other
    u64 _identity = 0;
    bool _dirty = false;
    char _path[4096] = {}; // PATH_MAX
};

} // namespace tarnel::gl
