// An output stream over a byte vector that can seek back and skip forward, for snapshot and
// name-table tests.
#pragma once
#include "Core/base/Stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace tarnel::test {

// Collects written bytes in a growing vector and lets a test move the position to patch earlier
// values or read them back. The typed writers and the formatted one end in write(), which alone
// copies data and advances pos. Movement goes through seek(), which refuses a target past the end,
// so a write never leaves a gap.
class VectorOutputStream final : public io::OutputStream {
public:
    std::vector<u8> bytes;
    u32 pos = 0;

    u32 size() const override { return u32(bytes.size()); }
    u32 position() const override { return pos; }
    bool eof() const override { return pos >= bytes.size(); }
    int seek(u32 p) override
    {
        if (p > bytes.size())
            return -1;
        pos = p;
        return 0;
    }
    int skip(u32 count) override { return seek(pos + count); }
    int back(u32 count) override { return seek(count > pos ? 0 : pos - count); }

    u32 write(const void* src, u32 count) override
    {
        // Only the part beyond the end grows the vector. With 10 bytes and pos 8, writing 4
        // overwrites two and appends two.
        if (pos + count > bytes.size())
            bytes.resize(pos + count);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (count)
            std::memcpy(bytes.data() + pos, src, count);
        pos += count;
        return count;
    }
    u32 fill(u32 count, u8 byte) override
    {
        std::vector<u8> run(count, byte);
        return write(run.data(), count);
    }
    u32 write_u8(u8 v) override { return write(&v, 1); }
    u32 write_u16(u16 v) override { return write(&v, 2); }
    u32 write_u32(u32 v) override { return write(&v, 4); }
    u32 write_u64(u64 v) override { return write(&v, 8); }
    u32 write_f32(f32 v) override { return write(&v, 4); }
    u32 write_u16_swapped(u16 v) override { return write_u16(io::swap_u16(v)); }
    u32 write_u32_swapped(u32 v) override { return write_u32(io::swap_u32(v)); }
    u32 write_u64_swapped(u64 v) override { return write_u64(io::swap_u64(v)); }
    u32 write_f32_swapped(f32 v) override
    {
        u32 bits;
        // The bits are swapped as an integer, since a swapped pattern held in a float could be
        // altered on the way.
        std::memcpy(&bits, &v, 4);
        return write_u32_swapped(bits);
    }
    u32 vprintf(const char* fmt, va_list args) override
    {
        char text[1024];
        int n = std::vsnprintf(text, sizeof(text), fmt, args);
        // vsnprintf returns the full length even when it had to cut, so a 1500-character result is
        // written as 1023 bytes. The terminator is not written.
        return n > 0 ? write(text, u32(n) < sizeof(text) ? u32(n) : sizeof(text) - 1) : 0;
    }

    u32 u32_at(size_t at) const
    {
        u32 v;
        // Copying allows an unaligned offset. The caller must keep at + 4 within the vector.
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    u16 u16_at(size_t at) const
    {
        u16 v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    }
};

} // namespace tarnel::test
