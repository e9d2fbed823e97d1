/*
 * Checks the store of compiled shader programs, in memory and on disk. Programs are stored and
 * found by name, with or without a kind, while build writes the source, runs the compiler if one
 * is set and writes the binary behind a four-byte platform signature. The cache and its compiler
 * are reached through static calls and shared by all tests, so each test uses program names of its
 * own and counts are measured from a starting value. The fixture moves into a temporary folder
 * because the cache path is relative to the current one.
 */
#include "Core/mem/MessageList.h"
#include "Core/base/Name.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "RhiTestSupport.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// Takes the length from the array, so zero bytes inside a binary are kept and compared.
std::string bytes_of(const Array<u8>& a)
{
    return std::string(reinterpret_cast<const char*>(a.data()), a.count());
}

// Binary mode keeps the bytes as written. A file that can't be opened gives an empty string, so a
// missing file shows up as a mismatch.
std::string file_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs each test in a fresh current folder, where the cache root "_shader_cache" is made.
class ShaderCache : public RhiTest {
protected:
    // The old folder is saved before anything can fail, and the switch happens only once the new
    // folder is known to exist.
    void SetUp() override
    {
        RhiTest::SetUp();
        old_dir = fs::current_path();
        dir = test::make_temp_folder("tarnel-shader");
        ASSERT_FALSE(dir.empty());
        fs::current_path(dir);
    }
    // The compiler is shared state and would otherwise stay set for the next test. The current
    // folder is restored before the temporary one is deleted, since some systems refuse to delete
    // a folder in use and later relative paths would have no base.
    void TearDown() override
    {
        rhi::ShaderCache::set_compiler(nullptr);
        fs::current_path(old_dir);
        fs::remove_all(dir);
        RhiTest::TearDown();
    }
    // Exists only after a build has got as far as writing, so its absence proves that a build was
    // refused early.
    fs::path folder() const { return dir / "_shader_cache" / "linux-gl45"; }

    fs::path old_dir;
    fs::path dir;
};

TEST_F(ShaderCache, a_second_store_replaces_the_first)
{
    Array<u8> out;
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, "vs-twice", "first", 5));
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, "vs-twice", "second!", 7));
    ASSERT_TRUE(rhi::ShaderCache::find("vs-twice", out));
    EXPECT_EQ(bytes_of(out), "second!");
}

TEST_F(ShaderCache, a_vertex_and_a_fragment_program_of_one_name_are_kept_apart)
{
    // Sources shading.vs and shading.fs give both programs the name of their stem.
    const u32 before = rhi::ShaderCache::entry_count();
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, "stem---FOG", "VERTEX", 6));
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programFragment, "stem---FOG", "FRAG", 4));
    // Two new entries under one name: the kind is part of what identifies a program.
    EXPECT_EQ(rhi::ShaderCache::entry_count(), before + 2);
    Array<u8> out;
    ASSERT_TRUE(rhi::ShaderCache::find(rhi::programVertex, "stem---FOG", out));
    EXPECT_EQ(bytes_of(out), "VERTEX");
    ASSERT_TRUE(rhi::ShaderCache::find(rhi::programFragment, "stem---FOG", out));
    EXPECT_EQ(bytes_of(out), "FRAG");
    // Without a kind, the one stored last.
    ASSERT_TRUE(rhi::ShaderCache::find("stem---FOG", out));
    EXPECT_EQ(bytes_of(out), "FRAG");
    // Storing the vertex program again replaces its entry and also makes it the latest one, so the
    // look-up without a kind switches from FRAG to VERTEX2 while the fragment program stays as it
    // was.
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, "stem---FOG", "VERTEX2", 7));
    ASSERT_TRUE(rhi::ShaderCache::find("stem---FOG", out));
    EXPECT_EQ(bytes_of(out), "VERTEX2");
    ASSERT_TRUE(rhi::ShaderCache::find(rhi::programFragment, "stem---FOG", out));
    EXPECT_EQ(bytes_of(out), "FRAG");
    // A kind that was never stored under the name is not answered by the other one.
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, "stem-vs-only", "V", 1));
    // Clears the log so that the warning below can only come from the next look-up.
    forget();
    EXPECT_FALSE(rhi::ShaderCache::find(rhi::programFragment, "stem-vs-only", out));
    EXPECT_TRUE(logged('W', "shader \"stem-vs-only\" not found in cache\n"));
}

TEST_F(ShaderCache, long_names_are_found_by_their_full_text)
{
    // Both names are 303 characters long and differ only in the last one, so a comparison of a
    // shortened text would mix them up.
    const std::string long_name = "fs-" + std::string(300, 'x');
    const std::string other = "fs-" + std::string(299, 'x') + "y"; // same kept text, other name
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programFragment, long_name.c_str(), "LONG", 4));
    Array<u8> out;
    ASSERT_TRUE(rhi::ShaderCache::find(long_name.c_str(), out));
    EXPECT_EQ(bytes_of(out), "LONG");
    EXPECT_FALSE(rhi::ShaderCache::find(other.c_str(), out));
    // Too long for a cache file: refused for the disk, not cut into another program's path.
    rhi::ShaderCache::build(rhi::programFragment, long_name.c_str(), "void main() {}");
    EXPECT_TRUE(logged('E', "is too long for a cache file"));
    EXPECT_FALSE(fs::exists(folder()));
}

// With no compiler set, the source itself becomes the binary: the signature GL45, the text and a
// closing zero byte. The source is also written under the plain program name, and the result can
// be found in memory at once, signature included.
TEST_F(ShaderCache, build_without_compiler_writes_source_and_binary)
{
    rhi::ShaderCache::build(rhi::programVertex, "vs-x", "float4 main() : POSITION { return 0; }");
    EXPECT_EQ(file_text(folder() / "vs-x"), "float4 main() : POSITION { return 0; }");
    // The zero is added as a character; as a string literal it would end the text early and add
    // nothing.
    const std::string expected = std::string("GL45") + "float4 main() : POSITION { return 0; }" + '\0';
    EXPECT_EQ(file_text(folder() / "vs-x.bin"), expected);
    Array<u8> out;
    ASSERT_TRUE(rhi::ShaderCache::find("vs-x", out));
    EXPECT_EQ(bytes_of(out), expected);
}

TEST_F(ShaderCache, a_failing_compiler_logs_its_messages_and_writes_no_binary)
{
    rhi::ShaderCache::set_compiler(
        [](u32, u32, const char*, const char*, const char*, Array<u8>&, core::MessageList& messages) {
            messages.add_error("shader.sl(3) : unknown identifier\n");
            return false;
        });
    rhi::ShaderCache::build(rhi::programFragment, "fs-bad", "oops");
    EXPECT_TRUE(logged('E', "FAILED to build shader \"fs-bad\" :\n"));
    EXPECT_TRUE(logged('E', "shader.sl(3) : unknown identifier\n"));
    EXPECT_TRUE(fs::exists(folder() / "fs-bad"));
    EXPECT_FALSE(fs::exists(folder() / "fs-bad.bin"));
    Array<u8> out;
    EXPECT_FALSE(rhi::ShaderCache::find("fs-bad", out));
    EXPECT_TRUE(logged('W', "shader \"fs-bad\" not found in cache\n"));
}

TEST_F(ShaderCache, a_compiler_output_follows_the_signature)
{
    rhi::ShaderCompileFunc compile = [](u32 platform, u32 kind, const char*, const char* source,
                                        const char* include_dir, Array<u8>& binary, core::MessageList&) {
        const std::string text =
            std::to_string(platform) + "/" + std::to_string(kind) + "/" + include_dir + "/" + source;
        binary.append(u32(text.size()), reinterpret_cast<const u8*>(text.data()));
        return true;
    };
    rhi::ShaderCache::set_compiler(compile);
    rhi::ShaderCache::build(rhi::programVertex, "vs-compiled", "src");
    EXPECT_EQ(file_text(folder() / "vs-compiled.bin"), "GL4511/1/./src");
}

// The refused names climb with "..", start at a root or a drive, or are empty. Build and find both
// turn them down, and build logs an error. Two dots inside a longer part are fine, as are
// subfolders, so "sub/vs..x" passes.
TEST_F(ShaderCache, program_names_never_leave_the_cache_folder)
{
    const char* hostile[] = {"../escape", "a/../../escape", "/tmp/abs", "\\share\\x", "c:evil", "..", ""};
    for (const char* name : hostile) {
        EXPECT_FALSE(rhi::ShaderCache::is_safe_name(name)) << name;
        forget();
        rhi::ShaderCache::build(rhi::programVertex, name, "x");
        EXPECT_TRUE(logged('E', "leaves the shader cache folder")) << name;
        Array<u8> out;
        EXPECT_FALSE(rhi::ShaderCache::find(name, out)) << name;
    }
    // The two places where "../escape" would end up, joined to the cache root or to the platform
    // folder.
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_FALSE(fs::exists(dir / "_shader_cache" / "escape"));
    EXPECT_TRUE(rhi::ShaderCache::is_safe_name("sub/vs..x"));
}

TEST_F(ShaderCache, names_sharing_a_hash_are_reported_not_merged)
{
    // Two names of one 32-bit hash, found the birthday way.
    std::unordered_map<u32, std::string> seen;
    std::string a, b;
    // With 32-bit hashes a first clash is expected after roughly 80,000 names, so the search is
    // short. emplace keeps the earlier name on a clash, which leaves it->second as the other half
    // of the pair.
    for (u32 i = 0; a.empty(); ++i) {
        std::string name = "prog-" + std::to_string(i);
        auto [it, fresh] = seen.emplace(core::hash_string(name.c_str()), name);
        if (!fresh) {
            a = it->second;
            b = name;
        }
    }
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, a.c_str(), "AAAA", 4));
    // The newcomer is refused and the first program stays. Looking up the second name must fail
    // too, although its hash leads to the first one's entry, so the full names have to be
    // compared.
    EXPECT_FALSE(rhi::ShaderCache::store(rhi::programVertex, b.c_str(), "BBBB", 4));
    EXPECT_TRUE(logged('E', "share the name hash"));
    Array<u8> out;
    ASSERT_TRUE(rhi::ShaderCache::find(a.c_str(), out));
    EXPECT_EQ(bytes_of(out), "AAAA");
    EXPECT_FALSE(rhi::ShaderCache::find(b.c_str(), out));
}

// The call answers true for an unknown platform as well, so the result alone doesn't tell whether
// the path was set. For a known platform the old text is replaced, not extended.
TEST(ShaderCacheFolders, unknown_platforms_leave_the_folder_untouched)
{
    rhi::ShaderCache::Path out("keep");
    EXPECT_TRUE(rhi::ShaderCache::platform_folder(8, out));
    EXPECT_STREQ(out.c_str(), "keep");
    EXPECT_TRUE(rhi::ShaderCache::platform_folder(rhi::platformPcDx11, out));
    EXPECT_STREQ(out.c_str(), "_shader_cache/pc-dx11");
}

} // namespace
} // namespace tarnel::test
