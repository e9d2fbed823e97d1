// TARC archive writer.
#include "Core/io/io_ArchiveWriter.h"
#include "Core/log/Log.h"
#include "Core/io/io_Decompress.h"

#include <cstring>

namespace tarnel::io {

namespace {
// Collects entries in memory and emits the archive as one header block followed by one data block.
// add normalises the name, packs the bytes if that pays off, appends them to the data and records
// where they lie; add_file reads a file and hands it to add. write changes nothing in the writer,
// so it can be repeated, and write_file wraps it with opening and closing a file.
const char* const kWriterChannel = "ArchiveWriter";
} // namespace

ArchiveWriter::ArchiveWriter() : _names(mem::string_mem()), _entries(mem::tmp_mem()), _scratch(mem::tmp_mem()) {}

bool ArchiveWriter::add(const char* name, const void* bytes, u32 size, u32 kind)
{
    // Null bytes are accepted together with size 0, which makes an empty entry.
    if (!name || !name[0] || (size && !bytes)) {
        log::error(kWriterChannel, "entry without a name or data, ignoring\n");
        return false;
    }
    if (kind != CompressionStored && kind != CompressionLzf && kind != CompressionLz4) {
        log::error(kWriterChannel, "unknown compression kind %u for \"%s\"\n", kind, name);
        return false;
    }
    char text[1024];
    const size_t len = std::strlen(name);
    if (len >= sizeof(text)) {
        log::error(kWriterChannel, "name \"%.64s...\" is too long\n", name);
        return false;
    }
    // Runs up to and including len so that the terminating zero is copied too.
    for (size_t i = 0; i <= len; ++i)
        text[i] = name[i] == '\\' ? '/' : name[i];

    const void* stored = bytes;
    u32 stored_size = size;
    u32 stored_kind = CompressionStored;
    if (kind != CompressionStored && size) {
        const u32 bound = compress_bound(kind, size);
        // If the scratch buffer can't grow, the entry is stored unpacked rather than refused.
        if (bound && _scratch.resize(bound)) {
            // Only a packed form smaller than the data is worth unpacking later.
            const u32 cap = bound < size - 1 ? bound : size - 1;
            // For 100 bytes of LZF the bound is 100 + 3 + 16 = 119, so cap is 99 and any result is
            // at least one byte smaller. One byte gives cap 0 and is stored.
            const u32 packed = cap ? compress(kind, bytes, size, _scratch.data(), cap) : 0;
            if (packed && packed < size) {
                stored = _scratch.data();
                stored_size = packed;
                stored_kind = kind;
            }
        }
    }
    // Offsets and the data size are 32-bit fields, so the sum is checked in 64 bits before
    // anything is appended.
    if (u64(_data.size()) + stored_size > 0xFFFFFFF0ull) {
        log::error(kWriterChannel, "archive would pass 4 GiB at \"%s\"\n", text);
        return false;
    }
    const u32 index = _names.add(text);
    if (index == NameTable::Full) {
        log::error(kWriterChannel, "name table full at \"%s\"\n", text);
        return false;
    }
    FileSystemArchive::Entry e;
    e.name_index = index;
    // Must be read before the write below, which moves the end of the data. The offset counts from
    // the start of the data block, not of the archive.
    e.offset = _data.size();
    e.size = size;
    e.packed_size = stored_kind == CompressionStored ? size : stored_size;
    e.kind = stored_kind;
    // An empty entry writes nothing, so it shares its offset with the entry that follows.
    if (stored_size && _data.write(stored, stored_size) != stored_size) {
        log::error(kWriterChannel, "out of memory at \"%s\"\n", text);
        return false;
    }
    if (_entries.append(1, &e, 64) < 0) {
        log::error(kWriterChannel, "out of memory at \"%s\"\n", text);
        return false;
    }
    return true;
}

bool ArchiveWriter::add_file(const char* name, const char* disk_path, u32 kind)
{
    FileSystem* disk = FileSystem::get(0);
    InputStream* in = disk->open_read(disk_path);
    if (!in)
        return false;
    Array<u8> bytes(mem::tmp_mem());
    const u32 size = in->size();
    // At least one byte is allocated, so an empty file also has a buffer to pass on. A short read
    // counts as a failure.
    bool ok = bytes.resize(size ? size : 1) && in->read(size, bytes.data()) == size;
    disk->close(in);
    if (!ok) {
        log::error(kWriterChannel, "failed to read \"%s\"\n", disk_path);
        return false;
    }
    // The local buffer goes away on return; add has by then copied the bytes, packed or not, into
    // the data stream.
    return add(name, bytes.data(), size, kind);
}

bool ArchiveWriter::write(OutputStream* out) const
{
    if (!out)
        return false;
    MemOutputStream head;
    head.write("TARC", 4);
    _names.write(&head);
    head.write_u32(_entries.count());
    // The records are copied straight from the array's memory, so Entry must occupy exactly
    // EntryRecordSize bytes; changing its fields changes the file format.
    if (_entries.count())
        head.write(_entries.data(), _entries.count() * FileSystemArchive::EntryRecordSize);
    head.write_u32(_data.size());
    const u32 head_size = head.size();
    const u32 data_size = _data.size();
    // Disk files count written elements, memory streams bytes: either way a write answers
    // non-zero only when it wrote everything.
    bool ok = out->write(head.data(), head_size) != 0;
    // An empty data block is skipped because a write of nothing may answer 0, which would be taken
    // for a failure.
    if (ok && data_size)
        ok = out->write(_data.data(), data_size) != 0;
    if (!ok)
        log::error(kWriterChannel, "failed to write the archive\n");
    return ok;
}

bool ArchiveWriter::write_file(const char* path) const
{
    FileSystem* disk = FileSystem::get(0);
    OutputStream* out = disk->open_write(path);
    if (!out)
        return false;
    const bool ok = write(out);
    disk->close(out);
    return ok;
}

} // namespace tarnel::io
