// The pictures the window tests grab and compare: RGB with a per-pixel "compared" flag, compared
// with a tolerance, kept as PNG references or PPM grabs. Its loops run on every grab of a view
// the test waits for, many times a second while the game draws beside it: tests/CMakeLists.txt
// compiles them optimised, whatever the test code's own flags.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarnel::test {

// An RGB picture with a per-pixel "compared" flag (0: any pixel passes there).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> compared;

    Picture() = default;
    Picture(int w, int h, uint32_t rgb_colour);
    void fill(int x, int y, int w, int h, uint32_t colour);
    void ignore(int x, int y, int w, int h);
    // Pixels of the rectangle within tolerance of the colour.
    int count(int x, int y, int w, int h, uint32_t colour, int tolerance) const;
    void write_ppm(const std::filesystem::path& path) const;
};

// The share of compared pixels whose channels differ by more than the tolerance; 1 when the sizes differ.
double mismatch(const Picture& seen, const Picture& reference, int tolerance);

// Where two pictures of one size differ: the pixels that mismatch counts in red, those it leaves
// out (outside the reference's compared area) in blue, the rest the seen picture at a third of its
// brightness; empty when the sizes differ.
Picture difference(const Picture& seen, const Picture& reference, int tolerance);

// The reference as a picture; empty when it cannot be read.
Picture read_png(const char* path);
bool write_png(const Picture& p, const char* path);

// A picture of 32-bit pixels in the machine's byte order, rows bytes_per_line apart, each
// channel where its mask says (an X server's image of a 24-bit screen).
Picture picture_of_pixels32(const char* data, int width, int height, int bytes_per_line, unsigned long red_mask,
                            unsigned long green_mask, unsigned long blue_mask);

} // namespace tarnel::test
