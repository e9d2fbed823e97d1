// Record writer of the class "TextureAtlas3".
//
// Source: a text file, one item a line ('#' starts a comment):
//   page <width> <height>   page size in texels (1024 1024 when not given)
//   pages <prefix>          page textures are named <prefix>0, <prefix>1, ... (default: the file's
//                           name without its extension, then "_page")
//   image <name> <file>     one image, any file Image32 reads, or a generated ".ptex" source
// The images are packed into pages in the order listed. The page textures are records of their
// own: "Texture3 <prefix>N <atlas file>:N" in the record list builds page N (the builder writes
// atlas records after all others, so the pages load first).
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace tarnel::pkg {

bool build_atlas_page_image(const std::string& atlas_source, u32 page, img::Image32* out);

namespace {

struct AtlasSourceImage {
    std::string name;
    std::unique_ptr<img::Image32> image;
};

struct AtlasSource {
    u32 page_width = 1024;
    u32 page_height = 1024;
    std::string prefix;
    std::vector<AtlasSourceImage> images;
    std::vector<rhi::AtlasImageSource> list;
    Array<rhi::AtlasPlacement> placements;
    u32 page_count = 0;
};

// Reads and packs an atlas source.
bool atlasw_read(const std::string& source, AtlasSource* a)
{
    std::string text;
    if (!read_file(source, &text))
        return false;
    std::istringstream f(text);
    const size_t slash = source.find_last_of("/\\");
    const std::string base = folder_of(source);
    std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
    if (const size_t dot = file.rfind('.'); dot != std::string::npos)
        file.resize(dot);
    a->prefix = file + "_page";
    std::string line;
    for (u32 line_no = 1; std::getline(f, line); ++line_no) {
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key, name, path;
        if (!(words >> key))
            continue;
        if (key == "page" && (words >> a->page_width >> a->page_height) && a->page_width > 0 && a->page_height > 0 &&
            a->page_width <= 16384 && a->page_height <= 16384) {
        } else if (key == "pages" && (words >> a->prefix)) {
        } else if (key == "image" && (words >> name >> path)) {
            AtlasSourceImage im{name, std::make_unique<img::Image32>()};
            const std::string file_path = source_path(base, path);
            const bool generated = file_path.size() > 5 && file_path.compare(file_path.size() - 5, 5, ".ptex") == 0;
            if (!(generated ? build_procedural_image(file_path, im.image.get())
                            : load_image(file_path, im.image.get())))
                return false;
            a->images.push_back(std::move(im));
        } else {
            std::fprintf(stderr, "pkg: %s(%u): expected page <w> <h>, pages <prefix> or image <name> <file>\n",
                         source.c_str(), line_no);
            return false;
        }
    }
    for (const AtlasSourceImage& im : a->images)
        a->list.push_back(rhi::AtlasImageSource{im.name.c_str(), im.image.get()});
    if (!rhi::pack_atlas(a->list.data(), u32(a->list.size()), a->page_width, a->page_height, &a->placements,
                         &a->page_count)) {
        std::fprintf(stderr, "pkg: \"%s\": the images do not pack into %ux%u pages\n", source.c_str(), a->page_width,
                     a->page_height);
        return false;
    }
    return true;
}

} // namespace

bool build_atlas_page_image(const std::string& atlas_source, u32 page, img::Image32* out)
{
    AtlasSource a;
    if (!atlasw_read(atlas_source, &a))
        return false;
    if (page >= a.page_count) {
        std::fprintf(stderr, "pkg: \"%s\" has %u pages, no page %u\n", atlas_source.c_str(), a.page_count, page);
        return false;
    }
    return rhi::compose_atlas_page(a.list.data(), u32(a.list.size()), a.placements.data(), page, a.page_width,
                                   a.page_height, out);
}

bool build_texture_atlas3(const std::string& source, std::vector<u8>* payload)
{
    AtlasSource a;
    if (!atlasw_read(source, &a))
        return false;
    std::vector<std::string> page_names;
    for (u32 i = 0; i < a.page_count; ++i)
        page_names.push_back(a.prefix + std::to_string(i));
    std::vector<const char*> page_texts;
    for (const std::string& n : page_names)
        page_texts.push_back(n.c_str());
    Array<rhi::AtlasRecordImage> records;
    rhi::atlas_record_images(a.list.data(), u32(a.list.size()), a.placements.data(), a.page_width, a.page_height,
                             &records);
    io::MemOutputStream out;
    if (!rhi::write_texture_atlas3_payload(page_texts.data(), a.page_count, records.data(), records.count(), &out))
        return false;
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
