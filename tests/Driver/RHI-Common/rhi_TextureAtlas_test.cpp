// Texture atlases: records, pattern lookups in name order, re-streaming, refusal of records that
// do not fit, duplicate names, the dump, and packing with the writer.
#include "Engine/Utility/Image/Image32.h"
#include "TextureTestSupport.h"

#include <memory>

namespace tarnel::test {
namespace {

// The vectors are taken by value because the writer wants plain pointers to their elements. A
// failure is reported with EXPECT, since the ASSERT macros need a function that returns void.
std::string atlas_payload(std::vector<const char*> pages, std::vector<rhi::AtlasRecordImage> images)
{
    io::MemOutputStream out;
    EXPECT_TRUE(
        rhi::write_texture_atlas3_payload(pages.data(), u32(pages.size()), images.data(), u32(images.size()), &out));
    return stream_text(out);
}

// The edges are fractions of the page, from 0 to 1, not texels: on the 64x32 page a right edge of
// 0.25 lies at texel 16.
rhi::AtlasRecordImage img(const char* name, u32 page, f32 l, f32 t, f32 r, f32 b)
{
    return rhi::AtlasRecordImage{name, page, l, t, r, b, false};
}

// An atlas turns its page names into texture references while it streams, so both pages have to be
// loaded before a test streams its first record.
class AtlasTest : public TextureResourceTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, as the package load relies on it. The log is emptied
        // at the end so that the tests see no messages from loading the pages.
        TextureResourceTest::SetUp();
        rc::PackageWriter w;
        add(&w, "Texture3", "page_a", 4, plain_texture_payload(64, 32));
        add(&w, "Texture3", "page_b", 4, plain_texture_payload(16, 16));
        ASSERT_TRUE(load(w, "pages"));
        forget();
    }
    // The input stream ends with this call while the record bytes stay in records. An atlas may
    // therefore not hold on to the stream after stream_in.
    bool stream(rhi::TextureAtlas* atlas, const std::string& payload, u8 version = 6)
    {
        records.push_back(texture_record("TextureAtlas3", version, payload));
        io::MemInputStream in(records.back().data(), u32(records.back().size()));
        return atlas->stream_in(&in);
    }
    // The page must be loaded, because the result of the lookup is dereferenced unchecked.
    static rhi::Handle page_texture(const char* name) { return texture(name)->handle(); }
    std::vector<std::string> records;
};

TEST_F(AtlasTest, a_pattern_gives_the_matching_images_in_name_order)
{
    rhi::TextureAtlas atlas("fx");
    // fire03 is written before fire02 on purpose, so a search that kept record order would fail
    // the checks on frames 1 and 2.
    ASSERT_TRUE(
        stream(&atlas, atlas_payload({"page_a", "page_b"},
                                     {img("fire01", 0, 0, 0, 0.25f, 0.5f), img("fire03", 1, 0.5f, 0, 1, 1),
                                      img("fire02", 0, 0.25f, 0, 0.5f, 0.5f), img("smoke", 1, 0, 0, 0.5f, 0.5f)})));
    EXPECT_EQ(atlas.page_count(), 2u);
    EXPECT_EQ(atlas.image_count(), 4u);
    Array<rhi::TextureFrame> frames;
    ASSERT_EQ(atlas.find_images("fire*", &frames), 3u);
    ASSERT_EQ(frames.count(), 3u);
    EXPECT_EQ(frames[0].texture, page_texture("page_a"));
    EXPECT_FLOAT_EQ(frames[0].right, 0.25f);
    EXPECT_FLOAT_EQ(frames[1].left, 0.25f); // fire02
    EXPECT_EQ(frames[2].texture, page_texture("page_b"));
    EXPECT_EQ(atlas.page_index(frames[2].texture), 1u);

    // A search that matches replaces the list: the three frames from before give way to one.
    ASSERT_EQ(atlas.find_images("fire02", &frames), 1u);
    EXPECT_FLOAT_EQ(frames[0].left, 0.25f);
    // No match: 0 and the list stays as it was.
    EXPECT_EQ(atlas.find_images("fire", &frames), 0u);
    EXPECT_EQ(atlas.find_images("ice*", &frames), 0u);
    EXPECT_EQ(frames.count(), 1u);
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
}

TEST_F(AtlasTest, an_empty_record_loads_and_versions_and_signatures_are_checked)
{
    rhi::TextureAtlas atlas("ui");
    // Zero pages and zero images are a valid record, not a damaged one.
    EXPECT_TRUE(stream(&atlas, atlas_payload({}, {})));
    EXPECT_EQ(atlas.page_count(), 0u);
    EXPECT_EQ(atlas.image_count(), 0u);

    EXPECT_FALSE(stream(&atlas, atlas_payload({}, {}), 5));
    EXPECT_TRUE(logged('E', "version mismatch in \"ui\": need 6, got 5; package must be rebuilt"));
    forget();
    std::string bad = atlas_payload({}, {});
    // The signature is the first word of the payload, so changing byte 0 spoils it. Such a record
    // is refused silently, with neither an error nor a warning, while a wrong version is reported.
    bad[0] = 'X';
    EXPECT_FALSE(stream(&atlas, bad));
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    EXPECT_TRUE(RecordingOutput::of_level('W').empty());
}

TEST_F(AtlasTest, streaming_again_replaces_pages_and_images)
{
    rhi::TextureAtlas atlas("ui");
    ASSERT_TRUE(
        stream(&atlas, atlas_payload({"page_a", "page_b"}, {img("a", 0, 0, 0, 1, 1), img("b", 1, 0, 0, 1, 1)})));
    // Page index 0 meant page_a in the first record and means page_b in this one. Pages left over
    // from before would send the new image to the wrong texture.
    ASSERT_TRUE(stream(&atlas, atlas_payload({"page_b"}, {img("c", 0, 0, 0, 0.5f, 0.5f)})));
    EXPECT_EQ(atlas.page_count(), 1u);
    EXPECT_EQ(atlas.page(0).resolve(), texture("page_b"));
    EXPECT_EQ(atlas.image("a"), nullptr);
    ASSERT_NE(atlas.image("c"), nullptr);
    EXPECT_EQ(atlas.image("c")->frame(0).texture, page_texture("page_b"));
    Array<rhi::TextureFrame> frames;
    // The star matches each name, so a count of 1 shows that b is gone as well as a.
    EXPECT_EQ(atlas.find_images("*", &frames), 1u);
}

TEST_F(AtlasTest, a_page_that_is_not_loaded_keeps_a_null_reference_and_dumps_without_size)
{
    rhi::TextureAtlas atlas("ui");
    // A missing page does not fail the load. The page keeps its slot, so the indices of the other
    // pages stay right, and its image can still be looked up.
    ASSERT_TRUE(
        stream(&atlas, atlas_payload({"page_a", "gone"}, {img("x", 0, 0, 0, 0.5f, 0.25f), img("y", 1, 0, 0, 1, 1)})));
    EXPECT_TRUE(atlas.page(1).is_null());
    EXPECT_EQ(atlas.image("y")->frame(0).texture, rhi::InvalidHandle);
    // Its image holds no texture set (one with a missing texture would be an assertion), and
    // the atlas names the page.
    EXPECT_EQ(atlas.image("y")->frame(0).texture_set, rhi::InvalidHandle);
    EXPECT_NE(atlas.image("x")->frame(0).texture_set, rhi::InvalidHandle);
    EXPECT_TRUE(logged('E', "page 1 of \"ui\": texture \"gone\" is not loaded; its images draw nothing\n"));
    forget();
    atlas.dump(1);
    EXPECT_TRUE(logged('p', "  ui\n"));
    EXPECT_TRUE(logged('p', "      [00] \"page_a\" 64x32\n"));
    EXPECT_TRUE(logged('p', "      [01] \"gone\" (not loaded)\n"));
    // The size in texels comes from the page: 0.5 * 64 = 32 and 0.25 * 32 = 8. Image y has no page
    // to measure against, so its line gives no size.
    EXPECT_TRUE(logged('p', "tex#0 \"x\" 32x8\n"));
    EXPECT_TRUE(logged('p', "tex#- \"y\" (page not loaded)\n"));
}

TEST_F(AtlasTest, a_later_image_of_the_same_name_replaces_the_earlier_one)
{
    // The atlas is on the heap so that the test can destroy it and then count the texture sets
    // once more.
    auto atlas = std::make_unique<rhi::TextureAtlas>("ui");
    ASSERT_TRUE(stream(atlas.get(), atlas_payload({"page_a", "page_b"},
                                                  {img("dup", 0, 0, 0, 1, 1), img("dup", 1, 0, 0, 0.5f, 0.5f)})));
    EXPECT_EQ(atlas->image_count(), 1u);
    EXPECT_EQ(atlas->image("dup")->frame(0).texture, page_texture("page_b"));
    EXPECT_EQ(rhi::texture_set_count(), 1u); // the replaced image gave its set back
    atlas.reset();
    EXPECT_EQ(rhi::texture_set_count(), 0u);
}

TEST_F(AtlasTest, records_with_counts_or_indices_that_do_not_fit_are_refused)
{
    // Name table with the names "page_a" (0) and "im" (1).
    auto head = [](u32 pages) {
        // Names are numbered in the order they are added, and the records below refer to them by
        // that number.
        NameTable names(mem::tmp_mem());
        names.add("page_a");
        names.add("im");
        io::MemOutputStream out;
        out.write_u32(rhi::TextureAtlasSignature);
        names.write(&out);
        out.write_u32(pages);
        return Bytes().raw(out.data(), out.size());
    };
    auto image = [](Bytes b, u32 name, u32 page) {
        // An image is seven words: name, page, four edges and a closing zero. The head comes in by
        // value, and the auto return type gives back a copy, so nothing refers to the parameter
        // after the call.
        return b.u32v(name).u32v(page).f32v(0).f32v(0).f32v(1).f32v(1).u32v(0);
    };
    struct Case {
        const char* what;
        std::string payload;
        const char* message;
    };
    // After the head come one name index per page, the image count and the images. In the third
    // case 0 is the name of the page and 3 the count, with no image behind it. The fourth has one
    // page, so the largest valid page index is 0.
    const Case cases[] = {
        {"page count past the record", head(1000).data, "claims 1000 pages"},
        {"page name outside the table", head(1).u32v(7).u32v(0).data, "names entry 7 of 2 names"},
        {"image count past the record", head(1).u32v(0).u32v(3).data, "claims 3 images"},
        {"page index outside the pages", image(head(1).u32v(0).u32v(1), 1, 1).data, "page 1 of 1"},
        {"image name outside the table", image(head(1).u32v(0).u32v(1), 9, 0).data, "has name 9 of 2"},
        {"pages cut", head(1).data, "ends before its pages"},
    };
    for (const Case& c : cases) {
        rhi::TextureAtlas atlas("bad");
        forget();
        std::string payload = c.payload;
        // The last word of the head is the page count. Taking its 4 bytes away leaves a record
        // that ends right after the name table.
        if (std::string(c.what) == "pages cut")
            payload.resize(payload.size() - 4);
        EXPECT_FALSE(stream(&atlas, payload)) << c.what;
        EXPECT_TRUE(logged('E', c.message)) << c.what;
        // The image cases fail after the page was already read, yet the atlas must end up empty
        // and not half filled.
        EXPECT_EQ(atlas.page_count(), 0u) << c.what;
        EXPECT_EQ(atlas.image_count(), 0u) << c.what;
    }
    EXPECT_EQ(rhi::texture_set_count(), 0u);
}

TEST_F(AtlasTest, atlases_in_packages_are_found_by_name)
{
    rc::PackageWriter w;
    add(&w, "TextureAtlas3", "hud", 6, atlas_payload({"page_a"}, {img("icon", 0, 0, 0, 1, 1)}));
    ASSERT_TRUE(load(w, "hud_pkg"));
    rhi::TextureAtlas* atlas = rhi::TextureAtlas::resolve(rhi::TextureAtlas::by_name("hud"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->image("icon"), nullptr);
    // Here a missing name gives the general invalid handle of the resource system, not the one of
    // the rhi namespace.
    EXPECT_EQ(rhi::TextureAtlas::by_name("nope"), tarnel::InvalidHandle);
}

TEST(AtlasPacking, images_are_packed_into_pages_without_overlap)
{
    std::vector<std::unique_ptr<img::Image32>> images;
    std::vector<rhi::AtlasImageSource> list;
    // The areas add up to 386 texels and a 16x16 page has 256, so at least two pages are needed
    // however well they are packed.
    const u32 sizes[][2] = {{10, 6}, {6, 10}, {16, 4}, {7, 7}, {3, 3}, {12, 12}};
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (u32 i = 0; i < 6; ++i) {
        // The list keeps plain pointers to the images. Each image has its own heap allocation, so
        // those pointers stay good when the vector grows.
        images.push_back(std::make_unique<img::Image32>());
        // Each image is filled with its index plus 1, which tells the images apart and leaves 0
        // for texels no image covers. This buffer is gone after the round, so the image needs its
        // own copy.
        std::vector<u8> px(sizes[i][0] * sizes[i][1] * 4, u8(i + 1));
        ASSERT_TRUE(images.back()->allocate(sizes[i][0], sizes[i][1], px.data()));
        list.push_back(rhi::AtlasImageSource{names[i], images.back().get()});
    }
    Array<rhi::AtlasPlacement> at;
    u32 pages = 0;
    ASSERT_TRUE(rhi::pack_atlas(list.data(), 6, 16, 16, &at, &pages));
    ASSERT_EQ(at.count(), 6u);
    EXPECT_GE(pages, 2u);
    for (u32 i = 0; i < 6; ++i) {
        ASSERT_LT(at[i].page, pages);
        EXPECT_LE(at[i].x + sizes[i][0], 16u);
        EXPECT_LE(at[i].y + sizes[i][1], 16u);
        for (u32 j = 0; j < i; ++j) {
            if (at[i].page != at[j].page)
                continue;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Touching counts as apart: an image 10 wide at x 0 and another at x 10 do not
            // overlap.
            const bool apart = at[i].x >= at[j].x + sizes[j][0] || at[j].x >= at[i].x + sizes[i][0] ||
                               at[i].y >= at[j].y + sizes[j][1] || at[j].y >= at[i].y + sizes[i][1];
            EXPECT_TRUE(apart) << names[i] << " overlaps " << names[j];
        }
    }
    // Each page shows its images' texels where they were placed.
    for (u32 p = 0; p < pages; ++p) {
        img::Image32 page;
        ASSERT_TRUE(rhi::compose_atlas_page(list.data(), 6, at.data(), p, 16, 16, &page));
        for (u32 i = 0; i < 6; ++i) {
            if (at[i].page == p) {
                // This is the first byte of the image's top left texel, with rows of 16 texels of
                // 4 bytes. A placement at x 10, y 0 gives offset 40.
                EXPECT_EQ(page.pixels[(at[i].y * 16 + at[i].x) * 4], u8(i + 1)) << names[i];
            }
        }
    }
    Array<rhi::AtlasRecordImage> recs;
    rhi::atlas_record_images(list.data(), 6, at.data(), 16, 16, &recs);
    // The records keep the order of the list, so index 5 is the 12x12 image, which spans 0.75 of
    // the page width.
    EXPECT_FLOAT_EQ(recs[5].right - recs[5].left, 12.0f / 16.0f);

    // An image larger than a page cannot be packed.
    img::Image32 big;
    // The height would fit and the width is one texel too large, so a single side is enough to
    // refuse the image.
    ASSERT_TRUE(big.allocate(17, 2, nullptr));
    const rhi::AtlasImageSource too_big[] = {{"big", &big}};
    EXPECT_FALSE(rhi::pack_atlas(too_big, 1, 16, 16, &at, &pages));
}

} // namespace
} // namespace tarnel::test
