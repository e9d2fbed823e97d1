// Atlas text: pages and their regions, the page-texture hooks and the regions' texture coordinates.
#include "Platform/spine/spine_Runtime.h"

#include "Core/log/Log.h"

#include <cstdlib>
#include <cstring>

namespace tarnel {

// Turns atlas text into pages and regions, reading it line by line while keeping track of the
// current page and region. A page's header lines are gathered first; the create hook then runs
// once for it, at its first region, at a blank line or at the end of the text. Texture coordinates
// come last, when page sizes and region values are complete. A failure during the read frees the
// atlas the same way as the last dispose does, so textures already made go back through the
// dispose hook.
bool (*_spAtlasPage_createTexture)(spAtlasPage* self, const char* path) = nullptr;
void (*_spAtlasPage_disposeTexture)(spAtlasPage* self) = nullptr;

namespace {

constexpr const char* AtlasChannel = "spine";

struct AtlasText {
    const char* at;
    const char* end;
};

// Plain comparisons take the bytes of a UTF-8 name as they are; isspace would need them cast to
// unsigned char first.
bool atlas_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string atlas_trim(const char* b, const char* e)
{
    while (b < e && atlas_space(*b))
        ++b;
    while (e > b && atlas_space(e[-1]))
        --e;
    return std::string(b, size_t(e - b));
}

// The next line without its end; false at the end of the text.
bool atlas_line(AtlasText& t, std::string& out)
{
    if (t.at >= t.end)
        return false;
    const char* b = t.at;
    const char* e = b;
    while (e < t.end && *e != '\n' && *e != '\r')
        ++e;
    out = atlas_trim(b, e);
    // A "\r\n" pair counts as one line end. Taken as two, it would put a blank line after every
    // line, and a blank line ends the page.
    if (e < t.end && *e == '\r')
        ++e;
    if (e < t.end && *e == '\n')
        ++e;
    t.at = e;
    return true;
}

// Exactly n comma-separated integers within [lo, hi].
bool atlas_ints(const std::string& value, int* out, int n, long lo, long hi)
{
    const char* p = value.c_str();
    for (int i = 0; i < n; ++i) {
        while (atlas_space(*p))
            ++p;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // No digits leave end at p. A number too large for long comes back as the largest or
        // smallest long, which the range test then turns down.
        if (end == p || v < lo || v > hi)
            return false;
        out[i] = int(v);
        p = end;
        while (atlas_space(*p))
            ++p;
        if (i + 1 < n) {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    // Leftover text fails the value: with n = 2, "4, 8" passes, while "4, 8, 1" stops at the
    // second comma.
    return *p == '\0';
}

// False makes the caller drop the whole atlas, so it is kept for known keys whose value does not
// read.
bool atlas_region_key(spAtlasRegion& r, const std::string& key, const std::string& value)
{
    int v[2];
    if (key == "rotate") {
        if (value == "true" || value == "90")
            r.rotate = true;
        else if (value == "false" || value == "0")
            r.rotate = false;
        else
            return false;
        return true;
    }
    if (key == "xy" || key == "size" || key == "orig") {
        if (!atlas_ints(value, v, 2, 0, 65535))
            return false;
        int& first = key == "xy" ? r.x : key == "size" ? r.width : r.originalWidth;
        int& second = key == "xy" ? r.y : key == "size" ? r.height : r.originalHeight;
        first = v[0];
        second = v[1];
        return true;
    }
    if (key == "offset") {
        if (!atlas_ints(value, v, 2, -65535, 65535))
            return false;
        r.offsetX = v[0];
        r.offsetY = v[1];
        return true;
    }
    if (key == "index")
        return atlas_ints(value, &r.index, 1, -1, 65535);
    return true; // split, pad and the like: read past
}

void atlas_free(spAtlas* atlas)
{
    // The hook runs while the page and its atlas still exist, and only for pages whose create hook
    // succeeded. This also holds for an atlas that is only partly read.
    for (auto& page : atlas->pages)
        if (page->hasTexture && _spAtlasPage_disposeTexture != nullptr)
            _spAtlasPage_disposeTexture(page.get());
    delete atlas;
}

// Runs the create hook for the page once its header lines are read.
bool atlas_open_page(spAtlasPage& page, const char* dir)
{
    std::string path = page.name;
    // Directories "data" and "data/" both give "data/a.png" for page "a.png"; a null or empty one
    // leaves the bare name.
    if (dir != nullptr && *dir != '\0') {
        path = dir;
        if (path.back() != '/')
            path += '/';
        path += page.name;
    }
    if (_spAtlasPage_createTexture != nullptr) {
        if (!_spAtlasPage_createTexture(&page, path.c_str())) {
            log::error(AtlasChannel, "atlas page \"%s\": its texture is not available, ignoring the atlas\n",
                       page.name.c_str());
            return false;
        }
        // Set before the size check, so that a page refused for having no size still gets its
        // texture disposed.
        page.hasTexture = true;
    }
    // Checked after the hook because the hook may fill in the size. Without a hook, the size has
    // to come from the page's "size" line. atlas_uvs divides by both numbers.
    if (page.width <= 0 || page.height <= 0) {
        log::error(AtlasChannel, "atlas page \"%s\" has no size, ignoring the atlas\n", page.name.c_str());
        return false;
    }
    return true;
}

void atlas_uvs(spAtlasRegion& r)
{
    const float w = float(r.page->width), h = float(r.page->height);
    // A rotated region covers its height across the page and its width down. On a 256x128 page, a
    // rotated 32x16 region at (64, 32) covers 16x32 pixels: u = 0.25, v = 0.25, u2 = 80/256 =
    // 0.3125, v2 = 64/128 = 0.5.
    const int across = r.rotate ? r.height : r.width;
    const int down = r.rotate ? r.width : r.height;
    r.u = float(r.x) / w;
    r.v = float(r.y) / h;
    r.u2 = float(r.x + across) / w;
    r.v2 = float(r.y + down) / h;
    // No "orig" line was read, so the image counts as untrimmed and its packed size is its
    // original size.
    if (r.originalWidth == 0 && r.originalHeight == 0) {
        r.originalWidth = r.width;
        r.originalHeight = r.height;
    }
}

} // namespace

spAtlas* spAtlas_create(const char* begin, int length, const char* dir, void* rendererObject)
{
    if (begin == nullptr || length < 0) {
        log::error(AtlasChannel, "atlas text missing, ignoring it\n");
        return nullptr;
    }
    spAtlas* atlas = new spAtlas();
    atlas->rendererObject = rendererObject;
    AtlasText text{begin, begin + length};
    std::string line;
    spAtlasPage* page = nullptr;
    spAtlasRegion* region = nullptr;
    bool page_open = false; // the page's header is done and its hook has run
    bool next_is_page = true;
    u32 line_no = 0;
    auto fail = [&](const char* why) {
        log::error(AtlasChannel, "atlas line %u: %s, ignoring the atlas\n", line_no, why);
        atlas_free(atlas);
        return nullptr;
    };
    while (atlas_line(text, line)) {
        ++line_no;
        // atlas_ints stops at the first zero byte, so without this test it would accept a number
        // followed by a zero and further text.
        if (line.find('\0') != std::string::npos)
            return fail("a zero byte in the text");
        if (line.empty()) {
            // A page that ends without regions still gets its hook call here.
            if (page != nullptr && !page_open) {
                if (!atlas_open_page(*page, dir))
                    return fail("page refused");
                page_open = true;
            }
            next_is_page = true;
            region = nullptr;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (next_is_page) {
                atlas->pages.push_back(std::make_unique<spAtlasPage>());
                // The page lives behind a unique_ptr, so this pointer and those in the regions
                // stay valid when the list grows.
                page = atlas->pages.back().get();
                page->atlas = atlas;
                page->name = line;
                page_open = false;
                next_is_page = false;
                region = nullptr;
                continue;
            }
            // The first region name closes the page's header. page cannot be null here, since
            // next_is_page turns false only once a page has been made.
            if (!page_open) {
                if (!atlas_open_page(*page, dir))
                    return fail("page refused");
                page_open = true;
            }
            atlas->regions.push_back(std::make_unique<spAtlasRegion>());
            region = atlas->regions.back().get();
            region->page = page;
            region->name = line;
            continue;
        }
        const std::string key = atlas_trim(line.data(), line.data() + colon);
        const std::string value = atlas_trim(line.data() + colon + 1, line.data() + line.size());
        // This catches "key: value" lines before the first page name, and those that follow a
        // blank line.
        if (page == nullptr || next_is_page)
            return fail("a value line outside any page");
        if (region != nullptr) {
            if (!atlas_region_key(*region, key, value))
                return fail("a region value that does not read");
            continue;
        }
        if (page_open)
            return fail("a page value after the page's regions");
        if (key == "size") {
            int v[2];
            if (!atlas_ints(value, v, 2, 1, 65535))
                return fail("a page size that does not read");
            page->width = v[0];
            page->height = v[1];
        }
        // format, filter and repeat: the renderer decides those.
    }
    // The text may stop right after a page header, with neither a region nor a blank line to run
    // the hook.
    if (page != nullptr && !page_open && !atlas_open_page(*page, dir))
        return fail("page refused");
    for (auto& r : atlas->regions)
        atlas_uvs(*r);
    return atlas;
}

void spAtlas_dispose(spAtlas* self)
{
    // refs starts at 1 for the creator; other holders add their own, and only the drop to zero
    // frees.
    if (self == nullptr || --self->refs > 0)
        return;
    atlas_free(self);
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name)
{
    if (self == nullptr || name == nullptr)
        return nullptr;
    // Names are compared exactly and in file order, so the first of several equal names wins. The
    // region stays owned by the atlas.
    for (const auto& r : self->regions)
        if (r->name == name)
            return r.get();
    return nullptr;
}

} // namespace tarnel
