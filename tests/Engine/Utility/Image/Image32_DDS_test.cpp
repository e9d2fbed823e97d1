// The DDS reader: uncompressed rows, DXT blocks, float pixels and hostile headers.
#include "Engine/Utility/Image/Image32.h"
#include "ImageTestSupport.h"

#include "Core/io_MemStream.h"

#include <gtest/gtest.h>

using namespace tarnel;
using namespace imgtest;

namespace {

constexpr u32 kPitch = 1u << 3;
constexpr u32 kLinear = 1u << 19;
constexpr u32 kFourCC = 1u << 2;

bool load_bytes(img::Image32& image, const Bytes& b)
{
    io::MemInputStream in(b.data.data(), u32(b.data.size()));
    return image.load(&in);
}

const u8* px(const img::Image32& image, u32 x, u32 y) { return image.pixels + (size_t(y) * image.width + x) * 4; }

// One 4x4 image of a single block: colour part c0, c1 and every index set to idx.
Bytes dxt_file(const char* code, u16 c0, u16 c1, u8 idx, std::initializer_list<u32> alpha = {})
{
    Bytes b = dds_header(4, 4, kLinear, 0, kFourCC, fourcc(code), 0);
    b.raw(alpha);
    b.u16v(c0);
    b.u16v(c1);
    const u8 row = u8(idx | idx << 2 | idx << 4 | idx << 6);
    b.raw({row, row, row, row});
    return b;
}

} // namespace

TEST(ImageDDS, uncompressed_rows_follow_the_pitch)
{
    img::Image32 image;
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
            EXPECT_EQ(255, px(image, x, y)[3]);
        }

    Bytes b32 = dds_header(1, 2, 0, 0, 0, 0, 32);
    b32.raw({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(load_bytes(image, b32));
    EXPECT_EQ(32u, image.source_depth);
    EXPECT_EQ(8, px(image, 0, 1)[3]);

    Bytes b16 = dds_header(1, 1, 0, 0, 0, 0, 16);
    b16.fill(4, 0);
    EXPECT_FALSE(load_bytes(image, b16));
    EXPECT_EQ(0, strncmp("unsupported bpp (16), aborting load 'InMemStream(", image.error_text, 48));
}

TEST(ImageDDS, dxt_colour_modes_and_alpha)
{
    struct Case {
        Bytes file;
        u8 b, g, r, a;
        u32 depth;
    };
    // c0 = 0x0000 (black) <= c1 = 0xFFFF (white); 5:6:5 all ones expands to 248, 252, 248.
    const Case cases[] = {
        {dxt_file("DXT1", 0x0000, 0xFFFF, 1), 248, 252, 248, 255, 24},
        {dxt_file("DXT1", 0x0000, 0xFFFF, 3), 0, 0, 0, 255, 24},  // punch-through black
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
        EXPECT_EQ(c.depth, image.source_depth);
        ++n;
    }
}

TEST(ImageDDS, dxt3_nibbles_and_dxt5_indices_address_the_right_pixel)
{
    // DXT3: row 0 holds nibbles 1,2,3,4 for x = 0..3; DXT5: pixel (1,2) has index 1 (a1).
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, dxt_file("DXT3", 0, 0, 0, {0x21, 0x43, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(16, px(image, 0, 0)[3]);
    EXPECT_EQ(32, px(image, 1, 0)[3]);
    EXPECT_EQ(48, px(image, 2, 0)[3]);
    EXPECT_EQ(64, px(image, 3, 0)[3]);
    EXPECT_EQ(0, px(image, 0, 1)[3]);

    // Rows 2 and 3 live in bytes 5-7; pixel (1,2) is bits 3-5 of that field.
    ASSERT_TRUE(load_bytes(image, dxt_file("DXT5", 0, 0, 0, {10, 200, 0, 0, 0, 1 << 3, 0, 0})));
    EXPECT_EQ(200, px(image, 1, 2)[3]);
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
    partial.fill(24, 0);
    ASSERT_TRUE(load_bytes(image, partial));
    EXPECT_EQ(6u, image.width);

    // A stated linear size smaller than the level is refused.
    Bytes small = dds_header(8, 8, kLinear, 8, kFourCC, fourcc("DXT1"), 0);
    small.fill(32, 0);
    EXPECT_FALSE(load_bytes(image, small));
    EXPECT_NE(nullptr, strstr(image.error_text, "DXT level"));

    Bytes huge = dds_header(0x10000, 0x10000, 0, 0, kFourCC, fourcc("DXT5"), 0);
    huge.fill(64, 0);
    EXPECT_FALSE(load_bytes(image, huge));
    EXPECT_NE(nullptr, strstr(image.error_text, "refused"));

    Bytes wide = dds_header(0x2000, 0x2000, 0, 0, 0, 0, 32);
    wide.fill(64, 0);
    EXPECT_FALSE(load_bytes(image, wide));

    Bytes header_cut = dds_header(4, 4, 0, 0, 0, 0, 32);
    header_cut.data.resize(60);
    EXPECT_FALSE(load_bytes(image, header_cut));
    EXPECT_NE(nullptr, strstr(image.error_text, "is not a valid DDS"));
}

TEST(ImageDDS, unknown_fourcc_fails_without_an_error_text)
{
    img::Image32 image;
    Bytes b = dds_header(4, 4, 0, 0, kFourCC, fourcc("ATI2"), 0);
    b.fill(16, 0);
    EXPECT_FALSE(load_bytes(image, b));
    EXPECT_STREQ("", image.error_text);
}

TEST(ImageDDS, float_pixels_are_normalised)
{
    img::Image32 image;
    Bytes b = dds_header(2, 1, 0, 0, kFourCC, 116, 0);
    const float values[] = {0.0f, 1.0f, 2.0f, 0.5f, 4.0f, 3.0f, 2.0f, 1.0f};
    for (float v : values) {
        u32 bits;
        memcpy(&bits, &v, 4);
        b.u32v(bits);
    }
    ASSERT_TRUE(load_bytes(image, b));
    EXPECT_EQ(32u, image.source_depth);
    // min 0, max 4: red 0 -> 0, green 1 -> 63, blue 2 -> 127; alpha 0.5 of max 1 -> 127.
    EXPECT_EQ(127, px(image, 0, 0)[0]);
    EXPECT_EQ(63, px(image, 0, 0)[1]);
    EXPECT_EQ(0, px(image, 0, 0)[2]);
    EXPECT_EQ(127, px(image, 0, 0)[3]);
    EXPECT_EQ(255, px(image, 1, 0)[2]);
    EXPECT_EQ(255, px(image, 1, 0)[3]);

    // A flat image with zero alpha divides by nothing: all bytes come out 0.
    Bytes flat = dds_header(1, 1, 0, 0, kFourCC, 116, 0);
    flat.fill(16, 0);
    ASSERT_TRUE(load_bytes(image, flat));
    EXPECT_EQ(0u, *reinterpret_cast<const u32*>(image.pixels));

    Bytes cut = dds_header(2, 2, 0, 0, kFourCC, 116, 0);
    cut.fill(63, 0);
    EXPECT_FALSE(load_bytes(image, cut));
}
