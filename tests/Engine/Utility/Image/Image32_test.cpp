// Image32: type detection, the TGA and BMP readers, resize and the PNG writer.
#include "Engine/Utility/Image/Image32.h"
#include "ImageTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <string>

using namespace tarnel;
using namespace imgtest;

namespace {

std::vector<u32> pixel_words(const img::Image32& image)
{
    std::vector<u32> out(size_t(image.width) * image.height);
    memcpy(out.data(), image.pixels, out.size() * 4);
    return out;
}

// A 2x2 24-bit TGA whose file rows go in the order the descriptor names.
Bytes tga_2x2(u32 descriptor, const u8 (&file_pixels)[4][3])
{
    Bytes b = tga_header(2, 2, 2, 24, descriptor);
    for (auto& p : file_pixels)
        b.raw({p[0], p[1], p[2]});
    return b;
}

} // namespace

TEST(Image32, allocate_reallocates_when_only_the_width_changes)
{
    img::Image32 image;
    ASSERT_TRUE(image.allocate(4, 2, nullptr));
    const u8 src[6 * 2 * 4] = {7};
    ASSERT_TRUE(image.allocate(6, 2, src));
    EXPECT_EQ(6u, image.width);
    EXPECT_EQ(2u, image.height);
    EXPECT_EQ(7, image.pixels[0]);
    EXPECT_FALSE(image.allocate(0, 2, nullptr));
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_FALSE(image.allocate(0xFFFFFFFF, 0xFFFFFFFF, nullptr));
}

TEST(Image32, detection_follows_the_first_matching_signature)
{
    img::Image32 image;
    // "#?" goes to the Radiance reader even though the rest looks like a BMP.
    Bytes hdr;
    hdr.text("#?BM");
    EXPECT_FALSE(load_bytes(image, hdr));
    EXPECT_NE(nullptr, strstr(image.error_text, "Radiance"));

    Bytes bmp;
    bmp.text("BM");
    bmp.fill(10, 0);
    EXPECT_FALSE(load_bytes(image, bmp));
    EXPECT_NE(nullptr, strstr(image.error_text, "BMP"));

    // TGA image type 0 is recognised by nothing: no reader writes an error text.
    img::Image32 none;
    Bytes t0 = tga_header(0, 2, 2, 24, 0);
    t0.fill(12, 0);
    EXPECT_FALSE(load_bytes(none, t0));
    EXPECT_STREQ("", none.error_text);

    Bytes rle = tga_header(10, 2, 2, 24, 0);
    EXPECT_FALSE(load_bytes(image, rle));
    EXPECT_STREQ("RLE-compression unsupported\n", image.error_text);

    EXPECT_FALSE(image.load(nullptr));
    Bytes tiny;
    tiny.text("P");
    EXPECT_FALSE(load_bytes(image, tiny));
}

TEST(Image32, tga_origin_bits_give_a_top_down_left_to_right_image)
{
    // Pixels named by their top-down position: A B / C D (blue byte carries the letter).
    const u8 bottom_up[4][3] = {{'C', 0, 0}, {'D', 0, 0}, {'A', 0, 0}, {'B', 0, 0}};
    const u8 top_down[4][3] = {{'A', 0, 0}, {'B', 0, 0}, {'C', 0, 0}, {'D', 0, 0}};
    const u8 mirrored[4][3] = {{'B', 0, 0}, {'A', 0, 0}, {'D', 0, 0}, {'C', 0, 0}};
    struct Case {
        u32 descriptor;
        const u8 (*pixels)[4][3];
    };
    const Case cases[] = {{0x00, &bottom_up}, {0x20, &top_down}, {0x30, &mirrored}};
    for (const Case& c : cases) {
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, tga_2x2(c.descriptor, *c.pixels))) << c.descriptor;
        const char order[] = "ABCD";
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(order[i], image.pixels[i * 4]) << "descriptor " << c.descriptor << " pixel " << i;
            EXPECT_EQ(255, image.pixels[i * 4 + 3]);
        }
        EXPECT_EQ(24u, image.source_depth);
    }
}

TEST(Image32, tga_palette_grey_and_32_bit_pixels)
{
    img::Image32 image;
    Bytes pal = tga_header(1, 2, 1, 8, 0x20, 1, 2, 24);
    pal.raw({10, 20, 30, 40, 50, 60}); // two BGR entries
    pal.raw({1, 0});
    ASSERT_TRUE(load_bytes(image, pal));
    EXPECT_EQ((std::vector<u32>{0xFF3C3228u, 0xFF1E140Au}), pixel_words(image));
    EXPECT_EQ(8u, image.source_depth);

    Bytes grey = tga_header(3, 2, 1, 8, 0x20);
    grey.raw({9, 200});
    ASSERT_TRUE(load_bytes(image, grey));
    EXPECT_EQ((std::vector<u32>{0xFF090909u, 0xFFC8C8C8u}), pixel_words(image));

    Bytes rgba = tga_header(2, 1, 1, 32, 0x20);
    rgba.raw({1, 2, 3, 4});
    ASSERT_TRUE(load_bytes(image, rgba));
    EXPECT_EQ((std::vector<u32>{0x04030201u}), pixel_words(image));

    Bytes bad_map = tga_header(1, 1, 1, 8, 0, 1, 1, 16);
    bad_map.raw({0, 0, 0});
    EXPECT_FALSE(load_bytes(image, bad_map));
    EXPECT_STREQ("unsupported colormap bpp (16)", image.error_text);
}

TEST(Image32, tga_skips_a_colour_map_the_pixels_do_not_use)
{
    img::Image32 image;
    Bytes b = tga_header(2, 1, 1, 24, 0x20, 1, 2, 24);
    b.fill(6, 0xEE); // the unused map
    b.raw({1, 2, 3});
    ASSERT_TRUE(load_bytes(image, b));
    EXPECT_EQ((std::vector<u32>{0xFF030201u}), pixel_words(image));
}

TEST(Image32, hostile_tga_and_bmp_files_are_refused)
{
    img::Image32 image;
    ASSERT_TRUE(image.allocate(1, 1, nullptr));
    image.pixels[0] = 77;

    Bytes huge = tga_header(2, 0xFFFF, 0xFFFF, 32, 0);
    huge.fill(64, 0);
    EXPECT_FALSE(load_bytes(image, huge));
    EXPECT_NE(nullptr, strstr(image.error_text, "does not fit"));

    Bytes cut = tga_header(2, 2, 2, 24, 0);
    cut.fill(11, 0); // one byte short
    EXPECT_FALSE(load_bytes(image, cut));

    Bytes depth = tga_header(2, 1, 1, 16, 0);
    depth.fill(2, 0);
    EXPECT_FALSE(load_bytes(image, depth));
    EXPECT_NE(nullptr, strstr(image.error_text, "unsupported bpp (16)"));

    // Failures before the allocation keep the previous pixels.
    EXPECT_EQ(77, image.pixels[0]);

    Bytes long_id = tga_header(2, 1, 1, 24, 0);
    long_id.data[0] = 200; // id field beyond the end
    EXPECT_FALSE(load_bytes(image, long_id));
}

namespace {

Bytes bmp_file(i32 w, i32 h, u32 bits, u32 compression = 0, u32 info_size = 40)
{
    Bytes b;
    b.text("BM");
    b.u32v(0);
    b.u32v(0);
    b.u32v(54);
    b.u32v(info_size);
    b.u32v(u32(w));
    b.u32v(u32(h));
    b.u16v(1);
    b.u16v(bits);
    b.u32v(compression);
    b.fill(20, 0);
    return b;
}

} // namespace

TEST(Image32, bmp_rows_padding_and_orientation)
{
    img::Image32 image;
    // Width 3 at 24 bits: 9 bytes a row and 3 padding bytes; bottom-up rows.
    Bytes up = bmp_file(3, 2, 24);
    up.raw({1, 1, 1, 2, 2, 2, 3, 3, 3, 0xAA, 0xAA, 0xAA});
    up.raw({4, 4, 4, 5, 5, 5, 6, 6, 6, 0xAA, 0xAA, 0xAA});
    ASSERT_TRUE(load_bytes(image, up));
    EXPECT_EQ((std::vector<u32>{0xFF040404u, 0xFF050505u, 0xFF060606u, 0xFF010101u, 0xFF020202u, 0xFF030303u}),
              pixel_words(image));
    EXPECT_EQ(24u, image.source_depth);

    // Height -4 at 32 bits: top-down rows copied with their alpha.
    Bytes down = bmp_file(1, -4, 32);
    down.raw({1, 0, 0, 10, 2, 0, 0, 20, 3, 0, 0, 30, 4, 0, 0, 40});
    ASSERT_TRUE(load_bytes(image, down));
    EXPECT_EQ((std::vector<u32>{0x0A000001u, 0x14000002u, 0x1E000003u, 0x28000004u}), pixel_words(image));
    EXPECT_EQ(32u, image.source_depth);
}

TEST(Image32, bmp_refusals)
{
    struct Case {
        Bytes file;
        const char* text;
    };
    Bytes cut = bmp_file(2, 2, 24);
    cut.fill(15, 0); // 16 bytes needed
    Bytes huge = bmp_file(0x7FFFFFFF, -0x7FFFFFFF - 1, 32);
    huge.fill(16, 0);
    Bytes negative_width = bmp_file(-2, 2, 24);
    negative_width.fill(16, 0);
    const Case cases[] = {
        {bmp_file(1, 1, 24, 1), "unsupported compression (1)\n"},
        {bmp_file(1, 1, 16), "unsupported BPP (16)\n"},
        {bmp_file(1, 1, 24, 0, 108), "unsupported BMP version\n"},
        {cut, "does not fit"},
        {huge, "does not fit"},
        {negative_width, "does not fit"},
    };
    for (const Case& c : cases) {
        img::Image32 image;
        EXPECT_FALSE(load_bytes(image, c.file)) << c.text;
        EXPECT_NE(nullptr, strstr(image.error_text, c.text)) << image.error_text;
    }
}

TEST(Image32, png_reader_swaps_to_blue_first_and_refuses_garbage)
{
    // A PNG made by the writer's encoder, read back through detection.
    const u8 rgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
    img::Image32 src;
    ASSERT_TRUE(src.allocate(2, 1, rgba));
    const test::TempDir dir("tarnel-img");
    const std::string path = dir / "read.png";
    ASSERT_TRUE(src.write_png(path.c_str()));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::vector<u8> bytes(4096);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);

    Bytes b;
    b.data = bytes;
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, b));
    EXPECT_EQ(0, memcmp(rgba, image.pixels, sizeof(rgba)));

    b.data.resize(b.data.size() / 2);
    EXPECT_FALSE(load_bytes(image, b));
    EXPECT_EQ(0, strncmp("failed to load PNG: ", image.error_text, 20));
}

TEST(Image32, write_png_stores_red_green_blue_alpha)
{
    const u8 bgra[] = {1, 2, 3, 4};
    img::Image32 image;
    ASSERT_TRUE(image.allocate(1, 1, bgra));
    const test::TempDir dir("tarnel-img");
    const std::string path = dir / "written.png";
    ASSERT_TRUE(image.write_png(path.c_str()));
    int w = 0, h = 0, comp = 0;
    u8* decoded = stbi_load(path.c_str(), &w, &h, &comp, 4);
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(1, w);
    EXPECT_EQ(1, h);
    EXPECT_EQ(4, comp);
    EXPECT_EQ(3, decoded[0]);
    EXPECT_EQ(2, decoded[1]);
    EXPECT_EQ(1, decoded[2]);
    EXPECT_EQ(4, decoded[3]);
    stbi_image_free(decoded);
    // The source keeps its own byte order.
    EXPECT_EQ(1, image.pixels[0]);

    img::Image32 empty;
    EXPECT_FALSE(empty.write_png((dir / "empty.png").c_str()));
    EXPECT_FALSE(image.write_png("/nonexistent-dir/x/y.png"));
}

TEST(Image32, resize_copies_shrinks_and_grows)
{
    img::Image32 src, dst;
    const u8 same[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(src.allocate(2, 1, same));
    ASSERT_TRUE(src.resize(2, 1, &dst, 2));
    EXPECT_EQ(0, memcmp(same, dst.pixels, 8));

    // 2x2 to 1x1: the area filter takes all four pixels into the mean.
    const u8 quad[] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 40, 40, 40, 40};
    ASSERT_TRUE(src.allocate(2, 2, quad));
    ASSERT_TRUE(src.resize(1, 1, &dst, 2));
    EXPECT_EQ(85, dst.pixels[0]);
    EXPECT_EQ(85, dst.pixels[3]);

    // A flat image stays flat under the area filter.
    std::vector<u8> flat(8 * 8 * 4, 123);
    ASSERT_TRUE(src.allocate(8, 8, flat.data()));
    ASSERT_TRUE(src.resize(3, 5, &dst, 2));
    for (size_t i = 0; i < 3 * 5 * 4; ++i)
        ASSERT_EQ(123, dst.pixels[i]) << i;

    // Growing 2x1 to 4x1: samples at 0, 0.25, 0.5 and 0.75 of the span.
    const u8 ramp[] = {0, 0, 0, 0, 200, 200, 200, 200};
    ASSERT_TRUE(src.allocate(2, 1, ramp));
    ASSERT_TRUE(src.resize(4, 1, &dst, 2));
    EXPECT_EQ(0, dst.pixels[0]);
    EXPECT_EQ(50, dst.pixels[4]);
    EXPECT_EQ(100, dst.pixels[8]);
    EXPECT_EQ(150, dst.pixels[12]);

    // Growing 2x2 to 4x2: each channel apart, between the rows too (row 1 samples half-way).
    const u8 corners[] = {0, 10, 20, 30, 100, 110, 120, 130, 200, 210, 220, 230, 40, 50, 60, 70};
    ASSERT_TRUE(src.allocate(2, 2, corners));
    ASSERT_TRUE(src.resize(4, 2, &dst, 2));
    const u8 row0[] = {0, 10, 20, 30, 25, 35, 45, 55, 50, 60, 70, 80, 75, 85, 95, 105};
    EXPECT_EQ(0, memcmp(row0, dst.pixels, 16));
    // x = 1 of row 1: top 25 + 10c, bottom 160 + 10c, their mean 92.5 + 10c truncated.
    const u8 at_1_1[] = {92, 102, 112, 122};
    EXPECT_EQ(0, memcmp(at_1_1, dst.pixels + 16 + 4, 4));

    EXPECT_FALSE(src.resize(0, 4, &dst, 2));
    EXPECT_FALSE(src.resize(4, 4, &src, 2));
    EXPECT_FALSE(src.resize(4, 4, &dst, 0));
    img::Image32 empty;
    EXPECT_FALSE(empty.resize(4, 4, &dst, 2));
}

namespace {

// A w x h pattern of comp channels a pixel, as stb's writers take it (red, green, blue, alpha).
std::vector<u8> pattern(u32 w, u32 h, u32 comp)
{
    std::vector<u8> p(size_t(w) * h * comp);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = u8(i * 37 + i / comp * 11 + 5);
    return p;
}

// What the reader should make of pattern(): blue, green, red, alpha a pixel.
std::vector<u8> pattern_bgra(u32 w, u32 h, u32 comp)
{
    const std::vector<u8> p = pattern(w, h, comp);
    std::vector<u8> out;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const u8* s = &p[i * comp];
        if (comp <= 2)
            out.insert(out.end(), {s[0], s[0], s[0], comp == 2 ? s[1] : u8(255)});
        else
            out.insert(out.end(), {s[2], s[1], s[0], comp == 4 ? s[3] : u8(255)});
    }
    return out;
}

Bytes written_tga(u32 w, u32 h, u32 comp, bool rle = false)
{
    const int keep = stbi_write_tga_with_rle;
    stbi_write_tga_with_rle = rle ? 1 : 0;
    Bytes b;
    const std::vector<u8> p = pattern(w, h, comp);
    EXPECT_TRUE(stbi_write_tga_to_func(collect_bytes, &b.data, int(w), int(h), int(comp), p.data()));
    stbi_write_tga_with_rle = keep;
    return b;
}

Bytes written_bmp(u32 w, u32 h, u32 comp)
{
    Bytes b;
    const std::vector<u8> p = pattern(w, h, comp);
    EXPECT_TRUE(stbi_write_bmp_to_func(collect_bytes, &b.data, int(w), int(h), int(comp), p.data()));
    return b;
}

Bytes written_png(u32 w, u32 h, u32 comp)
{
    Bytes b;
    const std::vector<u8> p = pattern(w, h, comp);
    EXPECT_TRUE(stbi_write_png_to_func(collect_bytes, &b.data, int(w), int(h), int(comp), p.data(), int(w * comp)));
    return b;
}

// An 8x8 JPEG of one colour (red 200, green 100, blue 50).
Bytes written_jpeg()
{
    std::vector<u8> p;
    for (int i = 0; i < 64; ++i)
        p.insert(p.end(), {200, 100, 50});
    Bytes b;
    EXPECT_TRUE(stbi_write_jpg_to_func(collect_bytes, &b.data, 8, 8, 3, p.data(), 100));
    return b;
}

std::vector<u8> image_bytes(const img::Image32& image)
{
    return std::vector<u8>(image.pixels, image.pixels + size_t(image.width) * image.height * 4);
}

} // namespace

TEST(Image32, detection_sends_each_signature_to_its_reader)
{
    struct Case {
        const char* what;
        std::vector<u8> head;
        const char* text;
    };
    const Case cases[] = {
        {"DDS", {'D', 'D', 'S', ' '}, "is not a valid DDS"},
        {"JFIF", {0xFF, 0, 0, 0, 0, 0, 'J', 'F', 'I', 'F'}, "failed to load JPEG: "},
        {"Exif", {0xFF, 0, 0, 0, 0, 0, 'E', 'x', 'i', 'f'}, "failed to load JPEG: "},
        {"bare quantisation table", {0xFF, 0xD8, 0xFF, 0xDB}, "failed to load JPEG: "},
        {"JFIF before PNG", {0xFF, 'P', 'N', 'G', 0, 0, 'J', 'F', 'I', 'F'}, "failed to load JPEG: "},
        {"PNG", {0x89, 'P', 'N', 'G'}, "failed to load PNG: "},
        {"PSD", {'8', 'B', 'P', 'S'}, "failed to load PSD: "},
        {"TGA type 2", {0, 0, 2}, "unsupported bpp (0)"},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.data = c.head;
        b.fill(40 - c.head.size(), 0);
        img::Image32 image;
        EXPECT_FALSE(load_bytes(image, b)) << c.what;
        EXPECT_NE(nullptr, strstr(image.error_text, c.text)) << c.what << ": " << image.error_text;
    }
}

TEST(Image32, jpeg_files_decode_whichever_header_they_start_with)
{
    const Bytes jfif = written_jpeg();
    ASSERT_EQ(0, memcmp(jfif.data.data() + 6, "JFIF", 4));
    Bytes exif = jfif; // the application segment relabelled: the decoder skips it
    exif.data[3] = 0xE1;
    memcpy(exif.data.data() + 6, "Exif", 4);
    Bytes bare = jfif; // no application segment: the quantisation table follows the start marker
    bare.data.erase(bare.data.begin() + 2, bare.data.begin() + 20);
    ASSERT_EQ(0xDB, bare.data[3]);
    const Bytes* files[] = {&jfif, &exif, &bare};
    for (const Bytes* file : files) {
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, *file)) << image.error_text;
        ASSERT_EQ(8u, image.width);
        ASSERT_EQ(8u, image.height);
        for (u32 i = 0; i < 64; ++i) {
            const u8* p = image.pixels + i * 4;
            ASSERT_NEAR(50, p[0], 3) << i;
            ASSERT_NEAR(100, p[1], 3) << i;
            ASSERT_NEAR(200, p[2], 3) << i;
            ASSERT_EQ(255, p[3]) << i;
        }
    }
}

TEST(Image32, png_of_every_component_count_becomes_blue_green_red_alpha)
{
    for (u32 comp = 1; comp <= 4; ++comp) {
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, written_png(3, 2, comp))) << comp;
        EXPECT_EQ(pattern_bgra(3, 2, comp), image_bytes(image)) << "components " << comp;
    }
}

TEST(Image32, psd_composite_image_is_read_in_blue_green_red_alpha)
{
    // A 2x1 raw composite: planes of red, green, blue (and alpha), big-endian header.
    auto psd = [](u32 channels) {
        Bytes b;
        auto be16 = [&](u32 v) { b.raw({v >> 8 & 0xFF, v & 0xFF}); };
        auto be32 = [&](u32 v) {
            be16(v >> 16);
            be16(v & 0xFFFF);
        };
        b.text("8BPS");
        be16(1);
        b.fill(6, 0);
        be16(channels);
        be32(1); // height
        be32(2); // width
        be16(8);
        be16(3); // RGB
        be32(0); // colour-mode data, image resources, layers
        be32(0);
        be32(0);
        be16(0); // raw
        b.raw({10, 20, 30, 40, 50, 60});
        if (channels == 4)
            b.raw({255, 0});
        return b;
    };
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, psd(3))) << image.error_text;
    EXPECT_EQ((std::vector<u8>{50, 30, 10, 255, 60, 40, 20, 255}), image_bytes(image));
    ASSERT_TRUE(load_bytes(image, psd(4))) << image.error_text;
    EXPECT_EQ((std::vector<u8>{50, 30, 10, 255, 60, 40, 20, 0}), image_bytes(image));
}

TEST(Image32, writer_made_tga_and_bmp_files_read_back)
{
    struct Case {
        const char* what;
        Bytes file;
        u32 w, h, comp, depth;
    };
    const Case cases[] = {
        {"tga grey", written_tga(5, 3, 1), 5, 3, 1, 8},
        {"tga rgb", written_tga(5, 3, 3), 5, 3, 3, 24},
        {"tga rgba", written_tga(5, 3, 4), 5, 3, 4, 32},
        {"bmp rgb, padded rows", written_bmp(3, 4, 3), 3, 4, 3, 24},
        {"bmp rgb, no padding", written_bmp(4, 2, 3), 4, 2, 3, 24},
    };
    for (const Case& c : cases) {
        img::Image32 image;
        ASSERT_TRUE(load_bytes(image, c.file)) << c.what << ": " << image.error_text;
        EXPECT_EQ(c.w, image.width) << c.what;
        EXPECT_EQ(c.h, image.height) << c.what;
        EXPECT_EQ(c.depth, image.source_depth) << c.what;
        EXPECT_EQ(pattern_bgra(c.w, c.h, c.comp), image_bytes(image)) << c.what;
    }
    // The writer's run-length TGA and its 32-bit BMP (a version-4 header) are refused.
    img::Image32 image;
    EXPECT_FALSE(load_bytes(image, written_tga(5, 3, 3, true)));
    EXPECT_STREQ("RLE-compression unsupported\n", image.error_text);
    EXPECT_FALSE(load_bytes(image, written_bmp(2, 2, 4)));
    EXPECT_STREQ("unsupported BMP version\n", image.error_text);
}

TEST(Image32, every_cut_of_a_writer_made_file_is_refused)
{
    const Bytes ours[] = {written_tga(5, 3, 3), written_tga(4, 2, 1), written_tga(3, 3, 4), written_bmp(3, 4, 3)};
    for (const Bytes& full : ours) {
        for (size_t n = 0; n < full.data.size(); ++n) {
            Bytes cut;
            cut.data.assign(full.data.begin(), full.data.begin() + n);
            img::Image32 image;
            ASSERT_FALSE(load_bytes(image, cut)) << "cut at " << n << " of " << full.data.size();
        }
    }
    // stb decides for itself what a cut PNG or JPEG still holds; whatever it answers stays in bounds.
    const Bytes theirs[] = {written_png(5, 3, 4), written_jpeg()};
    for (const Bytes& full : theirs) {
        for (size_t n = 0; n < full.data.size(); ++n) {
            Bytes cut;
            cut.data.assign(full.data.begin(), full.data.begin() + n);
            img::Image32 image;
            if (load_bytes(image, cut)) {
                ASSERT_NE(nullptr, image.pixels) << n;
            }
        }
    }
}

namespace image32_refusals {

// The file with bytes written over it at `at` is refused with a message holding text, and the
// image it was loaded into keeps its single pixel.
void expect_patched_file_refused(const Bytes& original, size_t at, const std::vector<u8>& bytes, const char* what,
                                 const char* text)
{
    Bytes file = original;
    std::copy(bytes.begin(), bytes.end(), file.data.begin() + at);
    img::Image32 image;
    const u8 before[4] = {77, 78, 79, 80};
    ASSERT_TRUE(image.allocate(1, 1, before));
    EXPECT_FALSE(load_bytes(image, file)) << what;
    EXPECT_NE(nullptr, strstr(image.error_text, text)) << what << ": " << image.error_text;
    ASSERT_EQ(1u, image.width) << what;
    EXPECT_EQ(0, memcmp(before, image.pixels, 4)) << what;
}

} // namespace image32_refusals

TEST(Image32, lying_headers_are_refused_before_the_pixels_change)
{
    struct Patch {
        const char* what;
        bool bmp;
        size_t at;
        std::vector<u8> bytes;
        const char* text;
    };
    // TGA header: id length 0, map type 1, map length 5, map entry size 7, width 12, height 14,
    // depth 16. BMP: pixel offset 10, info size 14, width 18, height 22, bit count 28.
    const Patch patches[] = {
        {"tga width one more", false, 12, {6, 0}, "does not fit"},
        {"tga height one more", false, 14, {4, 0}, "does not fit"},
        {"tga zero width", false, 12, {0, 0}, "does not fit"},
        {"tga id beyond the end", false, 0, {255}, "truncated TGA id field"},
        {"tga colour map beyond the end", false, 1, {1, 2, 0, 0, 44, 1, 24}, "truncated TGA colour map"},
        {"tga 16-bit pixels", false, 16, {16}, "unsupported bpp (16)"},
        {"bmp pixels beyond the end", true, 10, {0xF0, 0xFF, 0xFF, 0xFF}, "does not fit"},
        {"bmp pixels start at the end", true, 10, {102, 0, 0, 0}, "does not fit"},
        {"bmp width 65536", true, 18, {0, 0, 1, 0}, "does not fit"},
        {"bmp height -5", true, 22, {0xFB, 0xFF, 0xFF, 0xFF}, "does not fit"},
        {"bmp core header", true, 14, {12}, "unsupported BMP version\n"},
        {"bmp 8-bit", true, 28, {8}, "unsupported BPP (8)\n"},
    };
    const Bytes tga = written_tga(5, 3, 3);
    const Bytes bmp = written_bmp(3, 4, 3);
    ASSERT_EQ(102u, bmp.data.size());
    for (const Patch& p : patches)
        image32_refusals::expect_patched_file_refused(p.bmp ? bmp : tga, p.at, p.bytes, p.what, p.text);
}

TEST(Image32, stb_files_too_short_for_their_pixels_are_refused_before_decoding)
{
    // PNG writer layout: signature, IHDR (length at 8, width at 16, height at 20), IDAT (length at 33).
    const Bytes png = written_png(5, 3, 4);
    ASSERT_EQ(0, memcmp(png.data.data() + 37, "IDAT", 4));
    const u32 idat = u32(png.data[33]) << 24 | u32(png.data[34]) << 16 | u32(png.data[35]) << 8 | png.data[36];
    const u32 one_past = idat + 12 + 1; // the IEND chunk behind it, and one byte more
    // JPEG: the frame header's height and width follow its marker, length and precision.
    const Bytes jpeg = written_jpeg();
    size_t sof = 2;
    while (sof + 9 < jpeg.data.size() && !(jpeg.data[sof] == 0xFF && jpeg.data[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, jpeg.data.size());
    struct Patch {
        const char* what;
        const Bytes* file;
        size_t at;
        std::vector<u8> bytes;
        const char* text;
    };
    const Patch patches[] = {
        {"IDAT of 2 GB", &png, 33, {0x7F, 0xFF, 0xFF, 0xFF}, "chunk runs past the end"},
        {"IDAT one byte past the end",
         &png,
         33,
         {u8(one_past >> 24), u8(one_past >> 16), u8(one_past >> 8), u8(one_past)},
         "chunk runs past the end"},
        {"PNG of 8192 x 8192 from a few bytes", &png, 16, {0, 0, 0x20, 0, 0, 0, 0x20, 0}, "too little image data"},
        {"JPEG of 4096 x 4096 from a few bytes", &jpeg, sof + 5, {0x10, 0, 0x10, 0}, "too little data for 4096"},
    };
    for (const Patch& p : patches)
        image32_refusals::expect_patched_file_refused(*p.file, p.at, p.bytes, p.what, p.text);
    // A file that packs far better than the sample still reads: one colour over 1024 x 1024.
    const std::vector<u8> grey(1024 * 1024, 90);
    Bytes solid;
    ASSERT_TRUE(stbi_write_png_to_func(collect_bytes, &solid.data, 1024, 1024, 1, grey.data(), 1024));
    img::Image32 image;
    ASSERT_TRUE(load_bytes(image, solid)) << image.error_text;
    EXPECT_EQ(1024u, image.height);
    EXPECT_EQ(90, image.pixels[4 * 1024 * 1024 - 2]);
}

TEST(Image32, resize_area_weights_and_the_bilinear_choice)
{
    img::Image32 src, dst;
    // 4x4 to 2x2, column 2 and row 2 at 255: destination (0, 0) reads columns and rows 0-2 around
    // centre (1, 1) with r = 0.5; the four inner pixels weigh 1, the four edge ones 0.2, the
    // corner 0.5 / 4.5: (255 x 0.9111) / 4.9111 + 0.5 truncates to 47.
    std::vector<u8> cross(4 * 4 * 4, 0);
    for (u32 i = 0; i < 4; ++i) {
        memset(&cross[(i * 4 + 2) * 4], 255, 4);
        memset(&cross[(2 * 4 + i) * 4], 255, 4);
    }
    ASSERT_TRUE(src.allocate(4, 4, cross.data()));
    ASSERT_TRUE(src.resize(2, 2, &dst, 2));
    EXPECT_EQ(47, dst.pixels[0]);
    EXPECT_EQ(47, dst.pixels[3]);

    // Narrower but taller is not a shrink in both directions: bilinear down column 0.
    const u8 quad[] = {0, 0, 0, 0, 9, 9, 9, 9, 200, 200, 200, 200, 9, 9, 9, 9};
    ASSERT_TRUE(src.allocate(2, 2, quad));
    ASSERT_TRUE(src.resize(1, 4, &dst, 2));
    const u8 want[] = {0, 50, 100, 150};
    for (u32 y = 0; y < 4; ++y)
        EXPECT_EQ(want[y], dst.pixels[y * 4]) << y;
}
