// Shared by the texture resource tests: the null device, the Texture3 and TextureAtlas3 classes
// registered with the program's cache, and records and packages built with the record writers.
#pragma once
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "RhiTestSupport.h"

#include <string>
#include <vector>

namespace tarnel::test {

// Little-endian payload bytes, written field by field.
struct Bytes {
    std::string data;
    Bytes& u8v(u8 v)
    {
        data.push_back(char(v));
        return *this;
    }
    Bytes& u16v(u16 v) { return raw(&v, 2); }
    Bytes& u32v(u32 v) { return raw(&v, 4); }
    Bytes& f32v(f32 v) { return raw(&v, 4); }
    Bytes& raw(const void* p, size_t n)
    {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
    Bytes& fill(size_t n, u8 v)
    {
        data.append(n, char(v));
        return *this;
    }
};

// A record stream as a pool receives it: header of the given class and version, then payload.
inline std::string texture_record(const char* class_name, u8 version, const std::string& payload)
{
    rc::RecordHeader h;
    h.size = rc::RecordHeader::CountedSize + u32(payload.size());
    h.class_id = core::hash_string(class_name);
    h.data_version = version;
    h.unpacked_size = u32(payload.size());
    std::string bytes(rc::RecordHeader::Size, '\0');
    h.store(reinterpret_cast<u8*>(bytes.data()));
    return bytes + payload;
}

inline std::string stream_text(const io::MemOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// One A8R8G8B8 level-0-only texture payload of w x h, every texel value.
inline std::string plain_texture_payload(u32 w, u32 h, u8 value = 0x40)
{
    std::vector<u8> pixels(size_t(w) * h * 4, value);
    const void* levels[1] = {pixels.data()};
    const u32 sizes[1] = {u32(pixels.size())};
    rhi::Texture3Source src;
    src.width = w;
    src.height = h;
    src.levels = levels;
    src.sizes = sizes;
    io::MemOutputStream out;
    rhi::write_texture3_payload(src, &out);
    return stream_text(out);
}

class TextureResourceTest : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        rhi::register_texture3_class();
        rhi::register_atlas_class();
        forget();
    }
    void TearDown() override
    {
        rc::cache().unload_all_packages();
        rhi::unregister_atlas_class();
        rhi::unregister_texture3_class();
        EXPECT_EQ(rhi::texture_set_count(), 0u);
        RhiTest::TearDown();
    }

    // Loads a package of the writer's records under a name.
    bool load(const rc::PackageWriter& w, const char* name)
    {
        io::MemOutputStream out;
        w.write(&out);
        bytes.push_back(stream_text(out));
        io::MemInputStream in(bytes.back().data(), u32(bytes.back().size()));
        return rc::cache().load_package_from_stream(&in, name);
    }
    static void add(rc::PackageWriter* w, const char* class_name, const char* name, u8 version,
                    const std::string& payload)
    {
        w->add_record(class_name, name, version, payload.data(), u32(payload.size()));
    }
    static rhi::Texture3* texture(const char* name) { return rhi::Texture_ref::by_name(name).resolve(); }

    std::vector<std::string> bytes;
};

} // namespace tarnel::test
