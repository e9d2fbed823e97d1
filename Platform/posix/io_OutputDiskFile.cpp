// Disk output file over the C runtime's buffered file.
#include "Core/io/io_OutputDiskFile.h"
#include "Core/base/OsServices.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Platform/posix/io_DiskPath.h"

#include <cstring>

namespace tarnel::io {

// A file that is already open stays as it is: the path is then not looked at and the result is
// true. Call close() first to move to another file.
bool OutputDiskFile::open(const char* path)
{
    char native[disk::MaxPath];
    if (!_file && disk::native_path(path, native, sizeof(native))) {
        // Write into an existing file of another letter case rather than beside it.
        char resolved[disk::MaxPath];
        // With no resolved name the native path is used as it stands, so a file that doesn't exist
        // yet can still be created.
        const char* target = disk::resolve_path(native, resolved, sizeof(resolved)) ? resolved : native;
        // Never through a symbolic link out of the file's folder.
        _file = os::open_private_file(target);
    }
    if (!_file) {
        log::error("OutputDiskFile", "FAILED to open \"%s\" for writing\n", path ? path : "(null)");
        return false;
    }
    return true;
}

void OutputDiskFile::close()
{
    if (_file) {
        std::fflush(_file);
        std::fclose(_file);
        // Cleared so that a second close() does nothing and open() can take a new path.
        _file = nullptr;
    }
}

// The guard the other methods call before they touch the stream: on false they return 0, false or
// -1, and no null stream reaches the C runtime.
bool OutputDiskFile::check_open() const
{
    if (_file)
        return true;
    if (core::report_assertion("_file", "", "posix/io_OutputDiskFile", __LINE__, false))
        TARNEL_DEBUG_BREAK();
    return false;
}

// Measures by seeking to the end and back, so the write position survives: at 4 in a file of 10
// bytes it returns 10 and the next write still lands at 4.
u32 OutputDiskFile::size() const
{
    if (!check_open())
        return 0;
    const long at = std::ftell(_file);
    std::fseek(_file, 0, SEEK_END);
    const long end = std::ftell(_file);
    std::fseek(_file, at, SEEK_SET);
    return end < 0 ? 0 : u32(end);
}

u32 OutputDiskFile::position() const
{
    if (!check_open())
        return 0;
    const long at = std::ftell(_file);
    return at < 0 ? 0 : u32(at);
}

bool OutputDiskFile::eof() const
{
    return check_open() && std::feof(_file) != 0;
}

int OutputDiskFile::seek(u32 pos)
{
    return check_open() ? std::fseek(_file, long(pos), SEEK_SET) : -1;
}

int OutputDiskFile::skip(u32 count)
{
    return check_open() ? std::fseek(_file, long(count), SEEK_CUR) : -1;
}

int OutputDiskFile::back(u32 count)
{
    // The cast comes before the minus: negated as a u32, 4 would become 4294967292 and move
    // forward.
    return check_open() ? std::fseek(_file, -long(count), SEEK_CUR) : -1;
}

// Returns the number of items, not bytes: 1 when the whole value was taken, otherwise 0. The typed
// writers pass this on, while write() returns a byte count.
u32 OutputDiskFile::put(const void* bytes, u32 width)
{
    if (!check_open())
        return 0;
    return u32(std::fwrite(bytes, width, 1, _file));
}

u32 OutputDiskFile::write_u8(u8 value)
{
    return put(&value, 1);
}
u32 OutputDiskFile::write_u16(u16 value)
{
    return put(&value, 2);
}
u32 OutputDiskFile::write_u32(u32 value)
{
    return put(&value, 4);
}
u32 OutputDiskFile::write_u64(u64 value)
{
    return put(&value, 8);
}

u32 OutputDiskFile::write_u16_swapped(u16 value)
{
    value = swap_u16(value);
    return put(&value, 2);
}

u32 OutputDiskFile::write_u32_swapped(u32 value)
{
    value = swap_u32(value);
    return put(&value, 4);
}

u32 OutputDiskFile::write_u64_swapped(u64 value)
{
    value = swap_u64(value);
    return put(&value, 8);
}

u32 OutputDiskFile::write_f32(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return put(&bits, 4);
}

u32 OutputDiskFile::write_f32_swapped(f32 value)
{
    // The swap is done on the integer bits, because a swapped pattern held in a float could be a
    // NaN that changes when copied.
    u32 bits;
    std::memcpy(&bits, &value, 4);
    bits = swap_u32(bits);
    return put(&bits, 4);
}

u32 OutputDiskFile::write(const void* src, u32 count)
{
    if (!check_open())
        return 0;
    if (!count)
        return 0;
    // Written as one item, so the result is all or nothing; after a 0 part of the bytes may still
    // have gone out.
    return std::fwrite(src, count, 1, _file) == 1 ? count : 0;
}

u32 OutputDiskFile::fill(u32 count, u8 byte)
{
    if (!check_open())
        return 0;
    u32 n = 0;
    // Stops at the first byte refused, so unlike write() it can return a partial count.
    while (n < count && std::fputc(byte, _file) != EOF)
        ++n;
    return n;
}

u32 OutputDiskFile::vprintf(const char* fmt, va_list args)
{
    if (!check_open())
        return 0;
    char text[1024];
    // A text longer than the buffer is cut (its terminator is not written).
    int n = core::vformat_to(text, sizeof(text), fmt, args);
    if (n <= 0)
        return 0;
    // For a length of 2000 the buffer holds at most 1023 characters, and strlen gives what is
    // really there.
    if (u32(n) >= sizeof(text))
        n = int(std::strlen(text));
    return write(text, u32(n));
}

} // namespace tarnel::io
