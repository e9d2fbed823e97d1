// The Radiance reader: header lines, run-length scanlines, the gamma table and hostile files.
#include "Engine/Utility/Image/HdrReader.h"
#include "Engine/Utility/Image/Image32.h"
#include "ImageTestSupport.h"

#include "Core/io/io_MemStream.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <string>

using namespace tarnel;
using namespace imgtest;
using img::HdrInfo;
using img::HdrReader;

namespace {

// Every test runs on the table built with gamma 1 (the first build wins for the process).
struct HdrTest : ::testing::Test {
    void SetUp() override { HdrReader::set_gamma(1.0f); }
};

Bytes hdr_text(const std::string& text)
{
    Bytes b;
    b.text(text.c_str());
    return b;
}

// Appends one run-length scanline of width w whose pixels are all (r, g, b, e).
void add_scanline(Bytes& b, u32 w, u8 r, u8 g, u8 bl, u8 e)
{
    b.raw({2, 2, w >> 8, w & 0xFF});
    for (u8 v : {r, g, bl, e}) {
        for (u32 left = w; left;) {
            const u32 n = left < 127 ? left : 127;
            b.raw({128 + n, v});
            left -= n;
        }
    }
}

} // namespace

TEST_F(HdrTest, header_fields_and_resolution)
{
    Bytes b = hdr_text("#?RADIANCE extra\nGAMMA=2.2\nEXPOSURE=0.5\nFORMAT=32-bit_rle_rgbe\nOTHER=1\n\n-Y 4 +X 8\n");
    io::MemInputStream in(b.data.data(), u32(b.data.size()));
    HdrInfo info;
    ASSERT_TRUE(HdrReader::read_header(&in, &info));
    EXPECT_STREQ("RADIANCE", info.program_type);
    EXPECT_EQ(7u, info.valid);
    EXPECT_FLOAT_EQ(2.2f, info.gamma);
    EXPECT_FLOAT_EQ(0.5f, info.exposure);
    EXPECT_TRUE(info.format_rle);
    EXPECT_EQ(8, info.width);
    EXPECT_EQ(4, info.height);

    Bytes plain = hdr_text("#?RGBE\n\n-Y 1 +X 9\n");
    io::MemInputStream in2(plain.data.data(), u32(plain.data.size()));
    ASSERT_TRUE(HdrReader::read_header(&in2, &info));
    EXPECT_STREQ("RGBE", info.program_type);
    EXPECT_EQ(1u, info.valid);
    EXPECT_FLOAT_EQ(1.0f, info.gamma);
    EXPECT_FALSE(info.format_rle);

    // The program type ends at any white space and keeps at most 15 characters.
    struct TypeCase {
        const char* first_line;
        const char* type;
    };
    const TypeCase types[] = {
        {"#?RGBE\tx\n", "RGBE"},
        {"#?RGBE\vx\n", "RGBE"},
        {"#?RGBE\fx\n", "RGBE"},
        {"#?RGBE\r\n", "RGBE"},
        {"#?ABCDEFGHIJKLMNOPQRST\n", "ABCDEFGHIJKLMNO"},
    };
    for (const TypeCase& t : types) {
        Bytes f = hdr_text(std::string(t.first_line) + "\n-Y 1 +X 8\n");
        io::MemInputStream s(f.data.data(), u32(f.data.size()));
        ASSERT_TRUE(HdrReader::read_header(&s, &info)) << t.type;
        EXPECT_STREQ(t.type, info.program_type);
    }

    // No "#?", no resolution line, or a header that never ends: false, and no endless loop.
    for (const char* bad : {"RADIANCE\n\n-Y 1 +X 8\n", "#?X\n\n+X 8 -Y 1\n", "#?X\nGAMMA=1\n", "#?X\n\n"}) {
        Bytes f = hdr_text(bad);
        io::MemInputStream s(f.data.data(), u32(f.data.size()));
        EXPECT_FALSE(HdrReader::read_header(&s, &info)) << bad;
    }
}

TEST_F(HdrTest, read_line_keeps_the_newline_and_cuts_long_lines)
{
    std::string text = "abc\n" + std::string(200, 'x');
    Bytes b = hdr_text(text);
    io::MemInputStream in(b.data.data(), u32(b.data.size()));
    char buf[128];
    EXPECT_EQ(4u, HdrReader::read_line(&in, sizeof(buf), buf));
    EXPECT_STREQ("abc\n", buf);
    EXPECT_EQ(127u, HdrReader::read_line(&in, sizeof(buf), buf));
    EXPECT_EQ(73u, HdrReader::read_line(&in, sizeof(buf), buf));
    EXPECT_EQ(0u, HdrReader::read_line(&in, sizeof(buf), buf));
    EXPECT_STREQ("", buf);
}

TEST_F(HdrTest, rgbe_conversion_by_exponent_range)
{
    struct Case {
        u8 m, e;
        float want;
    };
    const Case cases[] = {
        {255, 128, 255.5f},                  // row 0 entry 255
        {0, 136, 128.5f},                    // (2m + 1) << 7 = 128
        {200, 136, 255.0f},                  // beyond the table
        {10, 129, 21.5f},   {9, 127, 4.75f}, // row 1: (m + 0.5) / 2
        {1, 137, 255.0f},   {255, 88, 0.0f},
    };
    for (const Case& c : cases) {
        const u8 rgbe[4] = {c.m, c.m, c.m, c.e};
        float rgb[3] = {-1, -1, -1};
        HdrReader::rgbe_to_rgb(rgbe, rgb);
        EXPECT_FLOAT_EQ(c.want, rgb[0]) << int(c.m) << " " << int(c.e);
        EXPECT_FLOAT_EQ(c.want, rgb[2]);
    }
    const u8 tiny[4] = {255, 255, 255, 92};
    float rgb[3];
    HdrReader::rgbe_to_rgb(tiny, rgb);
    EXPECT_LT(rgb[0], 1.0f);
}

TEST_F(HdrTest, runs_and_literals_fill_the_planes)
{
    // One scanline of width 8: red as a run (130, 5) then a literal (3, 9) + 2 bytes, then a run of 3.
    Bytes b;
    b.raw({2, 2, 0, 8});
    b.raw({130, 5, 3, 9, 7, 8, 131, 1});
    b.raw({136, 0});
    b.raw({136, 0});
    b.raw({136, 128});
    io::MemInputStream in(b.data.data(), u32(b.data.size()));
    float out[8 * 3];
    ASSERT_TRUE(HdrReader::read(&in, 1.0f, out, 8, 1));
    const float want[8] = {5.5f, 5.5f, 9.5f, 7.5f, 8.5f, 1.5f, 1.5f, 1.5f};
    for (int x = 0; x < 8; ++x) {
        EXPECT_FLOAT_EQ(want[x], out[x * 3]) << x;
        EXPECT_FLOAT_EQ(0.5f, out[x * 3 + 1]);
    }
}

TEST_F(HdrTest, bad_scanlines_fail)
{
    struct Case {
        const char* what;
        std::vector<u32> bytes;
        i32 width;
    };
    const Case cases[] = {
        {"width below 8", {2, 2, 0, 7}, 7},
        {"flat scanline", {1, 2, 3, 4}, 8},
        {"width mismatch", {2, 2, 0, 9}, 8},
        {"zero count", {2, 2, 0, 8, 0, 1}, 8},
        {"run too long", {2, 2, 0, 8, 137, 1}, 8},
        {"literal too long", {2, 2, 0, 8, 9, 1}, 8},
        {"literal cut short", {2, 2, 0, 8, 8, 1, 2}, 8},
        {"short head", {2, 2}, 8},
    };
    for (const Case& c : cases) {
        Bytes b;
        for (u32 v : c.bytes)
            b.u8v(v);
        io::MemInputStream in(b.data.data(), u32(b.data.size()));
        float out[9 * 3];
        EXPECT_FALSE(HdrReader::read(&in, 1.0f, out, c.width, 1)) << c.what;
    }
}

TEST_F(HdrTest, image_load_clamps_to_bytes_and_keeps_the_first_gamma)
{
    Bytes b = hdr_text("#?RADIANCE\n\n-Y 4 +X 8\n");
    for (int y = 0; y < 4; ++y)
        add_scanline(b, 8, 200, 100, u8(50 + y), 128);
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, b));
    EXPECT_EQ(8u, image.width);
    EXPECT_EQ(4u, image.height);
    const u8* last = image.pixels + (3 * 8 + 7) * 4;
    EXPECT_EQ(53, last[0]);
    EXPECT_EQ(100, last[1]);
    EXPECT_EQ(200, last[2]);
    EXPECT_EQ(255, last[3]);

    // Full scale clamps to 255; another gamma still converts with the table first built.
    Bytes g = hdr_text("#?RADIANCE\nGAMMA=2.2\n\n-Y 1 +X 8\n");
    add_scanline(g, 8, 255, 100, 0, 128);
    ASSERT_TRUE(load_bytes(image, g));
    EXPECT_EQ(255, image.pixels[2]);
    EXPECT_EQ(100, image.pixels[1]);
}

TEST_F(HdrTest, hostile_files_are_refused)
{
    img::Image32 image;
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes huge = hdr_text("#?RADIANCE\n\n-Y 100000000 +X 8\n");
    add_scanline(huge, 8, 1, 1, 1, 128);
    Bytes wide = hdr_text("#?RADIANCE\n\n-Y 1 +X 40000\n");
    wide.fill(64, 0);
    Bytes negative = hdr_text("#?RADIANCE\n\n-Y -3 +X 8\n");
    negative.fill(64, 0);
    Bytes cut = hdr_text("#?RADIANCE\n\n-Y 2 +X 8\n");
    add_scanline(cut, 8, 1, 1, 1, 128);
    cut.fill(16, 0); // as long as a scanline needs, but zero counts
    const Case cases[] = {{"huge height", huge}, {"wide", wide}, {"negative", negative}, {"bad second scanline", cut}};
    for (const Case& c : cases) {
        EXPECT_FALSE(load_bytes(image, c.file)) << c.what;
        EXPECT_NE(nullptr, strstr(image.error_text, "Radiance")) << c.what;
    }
}

namespace {

// A Radiance file from stb_image_write: w x h pixels, channel c of pixel i at (i + c) / 64.
Bytes written_hdr(u32 w, u32 h)
{
    std::vector<float> values(size_t(w) * h * 3);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i / 3 + i % 3) / 64.0f;
    Bytes b;
    EXPECT_TRUE(stbi_write_hdr_to_func(collect_bytes, &b.data, int(w), int(h), 3, values.data()));
    return b;
}

} // namespace

TEST_F(HdrTest, writer_made_files_read_back)
{
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, written_hdr(9, 3))) << image.error_text;
    ASSERT_EQ(9u, image.width);
    ASSERT_EQ(3u, image.height);
    // Gamma 1: a value v comes back as about 256 v.
    for (u32 i = 0; i < 27; ++i) {
        const u8* p = image.pixels + i * 4;
        EXPECT_NEAR(4.0 * i, p[2], 1.0) << i;
        EXPECT_NEAR(4.0 * (i + 1), p[1], 1.0) << i;
        EXPECT_NEAR(4.0 * (i + 2), p[0], 1.0) << i;
        EXPECT_EQ(255, p[3]);
    }
    // The writer stores images narrower than 8 without run-length coding: not supported.
    EXPECT_FALSE(load_bytes(image, written_hdr(7, 2)));
    EXPECT_NE(nullptr, strstr(image.error_text, "Radiance"));
}

TEST_F(HdrTest, every_cut_of_a_writer_made_file_is_refused)
{
    const Bytes full = written_hdr(130, 2); // runs and literals longer than one pair
    for (size_t n = 0; n < full.data.size(); ++n) {
        Bytes cut;
        cut.data.assign(full.data.begin(), full.data.begin() + n);
        img::Image32 image;
        ASSERT_FALSE(load_bytes(image, cut)) << "cut at " << n << " of " << full.data.size();
    }
}
