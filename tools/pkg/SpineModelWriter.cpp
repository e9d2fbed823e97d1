// Record writer of the class "SpineModel".
//
// Source: a text file, one item a line ('#' starts a comment):
//   atlas <file>      the atlas text; its pages name Texture3 records that come earlier in the list
//   skeleton <file>   the skeleton data (JSON)
//   tag <name>        the record's tag (none when not given)
//   value <number>    the record's value (0 when not given)
// The atlas and the skeleton are read back through the runtime's own readers first (with page
// textures of any size), so a model that the game would refuse is refused here.
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_SpineData.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <sstream>

namespace tarnel::pkg {

namespace {

bool spinew_any_page(spAtlasPage* page, const char*)
{
    page->width = page->width > 0 ? page->width : 1;
    page->height = page->height > 0 ? page->height : 1;
    return true;
}

// False (with a message) when the runtime refuses the atlas or the skeleton.
bool spinew_check(const std::string& source, const std::string& atlas, const std::string& skeleton)
{
    auto* saved_create = _spAtlasPage_createTexture;
    auto* saved_dispose = _spAtlasPage_disposeTexture;
    _spAtlasPage_createTexture = spinew_any_page;
    _spAtlasPage_disposeTexture = nullptr;
    spAtlas* a = spAtlas_create(atlas.data(), int(atlas.size()), "", nullptr);
    bool ok = a != nullptr;
    if (!ok)
        std::fprintf(stderr, "pkg: \"%s\": the atlas does not read\n", source.c_str());
    if (ok) {
        spSkeletonJson* json = spSkeletonJson_create(a);
        spSkeletonData* data = spSkeletonJson_readSkeletonData(json, skeleton.data(), int(skeleton.size()));
        ok = data != nullptr;
        if (!ok)
            std::fprintf(stderr, "pkg: \"%s\": the skeleton does not read: %s\n", source.c_str(), json->error.c_str());
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
    }
    spAtlas_dispose(a);
    _spAtlasPage_createTexture = saved_create;
    _spAtlasPage_disposeTexture = saved_dispose;
    return ok;
}

} // namespace

bool build_spine_model(const std::string& source, std::vector<u8>* payload)
{
    std::string text;
    if (!read_file(source, &text))
        return false;
    std::istringstream f(text);
    const std::string base = folder_of(source);
    std::string atlas, skeleton, tag;
    bool has_atlas = false, has_skeleton = false, has_tag = false;
    float value = 0.0f;
    std::string line;
    for (u32 line_no = 1; std::getline(f, line); ++line_no) {
        const std::vector<std::string> w = line_words(line);
        if (w.empty())
            continue;
        bool ok = w.size() == 2;
        if (ok && w[0] == "atlas")
            ok = has_atlas = read_file(source_path(base, w[1]), &atlas);
        else if (ok && w[0] == "skeleton")
            ok = has_skeleton = read_file(source_path(base, w[1]), &skeleton);
        else if (ok && w[0] == "tag")
            tag = w[1], has_tag = true;
        else if (ok && w[0] == "value")
            ok = word_float(w[1], &value);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "pkg: %s(%u): expected atlas <file>, skeleton <file>, tag <name> or value <number>\n",
                         source.c_str(), line_no);
            return false;
        }
    }
    if (!has_atlas || !has_skeleton) {
        std::fprintf(stderr, "pkg: \"%s\" needs an atlas and a skeleton\n", source.c_str());
        return false;
    }
    if (skeleton.empty() || skeleton[0] != '{') {
        std::fprintf(stderr, "pkg: \"%s\": the skeleton must be JSON text starting with '{'\n", source.c_str());
        return false;
    }
    if (!spinew_check(source, atlas, skeleton))
        return false;
    const char* names[1] = {tag.c_str()};
    game::SpineDataSource src;
    src.names = names;
    src.name_count = has_tag ? 1 : 0;
    src.tag_index = has_tag ? 0 : 0xFFFFFFFFu;
    src.atlas = atlas.data();
    src.atlas_size = u32(atlas.size());
    src.skeleton = skeleton.data();
    src.skeleton_size = u32(skeleton.size());
    src.value = value;
    io::MemOutputStream out;
    if (!game::SpineData::write_payload(&out, src)) {
        std::fprintf(stderr, "pkg: \"%s\": the record cannot be written\n", source.c_str());
        return false;
    }
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
