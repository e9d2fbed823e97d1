// The archive file system: binding and checking an archive, serving its entries, forwarding.
#include "Core/io/io_FileSystemArchive.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_SpaceAlloc.h"

#include <cstring>
#include <new>

namespace tarnel::io {

namespace {

// Serves named data from one archive held in memory, or passes look-ups, listings and reads on to
// slot 0 when no archive is bound. bind() loads the name table, entry records and data block,
// validate() checks them and builds the hash keys, and find_entry() drives exists() and
// open_read(). Stored entries are streamed straight from the data block, while packed ones are
// first unpacked into the arena. Each stream handed out is recorded in open_streams, which tells
// close() and the destructor how to give it back. The arena memory and data block must outlive
// streams that point into them.
const char* const kArchiveChannel = "ArchiveFS";

static_assert(sizeof(FileSystemArchive::Entry) == FileSystemArchive::EntryRecordSize,
              "entry records are read as one block");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archive records are little-endian");

char archive_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool archive_has_scheme(const char* path)
{
    static const char scheme[] = "tarnel:/";
    for (u32 i = 0; i + 1 < sizeof(scheme); ++i)
        if (archive_lower(path[i]) != scheme[i])
            return false;
    return true;
}

bool archive_is_absolute(const char* path)
{
    return path[0] == '/' || core::StringUtil::is_absolute_path(path);
}

const char* archive_grouped(u64 value, char* buffer)
{
    return core::StringUtil::format_grouped(i64(value), '\'', buffer);
}

} // namespace

FileSystemArchive::FileSystemArchive()
    : names(mem::string_mem()), entries(mem::tmp_mem()), open_streams(mem::tmp_mem()), name_keys(mem::tmp_mem())
{}

// find_entry() compares keys before names, so any spelling path_equal() accepts must fold to one
// key here, or the entry can no longer be found. For example, "Data\UI\" loses its last separator
// and hashes as "data/ui".
u32 FileSystemArchive::name_key(const char* path)
{
    // FNV-1a over the name with letters lowered, '\' read as '/' and trailing separators left
    // out; equal names always get equal keys.
    size_t n = std::strlen(path);
    while (n && (path[n - 1] == '/' || path[n - 1] == '\\'))
        --n;
    u32 h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        const char c = path[i] == '\\' ? '/' : archive_lower(path[i]);
        h = (h ^ u8(c)) * 16777619u;
    }
    return h;
}

FileSystemArchive::~FileSystemArchive()
{
    // The streams go first: arena_free() needs the size from a live stream, and destroy_arena()
    // releases its memory only once arena_used is back to 0.
    for (OpenStream& s : open_streams) {
        if (s.buffer) {
            if (!s.in_block)
                arena_free(s.buffer, s.stream->size());
            delete s.stream;
        } else {
            FileSystem::get(0)->close(s.stream);
        }
    }
    open_streams.clear();
    destroy_arena();
    release_archive();
}

// Example: "ui/a.tc" with base "data" gives "data/ui/a.tc". In the unchanged cases the caller's
// own pointer comes back, so its lifetime is that of the argument and not of the shared buffer.
const char* FileSystemArchive::resolve_path(const char* path, const char* base)
{
    if (!path)
        return path;
    if (archive_has_scheme(path) || !base || !base[0] || archive_is_absolute(path))
        return path;
    static thread_local CharBuffer<512> joined;
    joined.format("%s/%s", base, path);
    return joined.c_str();
}

// Drops the tables and the data block but leaves source_dir alone, because forward() still needs
// it while unbound. It also runs on half-loaded archives, so data may still be null here.
void FileSystemArchive::release_archive()
{
    bound = false;
    if (data)
        mem::std_mem()->free(data);
    data = nullptr;
    data_size = 0;
    entries.free_buffer();
    name_keys.free_buffer();
    names.clear();
}

// A size of 0 makes no arena and answers false. bind() goes on without one: stored entries still
// open, compressed ones are refused.
bool FileSystemArchive::create_arena(u32 buffer_size)
{
    destroy_arena();
    if (!buffer_size)
        return false;
    arena_block = mem::std_mem()->alloc_aligned(buffer_size, 128);
    if (!arena_block)
        return false;
    arena = new mem::SpaceAlloc("ArchMem", arena_block, buffer_size, 8);
    arena_size = buffer_size;
    arena_used = 0;
    return true;
}

void FileSystemArchive::destroy_arena()
{
    if (!arena)
        return;
    arena->reset();
    delete arena;
    // Blocks of streams still open live inside the arena's memory: it is kept for them.
    if (arena_used == 0 && arena_block)
        mem::std_mem()->free(arena_block);
    // arena_used is left as it is, so streams closed later still count down through arena_free().
    // create_arena() starts it at 0 again.
    arena = nullptr;
    arena_block = nullptr;
    arena_size = 0;
}

void* FileSystemArchive::arena_alloc(u32 size)
{
    if (!arena || !size)
        return nullptr;
    void* block = arena->alloc(size);
    if (block)
        arena_used += size;
    return block;
}

void FileSystemArchive::arena_free(void* block, u32 size)
{
    if (!block)
        return;
    // The count drops even when the arena object is already gone. Clamping at 0 keeps the unsigned
    // subtraction from wrapping: 16 freed with 8 counted gives 0.
    arena_used = size <= arena_used ? arena_used - size : 0;
    if (arena)
        arena->free(block);
}

// bind() reports success only when every entry passes, so the readers below use name_index and
// offset without testing them again. Names, entries and the data block must all be loaded before
// this runs.
bool FileSystemArchive::validate(const char* file_text)
{
    const u32 name_count = names.count();
    for (u32 i = 0; i < entries.count(); ++i) {
        const Entry& e = entries[i];
        if (e.name_index >= name_count) {
            log::error(kArchiveChannel,
                       "\"%s\": entry %u names index %u outside the name table (%u names), archive refused\n",
                       file_text, i, e.name_index, name_count);
            return false;
        }
        // Only the stored kind takes size bytes from the block; every other kind, known or not, is
        // measured by packed_size.
        const u32 bytes = e.kind == CompressionStored ? e.size : e.packed_size;
        // Summed in 64 bits: offset 4294967290 plus 10 bytes is 4294967300 and is refused, where a
        // 32-bit sum would wrap to 4 and pass.
        if (u64(e.offset) + bytes > data_size) {
            log::error(kArchiveChannel,
                       "\"%s\": entry %u (\"%s\") lies outside the data block (%u + %u > %u), archive refused\n",
                       file_text, i, names.get(e.name_index), e.offset, bytes, data_size);
            return false;
        }
    }
    if (!name_keys.resize(entries.count())) {
        log::error(kArchiveChannel, "\"%s\": no memory for the name index, archive refused\n", file_text);
        return false;
    }
    for (u32 i = 0; i < entries.count(); ++i)
        name_keys[i] = name_key(names.get(entries[i].name_index));
    return true;
}

bool FileSystemArchive::bind(const char* archive_file_in, const char* source_dir_in, u32 buffer_size)
{
    const char* file_text = archive_file_in ? archive_file_in : "";
    const char* dir_text = source_dir_in ? source_dir_in : "";
    // Forwarded streams carry no buffer and do not block a new binding, as they belong to slot 0.
    // A refusal answers the current state and leaves the old binding intact.
    for (const OpenStream& s : open_streams) {
        if (s.buffer) {
            // Open entries point into the archive's memory, which a new binding would free.
            log::error(kArchiveChannel, "attempt to bind \"%s\" while entries are open, ignoring\n", file_text);
            return bound;
        }
    }
    destroy_arena();
    release_archive();
    archive_file = core::PathBuffer(file_text);
    source_dir = core::PathBuffer(dir_text);

    FileSystem* disk = FileSystem::get(0);
    InputStream* in = nullptr;
    if (!archive_file.is_empty()) {
        in = disk->open_read(archive_file.c_str());
        if (!in)
            log::warning(kArchiveChannel, "archive \"%s\" not found\n", file_text);
    }
    if (!source_dir.is_empty()) {
        // An existing source folder wins over the archive, even one already opened. Answering
        // false leaves bound unset, and the kept source_dir makes forward() look there for loose
        // files.
        if (disk->dir_exists(source_dir.c_str())) {
            char grouped[64];
            log::note(kArchiveChannel, "using source-dir \"%s\",  buffer-size = %s\n", dir_text,
                      archive_grouped(buffer_size, grouped));
            if (in)
                disk->close(in);
            return false;
        }
        source_dir.clear();
    }
    if (!in)
        return false;

    char grouped[64];
    bool ok = false;
    char signature[4] = {};
    // The chain reads the file in its stored order, each step starting where the last one stopped.
    // Any failure leaves ok false and falls through to the shared close and clean-up below.
    if (in->read(4, signature) != 4 || std::memcmp(signature, "TARC", 4) != 0) {
        log::error(kArchiveChannel, "invalid signature\n");
    } else if (!names.read(in)) {
        log::error(kArchiveChannel, "\"%s\": bad name table, archive refused\n", file_text);
    } else {
        const u32 count = in->StreamBase::read_u32();
        const u64 left = u64(in->size()) - in->position();
        // The extra 4 is the size field that follows the table: 10 entries need 204 bytes.
        // Checking before resize() keeps a bad count from asking for a huge array, and keeps count
        // * EntryRecordSize below from overflowing 32 bits.
        if (u64(count) * EntryRecordSize + 4 > left) {
            log::error(kArchiveChannel, "\"%s\": %u entries do not fit the file, archive refused\n", file_text, count);
        } else if (!entries.resize(count) ||
                   in->read(count * EntryRecordSize, entries.data()) != count * EntryRecordSize) {
            log::error(kArchiveChannel, "\"%s\": entry table unreadable, archive refused\n", file_text);
        } else {
            const u32 size = in->StreamBase::read_u32();
            const u64 rest = u64(in->size()) - in->position();
            if (size > rest) {
                log::error(kArchiveChannel, "\"%s\": data block of %u bytes but only %u left, archive refused\n",
                           file_text, size, u32(rest));
            } else if (!(data = static_cast<u8*>(mem::std_mem()->alloc(size ? size : 1)))) {
                log::error(kArchiveChannel, "failed alloc %s bytes for file-data\n", archive_grouped(size, grouped));
            } else {
                // data is non-null even for a size of 0, thanks to the 1 byte asked for above.
                // open_read() relies on this, since a null buffer marks a forwarded stream.
                data_size = size;
                if (size && in->read(size, data) != size)
                    log::error(kArchiveChannel, "\"%s\": data block unreadable, archive refused\n", file_text);
                else
                    ok = validate(file_text);
            }
        }
    }
    disk->close(in);

    if (!ok) {
        release_archive();
        return false;
    }
    bound = true;
    log::note(kArchiveChannel, "bound to \"%s\", source dir is \"%s\"\n", file_text, dir_text);
    if (!create_arena(buffer_size))
        log::error(kArchiveChannel, "failed to alloc %s bytes for buffer", archive_grouped(buffer_size, grouped));
    return true;
}

// The tables and data block stay, so open streams of stored entries keep reading. Clearing bound
// sends later requests to slot 0.
void FileSystemArchive::uninitialize()
{
    destroy_arena();
    bound = false;
}

i32 FileSystemArchive::find_entry(const char* path) const
{
    if (!path || name_keys.count() != entries.count())
        return -1;
    const u32 key = name_key(path);
    const u32* keys = name_keys.data();
    // Different names may share a key, so path_equal() has the last word. Scanning upwards makes
    // the lowest index win among duplicates.
    for (u32 i = 0; i < entries.count(); ++i)
        if (keys[i] == key && core::StringUtil::path_equal(names.get(entries[i].name_index), path))
            return i32(i);
    return -1;
}

bool FileSystemArchive::exists(const char* path)
{
    if (bound)
        return find_entry(path) >= 0;
    return FileSystem::get(0)->exists(forward(path));
}

template <class List, class Add>
bool FileSystemArchive::list_entries(const char* pattern, List* out,
                                     bool (FileSystem::*forward_list)(const char*, List*), bool one_level, Add&& add)
{
    TARNEL_ASSERT_MSG(out, "list");
    TARNEL_ASSERT_MSG(pattern, "wildcard");
    if (!out || !pattern)
        return true;
    out->clear();
    if (!bound) {
        (FileSystem::get(0)->*forward_list)(forward(pattern), out);
        return true;
    }
    const char* star = one_level ? std::strchr(pattern, '*') : nullptr;
    const size_t star_at = star ? size_t(star - pattern) : 0;
    for (const Entry& e : entries) {
        const char* name = names.get(e.name_index);
        if (!core::StringUtil::match_pattern_groups(pattern, name))
            continue;
        // A '*' stays within one folder level.
        if (star && std::strlen(name) > star_at && std::strchr(name + star_at, '/'))
            continue;
        add(name);
    }
    return true;
}

bool FileSystemArchive::list_files_w(const char* pattern, WideNameList* out)
{
    return list_entries(pattern, out, &FileSystem::list_files_w, false,
                        [&](const char* name) { append_wide_name(out, name); });
}

bool FileSystemArchive::list_files(const char* pattern, NameList* out)
{
    return list_entries(pattern, out, &FileSystem::list_files, true, [&](const char* name) {
        Array<char> text(name);
        out->append(1, &text, 8);
    });
}

utf16_t* FileSystemArchive::current_dir_w(utf16_t* out, u32 capacity)
{
    if (out && capacity >= 2) {
        out[0] = u'/';
        out[1] = 0;
    }
    return out;
}

char* FileSystemArchive::current_dir(char* out, u32 capacity)
{
    if (out && capacity >= 2) {
        out[0] = '/';
        out[1] = 0;
    }
    return out;
}

da::Date& FileSystemArchive::file_time(da::Date& out, const char* path, u32 which)
{
    // Entries carry no time of their own, so a bound archive answers its own file's time for
    // whatever path is asked.
    if (bound)
        return FileSystem::get(0)->file_time(out, archive_file.c_str(), which);
    return FileSystem::get(0)->file_time(out, forward(path), which);
}

InputStream* FileSystemArchive::open_read_w(const utf16_t* path)
{
    char text[1024];
    core::utf16_to_utf8(path, sizeof(text), text);
    return open_read(text);
}

InputStream* FileSystemArchive::open_read(const char* path)
{
    if (!path)
        return nullptr;
    if (!bound) {
        InputStream* s = FileSystem::get(0)->open_read(forward(path));
        if (s) {
            OpenStream rec{s, nullptr, true};
            open_streams.append(1, &rec, 8);
        }
        return s;
    }

    OpenStream rec;
    const i32 index = find_entry(path);
    if (index >= 0) {
        const Entry& e = entries[u32(index)];
        if (e.kind == CompressionStored) {
            // No copy is made: the stream reads the data block itself, which bind() refuses to
            // replace while this record exists.
            rec = OpenStream{new MemInputStream(data + e.offset, e.size), data + e.offset, true};
        } else if (e.kind != CompressionLzf && e.kind != CompressionLz4) {
            // An entry of a kind this build does not know fails alone; the others read.
            log::error(kArchiveChannel, "entry \"%s\" has unknown compression kind %u, not read\n", path, e.kind);
            log::error(kArchiveChannel, "failed to decompress data\n");
        } else if (!arena) {
            log::error(kArchiveChannel, "no buffer for decompressed data of \"%s\"\n", path);
        } else {
            char grouped[64];
            void* block = arena_alloc(e.size);
            if (!block) {
                log::error(kArchiveChannel, "failed to alloc %s bytes for decompressed data\n",
                           archive_grouped(e.size, grouped));
            } else if (!decompress(e.kind, data + e.offset, e.packed_size, block, e.size)) {
                log::error(kArchiveChannel, "failed to decompress data\n");
                arena_free(block, e.size);
            } else {
                rec = OpenStream{new MemInputStream(block, e.size), block, false};
            }
        }
    }
    if (!rec.stream) {
        log::error(kArchiveChannel, "archive has no file named \"%s\"\n", path);
        return nullptr;
    }
    open_streams.append(1, &rec, 8);
    return static_cast<InputStream*>(rec.stream);
}

void FileSystemArchive::close(StreamBase* stream)
{
    if (!stream)
        return;
    OpenStream key{stream, nullptr, true};
    OpenStream* rec = open_streams.find(key);
    if (rec == open_streams.end())
        return;
    // Copied first, because erase() changes the array that rec points into.
    const OpenStream found = *rec;
    open_streams.erase(rec);
    if (found.buffer) {
        // The size is read while the stream still lives: it was built with the same e.size that
        // arena_alloc() counted.
        if (!found.in_block)
            arena_free(found.buffer, stream->size());
        delete stream;
    } else {
        FileSystem::get(0)->close(stream);
    }
}

} // namespace tarnel::io
