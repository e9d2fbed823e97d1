// Writer of TARC archives (the format io::FileSystemArchive reads), for tools and tests.
//
// Contract: entries are added in order, each stored, LZF- or LZ4-packed; a packed form that is
// not smaller than the data is stored instead. Names keep their text with '\' turned into '/'.
// The whole archive is built in memory ("TmpMem") and written in one go. Failures (no memory,
// an archive past 4 GiB, a file that does not read, an output that does not write) answer false
// with a log line on "ArchiveWriter". One thread.
#pragma once
#include "Core/base/NameTable.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_MemStream.h"

namespace tarnel::io {

class ArchiveWriter {
public:
    ArchiveWriter();

    // Adds an entry of size bytes packed with kind (0 stored, 1 LZF, 4 LZ4).
    bool add(const char* name, const void* bytes, u32 size, u32 kind);
    // Adds the file at disk_path (read through slot 0) under name.
    bool add_file(const char* name, const char* disk_path, u32 kind);
    u32 count() const { return _entries.count(); }
    const FileSystemArchive::Entry& entry(u32 i) const { return _entries[i]; }

    // Writes the archive to out; false when not every byte was written.
    bool write(OutputStream* out) const;
    // Writes the archive to a file through slot 0.
    bool write_file(const char* path) const;

private:
    NameTable _names;
    Array<FileSystemArchive::Entry> _entries;
    MemOutputStream _data;
    Array<u8> _scratch;
};

} // namespace tarnel::io
