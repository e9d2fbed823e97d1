// The SpineModel resource: pages bound to their textures, tag and value, version checks, the
// JSON/binary choice by the first byte, reloads that leave earlier skeletons alone, and records
// refused for what they lack.
#include "g_SpineTestSupport.h"

namespace tarnel::test {
namespace {

using game::SpineData;

// The inherited SetUp registers the class and loads page textures of 64 by 32 and 16 by 16. Those
// sizes differ from the 64 by 64 and 32 by 32 in the atlas text, so a test can tell which source a
// size came from.
class SpineResource : public SpineTest {};

TEST_F(SpineResource, a_record_binds_each_page_to_its_texture_by_name_in_page_order)
{
    ASSERT_TRUE(load_model("hero", spine_record(kSpineAtlas, kSpineSkeleton)));
    SpineData* d = SpineData::find("hero");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->atlas(), nullptr);
    ASSERT_EQ(d->atlas()->pages.size(), 2u);
    const char* names[2] = {"spine-a", "spine-b"};
    // The textures' own sizes. A page that kept the size from the atlas text would fail here with
    // 64 by 64 or 32 by 32.
    const int sizes[2][2] = {{64, 32}, {16, 16}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const spAtlasPage& page = *d->atlas()->pages[size_t(i)];
        EXPECT_EQ(page.name, names[i]);
        EXPECT_EQ(page.rendererObject, texture(names[i])->handle());
        EXPECT_EQ(page.width, sizes[i][0]);
        EXPECT_EQ(page.height, sizes[i][1]);
    }
    // Texture coordinates follow the texture's own size: 32 of 64 across, 32 of 32 down.
    const spAtlasRegion* frame = spAtlas_findRegion(d->atlas(), "frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(frame->u2, 0.5f);
    // Divided by the 64 stated in the atlas text, v2 would be 0.5, so this check separates the two
    // size sources; u2 is 0.5 either way.
    EXPECT_FLOAT_EQ(frame->v2, 1.0f);
    EXPECT_STREQ(d->tag(), "hero");
    EXPECT_EQ(d->value(), 2.5f);
    ASSERT_NE(d->skeleton_data(), nullptr);
    ASSERT_NE(d->state_data(), nullptr);
    EXPECT_EQ(d->state_data()->skeletonData, d->skeleton_data());

    spSkeleton* s = d->make_skeleton();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->skin, d->skeleton_data()->defaultSkin);
    ASSERT_EQ(s->slotsCount, 3);
    // Slot 0 finds "frame" in the default skin. Slot 1 names no attachment in the skeleton text,
    // so a null there is the expected result and drawing code has to allow for it.
    EXPECT_NE(s->slots[0].attachment, nullptr);
    EXPECT_EQ(s->slots[1].attachment, nullptr);
    spAnimationState* state = d->make_animation_state();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->data, d->state_data());
    // The caller owns what both make functions return and has to dispose of it.
    spAnimationState_dispose(state);
    spSkeleton_dispose(s);
}

TEST_F(SpineResource, records_of_another_version_are_refused_with_the_versions_named)
{
    // One version on either side of the supported 1, so neither an older nor a newer record gets
    // through.
    for (u8 version : {u8(0), u8(2)}) {
        SCOPED_TRACE(int(version));
        forget();
        const std::string record = spine_record(kSpineAtlas, kSpineSkeleton, version);
        SpineData d("old");
        io::MemInputStream in(record.data(), u32(record.size()));
        EXPECT_FALSE(d.load(&in));
        EXPECT_TRUE(logged('E', "version mismatch in \"old\": need 1, got " + std::to_string(version) +
                                    "; package must be rebuilt"));
        // The version stands in the header, so the refusal comes with the stream just behind it
        // and no payload byte read.
        EXPECT_EQ(in.position(), rc::RecordHeader::Size);
        EXPECT_EQ(d.atlas(), nullptr);
        // Through a package the pool enters nothing.
        EXPECT_TRUE(load_model("old", record, version == 0 ? "Old0" : "Old2"));
        // The package load itself succeeds although its record is refused, so callers have to
        // check find() rather than rely on the load result. Each version uses its own package
        // name.
        EXPECT_EQ(SpineData::find("old"), nullptr);
    }
}

TEST_F(SpineResource, only_a_first_byte_brace_reads_as_json_and_the_binary_form_is_refused)
{
    const std::string json = kSpineSkeleton;
    // The case with a leading space is valid JSON to a parser that skips white space, so it shows
    // that byte 0 alone decides. The empty text has no first byte and takes the same refusal as
    // the binary one.
    const struct {
        std::string skeleton;
        bool loads;
    } cases[] = {{json, true}, {" " + json, false}, {std::string("\x01\x02\x03", 3), false}, {"", false}};
    for (const auto& c : cases) {
        // substr(0, 4) is valid for the empty text too, because position 0 equals its size.
        SCOPED_TRACE(c.skeleton.substr(0, 4));
        forget();
        const std::string record = spine_record(kSpineAtlas, c.skeleton);
        SpineData d("choice");
        io::MemInputStream in(record.data(), u32(record.size()));
        EXPECT_EQ(d.load(&in), c.loads);
        // Compares both ways: the message has to appear on a refusal and has to be absent when the
        // JSON text loads.
        EXPECT_EQ(logged('E', "binary skeleton form is not supported"), !c.loads);
        EXPECT_EQ(d.skeleton_data() != nullptr, c.loads);
    }
}

TEST_F(SpineResource, a_name_index_at_the_name_count_leaves_no_tag)
{
    // With two names the valid indices are 0 and 1, so 2 is the first one out of range.
    const std::string record = spine_record(kSpineAtlas, kSpineSkeleton, 1, {"first", "second"}, 2);
    SpineData d("untagged");
    io::MemInputStream in(record.data(), u32(record.size()));
    ASSERT_TRUE(d.load(&in));
    EXPECT_EQ(d.tag(), nullptr);
    EXPECT_EQ(d.name_table().count(), 2u);
    // The bad index does not stop the reading: the atlas, skeleton and value behind it are
    // consumed to the last byte.
    EXPECT_EQ(in.position(), in.size());
}

TEST_F(SpineResource, a_reload_replaces_the_objects_and_earlier_skeletons_keep_theirs)
{
    ASSERT_TRUE(load_model("hero", spine_record(kSpineAtlas, kSpineSkeleton)));
    SpineData* d = SpineData::find("hero");
    ASSERT_NE(d, nullptr);
    spSkeletonData* before = d->skeleton_data();
    spSkeleton* kept = d->make_skeleton();

    // The same package again, its model now two slots.
    const std::string shorter = R"({ "bones": [ { "name": "root" } ],
        "slots": [ { "name": "back", "bone": "root", "attachment": "frame" }, { "name": "nothing", "bone": "root" } ],
        "skins": { "default": { "back": { "frame": { "width": 10, "height": 10 } } } } })";
    rc::PackageWriter w;
    // add_record writes a header of its own, so the one made by spine_record is cut off first.
    const std::string payload = spine_payload(spine_record(kSpineAtlas, shorter));
    w.add_record(SpineData::ClassName, "hero", 1, payload.data(), u32(payload.size()));
    io::MemOutputStream out;
    w.write(&out);
    // The image moves into the fixture's list before the stream is opened on it, so the stream
    // reads memory that outlives this block.
    bytes.push_back(stream_text(out));
    io::MemInputStream in(bytes.back().data(), u32(bytes.back().size()));
    // The name has to be the default package of load_model, since that is the package holding
    // "hero".
    ASSERT_TRUE(rc::cache().reload_package(&in, "SpineModels"));
    // The reload works inside the existing object, so a SpineData pointer held elsewhere stays
    // valid while the skeleton data behind it changes.
    ASSERT_EQ(SpineData::find("hero"), d);
    ASSERT_NE(d->skeleton_data(), nullptr) << shorter;
    // The kept skeleton still refers to the old data, so the new data cannot have been given the
    // same address by chance.
    EXPECT_NE(d->skeleton_data(), before);
    EXPECT_EQ(d->skeleton_data()->slotsCount, 2);

    // The skeleton made before keeps its data, attachments and pages.
    EXPECT_EQ(kept->data, before);
    // The vertices are computed from the bone's world transform, so it has to be brought up to
    // date first.
    spSkeleton_updateWorldTransform(kept);
    // Slot 2 is "light", whose "flame" attachment is declared as a mesh; the cast relies on that.
    const auto* mesh = static_cast<const spMeshAttachment*>(kept->slots[2].attachment);
    ASSERT_NE(mesh, nullptr);
    // Four vertices of two coordinates fill the eight floats; the call returns the vertex count,
    // 4.
    float v[8];
    EXPECT_EQ(spMeshAttachment_computeWorldVertices(mesh, &kept->slots[2], v, 8), 4);
    // The mesh points to its atlas region, the region to its page and the page to the texture
    // handle. Following the chain after the reload shows that the old atlas lives as long as the
    // skeleton.
    EXPECT_EQ(static_cast<const spAtlasRegion*>(mesh->rendererObject)->page->rendererObject,
              texture("spine-a")->handle());
    spSkeleton_dispose(kept);

    // A refused reload changes nothing.
    spSkeletonData* now = d->skeleton_data();
    const std::string broken = spine_record(kSpineAtlas, "{ \"bones\": 7 }");
    io::MemInputStream bad(broken.data(), u32(broken.size()));
    EXPECT_FALSE(d->load(&bad));
    // New data therefore has to be read completely before the old data is let go.
    EXPECT_EQ(d->skeleton_data(), now);
}

TEST_F(SpineResource, short_or_unsound_records_are_refused_and_keep_nothing)
{
    const std::string good = spine_payload(spine_record(kSpineAtlas, kSpineSkeleton));
    // Offsets into the payload: names (8 + 8 bytes for "hero"), index, atlas size, atlas...
    const u32 names_end = 16;
    // The name index and the atlas size take 4 bytes each, so the atlas text starts at 24 and its
    // size field stands at 20.
    const u32 atlas_at = names_end + 8;
    const u32 atlas_size = u32(std::strlen(kSpineAtlas));
    const u32 skeleton_size_at = atlas_at + atlas_size;
    // Patches a copy, so the cases stay independent. memcpy is used because the skeleton size
    // follows the atlas text directly and may be unaligned.
    auto with_u32 = [&](u32 at, u32 value) {
        std::string p = good;
        std::memcpy(p.data() + at, &value, 4);
        return p;
    };
    // The cases follow the payload from front to back. In the wrapping one, offset 24 plus
    // 0xFFFFFFF0 is 8 in 32 bits, which would pass a test of the end offset; the size has to be
    // compared with the bytes that remain.
    const struct {
        const char* why;
        std::string payload;
        const char* line;
    } cases[] = {
        {"nothing but the header", "", "before its name table"},
        {"a name table larger than the record", with_u32(0, 4096), "bad name table"},
        {"no atlas size", good.substr(0, names_end + 4), "record ends before its atlas"},
        {"an atlas larger than the record", with_u32(names_end + 4, 1u << 20), "the atlas claims"},
        {"an atlas size that wraps", with_u32(names_end + 4, 0xFFFFFFF0u), "the atlas claims"},
        {"no skeleton size", good.substr(0, skeleton_size_at), "before its skeleton data"},
        {"a skeleton larger than the record", with_u32(skeleton_size_at, 1u << 20), "skeleton data claims"},
        {"no value", good.substr(0, good.size() - 4), "before its value"},
        {"unreadable skeleton data", spine_payload(spine_record(kSpineAtlas, "{ \"slots\": [ 1 ] }")),
         "the skeleton data does not read"},
        {"a page without its texture", spine_payload(spine_record("missing\nsize: 4, 4\n", kSpineSkeleton)),
         "the atlas does not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        forget();
        // Wraps the damaged payload in a header of the right class and version, so the refusal
        // comes from the payload.
        const std::string record = texture_record(SpineData::ClassName, 1, c.payload);
        SpineData d("bad");
        io::MemInputStream in(record.data(), u32(record.size()));
        EXPECT_FALSE(d.load(&in));
        EXPECT_TRUE(logged('E', c.line));
        EXPECT_EQ(d.atlas(), nullptr);
        EXPECT_EQ(d.skeleton_data(), nullptr);
        // An object whose load failed can still be asked for a skeleton or an animation state and
        // answers null.
        EXPECT_EQ(d.make_skeleton(), nullptr);
        EXPECT_EQ(d.make_animation_state(), nullptr);
    }
}

} // namespace
} // namespace tarnel::test
