// Builders of small image files for the image reader tests.
#pragma once
#include "Core/base/Types.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Utility/Image/Image32.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace imgtest {


struct Bytes {
    std::vector<u8> data;
    void u8v(u32 v) { data.push_back(u8(v)); }
    void u16v(u32 v)
    {
        u8v(v & 0xFF);
        u8v(v >> 8);
    }
    void u32v(u32 v)
    {
        u16v(v & 0xFFFF);
        u16v(v >> 16);
    }
    void text(const char* s)
    {
        for (; *s; ++s)
            data.push_back(u8(*s));
    }
    void raw(std::initializer_list<u32> bytes)
    {
        for (u32 b : bytes)
            u8v(b);
    }
    void fill(size_t n, u8 v) { data.insert(data.end(), n, v); }
};

// An 18-byte TGA header followed by nothing.
inline Bytes tga_header(u32 type, u32 w, u32 h, u32 depth, u32 descriptor, u32 cmap_type = 0, u32 cmap_length = 0,
                        u32 cmap_entry = 0)
{
    Bytes b;
    b.u8v(0);
    b.u8v(cmap_type);
    b.u8v(type);
    b.u16v(0);
    b.u16v(cmap_length);
    b.u8v(cmap_entry);
    b.u16v(0);
    b.u16v(0);
    b.u16v(w);
    b.u16v(h);
    b.u8v(depth);
    b.u8v(descriptor);
    return b;
}

// A DDS signature and 124-byte header.
inline Bytes dds_header(u32 w, u32 h, u32 flags, u32 pitch_or_size, u32 pf_flags, u32 fourcc, u32 bit_count)
{
    Bytes b;
    b.text("DDS ");
    b.u32v(124);
    b.u32v(flags);
    b.u32v(h);
    b.u32v(w);
    b.u32v(pitch_or_size);
    b.u32v(0); // depth
    b.u32v(1); // mips
    for (int i = 0; i < 11; ++i)
        b.u32v(0);
    b.u32v(32);
    b.u32v(pf_flags);
    b.u32v(fourcc);
    b.u32v(bit_count);
    for (int i = 0; i < 4 + 5; ++i) // masks, caps, reserved
        b.u32v(0);
    return b;
}

// Collects what an stb_image_write encoder hands to its callback.
inline void collect_bytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<u8>*>(context);
    out->insert(out->end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
}

// Loads an image from bytes in memory.
inline bool load_bytes(tarnel::img::Image32& image, const Bytes& b)
{
    tarnel::io::MemInputStream in(b.data.data(), u32(b.data.size()));
    return image.load(&in);
}

inline u32 fourcc(const char* s)
{
    return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

} // namespace imgtest
