// Bounded formatting into text buffers, and the heap-backed character buffer.
#include "Core/base/CharBuffer.h"
#include "Core/log/Assert.h"
#include "Core/base/Allocator.h"

namespace tarnel::core {

u32 format_bounded(char* dst, u32 room, const char* fmt, va_list args)
{
    if (room == 0 || fmt == nullptr)
        return 0;
    const int printed = vformat_to(dst, room, fmt, args);
    if (printed < 0) {
        dst[0] = 0;
        return 0;
    }
    // A cut text answers room and keeps room - 1 characters.
    if (u32(printed) >= room) {
        dst[room - 1] = 0;
        return room - 1;
    }
    return u32(printed);
}

HeapCharBuffer::HeapCharBuffer(u32 initial_size, u32 growth_step, mem::Allocator* alloc)
    : _step(growth_step), _alloc(alloc)
{
    TARNEL_ASSERT(_alloc);
    if (_alloc == nullptr)
        _alloc = mem::string_mem();
    if (initial_size == 0)
        return;
    _text = static_cast<char*>(_alloc->alloc(initial_size));
    if (_text != nullptr) {
        std::memset(_text, 0, initial_size);
        _size = initial_size;
    }
}

HeapCharBuffer::~HeapCharBuffer()
{
    if (_text != nullptr)
        _alloc->free(_text);
}

bool HeapCharBuffer::reserve(u32 n)
{
    _changed = 1;
    if (u64(_used) + n < _size)
        return true;
    const u32 step = _step != 0 ? _step : _size / 2;
    const u64 wanted = u64(_size) + n + step;
    if (wanted > 0x7fffffffu)
        return false;
    char* block = static_cast<char*>(_alloc->realloc(_text, size_t(wanted)));
    if (block == nullptr)
        return false;
    std::memset(block + _used, 0, size_t(wanted) - _used);
    _text = block;
    _size = u32(wanted);
    return true;
}

bool HeapCharBuffer::append(const char* bytes, u32 n)
{
    if (bytes == nullptr || n == 0)
        return true;
    if (!reserve(n))
        return false;
    std::memcpy(_text + _used, bytes, n);
    _used += n;
    _text[_used] = 0;
    return true;
}

} // namespace tarnel::core
