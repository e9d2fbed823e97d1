// Programs written in the engine's shader language, translated to GLSL and built by the GL device
// on the real driver (Mesa's llvmpipe offscreen in CI).
#include "Driver/RHI-Common/rhi_ShaderCompilerGL.h"
#include "Core/mem/MessageList.h"
#include "Core/io/io_FileSystem.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Platform/gl/GlTestSupport.h"
#include "Platform/gl/gl_Device.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace tarnel;
namespace fs = std::filesystem;

namespace {

// Also handed to the compiler as the include folder.
const fs::path shader_dir = fs::path(TARNEL_SOURCE_DIR) / "content" / "shaders";

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parts of a program binary after the signature: u32 size, code, 8 x u16 slots, 8 x u8 counts.
struct ProgramBinary {
    // Stays false unless the whole layout fits, so callers check it before using the other fields.
    bool ok = false;
    std::string code;
    u16 slots[8] = {};
    u8 registers[8] = {};
};

// The size has to match exactly: with 100 bytes of code the slots start at 104, the counts at 120,
// and the end is 128. Numbers are put together byte by byte, low byte first, which works for any
// alignment and host byte order. Expects the signature to be removed already.
ProgramBinary split_binary(const u8* data, u32 size)
{
    ProgramBinary b;
    if (size < 4)
        return b;
    const u32 n = u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24;
    if (size != 4 + n + 16 + 8)
        return b;
    b.code.assign(reinterpret_cast<const char*>(data + 4), n);
    for (u32 i = 0; i < 8; ++i)
        b.slots[i] = u16(data[4 + n + 2 * i] | data[4 + n + 2 * i + 1] << 8);
    std::memcpy(b.registers, data + 4 + n + 16, 8);
    b.ok = true;
    return b;
}

// An entry may have a null text, and appending a null pointer to a std::string is undefined.
std::string all_messages(const core::MessageList& list)
{
    std::string s;
    for (u32 i = 0; i < list.count(); ++i)
        s += list.entry(i).text ? list.entry(i).text : "";
    return s;
}

// One GL device serves the whole suite: it is made before the first test and destroyed after the
// last, so tests must release what they create and leave no state bound.
class ShaderCompilerGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gl.create(16, 16, false); }
    static void TearDownTestSuite() { gl.destroy(); }
    // A machine without a suitable GL context skips the tests instead of failing them; a skip in
    // SetUp keeps the test body from running.
    void SetUp() override
    {
        if (device == nullptr)
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << why;
        context = device->immediate_context();
    }

    // One program file through the GL shader compiler; not ok after a failure.
    static ProgramBinary compile(u32 kind, const char* file, core::MessageList& messages)
    {
        Array<u8> binary;
        const std::string source = read_text(shader_dir / file);
        if (!rhi::compile_shader_gl(rhi::platform_code(), kind, file, source.c_str(), shader_dir.c_str(), binary,
                                    messages))
            return {};
        // The compiler's output has no signature in front, unlike a binary from the shader cache,
        // so it can be split from its first byte.
        return split_binary(binary.data(), binary.count());
    }
    // The GLSL of one program file; empty after a failure.
    static std::string translate(u32 kind, const char* file, core::MessageList& messages)
    {
        return compile(kind, file, messages).code;
    }

    static inline test::GlTestDevice gl;
    // References into gl, so they show whatever create and destroy leave there. They must stay
    // declared after gl, which has to exist when they are bound.
    static inline d3d::Device*& device = gl.device;
    static inline std::string& why = gl.why;
    d3d::DeviceContext* context = nullptr;
};


} // namespace

// Translation is checked first, with the compiler's messages in the report, then the driver gets
// the GLSL. A driver failure prints the generated text, since its errors refer to that and not to
// the .fx source.
TEST_F(ShaderCompilerGL, sample_programs_build_on_the_driver)
{
    const char* const pairs[][2] = {
        {"tinted.vs.fx", "tinted.fs.fx"},
        {"lit.vs.fx", "lit.fs.fx"},
        {"sprite.vs.fx", "sprite.fs.fx"},
    };
    for (const auto& pair : pairs) {
        core::MessageList messages;
        const std::string vs = translate(rhi::programVertex, pair[0], messages);
        const std::string ps = translate(rhi::programFragment, pair[1], messages);
        ASSERT_FALSE(vs.empty()) << pair[0] << "\n" << all_messages(messages);
        ASSERT_FALSE(ps.empty()) << pair[1] << "\n" << all_messages(messages);
        d3d::VertexShader* v = nullptr;
        d3d::PixelShader* p = nullptr;
        // These don't stop the test, so both programs are tried and whichever was created is still
        // released.
        EXPECT_FALSE(d3d::failed(device->create_vertex_shader(vs.data(), u32(vs.size()), &v))) << pair[0] << "\n" << vs;
        EXPECT_FALSE(d3d::failed(device->create_pixel_shader(ps.data(), u32(ps.size()), &p))) << pair[1] << "\n" << ps;
        if (v != nullptr)
            v->release();
        if (p != nullptr)
            p->release();
    }
}

// The tint is a single float4, which fills one register of FP_Buffer0, so the first count is 1 and
// the others are 0. The vertex program has no such buffer and all its counts are 0.
TEST_F(ShaderCompilerGL, binary_carries_the_register_counts_of_the_generated_buffers)
{
    core::MessageList messages;
    const ProgramBinary fs = compile(rhi::programFragment, "tinted.fs.fx", messages);
    ASSERT_TRUE(fs.ok) << all_messages(messages);
    EXPECT_NE(fs.code.find("FP_Buffer0"), std::string::npos);
    EXPECT_EQ(fs.registers[0], 1u); // one float4 property
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(fs.slots[i], 0u);
        if (i > 0) {
            EXPECT_EQ(fs.registers[i], 0u) << i;
        }
    }
    const ProgramBinary vs = compile(rhi::programVertex, "tinted.vs.fx", messages);
    ASSERT_TRUE(vs.ok) << all_messages(messages);
    for (u8 r : vs.registers)
        EXPECT_EQ(r, 0u);
}

// Each float4 takes one register, so 300 of them can't be held by a u8 count; cut to a byte, the
// number would read as 44. The compiler must refuse with a message and leave the binary empty.
TEST_F(ShaderCompilerGL, a_buffer_too_big_for_its_count_byte_is_refused)
{
    const char* source = "[shared] property float4 colors[300];\n"
                         "fragment_in { float4 col : COLOR0; };\n"
                         "fragment_out { float4 color : SV_TARGET; };\n"
                         "fragment_out main(fragment_in i)\n"
                         "{ fragment_out o; o.color = i.col * colors[2]; return o; }\n";
    core::MessageList messages;
    Array<u8> binary;
    EXPECT_FALSE(
        rhi::compile_shader_gl(rhi::platform_code(), rhi::programFragment, "big.fs.fx", source, ".", binary, messages));
    EXPECT_EQ(binary.count(), 0u);
    EXPECT_NE(all_messages(messages).find("has 300 registers, at most 255 fit"), std::string::npos)
        << all_messages(messages);
}

// The first call fails on the platform alone, the second on source that stops in the middle of a
// declaration. Both share one binary and one message list, which are checked after the two calls.
TEST_F(ShaderCompilerGL, refuses_other_platforms_and_broken_sources)
{
    core::MessageList messages;
    Array<u8> binary;
    EXPECT_FALSE(rhi::compile_shader_gl(rhi::platformPcDx11, 1, "x", "", ".", binary, messages));
    EXPECT_FALSE(
        rhi::compile_shader_gl(rhi::platform_code(), 2, "broken", "fragment_out main(", ".", binary, messages));
    EXPECT_EQ(binary.count(), 0u);
    EXPECT_TRUE(messages.has_errors());
}

// A program built from source through the shader cache at run time draws a known pixel.
TEST_F(ShaderCompilerGL, a_program_built_from_source_renders_a_known_pixel)
{
    // The cache writes below the current folder: use a private one.
    char old_dir[1024] = {};
    io::FileSystem* disk = io::FileSystem::get(0);
    // Saved first, because the folder must be put back before any later check can end the test.
    disk->current_dir(old_dir, sizeof(old_dir));
    const test::TempDir dir("tarnel-glsl");
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(disk->set_current_dir(dir.path.c_str()));

    rhi::ShaderCache::set_compiler(rhi::compile_shader_gl);
    rhi::ShaderCache::build(rhi::programVertex, "tinted-vs", read_text(shader_dir / "tinted.vs.fx").c_str());
    rhi::ShaderCache::build(rhi::programFragment, "tinted-fs", read_text(shader_dir / "tinted.fs.fx").c_str());
    // The compiler setting is static and would otherwise carry over to other tests.
    rhi::ShaderCache::set_compiler(nullptr);
    Array<u8> vs_bin;
    Array<u8> ps_bin;
    const bool found = rhi::ShaderCache::find("tinted-vs", vs_bin) && rhi::ShaderCache::find("tinted-fs", ps_bin);
    // Restored before the assert on the result: a failed ASSERT returns at once and would leave
    // the process in the temporary folder.
    disk->set_current_dir(old_dir);
    ASSERT_TRUE(found);
    ASSERT_GT(vs_bin.count(), 4u);
    ASSERT_EQ(std::memcmp(vs_bin.data(), rhi::platform_signature(), 4), 0);
    // Skips the four signature bytes that the cache puts in front and that split_binary doesn't
    // expect.
    const ProgramBinary vs_prog = split_binary(vs_bin.data() + 4, vs_bin.count() - 4);
    const ProgramBinary ps_prog = split_binary(ps_bin.data() + 4, ps_bin.count() - 4);
    ASSERT_TRUE(vs_prog.ok);
    ASSERT_TRUE(ps_prog.ok);
    EXPECT_EQ(ps_prog.registers[0], 1u);

    d3d::VertexShader* vs = nullptr;
    d3d::PixelShader* ps = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_vertex_shader(vs_prog.code.data(), u32(vs_prog.code.size()), &vs)));
    ASSERT_FALSE(d3d::failed(device->create_pixel_shader(ps_prog.code.data(), u32(ps_prog.code.size()), &ps)));

    // The tint property lives in the generated buffer FP_Buffer0 (register b0).
    const f32 tint[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    // One float4 of 16 bytes, which matches the register count of 1 read from the pixel program.
    d3d::BufferDesc cb_desc;
    cb_desc.byte_width = sizeof(tint);
    cb_desc.bind_flags = d3d::BindConstantBuffer;
    const d3d::SubresourceData cb_init{tint, sizeof(tint), 0};
    d3d::Buffer* cb = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_buffer(cb_desc, &cb_init, &cb)));

    // The colour starts at byte 12, right after the three 4-byte floats of the position.
    const d3d::InputElementDesc elements[2] = {
        {"POSITION", 0, d3d::Format::R32G32B32_Float, 0, 0, d3d::InputClass::PerVertex, 0},
        {"COLOR", 0, d3d::Format::R8G8B8A8_UNorm, 0, 12, d3d::InputClass::PerVertex, 0},
    };
    d3d::InputLayout* layout = nullptr;
    // The layout is created against the vertex program's code, so that program has to be
    // translated first.
    ASSERT_FALSE(
        d3d::failed(device->create_input_layout(elements, 2, vs_prog.code.data(), u32(vs_prog.code.size()), &layout)));

    test::TintTriangle tri;
    ASSERT_TRUE(tri.init(device));
    // The triangle's own setup comes first, then the programs and buffer under test are bound,
    // then the draw uses them.
    tri.begin(context);
    context->set_input_layout(layout);
    context->set_vertex_shader(vs);
    context->set_pixel_shader(ps);
    // Slot 0 is register b0, where the program reads its tint; without it the colour would not be
    // halved in red.
    context->set_ps_constant_buffers(0, 1, &cb);
    tri.draw(context);
    test::expect_tinted_pixel(device, tri.target);

    // Unbinds everything before the releases, so the shared context doesn't go on referring to
    // this test's objects.
    context->clear_state();
    tri.release();
    layout->release();
    cb->release();
    ps->release();
    vs->release();
}
