// Streams: the one way the engine reads and writes bytes (files, archive entries, memory blocks).
//
// Contract: io::InputStream and io::OutputStream share io::StreamBase, which carries the byte
// order (1 native little-endian, 2 swapped big-endian; every stream starts at 1). Fixed-order
// reads (read_u32, read_u32_swapped, ...) ignore byte_order; the order-aware reads are the three
// io::StreamBase forms, called qualified on an input stream: `in->StreamBase::read_u32()`.
// A read past the end logs on the stream's channel, answers 0 and leaves the cursor. Values may
// lie at any byte offset. Streams take no locks: one thread uses one stream at a time. Streams
// handed out by a file system are given back through its close(), never deleted by the caller.
#pragma once
#include "Core/base/Types.h"
#include <cstdarg>

namespace tarnel::io {

class InputStream;

enum ByteOrder : u32 {
    ByteOrderNative = 1,  // little-endian
    ByteOrderSwapped = 2, // big-endian
};

class StreamBase {
public:
    StreamBase() = default;
    virtual ~StreamBase() = default;
    StreamBase(const StreamBase&) = delete;
    StreamBase& operator=(const StreamBase&) = delete;

    virtual u32 size() const = 0;
    virtual u32 position() const = 0;
    virtual bool eof() const = 0;
    // Moves to an absolute offset / forward / backward; see each stream for refused moves.
    virtual int seek(u32 pos) = 0;
    virtual int skip(u32 count) = 0;
    virtual int back(u32 count) = 0;

    // Reads in the stream's byte_order; 0 without reading for any order other than 1 or 2, and 0
    // on a stream that is not an input stream.
    u16 read_u16();
    u32 read_u32();
    f32 read_f32();

    u32 byte_order = ByteOrderNative;

protected:
    virtual InputStream* as_input_stream() { return nullptr; }
};

class InputStream : public StreamBase {
public:
    virtual i8 read_i8() = 0;
    virtual u8 read_u8() = 0;
    virtual i16 read_i16() = 0;
    virtual u16 read_u16() = 0;
    virtual i32 read_i32() = 0;
    virtual u32 read_u32() = 0;
    virtual u16 read_u16_swapped() = 0;
    virtual u32 read_u32_swapped() = 0;
    virtual u64 read_u64_swapped() = 0;
    virtual u64 read_u64() = 0;
    virtual f32 read_f32() = 0;
    virtual f32 read_f32_swapped() = 0;
    // Copies up to count bytes to dst; answers the number copied.
    virtual u32 read(u32 count, void* dst) = 0;
    // One text line into buf of max_len bytes (NUL included, at least 1). CR, LF and any pair of
    // them end a line and are not stored; a line longer than max_len - 1 is cut and continues in
    // the next call. Answers the characters stored.
    virtual u32 read_line(u32 max_len, char* buf) = 0;
    // The next count bytes in the stream's own memory without moving, or null.
    virtual const u8* direct_pointer(u32 count) = 0;

    u32 read_string(u32 max_len, char* buf) { return read_line(max_len, buf); }

protected:
    InputStream* as_input_stream() final { return this; }
};

class OutputStream : public StreamBase {
public:
    // Typed writes answer what the stream counts as written (bytes for memory, elements for disk).
    virtual u32 write_u8(u8 value) = 0;
    virtual u32 write_u16(u16 value) = 0;
    virtual u32 write_u32(u32 value) = 0;
    virtual u32 write_u16_swapped(u16 value) = 0;
    virtual u32 write_u32_swapped(u32 value) = 0;
    virtual u32 write_u64(u64 value) = 0;
    virtual u32 write_u64_swapped(u64 value) = 0;
    virtual u32 write_f32(f32 value) = 0;
    virtual u32 write_f32_swapped(f32 value) = 0;
    virtual u32 write(const void* src, u32 count) = 0;
    virtual u32 fill(u32 count, u8 byte) = 0;
    // Formatted text without a terminating NUL (one call keeps at most 1023 bytes).
    virtual u32 vprintf(const char* fmt, va_list args) = 0;
    u32 printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// Steps over a UTF-8 byte-order mark (EF BB BF) at the stream's position, which text readers
// take as no part of the document; true when there was one (the stream is left where it was
// otherwise).
inline bool skip_utf8_bom(InputStream* in)
{
    if (in == nullptr)
        return false;
    const u32 at = in->position();
    if (in->size() < at || in->size() - at < 3)
        return false;
    u8 b[3] = {};
    if (in->read(3, b) == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return true;
    in->seek(at);
    return false;
}

// Byte-swap helpers shared by the stream implementations.
inline u16 swap_u16(u16 v)
{
    return __builtin_bswap16(v);
}
inline u32 swap_u32(u32 v)
{
    return __builtin_bswap32(v);
}
inline u64 swap_u64(u64 v)
{
    return __builtin_bswap64(v);
}

} // namespace tarnel::io
