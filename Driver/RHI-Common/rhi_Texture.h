// Textures (kind Texture 31): the engine's texture descriptor and formats, the device texture
// made from a descriptor with the views the renderer needs, and level-by-level filling.
//
// Contract: create_texture answers InvalidHandle when the format has no device format
// (reported), the device refuses the texture (no message) or the pool is full; a colour
// texture gets a shader view, a depth format (81-83) a depth view instead. The level count
// kept is the real one (a generated chain counts its levels). map_texture hands out a staging
// block of exactly mip_byte_size bytes of one level of one face (faces 1-6 in the device's cube
// order, 1 for a plain texture) and unmap_texture uploads it; a level or face outside the
// texture is reported and maps nothing. write_texture_level is the checked form used by
// loaders: a record larger than its level is refused with a log line, never copied past the
// block. Render-target views are made once per (level, face) and kept until destroy. Staging
// blocks are charged to "VidMem". Main thread only; the pool locks.
#pragma once
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::d3d {
class DeviceContext;
class Texture2D;
class ShaderResourceView;
class RenderTargetView;
class DepthStencilView;
} // namespace tarnel::d3d

namespace tarnel::rhi {

enum TextureFormat : u32 {
    fmtA8R8G8B8 = 1,
    fmtX8R8G8B8 = 2,
    fmtDXT1 = 11,
    fmtDXT3 = 13,
    fmtDXT5 = 15,
    fmtBC6H = 16,
    fmtBC7 = 17,
    fmtBC4 = 18,
    fmtBC5 = 19,
    fmtA8 = 20,
    fmtR16F = 31,
    fmtG16R16F = 32,
    fmtA16B16G16R16F = 33,
    fmtR32F = 34,
    fmtG32R32F = 35,
    fmtA32B32G32R32F = 36,
    fmtD16 = 81,
    fmtD24S8 = 82,
    fmtD32F = 83,
    fmtNone = 84,
};

enum TextureType : u32 { texture1D = 1, texture2D = 2, textureCube = 3 };

inline constexpr u32 MaxTextureInitData = 128;
inline constexpr u32 TextureRenderTargetCacheSize = 4;

struct TextureDesc {
    TextureDesc() : srgb(0), render_target(0), flag2(0), generate_mips(0) {}

    u32 type = texture2D;
    u32 format = fmtNone;
    u32 width = 0;
    u32 height = 0;
    u32 mip_count = 0; // index of the last level
    // Per subresource, entry face * (mip_count + 1) + level; a null entry ends that face's levels.
    const void* init_data[MaxTextureInitData] = {};
    u8 srgb : 1;
    u8 render_target : 1;
    u8 flag2 : 1; // carried from texture records; not read by creation
    u8 generate_mips : 1;
    const char* name = "<unnamed>";
};

struct TextureDX11 {
    struct TargetView {
        d3d::RenderTargetView* view;
        u32 level;
        u32 face;
    };

    u32 format = 0;
    bool srgb = false;
    u32 width = 0;
    u32 height = 0;
    u32 mip_levels = 0;
    u32 array_size = 0;
    d3d::Texture2D* texture = nullptr;
    d3d::ShaderResourceView* shader_view = nullptr;
    d3d::DepthStencilView* depth_view = nullptr;
    u8* staging = nullptr;
    u32 staging_size = 0;
    u32 mapped_level = 0;
    u32 mapped_face = 0;
    u32 bound_slot = 0xFFFFFFFFu;
    bool is_mapped = false;
    // The first views inline; more spill into a "VidMem" block.
    TargetView targets[TextureRenderTargetCacheSize] = {};
    u32 target_count = 0;
    TargetView* more_targets = nullptr;
    u32 more_capacity = 0;
};

Handle create_texture(const TextureDesc& desc);
void destroy_texture(Handle h);
// The staging block of one level of one face, or null; size (when given) receives its bytes.
void* map_texture(Handle h, u32 level, u32 face, u32* size = nullptr);
void unmap_texture(Handle h);
// Maps, copies size bytes and unmaps; false (logged on "rhi.Texture") when size passes the level.
bool write_texture_level(Handle h, u32 level, u32 face, const void* data, u32 size);
// Width and height of level 0; (0, 0) for a handle that does not resolve.
Vector2i texture_size(Handle h);

TextureDX11* texture(Handle h);
void set_texture_capacity(u32 count);
// Sizes the Texture pool from the device's configuration (nothing while there is none).
void init_texture_pool();
// Registers "rhi.Texture.Type", "rhi.Texture.Format", "Texture.Filter", "Texture.MipFilter"
// and "Texture.AddrMode", each only when not registered yet.
void register_enums();

// Size of a level: each side shifted right by the level, at least 1.
Vector2i mip_extent(u32 width, u32 height, u32 level);
// Bytes of one level of one face in an engine format: rows of texels, or rows of 4x4 blocks
// (at least one each way); 0 for a format without a device format or a level of 4 GiB or more.
u32 mip_byte_size(u32 format, u32 width, u32 height, u32 level);
// Device subresource of a level of a face (faces 1-6; anything else counts as face 1).
u32 texture_subresource(u32 level, u32 face, u32 mip_levels);

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

// Device format code of an engine format (the second form when srgb is set, BC7 the other way
// round); 0, reported, for an engine format without one.
u32 dxgi_format(u32 format, bool srgb);
// Bytes of one row of texels, or of 4x4 blocks, of a level; 0 for an unknown format.
u32 mip_row_pitch(u32 format, u32 width, u32 height, u32 level);
void bind_texture(Handle h, u32 slot, d3d::DeviceContext* context);
// Unbinds the texture from its fragment slot on the context first, then answers the cached or
// new view of (level, face); null when none can be made.
d3d::RenderTargetView* texture_render_target(Handle h, u32 level, u32 face, d3d::DeviceContext* context);
d3d::DepthStencilView* texture_depth_view(Handle h);

} // namespace tarnel::rhi::dx11
