/*
 * Pictures are kept as packed RGB bytes, three a pixel with no row padding, beside one flag byte a
 * pixel, so pixel (x, y) has index y * width + x in both arrays. read_png and picture_of_pixels32
 * bring other layouts into this one, and count, mismatch and difference then work on the bytes
 * directly. Comparisons take their flags from the reference, never from the seen picture, so areas
 * to leave out are marked with ignore on the reference after it is read.
 */
#include "support/Picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Utility/Image/Image32.h"

namespace tarnel::test {

// Widening w to size_t first keeps the product out of int arithmetic. Neither size may be
// negative, as it would turn into a huge count.
Picture::Picture(int w, int h, uint32_t rgb_colour)
    : width(w), height(h), rgb(size_t(w) * h * 3), compared(size_t(w) * h, 1)
{
    if (rgb_colour != 0) // the vector starts black
        fill(0, 0, w, h, rgb_colour);
}

void Picture::fill(int x, int y, int w, int h, uint32_t colour)
{
    // Clips the rectangle to the picture: x = -2 with w = 5 gives x0 = 0 and x1 = 3, so three
    // columns are painted.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    if (x0 >= x1)
        return;
    // The colour is 0xRRGGBB and the casts keep the low byte: 0x123456 gives 0x12, 0x34 and 0x56.
    const uint8_t r = uint8_t(colour >> 16), g = uint8_t(colour >> 8), b = uint8_t(colour);
    for (int j = std::max(y, 0); j < std::min(y + h, height); ++j) {
        uint8_t* p = rgb.data() + (size_t(j) * width + size_t(x0)) * 3;
        for (int i = x0; i < x1; ++i, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

void Picture::ignore(int x, int y, int w, int h)
{
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    // Without this return a rectangle wholly outside would give a negative x1 - x0, which as a
    // size_t is an enormous length for memset.
    if (x0 >= x1)
        return;
    for (int j = std::max(y, 0); j < std::min(y + h, height); ++j)
        std::memset(compared.data() + size_t(j) * width + x0, 0, size_t(x1 - x0));
}

// The tolerance is inclusive and applies to each channel by itself; the compared flags play no
// part here.
int Picture::count(int x, int y, int w, int h, uint32_t colour, int tolerance) const
{
    const int r = uint8_t(colour >> 16), g = uint8_t(colour >> 8), b = uint8_t(colour);
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    if (x0 >= x1)
        return 0;
    int n = 0;
    for (int j = std::max(y, 0); j < std::min(y + h, height); ++j) {
        const uint8_t* p = rgb.data() + (size_t(j) * width + size_t(x0)) * 3;
        for (int i = x0; i < x1; ++i, p += 3)
            n += std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    return n;
}

void Picture::write_ppm(const std::filesystem::path& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

double mismatch(const Picture& seen, const Picture& reference, int tolerance)
{
    if (seen.width != reference.width || seen.height != reference.height)
        return 1.0;
    // Both vectors are public and can be resized apart from width and height, so the loop stays
    // within the shorter of the two.
    const size_t n = std::min(reference.compared.size(), seen.rgb.size() / 3);
    const uint8_t* flag = reference.compared.data();
    const uint8_t* a = seen.rgb.data();
    const uint8_t* b = reference.rgb.data();
    // Without a branch per pixel, so that the compiler can take several pixels a step.
    size_t compared = 0, bad = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = a + i * 3;
        const uint8_t* q = b + i * 3;
        const unsigned on = flag[i] != 0;
        // Bitwise | evaluates all three channel tests, where || would bring back a branch.
        const unsigned off = (std::abs(p[0] - q[0]) > tolerance) | (std::abs(p[1] - q[1]) > tolerance) |
                             (std::abs(p[2] - q[2]) > tolerance);
        compared += on;
        bad += on & off;
    }
    // With 200 pixels, 50 of them ignored and 3 of the rest off, this is 3 / 150 = 0.02. When
    // nothing is compared the answer is 0, a full match.
    return compared > 0 ? double(bad) / double(compared) : 0.0;
}

Picture difference(const Picture& seen, const Picture& reference, int tolerance)
{
    Picture out;
    if (seen.width != reference.width || seen.height != reference.height || seen.width <= 0)
        return out;
    out = Picture(seen.width, seen.height, 0);
    for (size_t i = 0; i < size_t(seen.width) * seen.height; ++i) {
        bool off = false;
        for (int c = 0; c < 3; ++c)
            off = off || std::abs(int(seen.rgb[i * 3 + c]) - int(reference.rgb[i * 3 + c])) > tolerance;
        uint8_t* p = &out.rgb[i * 3];
        // The flag is tested before the difference, so an ignored pixel is blue even where the
        // pictures differ.
        if (!reference.compared[i]) {
            p[2] = 160;
        } else if (off) {
            p[0] = 255;
        } else {
            // A third of 255 is 85, which keeps the background well below the red and blue marks.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(seen.rgb[i * 3 + c] / 3);
        }
    }
    return out;
}

Picture read_png(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tarnel::img::Image32 image;
    tarnel::io::MemInputStream stream(bytes.data(), uint32_t(bytes.size()));
    // A file that cannot be opened gives no bytes, and the test for that comes first so that load
    // is not tried on them.
    if (bytes.empty() || !image.load(&stream) || image.pixels == nullptr)
        return Picture();
    Picture p(int(image.width), int(image.height), 0);
    const uint8_t* from = image.pixels;
    uint8_t* to = p.rgb.data();
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i, from += 4, to += 3) {
        // blue, green, red, alpha
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
    return p;
}

bool write_png(const Picture& p, const char* path)
{
    if (tarnel::io::FileSystem::get(0) == nullptr)
        tarnel::io::FileSystem::initialize_all(nullptr);
    tarnel::img::Image32 image;
    if (!image.allocate(uint32_t(p.width), uint32_t(p.height), nullptr))
        return false;
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
        // Index 2 - c reverses the channels: red (c = 0) goes to byte 2 and blue (c = 2) to byte
        // 0, the reverse of the copy in read_png.
        for (int c = 0; c < 3; ++c)
            image.pixels[i * 4 + 2 - c] = p.rgb[i * 3 + c];
        image.pixels[i * 4 + 3] = 255;
    }
    return image.write_png(path);
}

Picture picture_of_pixels32(const char* data, int width, int height, int bytes_per_line, unsigned long red_mask,
                            unsigned long green_mask, unsigned long blue_mask)
{
    Picture p(width, height, 0);
    // __builtin_ctzl is undefined for 0, so a missing mask yields a black picture of the requested
    // size, not an empty one.
    if (red_mask == 0 || green_mask == 0 || blue_mask == 0)
        return p;
    // The shift is the mask's count of trailing zeros: mask 0xFF0000 gives 16, so 0x123456 yields
    // red 0x12. Channels are not rescaled, so a 5-bit mask would reach only 31.
    const int rs = __builtin_ctzl(red_mask), gs = __builtin_ctzl(green_mask), bs = __builtin_ctzl(blue_mask);
    for (int y = 0; y < height; ++y) {
        const char* row = data + size_t(y) * size_t(bytes_per_line);
        uint8_t* px = p.rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, px += 3) {
            uint32_t v;
            // memcpy reads the pixel without requiring the row to be aligned for uint32_t.
            std::memcpy(&v, row + size_t(x) * 4, 4);
            px[0] = uint8_t((v & red_mask) >> rs);
            px[1] = uint8_t((v & green_mask) >> gs);
            px[2] = uint8_t((v & blue_mask) >> bs);
        }
    }
    return p;
}

} // namespace tarnel::test
