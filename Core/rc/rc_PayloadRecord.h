// The record of a class whose writer makes its payload apart: T::write_payload(out, sources...)
// into memory, framed by the 20-byte header of T::ClassName at the version asked.
#pragma once
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::rc {

template <class T, class... Sources>
bool write_payload_record(io::OutputStream* out, u8 version, const Sources&... sources)
{
    io::MemOutputStream payload;
    if (!T::write_payload(&payload, sources...))
        return false;
    return write_record(out, T::ClassName, version, payload.data(), payload.size());
}

} // namespace tarnel::rc
