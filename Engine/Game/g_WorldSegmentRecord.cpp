/*
 * Vets the start of a record stream: read_head takes the header and then the name table behind it,
 * and read_count accepts a block's count only when its elements fit the bytes left.
 */
#include "Engine/Game/g_WorldSegmentRecord.h"

#include "Core/base/HString.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::game::rec {

bool read_count(io::InputStream* in, u32 elem_size, u32* count, const char* channel, const char* name, const char* what)
{
    // The caller's count is written only on success. With 100 bytes behind the count and 12-byte
    // elements, 8 passes (96) and 9 is refused (108).
    if (bytes_left(in) < 4) {
        log::error(channel, "\"%s\": record ends before its %s count, ignoring it\n", name, what);
        return false;
    }
    const u32 n = in->StreamBase::read_u32();
    if (!fits(in, n, elem_size)) {
        log::error(channel, "\"%s\" claims %u %s, more than its record holds, ignoring it\n", name, n, what);
        return false;
    }
    *count = n;
    return true;
}

bool read_head(io::InputStream* in, const char* name, u8 version, const char* channel, NameTable& names)
{
    if (!rc::read_record_header(in, name, version, channel))
        return false;
    if (!names.read(in)) {
        log::error(channel, "\"%s\": bad name table, ignoring it\n", name);
        return false;
    }
    return true;
}

} // namespace tarnel::game::rec
