// How the GL device holds each device format: the GL internal format of a texture, the
// format and type its texels are uploaded and read in, and the size of a texel or block; and
// the GL names of the sampler settings. Numbers only: no GL header is needed to use it.
//
// Contract: texture_format answers null for a format GL cannot hold as a texture here.
// Block-compressed formats (BC1-BC7 through S3TC, RGTC and BPTC) have block_bytes set and are
// laid out in rows of 4x4 blocks; every other format in rows of texels. Pure functions, any
// thread.
#pragma once
#include "Core/base/Types.h"
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::gl {

struct TextureFormat {
    d3d::Format format;
    u32 internal_format; // GL sized internal format
    u32 pixel_format;    // GL format of uploads and reads (uncompressed only)
    u32 pixel_type;      // GL type of uploads and reads (uncompressed only)
    u32 texel_bytes;     // uncompressed: bytes per texel
    u32 block_bytes;     // compressed: bytes per 4x4 block; 0 otherwise
    bool depth;
    bool stencil;
};

const TextureFormat* texture_format(d3d::Format format);
// Bytes of one row of texels (or of 4x4 blocks) of a level `width` texels wide.
u32 row_bytes(const TextureFormat& f, u32 width);
// Rows of a level `height` texels high: texel rows, or block rows (at least one).
u32 row_count(const TextureFormat& f, u32 height);

// GL minification and magnification filters of a device filter code (point for unknown codes).
u32 min_filter(d3d::Filter filter);
u32 mag_filter(d3d::Filter filter);
// GL wrap mode of a device address mode.
u32 wrap_mode(d3d::AddressMode mode);
// GL comparison of a device comparison function (GL_ALWAYS for unknown ones).
u32 compare_func(d3d::Comparison func);

} // namespace tarnel::gl
