/*
 * Builds the frame lists of drawable images and ties each frame to a texture set of its own.
 * construct and set follow the same path: release the old sets, push new frames, then call
 * acquire_sets once over the whole list. That order matters, because acquire_sets overwrites the
 * set handles without releasing them. The frame list itself knows nothing of sets, so the image
 * releases them before clearing it. A separate table, shared by the whole process, maps name
 * hashes to published textures.
 */
#include "Driver/RHI-Common/rhi_TextureImage.h"

#include "Core/base/ArrayCheck.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include <cstring>

namespace tarnel::rhi {

namespace {

constexpr const char* TexImageChannel = "rhi::TextureImage";

// A local static is constructed on the first call, so the table can be used during the start-up of
// other static objects.
Array<NamedTexture>& named_texture_table()
{
    static Array<NamedTexture> table(mem::tmp_mem());
    return table;
}

} // namespace

// ---- Frame list

TextureFrame& TextureFrameList::operator[](u32 i)
{
    if (!(i < _count)) [[unlikely]] {
        core::report_bounds("i < _used", __FILE__, __LINE__);
        return core::bounds_sink<TextureFrame>(&_first);
    }
    return item(i);
}

// _rest holds one element fewer than _count: the third frame goes to _rest[1], the answer is 2 and
// _count becomes 3. The first frame needs no memory and cannot fail. On failure _count is
// untouched, so it still agrees with the block.
i32 TextureFrameList::push_back(const TextureFrame& frame, u32 step)
{
    if (_count == 0) {
        _first = frame;
        _count = 1;
        return 0;
    }
    if (_rest.push_back(frame, step) < 0)
        return -1;
    return i32(_count++);
}

void TextureFrameList::clear()
{
    _rest.clear();
    // first() reads without a check, so the in-place frame is put back to its defaults or an empty
    // list would still show the old texture.
    _first = TextureFrame();
    _count = 0;
}

// ---- Texture images

TextureImage::TextureImage() : _frames(mem::tmp_mem()) {}

TextureImage::~TextureImage()
{
    release_frames();
}

// The list is emptied after the sets are released, so a second call finds nothing and no set is
// released twice.
void TextureImage::release_frames()
{
    for (u32 i = 0; i < _frames.count(); ++i)
        if (const Handle set = _frames.item(i).texture_set; set != InvalidHandle)
            release_texture_set(set);
    _frames.clear();
}

// Run this on freshly pushed frames, after release_frames: a set already held by a frame would be
// overwritten and lost.
void TextureImage::acquire_sets()
{
    TextureSetDesc desc;
    desc.count = 1;
    desc.name[0] = "albedo";
    for (u32 i = 0; i < _frames.count(); ++i) {
        TextureFrame& f = _frames.item(i);
        desc.texture[0] = f.texture;
        // A frame without a texture draws nothing and holds no set.
        f.texture_set = f.texture != InvalidHandle ? acquire_texture_set(desc) : InvalidHandle;
    }
}

// The rectangle is in fractions of the texture: 0 to 0.5 across and 0 to 0.25 down a 256x256
// texture gives (128, 64), or (64, 128) for a turned frame.
Vector2 TextureImage::pixel_size(const TextureFrame& frame)
{
    const Vector2i size = texture_size(frame.texture);
    const Vector2 p((frame.right - frame.left) * f32(size.x), (frame.bottom - frame.top) * f32(size.y));
    return (frame.rotated & 1) != 0 ? Vector2(p.y, p.x) : p;
}

void TextureImage::set(Handle texture, f32 left, f32 top, f32 right, f32 bottom, bool rotated)
{
    release_frames();
    TextureFrame f;
    f.texture = texture;
    f.left = left;
    f.top = top;
    f.right = right;
    f.bottom = bottom;
    f.rotated = rotated ? 1 : 0;
    if (_frames.push_back(f, 8) < 0) {
        log::error(TexImageChannel, "no memory for a frame\n");
        return;
    }
    acquire_sets();
}

u32 TextureImage::construct(const char* name)
{
    if (name == nullptr)
        name = "";
    // "ui.icon_*" splits into atlas "ui" and pattern "icon_*"; "a.b.c" splits into "a.b" and "c",
    // so an atlas name may contain dots but an image name here cannot. The old frames are released
    // inside the branches below, which lets a refused name leave them alone.
    const char* dot = std::strrchr(name, '.');
    Array<char> atlas_part(mem::string_mem());
    Array<char> image_part(mem::string_mem());
    if (dot != nullptr) {
        atlas_part.assign_n(name, u32(dot - name));
        image_part = dot + 1;
    } else {
        atlas_part = name;
    }

    if (atlas_part.length() != 0 && image_part.length() == 0) {
        release_frames();
        const Texture3* t = Texture_ref::by_name(name).resolve();
        if (t == nullptr)
            return 0;
        // left and top keep their default of 0, so with right and bottom at 1 the frame covers the
        // whole texture.
        TextureFrame f;
        f.texture = t->handle();
        f.right = 1.0f;
        f.bottom = 1.0f;
        if (_frames.push_back(f, 8) < 0)
            return 0;
        acquire_sets();
        return 1;
    }
    if (atlas_part.length() != 0) {
        release_frames();
        TextureAtlas* atlas = TextureAtlas::resolve(TextureAtlas::by_name(atlas_part.c_str()));
        if (atlas == nullptr) {
            log::error(TexImageChannel, "tex-atlas \"%s\" not found\n", atlas_part.c_str());
            return 0;
        }
        Array<TextureFrame> found_frames(mem::tmp_mem());
        const u32 found = atlas->find_images(image_part.c_str(), &found_frames);
        if (found == 0)
            log::warning(TexImageChannel, "atlas \"%s\" has no image(s) named \"%s\"\n", atlas_part.c_str(),
                         image_part.c_str());
        // Into the list in order, the first in place; a frame refused for memory ends it there.
        for (const TextureFrame& f : found_frames)
            if (_frames.push_back(f, found_frames.count()) < 0) {
                log::error(TexImageChannel, "no memory for the frames of \"%s\"\n", name);
                break;
            }
        // Replaces the set handles copied from the atlas's images with sets this image owns.
        // Without it, release_frames would give up sets that belong to the atlas.
        acquire_sets();
        // The frames made: fewer than found when memory ran out.
        return _frames.count();
    }
    log::warning(TexImageChannel,
                 "invalid image name (\"%s\"), ignoring construction (name must be in \"atlas.image\" format)\n", name);
    return 0;
}

const TextureFrame& TextureImage::frame(u32 index) const
{
    if (index < _frames.count())
        return _frames.item(index);
    static const TextureFrame dummy;
    log::warning(TexImageChannel, "invalid frame requested (%u/%u),returning dummy\n", index, _frames.count());
    return dummy;
}

// ---- Named textures

void set_named_texture(const char* name, Handle texture)
{
    const ShortName key(name != nullptr ? name : "");
    Array<NamedTexture>& table = named_texture_table();
    for (NamedTexture& e : table) {
        if (e.name.id() == key.id()) {
            e.texture = texture;
            return;
        }
    }
    NamedTexture entry;
    entry.name = key;
    entry.texture = texture;
    if (table.push_back(entry, 8) < 0)
        log::error(TexImageChannel, "no memory to publish texture \"%s\"\n", key.c_str());
}

// The pointer leads straight into the table. Publishing a new name may move the entries, so fetch
// it again after set_named_texture.
const NamedTexture* named_textures(u32* count)
{
    Array<NamedTexture>& table = named_texture_table();
    if (count != nullptr)
        *count = table.count();
    return table.data();
}

} // namespace tarnel::rhi
