#include "Core/rc/rc_PackageWriter.h"

#include "Core/base/Date.h"
#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"

#include <cstring>

namespace tarnel::rc {

namespace {

constexpr const char* RcWriterChannel = "PackageWriter";

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void rc_writer_civil(i64 days, int* y, int* m, int* d)
{
    days += 719468;
    const i64 era = (days >= 0 ? days : days - 146096) / 146097;
    const i64 doe = days - era * 146097;
    const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const i64 mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

} // namespace

PackageWriter::PackageWriter()
    : _refs(mem::tmp_mem()), _names(mem::string_mem()), _records(mem::tmp_mem()), _scratch(mem::tmp_mem())
{
    const da::Date now;
    const i64 secs = i64(now.value() / 1000000u);
    int y, m, d;
    rc_writer_civil(secs / 86400, &y, &m, &d);
    const i64 in_day = secs % 86400;
    set_compiled(u16(y), u8(m), u8(d), u8(in_day / 3600), u8(in_day / 60 % 60));
}

void PackageWriter::set_compiled(u16 year, u8 month, u8 day, u8 hour, u8 minute)
{
    _year = year;
    _month = month;
    _day = day;
    _hour = hour;
    _minute = minute;
}

bool PackageWriter::add_reference(const char* package)
{
    if (package == nullptr || package[0] == 0) {
        log::error(RcWriterChannel, "empty reference, ignoring it\n");
        return false;
    }
    const u32 len = u32(std::strlen(package));
    const u32 padded = (len + 4) & ~3u;
    if (u64(_refs.count()) + padded >= MaxReferenceBytes) {
        log::error(RcWriterChannel, "reference \"%s\" does not fit the reference table (%u bytes at most)\n", package,
                   MaxReferenceBytes - 1);
        return false;
    }
    const i32 at = _refs.append(padded, nullptr, 64);
    if (at < 0)
        return false;
    std::memset(&_refs[u32(at)], 0, padded);
    std::memcpy(&_refs[u32(at)], package, len);
    return true;
}

bool PackageWriter::add_record(const char* class_name, const char* name, u8 data_version, const void* payload, u32 size,
                               u32 kind, u8 flags)
{
    if (class_name == nullptr || class_name[0] == 0) {
        log::error(RcWriterChannel, "record \"%s\" has no class, ignoring it\n", name ? name : "");
        return false;
    }
    return add_record_by_id(core::hash_string(class_name), name, data_version, payload, size, kind, flags);
}

bool PackageWriter::add_record_by_id(u32 class_id, const char* name, u8 data_version, const void* payload, u32 size,
                                     u32 kind, u8 flags)
{
    if (name == nullptr || name[0] == 0) {
        log::error(RcWriterChannel, "record without a name, ignoring it\n");
        return false;
    }
    if (size != 0 && payload == nullptr) {
        log::error(RcWriterChannel, "record \"%s\" has no payload, ignoring it\n", name);
        return false;
    }
    if (kind != io::CompressionStored && kind != io::CompressionLzf && kind != io::CompressionLz4) {
        log::error(RcWriterChannel, "record \"%s\": unknown compression kind %u\n", name, kind);
        return false;
    }
    const u32 index = _names.add(name);
    if (index == NameTable::Full) {
        log::error(RcWriterChannel, "name table full, ignoring \"%s\"\n", name);
        return false;
    }
    const void* bytes = payload;
    u32 packed = size;
    if (kind != io::CompressionStored && size != 0) {
        const u32 bound = io::compress_bound(kind, size);
        if (bound == 0 || !_scratch.resize(bound)) {
            log::error(RcWriterChannel, "no memory to pack \"%s\"\n", name);
            return false;
        }
        packed = io::compress(kind, payload, size, _scratch.data(), bound);
        if (packed == 0) {
            kind = io::CompressionStored;
            packed = size;
        } else {
            bytes = _scratch.data();
        }
    } else {
        kind = io::CompressionStored;
    }
    if (u64(_data.size()) + packed + RecordHeader::Size > 0xF0000000u) {
        log::error(RcWriterChannel, "package too large, ignoring \"%s\"\n", name);
        return false;
    }
    Record rec{class_id, index, data_version, u8(kind), flags, size, _data.size(), packed};
    if (packed != 0 && _data.write(bytes, packed) != packed) {
        log::error(RcWriterChannel, "no memory for \"%s\"\n", name);
        return false;
    }
    if (_records.push_back(rec) < 0)
        return false;
    return true;
}

bool PackageWriter::write(io::OutputStream* out) const
{
    if (out == nullptr)
        return false;
    io::MemOutputStream head;
    head.write(PackageSignature, 4);
    head.write_u16(_compiler_version);
    head.write_u16(_year);
    head.write_u8(_month);
    head.write_u8(_day);
    head.write_u8(_hour);
    head.write_u8(_minute);
    head.write_u32(_refs.count());
    if (_refs.count())
        head.write(_refs.data(), _refs.count());
    _names.write(&head);
    head.write_u32(_records.count());
    for (u32 i = 0; i < _records.count(); ++i) {
        const Record& r = _records[i];
        head.write_u32(r.class_id);
        head.write_u32(0);
        head.write_u32(r.name_index);
        head.write_u32(0);
    }
    u64 data_size = 0;
    for (u32 i = 0; i < _records.count(); ++i)
        data_size += RecordHeader::Size + _records[i].packed_size;
    if (data_size > 0xFFFFFFFFu - head.size()) {
        log::error(RcWriterChannel, "package past 4 GiB\n");
        return false;
    }
    head.write_u32(u32(data_size));
    bool ok = head.size() != 0 && out->write(head.data(), head.size()) != 0;
    for (u32 i = 0; ok && i < _records.count(); ++i) {
        const Record& r = _records[i];
        RecordHeader h;
        h.size = RecordHeader::CountedSize + r.packed_size;
        h.class_id = r.class_id;
        h.index = i;
        h.data_version = r.data_version;
        h.compression = r.compression;
        h.flags = r.flags;
        h.unpacked_size = r.unpacked_size;
        u8 raw[RecordHeader::Size];
        h.store(raw);
        ok = out->write(raw, RecordHeader::Size) != 0;
        if (ok && r.packed_size)
            ok = out->write(_data.data() + r.packed_offset, r.packed_size) != 0;
    }
    if (!ok)
        log::error(RcWriterChannel, "failed to write the package\n");
    return ok;
}

bool PackageWriter::write_file(const char* path) const
{
    io::FileSystem* disk = io::FileSystem::get(0);
    io::OutputStream* out = disk->open_write(path);
    if (out == nullptr) {
        log::error(RcWriterChannel, "cannot create \"%s\"\n", path ? path : "");
        return false;
    }
    const bool ok = write(out);
    disk->close(out);
    return ok;
}

} // namespace tarnel::rc
