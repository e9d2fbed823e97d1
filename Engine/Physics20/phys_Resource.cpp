// Shared by the physics resource classes: record framing and counted arrays.
#include "Engine/Physics20/phys_Resource.h"

#include "Core/base/HString.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::phys {

// The element type stays with the caller: reserve resizes target to a byte size and returns its
// storage, or null on failure.
bool read_counted_bytes(io::InputStream* in, u32 elem_size, void* (*reserve)(void*, u64), void* target, u32* count,
                        const char* channel, const char* name, const char* what)
{
    if (stream_bytes_left(in) < 4) {
        log::error(channel, "\"%s\": record ends before its %s count, ignoring it\n", name, what);
        return false;
    }
    const u32 n = in->read_u32();
    // In 32 bits, 0x40000000 elements of 4 bytes would wrap to 0 and pass the check below.
    const u64 bytes = u64(n) * elem_size;
    if (bytes > stream_bytes_left(in)) {
        log::error(channel, "\"%s\" claims %u %s (%llu bytes), more than its record holds, ignoring it\n", name, n,
                   what, static_cast<unsigned long long>(bytes));
        return false;
    }
    *count = n;
    // Null from reserve means failure further down, so an empty array is resized here without
    // looking at the pointer.
    if (bytes == 0) {
        reserve(target, 0);
        return true;
    }
    void* dst = reserve(target, bytes);
    if (dst == nullptr) {
        log::error(channel, "\"%s\": no memory for %u %s, ignoring it\n", name, n, what);
        return false;
    }
    // On a short read, count and target have already changed, so only a true result makes them
    // usable.
    return in->read(u32(bytes), dst) == u32(bytes);
}

} // namespace tarnel::phys
