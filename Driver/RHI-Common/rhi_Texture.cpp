/*
 * Creates, fills and destroys textures held in a handle pool, together with the device views
 * needed to sample them or render into them. One format table drives the device format, row pitch
 * and byte size of each level, so creation, mapping and upload agree on the layout. Contents
 * change either through map_texture and unmap_texture, which go through a staging block kept per
 * texture, or through write_texture_level, which skips that block when it can. Render target views
 * are made on first request, cached in the texture and released with it. Faces are counted from 1,
 * levels from 0.
 */
#include "Driver/RHI-Common/rhi_Texture.h"

#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "Platform/d3d11/d3d_Device.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

ResourcePool<TextureDX11, kindTexture>& rhi_tex_pool()
{
    return lasting<ResourcePool<TextureDX11, kindTexture>>();
}

// Layout of an engine format: bytes per texel, or per 4x4 block when compressed.
struct RhiTexLayout {
    u32 format;
    d3d::Format linear;
    d3d::Format srgb;
    u32 texel_bytes;
    // Non-zero marks a block-compressed format. Each table row has exactly one of the two sizes
    // set, and the size functions choose their formula by this field.
    u32 block_bytes;
};

using DF = d3d::Format;
// Searched by the format field, so row order is free. Rows that repeat one device format in both
// columns ignore the srgb flag.
const RhiTexLayout rhi_tex_layouts[] = {
    {fmtA8R8G8B8, DF::B8G8R8A8_UNorm, DF::B8G8R8A8_UNorm_SRGB, 4, 0},
    {fmtX8R8G8B8, DF::B8G8R8X8_UNorm, DF::B8G8R8X8_UNorm_SRGB, 4, 0},
    {fmtDXT1, DF::BC1_UNorm, DF::BC1_UNorm_SRGB, 0, 8},
    {fmtDXT3, DF::BC2_UNorm, DF::BC2_UNorm_SRGB, 0, 16},
    {fmtDXT5, DF::BC3_UNorm, DF::BC3_UNorm_SRGB, 0, 16},
    {fmtBC6H, DF::BC6H_UF16, DF::BC6H_UF16, 0, 16},
    // BC7 is the one format whose flag selects the other way round.
    {fmtBC7, DF::BC7_UNorm_SRGB, DF::BC7_UNorm, 0, 16},
    {fmtBC4, DF::BC4_UNorm, DF::BC4_UNorm, 0, 8},
    {fmtBC5, DF::BC5_UNorm, DF::BC5_UNorm, 0, 16},
    {fmtA8, DF::R8_UNorm, DF::R8_UNorm, 1, 0},
    {fmtR16F, DF::R16_Float, DF::R16_Float, 2, 0},
    {fmtG16R16F, DF::R16G16_Float, DF::R16G16_Float, 4, 0},
    {fmtA16B16G16R16F, DF::R16G16B16A16_Float, DF::R16G16B16A16_Float, 8, 0},
    {fmtR32F, DF::R32_Float, DF::R32_Float, 4, 0},
    {fmtG32R32F, DF::R32G32_Float, DF::R32G32_Float, 8, 0},
    {fmtA32B32G32R32F, DF::R32G32B32A32_Float, DF::R32G32B32A32_Float, 16, 0},
    {fmtD16, DF::D16_UNorm, DF::D16_UNorm, 2, 0},
    {fmtD24S8, DF::D24_UNorm_S8_UInt, DF::D24_UNorm_S8_UInt, 4, 0},
    {fmtD32F, DF::D32_Float, DF::D32_Float, 4, 0},
};

const RhiTexLayout* rhi_tex_layout(u32 format)
{
    for (const RhiTexLayout& l : rhi_tex_layouts)
        if (l.format == format)
            return &l;
    return nullptr;
}

// Decides whether create_texture makes a depth view or a shader view; a new depth format must be
// added here as well as to the table.
bool rhi_tex_is_depth(u32 format)
{
    return format == fmtD16 || format == fmtD24S8 || format == fmtD32F;
}

u32 rhi_tex_extent(u32 size, u32 level)
{
    // The level test comes first because shifting a u32 by 32 or more is undefined. A 256x16
    // texture at level 6 gives 4 for the width and 1, not 0, for the height.
    return level < 32 && (size >> level) > 0 ? size >> level : 1;
}

u32 rhi_tex_full_chain(u32 width, u32 height)
{
    // Counts halvings of the larger side down to 1: 256x64 gives 9 levels. A size of 0x0 still
    // answers 1.
    u32 levels = 0;
    for (u32 extent = width > height ? width : height; extent > 0; extent >>= 1)
        ++levels;
    return levels > 0 ? levels : 1;
}

void rhi_tex_release_targets(TextureDX11* self)
{
    for (u32 i = 0; i < self->target_count; ++i) {
        // The first views sit inline in the texture and the rest in the grown block, with indices
        // continuing from one to the other. texture_render_target uses the same split.
        TextureDX11::TargetView& t =
            i < TextureRenderTargetCacheSize ? self->targets[i] : self->more_targets[i - TextureRenderTargetCacheSize];
        if (t.view != nullptr)
            t.view->release();
        t = TextureDX11::TargetView{};
    }
    if (self->more_targets != nullptr)
        vid_mem()->free(self->more_targets);
    // Pointer, capacity and count are reset together, since a reused pool slot would otherwise
    // index into the freed block.
    self->more_targets = nullptr;
    self->more_capacity = 0;
    self->target_count = 0;
}

// Checks a (level, face) pair against the texture; reported when outside.
bool rhi_tex_level_face_ok(const TextureDX11* self, u32 level, u32 face)
{
    // A 2D texture has array_size 1 and so accepts only face 1; a cube accepts 1 to 6.
    const bool ok = level < self->mip_levels && face >= 1 && face <= self->array_size;
    TARNEL_ASSERT_MSG(ok, "level or face outside the texture");
    return ok;
}

} // namespace

Vector2i mip_extent(u32 width, u32 height, u32 level)
{
    return Vector2i(i32(rhi_tex_extent(width, level)), i32(rhi_tex_extent(height, level)));
}

u32 mip_byte_size(u32 format, u32 width, u32 height, u32 level)
{
    const RhiTexLayout* l = rhi_tex_layout(format);
    if (l == nullptr)
        return 0;
    const u32 h = rhi_tex_extent(height, level);
    // Compressed formats store one row per four texel rows, rounded up. A 10x10 DXT1 level has 3
    // block rows of 3 blocks at 8 bytes, 72 bytes in all.
    const u32 rows = l->block_bytes != 0 ? (h + 3) / 4 : h;
    // Sized in 64 bits: a level that does not fit 32 bits cannot be mapped or uploaded.
    const u64 bytes = u64(dx11::mip_row_pitch(format, width, height, level)) * rows;
    // 0 also stands for an unknown format; map_texture refuses such a level.
    return bytes <= 0xFFFFFFFFu ? u32(bytes) : 0;
}

u32 texture_subresource(u32 level, u32 face, u32 mip_levels)
{
    // Follows the Direct3D order, where all levels of one face come before the next face. Level 2
    // of face 3 with 5 levels is 2 * 5 + 2 = 12. A face outside 1 to 6 counts as the first.
    return (face >= 1 && face <= 6 ? face - 1 : 0) * mip_levels + level;
}

// Settles bind flags and level count first, then gathers initial data, creates the device texture
// and takes a pool slot last. Failing before that point leaves the pool untouched.
Handle create_texture(const TextureDesc& desc)
{
    d3d::Device* device = dx11::device();
    const u32 format = dx11::dxgi_format(desc.format, desc.srgb != 0);
    TARNEL_ASSERT(format != 0);
    if (device == nullptr || format == 0)
        return InvalidHandle;
    const bool cube = desc.type == textureCube;
    const bool depth = rhi_tex_is_depth(desc.format);
    // A render target has one level: it generates none.
    const bool generate = desc.generate_mips && !desc.render_target;
    d3d::Texture2DDesc d;
    d.width = desc.width;
    d.height = desc.height;
    // mip_count counts the levels after the first, so 0 means a single level.
    d.mip_levels = desc.mip_count + 1;
    d.array_size = cube ? 6 : 1;
    d.format = d3d::Format(format);
    d.bind_flags = d3d::BindShaderResource;
    if (cube)
        d.misc_flags |= d3d::MiscTextureCube;
    if (generate) {
        // Zero asks Direct3D for the full chain. Mip generation there needs both the shader
        // resource and the render target bind flags, hence the extra flag below.
        d.mip_levels = 0;
        d.misc_flags |= d3d::MiscGenerateMips;
        d.bind_flags |= d3d::BindRenderTarget;
    }
    if (desc.render_target) {
        d.bind_flags |= d3d::BindRenderTarget;
        // Overrides mip_count. Initial data for further levels is then skipped by the level bound
        // in the copy loop.
        d.mip_levels = 1;
    }
    // Replaces the earlier flags instead of adding to them: a depth texture is not bindable as a
    // shader resource and therefore gets no shader view below.
    if (depth)
        d.bind_flags = d3d::BindDepthStencil;
    // The levels the device will make (a generated chain has all of them).
    const u32 levels = d.mip_levels != 0 ? d.mip_levels : rhi_tex_full_chain(desc.width, desc.height);
    // The records array is indexed by face * levels + level, so this bound keeps every entry
    // inside it. It applies even when no initial data is given.
    if (levels * d.array_size > MaxTextureInitData) {
        log::error("rhi.Texture", "\"%s\" has %u levels per face, more than a descriptor holds, ignoring\n",
                   desc.name != nullptr ? desc.name : "", levels);
        return InvalidHandle;
    }
    // Initial data: entry face * (mip_count + 1) + level of the descriptor; a null entry ends the
    // face. A generated chain takes level 0 of each face only.
    d3d::SubresourceData records[MaxTextureInitData] = {};
    bool any = false;
    const u32 given_levels = generate ? 1 : desc.mip_count + 1;
    for (u32 f = 0; f < d.array_size; ++f) {
        for (u32 l = 0; l < given_levels && l < levels; ++l) {
            // Source and destination have different strides when a chain is generated. For a
            // 256x256 cube with mip_count 0, the second face reads entry 1 but lands in record 9,
            // because the device makes 9 levels.
            const u32 src = f * (desc.mip_count + 1) + l;
            const u32 dst = f * levels + l;
            // The break leaves only the level loop, so later faces are still read.
            if (src >= MaxTextureInitData || dst >= MaxTextureInitData || desc.init_data[src] == nullptr)
                break;
            records[dst].data = desc.init_data[src];
            records[dst].row_pitch = dx11::mip_row_pitch(desc.format, desc.width, desc.height, l);
            any = true;
        }
    }
    d3d::Texture2D* tex = nullptr;
    if (d3d::failed(device->create_texture2d(d, any ? records : nullptr, &tex)))
        return InvalidHandle;
    const Handle h = rhi_tex_pool().alloc();
    TextureDX11* self = rhi_tex_pool().get(h);
    // With no slot to own it, the new device texture must be released here or it would leak.
    if (self == nullptr) {
        tex->release();
        return InvalidHandle;
    }
    // The staging block and the target cache are not set here. destroy_texture empties them before
    // freeing a slot, so a reused slot starts without leftovers.
    self->format = desc.format;
    self->srgb = desc.srgb != 0;
    self->width = desc.width;
    self->height = desc.height;
    self->mip_levels = levels;
    self->array_size = d.array_size;
    self->texture = tex;
    self->shader_view = nullptr;
    self->depth_view = nullptr;
    self->is_mapped = false;
    // This value means not bound to a slot; bind_texture replaces it and texture_render_target
    // tests for it.
    self->bound_slot = 0xFFFFFFFFu;
    render_stat_add(statTextureCount);
    if (!depth) {
        d3d::ViewDesc v;
        v.format = d3d::Format(format);
        v.dimension = cube ? d3d::ViewDimension::TextureCube : d3d::ViewDimension::Texture2D;
        // The all-ones count tells Direct3D to include every level from the first one down, which
        // suits a chain whose length the device chose.
        v.mip_levels = generate ? 0xFFFFFFFFu : levels;
        // A failed view does not fail the creation: the handle stays valid with a null view, and a
        // caller that needs the view must check it.
        if (d3d::failed(device->create_shader_resource_view(tex, &v, &self->shader_view)))
            self->shader_view = nullptr;
        // Fills the lower levels from level 0 once, at creation. Later uploads to level 0 do not
        // repeat this.
        if (self->shader_view != nullptr && generate && dx11::immediate_context() != nullptr)
            dx11::immediate_context()->generate_mips(self->shader_view);
    } else {
        d3d::ViewDesc v;
        v.format = d3d::Format(format);
        v.dimension = d3d::ViewDimension::Texture2D;
        if (d3d::failed(device->create_depth_stencil_view(tex, &v, &self->depth_view)))
            self->depth_view = nullptr;
    }
    return h;
}

void destroy_texture(Handle h)
{
    TextureDX11* self = rhi_tex_pool().get(h);
    if (self == nullptr)
        return;
    rhi_tex_release_targets(self);
    if (self->shader_view != nullptr)
        self->shader_view->release();
    if (self->depth_view != nullptr)
        self->depth_view->release();
    if (self->texture != nullptr)
        self->texture->release();
    if (self->staging != nullptr)
        vid_mem()->free(self->staging);
    self->shader_view = nullptr;
    self->depth_view = nullptr;
    self->texture = nullptr;
    self->staging = nullptr;
    // Must be cleared with the pointer. map_texture reallocates only when the size differs, so a
    // stale size could make a reused slot hand out a null block.
    self->staging_size = 0;
    self->is_mapped = false;
    self->bound_slot = 0xFFFFFFFFu;
    rhi_tex_pool().free(h);
    render_stat_sub(statTextureCount);
    forget_texture(h);
}

// Hands out the staging block, not device memory, and does not read the texture back: the bytes
// are whatever the block held before. Nothing reaches the device until unmap_texture. One level
// can be mapped at a time per texture.
void* map_texture(Handle h, u32 level, u32 face, u32* size)
{
    // Cleared up front so that every failing return reports a size of 0.
    if (size != nullptr)
        *size = 0;
    TextureDX11* self = rhi_tex_pool().get(h);
    if (self == nullptr)
        return nullptr;
    TARNEL_ASSERT(!self->is_mapped);
    if (self->is_mapped || !rhi_tex_level_face_ok(self, level, face))
        return nullptr;
    const u32 bytes = mip_byte_size(self->format, self->width, self->height, level);
    if (bytes == 0)
        return nullptr;
    // Any difference reallocates, smaller sizes included, so the block always matches the level
    // mapped last. Mapping levels of the same size in turn reuses it. Pointer and size are updated
    // only once the new block exists.
    if (bytes != self->staging_size) {
        void* block = vid_mem()->realloc(self->staging, bytes);
        if (block == nullptr)
            return nullptr;
        self->staging = static_cast<u8*>(block);
        self->staging_size = bytes;
    }
    // Remembered for unmap_texture, which gets only the handle and must upload to the same level
    // and face.
    self->mapped_level = level;
    self->mapped_face = face;
    self->is_mapped = true;
    if (size != nullptr)
        *size = bytes;
    return self->staging;
}

void unmap_texture(Handle h)
{
    TextureDX11* self = rhi_tex_pool().get(h);
    if (self == nullptr)
        return;
    TARNEL_ASSERT(self->is_mapped);
    if (!self->is_mapped)
        return;
    // Cleared before the context test, so the mapping ends even when there is no context to upload
    // with.
    self->is_mapped = false;
    d3d::DeviceContext* context = dx11::immediate_context();
    if (context == nullptr || self->texture == nullptr)
        return;
    const u32 sub = texture_subresource(self->mapped_level, self->mapped_face, self->mip_levels);
    // The null box replaces the whole level, so the caller must have filled all of the mapped
    // bytes. The staging block is kept for the next mapping.
    context->update_subresource(self->texture, sub, nullptr, self->staging,
                                dx11::mip_row_pitch(self->format, self->width, self->height, self->mapped_level), 0);
}

// Accepts fewer bytes than the level holds and sets the remainder to zero; more bytes are refused.
// Level and face are checked before any size is computed from them.
bool write_texture_level(Handle h, u32 level, u32 face, const void* data, u32 size)
{
    TextureDX11* self = rhi_tex_pool().get(h);
    if (self == nullptr || data == nullptr || !rhi_tex_level_face_ok(self, level, face))
        return false;
    const u32 bytes = mip_byte_size(self->format, self->width, self->height, level);
    if (size > bytes) {
        log::error("rhi.Texture", "level %u of face %u holds %u bytes, not %u, ignoring\n", level, face, bytes, size);
        return false;
    }
    // A whole level goes to the device straight from the caller's bytes: a staging copy would
    // only be written, uploaded and kept.
    if (size == bytes && !self->is_mapped) {
        d3d::DeviceContext* context = dx11::immediate_context();
        if (context != nullptr && self->texture != nullptr)
            context->update_subresource(self->texture, texture_subresource(level, face, self->mip_levels), nullptr,
                                        data, dx11::mip_row_pitch(self->format, self->width, self->height, level), 0);
        return true;
    }
    u32 capacity = 0;
    // Taken for short data, and also while the texture is mapped; in that case map_texture answers
    // null and the write fails without disturbing the open mapping.
    u8* block = static_cast<u8*>(map_texture(h, level, face, &capacity));
    if (block == nullptr)
        return false;
    std::memcpy(block, data, size);
    if (size < capacity)
        std::memset(block + size, 0, capacity - size);
    unmap_texture(h);
    return true;
}

Vector2i texture_size(Handle h)
{
    const TextureDX11* self = rhi_tex_pool().get(h);
    return self != nullptr ? Vector2i(i32(self->width), i32(self->height)) : Vector2i();
}

TextureDX11* texture(Handle h)
{
    return rhi_tex_pool().get(h);
}
void set_texture_capacity(u32 count)
{
    rhi_tex_pool().set_capacity(count);
}

void init_texture_pool()
{
    // A configured count of handleIndexMask or more is ignored, and the pool keeps the capacity it
    // has.
    if (const Config* c = dx11::config(); c != nullptr && c->pool.max_texture_count < handleIndexMask)
        set_texture_capacity(c->pool.max_texture_count);
}

void register_enums()
{
    struct Item {
        const char* type;
        u32 value;
        const char* name;
    };
    // Items of one type must stay adjacent, because the loop below recognizes a new type by
    // comparing with the previous name.
    static const Item items[] = {
        {"rhi.Texture.Type", 1, "1D"},         {"rhi.Texture.Type", 2, "2D"},
        {"rhi.Texture.Type", 3, "Cube"},       {"rhi.Texture.Format", 1, "A8R8G8B8"},
        {"rhi.Texture.Format", 2, "X8R8G8B8"}, {"rhi.Texture.Format", 20, "A8"},
        {"rhi.Texture.Format", 11, "DXT1"},    {"rhi.Texture.Format", 13, "DXT3"},
        {"rhi.Texture.Format", 15, "DXT5"},    {"rhi.Texture.Format", 18, "BC4"},
        {"rhi.Texture.Format", 19, "BC5"},     {"rhi.Texture.Format", 16, "BC6H"},
        {"rhi.Texture.Format", 17, "BC7"},     {"Texture.Filter", 0, "Nearest"},
        {"Texture.Filter", 1, "Linear"},       {"Texture.MipFilter", 0, "None"},
        {"Texture.MipFilter", 1, "Nearest"},   {"Texture.MipFilter", 2, "Linear"},
        {"Texture.AddrMode", 0, "Wrap"},       {"Texture.AddrMode", 1, "Clamp"},
        {"Texture.AddrMode", 2, "Mirror"},
    };
    const char* done = nullptr;
    bool fresh = false;
    for (const Item& i : items) {
        if (done == nullptr || std::strcmp(done, i.type) != 0) {
            done = i.type;
            // A type that is already registered is left alone, items included, so a repeated call
            // adds no duplicates.
            fresh = !da::Enum::is_registered(i.type);
            if (fresh)
                da::Enum::register_type(i.type);
        }
        if (fresh)
            da::Enum::register_item(i.type, i.value, i.name);
    }
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

// Answers 0 for a format missing from the table, after reporting it; create_texture turns that
// into an invalid handle.
u32 dxgi_format(u32 format, bool srgb)
{
    const RhiTexLayout* l = rhi_tex_layout(format);
    const u32 fmt = l != nullptr ? u32(srgb ? l->srgb : l->linear) : 0;
    TARNEL_ASSERT(fmt != u32(d3d::Format::Unknown));
    return fmt;
}

u32 mip_row_pitch(u32 format, u32 width, u32 height, u32 level)
{
    (void)height;
    const RhiTexLayout* l = rhi_tex_layout(format);
    if (l == nullptr)
        return 0;
    // For a level 10 texels wide, DXT5 gives 3 blocks of 16 bytes, 48 in all, and A8R8G8B8 gives
    // 40.
    const u32 w = rhi_tex_extent(width, level);
    // A row of blocks covers four texel rows and at least one block.
    return l->block_bytes != 0 ? (w + 3) / 4 * l->block_bytes : w * l->texel_bytes;
}

void bind_texture(Handle h, u32 slot, d3d::DeviceContext* context)
{
    TextureDX11* self = rhi_tex_pool().get(h);
    if (self == nullptr || context == nullptr)
        return;
    TARNEL_ASSERT(slot < 16);
    if (slot >= 16)
        return;
    context->set_ps_shader_resources(slot, 1, &self->shader_view);
    // Kept so that texture_render_target can take the texture off this slot before it is rendered
    // into.
    self->bound_slot = slot;
}

// The texture keeps ownership of the returned view and releases it in destroy_texture, so callers
// must not release it or use it after that.
d3d::RenderTargetView* texture_render_target(Handle h, u32 level, u32 face, d3d::DeviceContext* context)
{
    TextureDX11* self = rhi_tex_pool().get(h);
    if (self == nullptr)
        return nullptr;
    // Direct3D does not allow a subresource to be read by a shader and rendered to at the same
    // time. This runs before the cache lookup so that a cached view gets the same treatment.
    if (self->bound_slot != 0xFFFFFFFFu && context != nullptr) {
        d3d::ShaderResourceView* none = nullptr;
        context->set_ps_shader_resources(self->bound_slot, 1, &none);
        self->bound_slot = 0xFFFFFFFFu;
    }
    for (u32 i = 0; i < self->target_count; ++i) {
        const TextureDX11::TargetView& t =
            i < TextureRenderTargetCacheSize ? self->targets[i] : self->more_targets[i - TextureRenderTargetCacheSize];
        // Matches the exact pair as passed in, before any range check; only pairs whose view
        // creation succeeded are stored.
        if (t.level == level && t.face == face)
            return t.view;
    }
    d3d::Device* device = dx11::device();
    if (device == nullptr || self->texture == nullptr || level >= self->mip_levels)
        return nullptr;
    d3d::ViewDesc v;
    v.format = d3d::Format(dxgi_format(self->format, self->srgb));
    v.most_detailed_mip = level;
    v.mip_levels = 1;
    // A cube face is reached as a one-slice array view: face 4 selects slice 3. A face outside 1
    // to 6 selects slice 0.
    if (self->array_size == 6) {
        v.dimension = d3d::ViewDimension::Texture2DArray;
        v.first_array_slice = face >= 1 && face <= 6 ? face - 1 : 0;
        v.array_size = 1;
    } else {
        v.dimension = d3d::ViewDimension::Texture2D;
    }
    d3d::RenderTargetView* view = nullptr;
    if (d3d::failed(device->create_render_target_view(self->texture, &v, &view)))
        return nullptr;
    const TextureDX11::TargetView entry{view, level, face};
    if (self->target_count < TextureRenderTargetCacheSize) {
        self->targets[self->target_count++] = entry;
        return view;
    }
    // Beyond the inline views (cube faces of several levels): a growing block, never a lost view.
    const u32 extra = self->target_count - TextureRenderTargetCacheSize;
    // The block is full, so it grows to 8, 16, 32 entries and so on. With 8 allocated, the ninth
    // extra view triggers the step to 16.
    if (extra == self->more_capacity) {
        const u32 capacity = self->more_capacity == 0 ? 8 : self->more_capacity * 2;
        void* block = vid_mem()->realloc(self->more_targets, sizeof(TextureDX11::TargetView) * capacity);
        if (block == nullptr) {
            // The view is not in the cache yet, so nothing else would release it. Views cached
            // earlier stay usable.
            view->release();
            return nullptr;
        }
        self->more_targets = static_cast<TextureDX11::TargetView*>(block);
        self->more_capacity = capacity;
    }
    self->more_targets[extra] = entry;
    ++self->target_count;
    return view;
}

// Null for a color texture, and also for a depth texture whose view could not be created.
d3d::DepthStencilView* texture_depth_view(Handle h)
{
    const TextureDX11* self = rhi_tex_pool().get(h);
    return self != nullptr ? self->depth_view : nullptr;
}

} // namespace tarnel::rhi::dx11
