// Channel sets and clips: the "A2CS" chunk and the "Animation2" record from writer to reader,
// hostile records, node look-up and node poses, and clips through the resource cache.
#include "Engine/Animation/AnimationTestSupport.h"

#include "Core/base/NameTable.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Animation/ani_ChannelSet.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"

#include <cmath>

namespace tarnel::test {
namespace {

using ani2::ChannelSet;
using ani2::ChannelSetSource;
using ani2::Clip;
using ani2::ClipSource;

// Float1 channels holding one constant each, and the set source over them.
struct ConstantSet {
    // channels gets its full size before the body runs and must not grow later, because pointers
    // holds addresses of its elements.
    explicit ConstantSet(const std::vector<std::pair<const char*, f32>>& values) : channels(values.size())
    {
        for (size_t i = 0; i < values.size(); ++i) {
            // Two equal keys keep the value constant and still give the channel a duration of 1
            // second.
            linear_channel(&channels[i], {{0, values[i].second}, {1, values[i].second}});
            names.push_back(values[i].first);
            pointers.push_back(&channels[i]);
        }
    }
    // The result only points into this object, so the object must outlive it. A copy of a
    // ConstantSet would still point at the channels of the original.
    ChannelSetSource source() const { return ChannelSetSource{u32(names.size()), names.data(), pointers.data()}; }
    std::vector<Channel> channels;
    std::vector<const char*> names;
    std::vector<const Channel*> pointers;
};

std::string set_bytes(const ChannelSetSource& s)
{
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    io::MemOutputStream out;
    EXPECT_TRUE(ChannelSet::write(&out, s));
    return stream_bytes(out);
}

std::string clip_record(const ClipSource& c, u8 version = Clip::DataVersion)
{
    io::MemOutputStream out;
    // A version other than the default lets a test write a record that the reader must turn down.
    EXPECT_TRUE(Clip::write_record(&out, c, version));
    return stream_bytes(out);
}

// The bytes with the u32 at offset at replaced by v.
std::string patched(std::string bytes, size_t at, u32 v)
{
    // The offset need not be aligned for a u32, hence the byte copy. at + 4 must not exceed the
    // size, which is not checked.
    std::memcpy(&bytes[at], &v, 4);
    return bytes;
}

// One hostile input and the error line it must give.
struct HostileCase {
    const char* what;
    std::string bytes;
    const char* message;
};

// An Euler clip of n nodes without a motive node.
ClipSource plain_clip(u32 n, const char* const* names, const ChannelSetSource* sets)
{
    ClipSource src;
    // The fields not set here keep the defaults of ClipSource. The two arrays are only pointed to
    // and must hold n entries until the record is written.
    src.node_count = n;
    src.node_names = names;
    src.nodes = sets;
    return src;
}

bool load_clip(const std::string& bytes, Clip* clip)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    return clip->load(&in);
}

// ---- Channel sets

TEST(ChannelSet, goes_from_writer_to_reader_with_names_durations_and_states)
{
    std::vector<Channel> ch(3);
    linear_channel(&ch[0], {{0, 0}, {1, 10}});
    linear_channel(&ch[1], {{0, 0}, {2.5f, 5}});
    linear_channel(&ch[2], {{0, 7}});
    const char* names[] = {"tx", "ty", "tz"};
    const Channel* ptrs[] = {&ch[0], &ch[1], &ch[2]};
    const std::string bytes = set_bytes(ChannelSetSource{3, names, ptrs});
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ChannelSet set;
    ASSERT_TRUE(set.read(&in));
    // The reader must stop right behind its chunk, because in a clip record the next node follows
    // directly.
    EXPECT_EQ(in.position(), in.size());
    ASSERT_EQ(set.channel_count(), 3u);
    EXPECT_STREQ(set.channel_name(1), "ty");
    // An index past the channels gives an empty name and a null channel instead of failing.
    EXPECT_STREQ(set.channel_name(7), "");
    EXPECT_EQ(set.channel(7), nullptr);
    // The longest channel decides: 2.5 from "ty", not the 1 of the first or the 0 of the last.
    EXPECT_EQ(set.duration(), 2.5f);

    // Two players advance independently.
    ChannelSet::State a, b;
    // The position in time lives in the state and not in the set, so one set can serve several
    // players at once.
    set.init_state(&a);
    set.init_state(&b);
    set.advance(0.5f, &a);
    set.advance(1.0f, &b);
    EXPECT_FLOAT_EQ(set.value(&a, 0), 5.0f);
    EXPECT_FLOAT_EQ(set.value(&b, 0), 10.0f);
    // "ty" climbs to 5 in 2.5 seconds, so after 1 second it stands at 2. State a, advanced by 0.5,
    // reads 5 from "tx" at the same moment.
    EXPECT_FLOAT_EQ(set.value(&b, 1), 2.0f);
    EXPECT_EQ(set.value(&a, 7), 0.0f);
    EXPECT_EQ(set.vector(&a, 7), nullptr);

    // Writing the set that was read must give the same bytes again, so nothing of the chunk is
    // lost or reordered on the way.
    io::MemOutputStream again;
    ASSERT_TRUE(set.write(&again));
    EXPECT_EQ(stream_bytes(again), bytes);
}

TEST(ChannelSet, names_follow_the_indices_not_the_table_order)
{
    NameTable table(mem::string_mem());
    table.add("first");
    table.add("second");
    io::MemOutputStream out;
    // The chunk is put together by hand, because this test needs name indices out of order:
    // signature, name table, channel count, then each channel followed by the index of its name.
    out.write("A2CS", 4);
    table.write(&out);
    out.write_u32(2);
    Channel c;
    linear_channel(&c, {{0, 1}});
    c.write(&out);
    // The first channel takes table entry 1 and the second entry 0, so a reader that numbered the
    // names by position would give them the wrong way round.
    out.write_u32(1);
    c.write(&out);
    out.write_u32(0);
    const std::string bytes = stream_bytes(out);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ChannelSet set;
    ASSERT_TRUE(set.read(&in));
    EXPECT_STREQ(set.channel_name(0), "second");
    EXPECT_STREQ(set.channel_name(1), "first");
}

TEST(ChannelSet, an_empty_set_has_no_duration_and_an_empty_state)
{
    const std::string bytes = set_bytes(ChannelSetSource{});
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ChannelSet set;
    ASSERT_TRUE(set.read(&in));
    ChannelSet::State s;
    set.init_state(&s);
    // Advancing a state without channels must be harmless, since a node may have nothing animated.
    set.advance(1.0f, &s);
    EXPECT_EQ(set.duration(), 0.0f);
    EXPECT_EQ(s._chan_state.count(), 0u);
}

TEST(ChannelSet, refuses_hostile_chunks)
{
    ConstantSet two({{"a", 1}, {"b", 2}});
    const std::string good = set_bytes(two.source());
    // Layout of the good chunk: "A2CS", the name table (8 + 4 + 4 bytes), the count, then per
    // channel a 24-byte header, 48 bytes of keys and a name index.
    const size_t count_at = 4 + 16, first_index_at = count_at + 4 + 24 + 48;
    // Each patch damages one field of a good chunk. The stride lies 16 bytes into the channel
    // header, behind the signature, two u32 and two u16. Cutting 10 bytes takes the last name
    // index and 6 bytes of the second channel's keys, so its block no longer fits.
    const std::vector<HostileCase> cases = {
        {"a channel count past the bytes left", patched(good, count_at, 0x10000000u), "claims 268435456 channels"},
        {"a name index past the table", patched(good, first_index_at, 2), "names entry 2 of 2"},
        {"a channel with a bad stride", patched(good, count_at + 4 + 16, 12), "A2CS channel [0] does not read"},
        {"a chunk cut in its second channel", good.substr(0, good.size() - 10), "A2CS channel [1] does not read"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each case makes the count of one error line below belong to this input
        // alone.
        open_recorded_log();
        io::MemInputStream in(c.bytes.data(), u32(c.bytes.size()));
        ChannelSet set;
        EXPECT_FALSE(set.read(&in));
        // A set that fails to read ends up empty, even when its first channel was read without
        // trouble.
        EXPECT_EQ(set.channel_count(), 0u);
        EXPECT_EQ(count_lines('E', "ani2.Channel", c.message), 1);
    }
}

// ---- Clips

struct TwoNodeClip {
    // root and arm are complete before the body runs, so the sources can point into them. clip in
    // turn points at the arrays of this same object, which is why it must stay where it was made
    // and must not be copied.
    TwoNodeClip() : root({{"tx", 1}, {"ty", 2}, {"tz", 3}}), arm({{"tx", 4}})
    {
        sets[0] = root.source();
        sets[1] = arm.source();
        clip.layout = Clip::layoutEuler;
        clip.node_count = 2;
        clip.node_names = names;
        clip.nodes = sets;
        clip.motive_node = 0;
        clip.motive_offset = Vector3(0.5f, 0, -1);
    }
    ConstantSet root, arm;
    ChannelSetSource sets[2];
    const char* names[2] = {"root", "arm"};
    ClipSource clip;
};

TEST(Clip, goes_from_writer_to_reader)
{
    TwoNodeClip src;
    Clip clip("walk");
    ASSERT_TRUE(load_clip(clip_record(src.clip), &clip));
    EXPECT_EQ(clip.layout(), u32(Clip::layoutEuler));
    ASSERT_EQ(clip.node_count(), 2u);
    EXPECT_STREQ(clip.node_name(1), "arm");
    // Past the last node the name is a printable placeholder but the channel set is null, so only
    // the name can be used unchecked.
    EXPECT_STREQ(clip.node_name(2), "<non-existing node>");
    EXPECT_EQ(clip.node_channels(2), nullptr);
    EXPECT_EQ(clip.node_channels(0)->channel_count(), 3u);
    EXPECT_EQ(clip.motive_node(), 0);
    EXPECT_EQ(clip.motive_offset().z, -1.0f);

    ChannelSet::State s;
    clip.node_channels(0)->init_state(&s);
    Vector3 t;
    // The first three channels are the translation in x, y and z, here the constants 1, 2 and 3.
    Clip::node_translation(&t, *clip.node_channels(0), s, clip.layout());
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.z, 3.0f);
    // Fewer than six channels: the missing angles read as 0.
    Quaternion q;
    Clip::node_rotation(&q, *clip.node_channels(0), s, clip.layout());
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
}

TEST(Clip, node_index_answers_the_first_exact_name)
{
    ConstantSet a({{"x", 0}});
    // The three nodes share one channel set, since only their names matter in this test.
    ChannelSetSource sets[3] = {a.source(), a.source(), a.source()};
    const char* names[3] = {"hip", "knee", "hip"};
    Clip clip("dup");
    ASSERT_TRUE(load_clip(clip_record(plain_clip(3, names, sets)), &clip));
    // "hip" stands at 0 and 2, and the first one wins.
    EXPECT_EQ(clip.node_index("hip"), 0);
    EXPECT_EQ(clip.node_index("knee"), 1);
    // Letter case counts, and an empty or null name gives -1 like any unknown one.
    EXPECT_EQ(clip.node_index("Knee"), -1);
    EXPECT_EQ(clip.node_index(""), -1);
    EXPECT_EQ(clip.node_index(nullptr), -1);
}

TEST(Clip, refuses_records_it_cannot_read)
{
    TwoNodeClip src;
    const std::string good = clip_record(src.clip);
    // Behind the 20-byte header: the name table (8 + "root" 8 + "arm" 4), layout, node count.
    const size_t layout_at = 20 + 20, count_at = layout_at + 4, first_index_at = count_at + 4;
    // The record ends with the motive node as 4 bytes and its offset as three floats, 16 bytes in
    // all.
    const size_t motive_at = good.size() - 16;
    // The last case reaches into the first channel of node 0. Behind the 4-byte name index come
    // the signature, a name table of 20 bytes and the channel count, 28 in all, and the stride
    // lies 16 bytes further on. The motive node is signed: -1 means none, so -2 is the first value
    // refused on that side.
    const std::vector<HostileCase> cases = {
        {"data version 6", clip_record(src.clip, 6),
         "version mismatch in \"bad\": need 7, got 6; package must be rebuilt\n"},
        {"layout 3", patched(good, layout_at, 3), "unknown channel layout 3"},
        {"layout 0", patched(good, layout_at, 0), "unknown channel layout 0"},
        {"a node count past the bytes left", patched(good, count_at, 0x01000000u), "claims 16777216 nodes"},
        {"a name index past the table", patched(good, first_index_at, 2), "node [0] names entry 2 of 2"},
        {"a motive node past the nodes", patched(good, motive_at, 2), "motive node 2 of 2 nodes"},
        {"a motive node below -1", patched(good, motive_at, u32(-2)), "motive node -2 of 2 nodes"},
        {"a record cut before its motive node", good.substr(0, good.size() - 8), "ignoring it"},
        {"a broken channel chunk", patched(good, first_index_at + 4 + 28 + 16, 7), "channels of node [0]"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        open_recorded_log();
        Clip clip("bad");
        EXPECT_FALSE(load_clip(c.bytes, &clip));
        // A refused clip keeps no nodes, not even those read before the fault.
        EXPECT_EQ(clip.node_count(), 0u);
        // Only lines of the clip's own log channel are counted, because a broken channel chunk is
        // also reported by the channel code under another name.
        EXPECT_EQ(count_lines('E', "ani2::Clip", c.message), 1);
    }
}

// The pose of an Euler node whose angle channels hold a, b, c.
Quaternion euler_pose(f32 a, f32 b, f32 c)
{
    // The angles sit at indices 3 to 5, behind the translation. The set goes through bytes because
    // read() is how these tests fill a ChannelSet.
    ConstantSet set({{"tx", 0}, {"ty", 0}, {"tz", 0}, {"ra", a}, {"rb", b}, {"rc", c}});
    const std::string bytes = set_bytes(set.source());
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ChannelSet read;
    EXPECT_TRUE(read.read(&in));
    ChannelSet::State s;
    read.init_state(&s);
    Quaternion q;
    Clip::node_rotation(&q, read, s, Clip::layoutEuler);
    return q;
}

Matrix3 rows(const std::vector<f32>& v)
{
    Matrix3 m;
    // v must hold nine values, three for each row.
    for (int i = 0; i < 9; ++i)
        m.m[i] = v[size_t(i)];
    return m;
}

Quaternion of_matrix(const Matrix3& m)
{
    Quaternion q;
    Quaternion::from_matrix3(m, &q);
    return q;
}

void expect_same_rotation(const Quaternion& a, const Quaternion& b)
{
    // q and -q are the same rotation, so the dot product of equal rotations may be 1 or -1; the
    // absolute value accepts both.
    EXPECT_NEAR(std::fabs(Quaternion::dot4(a, b)), 1.0f, 1e-5f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

TEST(Clip, euler_nodes_turn_by_ry_rx_rz_in_that_order)
{
    // The angles are all different and none is 0, so that a changed order or a swapped axis shows
    // in the result.
    const f32 a = 0.7f, b = -0.4f, c = 1.1f;
    const f32 sa = std::sin(a), ka = std::cos(a), sb = std::sin(b), kb = std::cos(b), sc = std::sin(c),
              kc = std::cos(c);
    // Each row is the image of one axis: the second row of rx is (0, kb, sb), the y axis turned
    // towards z by b.
    const Matrix3 ry = rows({ka, 0, -sa, 0, 1, 0, sa, 0, ka});
    const Matrix3 rx = rows({1, 0, 0, 0, kb, sb, 0, -sb, kb});
    const Matrix3 rz = rows({kc, sc, 0, -sc, kc, 0, 0, 0, 1});

    // One angle: a turn about that axis alone.
    const Quaternion qy = euler_pose(a, 0, 0), qx = euler_pose(0, b, 0), qz = euler_pose(0, 0, c);
    expect_same_rotation(qy, of_matrix(ry));
    EXPECT_NEAR(qy.x, 0.0f, 1e-6f);
    EXPECT_NEAR(qy.z, 0.0f, 1e-6f);
    // A turn by a about one axis has sin(a / 2) in that component. The sign of the whole
    // quaternion is free, hence the absolute value; b is negative, so the same is done to its
    // angle further down.
    EXPECT_NEAR(std::fabs(qy.y), std::sin(a / 2), 1e-5f);
    expect_same_rotation(qx, of_matrix(rx));
    EXPECT_NEAR(std::fabs(qx.x), std::sin(std::fabs(b) / 2), 1e-5f);
    expect_same_rotation(qz, of_matrix(rz));
    EXPECT_NEAR(std::fabs(qz.z), std::sin(c / 2), 1e-5f);

    // All three: the product in that order, which differs from another order.
    const Quaternion all = euler_pose(a, b, c);
    expect_same_rotation(all, of_matrix(Matrix3::multiplied(Matrix3::multiplied(ry, rx), rz)));
    const Quaternion other = of_matrix(Matrix3::multiplied(Matrix3::multiplied(rz, rx), ry));
    // The opposite order has to give a clearly different rotation. Otherwise the check before it
    // would pass for any order.
    EXPECT_LT(std::fabs(Quaternion::dot4(all, other)), 0.999f);
}

TEST(Clip, quaternion_nodes_without_their_channels_pose_at_zero_and_identity)
{
    ChannelSet empty;
    ChannelSet::State s;
    empty.init_state(&s);
    // Both results start with values other than the expected ones, so the checks prove that the
    // calls write them.
    Vector3 t(5, 5, 5);
    Quaternion q(1, 1, 1, 1);
    Clip::node_translation(&t, empty, s, Clip::layoutQuaternion);
    Clip::node_rotation(&q, empty, s, Clip::layoutQuaternion);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    AssertRecorder asserts;
    // A layout value that is not known raises an assertion, and the rotation still ends with w at
    // 1.
    Clip::node_rotation(&q, empty, s, 9);
    EXPECT_TRUE(asserts.saw("false"));
    EXPECT_EQ(q.w, 1.0f);
}

TEST(Clip, dump_names_the_motive_node_or_none_and_cuts_long_lines)
{
    open_recorded_log();
    std::vector<std::pair<const char*, f32>> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({"channel_name", 0});
    ConstantSet wide(many);
    ChannelSetSource sets[1] = {wide.source()};
    const char* names[1] = {"root"};
    Clip clip("wide");
    ASSERT_TRUE(load_clip(clip_record(plain_clip(1, names, sets)), &clip));
    clip.dump(0);
    const std::vector<LogLine>& l = RecordingOutput::lines();
    // The count covers all recorded lines, so loading the clip must not log anything.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].text, "wide:\n");
    // The second comes from the two keys that ConstantSet puts at times 0 and 1.
    EXPECT_EQ(l[1].text, "  duration    : 1.0000s\n");
    EXPECT_EQ(l[2].text, "  motive-node : NONE\n");
    EXPECT_EQ(l[3].text.size(), 251u);
}

TEST(Clip, loads_through_the_resource_cache_and_is_found_by_name)
{
    // This test has no fixture class, so the suite set-up that the cache needs is called by hand.
    IoTest::SetUpTestSuite();
    open_recorded_log();
    // The animation module has to be up before the package is loaded, and it goes down only after
    // the package is unloaded.
    ASSERT_TRUE(ani2::AnimationModule::instance().initialize(nullptr));
    TwoNodeClip src;
    io::MemOutputStream payload;
    // Only the payload is written here. The package writer gets the class name, the record name
    // and the data version separately and adds them itself.
    ASSERT_TRUE(Clip::write_payload(&payload, src.clip));
    rc::PackageWriter w;
    ASSERT_TRUE(w.add_record(Clip::ClassName, "run", Clip::DataVersion, payload.data(), payload.size(), 4));
    io::MemOutputStream pkg;
    ASSERT_TRUE(w.write(&pkg));
    io::MemInputStream in(pkg.data(), pkg.size());
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "AnimTest"));
    const Handle h = Clip::find("run");
    Clip* clip = Clip::resolve(h);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->node_index("arm"), 1);
    // An unknown name gives the handle 0.
    EXPECT_EQ(Clip::find("walk"), 0u);
    // From here on clip must not be used. The handle may still be asked, and it resolves to null.
    rc::cache().unload_package("AnimTest");
    ASSERT_TRUE(ani2::AnimationModule::instance().uninitialize());
    EXPECT_EQ(Clip::resolve(h), nullptr);
}

} // namespace
} // namespace tarnel::test
