// Disk input file with a two-chunk cache, on POSIX file descriptors.
#include "Core/io/io_CachedInputFile.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Platform/posix/io_DiskPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::io {

namespace {

// Reads a regular file of less than 4 GiB through fixed-size chunks loaded on demand, with at most
// MaxLoadedChunks of them in memory per file. open and open_w resolve the path and hand the
// descriptor to open_handle, which builds the chunk table; no content is read until a value is
// asked for. The typed reads go through read_value, which copies straight from a loaded chunk or
// falls back to fetch, and fetch calls load_chunk for what is missing. They share _position, the
// one cursor, without a lock, so an object serves one reader at a time.
const char* const kCachedChannel = "CachedInputFile";

// "FileMem": the chunk allocator, joined to the memory reports on first use.
struct CachedFileMem {
    mem::HeapAllocator allocator{"FileMem"};
    bool registered = false;
    ~CachedFileMem()
    {
        if (registered)
            mem::unregister_allocator(&allocator);
    }
};

mem::Allocator* cached_file_mem()
{
    static CachedFileMem holder;
    if (!holder.registered) {
        // The flag goes up before the call, so a nested call during registration would not
        // register the allocator a second time.
        holder.registered = true;
        mem::register_allocator(&holder.allocator);
    }
    return &holder.allocator;
}

} // namespace

// Gives each resource back to where it came from: chunk buffers to cached_file_mem(), the table to
// mem::tmp_mem(). The tests let it run on an object whose open failed.
CachedInputFile::~CachedInputFile()
{
    if (_chunks) {
        for (u32 i = 0; i < _chunk_count; ++i)
            if (_chunks[i].mem)
                cached_file_mem()->free(_chunks[i].mem);
        mem::tmp_mem()->free(_chunks);
        _chunks = nullptr;
    }
    _chunk_count = 0;
    _loaded_count = 0;
    if (handle >= 0)
        ::close(handle);
    handle = -1;
    _size = 0;
}

// Takes ownership of fd only on success: the members are written after the last check, so on false
// the object is still closed and the caller must close fd itself. errno tells the cause of each
// failure.
bool CachedInputFile::open_handle(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Opened without blocking (a FIFO would wait for a writer); a regular file reads as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) != 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Positions and chunk offsets are u32, so 0xFFFFFFFF bytes is the largest size accepted.
    if (u64(st.st_size) > 0xFFFFFFFFull) {
        errno = EFBIG;
        return false;
    }
    const u32 size = u32(st.st_size);
    // One more than the number of full chunks: a size of ChunkSize + 100 gives 2 entries, and
    // exactly ChunkSize gives 2 as well, so an index made from _position == _size still lands in
    // the table. An empty file gets one entry.
    const u32 count = (size >> ChunkShift) + 1;
    auto* chunks = static_cast<Chunk*>(mem::tmp_mem()->alloc(sizeof(Chunk) * count));
    if (!chunks) {
        errno = ENOMEM;
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        chunks[i].offset = i << ChunkShift;
        chunks[i].mem = nullptr;
    }
    _chunks = chunks;
    _chunk_count = count;
    _loaded_count = 0;
    _size = size;
    _position = 0;
    handle = fd;
    return true;
}

bool CachedInputFile::open(const char* path)
{
    if (is_open() || !path) {
        log::error(kCachedChannel, "failed to open \"%s\" for reading (%s)\n", path ? path : "(null)",
                   is_open() ? "already open" : "no path");
        return false;
    }
    cached_file_mem();
    char native[disk::MaxPath];
    // The answer is not needed: when nothing matches, native keeps the path as written and ::open
    // supplies the errno for the log.
    disk::resolve_path(path, native, sizeof(native));
    const int fd = native[0] ? ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat st;
    // Directories are let through here, since open_handle turns them down with EISDIR and the log
    // below then gives that cause.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::close(fd);
        log::error(kCachedChannel, "\"%s\" is not a regular file (a FIFO, a device or a socket), refusing it\n", path);
        errno = EINVAL;
        return false;
    }
    if (fd < 0 || !open_handle(fd)) {
        if (!native[0])
            errno = ENOENT;
        // close may change errno, so the cause is kept across it for last_error_text and for the
        // caller.
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        errno = saved;
        log::error(kCachedChannel, "failed to open \"%s\" for reading (%s)\n", path, core::last_error_text());
        return false;
    }
    return true;
}

bool CachedInputFile::open_w(const utf16_t* path)
{
    char text[disk::MaxPath];
    core::utf16_to_utf8(path, sizeof(text), text);
    if (is_open() || !path) {
        log::error(kCachedChannel, "failed to open \"%s\" for reading\n", text);
        return false;
    }
    cached_file_mem();
    char native[disk::MaxPath];
    disk::resolve_path(text, native, sizeof(native));
    const int fd = native[0] ? ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd < 0 || !open_handle(fd)) {
        if (fd >= 0)
            ::close(fd);
        log::error(kCachedChannel, "failed to open \"%s\" for reading\n", text);
        return false;
    }
    return true;
}

// A position equal to _size counts as beyond the file: with 10 bytes, seek(9) returns 0, while
// seek(10) returns -1 and also leaves the position at 9.
int CachedInputFile::seek(u32 pos)
{
    if (pos < _size) {
        _position = pos;
        return 0;
    }
    log::warning(kCachedChannel, "attempt to set position beyond file, forcing to file end\n");
    // The last byte; an empty file has none, so the position stays at its start.
    _position = _size ? _size - 1 : 0;
    return -1;
}

int CachedInputFile::skip(u32 count)
{
    // Unchecked by design (reads past the end fail later), but never wrapped round to a valid
    // position.
    const u64 to = u64(_position) + count;
    _position = to > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(to);
    return 0;
}

// Going back exactly to the start is allowed: from 5, back(5) reaches 0 and succeeds, while
// back(6) reaches 0 but returns -1.
int CachedInputFile::back(u32 count)
{
    if (_position < count) {
        log::warning(kCachedChannel, "skipping set pos before file, forcing to begin\n");
        _position = 0;
        return -1;
    }
    _position -= count;
    return 0;
}

// Closes the gap in _loaded so the array stays in load order, which load_chunk relies on when it
// evicts entry 0. The chunk keeps its place in the table with a null mem and can be loaded again.
void CachedInputFile::unload_chunk(Chunk* chunk)
{
    cached_file_mem()->free(chunk->mem);
    chunk->mem = nullptr;
    for (u32 i = 0; i < _loaded_count; ++i) {
        if (_loaded[i] == chunk) {
            for (u32 j = i + 1; j < _loaded_count; ++j)
                _loaded[j - 1] = _loaded[j];
            --_loaded_count;
            break;
        }
    }
}

// Evicts by age of loading, not by last use: _loaded[0] is the oldest. When no buffer can be had,
// the evicted chunk is already gone, but the bookkeeping still agrees, since chunk->mem and
// _loaded are set together at the end.
bool CachedInputFile::load_chunk(Chunk* chunk)
{
    TARNEL_ASSERT(!chunk->mem);
    if (_loaded_count >= MaxLoadedChunks)
        unload_chunk(_loaded[0]);
    u8* buf = static_cast<u8*>(cached_file_mem()->alloc_aligned(ChunkSize, 64));
    if (!buf) {
        log::error(kCachedChannel, "failed to alloc %u bytes for a file chunk\n", ChunkSize);
        return false;
    }
    // The last chunk asks only for what the file holds: with _size = ChunkSize + 100, chunk 1
    // wants 100 bytes.
    const u32 want = _size - chunk->offset < ChunkSize ? _size - chunk->offset : ChunkSize;
    u32 got = 0;
    bool res_ok = true;
    while (got < want) {
        // pread takes its own offset and leaves the descriptor's alone, so _position is the only
        // cursor. A short read continues at got; a result of 0, as when the file shrank after it
        // was opened, ends the loop.
        const ssize_t r = ::pread(handle, buf + got, want - got, off_t(chunk->offset) + got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            res_ok = r == 0;
            break;
        }
        got += u32(r);
    }
    const bool res = res_ok;
    const u32 sz_read = got, sz = want;
    TARNEL_ASSERT(res == 1);
    TARNEL_ASSERT(sz_read == sz);
    // A chunk that could not be read completely holds zeros past what was read, never stale heap.
    // Nothing reads past the file's end, so the buffer beyond it stays untouched (a small file
    // touches the pages it fills, not the whole chunk's).
    if (got < want)
        std::memset(buf + got, 0, want - got);
    chunk->mem = buf;
    _loaded[_loaded_count++] = chunk;
    return true;
}

// Moves _position only once everything is copied, so a failed load leaves the cursor where it was,
// though dst may be partly filled. The callers must have checked the range. Reading 4 bytes at
// ChunkSize - 2 takes two passes of 2 bytes, the second from offset 0 of the next chunk.
bool CachedInputFile::fetch(u32 count, void* dst)
{
    u8* out = static_cast<u8*>(dst);
    u32 pos = _position;
    u32 left = count;
    while (left) {
        Chunk* chunk = &_chunks[pos >> ChunkShift];
        if (!chunk->mem && !load_chunk(chunk))
            return false;
        const u32 at = pos - chunk->offset;
        const u32 n = left < ChunkSize - at ? left : ChunkSize - at;
        std::memcpy(out, chunk->mem + at, n);
        out += n;
        pos += n;
        left -= n;
    }
    _position = pos;
    return true;
}

template <typename T>
bool CachedInputFile::read_value(T* out, const char* what)
{
    // Summed in 64 bits: skip can leave _position at 0xFFFFFFFF, where a u32 sum with 4 would wrap
    // to 3 and pass. The check must also come before the table is indexed, which such a position
    // would overrun.
    if (u64(_position) + sizeof(T) > _size) {
        log::error(kCachedChannel, "attempt to read %s beyond of file, returning 0\n", what);
        return false;
    }
    // Fast path: the value lies inside a loaded chunk.
    const Chunk& chunk = _chunks[_position >> ChunkShift];
    const u32 at = _position - chunk.offset;
    if (chunk.mem && at + sizeof(T) <= ChunkSize) {
        std::memcpy(out, chunk.mem + at, sizeof(T));
        _position += sizeof(T);
        return true;
    }
    return fetch(sizeof(T), out);
}

// Forms the whole body of a typed read, final return included. A failed read answers 0, which a
// caller cannot tell from a stored 0.
#define TARNEL_CACHED_READ(T, what, conv) \
    T v;                                  \
    if (!read_value(&v, what))            \
        return 0;                         \
    return conv(v)
#define TARNEL_CACHED_SAME(v) (v)

i8 CachedInputFile::read_i8()
{
    TARNEL_CACHED_READ(i8, "sbyte", TARNEL_CACHED_SAME);
}
u8 CachedInputFile::read_u8()
{
    TARNEL_CACHED_READ(u8, "byte", TARNEL_CACHED_SAME);
}
i16 CachedInputFile::read_i16()
{
    TARNEL_CACHED_READ(i16, "sword", TARNEL_CACHED_SAME);
}
u16 CachedInputFile::read_u16()
{
    TARNEL_CACHED_READ(u16, "uword", TARNEL_CACHED_SAME);
}
i32 CachedInputFile::read_i32()
{
    TARNEL_CACHED_READ(i32, "sdword", TARNEL_CACHED_SAME);
}
u32 CachedInputFile::read_u32()
{
    TARNEL_CACHED_READ(u32, "dword", TARNEL_CACHED_SAME);
}
u16 CachedInputFile::read_u16_swapped()
{
    TARNEL_CACHED_READ(u16, "uword", swap_u16);
}
u32 CachedInputFile::read_u32_swapped()
{
    TARNEL_CACHED_READ(u32, "dword", swap_u32);
}
u64 CachedInputFile::read_u64_swapped()
{
    TARNEL_CACHED_READ(u64, "qword", swap_u64);
}
u64 CachedInputFile::read_u64()
{
    TARNEL_CACHED_READ(u64, "qword", TARNEL_CACHED_SAME);
}

#undef TARNEL_CACHED_SAME
#undef TARNEL_CACHED_READ

f32 CachedInputFile::read_f32()
{
    f32 v;
    return read_value(&v, "float") ? v : 0.0f;
}

f32 CachedInputFile::read_f32_swapped()
{
    // The bytes are reversed as an integer and only then copied into the float, so a pattern in
    // the wrong order is never handled as an f32.
    u32 bits;
    if (!read_value(&bits, "float"))
        return 0.0f;
    bits = swap_u32(bits);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// All or nothing: a range that passes the end returns 0 and copies no bytes, not even those that
// were there.
u32 CachedInputFile::read(u32 count, void* dst)
{
    if (u64(_position) + count > _size) {
        log::error(kCachedChannel, "attempt to read bytes beyond file, aborting\n");
        return 0;
    }
    if (!count)
        return 0;
    return fetch(count, dst) ? count : 0;
}

// Stores at most max_len - 1 characters and a terminating 0. A longer line is continued by the
// next call: with max_len 4, "abcdef" comes back as "abc", then "def". The answer is 0 for an
// empty line as well as at the end of the file.
u32 CachedInputFile::read_line(u32 max_len, char* buf)
{
    TARNEL_ASSERT(max_len);
    if (!max_len || !buf)
        return 0;
    // One byte at the position (range checked by the caller), straight from a loaded chunk.
    auto next_byte = [this](u8* c) -> bool {
        const Chunk& chunk = _chunks[_position >> ChunkShift];
        if (chunk.mem) {
            *c = chunk.mem[_position - chunk.offset];
            ++_position;
            return true;
        }
        return fetch(1, c);
    };
    u32 n = 0;
    u8 c = 0;
    // The end of the file ends the line quietly: reading to the end is not an error here.
    while (n + 1 < max_len && _position < _size) {
        if (!next_byte(&c))
            break;
        if (c == 13 || c == 10) {
            // A second 13 or 10 is taken as part of the same line end, so 13 10 ends one line. Any
            // other byte starts the next line and is handed back by stepping the position.
            u8 next = 0;
            if (_position < _size && next_byte(&next) && next != 13 && next != 10)
                --_position;
            break;
        }
        buf[n++] = char(c);
    }
    buf[n] = 0;
    return n;
}

} // namespace tarnel::io
