/*
 * Translates device formats and sampler settings into the numbers GL takes, with no state and no
 * GL calls. A format is looked up once in a constant table; the row found then goes to the two
 * size functions, whose product is the tight size of a level. The sampler functions are plain
 * switches in which a value not listed still gets a usable GL name.
 */
#include "Platform/gl/gl_Format.h"

#include <GL/glcorearb.h>

// The S3TC names come from GL_EXT_texture_compression_s3tc and GL_EXT_texture_sRGB, which the
// core header does not carry.
#define TARNEL_GL_RGBA_DXT1 0x83F1
#define TARNEL_GL_RGBA_DXT3 0x83F2
#define TARNEL_GL_RGBA_DXT5 0x83F3
#define TARNEL_GL_SRGB_ALPHA_DXT1 0x8C4D
#define TARNEL_GL_SRGB_ALPHA_DXT3 0x8C4E
#define TARNEL_GL_SRGB_ALPHA_DXT5 0x8C4F

namespace tarnel::gl {
namespace {

using F = d3d::Format;

// Each row sets exactly one of texel_bytes and block_bytes, and the size functions branch on
// block_bytes, so a new row must keep to that. The B8G8R8X8 rows still count 4 bytes per texel
// because the source carries the fourth byte, though GL keeps three channels. The _REV type puts
// red in the lowest ten bits.
const TextureFormat gl_format_table[] = {
    {F::B8G8R8A8_UNorm, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {F::B8G8R8A8_UNorm_SRGB, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {F::B8G8R8X8_UNorm, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {F::B8G8R8X8_UNorm_SRGB, GL_SRGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {F::R8G8B8A8_UNorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {F::R10G10B10A2_UNorm, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 0, false, false},
    {F::R8G8_UNorm, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0, false, false},
    {F::R8_UNorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, false, false},
    {F::R16_Float, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, false, false},
    {F::R16G16_Float, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, false, false},
    {F::R16G16B16A16_Float, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, false, false},
    {F::R32_Float, GL_R32F, GL_RED, GL_FLOAT, 4, 0, false, false},
    {F::R32G32_Float, GL_RG32F, GL_RG, GL_FLOAT, 8, 0, false, false},
    {F::R32G32B32A32_Float, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, false, false},
    {F::BC1_UNorm, TARNEL_GL_RGBA_DXT1, 0, 0, 0, 8, false, false},
    {F::BC1_UNorm_SRGB, TARNEL_GL_SRGB_ALPHA_DXT1, 0, 0, 0, 8, false, false},
    {F::BC2_UNorm, TARNEL_GL_RGBA_DXT3, 0, 0, 0, 16, false, false},
    {F::BC2_UNorm_SRGB, TARNEL_GL_SRGB_ALPHA_DXT3, 0, 0, 0, 16, false, false},
    {F::BC3_UNorm, TARNEL_GL_RGBA_DXT5, 0, 0, 0, 16, false, false},
    {F::BC3_UNorm_SRGB, TARNEL_GL_SRGB_ALPHA_DXT5, 0, 0, 0, 16, false, false},
    {F::BC4_UNorm, GL_COMPRESSED_RED_RGTC1, 0, 0, 0, 8, false, false},
    {F::BC5_UNorm, GL_COMPRESSED_RG_RGTC2, 0, 0, 0, 16, false, false},
    {F::BC6H_UF16, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 0, 16, false, false},
    {F::BC7_UNorm, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 16, false, false},
    {F::BC7_UNorm_SRGB, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, 0, 16, false, false},
    {F::D16_UNorm, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, true, false},
    {F::D24_UNorm_S8_UInt, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, true, true},
    {F::D32_Float, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 0, true, false},
};

} // namespace

// Linear search, so the first row of a format wins. The result points into the constant table: it
// stays valid for the whole run and is never freed. Formats without a row, such as R16_UInt, give
// null, which callers must test before using the size functions.
const TextureFormat* texture_format(d3d::Format format)
{
    for (const TextureFormat& f : gl_format_table)
        if (f.format == format)
            return &f;
    return nullptr;
}

u32 row_bytes(const TextureFormat& f, u32 width)
{
    // Rounds up to whole blocks: a BC1 level 5 texels wide takes (5 + 3) / 4 = 2 blocks, 16 bytes.
    // Width 0 rounds to no blocks, so the second term adds one.
    if (f.block_bytes != 0)
        return (width + 3) / 4 * f.block_bytes + (width == 0 ? f.block_bytes : 0);
    return width * f.texel_bytes;
}

u32 row_count(const TextureFormat& f, u32 height)
{
    // A height of 6 gives 2 block rows, and 1 or 2, as in the last mips, still gives 1.
    if (f.block_bytes != 0)
        return height == 0 ? 1 : (height + 3) / 4;
    return height;
}

// GL joins the minification and mip choices in one name, so the magnification part of the code is
// ignored here and cases differing only in it share a result.
u32 min_filter(d3d::Filter filter)
{
    switch (filter) {
    case d3d::Filter::MinMagMipPoint:
    case d3d::Filter::MinPointMagLinearMipPoint: return GL_NEAREST_MIPMAP_NEAREST;
    case d3d::Filter::MinMagPointMipLinear:
    case d3d::Filter::MinPointMagMipLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case d3d::Filter::MinLinearMagMipPoint:
    case d3d::Filter::MinMagLinearMipPoint: return GL_LINEAR_MIPMAP_NEAREST;
    case d3d::Filter::MinLinearMagPointMipLinear:
    case d3d::Filter::MinMagMipLinear: return GL_LINEAR_MIPMAP_LINEAR;
    }
    // Reached only by a value that matches no case.
    return GL_NEAREST_MIPMAP_NEAREST;
}

// Magnification reads no mip levels, so only the Mag part of the code counts.
u32 mag_filter(d3d::Filter filter)
{
    switch (filter) {
    case d3d::Filter::MinPointMagLinearMipPoint:
    case d3d::Filter::MinPointMagMipLinear:
    case d3d::Filter::MinMagLinearMipPoint:
    case d3d::Filter::MinMagMipLinear: return GL_LINEAR;
    default: return GL_NEAREST;
    }
}

u32 wrap_mode(d3d::AddressMode mode)
{
    switch (mode) {
    case d3d::AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case d3d::AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case d3d::AddressMode::Border: return GL_CLAMP_TO_BORDER;
    // Plain wrapping and any unlisted mode both end here.
    default: return GL_REPEAT;
    }
}

u32 compare_func(d3d::Comparison func)
{
    switch (func) {
    case d3d::Comparison::Never: return GL_NEVER;
    case d3d::Comparison::Less: return GL_LESS;
    case d3d::Comparison::Equal: return GL_EQUAL;
    case d3d::Comparison::LessEqual: return GL_LEQUAL;
    case d3d::Comparison::Greater: return GL_GREATER;
    case d3d::Comparison::NotEqual: return GL_NOTEQUAL;
    case d3d::Comparison::GreaterEqual: return GL_GEQUAL;
    // Always has no case of its own and shares this one with unknown values, which therefore pass
    // every test.
    default: return GL_ALWAYS;
    }
}

} // namespace tarnel::gl

#undef TARNEL_GL_RGBA_DXT1
#undef TARNEL_GL_RGBA_DXT3
#undef TARNEL_GL_RGBA_DXT5
#undef TARNEL_GL_SRGB_ALPHA_DXT1
#undef TARNEL_GL_SRGB_ALPHA_DXT3
#undef TARNEL_GL_SRGB_ALPHA_DXT5
