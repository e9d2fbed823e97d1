// Record writer of the class "Texture3".
//
// Sources:
//   <image file>              any file Image32 reads: A8R8G8B8 with the full mip chain
//   <file>.tex3               a description, one item a line ('#' starts a comment):
//                               image <file>   the image, or six of them for a cube (+X -X +Y -Y +Z -Z)
//                               mips <n>       level count (0, the default: the full chain)
//                               srgb           the colour-space flag
//                             or, instead of image, one procedural source:
//                               solid <w> <h> <r> <g> <b> <a>          one colour (bytes 0-255)
//                               noise <w> <h> <seed>                    seeded random RGBA texels
//                               lut <n>                                 the identity colour table of
//                                   n x n x n entries as an n*n x n strip: texel (b * n + r, g)
//                               gradient <w> <h> <r g b a> <r g b a>    top row to bottom row
//   <file>.atlas:<page>       page <page> of an atlas (see TextureAtlas3Writer.cpp), one level
//   <file>.ptex               a generated image (see ProceduralTexture.cpp), one level
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>

namespace tarnel::pkg {

// Defined with the atlas writer: the pixels of one page of an atlas source.
bool build_atlas_page_image(const std::string& atlas_source, u32 page, img::Image32* out);

namespace {

bool tex3w_finish(const img::Image32* const* faces, u32 face_count, u32 mips, bool srgb, std::vector<u8>* payload)
{
    io::MemOutputStream out;
    if (!rhi::write_texture3_from_images(faces, face_count, mips, srgb, &out))
        return false;
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

// Writes texel (x, y) of an image in its blue, green, red, alpha byte order.
void tex3w_put(img::Image32* image, u32 x, u32 y, u32 r, u32 g, u32 b, u32 a)
{
    u8* p = image->pixels + (size_t(y) * image->width + x) * 4;
    p[0] = u8(b);
    p[1] = u8(g);
    p[2] = u8(r);
    p[3] = u8(a);
}

bool tex3w_size_ok(const std::string& source, u32 line_no, u32 w, u32 h)
{
    if (w >= 1 && h >= 1 && w <= 8192 && h <= 8192)
        return true;
    std::fprintf(stderr, "pkg: %s(%u): a procedural texture takes 1 to 8192 texels a side\n", source.c_str(), line_no);
    return false;
}

bool tex3w_bytes_ok(const std::string& source, u32 line_no, std::initializer_list<u32> values)
{
    for (u32 v : values)
        if (v > 255) {
            std::fprintf(stderr, "pkg: %s(%u): colour bytes run 0 to 255\n", source.c_str(), line_no);
            return false;
        }
    return true;
}

// A procedural source line (its key already read); false after a message.
bool tex3w_procedural(const std::string& source, u32 line_no, const std::string& key, std::istringstream& words,
                      img::Image32* image)
{
    u32 w = 0, h = 0;
    if (key == "solid") {
        u32 c[4];
        if (!(words >> w >> h >> c[0] >> c[1] >> c[2] >> c[3]) || !tex3w_size_ok(source, line_no, w, h) ||
            !tex3w_bytes_ok(source, line_no, {c[0], c[1], c[2], c[3]}) || !image->allocate(w, h, nullptr))
            return false;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                tex3w_put(image, x, y, c[0], c[1], c[2], c[3]);
        return true;
    }
    if (key == "noise") {
        u32 seed = 0;
        if (!(words >> w >> h >> seed) || !tex3w_size_ok(source, line_no, w, h) || !image->allocate(w, h, nullptr))
            return false;
        // A 32-bit xorshift: the same seed gives the same texels everywhere.
        u32 state = seed != 0 ? seed : 0x9E3779B9u;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                tex3w_put(image, x, y, state & 0xFF, (state >> 8) & 0xFF, (state >> 16) & 0xFF, state >> 24);
            }
        return true;
    }
    if (key == "lut") {
        u32 n = 0;
        if (!(words >> n) || n < 2 || n > 64) {
            std::fprintf(stderr, "pkg: %s(%u): lut takes a size of 2 to 64\n", source.c_str(), line_no);
            return false;
        }
        if (!image->allocate(n * n, n, nullptr))
            return false;
        for (u32 g = 0; g < n; ++g)
            for (u32 b = 0; b < n; ++b)
                for (u32 r = 0; r < n; ++r)
                    tex3w_put(image, b * n + r, g, r * 255 / (n - 1), g * 255 / (n - 1), b * 255 / (n - 1), 255);
        return true;
    }
    // gradient
    u32 a[4], b[4];
    if (!(words >> w >> h >> a[0] >> a[1] >> a[2] >> a[3] >> b[0] >> b[1] >> b[2] >> b[3]) ||
        !tex3w_size_ok(source, line_no, w, h) ||
        !tex3w_bytes_ok(source, line_no, {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]}) ||
        !image->allocate(w, h, nullptr))
        return false;
    for (u32 y = 0; y < h; ++y) {
        const u32 t = h > 1 ? y * 255 / (h - 1) : 0;
        u32 c[4];
        for (u32 k = 0; k < 4; ++k)
            c[k] = (a[k] * (255 - t) + b[k] * t) / 255;
        for (u32 x = 0; x < w; ++x)
            tex3w_put(image, x, y, c[0], c[1], c[2], c[3]);
    }
    return true;
}

bool tex3w_ends_with(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

bool build_texture3(const std::string& source, std::vector<u8>* payload)
{
    if (const size_t colon = source.rfind(".atlas:"); colon != std::string::npos) {
        const std::string number = source.substr(colon + 7);
        char* end = nullptr;
        const unsigned long page = std::strtoul(number.c_str(), &end, 10);
        if (number.empty() || *end != 0 || page > 0xFFFF) {
            std::fprintf(stderr, "pkg: bad atlas page in \"%s\"\n", source.c_str());
            return false;
        }
        img::Image32 image;
        if (!build_atlas_page_image(source.substr(0, colon + 6), u32(page), &image))
            return false;
        const img::Image32* faces[1] = {&image};
        return tex3w_finish(faces, 1, 1, false, payload);
    }
    if (tex3w_ends_with(source, ".ptex")) {
        img::Image32 image;
        if (!build_procedural_image(source, &image))
            return false;
        const img::Image32* faces[1] = {&image};
        return tex3w_finish(faces, 1, 1, false, payload);
    }
    if (!tex3w_ends_with(source, ".tex3")) {
        img::Image32 image;
        if (!load_image(source, &image))
            return false;
        const img::Image32* faces[1] = {&image};
        return tex3w_finish(faces, 1, 0, false, payload);
    }
    std::string text;
    if (!read_file(source, &text))
        return false;
    std::istringstream f(text);
    const std::string base = folder_of(source);
    std::vector<std::unique_ptr<img::Image32>> images;
    u32 mips = 0;
    bool srgb = false;
    std::string line;
    for (u32 line_no = 1; std::getline(f, line); ++line_no) {
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key))
            continue;
        if (key == "image" && (words >> value)) {
            images.push_back(std::make_unique<img::Image32>());
            if (!load_image(source_path(base, value), images.back().get()))
                return false;
        } else if (key == "solid" || key == "noise" || key == "lut" || key == "gradient") {
            images.push_back(std::make_unique<img::Image32>());
            if (!tex3w_procedural(source, line_no, key, words, images.back().get())) {
                std::fprintf(stderr, "pkg: %s(%u): bad %s source\n", source.c_str(), line_no, key.c_str());
                return false;
            }
        } else if (key == "mips" && (words >> mips)) {
        } else if (key == "srgb") {
            srgb = true;
        } else {
            std::fprintf(stderr, "pkg: %s(%u): expected image <file>, solid, noise, lut, gradient, mips <n> or srgb\n",
                         source.c_str(), line_no);
            return false;
        }
    }
    if (images.size() != 1 && images.size() != 6) {
        std::fprintf(stderr, "pkg: \"%s\" lists %zu images; a texture takes 1, a cube 6\n", source.c_str(),
                     images.size());
        return false;
    }
    const img::Image32* faces[6] = {};
    for (size_t i = 0; i < images.size(); ++i)
        faces[i] = images[i].get();
    return tex3w_finish(faces, u32(images.size()), mips, srgb, payload);
}

} // namespace tarnel::pkg
