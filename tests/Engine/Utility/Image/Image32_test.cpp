// Image32: type detection, the TGA and BMP readers, resize and the PNG writer.
#include "Engine/Utility/Image/Image32.h"
#include "ImageTestSupport.h"

#include "Core/io_MemStream.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <unistd.h>

using namespace tarnel;
using namespace imgtest;

namespace {

bool load_bytes(img::Image32& image, const Bytes& b)
{
    io::MemInputStream in(b.data.data(), u32(b.data.size()));
    return image.load(&in);
}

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
    struct Case { u32 descriptor; const u8 (*pixels)[4][3]; };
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
    struct Case { Bytes file; const char* text; };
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
    char path[] = "/tmp/tarnel_img_readXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(src.write_png(path));
    FILE* f = fopen(path, "rb");
    ASSERT_NE(nullptr, f);
    std::vector<u8> bytes(4096);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    unlink(path);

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
    char path[] = "/tmp/tarnel_img_pngXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(image.write_png(path));
    int w = 0, h = 0, comp = 0;
    u8* decoded = stbi_load(path, &w, &h, &comp, 4);
    unlink(path);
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
    EXPECT_FALSE(empty.write_png(path));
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

    EXPECT_FALSE(src.resize(0, 4, &dst, 2));
    EXPECT_FALSE(src.resize(4, 4, &src, 2));
    EXPECT_FALSE(src.resize(4, 4, &dst, 0));
    img::Image32 empty;
    EXPECT_FALSE(empty.resize(4, 4, &dst, 2));
}
