// The package builder's procedural texture sources: good lines build, bad sizes, colour bytes and
// counts stop the build with a message and no package.
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarnel::test {
namespace {

class PkgProceduralTexture : public ::testing::Test {
protected:
    int build(const std::string& tex3, std::string* printed)
    {
        write_bytes(dir / "p.tex3", tex3);
        write_bytes(dir / "p.list", "Texture3 p p.tex3\n");
        const int code = run_pkg(dir, "build p.tp2 p.list");
        *printed = read_bytes(dir / "out.txt");
        return code;
    }
    int build_ptex(const std::string& ptex, std::string* printed)
    {
        write_bytes(dir / "p.ptex", ptex);
        write_bytes(dir / "p.list", "Texture3 p p.ptex\n");
        const int code = run_pkg(dir, "build p.tp2 p.list");
        *printed = read_bytes(dir / "out.txt");
        return code;
    }
    // The source written out as a PNG by the builder and read back into image (left empty when
    // either fails).
    void png_of(const std::string& ptex, img::Image32* image)
    {
        write_bytes(dir / "p.ptex", ptex);
        EXPECT_EQ(run_pkg(dir, "png p.ptex p.png"), 0) << read_bytes(dir / "out.txt");
        const std::string png = read_bytes(dir / "p.png");
        io::MemInputStream in(png.data(), u32(png.size()));
        EXPECT_TRUE(image->load(&in));
    }
    TempDir dir;
};

using Px = std::array<int, 4>;

// A pixel's bytes in the image's order: blue, green, red, alpha.
Px bgra(const img::Image32& image, u32 x, u32 y)
{
    const u8* p = image.pixels + (size_t(y) * image.width + x) * 4;
    return Px{p[0], p[1], p[2], p[3]};
}

TEST_F(PkgProceduralTexture, good_sources_build_and_bad_ones_stop_the_build)
{
    struct Case {
        const char* what;
        const char* tex3;
        int exit;
    };
    const Case cases[] = {
        {"solid", "solid 2 3 10 20 30 255\n", 0},
        {"noise with mips", "noise 64 64 7\nmips 1\n", 0},
        {"colour table", "lut 4\n", 0},
        {"gradient", "gradient 8 8 0 0 0 255 255 255 255 255\n", 0},
        {"zero width", "solid 0 4 1 2 3 4\n", 1},
        {"huge side", "noise 100000 4 1\n", 1},
        {"colour byte above 255", "solid 1 1 256 0 0 0\n", 1},
        {"missing colour byte", "gradient 4 4 0 0 0 255 255 255 255\n", 1},
        {"colour table too small", "lut 1\n", 1},
        {"colour table too large", "lut 65\n", 1},
        {"two sources", "solid 1 1 0 0 0 0\nsolid 1 1 0 0 0 0\n", 1},
        {"negative size", "noise -4 4 1\n", 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path + "/p.tp2");
        std::string printed;
        EXPECT_EQ(build(c.tex3, &printed), c.exit) << c.what << "\n" << printed;
        EXPECT_EQ(std::filesystem::exists(dir.path + "/p.tp2"), c.exit == 0) << c.what;
        if (c.exit != 0) {
            EXPECT_NE(printed.find("p.tex3"), std::string::npos) << c.what << ": " << printed;
        }
    }
}

// The ".ptex" letter item: one character of a TrueType font in a colour; bad words stop the build.
TEST_F(PkgProceduralTexture, glyph_items_build_and_bad_ones_stop_the_build)
{
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    struct Case {
        const char* what;
        std::string ptex;
        int exit;
    };
    const Case cases[] = {
        {"letter", "size 32 32\nfill 00000000\nglyph " + font + " 28 FFE080FF K\n", 0},
        {"small letter", "size 32 32\nfill 00000000\nglyph " + font + " 28 80C0FFFF y\n", 0},
        {"two characters", "size 32 32\nglyph " + font + " 28 FFFFFFFF KE\n", 1},
        {"no character", "size 32 32\nglyph " + font + " 28 FFFFFFFF\n", 1},
        {"short colour", "size 32 32\nglyph " + font + " 28 FFFFFF K\n", 1},
        {"bad colour", "size 32 32\nglyph " + font + " 28 FFFFFFXX K\n", 1},
        {"height 0", "size 32 32\nglyph " + font + " 0 FFFFFFFF K\n", 1},
        {"height above 256", "size 32 32\nglyph " + font + " 300 FFFFFFFF K\n", 1},
        {"missing font", "size 32 32\nglyph /nonexistent/font.ttf 28 FFFFFFFF K\n", 1},
        {"not a font", "size 32 32\nglyph p.list 28 FFFFFFFF K\n", 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path + "/p.tp2");
        write_bytes(dir / "p.ptex", c.ptex);
        write_bytes(dir / "p.list", "Texture3 p p.ptex\n");
        const int code = run_pkg(dir, "build p.tp2 p.list");
        const std::string printed = read_bytes(dir / "out.txt");
        EXPECT_EQ(code, c.exit) << c.what << "\n" << printed;
        EXPECT_EQ(std::filesystem::exists(dir.path + "/p.tp2"), c.exit == 0) << c.what;
    }
}

// The generated images' shapes: gradients, polygons, outlines, circles, rings and lines build;
// a malformed or oversized shape stops the build with the source's line.
TEST_F(PkgProceduralTexture, shape_lines_build_and_bad_ones_stop_the_build)
{
    struct Case {
        const char* what;
        const char* ptex;
        int exit;
    };
    const Case cases[] = {
        {"every shape",
         "size 32 32\nfill 00000000\ngradient 0 0 000000FF 32 32 FFFFFFFF\n"
         "polygon FF0000FF 2,2 30,4 16,30\noutline 00FF00FF 2.5 4,4 28,4 28,28\n"
         "circle 16 16 6 0000FFFF\nring 16 16 10 2 FFFFFF80\nline -4 0 40 32 3 FFFF00FF\n",
         0},
        {"shapes off the image", "size 8 8\ncircle -100 -100 5 FFFFFFFF\npolygon FFFFFFFF 100,100 120,100 110,120\n",
         0},
        {"polygon of two corners", "size 8 8\npolygon FFFFFFFF 1,1 5,5\n", 1},
        {"corner without comma", "size 8 8\npolygon FFFFFFFF 1,1 5 5 3,3\n", 1},
        {"short colour", "size 8 8\ncircle 4 4 2 FFF\n", 1},
        {"zero radius", "size 8 8\ncircle 4 4 0 FFFFFFFF\n", 1},
        {"ring without width", "size 8 8\nring 4 4 2 FFFFFFFF\n", 1},
        {"outline of width 0", "size 8 8\noutline FFFFFFFF 0 1,1 5,1 3,5\n", 1},
        {"coordinate beyond 8192", "size 8 8\nline 0 0 9000 0 1 FFFFFFFF\n", 1},
        {"not a number", "size 8 8\nline 0 0 nan 0 1 FFFFFFFF\n", 1},
        {"gradient missing its end colour", "size 8 8\ngradient 0 0 000000FF 8 8\n", 1},
        {"radial", "size 8 8\nradial 4 4 0 FFFFFFFF 4 00000000\n", 0},
        {"radial whose rim is inside its core", "size 8 8\nradial 4 4 3 FFFFFFFF 3 00000000\n", 1},
        {"radial of negative core", "size 8 8\nradial 4 4 -1 FFFFFFFF 3 00000000\n", 1},
        {"radial missing its rim colour", "size 8 8\nradial 4 4 0 FFFFFFFF 3\n", 1},
        {"radial in a box", "size 8 8\nradial 2 2 0 FFFFFFFF 2 00000000 0 0 4 4\n", 0},
        {"radial's box past the image", "size 8 8\nradial 2 2 0 FFFFFFFF 2 00000000 4 4 9 8\n", 1},
        {"radial's empty box", "size 8 8\nradial 2 2 0 FFFFFFFF 2 00000000 4 0 4 8\n", 1},
        {"radial's box of three corners", "size 8 8\nradial 2 2 0 FFFFFFFF 2 00000000 0 0 4\n", 1},
        {"radial's box off a negative corner", "size 8 8\nradial 2 2 0 FFFFFFFF 2 00000000 -1 0 4 4\n", 1},
        {"radial's box of fractions", "size 8 8\nradial 2 2 0 FFFFFFFF 2 00000000 0 0 4.5 4\n", 1},
        {"too much to draw",
         "size 4096 4096\nring 2048 2048 2000 4000 FFFFFFFF\nring 2048 2048 2000 4000 FFFFFFFF\n"
         "ring 2048 2048 2000 4000 FFFFFFFF\n",
         1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path + "/p.tp2");
        std::string printed;
        EXPECT_EQ(build_ptex(c.ptex, &printed), c.exit) << c.what << "\n" << printed;
        EXPECT_EQ(std::filesystem::exists(dir.path + "/p.tp2"), c.exit == 0) << c.what;
        if (c.exit != 0) {
            EXPECT_NE(printed.find("p.ptex("), std::string::npos) << c.what << ": " << printed;
        }
    }
}

// A radial spot's pixels: the core's colour within its inner radius, the rim's from its outer one
// on (the corners), and every channel, alpha too, halfway between them halfway out.
TEST_F(PkgProceduralTexture, a_radial_spot_fades_from_its_core_to_its_rim)
{
    img::Image32 image;
    png_of("size 32 32\nfill 00000000\nradial 16 16 2 FF8040FF 14 00000000\n", &image);
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 32u);
    auto at = [&](u32 x, u32 y) { return bgra(image, x, y); };
    EXPECT_EQ(at(16, 16), (Px{0x40, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(at(0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(31, 16), (Px{0, 0, 0, 0}));
    // (23, 16)'s centre is 7.5 px out: (7.5 - 2) / 12 of the way to the rim.
    const double t = 5.5 / 12.0;
    const Px mid = at(23, 16);
    const int want[4] = {0x40, 0x80, 0xFF, 0xFF};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(mid[c], want[c] * (1.0 - t), 1.0) << c;
    EXPECT_EQ(at(16, 23), mid) << "not round";
}

// A flip-book of boxed radial spots: each spot sets its own cell only, so the cells' rims stay
// what the fill left (nothing of one frame bleeds into the next) and each centre has its colour.
TEST_F(PkgProceduralTexture, boxed_radial_spots_fill_their_cells_only)
{
    img::Image32 image;
    png_of("size 32 16\nfill 00000000\n"
           "radial 8 8 1 FF0000FF 20 00000000 0 0 16 16\n"
           "radial 24 8 1 0000FFFF 20 00000000 16 0 32 16\n",
           &image);
    ASSERT_EQ(image.width, 32u);
    auto at = [&](u32 x, u32 y) { return bgra(image, x, y); };
    EXPECT_EQ(at(8, 8), (Px{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(at(24, 8), (Px{0xFF, 0, 0, 0xFF}));
    // The spots' rims (20 px) reach past their cells, yet each column by the border holds its own
    // cell's colour alone: red on the left of it, blue on the right.
    const Px left = at(15, 8), right = at(16, 8);
    EXPECT_EQ(left[0], 0);
    EXPECT_GT(left[2], 0);
    EXPECT_EQ(right[2], 0);
    EXPECT_GT(right[0], 0);
    EXPECT_EQ(left[2], right[0]) << "the two spots are not alike at the same distance";
}

} // namespace
} // namespace tarnel::test
