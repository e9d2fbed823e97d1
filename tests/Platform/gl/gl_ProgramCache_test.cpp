// The program-binary cache: its reader against damaged files, and the device on the real driver
// keeping its programs in the file, loading them at the next start and compiling again when the
// driver refuses a stored binary.
#include "Platform/gl/gl_Device.h"
#include "Platform/gl/gl_ProgramCache.h"

#include "Core/LogRecorder.h"
#include "Core/RecordedLog.h"
#include "GlTestSupport.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// Damages small cache images at known byte offsets and checks what the reader keeps, then
// exercises the cache through a real device and a file on disk. The ProgramCacheFile tests need no
// device: file_of serializes a cache, a case alters the bytes, and parse reads them back under
// kIdentity. The ProgramCacheDevice test runs three device lives over one file, each starting from
// what was left there before it, so its steps cannot be reordered.
const u64 kIdentity = gl::ProgramCache::identity_of("vendor", "renderer", "4.5");

// Record i gets key 100 + i and a binary filled with i + 1, so a test can tell which records
// survived: sizes {16, 40, 8} give keys 100 to 102 with fill bytes 1, 2 and 3.
std::vector<u8> file_of(const std::vector<u32>& sizes, u64 identity = kIdentity)
{
    gl::ProgramCache cache;
    cache.reset(identity);
    for (u32 i = 0; i < sizes.size(); ++i) {
        std::vector<u8> binary(sizes[i], u8(i + 1));
        cache.store(100 + i, 7, binary.data(), sizes[i]);
    }
    Array<u8> bytes;
    cache.serialize(&bytes);
    return std::vector<u8>(bytes.data(), bytes.data() + bytes.count());
}

void put32(std::vector<u8>& f, u32 at, u32 v)
{
    // Low byte first, as the file stores its fields: put32(f, 16, 4) writes 04 00 00 00 at offset
    // 16.
    for (u32 b = 0; b < 4; ++b)
        f[at + b] = u8(v >> (8 * b));
}

class ProgramCacheFile : public ::testing::Test {
protected:
    void SetUp() override { open_recorded_log(); }
};

TEST_F(ProgramCacheFile, keeps_the_records_before_a_bad_one_and_says_why)
{
    constexpr u32 H = gl::ProgramCache::HeaderBytes;
    constexpr u32 R = gl::ProgramCache::RecordHeaderBytes;
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
        bool ok;
        u32 kept;
        const char* said; // in a warning, or null for none
    };
    // The offsets follow the layout: file header, then a record header and its binary for each
    // record. The first binary is 16 bytes long, so the second record starts at H + R + 16; its
    // size field lies 12 bytes into its header and its binary R bytes in. The record count is at
    // offset 16 of the file header.
    const Case cases[] = {
        {"whole", [](std::vector<u8>&) {}, true, 3, nullptr},
        {"no header", [](std::vector<u8>& f) { f.resize(H - 1); }, false, 0, "not a cache file"},
        {"another magic", [](std::vector<u8>& f) { f[0] ^= 0xFF; }, false, 0, "not a cache file"},
        {"too many records", [](std::vector<u8>& f) { put32(f, 16, gl::ProgramCache::MaxRecords + 1); }, false, 0,
         "more than"},
        {"the second record's header cut", [](std::vector<u8>& f) { f.resize(H + R + 16 + R - 1); }, false, 1,
         "cut short"},
        {"a size past the file", [](std::vector<u8>& f) { put32(f, H + R + 16 + 12, 0x7FFFFFFFu); }, false, 1,
         "past its file"},
        {"a size of 0", [](std::vector<u8>& f) { put32(f, H + 12, 0); }, false, 0, "past its file"},
        {"a damaged binary", [](std::vector<u8>& f) { f[H + R + 16 + R + 3] ^= 1; }, false, 1, "damaged"},
        {"more records told than held", [](std::vector<u8>& f) { put32(f, 16, 4); }, false, 3, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> f = file_of({16, 40, 8});
        c.damage(f);
        RecordingOutput::clear();
        gl::ProgramCache cache;
        EXPECT_EQ(cache.parse(f.data(), u32(f.size()), kIdentity), c.ok);
        EXPECT_EQ(cache.count(), c.kept);
        // A case with no expected text looks for a warning that names the program cache and wants
        // none; the others want their text in exactly one.
        EXPECT_EQ(count_lines('W', "rhi.GL", c.said != nullptr ? c.said : "program cache"), c.said != nullptr ? 1 : 0);
        EXPECT_TRUE(RecordingOutput::of_level('E').empty());
        // Records are kept in file order up to the bad one, so the survivors are keys 100 to 100 +
        // kept - 1.
        for (u32 i = 0; i < c.kept; ++i) {
            const gl::ProgramCache::Record* r = cache.find(100 + i);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(cache.binary(*r)[0], u8(i + 1));
        }
        EXPECT_EQ(cache.dirty(), !c.ok) << "a refused file is written again without what was refused";
    }
}

TEST_F(ProgramCacheFile, another_drivers_file_gives_nothing_with_a_note)
{
    // Only the version string differs from kIdentity. That does not count as damage: parse still
    // succeeds, but with no records and an info line instead of a warning.
    const std::vector<u8> f = file_of({16}, gl::ProgramCache::identity_of("vendor", "renderer", "4.6"));
    gl::ProgramCache cache;
    EXPECT_TRUE(cache.parse(f.data(), u32(f.size()), kIdentity));
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(count_lines('i', "rhi.GL", "another driver"), 1);
    EXPECT_TRUE(RecordingOutput::of_level('W').empty());
}

// A vertex program as the engine's translator writes them.
const char kProgram[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

class ProgramCacheDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingOutput::install();
        log::session_open();
        dir = make_temp_folder("gl-program-cache");
        // The fixture does not make the cache subfolder; the code that writes the file has to.
        file = (dir / "cache" / "gl-programs.bin").string();
        gl::set_program_cache_file(file.c_str());
    }
    void TearDown() override
    {
        gl::set_program_cache_file(nullptr);
        fs::remove_all(dir);
        log::session_close();
    }
    // One device's life: the program made once; false when there is no device.
    bool run_device(bool* made)
    {
        GlTestDevice gl;
        gl.create(32, 16, false);
        if (gl.device == nullptr)
            return false;
        // The length passed leaves out the literal's closing zero, and the shader is released
        // before its device is destroyed.
        d3d::VertexShader* shader = nullptr;
        *made = !d3d::failed(gl.device->create_vertex_shader(kProgram, u32(sizeof(kProgram) - 1), &shader));
        if (shader != nullptr)
            shader->release();
        gl.destroy();
        return true;
    }
    // Needs identity filled in first: a file read under another identity gives no records.
    gl::ProgramCache read_back() const
    {
        gl::ProgramCache cache;
        cache.open(file.c_str(), identity);
        return cache;
    }
    fs::path dir;
    std::string file;
    u64 identity = 0;
};

TEST_F(ProgramCacheDevice, a_program_comes_back_from_its_binary_and_a_refused_one_is_compiled_again)
{
    bool made = false;
    if (!run_device(&made))
        GTEST_SKIP() << "no OpenGL 4.5 core context";
    ASSERT_TRUE(made);
    if (!fs::exists(file))
        GTEST_SKIP() << "the driver offers no program binary formats";
    // The file's identity is the driver's: read it back under the identity the file holds.
    std::vector<u8> f(fs::file_size(file));
    {
        FILE* in = std::fopen(file.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(std::fread(f.data(), 1, f.size(), in), f.size());
        std::fclose(in);
    }
    // The identity is in header bytes 8 to 15, low byte first, and has to be decoded before the
    // first read_back.
    for (u32 b = 0; b < 8; ++b)
        identity |= u64(f[8 + b]) << (8 * b);
    ASSERT_EQ(read_back().count(), 1u);
    // An unchanged write time shows below that the second run did not save the file again.
    const auto written = fs::last_write_time(file);

    // The next start loads the binary: nothing refused, nothing new to write.
    RecordingOutput::clear();
    ASSERT_TRUE(run_device(&made));
    EXPECT_TRUE(made);
    EXPECT_EQ(count_lines('i', "rhi.GL", "refused"), 0);
    EXPECT_EQ(fs::last_write_time(file), written);

    // A binary the driver refuses (a whole record, its checksum right): the program is compiled,
    // said once, and the good binary written back.
    gl::ProgramCache cache = read_back();
    Array<u8> bytes;
    cache.serialize(&bytes);
    // The test does not know the key the device chose, so it takes it from the serialized form,
    // where the first record's header begins with it.
    const u64 key = [&] {
        u64 k = 0;
        for (u32 b = 0; b < 8; ++b)
            k |= u64(bytes[gl::ProgramCache::HeaderBytes + b]) << (8 * b);
        return k;
    }();
    const std::vector<u8> garbage(64, 0x5A);
    // Keeping the key and format lets the device find this record and offer it to the driver; only
    // the 64 bytes of content are wrong.
    ASSERT_TRUE(cache.store(key, cache.find(key)->format, garbage.data(), u32(garbage.size())));
    ASSERT_TRUE(cache.save());
    RecordingOutput::clear();
    ASSERT_TRUE(run_device(&made));
    EXPECT_TRUE(made) << "compiled after the refusal";
    EXPECT_EQ(count_lines('i', "rhi.GL", "a cached program binary was refused"), 1);
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    gl::ProgramCache again = read_back();
    ASSERT_EQ(again.count(), 1u);
    const gl::ProgramCache::Record* r = again.find(key);
    ASSERT_NE(r, nullptr);
    // The size tells the newly stored binary from the 64-byte filler.
    EXPECT_NE(r->size, u32(garbage.size()));
}

} // namespace
} // namespace tarnel::test
