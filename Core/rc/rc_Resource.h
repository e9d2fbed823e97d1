// Resources: the common base of everything loaded from a package, and the package record header.
//
// Contract: a resource is made from a package record by the pool of its class
// (Core/rc/rc_ResourcePool.h) and lives until the pool destroys it. It is known by its name; the
// name's 32-bit hash is its id everywhere ("%08X" in messages). load reads a record stream (the
// 20-byte header, then the unpacked payload, or the header alone for a record streamed later);
// the stream's memory is reused by the next record, so load copies what it keeps. Every load
// starts with read_record_header, which refuses a record of another format version with
// "version mismatch in ..." on the class's channel. Resources are used from the main thread only.
#pragma once
#include "Core/base/HString.h"
#include "Core/base/Types.h"

namespace tarnel::io {
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel::rc {

// Flags byte of a record.
enum RecordFlags : u8 {
    RecordStreamable = 1 << 0,
    RecordForceStreamIn = 1 << 1,
};

// The 20 bytes in front of every record's payload (little-endian in the file).
struct RecordHeader {
    static constexpr u32 Size = 20;
    // Bytes of the header counted by size: everything behind the size field.
    static constexpr u32 CountedSize = 16;

    u32 size = 0;        // bytes behind this field: 16 header bytes and the packed payload
    u32 class_id = 0;    // hash of the class name
    u32 index = 0;       // position of the record in its package's data block
    u8 data_version = 0; // the class's format version
    u8 compression = 0;  // 0 stored, 1 LZF, 4 LZ4
    u8 flags = 0;        // RecordFlags
    u8 reserved = 0;
    u32 unpacked_size = 0; // payload bytes once unpacked

    u32 packed_size() const { return size >= CountedSize ? size - CountedSize : 0; }
    // A record streamed later carries only its header at load.
    bool is_deferred() const { return (flags & RecordStreamable) && !(flags & RecordForceStreamIn); }

    void parse(const u8* bytes);
    void store(u8* bytes) const;
};

// Reads the record header from in and checks its format version. False, with "version mismatch
// in \"name\": need N, got M; package must be rebuilt" (or a line about a short record) on
// channel, when the record is not readable by the class; nothing more is read then.
bool read_record_header(io::InputStream* in, const char* name, u32 format_version, const char* channel,
                        RecordHeader* out = nullptr);

class Resource {
public:
    explicit Resource(const char* name);
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Prints details of the resource through the log's print; the base prints nothing.
    virtual void dump(u32 level);
    // Reads the resource from a record stream; false leaves the resource unusable.
    virtual bool load(io::InputStream* in) = 0;
    // Releases what load acquired; classes that keep everything until destruction keep the base.
    virtual bool unload();
    // Per-resource notifications; the base answers true and does nothing.
    virtual bool hook_a();
    virtual bool hook_b();
    // Called when a stream-in completes; the base answers true.
    virtual bool on_stream_in();

    u32 id() const { return name.id(); }
    // Kind 0 the first memory figure, 1 the second, 2 their sum, anything else 0.
    u32 memory_size(u32 kind) const;
    u32 stream_state() const { return _stream_state; }

    // A stream-in was requested (state 1); answers true.
    bool set_loaded();
    // The stream-in completed: on_stream_in, then state 2; answers the hook's result.
    bool release_slot();

    HString name;
    u32 _size_secondary = 0;
    u32 _size_primary = 0;
    u32 _spare = 0;
    u32 _stream_state = 0;
};

// Writes one record: the 20-byte header of class_name at version, then size bytes of payload.
bool write_record(io::OutputStream* out, const char* class_name, u8 version, const void* payload, u32 size);

} // namespace tarnel::rc
