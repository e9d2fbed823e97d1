// The DDS reader: uncompressed rows, DXT blocks, float pixels and hostile headers.
#include "Engine/Utility/Image/Image32.h"
#include "ImageTestSupport.h"

#include "Core/io/io_MemStream.h"

#include <gtest/gtest.h>
#include <stb/stb_dxt.h>

using namespace tarnel;
using namespace imgtest;

namespace {

// Builds small DDS files in memory, loads them through Image32 and compares the decoded bytes, the
// source depth or the error text. Each test starts from a generated header, appends just the pixel
// data it needs and hands the result to load_bytes. Decoded pixels are always read as blue, green,
// red, alpha, whatever order the file stored them in. The later tests turn to refusal: files cut
// at each length, and headers whose sizes disagree with their data.
constexpr u32 kPitch = 1u << 3;
constexpr u32 kLinear = 1u << 19;
// This bit belongs to the pixel-format flags, the fifth argument of dds_header; the two above go
// in the header flags, the third.
constexpr u32 kFourCC = 1u << 2;

// Rows are taken as tightly packed at four bytes a pixel, so a file's pitch plays no part here.
// Neither coordinate is checked against the image.
const u8* px(const img::Image32& image, u32 x, u32 y)
{
    return image.pixels + (size_t(y) * image.width + x) * 4;
}

// One 4x4 image of a single block: colour part c0, c1 and every index set to idx.
Bytes dxt_file(const char* code, u16 c0, u16 c1, u8 idx, std::initializer_list<u32> alpha = {})
{
    // The linear-size flag is set with a size of 0, and the tests expect these files to load: a
    // zero size is not held against the data.
    Bytes b = dds_header(4, 4, kLinear, 0, kFourCC, fourcc(code), 0);
    // The eight alpha bytes of DXT3 and DXT5 come before the colour part. DXT1 leaves the list
    // empty, which gives a block of 8 bytes instead of 16.
    b.raw(alpha);
    b.u16v(c0);
    b.u16v(c1);
    // Four two-bit indices fill a row byte, so idx must stay within 0 to 3: 1 gives 0x55, 3 gives
    // 0xFF.
    const u8 row = u8(idx | idx << 2 | idx << 4 | idx << 6);
    b.raw({row, row, row, row});
    return b;
}

} // namespace

TEST(ImageDDS, uncompressed_rows_follow_the_pitch)
{
    img::Image32 image;
    // The stated pitch exceeds the 12 bytes of a row, so a reader that ignored it would take the
    // 0xEE padding for the start of row 1.
    Bytes b = dds_header(4, 2, kPitch, 16, 0, 0, 24);
    for (u32 y = 0; y < 2; ++y) {
        for (u32 x = 0; x < 4; ++x)
            b.raw({x, y, 9});
        b.fill(4, 0xEE); // pitch 16 for 12 bytes of pixels
    }
    ASSERT_TRUE(load_bytes(image, b));
    EXPECT_EQ(24u, image.source_depth);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 4; ++x) {
            EXPECT_EQ(x, px(image, x, y)[0]);
            EXPECT_EQ(y, px(image, x, y)[1]);
            // 24-bit pixels carry no alpha; the reader has to supply 255.
            EXPECT_EQ(255, px(image, x, y)[3]);
        }

    // Without the pitch flag rows follow each other directly: row 1 starts at byte 4 and its alpha
    // is the final 8.
    Bytes b32 = dds_header(1, 2, 0, 0, 0, 0, 32);
    b32.raw({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(load_bytes(image, b32));
    EXPECT_EQ(32u, image.source_depth);
    EXPECT_EQ(8, px(image, 0, 1)[3]);

    Bytes b16 = dds_header(1, 1, 0, 0, 0, 0, 16);
    b16.fill(4, 0);
    EXPECT_FALSE(load_bytes(image, b16));
    // The 48 characters compared end with InMemStream, so the parenthesis and all that follows it
    // stay open.
    EXPECT_EQ(0, strncmp("unsupported bpp (16), aborting load 'InMemStream(", image.error_text, 48));
}

TEST(ImageDDS, dxt_colour_modes_and_alpha)
{
    // Every pixel of a case's block is alike, so one expected pixel covers all 16. Index 2 in
    // three-colour mode is the mean, 248 / 2 = 124; index 3 in four-colour mode is (248 + 1) / 3 =
    // 83. DXT5 alpha 255, 0 with every index 7 gives 255 / 7 = 36. With 0, 255 the order of the
    // ends selects the other table, where index 6, packed as B6 6D DB, means 0.
    struct Case {
        Bytes file;
        u8 b, g, r, a;
        u32 depth;
    };
    // c0 = 0x0000 (black) <= c1 = 0xFFFF (white); 5:6:5 all ones expands to 248, 252, 248.
    const Case cases[] = {
        {dxt_file("DXT1", 0x0000, 0xFFFF, 1), 248, 252, 248, 255, 24},
        {dxt_file("DXT1", 0x0000, 0xFFFF, 3), 0, 0, 0, 255, 24}, // punch-through black
        {dxt_file("DXT1", 0x0000, 0xFFFF, 2), 124, 126, 124, 255, 24},
        {dxt_file("DXT1", 0xFFFF, 0x0000, 3), 83, 84, 83, 255, 24}, // four-colour mode
        // The same colour part in DXT3 is always four-colour: (c0 + 2 c1 + 1) / 3.
        {dxt_file("DXT3", 0x0000, 0xFFFF, 3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 165, 168, 165, 240, 32},
        {dxt_file("DXT5", 0x0000, 0xFFFF, 0, {255, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0, 0, 0, 36, 32},
        {dxt_file("DXT5", 0x0000, 0xFFFF, 0, {0, 255, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB}), 0, 0, 0, 0, 32},
    };
    int n = 0;
    for (const Case& c : cases) {
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, c.file)) << n;
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x) {
                const u8* p = px(image, x, y);
                ASSERT_EQ(c.b, p[0]) << n;
                ASSERT_EQ(c.g, p[1]) << n;
                ASSERT_EQ(c.r, p[2]) << n;
                ASSERT_EQ(c.a, p[3]) << n << " at " << x << "," << y;
            }
        // DXT1 reports 24 even where the block uses its punch-through index; the formats with an
        // alpha part report 32.
        EXPECT_EQ(c.depth, image.source_depth);
        ++n;
    }
}

TEST(ImageDDS, dxt3_nibbles_and_dxt5_indices_address_the_right_pixel)
{
    // DXT3: row 0 holds nibbles 1,2,3,4 for x = 0..3; DXT5: pixel (1,2) has index 1 (a1).
    img::Image32 image;
    // The low nibble comes first: 0x21 gives pixel 0 the value 1 and pixel 1 the value 2. A nibble
    // is shifted left by four, so 1 becomes 16 and the largest alpha is 240.
    ASSERT_TRUE(load_bytes(image, dxt_file("DXT3", 0, 0, 0, {0x21, 0x43, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(16, px(image, 0, 0)[3]);
    EXPECT_EQ(32, px(image, 1, 0)[3]);
    EXPECT_EQ(48, px(image, 2, 0)[3]);
    EXPECT_EQ(64, px(image, 3, 0)[3]);
    EXPECT_EQ(0, px(image, 0, 1)[3]);

    // Rows 2 and 3 live in bytes 5-7; pixel (1,2) is bits 3-5 of that field.
    ASSERT_TRUE(load_bytes(image, dxt_file("DXT5", 0, 0, 0, {10, 200, 0, 0, 0, 1 << 3, 0, 0})));
    EXPECT_EQ(200, px(image, 1, 2)[3]);
    // The neighbours guard against a wrong offset: (0, 2) sits in the same byte, and (1, 1) is in
    // the first three-byte field, so both keep index 0 and a0.
    EXPECT_EQ(10, px(image, 0, 2)[3]);
    EXPECT_EQ(10, px(image, 1, 1)[3]);
}

TEST(ImageDDS, dxt_sizes_are_checked_against_the_data)
{
    img::Image32 image;
    // A 6x6 image needs 2x2 blocks (edges are whole blocks): one block is too little.
    Bytes partial = dds_header(6, 6, 0, 0, kFourCC, fourcc("DXT1"), 0);
    partial.fill(8, 0);
    EXPECT_FALSE(load_bytes(image, partial));
    // fill appends, so the data now holds 8 + 24 = 32 bytes, the four blocks a 6x6 image needs.
    partial.fill(24, 0);
    ASSERT_TRUE(load_bytes(image, partial));
    EXPECT_EQ(6u, image.width);

    // A stated linear size smaller than the level is refused.
    Bytes small = dds_header(8, 8, kLinear, 8, kFourCC, fourcc("DXT1"), 0);
    // All four blocks are present, which leaves the stated size of 8 as the only reason to refuse.
    small.fill(32, 0);
    EXPECT_FALSE(load_bytes(image, small));
    EXPECT_NE(nullptr, strstr(image.error_text, "DXT level"));

    // 16384 x 16384 blocks of 16 bytes make 2^32, which is 0 in 32-bit arithmetic; a wrapped size
    // would seem to fit in the 64 bytes given.
    Bytes huge = dds_header(0x10000, 0x10000, 0, 0, kFourCC, fourcc("DXT5"), 0);
    huge.fill(64, 0);
    EXPECT_FALSE(load_bytes(image, huge));
    EXPECT_NE(nullptr, strstr(image.error_text, "refused"));

    Bytes wide = dds_header(0x2000, 0x2000, 0, 0, 0, 0, 32);
    wide.fill(64, 0);
    EXPECT_FALSE(load_bytes(image, wide));

    Bytes header_cut = dds_header(4, 4, 0, 0, 0, 0, 32);
    // The cut falls inside the 128 bytes of magic and header, so the failure comes before any
    // pixel format matters.
    header_cut.data.resize(60);
    EXPECT_FALSE(load_bytes(image, header_cut));
    EXPECT_NE(nullptr, strstr(image.error_text, "is not a valid DDS"));
}

TEST(ImageDDS, unknown_fourcc_fails_without_an_error_text)
{
    // A fresh image matters here: the empty text checked below cannot be hidden by a message from
    // an earlier load.
    img::Image32 image;
    Bytes b = dds_header(4, 4, 0, 0, kFourCC, fourcc("ATI2"), 0);
    b.fill(16, 0);
    EXPECT_FALSE(load_bytes(image, b));
    EXPECT_STREQ("", image.error_text);
}

TEST(ImageDDS, float_pixels_are_normalised)
{
    img::Image32 image;
    // The fourcc field holds the plain number 116 instead of four letters. The pixels are four
    // floats each, 16 bytes, red first.
    Bytes b = dds_header(2, 1, 0, 0, kFourCC, 116, 0);
    const float values[] = {0.0f, 1.0f, 2.0f, 0.5f, 4.0f, 3.0f, 2.0f, 1.0f};
    for (float v : values) {
        u32 bits;
        // Copying the bytes gives the float's bit pattern without reading it through a pointer of
        // another type.
        memcpy(&bits, &v, 4);
        b.u32v(bits);
    }
    ASSERT_TRUE(load_bytes(image, b));
    EXPECT_EQ(32u, image.source_depth);
    // min 0, max 4: red 0 -> 0, green 1 -> 63, blue 2 -> 127; alpha 0.5 of max 1 -> 127.
    EXPECT_EQ(127, px(image, 0, 0)[0]);
    // Colours share one range over all channels and pixels; the 4 comes from the red of pixel 1.
    // Results are truncated: 1 / 4 x 255 = 63.75 gives 63. Alpha is scaled by its own maximum.
    EXPECT_EQ(63, px(image, 0, 0)[1]);
    EXPECT_EQ(0, px(image, 0, 0)[2]);
    EXPECT_EQ(127, px(image, 0, 0)[3]);
    EXPECT_EQ(255, px(image, 1, 0)[2]);
    EXPECT_EQ(255, px(image, 1, 0)[3]);

    // The maximum maps to 255 whatever the range: 255 / range, rounded, times the range can fall
    // just short of 255 (0.7 does in single precision).
    for (float top : {0.7f, 1.0f / 3.0f, 0.07f, 1e-3f, 3.3f}) {
        Bytes ranged = dds_header(2, 1, 0, 0, kFourCC, 116, 0);
        // Pixel 0 is black with half the top alpha, pixel 1 is the top in all four channels, so
        // both ends of the range are present.
        for (float v : {0.0f, 0.0f, 0.0f, top / 2, top, top, top, top}) {
            u32 bits;
            memcpy(&bits, &v, 4);
            ranged.u32v(bits);
        }
        ASSERT_TRUE(load_bytes(image, ranged));
        // One comparison covers all four bytes: a single channel that came out as 254 would fail
        // it.
        EXPECT_EQ(0xFFFFFFFFu, *reinterpret_cast<const u32*>(px(image, 1, 0))) << top;
        EXPECT_EQ(127, px(image, 0, 0)[3]) << top;
    }

    // A flat image with zero alpha divides by nothing: all bytes come out 0.
    Bytes flat = dds_header(1, 1, 0, 0, kFourCC, 116, 0);
    flat.fill(16, 0);
    ASSERT_TRUE(load_bytes(image, flat));
    EXPECT_EQ(0u, *reinterpret_cast<const u32*>(image.pixels));

    // Four pixels of 16 bytes need 64, so the data is one byte short.
    Bytes cut = dds_header(2, 2, 0, 0, kFourCC, 116, 0);
    cut.fill(63, 0);
    EXPECT_FALSE(load_bytes(image, cut));
}

TEST(ImageDDS, dxt_blocks_land_on_their_own_pixels_at_partial_edges)
{
    // 6x5: 2x2 blocks, the right and bottom ones partly outside. Block i has colour c0 with red
    // i + 1 (index 0 everywhere) and its own alpha.
    for (const char* code : {"DXT1", "DXT3", "DXT5"}) {
        Bytes b = dds_header(6, 5, 0, 0, kFourCC, fourcc(code), 0);
        // Blocks are stored left to right, then top to bottom, which is the order the block
        // formula below relies on.
        for (u32 i = 0; i < 4; ++i) {
            if (code[3] == '3')
                b.fill(8, u8((i + 1) * 0x11));
            else if (code[3] == '5')
                b.raw({10 * (i + 1), 0, 0, 0, 0, 0, 0, 0});
            // The number goes into the five red bits at the top of a 5:6:5 colour. Expanding it
            // shifts left by three, so block 3 stores 4 and reads as 32.
            b.u16v((i + 1) << 11);
            b.u16v(0);
            b.fill(4, 0);
        }
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, b)) << code;
        for (u32 y = 0; y < 5; ++y)
            for (u32 x = 0; x < 6; ++x) {
                // Pixel (5, 4) falls in block 1 + 2 x 1 = 3, with alpha 255 in DXT1, 64 in DXT3
                // and 40 in DXT5.
                const u32 block = x / 4 + 2 * (y / 4);
                const u8* p = px(image, x, y);
                ASSERT_EQ((block + 1) << 3, p[2]) << code << " at " << x << "," << y;
                const u32 alpha = code[3] == '1' ? 255 : code[3] == '3' ? (block + 1) << 4 : 10 * (block + 1);
                ASSERT_EQ(alpha, p[3]) << code << " at " << x << "," << y;
            }
    }
}

TEST(ImageDDS, encoder_made_blocks_decode_to_their_colours)
{
    // Left half one colour, right half another, as red, green, blue, alpha.
    u8 rgba[16 * 4];
    // Columns 0 and 1 of each row are the left half. With just two colours in the block, its two
    // end colours can represent both.
    for (u32 i = 0; i < 16; ++i) {
        const bool left = (i & 3) < 2;
        const u8 px_left[4] = {200, 40, 96, 255}, px_right[4] = {24, 160, 224, 64};
        memcpy(rgba + i * 4, left ? px_left : px_right, 4);
    }
    for (int alpha = 0; alpha < 2; ++alpha) {
        u8 block[16];
        // With alpha set the encoder writes 16 bytes, otherwise 8; the insert below must take
        // exactly that many.
        stb_compress_dxt_block(block, rgba, alpha, 0);
        Bytes b = dds_header(4, 4, 0, 0, kFourCC, fourcc(alpha ? "DXT5" : "DXT1"), 0);
        b.data.insert(b.data.end(), block, block + (alpha ? 16 : 8));
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, b));
        for (u32 i = 0; i < 16; ++i) {
            const u8* want = rgba + i * 4;
            const u8* got = image.pixels + i * 4;
            // The source is red first and the result blue first, hence the crossed indices.
            // Five-bit channels are coarse: the nearest level to red 200 is 24, which expands to
            // 192, so the tolerance has to be 8.
            EXPECT_NEAR(want[2], got[0], 8) << i;
            EXPECT_NEAR(want[1], got[1], 8) << i;
            EXPECT_NEAR(want[0], got[2], 8) << i;
            EXPECT_NEAR(alpha ? want[3] : 255, got[3], 2) << i;
        }
    }
}

TEST(ImageDDS, wide_24_bit_rows_keep_every_pixel)
{
    // A row is 111 bytes, not a multiple of four, and has no padding. The odd width also leaves a
    // remainder for any reader that handles pixels in groups.
    Bytes b = dds_header(37, 3, 0, 0, 0, 0, 24);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 37; ++x)
            b.raw({x, y, x ^ (y * 85)});
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, b));
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 37; ++x) {
            const u8* p = px(image, x, y);
            ASSERT_EQ(x, p[0]);
            ASSERT_EQ(y, p[1]);
            ASSERT_EQ(u8(x ^ (y * 85)), p[2]);
            ASSERT_EQ(255, p[3]);
        }
}

TEST(ImageDDS, every_cut_of_a_dds_file_is_refused)
{
    // Each of the five files holds exactly the data its header calls for, such as 4 blocks x 8
    // bytes here. A spare byte at the end would let the last cut load.
    Bytes dxt1 = dds_header(8, 8, kLinear, 32, kFourCC, fourcc("DXT1"), 0);
    dxt1.fill(32, 0x5A);
    Bytes dxt5 = dds_header(8, 4, 0, 0, kFourCC, fourcc("DXT5"), 0);
    dxt5.fill(32, 0xA5);
    Bytes rgb = dds_header(5, 3, 0, 0, 0, 0, 24);
    rgb.fill(45, 1);
    Bytes rgba = dds_header(2, 2, 0, 0, 0, 0, 32);
    rgba.fill(16, 2);
    Bytes floats = dds_header(2, 1, 0, 0, kFourCC, 116, 0);
    floats.fill(32, 0);
    for (const Bytes* full : {&dxt1, &dxt5, &rgb, &rgba, &floats}) {
        img::Image32 whole;
        // The whole file must load first, or refusing its cuts would prove nothing.
        ASSERT_TRUE(load_bytes(whole, *full));
        // Starts at the empty file and stops one byte short of the full one, so cuts inside the
        // header are covered too.
        for (size_t n = 0; n < full->data.size(); ++n) {
            Bytes cut;
            cut.data.assign(full->data.begin(), full->data.begin() + n);
            img::Image32 image;
            ASSERT_FALSE(load_bytes(image, cut)) << "cut at " << n << " of " << full->data.size();
        }
    }
}

TEST(ImageDDS, lying_headers_are_refused_before_the_pixels_change)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* text;
    };
    // A row needs 12 bytes but the pitch says 8; the 32 bytes of data would be enough for proper
    // rows.
    Bytes narrow_pitch = dds_header(4, 2, kPitch, 8, 0, 0, 24);
    narrow_pitch.fill(32, 0);
    // These rows need 4 x 4 x 65536 bytes, 1 MiB, against the 256 present.
    Bytes tall = dds_header(4, 0x10000, 0, 0, 0, 0, 32);
    tall.fill(256, 0);
    // Row 2 would start at 2 x 0x80000000 = 2^32, which wraps to offset 0 in 32 bits and would
    // seem to lie inside the data.
    Bytes long_pitch = dds_header(1, 3, kPitch, 0x80000000u, 0, 0, 32);
    long_pitch.fill(12, 0);
    Bytes empty = dds_header(0, 4, 0, 0, kFourCC, fourcc("DXT1"), 0);
    empty.fill(8, 0);
    // The pixel count is 2^32, again 0 if held in 32 bits.
    Bytes huge_float = dds_header(0x10000, 0x10000, 0, 0, kFourCC, 116, 0);
    huge_float.fill(64, 0);
    Bytes short_blocks = dds_header(8, 8, 0, 0, kFourCC, fourcc("DXT5"), 0);
    short_blocks.fill(63, 0);
    Bytes small_level = dds_header(8, 8, kLinear, 16, kFourCC, fourcc("DXT1"), 0);
    small_level.fill(32, 0);
    Bytes short_floats = dds_header(2, 2, 0, 0, kFourCC, 116, 0);
    short_floats.fill(63, 0);
    const Case cases[] = {
        {"dxt blocks beyond the end", short_blocks, "cut short"},
        {"linear size below the level", small_level, "DXT level"},
        {"float pixels beyond the end", short_floats, "cut short"},
        {"pitch below the row", narrow_pitch, "do not fit"},
        {"rows beyond the end", tall, "do not fit"},
        {"pitch beyond the end", long_pitch, "do not fit"},
        {"zero width", empty, "refused"},
        {"float pixels too many", huge_float, "refused"},
    };
    for (const Case& c : cases) {
        img::Image32 image;
        const u8 before[4] = {1, 2, 3, 4};
        // The known pixel shows when a refusal happens: a reader that allocated before its checks
        // would replace it.
        ASSERT_TRUE(image.allocate(1, 1, before));
        EXPECT_FALSE(load_bytes(image, c.file)) << c.what;
        // The text tells which check refused the file, so a case cannot pass by failing for
        // another reason.
        EXPECT_NE(nullptr, strstr(image.error_text, c.text)) << c.what << ": " << image.error_text;
        // A changed width ends the test here, before the old pixel is compared with a buffer that
        // may have been replaced.
        ASSERT_EQ(1u, image.width) << c.what;
        EXPECT_EQ(0, memcmp(before, image.pixels, 4)) << c.what;
    }
}
