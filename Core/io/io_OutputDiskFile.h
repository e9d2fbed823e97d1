// Disk output file over the C runtime's buffered file.
//
// Contract: open() creates or truncates the file ("w+b"); a failure logs on "OutputDiskFile".
// Typed writes answer the number of elements written (1 or 0), write() the byte count or 0;
// seek/skip/back answer the runtime's result (0 on success). Every operation needs an open file
// (assertion "_file"). The destructor flushes and closes. One thread at a time.
#pragma once
#include "Core/base/Stream.h"
#include <cstdio>

namespace tarnel::io {

class OutputDiskFile final : public OutputStream {
public:
    OutputDiskFile() = default;
    ~OutputDiskFile() override { close(); }

    bool open(const char* path);
    // Flushes and closes; nothing to do when closed.
    void close();
    bool is_open() const { return _file != nullptr; }

    u32 size() const override;
    u32 position() const override;
    bool eof() const override;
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

private:
    bool check_open() const;
    u32 put(const void* bytes, u32 width);

    std::FILE* _file = nullptr;
};

} // namespace tarnel::io
