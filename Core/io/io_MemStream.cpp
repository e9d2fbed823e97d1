// Memory input and output streams.
#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include <cstring>

namespace tarnel::io {

namespace {

// Reads from and writes to blocks of memory through the stream interface. The input side walks a
// cursor over a range it only borrows and checks the bytes left before it reads; a typed read that
// does not fit warns and answers 0 without moving. The output side owns a buffer from tmp_mem: a
// write first asks grow() for room at the end, then copies into the place it answers. Writers
// answer the number of bytes appended, or 0 when no room could be had.
const char* const kMemInChannel = "InMemStream";

// Uses memcpy instead of a pointer cast, because the cursor can stand at any byte and need not be
// aligned for T. The caller checks that sizeof(T) bytes remain.
template <typename T>
inline T memin_load(const u8* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

} // namespace

MemInputStream::MemInputStream(const void* data, u32 len)
    : begin(static_cast<const u8*>(data)), end(static_cast<const u8*>(data) + len),
      cursor(static_cast<const u8*>(data)), length(len)
{}

int MemInputStream::seek(u32 pos)
{
    if (pos < length) {
        cursor = begin + pos;
        return 0;
    }
    log::warning(kMemInChannel, "attempt to seek beyond end (%ul/%u), ignoring\n", pos, length);
    return -1;
}

int MemInputStream::skip(u32 count)
{
    const size_t left = size_t(end - cursor);
    // All or nothing: with 4 bytes left, skip(6) reports 2 and leaves the cursor where it is.
    // Comparing counts avoids forming a pointer past the end.
    if (count <= left) {
        cursor += count;
        return 0;
    }
    log::warning(kMemInChannel, "attempt to skip %u beyond end, ignoring\n", u32(count - left));
    return -1;
}

// Unlike skip(), this moves even when it fails: after 3 bytes, back(5) reports 2, stops at the
// beginning and answers -1.
int MemInputStream::back(u32 count)
{
    const size_t done = size_t(cursor - begin);
    if (count <= done) {
        cursor -= count;
        return 0;
    }
    log::warning(kMemInChannel, "attempt to back() %u bytes before begin, forcing to begin\n", u32(count - done));
    cursor = begin;
    return -1;
}

// A typed read: the value when its width remains, else a warning naming the type and 0.
#define TARNEL_MEMIN_READ(T, type_text, swap)                                                   \
    if (size_t(end - cursor) < sizeof(T)) {                                                     \
        log::warning(kMemInChannel, "attempt to read " type_text " beyond end, returning 0\n"); \
        return 0;                                                                               \
    }                                                                                           \
    T v = memin_load<T>(cursor);                                                                \
    cursor += sizeof(T);                                                                        \
    return swap(v)

#define TARNEL_MEMIN_SAME(v) (v)

i8 MemInputStream::read_i8()
{
    TARNEL_MEMIN_READ(i8, "int8_t", TARNEL_MEMIN_SAME);
}
u8 MemInputStream::read_u8()
{
    TARNEL_MEMIN_READ(u8, "uint8_t", TARNEL_MEMIN_SAME);
}
i16 MemInputStream::read_i16()
{
    TARNEL_MEMIN_READ(i16, "int16_t", TARNEL_MEMIN_SAME);
}
u16 MemInputStream::read_u16()
{
    TARNEL_MEMIN_READ(u16, "uint16_t", TARNEL_MEMIN_SAME);
}
i32 MemInputStream::read_i32()
{
    TARNEL_MEMIN_READ(i32, "int32_t", TARNEL_MEMIN_SAME);
}
u32 MemInputStream::read_u32()
{
    TARNEL_MEMIN_READ(u32, "uint32_t", TARNEL_MEMIN_SAME);
}
// Reads the opposite byte order: bytes 12 34 load as 0x3412 on a little-endian machine and are
// answered as 0x1234.
u16 MemInputStream::read_u16_swapped()
{
    TARNEL_MEMIN_READ(u16, "uint16_t", swap_u16);
}
u32 MemInputStream::read_u32_swapped()
{
    TARNEL_MEMIN_READ(u32, "uint32_t", swap_u32);
}
u64 MemInputStream::read_u64_swapped()
{
    TARNEL_MEMIN_READ(u64, "uint64_t", swap_u64);
}
u64 MemInputStream::read_u64()
{
    TARNEL_MEMIN_READ(u64, "uint64_t", TARNEL_MEMIN_SAME);
}

#undef TARNEL_MEMIN_SAME
#undef TARNEL_MEMIN_READ

f32 MemInputStream::read_f32()
{
    if (size_t(end - cursor) < 4) {
        log::warning(kMemInChannel, "attempt to read float beyond end, returning 0\n");
        return 0.0f;
    }
    f32 v = memin_load<f32>(cursor);
    cursor += 4;
    return v;
}

f32 MemInputStream::read_f32_swapped()
{
    if (size_t(end - cursor) < 4) {
        log::warning(kMemInChannel, "attempt to read float beyond end, returning 0\n");
        return 0.0f;
    }
    u32 bits = swap_u32(memin_load<u32>(cursor));
    cursor += 4;
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

u32 MemInputStream::read(u32 count, void* dst)
{
    const size_t left = size_t(end - cursor);
    // Cuts the request to what is left, without a warning: 8 asked with 5 left copies 5. Callers
    // must compare the answer with count.
    const u32 n = count < left ? count : u32(left);
    if (n) {
        std::memcpy(dst, cursor, n);
        cursor += n;
    }
    return n;
}

u32 MemInputStream::read_line(u32 max_len, char* buf)
{
    TARNEL_ASSERT(max_len);
    if (!max_len || !buf)
        return 0;
    u32 n = 0;
    // n + 1 leaves room for the NUL: a max_len of 4 on "abcdef" gives "abc", and the next call
    // goes on at 'd'.
    while (n + 1 < max_len && cursor < end) {
        const u8 c = *cursor++;
        if (c == 13 || c == 10) {
            if (cursor < end && (*cursor == 13 || *cursor == 10))
                ++cursor;
            break;
        }
        buf[n++] = char(c);
    }
    buf[n] = 0;
    return n;
}

// The cursor does not move; a caller that uses the bytes in place must skip() them itself.
const u8* MemInputStream::direct_pointer(u32 count)
{
    return size_t(end - cursor) >= count ? cursor : nullptr;
}

// ---------------------------------------------------------------------------------------------

MemOutputStream::~MemOutputStream()
{
    if (_data)
        mem::tmp_mem()->free(_data);
}

int MemOutputStream::seek(u32)
{
    if (core::report_assertion("false", "NOT_IMPL!", "io_MemStream", __LINE__, false))
        TARNEL_DEBUG_BREAK();
    return 0;
}

int MemOutputStream::skip(u32)
{
    if (core::report_assertion("false", "NOT_IMPL!", "io_MemStream", __LINE__, false))
        TARNEL_DEBUG_BREAK();
    return 0;
}

int MemOutputStream::back(u32)
{
    if (core::report_assertion("false", "NOT_IMPL!", "io_MemStream", __LINE__, false))
        TARNEL_DEBUG_BREAK();
    return 0;
}

// The answered pointer is good only until the next call, as realloc() may move the buffer. When
// null is answered, _data, _used and _total are unchanged.
u8* MemOutputStream::grow(u32 count)
{
    const u64 needed = u64(_used) + count;
    if (needed > 0xffffffffull)
        return nullptr;
    if (needed > _total) {
        // At least half as much again: a stream written in many small pieces (the text writer's
        // lines) costs a copy per doubling, not one per write.
        const u64 grown = u64(_total) + _total / 2;
        // With 100 of 100 bytes used, 10 more need 110, growth gives 150, and rounding up to 8
        // makes 152.
        u64 want = ((needed > grown ? needed : grown) + 7) & ~u64(7);
        // Near 4 GiB the growth or the rounding may leave the u32 range although the needed size
        // still fits.
        if (want > 0xffffffffull)
            want = needed;
        size_t usable = 0;
        void* block = mem::tmp_mem()->realloc(_data, size_t(want), &usable);
        if (!block)
            return nullptr;
        _data = static_cast<u8*>(block);
        _total = usable >= want && usable <= 0xffffffffull ? u32(usable) : u32(want);
    }
    u8* at = _data + _used;
    _used = u32(needed);
    return at;
}

template <typename T>
static inline u32 memout_put(u8* at, T v)
{
    if (!at)
        return 0;
    std::memcpy(at, &v, sizeof(T));
    return sizeof(T);
}

// In these writers the number given to grow() must equal the width of value, since memout_put()
// copies sizeof(T) bytes into the reserved space.
u32 MemOutputStream::write_u8(u8 value)
{
    return memout_put(grow(1), value);
}
u32 MemOutputStream::write_u16(u16 value)
{
    return memout_put(grow(2), value);
}
u32 MemOutputStream::write_u32(u32 value)
{
    return memout_put(grow(4), value);
}
u32 MemOutputStream::write_u16_swapped(u16 value)
{
    return memout_put(grow(2), swap_u16(value));
}
u32 MemOutputStream::write_u32_swapped(u32 value)
{
    return memout_put(grow(4), swap_u32(value));
}
u32 MemOutputStream::write_u64(u64 value)
{
    return memout_put(grow(8), value);
}
u32 MemOutputStream::write_u64_swapped(u64 value)
{
    return memout_put(grow(8), swap_u64(value));
}
u32 MemOutputStream::write_f32(f32 value)
{
    return memout_put(grow(4), value);
}

u32 MemOutputStream::write_f32_swapped(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return memout_put(grow(4), swap_u32(bits));
}

u32 MemOutputStream::write(const void* src, u32 count)
{
    if (!count)
        return 0;
    // src must not point into this stream's own buffer, which grow() may move before the copy.
    u8* at = grow(count);
    if (!at)
        return 0;
    std::memcpy(at, src, count);
    return count;
}

u32 MemOutputStream::fill(u32 count, u8 byte)
{
    if (!count)
        return 0;
    u8* at = grow(count);
    if (!at)
        return 0;
    std::memset(at, byte, count);
    return count;
}

u32 MemOutputStream::vprintf(const char* fmt, va_list args)
{
    char text[1024];
    // A cut text keeps its terminating NUL as the last appended byte.
    const int n = core::vformat_to(text, 1023, fmt, args);
    if (n <= 0)
        return 0;
    // Only the n counted bytes are appended, so a text that fits goes in without its NUL.
    return write(text, u32(n));
}

} // namespace tarnel::io
