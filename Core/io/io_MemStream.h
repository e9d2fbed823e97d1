// Memory streams: a read cursor over a block the stream does not own, and a growing write buffer.
//
// Contract: io::MemInputStream never copies or frees its block; whoever supplied it keeps it alive
// until the stream is gone. Refused moves and reads past the end log a warning on "InMemStream"
// and leave the cursor where it was (back() before the start stops at the start). read() copies
// what is left without a message. io::MemOutputStream appends to its own "TmpMem" buffer, freed
// with the stream; it cannot seek, skip or go back ("NOT_IMPL!" assertion, answers 0).
#pragma once
#include "Core/base/Stream.h"

namespace tarnel::io {

class MemInputStream final : public InputStream {
public:
    MemInputStream(const void* data, u32 length);
    ~MemInputStream() override = default;

    u32 size() const override { return length; }
    u32 position() const override { return u32(cursor - begin); }
    bool eof() const override { return cursor >= end; }
    int seek(u32 pos) override;
    int skip(u32 count) override;
    int back(u32 count) override;

    i8 read_i8() override;
    u8 read_u8() override;
    i16 read_i16() override;
    u16 read_u16() override;
    i32 read_i32() override;
    u32 read_u32() override;
    u16 read_u16_swapped() override;
    u32 read_u32_swapped() override;
    u64 read_u64_swapped() override;
    u64 read_u64() override;
    f32 read_f32() override;
    f32 read_f32_swapped() override;
    u32 read(u32 count, void* dst) override;
    u32 read_line(u32 max_len, char* buf) override;
    const u8* direct_pointer(u32 count) override;

    const u8* begin;
    const u8* end;
    const u8* cursor;
    u32 length;
};

class MemOutputStream final : public OutputStream {
public:
    MemOutputStream() = default;
    ~MemOutputStream() override;

    u32 size() const override { return _used; }
    u32 position() const override { return _used; }
    bool eof() const override { return false; }
    int seek(u32 pos) override;
    int skip(u32 count) override;
    int back(u32 count) override;

    u32 write_u8(u8 value) override;
    u32 write_u16(u16 value) override;
    u32 write_u32(u32 value) override;
    u32 write_u16_swapped(u16 value) override;
    u32 write_u32_swapped(u32 value) override;
    u32 write_u64(u64 value) override;
    u32 write_u64_swapped(u64 value) override;
    u32 write_f32(f32 value) override;
    u32 write_f32_swapped(f32 value) override;
    u32 write(const void* src, u32 count) override;
    u32 fill(u32 count, u8 byte) override;
    u32 vprintf(const char* fmt, va_list args) override;

    // Forgets what was written (the buffer stays for reuse).
    void clear() { _used = 0; }
    // The written bytes, or null when nothing has been written.
    const u8* data() const { return _used ? _data : nullptr; }

private:
    // Room for count more bytes at the end, or null when the allocator refuses.
    u8* grow(u32 count);

    u8* _data = nullptr;
    u32 _used = 0;
    u32 _total = 0;
};

} // namespace tarnel::io
