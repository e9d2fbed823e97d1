// Textures on the null device: formats, pitches and level sizes, creation flags, subresource
// numbering, staging blocks and the render-target view cache.
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "RhiTestSupport.h"

#include <vector>

namespace tarnel::test {
namespace {

using F = d3d::Format;

class Texture : public RhiTest {
protected:
    // mip_count is the number of levels below the top one, so the default of 0 asks for a single
    // level.
    static rhi::TextureDesc desc(u32 format, u32 w, u32 h, u32 mip_count = 0)
    {
        rhi::TextureDesc d;
        d.format = format;
        d.width = w;
        d.height = h;
        d.mip_count = mip_count;
        return d;
    }
    // The pointer is borrowed from the texture and must not be used after destroy_texture.
    d3d::Texture2D* device_texture(rhi::Handle h) { return rhi::texture(h)->texture; }
};

TEST(TextureFormats, map_engine_formats_to_device_formats)
{
    struct Row {
        u32 format;
        F linear, srgb;
    };
    // Formats without an sRGB twin carry the same device format in both columns, so the flag must
    // have no effect on them.
    const Row rows[] = {
        {rhi::fmtA8R8G8B8, F::B8G8R8A8_UNorm, F::B8G8R8A8_UNorm_SRGB},
        {rhi::fmtX8R8G8B8, F::B8G8R8X8_UNorm, F::B8G8R8X8_UNorm_SRGB},
        {rhi::fmtDXT1, F::BC1_UNorm, F::BC1_UNorm_SRGB},
        {rhi::fmtDXT3, F::BC2_UNorm, F::BC2_UNorm_SRGB},
        {rhi::fmtDXT5, F::BC3_UNorm, F::BC3_UNorm_SRGB},
        {rhi::fmtBC6H, F::BC6H_UF16, F::BC6H_UF16},
        {rhi::fmtBC7, F::BC7_UNorm_SRGB, F::BC7_UNorm}, // the flag selects the other way round
        {rhi::fmtBC4, F::BC4_UNorm, F::BC4_UNorm},
        {rhi::fmtBC5, F::BC5_UNorm, F::BC5_UNorm},
        {rhi::fmtA8, F::R8_UNorm, F::R8_UNorm},
        {rhi::fmtR16F, F::R16_Float, F::R16_Float},
        {rhi::fmtG16R16F, F::R16G16_Float, F::R16G16_Float},
        {rhi::fmtA16B16G16R16F, F::R16G16B16A16_Float, F::R16G16B16A16_Float},
        {rhi::fmtR32F, F::R32_Float, F::R32_Float},
        {rhi::fmtG32R32F, F::R32G32_Float, F::R32G32_Float},
        {rhi::fmtA32B32G32R32F, F::R32G32B32A32_Float, F::R32G32B32A32_Float},
        {rhi::fmtD16, F::D16_UNorm, F::D16_UNorm},
        {rhi::fmtD24S8, F::D24_UNorm_S8_UInt, F::D24_UNorm_S8_UInt},
        {rhi::fmtD32F, F::D32_Float, F::D32_Float},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(rhi::dx11::dxgi_format(r.format, false), u32(r.linear)) << r.format;
        EXPECT_EQ(rhi::dx11::dxgi_format(r.format, true), u32(r.srgb)) << r.format;
    }
    // Placed after the table loop, so that the single recorded assert belongs to fmtNone, which
    // has no device format and answers 0.
    AssertRecorder asserts;
    EXPECT_EQ(rhi::dx11::dxgi_format(rhi::fmtNone, false), 0u);
    EXPECT_EQ(asserts.expressions.size(), 1u);
}

TEST(TextureFormats, pitches_and_level_sizes_cover_every_format)
{
    struct Row {
        u32 format;
        u32 width, height, level;
        u32 pitch, bytes;
    };
    // Block formats count 4x4 blocks. DXT1 at 64x64, level 2, is 16x16 texels or 4x4 blocks of 8
    // bytes: pitch 32, and four rows make 128. DXT5 at 64x16 has 16 blocks of 16 bytes per row, so
    // pitch 256, and four rows make 1024. A size that does not fit 32 bits is answered as 0 while
    // the pitch stays exact: 16384 * 16384 * 16 is 2^32.
    const Row rows[] = {
        {rhi::fmtA8R8G8B8, 256, 128, 0, 1024, 131072},
        {rhi::fmtX8R8G8B8, 256, 128, 8, 4, 4}, // both sides clamp at 1
        {rhi::fmtDXT1, 64, 64, 2, 32, 128},
        {rhi::fmtDXT1, 64, 64, 5, 8, 8}, // a 2x2 level is still one block
        {rhi::fmtBC4, 8, 8, 0, 16, 32},
        {rhi::fmtDXT5, 64, 16, 0, 256, 1024},
        {rhi::fmtBC7, 4, 4, 0, 16, 16},
        {rhi::fmtA8, 16, 16, 0, 16, 256},
        {rhi::fmtR16F, 16, 16, 0, 32, 512},
        {rhi::fmtG16R16F, 16, 16, 0, 64, 1024},
        {rhi::fmtA16B16G16R16F, 16, 16, 0, 128, 2048},
        {rhi::fmtR32F, 16, 16, 0, 64, 1024},
        {rhi::fmtG32R32F, 16, 16, 0, 128, 2048},
        {rhi::fmtA32B32G32R32F, 16, 16, 1, 128, 1024},
        {rhi::fmtD16, 16, 16, 0, 32, 512},
        {rhi::fmtD24S8, 16, 16, 0, 64, 1024},
        {rhi::fmtD32F, 16, 16, 0, 64, 1024},
        {rhi::fmtNone, 16, 16, 0, 0, 0},
        {rhi::fmtA32B32G32R32F, 8192, 8192, 0, 131072, 1u << 30},
        {rhi::fmtA32B32G32R32F, 16384, 16384, 0, 262144, 0}, // 4 GiB does not fit a level size
        {rhi::fmtA32B32G32R32F, 65535, 65535, 0, 1048560, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(rhi::dx11::mip_row_pitch(r.format, r.width, r.height, r.level), r.pitch) << r.format;
        EXPECT_EQ(rhi::mip_byte_size(r.format, r.width, r.height, r.level), r.bytes) << r.format;
    }
    // 256 >> 8 is 1, but 128 >> 8 would be 0, so the shorter side is held at 1.
    EXPECT_EQ(rhi::mip_extent(256, 128, 8).x, 1);
    EXPECT_EQ(rhi::mip_extent(256, 128, 8).y, 1);
    EXPECT_EQ(rhi::mip_extent(256, 128, 2).y, 32);
    // Subresources are numbered face-major; faces count from 1.
    EXPECT_EQ(rhi::texture_subresource(1, 3, 5), 11u);
    // The arguments are level, face and levels per face, and the result is (face - 1) * levels +
    // level. The line above gives 2 * 5 + 1 = 11, this one 0 * 5 + 2 = 2.
    EXPECT_EQ(rhi::texture_subresource(2, 1, 5), 2u);
    // Face 0 is taken as face 1, so the subtraction cannot wrap below zero.
    EXPECT_EQ(rhi::texture_subresource(2, 0, 5), 2u);
}

TEST_F(Texture, creation_follows_the_descriptor_flags)
{
    struct Case {
        const char* what;
        u32 format;
        bool srgb, render_target, generate_mips;
        u32 mip_count;
        F device_format;
        u32 levels, bind;
        bool shader_view, depth_view;
    };
    const u32 sr = d3d::BindShaderResource, rt = d3d::BindRenderTarget;
    // A mip_count of 8 at 256x128 makes 9 levels, 256 down to 1. A render target gets one level
    // whatever mip_count or generate_mips say. A generated chain ignores the count of 0 and takes
    // all 9 levels, and it also needs the render-target bind flag, which Direct3D 11 demands for
    // generating mips. A depth format binds as depth-stencil only and gets a depth view in place
    // of a shader view.
    const Case cases[] = {
        {"plain", rhi::fmtA8R8G8B8, false, false, false, 8, F::B8G8R8A8_UNorm, 9, sr, true, false},
        {"srgb", rhi::fmtA8R8G8B8, true, false, false, 8, F::B8G8R8A8_UNorm_SRGB, 9, sr, true, false},
        {"bc7 srgb", rhi::fmtBC7, true, false, false, 0, F::BC7_UNorm, 1, sr, true, false},
        {"render target", rhi::fmtA8R8G8B8, false, true, false, 8, F::B8G8R8A8_UNorm, 1, sr | rt, true, false},
        {"target wins over mips", rhi::fmtA8R8G8B8, false, true, true, 0, F::B8G8R8A8_UNorm, 1, sr | rt, true, false},
        {"generated chain", rhi::fmtA8R8G8B8, false, false, true, 0, F::B8G8R8A8_UNorm, 9, sr | rt, true, false},
        {"depth", rhi::fmtD24S8, false, false, false, 0, F::D24_UNorm_S8_UInt, 1, d3d::BindDepthStencil, false, true},
    };
    for (const Case& c : cases) {
        rhi::TextureDesc d = desc(c.format, 256, 128, c.mip_count);
        d.srgb = c.srgb;
        d.render_target = c.render_target;
        d.generate_mips = c.generate_mips;
        // Cleared for each case, so that the GenerateMips count below covers just this creation.
        device.clear_calls();
        const rhi::Handle h = rhi::create_texture(d);
        ASSERT_NE(h, rhi::InvalidHandle) << c.what;
        const rhi::TextureDX11* t = rhi::texture(h);
        const d3d::Texture2DDesc& made = t->texture->desc();
        EXPECT_EQ(made.format, c.device_format) << c.what;
        EXPECT_EQ(made.bind_flags, c.bind) << c.what;
        EXPECT_EQ(t->mip_levels, c.levels) << c.what;
        // None of the cases passes init_data, so the device must not receive any initial records.
        EXPECT_EQ(d3d::NullDevice::initial_record_count(t->texture), 0u) << c.what;
        EXPECT_EQ(t->shader_view != nullptr, c.shader_view) << c.what;
        EXPECT_EQ(t->depth_view != nullptr, c.depth_view) << c.what;
        EXPECT_EQ(rhi::dx11::texture_depth_view(h), t->depth_view) << c.what;
        if (t->shader_view != nullptr && !c.generate_mips) {
            EXPECT_EQ(d3d::NullDevice::view_desc(t->shader_view)->mip_levels, c.levels) << c.what;
        }
        // Mips are generated once when asked for, except on a render target, which has no levels
        // below the top to fill.
        EXPECT_EQ(device.count(d3d::NullDevice::Op::GenerateMips), c.generate_mips && !c.render_target ? 1u : 0u)
            << c.what;
        rhi::destroy_texture(h);
    }
    // Destroying a texture must also give back its shader or depth view, otherwise objects would
    // be left here.
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(Texture, a_cube_passes_its_levels_face_major)
{
    std::vector<u8> bytes(6 * 3 * 64 * 64 * 4);
    // mip_count 2 means 3 levels, and with 6 faces that makes the 18 entries filled below.
    rhi::TextureDesc d = desc(rhi::fmtA8R8G8B8, 64, 64, 2);
    d.type = rhi::textureCube;
    // Each entry gets its own address, 64 bytes apart, so a swapped order would show. The level
    // data overlap in the buffer, which does no harm as only addresses and pitches are compared.
    for (u32 i = 0; i < 18; ++i)
        d.init_data[i] = bytes.data() + i * 64;
    const rhi::Handle h = rhi::create_texture(d);
    ASSERT_NE(h, rhi::InvalidHandle);
    d3d::Texture2D* t = device_texture(h);
    EXPECT_EQ(t->desc().array_size, 6u);
    EXPECT_EQ(t->desc().misc_flags & d3d::MiscTextureCube, u32(d3d::MiscTextureCube));
    ASSERT_EQ(d3d::NullDevice::initial_record_count(t), 18u);
    for (u32 i = 0; i < 18; ++i) {
        EXPECT_EQ(d3d::NullDevice::initial_record(t, i)->data, bytes.data() + i * 64);
        // i / 3 is the face and i % 3 the level. Record 4, for instance, is level 1 of the second
        // face: 32 texels of 4 bytes, pitch 128.
        EXPECT_EQ(d3d::NullDevice::initial_record(t, i)->row_pitch, (64u >> (i % 3)) * 4);
    }
    EXPECT_EQ(d3d::NullDevice::view_desc(rhi::texture(h)->shader_view)->dimension, d3d::ViewDimension::TextureCube);
    rhi::destroy_texture(h);

    // A null entry ends that face's levels only.
    d.init_data[1] = nullptr;
    const rhi::Handle g = rhi::create_texture(d);
    t = device_texture(g);
    EXPECT_EQ(d3d::NullDevice::initial_record(t, 0)->data, bytes.data());
    EXPECT_EQ(d3d::NullDevice::initial_record(t, 1)->data, nullptr);
    // The description still has a pointer for this level, but the null at level 1 has already
    // ended the face.
    EXPECT_EQ(d3d::NullDevice::initial_record(t, 2)->data, nullptr);
    // Record 3 is the top level of the second face, which keeps its data.
    EXPECT_EQ(d3d::NullDevice::initial_record(t, 3)->data, bytes.data() + 3 * 64);
    rhi::destroy_texture(g);
}

TEST_F(Texture, maps_one_level_of_one_face_and_uploads_it_with_its_pitch)
{
    const rhi::Handle dxt = rhi::create_texture(desc(rhi::fmtDXT1, 64, 64, 6));
    // Read before the first map, because mapping takes a staging block that counts as video
    // memory.
    const i32 vid_before = rhi::vid_mem()->statistics().current;
    u32 size = 0;
    ASSERT_NE(rhi::map_texture(dxt, 2, 1, &size), nullptr);
    EXPECT_EQ(size, 128u);
    // Only what unmap_texture sends should be in the call list, since the checks below read its
    // first entry.
    device.clear_calls();
    rhi::unmap_texture(dxt);
    ASSERT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 1u);
    EXPECT_EQ(device.calls()[0].c, 2u);  // subresource
    EXPECT_EQ(device.calls()[0].d, 32u); // row pitch
    // The staging block outlives the unmap; it goes back when the texture is destroyed, as the
    // last check of this test shows.
    EXPECT_GE(rhi::vid_mem()->statistics().current, vid_before + 128);

    rhi::TextureDesc c = desc(rhi::fmtR32F, 32, 32, 4);
    c.type = rhi::textureCube;
    const rhi::Handle cube = rhi::create_texture(c);
    // The cube has 5 levels, so level 1 of face 3 is subresource 2 * 5 + 1 = 11. Its rows are 16
    // texels of 4 bytes, pitch 64.
    ASSERT_NE(rhi::map_texture(cube, 1, 3, &size), nullptr);
    EXPECT_EQ(size, 16u * 16u * 4u); // float levels have their real size
    device.clear_calls();
    rhi::unmap_texture(cube);
    EXPECT_EQ(device.calls()[0].c, 11u);
    EXPECT_EQ(device.calls()[0].d, 64u);

    // Outside the texture, twice mapped, unmapped while not mapped: reported, nothing mapped.
    EXPECT_EQ(rhi::map_texture(cube, 5, 1), nullptr);
    // The cube has levels 0 to 4 and faces 1 to 6, so the call above fails on the level and this
    // one on the face.
    EXPECT_EQ(rhi::map_texture(cube, 0, 7), nullptr);
    // A plain 2D texture has face 1 only.
    EXPECT_EQ(rhi::map_texture(dxt, 0, 2), nullptr);
    ASSERT_NE(rhi::map_texture(dxt, 0, 1), nullptr);
    EXPECT_EQ(rhi::map_texture(dxt, 1, 1), nullptr);
    rhi::unmap_texture(dxt);
    rhi::unmap_texture(dxt);
    // One report for each misuse: three maps outside the texture, one map while already mapped,
    // and one unmap too many.
    EXPECT_EQ(asserts.expressions.size(), 5u);
    rhi::destroy_texture(dxt);
    rhi::destroy_texture(cube);
    EXPECT_EQ(rhi::vid_mem()->statistics().current, vid_before);
}

TEST_F(Texture, a_record_larger_than_its_level_is_refused)
{
    // Level 1 is 8x8 texels, or 2x2 blocks of 8 bytes, which gives the 32 bytes that the refusal
    // message names.
    const rhi::Handle h = rhi::create_texture(desc(rhi::fmtDXT1, 16, 16, 2));
    std::vector<u8> record(200, 0xAB);
    device.clear_calls();
    EXPECT_FALSE(rhi::write_texture_level(h, 1, 1, record.data(), 33)); // level 1 holds 32 bytes
    EXPECT_TRUE(logged('E', "level 1 of face 1 holds 32 bytes, not 33, ignoring"));
    EXPECT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 0u);
    EXPECT_TRUE(rhi::write_texture_level(h, 1, 1, record.data(), 32));
    // Level 0 holds 4x4 blocks, 128 bytes, so a record of 100 is accepted as short. Only a record
    // that is too long is refused.
    EXPECT_TRUE(rhi::write_texture_level(h, 0, 1, record.data(), 100)); // a short record is padded
    // The two accepted writes make one upload each, and the refused one never reached the device.
    EXPECT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 2u);
    EXPECT_FALSE(rhi::texture(h)->is_mapped);
    rhi::destroy_texture(h);
}

// A loader's whole level goes to the device from its own bytes, at the subresource and row pitch
// a map and unmap of that level would give, and holds no staging block; a short record still
// goes through one, padded.
TEST_F(Texture, a_whole_level_is_written_without_a_staging_block)
{
    rhi::TextureDesc c = desc(rhi::fmtA8R8G8B8, 32, 32, 3);
    c.type = rhi::textureCube;
    // Two equal cubes: one goes through map and unmap and serves as the reference, the other takes
    // the direct write.
    const rhi::Handle mapped = rhi::create_texture(c), written = rhi::create_texture(c);
    ASSERT_NE(mapped, rhi::InvalidHandle);
    ASSERT_NE(written, rhi::InvalidHandle);
    struct Case {
        u32 level, face, bytes, pitch;
    };
    // With 4 levels per face, the three cases fall on subresources 0, 3 * 4 + 1 = 13 and 5 * 4 + 2
    // = 22, so a mix-up of level and face would show.
    const Case cases[] = {{0, 1, 32 * 32 * 4, 128}, {1, 4, 16 * 16 * 4, 64}, {2, 6, 8 * 8 * 4, 32}};
    // Sized for the top level; the smaller levels use only its first bytes.
    std::vector<u8> record(32 * 32 * 4, 0x5A);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        u32 size = 0;
        ASSERT_NE(rhi::map_texture(mapped, k.level, k.face, &size), nullptr);
        ASSERT_EQ(size, k.bytes);
        device.clear_calls();
        rhi::unmap_texture(mapped);
        ASSERT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 1u);
        // Copied out now, because the next clear_calls drops the recorded call.
        const u32 mapped_sub = device.calls()[0].c, mapped_pitch = device.calls()[0].d;
        EXPECT_EQ(mapped_pitch, k.pitch);

        // Read after the reference cube was mapped, so that its staging memory is already included
        // and only the direct write could change the figure.
        const u64 vid_before = rhi::vid_mem()->statistics().current;
        device.clear_calls();
        EXPECT_TRUE(rhi::write_texture_level(written, k.level, k.face, record.data(), k.bytes));
        ASSERT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 1u);
        EXPECT_EQ(device.calls()[0].c, mapped_sub);
        EXPECT_EQ(device.calls()[0].d, mapped_pitch);
        EXPECT_EQ(rhi::vid_mem()->statistics().current, vid_before);
        EXPECT_EQ(rhi::texture(written)->staging, nullptr);
        EXPECT_FALSE(rhi::texture(written)->is_mapped);
    }
    const u64 vid_before = rhi::vid_mem()->statistics().current;
    // 100 of the level's 4096 bytes. The device needs a whole level, so the record is first copied
    // into a staging block.
    EXPECT_TRUE(rhi::write_texture_level(written, 0, 1, record.data(), 100));
    ASSERT_NE(rhi::texture(written)->staging, nullptr);
    EXPECT_GT(rhi::vid_mem()->statistics().current, vid_before);
    EXPECT_EQ(rhi::texture(written)->staging[99], 0x5A);
    // The record ends at byte 99, and the padding after it is zero.
    EXPECT_EQ(rhi::texture(written)->staging[100], 0);
    rhi::destroy_texture(written);
    // Checked while the reference cube is still alive, since its staging block is part of
    // vid_before.
    EXPECT_EQ(rhi::vid_mem()->statistics().current, vid_before);
    rhi::destroy_texture(mapped);
}

TEST_F(Texture, render_target_views_are_made_once_per_level_and_face)
{
    rhi::TextureDesc d = desc(rhi::fmtA16B16G16R16F, 32, 32, 0);
    d.type = rhi::textureCube;
    d.render_target = true;
    const rhi::Handle h = rhi::create_texture(d);
    d3d::DeviceContext* ctx = device.immediate_context();
    // Binds the texture for reading first, so that its later use as a target has a slot to clear.
    // Direct3D 11 does not allow a resource to be read by a shader and written as a target at the
    // same time.
    rhi::dx11::bind_texture(h, 3, ctx);
    // Cleared after the bind, so the first recorded call is the one that takes the texture out of
    // its slot.
    device.clear_calls();
    d3d::RenderTargetView* face1 = rhi::dx11::texture_render_target(h, 0, 1, ctx);
    ASSERT_NE(face1, nullptr);
    // The texture left fragment slot 3 before becoming a target.
    ASSERT_GE(device.calls().count(), 1u);
    EXPECT_EQ(device.calls()[0].op, d3d::NullDevice::Op::SetShaderResources);
    EXPECT_EQ(device.calls()[0].a, 3u);
    EXPECT_EQ(device.calls()[0].b, 1u);
    const d3d::ViewDesc* v = d3d::NullDevice::view_desc(face1);
    EXPECT_EQ(v->dimension, d3d::ViewDimension::Texture2DArray);
    // Faces count from 1 and array slices from 0, so face 1 is slice 0.
    EXPECT_EQ(v->first_array_slice, 0u);
    EXPECT_EQ(v->array_size, 1u);
    EXPECT_EQ(v->format, F::R16G16B16A16_Float);
    device.clear_calls();
    // A second request for the same level and face must return the stored view, without a new view
    // or another unbind.
    EXPECT_EQ(rhi::dx11::texture_render_target(h, 0, 1, ctx), face1);
    EXPECT_EQ(device.count(d3d::NullDevice::Op::CreateView), 0u);
    EXPECT_EQ(device.count(d3d::NullDevice::Op::SetShaderResources), 0u); // no longer bound
    // All six faces: the cache grows past its inline entries and keeps every view.
    d3d::RenderTargetView* faces[7] = {};
    // Face 1 was requested above and comes from the cache; the other five are new. The array has
    // seven entries so that it can be indexed by face number, leaving entry 0 unused.
    for (u32 f = 1; f <= 6; ++f)
        faces[f] = rhi::dx11::texture_render_target(h, 0, f, ctx);
    // Asks again only after all views exist, because an entry lost or moved wrongly while the
    // cache grew would show only then.
    for (u32 f = 1; f <= 6; ++f) {
        EXPECT_EQ(rhi::dx11::texture_render_target(h, 0, f, ctx), faces[f]);
        EXPECT_EQ(d3d::NullDevice::view_desc(faces[f])->first_array_slice, f - 1);
    }
    // Repeated requests add no entries: one per face, although each face was asked for at least
    // twice.
    EXPECT_EQ(rhi::texture(h)->target_count, 6u);
    EXPECT_EQ(rhi::dx11::texture_render_target(h, 1, 1, ctx), nullptr); // one level only
    rhi::destroy_texture(h);
    // Destroying the texture releases all the cached views with it.
    EXPECT_EQ(device.live_objects(), 0u);
}

} // namespace
} // namespace tarnel::test
