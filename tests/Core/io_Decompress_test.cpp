// Compression dispatch: kinds, corrupt blocks, and blocks of the wrong length.
#include "Core/io/io_Decompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Builds 200 lines of 25 bytes each, 5000 bytes in all. The digit cycles through 0 to 6, so the
// text repeats every 175 bytes, and that repetition is what lets both codecs produce a block
// smaller than the input.
std::string sample_text()
{
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += "config/entity/drone-" + std::to_string(i % 7) + ".tc\n";
    return s;
}

TEST(Decompress, both_codecs_round_trip)
{
    const std::string text = sample_text();
    for (u32 kind : {u32(io::CompressionLzf), u32(io::CompressionLz4)}) {
        SCOPED_TRACE(kind);
        // The buffer is sized by compress_bound because the packed size is not known yet.
        // Afterwards n, not packed.size(), is the length of the block.
        std::vector<char> packed(io::compress_bound(kind, u32(text.size())));
        const u32 n = io::compress(kind, text.data(), u32(text.size()), packed.data(), u32(packed.size()));
        ASSERT_GT(n, 0u);
        EXPECT_LT(n, text.size());
        std::string out(text.size(), '\0');
        // The destination size has to be the exact unpacked size, because decompress also fails
        // when a block yields fewer bytes than asked for.
        EXPECT_TRUE(io::decompress(kind, packed.data(), n, out.data(), u32(out.size())));
        EXPECT_EQ(out, text);
    }
}

TEST(Decompress, unknown_kinds_fail_without_touching_the_destination)
{
    const char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (u32 kind : {0u, 2u, 3u, 5u, 0xFFFFFFFFu}) {
        char dst[8];
        // The fill value makes a write to either end of dst visible after the refusal.
        std::memset(dst, 0x5A, sizeof(dst));
        EXPECT_FALSE(io::decompress(kind, src, sizeof(src), dst, sizeof(dst)));
        EXPECT_EQ(dst[0], 0x5A);
        EXPECT_EQ(dst[7], 0x5A);
    }
}

TEST(Decompress, corrupt_blocks_and_length_mismatches_fail)
{
    const std::string text = sample_text();
    for (u32 kind : {u32(io::CompressionLzf), u32(io::CompressionLz4)}) {
        SCOPED_TRACE(kind);
        std::vector<char> packed(io::compress_bound(kind, u32(text.size())));
        const u32 n = io::compress(kind, text.data(), u32(text.size()), packed.data(), u32(packed.size()));
        ASSERT_GT(n, 0u);
        // The 16 spare bytes back the first call below, which asks for 5016 bytes from a block
        // that holds 5000. The second call asks for 4999.
        std::string out(text.size() + 16, '\0');
        // Recorded size larger than what the block holds: a short block is an error.
        EXPECT_FALSE(io::decompress(kind, packed.data(), n, out.data(), u32(text.size() + 16)));
        // Recorded size smaller: the codec runs out of room.
        EXPECT_FALSE(io::decompress(kind, packed.data(), n, out.data(), u32(text.size() - 1)));
        // Cut blocks.
        EXPECT_FALSE(io::decompress(kind, packed.data(), n / 2, out.data(), u32(text.size())));
    }
    const char garbage[16] = {char(0xFF), char(0xFF), char(0xFF), char(0xFF), 1, 2, 3, 4,
                              char(0xF0), 0,          0,          0,          0, 0, 0, 0};
    char dst[64];
    EXPECT_FALSE(io::decompress(io::CompressionLz4, garbage, sizeof(garbage), dst, sizeof(dst)));
    EXPECT_FALSE(io::decompress(io::CompressionLzf, garbage, sizeof(garbage), dst, sizeof(dst)));
}

} // namespace
} // namespace tarnel::test
