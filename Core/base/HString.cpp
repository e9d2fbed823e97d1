// Heap-backed hashed string.
#include "Core/base/HString.h"
#include "Core/log/Assert.h"
#include "Core/base/Allocator.h"
#include <cstring>
#include <utility>

namespace tarnel {

HString::HString(const char* text)
{
    assign(text, 0);
}

HString::HString(const HString& other)
{
    if (other._text != nullptr)
        assign(other._text, 0);
    if (_text != nullptr || other._text == nullptr)
        _id = other._id;
}

HString::HString(HString&& other) noexcept : _id(other._id), _text(other._text), _owns_text(other._owns_text)
{
    other._id = 0;
    other._text = nullptr;
    other._owns_text = 0;
}

HString& HString::operator=(const HString& other)
{
    if (this == &other)
        return *this;
    if (other._text == nullptr) {
        release();
        _id = other._id;
        return *this;
    }
    assign(other._text, 0);
    if (_text != nullptr)
        _id = other._id;
    return *this;
}

HString& HString::operator=(HString&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    std::swap(_id, other._id);
    std::swap(_text, other._text);
    std::swap(_owns_text, other._owns_text);
    return *this;
}

void HString::assign(const char* text, u32 length)
{
    if (text == nullptr) {
        _id = 0;
        return;
    }
    if (length == 0)
        length = static_cast<u32>(std::strlen(text));
    const size_t block_size = size_t(length) + 1;
    mem::Allocator* alloc = mem::hstr_mem();

    // The characters to copy: at most length, fewer when the source ends sooner. Counted before
    // any block changes, since text may lie in the block this string owns.
    const size_t copied = strnlen(text, length);

    char* block = nullptr;
    char* old_block = nullptr;
    if (_owns_text && _text != nullptr) {
        // Keep the block when it can take the new size where it lies; otherwise a new one that
        // fits replaces it once the text has been copied out of the old one. A source inside
        // the block always goes to a new one: resizing could cut it.
        const bool inside = text >= _text && text <= _text + std::strlen(_text);
        if (!inside)
            block = static_cast<char*>(alloc->resize(_text, block_size));
        if (block == nullptr) {
            block = static_cast<char*>(alloc->alloc(block_size));
            old_block = _text;
        }
    } else {
        block = static_cast<char*>(alloc->alloc(block_size));
    }

    if (block == nullptr) {
        // Refused: the string is left empty rather than pointing at a block too small.
        if (_owns_text && _text != nullptr)
            alloc->free(_text);
        _text = nullptr;
        _owns_text = 0;
        _id = 0;
        TARNEL_ASSERT(_text);
        return;
    }

    std::memmove(block, text, copied);
    std::memset(block + copied, 0, block_size - copied);
    if (old_block != nullptr)
        alloc->free(old_block);
    _text = block;
    _owns_text = 1;
    _id = core::hash_bytes(block, static_cast<u32>(copied));
}

void HString::refer(const char* text)
{
    release();
    _text = const_cast<char*>(text);
    _id = text != nullptr ? core::hash_string(text) : 0;
}

void HString::release()
{
    if (_owns_text && _text != nullptr)
        mem::hstr_mem()->free(_text);
    _text = nullptr;
    _owns_text = 0;
    _id = 0;
}

} // namespace tarnel
