// The archive file system (mount slot 3): data files from one TARC archive held in memory, or
// loose from a source folder, or, with neither, straight from the disk file system.
//
// Contract: bind() reads the whole archive once (names, entries, data block) and checks every
// entry against the tables before anything is served: a name index outside the name table, a
// range outside the data block or an unknown compression kind refuses the whole archive with a
// log line naming the file and the entry, and the file system then forwards to slot 0. Names are
// found ignoring case, with '/' and '\' equal and one trailing separator ignored; the first entry
// of a name wins. Stored entries are read in place; compressed ones are unpacked into the arena
// ("ArchMem", buffer_size bytes) and held there until their stream is closed, so streams must go
// back through close(). Main thread only.
//
// Archive layout (little-endian u32 fields): "TARC", T (name text bytes), N (names), the name
// text (each name NUL-terminated and padded to a multiple of 4), E (entries), E records of
// {name index, data offset, unpacked size, packed size, kind 0 stored / 1 LZF / 4 LZ4}, D (data
// bytes), the data block.
#pragma once
#include "Core/base/NameTable.h"
#include "Core/io/io_FileSystem.h"

namespace tarnel::mem {
class Allocator;
}

namespace tarnel::io {

class FileSystemArchive final : public FileSystem {
public:
    static constexpr u32 DefaultBufferSize = 65536;
    static constexpr u32 EntryRecordSize = 20;

    struct Entry {
        u32 name_index = 0;
        u32 offset = 0;
        u32 size = 0;
        u32 packed_size = 0;
        u32 kind = 0;
    };
    struct OpenStream {
        StreamBase* stream = nullptr;
        void* buffer = nullptr;
        bool in_block = true;
        bool operator==(const OpenStream& o) const { return stream == o.stream; }
    };

    FileSystemArchive();
    ~FileSystemArchive() override;

    // Binds to an archive file (through slot 0), or to a source folder when that exists; null
    // texts count as empty. Answers whether an archive is bound afterwards.
    bool bind(const char* archive_file, const char* source_dir, u32 buffer_size);
    // path unchanged when it starts with "tarnel:/", when base is empty or when it is absolute,
    // else base + "/" + path. The text lives until the next call on this thread.
    static const char* resolve_path(const char* path, const char* base);

    bool initialize() override { return true; }
    void uninitialize() override;
    bool exists(const char* path) override;
    bool list_files_w(const char* pattern, WideNameList* out) override;
    bool list_files(const char* pattern, NameList* out) override;
    bool list_dirs(const char*, NameList*) override { return false; }
    bool dir_exists(const char*) override { return false; }
    bool create_dir(const char*) override { return false; }
    bool remove_dir(const char*) override { return false; }
    bool delete_files(const char*) override { return false; }
    bool copy_file(const char*, const char*) override { return false; }
    bool copy_files(const char*, const char*) override { return false; }
    bool move_file(const char*, const char*) override { return false; }
    bool move_files(const char*, const char*) override { return false; }
    utf16_t* current_dir_w(utf16_t* out, u32 capacity) override;
    char* current_dir(char* out, u32 capacity) override;
    bool set_current_dir(const char*) override { return false; }
    bool module_path(char*, u32) override { return false; }
    da::Date& file_time(da::Date& out, const char* path, u32 which) override;
    InputStream* open_read_w(const utf16_t* path) override;
    InputStream* open_read(const char* path) override;
    OutputStream* open_write(const char*) override { return nullptr; }
    void close(StreamBase* stream) override;
    using FileSystem::file_time;

    bool is_bound() const { return bound; }
    u32 entry_count() const { return entries.count(); }
    const Entry& entry(u32 i) const { return entries[i]; }
    const char* entry_name(u32 i) const { return names.get(entries[i].name_index); }
    // Index of the first entry of that name, or -1.
    i32 find_entry(const char* path) const;
    bool has_arena() const { return arena != nullptr; }
    // Bytes of the arena in use by open decompressed entries.
    u32 arena_in_use() const { return arena_used; }

    CharBuffer<256> archive_file;
    CharBuffer<256> source_dir;
    NameTable names;
    u32 data_size = 0;
    u8* data = nullptr;
    bool bound = false;
    Array<Entry> entries;
    Array<OpenStream> open_streams;
    // Per entry, a hash of its name folded the way look-ups compare names: a cheap first test.
    Array<u32> name_keys;

private:
    static u32 name_key(const char* path);
    // Checks the tables against each other; false (after a log line) for the first bad entry.
    bool validate(const char* file_text);
    void release_archive();
    bool create_arena(u32 buffer_size);
    void destroy_arena();
    void* arena_alloc(u32 size);
    void arena_free(void* block, u32 size);
    const char* forward(const char* path) const { return resolve_path(path, source_dir.c_str()); }
    // A listing of the entries matching pattern (one_level: a '*' does not cross a '/'), each
    // handed to add; unbound, the listing of the forwarded pattern through slot 0.
    template <class List, class Add>
    bool list_entries(const char* pattern, List* out, bool (FileSystem::*forward_list)(const char*, List*),
                      bool one_level, Add&& add);

    mem::Allocator* arena = nullptr;
    void* arena_block = nullptr;
    u32 arena_size = 0;
    u32 arena_used = 0;
};

} // namespace tarnel::io
