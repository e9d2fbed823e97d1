// Disk input file read through a cache of two 1 MiB chunks.
//
// Contract: open() reads nothing; chunks load on demand ("FileMem" allocator, 64-byte aligned)
// and the oldest of two loaded chunks is evicted first, so sequential reading holds at most
// 2 MiB. Every read is all or nothing: a read past the end logs an error on "CachedInputFile",
// answers 0 and leaves the position (read_line stops quietly at the end instead). Files are
// limited to 32-bit sizes. One thread at a time; normally owned by the disk file system.
#pragma once
#include "Core/base/Stream.h"
#include "Core/base/Utf.h"

namespace tarnel::io {

class CachedInputFile final : public InputStream {
public:
    static constexpr u32 ChunkShift = 20;
    static constexpr u32 ChunkSize = 1u << ChunkShift;
    static constexpr u32 MaxLoadedChunks = 2;

    struct Chunk {
        u32 offset = 0;
        u8* mem = nullptr;
    };

    CachedInputFile() = default;
    ~CachedInputFile() override;

    // Opens an existing file; false (after an error line) when it cannot be opened.
    virtual bool open(const char* path);
    bool open_w(const utf16_t* path);
    bool is_open() const { return handle >= 0; }

    u32 size() const override { return _size; }
    u32 position() const override { return _position; }
    bool eof() const override { return _position == _size; }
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
    const u8* direct_pointer(u32) override { return nullptr; }

    // Inspection for tests and reports.
    u32 chunk_count() const { return _chunk_count; }
    bool chunk_loaded(u32 index) const { return index < _chunk_count && _chunks[index].mem; }
    u32 loaded_count() const { return _loaded_count; }

private:
    bool open_handle(int fd);
    // Copies count bytes at the position (range already checked) and advances; false when a
    // chunk could not be allocated (nothing advanced).
    bool fetch(u32 count, void* dst);
    bool load_chunk(Chunk* chunk);
    void unload_chunk(Chunk* chunk);
    template <typename T>
    bool read_value(T* out, const char* what);

    Chunk* _chunks = nullptr;
    u32 _chunk_count = 0;
    Chunk* _loaded[MaxLoadedChunks] = {};
    u32 _loaded_count = 0;
    u32 _size = 0;
    u32 _position = 0;
    int handle = -1;
};

} // namespace tarnel::io
