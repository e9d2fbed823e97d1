// Generic animations: animation files written by the text writer, the data table, binding by
// name, looping and reloading.
#include "Engine/Animation/AnimationTestSupport.h"

#include "Core/base/Name.h"
#include "Engine/Animation/ani_GenericAnimation.h"

namespace tarnel::test {
namespace {

using ani2::GenericAnimation;
using ani2::ParamBinding;

// One channel for write_file: a name and its (time, value) keys in time order. It is written as a
// linear float1 channel, so {{0, 2}, {1, 4}} reads 3 at time 0.5.
struct NamedChannel {
    std::string name;
    std::vector<std::pair<f32, f32>> keys;
};

class GenericAnimationTest : public IoTest {
protected:
    void SetUp() override
    {
        // The data table is static state shared by GenericAnimation objects, so it lives for one
        // test: a name cached by one test is not found by the next. TearDown undoes the two steps
        // in reverse order.
        IoTest::SetUp();
        ASSERT_TRUE(GenericAnimation::create_data_table());
    }
    void TearDown() override
    {
        GenericAnimation::destroy_data_table();
        IoTest::TearDown();
    }

    // Writes an animation file of float1 linear channels; answers its path.
    std::string write_file(const std::string& file, const std::vector<NamedChannel>& channels,
                           const char* uid = nullptr)
    {
        // Sized once up front because ptrs keeps the addresses of its elements; growing it in the
        // loop would move the channels and leave those pointers dangling. The names likewise point
        // into the caller's strings, which outlive this call.
        std::vector<Channel> ch(channels.size());
        std::vector<const char*> names;
        std::vector<const Channel*> ptrs;
        for (size_t i = 0; i < channels.size(); ++i) {
            linear_channel(&ch[i], channels[i].keys);
            names.push_back(channels[i].name.c_str());
            ptrs.push_back(&ch[i]);
        }
        io::MemOutputStream out;
        // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot stand
        // in a function that answers a string.
        EXPECT_TRUE(ani2::write_channel_set_text(&out, uid, {u32(ch.size()), names.data(), ptrs.data()}));
        write_bytes(dir / file, stream_bytes(out));
        return dir / file;
    }

    // Six one-value records in slots 0 to 5 with a default of 0. The fields are the channel name,
    // the first slot, the number of values and the defaults.
    static std::vector<ParamBinding> transform_records()
    {
        return {{"pos_x", 0, 1, {0}}, {"pos_y", 1, 1, {0}}, {"pos_z", 2, 1, {0}},
                {"rot_h", 3, 1, {0}}, {"rot_p", 4, 1, {0}}, {"rot_b", 5, 1, {0}}};
    }

    TempDir dir;
};

TEST_F(GenericAnimationTest, binds_channels_to_the_records_of_their_names)
{
    const std::string path = write_file("xf.tcs", {{"pos_y", {{0, 2}, {1, 4}}}, {"rot_h", {{0, 30}, {3, 90}}}});
    const std::vector<ParamBinding> records = transform_records();
    GenericAnimation a;
    ASSERT_TRUE(a.set_data(path.c_str()));
    a.bind_params(u32(records.size()), records.data());
    a.reset();
    ASSERT_EQ(a.values().count(), 6u);
    // reset alone already samples the channels at time 0: pos_y puts 2 in slot 1 and rot_h puts 30
    // in slot 3. The four records without a channel show their default 0.
    const std::vector<f32> start(a.values().begin(), a.values().end());
    EXPECT_EQ(start, (std::vector<f32>{0, 2, 0, 30, 0, 0}));
    // The duration is that of the longest channel: rot_h ends at 3, pos_y at 1.
    EXPECT_EQ(a.duration(), 3.0f);
    a.update(0.5f);
    // At 0.5, pos_y is halfway from 2 to 4, and rot_h has gone a sixth of the way from 30 to 90,
    // which is 40.
    EXPECT_FLOAT_EQ(a.values()[1], 3.0f);
    EXPECT_FLOAT_EQ(a.values()[3], 40.0f);
    EXPECT_FALSE(a.is_finished());
    a.update(3.0f);
    EXPECT_TRUE(a.is_finished());
    // Time is 3.5 here, past the end. Setting the loop flag is enough to make the animation
    // unfinished, without another update.
    a.set_looped(true);
    EXPECT_FALSE(a.is_finished());
}

TEST_F(GenericAnimationTest, names_keep_eleven_characters)
{
    const std::string path = write_file("names.tcs", {{"abcdefghijk", {{0, 1}}}, {"abcdefghijkl", {{0, 2}}}});
    // The default -1 differs from both key values, so a slot that no channel wrote can be told
    // from a bound one.
    const std::vector<ParamBinding> records = {{"abcdefghijk", 0, 1, {-1}}, {"abcdefghijkl", 1, 1, {-1}}};
    GenericAnimation a;
    ASSERT_TRUE(a.set_data(path.c_str()));
    a.bind_params(2, records.data());
    a.reset();
    // The first binds; the second channel's name is cut to the first one's, whose record is taken.
    EXPECT_EQ(a.values()[0], 2.0f);
    EXPECT_EQ(a.values()[1], -1.0f);
}

TEST_F(GenericAnimationTest, a_duplicate_record_keeps_its_defaults)
{
    const std::string path = write_file("dup.tcs", {{"alpha", {{0, 5}}}});
    // A channel goes to the first record of its name. Slot 0 takes the key value 5, and the second
    // record is still given its slot but keeps the default 7.
    const std::vector<ParamBinding> records = {{"alpha", 0, 1, {1}}, {"alpha", 1, 1, {7}}};
    GenericAnimation a;
    ASSERT_TRUE(a.set_data(path.c_str()));
    a.bind_params(2, records.data());
    a.reset();
    EXPECT_EQ(a.values()[0], 5.0f);
    EXPECT_EQ(a.values()[1], 7.0f);
}

TEST_F(GenericAnimationTest, loops_wrap_past_the_duration_only)
{
    const std::string path = write_file("loop.tcs", {{"v", {{0, 0}, {2, 20}}}});
    const std::vector<ParamBinding> records = {{"v", 0, 1, {0}}};
    struct Case {
        f32 dt;
        f32 time;
        f32 value;
    };
    // With a duration of 2, time 5 wraps to 1 and reads 10. Time 2 is not past the end and stays;
    // 4 wraps to 2 rather than 0. 1e9 must also come to 2, although f32 values near it are 64
    // apart, so that taking 2 off again and again would leave it unchanged and not end.
    for (const Case& c :
         {Case{5.0f, 1.0f, 10.0f}, Case{2.0f, 2.0f, 20.0f}, Case{4.0f, 2.0f, 20.0f}, Case{1e9f, 2.0f, 20.0f}}) {
        SCOPED_TRACE(c.dt);
        GenericAnimation a;
        ASSERT_TRUE(a.set_data(path.c_str()));
        a.bind_params(1, records.data());
        a.reset();
        a.set_looped(true);
        a.update(c.dt);
        EXPECT_FLOAT_EQ(a.time(), c.time);
        EXPECT_FLOAT_EQ(a.values()[0], c.value);
    }
}

TEST_F(GenericAnimationTest, a_looped_animation_of_no_length_plays_on)
{
    // A single key at time 0 gives a duration of 0, so there is no length to wrap by; time simply
    // runs on to 1 while the value holds at 3.
    const std::string path = write_file("still.tcs", {{"v", {{0, 3}}}});
    const std::vector<ParamBinding> records = {{"v", 0, 1, {0}}};
    GenericAnimation a;
    ASSERT_TRUE(a.set_data(path.c_str()));
    a.bind_params(1, records.data());
    a.reset();
    a.set_looped(true);
    a.update(1.0f); // would never end if the wrap subtracted nothing
    EXPECT_EQ(a.time(), 1.0f);
    EXPECT_EQ(a.values()[0], 3.0f);
}

TEST_F(GenericAnimationTest, an_uncached_path_loads_on_first_use_under_that_path)
{
    const std::string path = write_file("cam.tcs", {{"fov", {{0, 60}}}}, "camera_a");
    GenericAnimation a;
    ASSERT_TRUE(a.set_data(path.c_str()));
    EXPECT_TRUE(logged('i', "loaded \"" + path + "\" animation"));
    // Loaded through set_data, the entry is keyed by the hash of the path. The uid in the file
    // does not become a key here, but data_name still reports it.
    EXPECT_NE(GenericAnimation::get_data(core::hash_string(path.c_str())), nullptr);
    EXPECT_EQ(GenericAnimation::get_data(core::hash_string("camera_a")), nullptr);
    ASSERT_NE(a.data_name(), nullptr);
    EXPECT_STREQ(a.data_name()->c_str(), "camera_a");

    forget();
    GenericAnimation missing;
    EXPECT_FALSE(missing.set_data((dir / "none.tcs").c_str()));
    EXPECT_TRUE(logged('i', "animation \"" + (dir / "none.tcs") + "\" not found"));
    EXPECT_EQ(missing.data_name(), nullptr);
}

TEST_F(GenericAnimationTest, precaching_takes_files_in_name_order_and_a_reload_rebinds_by_name)
{
    // Written in the order b, a, so that a result of 2 cannot come from the order of writing: by
    // name a.tcs loads first and b.tcs then replaces it under the shared uid "xf".
    write_file("b.tcs", {{"pos_y", {{0, 2}}}, {"rot_h", {{0, 30}}}}, "xf");
    write_file("a.tcs", {{"pos_y", {{0, 1}}}}, "xf");
    // The count is of files taken, not of table entries: two files, one name.
    EXPECT_EQ(GenericAnimation::precache_files((dir / "*.tcs").c_str()), 2u);
    EXPECT_TRUE(logged('i', "cached \"xf\" animation"));
    const std::vector<ParamBinding> records = transform_records();
    GenericAnimation a;
    // A precached animation is found by its uid, without a path.
    ASSERT_TRUE(a.set_data("xf"));
    a.bind_params(u32(records.size()), records.data());
    a.reset();
    EXPECT_EQ(a.values()[1], 2.0f); // the later file won
    EXPECT_EQ(a.values()[3], 30.0f);

    // The reloaded file holds its channels in another order and other values.
    std::filesystem::remove(dir / "a.tcs");
    write_file("b.tcs", {{"rot_h", {{0, 45}, {2, 65}}}, {"pos_y", {{0, 9}}}}, "xf");
    // The table is cleared while a is still bound to its old data; a must pick up the new entry at
    // its next update without another set_data or bind_params.
    GenericAnimation::data_table_clear();
    EXPECT_EQ(GenericAnimation::precache_files((dir / "*.tcs").c_str()), 1u);
    // One second in, rot_h is halfway from 45 to 65, so slot 3 reads 55. Binding kept by channel
    // index would have put rot_h into slot 1, since the channels changed places.
    a.update(1.0f);
    EXPECT_EQ(a.values()[1], 9.0f);
    EXPECT_FLOAT_EQ(a.values()[3], 55.0f);
    EXPECT_EQ(a.duration(), 2.0f);
}

TEST_F(GenericAnimationTest, refuses_records_that_do_not_fit_the_value_array)
{
    const std::string path = write_file("wide.tcs", {{"a", {{0, 1}}}, {"b", {{0, 2}}}, {"c", {{0, 3}}}});
    // "a" asks for five values where a record holds at most four. "b" would fill slots 30 to 33,
    // and the last slot is 31. "c" fits exactly.
    std::vector<ParamBinding> records = {{"a", 0, 5, {4, 4, 4, 4}}, {"b", 30, 4, {5, 5, 5, 5}}, {"c", 31, 1, {6}}};
    for (u32 i = 0; i < 8; ++i)
        records.push_back({"filler", i * 4, 4, {1, 1, 1, 1}});
    GenericAnimation a;
    ASSERT_TRUE(a.set_data(path.c_str()));
    a.bind_params(u32(records.size()), records.data());
    a.reset();
    // "a" has more than four values, "b" reaches past slot 31, and the eighth filler would make
    // 33 values: each refused with a line. "c" and seven fillers fill 29 slots.
    EXPECT_EQ(count_lines('E', "ani2.GenericAnimation", "ignoring it"), 3);
    // The count is the sum of the accepted values, 1 + 7 * 4, not the highest slot plus one. Slot
    // 31 therefore lies beyond it and is read through data().
    EXPECT_EQ(a.values().count(), 29u);
    EXPECT_EQ(a.values().data()[31], 3.0f);
    // The default of the first filler: the refused "a" left neither its 4s nor its channel's 1 by
    // way of a binding, and the filler that covers slot 0 was still accepted.
    EXPECT_EQ(a.values().data()[0], 1.0f);
}

TEST_F(GenericAnimationTest, the_text_writer_carries_every_key_form_to_the_reader)
{
    Channel ch[4];
    ch[0].reset(Channel::dataFloat1, Channel::interpLinear);
    // 0.1, a third and 1e-7 have no exact short decimal form, so the text must carry enough digits
    // to give back the same f32 bits. This key also carries the ease values, which the next one
    // leaves out.
    ch[0].add_key(0.1f, -2.5f, 1, 0.25f, 0.5f);
    ch[0].add_key(1.0f / 3.0f, 1e-7f);
    ch[1].reset(Channel::dataFloat3, Channel::interpLinear);
    ch[1].add_key(0, Vector3(1, -2, 3.75f));
    ch[2].reset(Channel::dataFloat4, Channel::interpSpherical);
    ch[2].add_slerp_key(0, Quaternion(0.5f, -0.5f, 0.5f, 0.5f)); // unit: the reader normalises again
    ch[2].add_key(2, Vector4(1, 2, 3, 4));
    ch[3].reset(Channel::dataInt1, Channel::interpStep);
    // A negative integer too large for 16 bits, so neither sign nor width may be lost on the way
    // through text.
    ch[3].add_step_key(0, -40000);
    const char* names[] = {"ease", "pos", "rot", "frame"};
    const Channel* ptrs[] = {&ch[0], &ch[1], &ch[2], &ch[3]};
    io::MemOutputStream out;
    ASSERT_TRUE(ani2::write_channel_set_text(&out, "forms", {4, names, ptrs}));
    write_bytes(dir / "forms.tcs", stream_bytes(out));
    // cache_data is given a path but files the data under the uid "forms", unlike a first load
    // through set_data.
    ASSERT_TRUE(GenericAnimation::cache_data((dir / "forms.tcs").c_str()));
    const ani2::GenericAnimationData* d = GenericAnimation::get_data(core::hash_string("forms"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->channel_count(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(d->channel_name(i), names[i]);
        const Channel& back = *d->channel(i);
        EXPECT_EQ(back.data_type(), ch[i].data_type());
        EXPECT_EQ(back.interpolation(), ch[i].interpolation());
        ASSERT_EQ(back.key_count(), ch[i].key_count());
        // Compares whole keys as bytes, so fields that a channel's type does not use must match
        // too, and a rounding error in the last bit fails.
        for (u32 k = 0; k < back.key_count(); ++k)
            EXPECT_EQ(std::memcmp(back.key(k), ch[i].key(k), sizeof(Key)), 0) << "key " << k;
    }
}

TEST_F(GenericAnimationTest, loading_refuses_bad_files)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The cases reach one step further each: a wrong root, a root without channels, a channel
    // without a name, and a named channel without a data_type. The last shows that a failing
    // channel refuses the whole file.
    const std::vector<Case> cases = {
        {"other { }\n", "(missing channel_set root-node)"},
        {"channel_set {\n uid = \"x\"\n}\n", "(no channel nodes)"},
        {"channel_set {\n channel {\n data_type = \"float1\"\n interp_type = \"linear\"\n }\n}\n", "has no name"},
        {"channel_set {\n channel {\n name = \"v\"\n interp_type = \"linear\"\n }\n}\n",
         "failed to construct channel[0], aborting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        forget();
        write_bytes(dir / "bad.tcs", c.text);
        EXPECT_FALSE(GenericAnimation::cache_data((dir / "bad.tcs").c_str()));
        EXPECT_EQ(count_lines('E', "ani2.GenericAnimation", c.message), 1);
    }
}

TEST_F(GenericAnimationTest, an_unbound_animation_keeps_the_defaults)
{
    AssertRecorder quiet;
    const std::vector<ParamBinding> records = {{"v", 0, 2, {3, 4}}};
    GenericAnimation a;
    // The name is neither in the table nor a file. Binding without data must still lay out the
    // values from the defaults, so the count is 2, and update then has no channel to sample.
    EXPECT_FALSE(a.set_data("nothing-here"));
    a.bind_params(1, records.data());
    a.reset();
    a.update(1.0f);
    ASSERT_EQ(a.values().count(), 2u);
    EXPECT_EQ(a.values()[1], 4.0f);
}

} // namespace
} // namespace tarnel::test
