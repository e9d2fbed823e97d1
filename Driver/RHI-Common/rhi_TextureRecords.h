// Writers of Texture3 and TextureAtlas3 record payloads (what follows the record header), for
// the package builder and for tests; the readers are rhi_Texture3.h and rhi_TextureAtlas.h.
//
// Contract: each writer checks its input against the format it writes (level sizes against the
// descriptor, name and page counts) and answers false with a log line on "rhi.TextureRecords"
// without writing anything when it does not fit. Texture3 payloads are written level by level
// (face-major, each level padded to 4 bytes) or, with block set, as one level-0 block. Images are
// packed into pages with stb_rect_pack, one texel apart; a page image holds the packed images
// at their places and transparent black elsewhere. Little-endian output. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Driver/RHI-Common/rhi_Texture.h"

namespace tarnel::io {
class OutputStream;
}
namespace tarnel::img {
class Image32;
}

namespace tarnel::rhi {

struct Texture3Source {
    u32 type = texture2D;
    u32 format = fmtA8R8G8B8;
    u32 width = 0;
    u32 height = 0;
    u32 level_count = 1;
    bool srgb = false;
    bool flag2 = false;
    bool block = false; // level 0 of face 1 as one block, no per-level entries
    // Per face (6 for a cube, else 1) and level, face-major: pixel data and byte size.
    const void* const* levels = nullptr;
    const u32* sizes = nullptr;
    u32 aux_count = 0;
    const void* aux = nullptr; // aux_count * aux_count * 12 bytes
};

bool write_texture3_payload(const Texture3Source& src, io::OutputStream* out);
// An A8R8G8B8 payload from one image (or six cube faces of one size) with level_count levels
// made by Image32::resize (0: the full chain).
bool write_texture3_from_images(const img::Image32* const* faces, u32 face_count, u32 level_count, bool srgb,
                                io::OutputStream* out);

struct AtlasImageSource {
    const char* name;
    const img::Image32* image;
};

struct AtlasPlacement {
    u32 page;
    u32 x, y; // top-left texel in the page
};

// Packs the images into as few pages of page_width x page_height as it can, in order; false
// when an image is larger than a page.
bool pack_atlas(const AtlasImageSource* images, u32 count, u32 page_width, u32 page_height,
                Array<AtlasPlacement>* placements, u32* page_count);
// The pixels of one page.
bool compose_atlas_page(const AtlasImageSource* images, u32 count, const AtlasPlacement* placements, u32 page,
                        u32 page_width, u32 page_height, img::Image32* out);

struct AtlasRecordImage {
    const char* name;
    u32 page;
    f32 left, top, right, bottom;
    bool rotated;
};

bool write_texture_atlas3_payload(const char* const* page_names, u32 page_count, const AtlasRecordImage* images,
                                  u32 image_count, io::OutputStream* out);
// The record images of a packing: the rectangles in page coordinates.
void atlas_record_images(const AtlasImageSource* images, u32 count, const AtlasPlacement* placements, u32 page_width,
                         u32 page_height, Array<AtlasRecordImage>* out);

} // namespace tarnel::rhi
