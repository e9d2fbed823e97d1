/*
 * Loads an atlas from a record, keeps its images by name hash and answers lookups by pattern, name
 * or page texture. stream_in fills the name table first, then the page list, then one TextureImage
 * per entry, because pages and images both refer back to names by index and images refer to pages
 * by index. The image map and the name map share the same hash keys, and the name map points at
 * text held by the name table, so reset drops them all together. find_images walks the names and
 * copies out frames, which is how TextureImage::construct gets its frames from an atlas.
 */
#include "Driver/RHI-Common/rhi_TextureAtlas.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tarnel::rhi {

namespace {

constexpr const char* AtlasChannel = "rhi.TextureAtlas";

// Bytes still unread. A position at or past the end answers 0, where a plain unsigned subtraction
// would wrap to a huge count and let the size checks in stream_in pass.
u32 atlas_left(const io::InputStream* in)
{
    const u32 size = in->size(), at = in->position();
    return at < size ? size - at : 0;
}

// qsort hands over pointers to the array elements, and each element is itself a const char*, hence
// the double pointer. The order is by character and not by number: "run_10" comes before "run_2".
int atlas_compare_names(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}


} // namespace

TextureAtlas::TextureAtlas(const char* name_text)
    : rc::Resource(name_text), _names(mem::string_mem()), _images(mem::tmp_mem()), _image_names(mem::tmp_mem()),
      _page_names(mem::tmp_mem()), _pages(mem::tmp_mem())
{}

// reset empties the page arrays but leaves their buffers allocated for the next load; here the
// buffers are given back as well.
TextureAtlas::~TextureAtlas()
{
    reset();
    _page_names.free_buffer();
    _pages.free_buffer();
}

// Returns the atlas to empty, both before a load and after a refused one. The map holds raw
// pointers, so the images are deleted by hand, and each destructor releases the texture set of its
// frame. _image_names points into _names and must not outlive the reset of that table.
void TextureAtlas::reset()
{
    _names.reset();
    for (auto& e : _images)
        delete e.value;
    _images = SortedMap<TextureImage*>(mem::tmp_mem());
    _image_names = SortedMap<const char*>(mem::tmp_mem());
    _page_names.clear();
    _pages.clear();
}

// Whatever the atlas held is gone once the stream is known to be non-null, even if the new record
// is then refused. Each count is checked against the bytes left before its loop runs, so the loops
// can read their fields without testing the stream each time.
bool TextureAtlas::stream_in(io::InputStream* in)
{
    TARNEL_ASSERT_MSG(in != nullptr, "stream");
    if (in == nullptr)
        return false;
    reset();
    const char* res = name.c_str();
    if (!rc::read_record_header(in, res, TextureAtlas3Version, AtlasChannel))
        return false;
    if (in->StreamBase::read_u32() != TextureAtlasSignature)
        return false;
    if (!_names.read(in))
        return false;

    if (atlas_left(in) < 4) {
        log::error(AtlasChannel, "record of \"%s\" ends before its pages, ignoring it\n", res);
        return false;
    }
    const u32 page_count = in->StreamBase::read_u32();
    // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits
    // and pass. Four bytes is the size of one page entry, a name index.
    if (u64(page_count) * 4 > atlas_left(in)) {
        log::error(AtlasChannel, "\"%s\" claims %u pages, more than its record holds, ignoring it\n", res, page_count);
        reset();
        return false;
    }
    for (u32 i = 0; i < page_count; ++i) {
        const u32 index = in->StreamBase::read_u32();
        const char* page_name = _names.get(index);
        if (page_name == nullptr) {
            log::error(AtlasChannel, "page %u of \"%s\" names entry %u of %u names, ignoring the atlas\n", i, res,
                       index, _names.count());
            reset();
            return false;
        }
        // A page that does not resolve (not loaded, or a damaged package's names) is kept as a
        // null reference; its images draw nothing, and the atlas says so.
        const Texture_ref ref = Texture_ref::by_name(page_name);
        if (ref.resolve() == nullptr)
            log::error(AtlasChannel, "page %u of \"%s\": texture \"%s\" is not loaded; its images draw nothing\n", i,
                       res, page_name);
        // The two arrays run in parallel, and dump uses a page's position to find its name in
        // _page_names. A failure of either push therefore abandons the whole load.
        if (_page_names.push_back(index) < 0 || _pages.push_back(ref) < 0) {
            log::error(AtlasChannel, "no memory for the pages of \"%s\"\n", res);
            reset();
            return false;
        }
    }

    if (atlas_left(in) < 4) {
        log::error(AtlasChannel, "record of \"%s\" ends before its images, ignoring it\n", res);
        reset();
        return false;
    }
    const u32 image_count = in->StreamBase::read_u32();
    // An entry is seven four-byte fields, 28 bytes, so 10 images need at least 280 bytes left.
    // This too is widened to 64 bits against wrapping.
    if (u64(image_count) * TextureAtlasImageBytes > atlas_left(in)) {
        log::error(AtlasChannel, "\"%s\" claims %u images, more than its record holds, ignoring it\n", res,
                   image_count);
        reset();
        return false;
    }
    for (u32 i = 0; i < image_count; ++i) {
        const u32 name_index = in->StreamBase::read_u32();
        const u32 page = in->StreamBase::read_u32();
        const f32 left = in->StreamBase::read_f32();
        const f32 top = in->StreamBase::read_f32();
        const f32 right = in->StreamBase::read_f32();
        const f32 bottom = in->StreamBase::read_f32();
        const u32 rotated = in->StreamBase::read_u32();
        const char* image_name = _names.get(name_index);
        if (image_name == nullptr || page >= page_count) {
            log::error(AtlasChannel, "image %u of \"%s\" has name %u of %u and page %u of %u, ignoring the atlas\n", i,
                       res, name_index, _names.count(), page, page_count);
            reset();
            return false;
        }
        TextureImage* image = new (std::nothrow) TextureImage();
        if (image == nullptr) {
            log::error(AtlasChannel, "no memory for image \"%s\" of \"%s\"\n", image_name, res);
            reset();
            continue;
        }
        // The hash alone is the key, here and in every lookup, so two names with the same hash
        // count as the same image.
        const u32 key = core::hash_string(image_name);
        const Texture3* texture = page < _pages.count() ? _pages[page].resolve() : nullptr;
        // set acquires a texture set when the handle is valid and none when the page did not
        // resolve. The image keeps the handle found now; a page texture that is loaded later does
        // not reach it.
        image->set(texture != nullptr ? texture->handle() : InvalidHandle, left, top, right, bottom, rotated != 0);
        // A later image of the same name replaces the earlier one, which the atlas owns.
        if (TextureImage** existing = _images.find_value(key)) {
            // The entry is nulled after the delete so that, if the insert below fails, the map
            // does not keep a pointer to a destroyed image. Code that walks _images has to accept
            // null values for this reason.
            delete *existing;
            *existing = nullptr;
        }
        if (_images.insert(key, image) == _images.end() || _image_names.insert(key, image_name) == _image_names.end()) {
            log::error(AtlasChannel, "no memory for image \"%s\" of \"%s\"\n", image_name, res);
            // The first insert may have succeeded and the second failed. The entry is then cleared
            // before the image is deleted, or reset would delete it a second time.
            if (TextureImage** entry = _images.find_value(key); entry != nullptr && *entry == image)
                *entry = nullptr;
            delete image;
        }
    }
    return true;
}

// The copied frames carry the texture_set handle of the atlas's own image without a new
// acquisition. A caller that keeps them must put its own set in each, as construct does through
// acquire_sets, and must not release the copied one.
u32 TextureAtlas::find_images(const char* pattern, Array<TextureFrame>* frames)
{
    TARNEL_ASSERT_MSG(frames != nullptr, "img");
    if (frames == nullptr)
        return 0;
    if (pattern == nullptr)
        pattern = "";
    Array<const char*> matches(mem::tmp_mem());
    for (const auto& e : _image_names)
        if (core::StringUtil::match_pattern_groups(pattern, e.value))
            matches.push_back(e.value);
    if (matches.count() == 0)
        return 0;
    // The map is ordered by hash, which says nothing about the text, so the matches are sorted
    // here to give animation frames and the like a stable name order.
    std::qsort(matches.data(), matches.count(), sizeof(const char*), atlas_compare_names);
    frames->clear();
    for (const char* n : matches) {
        TextureImage* const* found = _images.find_value(core::hash_string(n));
        if (found != nullptr && *found != nullptr && (*found)->frame_count() > 0)
            frames->push_back((*found)->_frames[0], 8);
        else
            log::error(AtlasChannel, "image \"%s\" not found in \"%s\"\n", n, name.c_str());
    }
    // This counts matching names, so it can exceed the number of frames when a match had no usable
    // image and was logged instead.
    return matches.count();
}

// Searches the pages in order and stops at the first match. Pages that do not resolve are passed
// over; with no match the assertion reports it and the answer is 0xFFFFFFFF, which must not be
// used as an index.
u32 TextureAtlas::page_index(Handle tex) const
{
    const u32 InvalidIndex = 0xFFFFFFFFu;
    u32 tex_i = InvalidIndex;
    for (u32 i = 0; i < _pages.count() && tex_i == InvalidIndex; ++i) {
        const Texture3* t = _pages[i].resolve();
        if (t != nullptr && t->handle() == tex)
            tex_i = i;
    }
    TARNEL_ASSERT(tex_i != InvalidIndex);
    return tex_i;
}

const TextureImage* TextureAtlas::image(const char* image_name) const
{
    TextureImage* const* found = _images.find_value(core::hash_string(image_name != nullptr ? image_name : ""));
    return found != nullptr ? *found : nullptr;
}

void TextureAtlas::dump(u32)
{
    log::print("  %s\n", name.c_str());
    log::print("    tex pages:\n");
    for (u32 i = 0; i < _pages.count(); ++i) {
        if (const Texture3* t = _pages[i].resolve())
            log::print("      [%02u] \"%s\" %ux%u\n", i, t->name.c_str(), u32(t->size().x), u32(t->size().y));
        else if (const char* page_name = _names.get(_page_names[i]))
            log::print("      [%02u] \"%s\" (not loaded)\n", i, page_name);
    }
    log::print("    images:\n");
    u32 position = 0;
    for (const auto& e : _images) {
        const TextureImage* img = e.value;
        // The position advances for skipped entries too, so the printed numbers are places in the
        // map and may have gaps.
        const u32 at = position++;
        if (img == nullptr || img->frame_count() == 0)
            continue;
        const TextureFrame& f = img->_frames[0];
        const char* const* text = _image_names.find_value(e.key);
        u32 page = 0xFFFFFFFFu;
        const Texture3* t = nullptr;
        for (u32 i = 0; i < _pages.count() && t == nullptr; ++i) {
            const Texture3* p = _pages[i].resolve();
            if (p != nullptr && p->handle() == f.texture) {
                t = p;
                page = i;
            }
        }
        if (t != nullptr)
            log::print("      [%02u] tex#%u \"%s\" %ux%u\n", at, page, text ? *text : "",
                       u32(f32(t->size().x) * (f.right - f.left)), u32(f32(t->size().y) * (f.bottom - f.top)));
        else
            log::print("      [%02u] tex#- \"%s\" (page not loaded)\n", at, text ? *text : "");
    }
}

tarnel::Handle TextureAtlas::by_name(const char* atlas_name)
{
    static const ShortName class_name(TextureAtlas::ClassName);
    HString key;
    key.refer(atlas_name != nullptr ? atlas_name : "");
    rc::Resource* r = rc::cache().find_resource(class_name, key);
    return r != nullptr ? static_cast<TextureAtlas*>(r)->HandleObject::handle() : tarnel::InvalidHandle;
}

// The pointer goes back through HandleObject before the downcast because the class has two bases:
// a direct cast from void* would apply no address adjustment between the base and the whole
// object.
TextureAtlas* TextureAtlas::resolve(tarnel::Handle ref)
{
    void* object = core::HandleTable::resolve(ref);
    return object != nullptr ? static_cast<TextureAtlas*>(static_cast<HandleObject*>(object)) : nullptr;
}

void register_atlas_class()
{
    rc::ResourceClass<TextureAtlas>::register_class();
}

void unregister_atlas_class()
{
    rc::ResourceClass<TextureAtlas>::unregister_class();
}

} // namespace tarnel::rhi
