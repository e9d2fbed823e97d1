// Disk input file through its chunk cache, and the disk output file.
#include "Core/io/io_CachedInputFile.h"
#include "Core/io/io_OutputDiskFile.h"
#include "Core/io_TestSupport.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::test {
namespace {

using io::CachedInputFile;
constexpr u32 MiB = 1u << 20;

u8 pattern_byte(u32 i)
{
    return u8((i * 2654435761u) >> 24);
}

std::string pattern_bytes(u32 size)
{
    std::string s(size, '\0');
    for (u32 i = 0; i < size; ++i)
        s[i] = char(pattern_byte(i));
    return s;
}

class CachedFile : public IoTest {
protected:
    TempDir dir;
};

TEST_F(CachedFile, reads_across_chunk_borders_and_evicts_the_oldest_chunk)
{
    const std::string path = dir / "big.bin";
    write_bytes(path, pattern_bytes(3 * MiB));
    CachedInputFile f;
    ASSERT_TRUE(f.open(path.c_str()));
    EXPECT_EQ(f.size(), 3 * MiB);
    EXPECT_EQ(f.chunk_count(), 4u);
    EXPECT_EQ(f.loaded_count(), 0u);

    // Eight bytes straddling the first border need both chunks.
    f.seek(MiB - 4);
    u8 got[8];
    ASSERT_EQ(f.read(8, got), 8u);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], pattern_byte(MiB - 4 + i));
    EXPECT_TRUE(f.chunk_loaded(0));
    EXPECT_TRUE(f.chunk_loaded(1));

    // A third chunk evicts the oldest; going back reloads it and evicts the next oldest.
    f.seek(2 * MiB + 16);
    EXPECT_EQ(f.read_u8(), pattern_byte(2 * MiB + 16));
    EXPECT_FALSE(f.chunk_loaded(0));
    EXPECT_TRUE(f.chunk_loaded(1));
    EXPECT_TRUE(f.chunk_loaded(2));
    f.seek(5);
    EXPECT_EQ(f.read_u8(), pattern_byte(5));
    EXPECT_TRUE(f.chunk_loaded(0));
    EXPECT_FALSE(f.chunk_loaded(1));
    EXPECT_EQ(f.loaded_count(), 2u);

    // Typed reads at the second border in both orders.
    f.seek(2 * MiB - 2);
    const u32 native = f.read_u32();
    f.seek(2 * MiB - 2);
    const u32 swapped = f.read_u32_swapped();
    u32 want = 0;
    for (u32 i = 0; i < 4; ++i)
        want |= u32(pattern_byte(2 * MiB - 2 + i)) << (8 * i);
    EXPECT_EQ(native, want);
    EXPECT_EQ(swapped, __builtin_bswap32(want));

    // Sequential reading of the whole file gives every byte in order.
    f.seek(0);
    std::string all(3 * MiB, '\0');
    ASSERT_EQ(f.read(3 * MiB, all.data()), 3 * MiB);
    EXPECT_TRUE(all == pattern_bytes(3 * MiB));
    EXPECT_TRUE(f.eof());
    EXPECT_LE(f.loaded_count(), 2u);
    EXPECT_TRUE(lines().empty());
}

TEST_F(CachedFile, a_file_of_exactly_one_chunk_has_two_records_and_loads_one)
{
    const std::string path = dir / "one.bin";
    write_bytes(path, pattern_bytes(MiB));
    CachedInputFile f;
    ASSERT_TRUE(f.open(path.c_str()));
    EXPECT_EQ(f.chunk_count(), 2u);
    std::string all(MiB, '\0');
    ASSERT_EQ(f.read(MiB, all.data()), MiB);
    EXPECT_TRUE(f.chunk_loaded(0));
    EXPECT_FALSE(f.chunk_loaded(1));
}

TEST_F(CachedFile, a_file_cut_after_opening_reads_zeros_where_its_bytes_are_gone)
{
    const std::string path = dir / "cut.bin";
    write_bytes(path, std::string(3000, char(0xAB)));
    CachedInputFile f;
    ASSERT_TRUE(f.open(path.c_str()));
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::string all(3000, '\x55');
    ASSERT_EQ(f.read(3000, all.data()), 3000u);
    EXPECT_TRUE(asserts.saw("sz_read == sz"));
    EXPECT_EQ(all.substr(0, 1000), std::string(1000, char(0xAB)));
    EXPECT_EQ(all.substr(1000), std::string(2000, '\0'));
}

TEST_F(CachedFile, positioning_past_the_ends_is_forced_back_inside)
{
    const std::string path = dir / "small.bin";
    write_bytes(path, "0123456789");
    CachedInputFile f;
    ASSERT_TRUE(f.open(path.c_str()));

    f.seek(10);
    EXPECT_EQ(f.position(), 9u);
    EXPECT_EQ(texts('W'), std::vector<std::string>{"attempt to set position beyond file, forcing to file end\n"});
    EXPECT_EQ(f.read_u8(), '9');
    EXPECT_TRUE(f.eof());

    forget();
    f.seek(2);
    f.back(3);
    EXPECT_EQ(f.position(), 0u);
    EXPECT_EQ(texts('W'), std::vector<std::string>{"skipping set pos before file, forcing to begin\n"});

    // skip is unchecked: eof stays false and the next read fails.
    forget();
    f.seek(8);
    f.skip(5);
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.read_i32(), 0);
    EXPECT_EQ(texts('E'), std::vector<std::string>{"attempt to read sdword beyond of file, returning 0\n"});
    EXPECT_EQ(f.position(), 13u);

    // A read that does not fit copies nothing.
    forget();
    f.seek(6);
    char buf[10];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(f.read(10, buf), 0u);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(f.position(), 6u);
    EXPECT_EQ(texts('E'), std::vector<std::string>{"attempt to read bytes beyond file, aborting\n"});
}

TEST_F(CachedFile, read_line_reads_to_the_end_without_errors)
{
    const std::string path = dir / "lines.txt";
    write_bytes(path, "first\r\nsecond\n\nthird\n");
    CachedInputFile f;
    ASSERT_TRUE(f.open(path.c_str()));
    std::vector<std::string> got;
    char buf[64];
    while (!f.eof()) {
        f.read_line(sizeof(buf), buf);
        got.push_back(buf);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "third"}));
    // At the end a further line is simply empty.
    f.read_line(sizeof(buf), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(lines().empty());
}

TEST_F(CachedFile, a_missing_file_does_not_open_and_says_why)
{
    CachedInputFile f;
    const std::string path = dir / "nope.bin";
    EXPECT_FALSE(f.open(path.c_str()));
    EXPECT_FALSE(f.is_open());
    ASSERT_EQ(texts('E').size(), 1u);
    EXPECT_EQ(texts('E')[0], "failed to open \"" + path + "\" for reading (No such file or directory)\n");
}

// A FIFO (or any file that is not regular) in place of a package or a configuration file is
// refused at once: opening it for reading waited for a writer that never came.
TEST_F(CachedFile, a_fifo_is_refused_without_blocking)
{
    const std::string path = dir / "pipe.tc";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    CachedInputFile f;
    EXPECT_FALSE(f.open(path.c_str()));
    EXPECT_FALSE(f.is_open());
    ASSERT_EQ(texts('E').size(), 1u);
    EXPECT_NE(texts('E')[0].find("\"" + path + "\" is not a regular file"), std::string::npos) << texts('E')[0];
    // Packages are opened by their wide path: refused as well, without waiting.
    utf16_t wide[512];
    core::utf8_to_utf16(path.c_str(), 512, wide);
    CachedInputFile w;
    EXPECT_FALSE(w.open_w(wide));
    EXPECT_FALSE(w.is_open());
    ASSERT_EQ(texts('E').size(), 2u);
    EXPECT_EQ(texts('E')[1], "failed to open \"" + path + "\" for reading\n");
    // A regular file still opens and reads after the non-blocking open.
    write_bytes(dir / "plain.bin", "abc");
    CachedInputFile g;
    ASSERT_TRUE(g.open((dir / "plain.bin").c_str()));
    char buf[3] = {};
    EXPECT_EQ(g.read(3, buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(CachedFile, output_file_counts_elements_and_reads_back)
{
    const std::string path = dir / "out.bin";
    {
        io::OutputDiskFile out;
        ASSERT_TRUE(out.open(path.c_str()));
        EXPECT_EQ(out.write_u32(0x04030201), 1u);
        EXPECT_EQ(out.write_u16_swapped(0x0A0B), 1u);
        EXPECT_EQ(out.write_f32_swapped(1.0f), 1u);
        EXPECT_EQ(out.write("xyz", 3), 3u);
        EXPECT_EQ(out.fill(2, 0xEE), 2u);
        EXPECT_EQ(out.printf("n=%d", 7), 3u);
        EXPECT_EQ(out.size(), 18u);
        EXPECT_EQ(out.position(), 18u);
        EXPECT_EQ(out.seek(0), 0);
        EXPECT_EQ(out.write_u8(0x11), 1u);
    }
    const std::string b = read_bytes(path);
    EXPECT_EQ(b, std::string("\x11\x02\x03\x04\x0A\x0B\x3F\x80\x00\x00xyz\xEE\xEEn=7", 18));

    io::OutputDiskFile bad;
    EXPECT_FALSE(bad.open((dir / "missing/dir/out.bin").c_str()));
    EXPECT_TRUE(logged('E', "FAILED to open"));
}

} // namespace
} // namespace tarnel::test
