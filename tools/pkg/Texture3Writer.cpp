// Record writer of the class "Texture3".
//
// Sources:
//   <image file>              any file Image32 reads: A8R8G8B8 with the full mip chain
//   <file>.tex3               a description, one item a line ('#' starts a comment):
//                               image <file>   the image, or six of them for a cube (+X -X +Y -Y +Z -Z)
//                               mips <n>       level count (0, the default: the full chain)
//                               srgb           the colour-space flag
//   <file>.atlas:<page>       page <page> of an atlas (see TextureAtlas3Writer.cpp), one level
//   <file>.ptex               a generated image (see ProceduralTexture.cpp), one level
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace tarnel::pkg {

// Defined with the atlas writer: the pixels of one page of an atlas source.
bool build_atlas_page_image(const std::string& atlas_source, u32 page, img::Image32* out);
// Defined in ProceduralTexture.cpp: the pixels a ".ptex" source describes.
bool build_procedural_image(const std::string& source, img::Image32* out);

namespace {

bool tex3w_finish(const img::Image32* const* faces, u32 face_count, u32 mips, bool srgb, std::vector<u8>* payload)
{
    io::MemOutputStream out;
    if (!rhi::write_texture3_from_images(faces, face_count, mips, srgb, &out))
        return false;
    payload->assign(out.data(), out.data() + out.size());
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
        } else if (key == "mips" && (words >> mips)) {
        } else if (key == "srgb") {
            srgb = true;
        } else {
            std::fprintf(stderr, "pkg: %s(%u): expected image <file>, mips <n> or srgb\n", source.c_str(), line_no);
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
