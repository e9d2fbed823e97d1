// Texture3 records on the null device: version checks, per-level and block records, padding,
// cubes, the auxiliary block, the handle table, refusal of records that do not fit, the writer.
#include "Engine/Utility/Image/Image32.h"
#include "TextureTestSupport.h"

#include <cstdlib>
#include <memory>

namespace tarnel::test {
namespace {

using Op = d3d::NullDevice::Op;

// A record's fixed fields.
Bytes tex3_head(u16 type, u8 flags, u32 format, u16 w, u16 h, u32 levels)
{
    // These fields take 2+1+1+4+2+2+4 = 16 bytes. The offsets and sizes worked out in the tests
    // below count on that 16, so a change to the field list has to be carried over to them.
    Bytes b;
    b.u16v(type).u8v(flags).u8v(0).u32v(format).u16v(w).u16v(h).u32v(levels);
    return b;
}

// Members are destroyed in reverse order: first the input stream, then the resource, then the
// record bytes both were fed from. Keep records declared first, because a texture's initial data
// can point straight into those bytes.
class Texture3Test : public TextureResourceTest {
protected:
    // Streams a record into a fresh resource; the resource stays alive in made.
    bool stream(const std::string& payload, u8 version = 4, const char* name = "tex")
    {
        // The record is stored before the stream is opened on it, since the stream is given its
        // address and size. The a_block_record test later compares addresses against this same
        // string.
        records.push_back(texture_record("Texture3", version, payload));
        // The new resource is constructed before the assignment destroys the previous one, so a
        // test that streams several records releases the earlier textures along the way.
        made = std::make_unique<rhi::Texture3>(name);
        in = std::make_unique<io::MemInputStream>(records.back().data(), u32(records.back().size()));
        return made->stream_in(in.get());
    }
    std::vector<std::string> records;
    std::unique_ptr<rhi::Texture3> made;
    std::unique_ptr<io::MemInputStream> in;
};

TEST_F(Texture3Test, a_version_other_than_4_is_refused_with_the_mismatch_text)
{
    // One version below and one above 4 show that the match must be exact: a newer record is
    // refused just like an older one.
    for (u8 version : {u8(3), u8(5)}) {
        forget();
        device.clear_calls();
        EXPECT_FALSE(stream(plain_texture_payload(4, 4), version, "old"));
        const std::string text =
            "version mismatch in \"old\": need 4, got " + std::to_string(version) + "; package must be rebuilt";
        EXPECT_TRUE(logged('E', text)) << text;
        // The refusal comes before any device work, so there is no texture to clean up and the
        // handle keeps its invalid value.
        EXPECT_EQ(device.count(Op::CreateTexture2D), 0u);
        EXPECT_EQ(made->handle(), rhi::InvalidHandle);
    }
}

TEST_F(Texture3Test, a_cube_carries_its_levels_face_major)
{
    // A 4x4 cube with 3 levels has levels of 64, 16 and 4 bytes per face. All are multiples of
    // four, so no padding is written between them.
    Bytes b = tex3_head(rhi::textureCube, 0, rhi::fmtA8R8G8B8, 4, 4, 3);
    for (u32 f = 0; f < 6; ++f)
        for (u32 l = 0; l < 3; ++l) {
            const u32 size = (4u >> l) * (4u >> l) * 4;
            // The fill byte names its face and level, for example 0x21 for face 2, level 1 counted
            // from 0. That lets the staging check tell which level was written last.
            b.u32v(size).fill(size, u8(f * 16 + l));
        }
    // A zero auxiliary count closes the record. The word has to be there even when no block
    // follows.
    b.u32v(0);
    device.clear_calls();
    ASSERT_TRUE(stream(b.data));
    EXPECT_EQ(in->position(), in->size());
    // 6 faces times 3 levels give 18 uploads. This is an ASSERT because the loop below numbers the
    // uploads and would mislead on a wrong count.
    ASSERT_EQ(device.count(Op::UpdateSubresource), 18u);
    u32 n = 0;
    for (const d3d::NullDevice::Call& c : device.calls())
        if (c.op == Op::UpdateSubresource) {
            EXPECT_EQ(c.c, n) << "upload " << n; // subresource face * 3 + level, in record order
            ++n;
        }
    const rhi::TextureDX11* t = rhi::texture(made->handle());
    EXPECT_EQ(t->array_size, 6u);
    EXPECT_EQ(t->mip_levels, 3u);
    EXPECT_EQ(t->staging[0], u8(5 * 16 + 2)); // the last level written was face 6, level 2
    EXPECT_EQ(rhi::Texture3::from_handle(made->handle()), made.get());
}

TEST_F(Texture3Test, levels_are_padded_to_four_bytes_and_the_aux_block_is_kept)
{
    // With A8 texels and a height of 1 a level is as many bytes as it is wide, so the padding is
    // what lifts the width to the next multiple of four: 5 needs 3, 6 needs 2, 8 needs none.
    struct Case {
        u16 width;
        u32 padding;
    };
    for (const Case c : {Case{5, 3}, Case{8, 0}, Case{6, 2}}) {
        Bytes b = tex3_head(rhi::texture2D, 0, rhi::fmtA8, c.width, 1, 1);
        // The size word holds the unpadded width. Padding gets its own value, 0xEE, so that it
        // would show up if it were taken for pixels or for the auxiliary size.
        b.u32v(c.width).fill(c.width, 0x77).fill(c.padding, 0xEE);
        // A count of n stands for n * n * 12 bytes. Here 2 * 2 * 12 = 48, which makes index 47 the
        // last byte of the block.
        b.u32v(2).fill(2 * 2 * 12, 0x5A);
        ASSERT_TRUE(stream(b.data)) << c.width;
        EXPECT_EQ(in->position(), in->size()) << c.width;
        EXPECT_EQ(made->aux_count(), 2u);
        ASSERT_NE(made->aux_block(), nullptr);
        EXPECT_EQ(made->aux_block()[47], 0x5A);
        // The last texel of the row is the one next to the padding, so it must still read 0x77.
        EXPECT_EQ(rhi::texture(made->handle())->staging[c.width - 1], 0x77);
    }
    // Without an auxiliary block the record ends right after the pixels.
    Bytes b = tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 1, 1);
    b.u32v(4).fill(4, 1).u32v(0);
    ASSERT_TRUE(stream(b.data));
    EXPECT_EQ(in->position(), in->size());
    EXPECT_EQ(made->aux_block(), nullptr);
    // The resources made in the loop were destroyed as each new one replaced them, so releasing
    // this last one must bring the device back to no objects at all.
    made->release_gpu();
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(Texture3Test, a_block_record_becomes_the_initial_data_of_level_0)
{
    // An 8x8 DXT1 image is 2x2 blocks of 8 bytes, hence the 32 bytes of level 0.
    Bytes b =
        tex3_head(rhi::texture2D, rhi::texture3Block | rhi::texture3Srgb | rhi::texture3Flag2, rhi::fmtDXT1, 8, 8, 1);
    b.u32v(32).fill(32, 0xC3).u32v(0);
    device.clear_calls();
    ASSERT_TRUE(stream(b.data));
    EXPECT_EQ(in->position(), in->size());
    // The data goes in when the texture is created, so no separate upload may appear.
    EXPECT_EQ(device.count(Op::UpdateSubresource), 0u);
    d3d::Texture2D* t = rhi::texture(made->handle())->texture;
    ASSERT_GE(d3d::NullDevice::initial_record_count(t), 1u);
    const u8* data = static_cast<const u8*>(d3d::NullDevice::initial_record(t, 0)->data);
    // This compares addresses, not contents: the device must be handed the bytes inside the record
    // itself, after the record header, the 16 bytes of fixed fields and the 4-byte size word. A
    // copy made on the way would fail here.
    EXPECT_EQ(data, reinterpret_cast<const u8*>(records.back().data()) + rc::RecordHeader::Size + 16 + 4);
    // The sRGB flag of the record picks the sRGB variant of the block format.
    EXPECT_EQ(t->desc().format, d3d::Format::BC1_UNorm_SRGB);
    EXPECT_EQ(made->desc().flag2, 1u);
    EXPECT_STREQ(made->desc().name, "tex");
    EXPECT_EQ(made->size().x, 8);
}

TEST_F(Texture3Test, records_that_do_not_fit_are_refused_and_leave_no_texture)
{
    struct Case {
        const char* what;
        std::string payload;
        const char* message;
    };
    // A 4x4 A8 level is 16 bytes. The entry claims 17 and carries them padded to 20, so the record
    // is long enough and only the size mismatch can refuse it.
    const std::string big_level = tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 1).u32v(17).fill(20, 0).u32v(0).data;
    // The size word is right, but 8 of the 16 bytes it announces are absent.
    const std::string past_end = tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 1).u32v(16).fill(8, 0).data;
    // Two levels are declared and the record stops after the first, so reading fails where the
    // size word of level 1 should be.
    const std::string second_level_missing =
        tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 2).u32v(16).fill(16, 0).data;
    // The block and its 16 bytes agree with each other; it is level 0 that needs 32.
    const std::string short_block =
        tex3_head(rhi::texture2D, rhi::texture3Block, rhi::fmtDXT1, 8, 8, 1).u32v(16).fill(16, 0).u32v(0).data;
    const std::string long_block =
        tex3_head(rhi::texture2D, rhi::texture3Block, rhi::fmtDXT1, 8, 8, 1).u32v(4096).fill(32, 0).data;
    // 0x10000 * 0x10000 * 12 is a multiple of 2^32, so in 32 bits the block size would come out as
    // 0 and seem to fit. The check has to be done in 64 bits.
    const std::string huge_aux =
        tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 1, 1).u32v(4).fill(4, 0).u32v(0x10000).fill(12, 0).data;
    // The record stops right after its pixels, without the word that holds the auxiliary count.
    const std::string no_aux = tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 1, 1).u32v(4).fill(4, 0).data;
    // 32767 x 32767 texels without their bytes: refused before 4.7 GB are allocated.
    const std::string huge = tex3_head(rhi::texture2D, 0, rhi::fmtA8R8G8B8, 0x7FFF, 0x7FFF, 1).u32v(0).u32v(0).data;
    // 65535 x 65535 texels of 16 bytes: its level size needs 64 bits.
    const std::string wide =
        tex3_head(rhi::texture2D, rhi::texture3Block, rhi::fmtA32B32G32R32F, 0xFFFF, 0xFFFF, 1).u32v(16).data;
    // Each message is a fragment that identifies the check expected to fire. A 4x4 texture allows
    // 3 levels (4, 2, 1), so 4 is one too many. Cutting the header at 10 bytes ends it between
    // width and height. In the messages faces count from 1 and levels from 0: the one-face cube
    // reads its closing zero as the size of level 0 of face 2.
    const Case cases[] = {
        {"no levels", tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 0).u32v(0).data, "has no levels"},
        {"more levels than the size allows", tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 4).data,
         "cannot have 4 levels"},
        {"no width", tex3_head(rhi::texture2D, 0, rhi::fmtA8, 0, 4, 1).data, "is 0x4"},
        {"unknown format", tex3_head(rhi::texture2D, 0, 99, 4, 4, 1).data, "format 99"},
        {"header cut", tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 1).data.substr(0, 10), "inside its header"},
        {"level larger than its level", big_level, "holds 17 bytes"},
        {"level smaller than its level",
         tex3_head(rhi::texture2D, 0, rhi::fmtA8, 4, 4, 1).u32v(8).fill(8, 0).u32v(0).data,
         "holds 8 bytes, the level 16"},
        {"huge texture without its pixels", huge, "holds 0 bytes, the level 4294705156"},
        {"second face without its level",
         tex3_head(rhi::textureCube, 0, rhi::fmtA8, 1, 1, 1).u32v(1).fill(4, 0).u32v(0).data,
         "level 0 of face 2 of \"tex\" holds 0 bytes"},
        {"level past the record", past_end, "holds 16 bytes"},
        {"record ends between levels", second_level_missing, "ends before level 1 of face 1"},
        {"block smaller than level 0", short_block, "holds 16 bytes, level 0 needs 32"},
        {"block larger than the record", long_block, "holds 4096 bytes"},
        {"aux block past the record", huge_aux, "auxiliary block"},
        {"aux size missing", no_aux, "auxiliary size"},
        {"level beyond 32 bits", wide, "has a level of"},
    };
    for (const Case& c : cases) {
        forget();
        // Some of these records also raise an assertion, so the recorded expressions are emptied
        // for each case.
        asserts.expressions.clear();
        EXPECT_FALSE(stream(c.payload)) << c.what;
        EXPECT_TRUE(logged('E', c.message)) << c.what;
        EXPECT_EQ(made->handle(), rhi::InvalidHandle) << c.what;
        EXPECT_EQ(made->aux_block(), nullptr) << c.what;
        // Nothing may be left behind on the device, neither by this record nor by the resource of
        // the previous case, which stream() has just destroyed.
        EXPECT_EQ(device.live_objects(), 0u) << c.what;
    }
    // Level entries are judged before the device is asked for a texture.
    device.clear_calls();
    EXPECT_FALSE(stream(huge));
    EXPECT_EQ(device.count(Op::CreateTexture2D), 0u);
    // A record without levels is also reported with the descriptor's level field.
    asserts.expressions.clear();
    // The record without levels has to stay first in cases. Its refusal was checked in the loop,
    // so the result is ignored and just the assertion text matters.
    stream(cases[0].payload);
    ASSERT_EQ(asserts.expressions.size(), 1u);
    EXPECT_EQ(asserts.expressions[0], "_desc.mip_count");
}

TEST_F(Texture3Test, the_handle_table_leads_from_a_live_texture_back_to_its_resource)
{
    // The invalid handle is an ordinary input and gives null without an assertion, unlike the
    // out-of-range index that follows.
    EXPECT_EQ(rhi::Texture3::from_handle(rhi::InvalidHandle), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
    // An index past the table (all index bits set, yet not the invalid handle) is reported.
    EXPECT_EQ(rhi::Texture3::from_handle(0x1F0FFFFFu), nullptr);
    ASSERT_EQ(asserts.expressions.size(), 1u);
    EXPECT_EQ(asserts.expressions[0], "ti < (sizeof(_Tex)/sizeof(_Tex[0]))");
    asserts.reset();
    rhi::TextureDesc target;
    target.format = rhi::fmtA8R8G8B8;
    target.width = target.height = 16;
    target.render_target = true;
    // This texture is created directly, with no Texture3 behind it, so its live and valid handle
    // still leads to null.
    const rhi::Handle rt = rhi::create_texture(target);
    EXPECT_EQ(rhi::Texture3::from_handle(rt), nullptr);
    // It has to go before the streaming part, whose object count would otherwise include it.
    rhi::destroy_texture(rt);

    ASSERT_TRUE(stream(plain_texture_payload(4, 4)));
    const rhi::Handle h = made->handle();
    EXPECT_EQ(rhi::Texture3::from_handle(h), made.get());
    // Streaming again (a rebuild) replaces the texture; the old handle leads nowhere.
    in->seek(0);
    ASSERT_TRUE(made->stream_in(in.get()));
    // Four objects here would mean that the first texture and its view outlived the second
    // streaming.
    EXPECT_EQ(device.live_objects(), 2u); // the texture and its view
    EXPECT_EQ(rhi::Texture3::from_handle(made->handle()), made.get());
    // The rebuilt texture may be given the same handle value again, in which case the old handle
    // rightly leads to the resource. It can be tested as stale only when the values differ.
    if (made->handle() != h) {
        EXPECT_EQ(rhi::Texture3::from_handle(h), nullptr);
    }
    made->release_gpu();
    EXPECT_EQ(rhi::Texture3::from_handle(h), nullptr);
    EXPECT_EQ(made->handle(), rhi::InvalidHandle);
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(Texture3Test, package_textures_are_found_by_name_until_their_package_goes)
{
    rc::PackageWriter w;
    add(&w, "Texture3", "stone", 4, plain_texture_payload(8, 8));
    ASSERT_TRUE(load(w, "textures"));
    const rhi::Texture_ref ref = rhi::Texture_ref::by_name("stone");
    ASSERT_FALSE(ref.is_null());
    // The handle is copied out while the resource is alive, because it is looked up again after
    // the resource is gone.
    const rhi::Handle h = ref.resolve()->handle();
    EXPECT_NE(h, rhi::InvalidHandle);
    EXPECT_EQ(rhi::Texture3::from_handle(h), ref.resolve());
    // An unknown name gives a null reference and a warning, not an error.
    EXPECT_TRUE(rhi::Texture_ref::by_name("missing").is_null());
    EXPECT_TRUE(logged('W', "\"Texture3\" resource \"missing\" not found"));

    ASSERT_TRUE(rc::cache().unload_package("textures"));
    rc::cache().unload_all_packages();
    rhi::unregister_texture3_class(); // destroys the resources
    // The reference was not touched since it was resolved, so it has to notice by itself that its
    // resource no longer exists.
    EXPECT_TRUE(ref.is_null());
    EXPECT_EQ(rhi::Texture3::from_handle(h), nullptr);
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(Texture3Test, a_package_left_loaded_at_exit_ends_the_process_cleanly)
{
    // No static destructor releases a texture after the texture table is gone (the sanitizer
    // build reports the use after free this once was).
    rc::PackageWriter w;
    add(&w, "Texture3", "left", 4, plain_texture_payload(4, 4));
    // The statement runs in a child process, and the load is inside it so that the package is
    // still loaded when that process exits. Code 2 marks a failed load, which keeps it apart from
    // the clean exit with 0.
    EXPECT_EXIT(
        {
            if (!load(w, "left_loaded") || texture("left") == nullptr)
                std::exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Texture3Test, the_writer_makes_the_mip_chain_of_an_image)
{
    img::Image32 image;
    // 8x4 texels of 4 bytes make 128. All bytes are equal, so averaging them into smaller levels
    // leaves 0x20 everywhere.
    std::vector<u8> pixels(8 * 4 * 4, 0x20);
    ASSERT_TRUE(image.allocate(8, 4, pixels.data()));
    const img::Image32* faces[1] = {&image};
    io::MemOutputStream out;
    ASSERT_TRUE(rhi::write_texture3_from_images(faces, 1, 0, true, &out));
    // 8x4, 4x2, 2x1, 1x1 texels of 4 bytes.
    Bytes expect = tex3_head(rhi::texture2D, rhi::texture3Srgb, rhi::fmtA8R8G8B8, 8, 4, 4);
    const std::string text = stream_text(out);
    ASSERT_GT(text.size(), expect.data.size());
    EXPECT_EQ(text.substr(0, expect.data.size()), expect.data);
    // 16 bytes of fixed fields, 4 size words, the levels of 128, 32, 8 and 4 bytes and the
    // auxiliary count add up to 208.
    EXPECT_EQ(text.size(), 16u + 4 * 4 + 128 + 32 + 8 + 4 + 4);
    device.clear_calls();
    ASSERT_TRUE(stream(text));
    EXPECT_EQ(in->position(), in->size());
    EXPECT_EQ(device.count(Op::UpdateSubresource), 4u);
    EXPECT_EQ(rhi::texture(made->handle())->staging[0], 0x20);

    // A cube from six faces; a face of another size is refused.
    const img::Image32* cube[6] = {&image, &image, &image, &image, &image, &image};
    io::MemOutputStream cube_out;
    ASSERT_TRUE(rhi::write_texture3_from_images(cube, 6, 2, false, &cube_out));
    ASSERT_TRUE(stream(stream_text(cube_out)));
    EXPECT_EQ(rhi::texture(made->handle())->array_size, 6u);
    img::Image32 other;
    ASSERT_TRUE(other.allocate(4, 4, nullptr));
    // One 4x4 face among five of 8x4 is enough for a refusal, and the output must stay empty.
    cube[3] = &other;
    io::MemOutputStream bad;
    EXPECT_FALSE(rhi::write_texture3_from_images(cube, 6, 2, false, &bad));
    EXPECT_EQ(bad.size(), 0u);
}

TEST_F(Texture3Test, the_writer_refuses_what_the_record_cannot_hold_and_writes_nothing)
{
    const std::vector<u8> pixels(4 * 4 * 4, 0x11);
    // Both arrays have a single entry. The case that claims 4 levels therefore needs the writer to
    // reject the count before it looks at a second entry.
    const void* levels[1] = {pixels.data()};
    const u32 sizes[1] = {u32(pixels.size())};
    const u8 aux[2 * 2 * 12] = {};
    struct Case {
        const char* what;
        u32 width, level_count, size, aux_count;
        const void* aux;
    };
    // The good level is 4 * 4 * 4 = 64 bytes, so 60 is wrong by one texel. An auxiliary count of
    // 20000 means 4,800,000,000 bytes, above the 32-bit limit; it comes with a real pointer so
    // that the size, not a null block, is the reason for refusal.
    const Case cases[] = {
        {"no width", 0, 1, 64, 0, nullptr},
        {"no levels", 4, 0, 64, 0, nullptr},
        {"more levels than the size allows", 4, 4, 64, 0, nullptr},
        {"a level of the wrong size", 4, 1, 60, 0, nullptr},
        {"an auxiliary size without its block", 4, 1, 64, 2, nullptr},
        {"an auxiliary block past 32 bits", 4, 1, 64, 20000, aux},
    };
    for (const Case& c : cases) {
        rhi::Texture3Source src;
        src.width = c.width;
        src.height = 4;
        src.level_count = c.level_count;
        u32 level_size[1] = {c.size};
        src.levels = levels;
        src.sizes = c.size == sizes[0] ? sizes : level_size;
        src.aux_count = c.aux_count;
        src.aux = c.aux;
        io::MemOutputStream out;
        // Dropping the earlier log lines makes sure the error found below belongs to this case.
        forget();
        EXPECT_FALSE(rhi::write_texture3_payload(src, &out)) << c.what;
        EXPECT_EQ(out.size(), 0u) << c.what;
        EXPECT_FALSE(RecordingOutput::of_level('E').empty()) << c.what;
    }
    // The same source with its auxiliary block reads back.
    rhi::Texture3Source src;
    // The format and level count are left at the defaults of Texture3Source, which have to
    // describe one level of 64 bytes here.
    src.width = src.height = 4;
    src.levels = levels;
    src.sizes = sizes;
    src.aux_count = 2;
    src.aux = aux;
    io::MemOutputStream out;
    ASSERT_TRUE(rhi::write_texture3_payload(src, &out));
    ASSERT_TRUE(stream(stream_text(out)));
    EXPECT_EQ(in->position(), in->size());
    EXPECT_EQ(made->aux_count(), 2u);
}

} // namespace
} // namespace tarnel::test
