// Texture images: the name forms of construct, frames and their texture sets, the frame
// accessor's dummy, and the named-texture table.
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "TextureTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Loads one package for every test: the textures "ui_page0" and "backdrop", and the atlases "ui"
// (three images) and "a.b" (one), both of which cut their images from "ui_page0". "backdrop"
// belongs to no atlas, so a texture set for it exists only while an image under test holds one.
class TextureImageTest : public TextureResourceTest {
protected:
    void SetUp() override
    {
        TextureResourceTest::SetUp();
        const char* pages[] = {"ui_page0"};
        // Each record gives name, page index, left, top, right, bottom and rotated. button_b is
        // listed before button_a on purpose for the order test: frames that came in record order
        // would show up there at once.
        const rhi::AtlasRecordImage ui[] = {{"button_b", 0, 0.5f, 0, 1, 0.5f, false},
                                            {"button_a", 0, 0, 0, 0.5f, 0.5f, true},
                                            {"logo", 0, 0, 0.5f, 1, 1, false}};
        const rhi::AtlasRecordImage dotted[] = {{"c", 0, 0, 0, 1, 1, false}};
        io::MemOutputStream a, b;
        ASSERT_TRUE(rhi::write_texture_atlas3_payload(pages, 1, ui, 3, &a));
        ASSERT_TRUE(rhi::write_texture_atlas3_payload(pages, 1, dotted, 1, &b));
        rc::PackageWriter w;
        add(&w, "Texture3", "ui_page0", 4, plain_texture_payload(32, 32));
        add(&w, "Texture3", "backdrop", 4, plain_texture_payload(8, 8));
        add(&w, "TextureAtlas3", "ui", 6, stream_text(a));
        add(&w, "TextureAtlas3", "a.b", 6, stream_text(b));
        ASSERT_TRUE(load(w, "ui"));
        // Taken after the load as the baseline of the later count checks. It is compared as a
        // difference, so the tests need not know how many sets the atlases share.
        atlas_sets = rhi::texture_set_count(); // the atlases' own images hold these
        forget();
    }
    // The name must be one of the loaded textures, because the lookup's result is dereferenced at
    // once.
    static rhi::Handle tex(const char* name) { return texture(name)->handle(); }
    u32 atlas_sets = 0;
};

TEST_F(TextureImageTest, a_pattern_name_gives_one_frame_per_matching_atlas_image_in_name_order)
{
    rhi::TextureImage image;
    // The text before the dot picks the atlas and the rest is matched against its image names, so
    // button_a and button_b fit and logo does not.
    ASSERT_EQ(image.construct("ui.button*"), 2u);
    ASSERT_EQ(image.frame_count(), 2u);
    EXPECT_FLOAT_EQ(image.frame(0).left, 0.0f); // button_a
    EXPECT_EQ(image.frame(0).rotated, 1u);
    EXPECT_FLOAT_EQ(image.frame(1).left, 0.5f);
    EXPECT_EQ(image.frame(0).texture, tex("ui_page0"));
    // Each frame holds a set of its own acquisition, binding the page as "albedo".
    const rhi::TextureSet* set = rhi::texture_set(image.frame(0).texture_set);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->texture[0], tex("ui_page0"));
    EXPECT_STREQ(set->name[0].c_str(), "albedo");
    // Both frames bind the same single page and therefore share one set, which is why releasing
    // them takes two references from it. The set stays readable afterwards because the atlases'
    // own images still hold it.
    const u32 before = set->ref_count;
    image.release_frames();
    EXPECT_EQ(image.frame_count(), 0u);
    EXPECT_EQ(set->ref_count, before - 2);

    // The same object can be constructed again after a release. A top of 0.5 identifies logo, as
    // both buttons start at 0.
    ASSERT_EQ(image.construct("ui.logo"), 1u);
    EXPECT_FLOAT_EQ(image.frame(0).top, 0.5f);
}

TEST_F(TextureImageTest, a_plain_name_takes_the_whole_texture)
{
    rhi::TextureImage image;
    // Without a dot the name is looked up as a texture, and the frame spans 0 to 1 both ways,
    // unrotated.
    ASSERT_EQ(image.construct("backdrop"), 1u);
    const rhi::TextureFrame& f = image.frame(0);
    EXPECT_EQ(f.texture, tex("backdrop"));
    EXPECT_FLOAT_EQ(f.left, 0.0f);
    EXPECT_FLOAT_EQ(f.top, 0.0f);
    EXPECT_FLOAT_EQ(f.right, 1.0f);
    EXPECT_FLOAT_EQ(f.bottom, 1.0f);
    EXPECT_EQ(f.rotated, 0u);
    EXPECT_NE(f.texture_set, rhi::InvalidHandle);
    // A missing texture leaves no frame.
    EXPECT_EQ(image.construct("nowhere"), 0u);
    EXPECT_EQ(image.frame_count(), 0u);
    // The failed construct has also given back the set of the earlier "backdrop" frame: the image
    // is still alive here, yet the count is at the baseline.
    EXPECT_EQ(rhi::texture_set_count(), atlas_sets);
}

TEST_F(TextureImageTest, missing_images_and_atlases_are_reported)
{
    rhi::TextureImage image;
    // Starts from a valid frame, so that the zero count after the failed construct shows the old
    // frame was dropped and not merely that none was added.
    ASSERT_EQ(image.construct("ui.logo"), 1u);
    EXPECT_EQ(image.construct("ui.nothing"), 0u);
    EXPECT_TRUE(logged('W', "atlas \"ui\" has no image(s) named \"nothing\""));
    EXPECT_EQ(image.frame_count(), 0u);
    // An absent atlas is logged as an error, whereas an atlas without the wanted image gives only
    // a warning.
    EXPECT_EQ(image.construct("missing.x"), 0u);
    EXPECT_TRUE(logged('E', "tex-atlas \"missing\" not found"));
    // The page's set is back to the references of the four atlas images.
    const rhi::TextureAtlas* ui = rhi::TextureAtlas::resolve(rhi::TextureAtlas::by_name("ui"));
    // Three references come from the images of "ui" and one from the image of "a.b". The fifth,
    // which the "ui.logo" frame took, went back when the next construct failed.
    EXPECT_EQ(rhi::texture_set(ui->image("logo")->frame(0).texture_set)->ref_count, 4u);
}

TEST_F(TextureImageTest, a_name_without_an_atlas_part_is_refused_and_leaves_the_image_as_it_was)
{
    rhi::TextureImage image;
    ASSERT_EQ(image.construct("backdrop"), 1u);
    // One name is empty and the other has an empty part before its dot. Unlike a well-formed name
    // that finds nothing, these must not cost the image its present frame.
    for (const char* name : {"", ".x"}) {
        forget();
        EXPECT_EQ(image.construct(name), 0u) << name;
        EXPECT_TRUE(logged('W', std::string("invalid image name (\"") + name +
                                    "\"), ignoring construction (name must be in \"atlas.image\" format)"))
            << name;
        EXPECT_EQ(image.frame_count(), 1u) << name;
        EXPECT_EQ(image.frame(0).texture, tex("backdrop")) << name;
    }
}

TEST_F(TextureImageTest, a_name_with_several_dots_splits_at_the_last)
{
    rhi::TextureImage image;
    // The atlas is "a.b" and the image "c". A split at the first dot would ask for an atlas "a",
    // which the package does not have.
    ASSERT_EQ(image.construct("a.b.c"), 1u);
    EXPECT_EQ(image.frame(0).texture, tex("ui_page0"));
}

TEST_F(TextureImageTest, set_makes_one_frame_and_a_frame_past_the_end_is_a_dummy)
{
    rhi::TextureImage image;
    // The arguments are texture, left, top, right, bottom and rotated. The caller passes no
    // texture set; the image acquires one for the frame itself.
    image.set(tex("backdrop"), 0.25f, 0.5f, 0.75f, 1.0f, true);
    ASSERT_EQ(image.frame_count(), 1u);
    EXPECT_EQ(image.frame(0).rotated, 1u);
    EXPECT_NE(image.frame(0).texture_set, rhi::InvalidHandle);
    image.set(tex("ui_page0"), 0, 0, 1, 1, false);
    EXPECT_EQ(image.frame_count(), 1u);
    // The set for "ui_page0" was already alive through the atlases, so the new frame adds a
    // reference but no set. Equality with the baseline therefore means the "backdrop" set is gone.
    EXPECT_EQ(rhi::texture_set_count(), atlas_sets); // the first set went back

    // The warning shows index/count, here 5/1. The caller still gets a frame it can read, with
    // invalid handles and a zero right edge.
    const rhi::TextureFrame& dummy = image.frame(5);
    EXPECT_TRUE(logged('W', "invalid frame requested (5/1),returning dummy"));
    EXPECT_EQ(dummy.texture, rhi::InvalidHandle);
    EXPECT_EQ(dummy.texture_set, rhi::InvalidHandle);
    EXPECT_FLOAT_EQ(dummy.right, 0.0f);
}

// One image taken from one frame to many and back: frame 0 lies in the image, the frames past it
// in a block, and every step must answer the same frames, each with its own set, as a list did.
TEST_F(TextureImageTest, an_image_between_one_frame_and_many_keeps_its_frames_and_their_sets_exact)
{
    // The expected values of one frame. Texture, left, top and rotated are enough to tell the five
    // frames used below apart.
    struct Frame {
        const char* texture;
        f32 left, top;
        u8 rotated;
    };
    // One change to the image with the state it must leave. set and release_frames answer nothing
    // that is tested, so their lambdas return the expected number themselves.
    struct Step {
        const char* what;
        std::function<u32(rhi::TextureImage&)> apply; // answers what construct answers
        u32 answer;
        std::vector<Frame> frames;
    };
    const Frame button_a{"ui_page0", 0, 0, 1}, button_b{"ui_page0", 0.5f, 0, 0}, logo{"ui_page0", 0, 0.5f, 0};
    const Frame whole{"backdrop", 0, 0, 0}, corner{"backdrop", 0.25f, 0.5f, 1};
    // The order matters, since all steps act on one image and each starts from the frames the step
    // before left. The frame counts run 1, 3, 1, 2, 0, 1, 3, 0, 1, which covers growing,
    // shrinking, emptying and a failed lookup while many frames are held.
    const Step steps[] = {
        {"one atlas image", [](rhi::TextureImage& i) { return i.construct("ui.logo"); }, 1, {logo}},
        {"every atlas image", [](rhi::TextureImage& i) { return i.construct("ui.*"); }, 3, {button_a, button_b, logo}},
        {"set over many",
         [&](rhi::TextureImage& i) {
             i.set(tex("backdrop"), 0.25f, 0.5f, 0.75f, 1.0f, true);
             return 1u;
         },
         1,
         {corner}},
        {"two atlas images", [](rhi::TextureImage& i) { return i.construct("ui.button*"); }, 2, {button_a, button_b}},
        {"released",
         [](rhi::TextureImage& i) {
             i.release_frames();
             return 0u;
         },
         0,
         {}},
        {"a whole texture", [](rhi::TextureImage& i) { return i.construct("backdrop"); }, 1, {whole}},
        {"many again", [](rhi::TextureImage& i) { return i.construct("ui.*"); }, 3, {button_a, button_b, logo}},
        {"no match", [](rhi::TextureImage& i) { return i.construct("ui.nothing"); }, 0, {}},
        {"one after none", [](rhi::TextureImage& i) { return i.construct("ui.button_b"); }, 1, {button_b}},
    };
    const rhi::TextureAtlas* ui = rhi::TextureAtlas::resolve(rhi::TextureAtlas::by_name("ui"));
    ASSERT_NE(ui, nullptr);
    const rhi::TextureSet* page_set = rhi::texture_set(ui->image("logo")->frame(0).texture_set);
    ASSERT_NE(page_set, nullptr);
    const u32 page_refs = page_set->ref_count; // the atlas images' own
    {
        // Lives in an inner scope so that its destructor has run before the last two checks.
        rhi::TextureImage image;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            forget();
            EXPECT_EQ(step.apply(image), step.answer);
            // Must stop the test on a mismatch, because the loop below indexes step.frames with
            // the image's own count.
            ASSERT_EQ(image.frame_count(), step.frames.size());
            u32 on_page = 0, on_backdrop = 0;
            for (u32 i = 0; i < image.frame_count(); ++i) {
                const rhi::TextureFrame& f = image.frame(i);
                EXPECT_EQ(f.texture, tex(step.frames[i].texture)) << i;
                EXPECT_FLOAT_EQ(f.left, step.frames[i].left) << i;
                EXPECT_FLOAT_EQ(f.top, step.frames[i].top) << i;
                EXPECT_EQ(f.rotated, step.frames[i].rotated) << i;
                EXPECT_EQ(&image._frames[i], &f) << i; // the list's element is the frame answered
                const rhi::TextureSet* set = rhi::texture_set(f.texture_set);
                ASSERT_NE(set, nullptr) << i;
                EXPECT_EQ(set->texture[0], f.texture) << i;
                (f.texture == tex("ui_page0") ? on_page : on_backdrop) += 1;
            }
            // Each frame holds one reference of its own, and what earlier steps took went back.
            EXPECT_EQ(page_set->ref_count, page_refs + on_page);
            // However many frames use "backdrop", they share one set, so it adds one to the count
            // or nothing.
            EXPECT_EQ(rhi::texture_set_count(), atlas_sets + (on_backdrop != 0 ? 1u : 0u));
            // Past the end: the dummy, with the warning.
            const u32 n = image.frame_count();
            // n is the first index past the end. For the steps that leave no frame this is
            // frame(0), so the case of an empty image is covered too.
            const rhi::TextureFrame& dummy = image.frame(n);
            EXPECT_EQ(dummy.texture, rhi::InvalidHandle);
            EXPECT_TRUE(logged('W', "invalid frame requested (" + std::to_string(n) + "/" + std::to_string(n) + ")"));
        }
    }
    // The image's end gives back the last step's sets.
    EXPECT_EQ(page_set->ref_count, page_refs);
    EXPECT_EQ(rhi::texture_set_count(), atlas_sets);
}

TEST(NamedTextures, publishing_a_name_again_replaces_its_texture)
{
    // The table is shared by the whole process and may already hold names, so the test counts from
    // what it finds.
    u32 before = 0;
    rhi::named_textures(&before);
    rhi::set_named_texture("Depth", 0x1F000001u);
    rhi::set_named_texture("Depth", 0x1F000002u);
    rhi::set_named_texture("Shadow", 0x1F000003u);
    u32 count = 0;
    const rhi::NamedTexture* table = rhi::named_textures(&count);
    // Three calls publish two names, so the table grows by two, provided neither name was in it
    // before.
    EXPECT_EQ(count, before + 2);
    u32 depth = 0;
    // Walks the whole table instead of stopping at the first hit, so that a second "Depth" entry
    // would be counted.
    for (u32 i = 0; i < count; ++i) {
        if (table[i].name.id() == core::hash_string("Depth")) {
            ++depth;
            EXPECT_EQ(table[i].texture, 0x1F000002u);
            EXPECT_STREQ(table[i].name.c_str(), "Depth");
        }
    }
    EXPECT_EQ(depth, 1u);
}

} // namespace
} // namespace tarnel::test
