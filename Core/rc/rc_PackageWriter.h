// Writer of packages (the "TP25" format rc::Cache reads), for tools and tests.
//
// Contract: references and records are added in order; each record's payload is packed with its
// kind (0 stored, 1 LZF, 4 LZ4), and a payload the codec cannot pack is stored. Names go to the
// package's name table once each; every record gets one resource-table entry. The package is
// built in memory ("TmpMem") and written in one go. The compile date defaults to the time the
// writer was made (UTC). Failures (a reference table of 1024 bytes or more, more than 65,535
// names, a package past 4 GiB, no memory, an output that does not write) answer false with a log
// line on "PackageWriter". One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_MemStream.h"

namespace tarnel::rc {

class PackageWriter {
public:
    // Compiler version written when none is set: 1.000 (major in bits 12-15, minor in 0-11).
    static constexpr u16 DefaultCompilerVersion = 0x1000;

    struct Record {
        u32 class_id;
        u32 name_index;
        u8 data_version;
        u8 compression;
        u8 flags;
        u32 unpacked_size;
        u32 packed_offset; // into the packed data
        u32 packed_size;
    };

    PackageWriter();

    void set_compiler_version(u16 word) { _compiler_version = word; }
    void set_compiled(u16 year, u8 month, u8 day, u8 hour, u8 minute);
    // Adds a package this one needs (loaded before it).
    bool add_reference(const char* package);
    // Adds a record of a class (named, or by its id) with its data version, flags (bit 0
    // streamable, bit 1 force stream-in) and payload packed with kind.
    bool add_record(const char* class_name, const char* name, u8 data_version, const void* payload, u32 size,
                    u32 kind = 0, u8 flags = 0);
    bool add_record_by_id(u32 class_id, const char* name, u8 data_version, const void* payload, u32 size, u32 kind = 0,
                          u8 flags = 0);

    u32 count() const { return _records.count(); }
    const Record& record(u32 i) const { return _records[i]; }
    u32 reference_bytes() const { return _refs.count(); }

    // Writes the package to out; false when not every byte was written.
    bool write(io::OutputStream* out) const;
    // Writes the package to a file through slot 0.
    bool write_file(const char* path) const;

private:
    u16 _compiler_version = DefaultCompilerVersion;
    u16 _year = 1970;
    u8 _month = 1, _day = 1, _hour = 0, _minute = 0;
    Array<u8> _refs;
    NameTable _names;
    Array<Record> _records;
    io::MemOutputStream _data;
    Array<u8> _scratch;
};

} // namespace tarnel::rc
