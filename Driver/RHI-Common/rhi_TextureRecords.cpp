/*
 * Turns images into texture and atlas payloads. For an atlas, pack_atlas gives each image a page
 * and a position, compose_atlas_page draws one page from those placements, and atlas_record_images
 * turns the same placements into fractional rectangles for write_texture_atlas3_payload. The image
 * and placement arrays run in parallel throughout, so their order must not change between the
 * calls. For a texture, write_texture3_from_images makes the smaller levels and passes them to
 * write_texture3_payload. Both payload writers check their input before the first write, so a
 * refusal there leaves the stream untouched.
 */
#include "Driver/RHI-Common/rhi_TextureRecords.h"

#include "Core/log/Log.h"
#include "Core/base/NameTable.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Engine/Utility/Image/Image32.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#undef STB_RECT_PACK_IMPLEMENTATION
#undef STBRP_STATIC
#pragma GCC diagnostic pop

namespace tarnel::rhi {

namespace {

constexpr const char* TexRecChannel = "rhi.TextureRecords";
// Texels left free right of and below every packed image.
constexpr u32 TexRecGap = 1;

// Counts the halvings of the longer side down to 1: 256x64 has 9 levels, and 5x3 has 3 (5, 2, 1).
// A 0x0 image has none.
u32 texrec_full_chain(u32 width, u32 height)
{
    u32 levels = 0;
    for (u32 extent = width > height ? width : height; extent > 0; extent >>= 1)
        ++levels;
    return levels;
}

} // namespace

bool write_texture3_payload(const Texture3Source& src, io::OutputStream* out)
{
    const u32 faces = src.type == textureCube ? 6 : 1;
    // Width and height are stored in 16 bits, hence the 0xFFFF limit. The level count is held to
    // the full chain before it is multiplied by the faces. The auxiliary data is a square of
    // 12-byte elements whose size must fit 32 bits: a side of 18918 takes 4,294,688,688 bytes and
    // passes, 18919 is too large.
    if (out == nullptr || src.width == 0 || src.height == 0 || src.width > 0xFFFF || src.height > 0xFFFF ||
        src.level_count == 0 || src.level_count > texrec_full_chain(src.width, src.height) ||
        src.level_count * faces > MaxTextureInitData || src.levels == nullptr || src.sizes == nullptr ||
        (src.aux_count != 0 && src.aux == nullptr) || u64(src.aux_count) * src.aux_count * 12 > 0xFFFFFFFFu) {
        log::error(TexRecChannel, "texture %ux%u with %u levels and an auxiliary size of %u cannot be written\n",
                   src.width, src.height, src.level_count, src.aux_count);
        return false;
    }
    // Entries run face by face, each with its levels from largest to smallest: with 3 levels,
    // entry 4 is level 1 of the second face. A block source has one entry, checked against the
    // size of level 0.
    const u32 entries = src.block ? 1 : faces * src.level_count;
    for (u32 i = 0; i < entries; ++i) {
        const u32 level = src.block ? 0 : i % src.level_count;
        const u64 need = texture3_level_bytes(src.format, src.width, src.height, level);
        if (need == 0 || src.levels[i] == nullptr || src.sizes[i] != need) {
            log::error(TexRecChannel, "level %u of entry %u holds %u bytes, not %llu\n", level, i, src.sizes[i],
                       (unsigned long long)need);
            return false;
        }
    }
    u8 flags = 0;
    flags |= src.flag2 ? texture3Flag2 : 0;
    flags |= src.srgb ? texture3Srgb : 0;
    flags |= src.block ? texture3Block : 0;
    out->write_u16(u16(src.type));
    out->write_u8(flags);
    // Fills the header so far to four bytes, which keeps the 32-bit format after it on a four-byte
    // boundary.
    out->write_u8(0);
    out->write_u32(src.format);
    out->write_u16(u16(src.width));
    out->write_u16(u16(src.height));
    out->write_u32(src.level_count);
    static const u8 zeros[4] = {};
    for (u32 i = 0; i < entries; ++i) {
        out->write_u32(src.sizes[i]);
        out->write(src.levels[i], src.sizes[i]);
        // Pads to a multiple of four: 6 bytes get 2 zeros. The size written before the data stays
        // 6, so a reader has to work out the padding for itself. A block entry gets none.
        if (!src.block && (src.sizes[i] & 3) != 0)
            out->write(zeros, 4 - (src.sizes[i] & 3));
    }
    out->write_u32(src.aux_count);
    if (src.aux_count != 0)
        out->write(src.aux, src.aux_count * src.aux_count * 12);
    return true;
}

bool write_texture3_from_images(const img::Image32* const* faces, u32 face_count, u32 level_count, bool srgb,
                                io::OutputStream* out)
{
    if (faces == nullptr || (face_count != 1 && face_count != 6) || faces[0] == nullptr ||
        faces[0]->pixels == nullptr) {
        log::error(TexRecChannel, "a texture needs one image or six cube faces\n");
        return false;
    }
    const u32 w = faces[0]->width, h = faces[0]->height;
    for (u32 f = 1; f < face_count; ++f) {
        if (faces[f] == nullptr || faces[f]->pixels == nullptr || faces[f]->width != w || faces[f]->height != h) {
            log::error(TexRecChannel, "cube face %u is not a %ux%u image\n", f + 1, w, h);
            return false;
        }
    }
    const u32 full = texrec_full_chain(w, h);
    // 0 asks for the full chain and a larger request is cut to it: 20 levels of a 256x256 image
    // become 9.
    const u32 levels = level_count == 0 || level_count > full ? full : level_count;
    const u32 entries = face_count * levels;
    // made owns the scaled images, while data borrows their pixels and those of the faces. The
    // scaled images must therefore live until the payload is written, and they are deleted at the
    // end on success and failure alike.
    Array<img::Image32*> made(mem::tmp_mem());
    Array<const void*> data(mem::tmp_mem());
    Array<u32> sizes(mem::tmp_mem());
    bool ok = true;
    for (u32 f = 0; f < face_count && ok; ++f) {
        for (u32 l = 0; l < levels && ok; ++l) {
            const Vector2i e = mip_extent(w, h, l);
            const img::Image32* level = faces[f];
            if (l != 0) {
                img::Image32* scaled = new img::Image32();
                // Recorded before the resize, so that a level whose resize fails is still deleted
                // below.
                made.push_back(scaled);
                // Each level is scaled from the full-size face and not from the level before it,
                // so rounding does not build up along the chain.
                ok = faces[f]->resize(u32(e.x), u32(e.y), scaled, 2);
                level = scaled;
            }
            data.push_back(level->pixels);
            sizes.push_back(u32(e.x) * u32(e.y) * 4);
        }
    }
    if (!ok)
        log::error(TexRecChannel, "cannot make the levels of a %ux%u image\n", w, h);
    Texture3Source src;
    src.type = face_count == 6 ? textureCube : texture2D;
    src.format = fmtA8R8G8B8;
    src.width = w;
    src.height = h;
    src.level_count = levels;
    src.srgb = srgb;
    src.levels = data.data();
    src.sizes = sizes.data();
    // A short data array means a push found no memory; writing then would read past its end.
    ok = ok && data.count() == entries && write_texture3_payload(src, out);
    for (img::Image32* m : made)
        delete m;
    return ok;
}

// Fills one page at a time and carries what did not fit over to the next. An image larger than a
// page refuses the whole set. With no images it succeeds with 0 pages. After a failure the outputs
// may be partly filled and must not be used.
bool pack_atlas(const AtlasImageSource* images, u32 count, u32 page_width, u32 page_height,
                Array<AtlasPlacement>* placements, u32* page_count)
{
    if (placements == nullptr || page_count == nullptr || page_width == 0 || page_height == 0 || page_width > 0xFFFF ||
        page_height > 0xFFFF)
        return false;
    placements->clear();
    *page_count = 0;
    Array<stbrp_rect> rects(mem::tmp_mem());
    for (u32 i = 0; i < count; ++i) {
        const img::Image32* im = images[i].image;
        if (im == nullptr || im->pixels == nullptr || im->width > page_width || im->height > page_height) {
            log::error(TexRecChannel, "image \"%s\" does not fit a %ux%u page\n", images[i].name ? images[i].name : "",
                       page_width, page_height);
            return false;
        }
        stbrp_rect r = {};
        // The packer may reorder the rectangles, so the id is what leads each one back to its
        // image and placement.
        r.id = int(i);
        // The gap is part of the packed size. A 256-texel image asks for 257, which still fits a
        // 256-texel page because the target below is widened by the same gap.
        r.w = int(im->width + TexRecGap);
        r.h = int(im->height + TexRecGap);
        rects.push_back(r);
        placements->push_back(AtlasPlacement{0xFFFFFFFFu, 0, 0});
    }
    // One node per unit of target width, which is what stb_rect_pack needs to place at full
    // precision; with fewer nodes it may round widths up.
    Array<stbrp_node> nodes(mem::tmp_mem());
    if (!nodes.resize(page_width + TexRecGap))
        return false;
    u32 left = count;
    for (u32 page = 0; left > 0; ++page) {
        // A page gives the gap of its last row and column back.
        stbrp_context ctx;
        stbrp_init_target(&ctx, int(page_width + TexRecGap), int(page_height + TexRecGap), nodes.data(),
                          int(nodes.count()));
        stbrp_pack_rects(&ctx, rects.data(), int(rects.count()));
        u32 packed = 0;
        Array<stbrp_rect> rest(mem::tmp_mem());
        for (const stbrp_rect& r : rects) {
            if (r.was_packed) {
                (*placements)[u32(r.id)] = AtlasPlacement{page, u32(r.x), u32(r.y)};
                ++packed;
            } else {
                stbrp_rect again = r;
                again.was_packed = 0;
                rest.push_back(again);
            }
        }
        // Without this stop, a page that takes nothing would leave the same rectangles for the
        // next one and the loop would not end.
        if (packed == 0)
            return false;
        left -= packed;
        rects = rest;
        *page_count = page + 1;
    }
    return true;
}

// Draws one page per call and skips images placed on other pages, so it is called once for each
// page that pack_atlas counted.
bool compose_atlas_page(const AtlasImageSource* images, u32 count, const AtlasPlacement* placements, u32 page,
                        u32 page_width, u32 page_height, img::Image32* out)
{
    if (out == nullptr || !out->allocate(page_width, page_height, nullptr))
        return false;
    // Texels that no image covers, the gaps among them, stay zero.
    std::memset(out->pixels, 0, size_t(page_width) * page_height * 4);
    for (u32 i = 0; i < count; ++i) {
        const AtlasPlacement& p = placements[i];
        const img::Image32* im = images[i].image;
        if (p.page != page || im == nullptr || im->pixels == nullptr)
            continue;
        if (p.x + im->width > page_width || p.y + im->height > page_height)
            return false;
        // Rows are copied one by one because the page and the image have different row lengths. At
        // position (10, 20) on a 256-wide page the first row starts at byte (20 * 256 + 10) * 4 =
        // 20520.
        for (u32 y = 0; y < im->height; ++y)
            std::memcpy(out->pixels + (size_t(p.y + y) * page_width + p.x) * 4, im->pixels + size_t(y) * im->width * 4,
                        size_t(im->width) * 4);
    }
    return true;
}

// Expects what pack_atlas accepted: page sizes above zero and an image behind every entry, since
// neither is tested here.
void atlas_record_images(const AtlasImageSource* images, u32 count, const AtlasPlacement* placements, u32 page_width,
                         u32 page_height, Array<AtlasRecordImage>* out)
{
    out->clear();
    const f32 sx = 1.0f / f32(page_width), sy = 1.0f / f32(page_height);
    for (u32 i = 0; i < count; ++i) {
        const AtlasPlacement& p = placements[i];
        AtlasRecordImage r;
        r.name = images[i].name;
        r.page = p.page;
        r.left = f32(p.x) * sx;
        r.top = f32(p.y) * sy;
        // Uses the image's own width without the gap: an image 32 wide at x 64 on a 256-wide page
        // runs from 0.25 to 0.375.
        r.right = f32(p.x + images[i].image->width) * sx;
        r.bottom = f32(p.y + images[i].image->height) * sy;
        // stb_rect_pack does not turn rectangles, so the images are stored upright.
        r.rotated = false;
        out->push_back(r);
    }
}

// The field order here is the one TextureAtlas::stream_in reads and must change together with it.
// The record header that stream_in reads before the signature is not written here.
bool write_texture_atlas3_payload(const char* const* page_names, u32 page_count, const AtlasRecordImage* images,
                                  u32 image_count, io::OutputStream* out)
{
    if (out == nullptr || (page_count != 0 && page_names == nullptr) || (image_count != 0 && images == nullptr))
        return false;
    // All names are collected before anything is written, because the table precedes the indices
    // that refer to it.
    NameTable names(mem::tmp_mem());
    Array<u32> page_index(mem::tmp_mem());
    Array<u32> image_index(mem::tmp_mem());
    for (u32 i = 0; i < page_count; ++i) {
        const u32 n = names.add(page_names[i]);
        if (n == NameTable::Full) {
            log::error(TexRecChannel, "too many names in an atlas\n");
            return false;
        }
        page_index.push_back(n);
    }
    for (u32 i = 0; i < image_count; ++i) {
        const u32 n = names.add(images[i].name);
        // The page is held to the same limit as on loading, where one image with a page out of
        // range makes the whole atlas be ignored.
        if (n == NameTable::Full || images[i].page >= page_count) {
            log::error(TexRecChannel, "image \"%s\" has page %u of %u\n", images[i].name ? images[i].name : "",
                       images[i].page, page_count);
            return false;
        }
        image_index.push_back(n);
    }
    out->write_u32(TextureAtlasSignature);
    names.write(out);
    out->write_u32(page_count);
    for (u32 i = 0; i < page_count; ++i)
        out->write_u32(page_index[i]);
    out->write_u32(image_count);
    for (u32 i = 0; i < image_count; ++i) {
        // Seven four-byte fields per image, matching TextureAtlasImageBytes; a field added here
        // makes the size check in stream_in wrong unless that constant follows.
        out->write_u32(image_index[i]);
        out->write_u32(images[i].page);
        out->write_f32(images[i].left);
        out->write_f32(images[i].top);
        out->write_f32(images[i].right);
        out->write_f32(images[i].bottom);
        out->write_u32(images[i].rotated ? 1 : 0);
    }
    return true;
}

} // namespace tarnel::rhi
