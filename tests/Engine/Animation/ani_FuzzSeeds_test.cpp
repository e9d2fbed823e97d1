// The channels, channel set and clips that fuzz_make_seeds writes as seeds of the animation fuzz
// targets: each must read back through its reader, or the fuzzer would start from refused data.
#include "Engine/Animation/AnimationTestSupport.h"

#include "Engine/Animation/ani_ChannelSet.h"
#include "Engine/Animation/ani_Clip.h"

namespace tarnel::test {
namespace {

TEST(AnimationFuzzSeeds, every_seed_reads_back_through_its_reader)
{
    Channel f1, f3, f4, i1;
    f1.reset(Channel::dataFloat1, Channel::interpLinear);
    f1.add_key(0, 0, 1, 0, 0);
    f1.add_key(1, 10);
    f1.add_key(2, 5, 0.5f, 0.5f, 0.5f);
    f3.reset(Channel::dataFloat3, Channel::interpLinear);
    f3.add_key(0, Vector3(1, 2, 3));
    f3.add_key(1, Vector3(4, 5, 6));
    f4.reset(Channel::dataFloat4, Channel::interpSpherical);
    f4.add_slerp_key(0, Quaternion());
    f4.add_slerp_key(1, Quaternion(0, 1, 0, 0));
    i1.reset(Channel::dataInt1, Channel::interpStep);
    i1.add_step_key(0, 1);
    i1.add_step_key(0.5f, 2);
    const Channel* all[] = {&f1, &f3, &f4, &i1};
    const char* names[] = {"tx", "pos", "rot", "frame"};

    for (const Channel* c : all) {
        io::MemOutputStream out;
        ASSERT_TRUE(c->write(&out));
        const std::string bytes = stream_bytes(out);
        Channel back;
        EXPECT_TRUE(read_channel(bytes, &back));
    }

    const ani2::ChannelSetSource euler{4, names, all};
    io::MemOutputStream set_out;
    ASSERT_TRUE(ani2::ChannelSet::write(&set_out, euler));
    const std::string set_bytes = stream_bytes(set_out);
    io::MemInputStream set_in(set_bytes.data(), u32(set_bytes.size()));
    ani2::ChannelSet set;
    EXPECT_TRUE(set.read(&set_in));

    for (u32 layout : {1u, 2u}) {
        const Channel* quat[] = {&f3, &f4};
        const char* quat_names[] = {"pos", "rot"};
        const ani2::ChannelSetSource nodes[2] = {layout == 1 ? euler : ani2::ChannelSetSource{2, quat_names, quat},
                                                 ani2::ChannelSetSource{}};
        const char* node_names[] = {"root", "tip"};
        ani2::ClipSource clip;
        clip.layout = layout;
        clip.node_count = 2;
        clip.node_names = node_names;
        clip.nodes = nodes;
        clip.motive_node = 0;
        io::MemOutputStream out;
        ASSERT_TRUE(ani2::Clip::write_record(&out, clip));
        const std::string bytes = stream_bytes(out);
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        ani2::Clip back("seed");
        EXPECT_TRUE(back.load(&in));
    }
}

} // namespace
} // namespace tarnel::test
