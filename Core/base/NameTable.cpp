// Name table and its stream form.
#include "Core/base/NameTable.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/base/Allocator.h"

#include <cstring>

namespace tarnel {

namespace {
// Maps names to indices in order of adding and back, and writes or reads the table as a stream.
// Two layouts exist, told apart by _block_flag: add allocates each name separately and keeps a
// hash index, while read loads one text block, points into it and builds no index. reset frees
// according to the flag, so it must run before the flag changes. In the stream each name takes one
// to four trailing zeros: length 3 fills 4 bytes, length 4 fills 8.
inline u32 nt_padded(size_t length)
{
    return u32((length + 4) & ~size_t(3));
}

// FNV-1a over unsigned bytes. It only places names in the index and is never written out, so it
// has no bearing on the ids of hash_string.
inline u32 nt_hash(const char* s)
{
    u32 h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ u8(*s)) * 16777619u;
    return h;
}
} // namespace

// Linear probing over a non-null index. The mask needs a power-of-two size, and a miss ends only
// at an empty slot, which add guarantees by keeping half of them free.
i32 NameTable::find_indexed(const char* name, u32 hash) const
{
    const u32 mask = _index_size - 1;
    for (u32 i = hash & mask;; i = (i + 1) & mask) {
        const u16 k = _index[i];
        if (k == 0xFFFF)
            return -1;
        if (std::strcmp(_names[k], name) == 0)
            return i32(k);
    }
}

bool NameTable::grow_index()
{
    u32 size = _index_size ? _index_size * 2 : 64;
    u16* index = static_cast<u16*>(_alloc->alloc(size * sizeof(u16)));
    if (!index)
        return false;
    std::memset(index, 0xFF, size * sizeof(u16));
    // A slot depends on the index size, so each name is placed anew; the names are distinct, so no
    // comparison is needed.
    for (u32 k = 0; k < _count; ++k) {
        u32 i = nt_hash(_names[k]) & (size - 1);
        while (index[i] != 0xFFFF)
            i = (i + 1) & (size - 1);
        index[i] = u16(k);
    }
    _alloc->free(_index);
    _index = index;
    _index_size = size;
    return true;
}

NameTable::NameTable(mem::Allocator* alloc) : _alloc(alloc) {}

NameTable::~NameTable()
{
    reset();
}

void NameTable::reset()
{
    if (_alloc) {
        // In a loaded table the names point into _text and are not allocations of their own.
        if (_block_flag) {
            _alloc->free(_names);
            _alloc->free(_text);
        } else {
            for (u32 i = 0; i < _count; ++i)
                _alloc->free(const_cast<char*>(_names[i]));
            _alloc->free(_names);
        }
        _alloc->free(_index);
    } else {
        TARNEL_ASSERT(_alloc || (!_names && !_text));
    }
    _count = 0;
    _capacity = 0;
    _text = nullptr;
    _names = nullptr;
    _index = nullptr;
    _index_size = 0;
}

u32 NameTable::add(const char* name)
{
    if (!name)
        name = "";
    TARNEL_ASSERT(_alloc);
    if (!_alloc)
        return Full;
    if (_block_flag) {
        // Adding to a loaded table drops all its names, so indices taken from it no longer hold.
        reset();
        _block_flag = 0;
    }
    if (_count == MaxNames) {
        log::error("NameTable", "attempt to add more than 64Kb strings\n");
        return Full;
    }
    const u32 hash = nt_hash(name);
    if (_index) {
        i32 found = find_indexed(name, hash);
        if (found >= 0)
            return u32(found);
    }
    // 64 slots serve 32 names; the 33rd gives 66 > 64 and doubles the index. The first add finds
    // size 0 and creates it.
    if (2 * (u32(_count) + 1) > _index_size && !grow_index())
        return Full;
    if (_count == _capacity) {
        u32 grown = _capacity ? _capacity * 2 : 16;
        if (grown > MaxNames)
            grown = MaxNames;
        void* p = _alloc->realloc(_names, grown * sizeof(const char*));
        if (!p)
            return Full;
        _names = static_cast<const char**>(p);
        _capacity = grown;
    }
    size_t n = std::strlen(name) + 1;
    // Growing _names moves only the pointers, so a text returned by get stays put until reset.
    char* copy = static_cast<char*>(_alloc->alloc(n));
    if (!copy)
        return Full;
    std::memcpy(copy, name, n);
    _names[_count] = copy;
    u32 slot = hash & (_index_size - 1);
    while (_index[slot] != 0xFFFF)
        slot = (slot + 1) & (_index_size - 1);
    _index[slot] = _count;
    return _count++;
}

i32 NameTable::find(const char* name) const
{
    if (!name || !_names)
        return -1;
    if (_index)
        return find_indexed(name, nt_hash(name));
    // A loaded table is scanned instead; of equal names, which read accepts, the first wins.
    for (u32 i = 0; i < _count; ++i)
        if (std::strcmp(_names[i], name) == 0)
            return i32(i);
    return -1;
}

const char* NameTable::get(u32 index) const
{
    return index < _count && _names ? _names[index] : nullptr;
}

u32 NameTable::stream_size() const
{
    u32 size = 8;
    for (u32 i = 0; i < _count; ++i)
        size += nt_padded(std::strlen(_names[i]));
    return size;
}

bool NameTable::read(io::InputStream* in)
{
    reset();
    _block_flag = 1;
    if (!in)
        return false;
    u32 text_size = in->read_u32();
    u32 count = in->read_u32();
    if (count > MaxNames) {
        log::error("NameTable", "name count %u is above %u, ignoring the table\n", count, MaxNames);
        return false;
    }
    u32 left = in->size() > in->position() ? in->size() - in->position() : 0;
    if (text_size > left) {
        log::error("NameTable", "text of %u bytes runs past the end of the stream (%u left), ignoring the table\n",
                   text_size, left);
        return false;
    }
    if (text_size == 0 || count == 0) {
        // No names; step over a text that no name refers to so that the stream stays in step.
        if (text_size)
            in->skip(text_size);
        return true;
    }
    // Every name takes at least 4 bytes.
    if (u64(count) * 4 > text_size) {
        log::error("NameTable", "%u names cannot fit into %u bytes of text, ignoring the table\n", count, text_size);
        in->skip(text_size);
        return false;
    }
    TARNEL_ASSERT(_alloc);
    if (!_alloc)
        return false;
    _text = static_cast<char*>(_alloc->alloc(text_size));
    _names = static_cast<const char**>(_alloc->alloc(count * sizeof(const char*)));
    if (!_text || !_names) {
        log::error("NameTable", "out of memory for a table of %u names, ignoring the table\n", count);
        // _count is still 0 and the flag is 1, so reset frees the two blocks without looking at
        // unfilled entries.
        reset();
        return false;
    }
    if (in->read(text_size, _text) != text_size) {
        log::error("NameTable", "stream ended inside the name text, ignoring the table\n");
        reset();
        return false;
    }
    u32 at = 0;
    for (u32 i = 0; i < count; ++i) {
        // at can pass text_size when the last padding is cut short: in 9 bytes, an 8-letter name
        // moves it to 12. The test keeps text_size - at from wrapping.
        const void* nul = at < text_size ? std::memchr(_text + at, 0, text_size - at) : nullptr;
        if (!nul) {
            log::error("NameTable", "name %u of %u does not end inside the text, ignoring the table\n", i, count);
            reset();
            return false;
        }
        _names[i] = _text + at;
        at += nt_padded(size_t(static_cast<const char*>(nul) - (_text + at)));
    }
    // Set only once every name has been checked, so a failed load leaves an empty table.
    _count = u16(count);
    return true;
}

u32 NameTable::write(io::OutputStream* out) const
{
    if (!out)
        return 0;
    static const u8 zeros[4] = {};
    u32 written = 0;
    written += out->write_u32(stream_size() - 8) ? 4 : 0;
    written += out->write_u32(_count) ? 4 : 0;
    for (u32 i = 0; i < _count; ++i) {
        u32 n = u32(std::strlen(_names[i]));
        if (n && out->write(_names[i], n))
            written += n;
        // Must agree with nt_padded: a length divisible by 4 still gets four zeros, so read finds
        // a terminator.
        u32 pad = 4 - (n % 4);
        if (out->write(zeros, pad))
            written += pad;
    }
    return written;
}

} // namespace tarnel
