// Record helpers shared by the level-logic resources (world segments and the Logic3D sets): the
// bytes a record stream still holds, the framing of a payload with the 20-byte record header, and
// the check of a counted block against the bytes left.
//
// Contract: fits(in, count, size) answers whether count elements of size bytes (64-bit product)
// remain in the stream; write_record is the cache's.
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/base/Stream.h"
#include "Core/base/Types.h"
#include "Core/rc/rc_Resource.h"

#include <cstring>

namespace tarnel::game::rec {

inline u64 bytes_left(const io::InputStream* in)
{
    return in->size() > in->position() ? u64(in->size() - in->position()) : 0;
}

inline bool fits(const io::InputStream* in, u64 count, u64 elem_size)
{
    return count * elem_size <= bytes_left(in);
}

// A u32 count in the stream's byte order whose count * elem_size bytes follow; false (logged on
// channel with the resource and what) when the count or its elements are not there.
bool read_count(io::InputStream* in, u32 elem_size, u32* count, const char* channel, const char* name,
                const char* what);

// The record header of that version and the set's name table behind it; false (logged on
// channel with the resource) when either is bad.
bool read_head(io::InputStream* in, const char* name, u8 version, const char* channel, NameTable& names);

// A value of the record's block at p (unaligned, in the block's byte order).
template <class T>
T load(const u8* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// bytes raw bytes into out (the caller has checked that they remain); false when out cannot hold them.
inline bool read_block(io::InputStream* in, u32 bytes, Array<u8>& out)
{
    if (!out.resize(bytes))
        return false;
    return bytes == 0 || in->read(bytes, out.data()) == bytes;
}

using rc::write_record;

// The text for an index of a name table (null outside it) and its printable form.
inline const char* text_or(const char* text, const char* fallback)
{
    return text != nullptr ? text : fallback;
}

} // namespace tarnel::game::rec
