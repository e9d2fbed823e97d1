// The channels, channel set and clips that fuzz_make_seeds writes as seeds of the animation fuzz
// targets: each must read back through its reader, or the fuzzer would start from refused data.
#include "Engine/Animation/AnimationTestSupport.h"

#include "fuzz/AnimationSeeds.h"

namespace tarnel::test {
namespace {

TEST(AnimationFuzzSeeds, every_seed_reads_back_through_its_reader)
{
    fuzz::AnimationSeeds seeds;
    for (const Channel* c : seeds.all) {
        io::MemOutputStream out;
        ASSERT_TRUE(c->write(&out));
        const std::string bytes = stream_bytes(out);
        Channel back;
        EXPECT_TRUE(read_channel(bytes, &back));
    }

    io::MemOutputStream set_out;
    ASSERT_TRUE(ani2::ChannelSet::write(&set_out, seeds.euler()));
    const std::string set_bytes = stream_bytes(set_out);
    io::MemInputStream set_in(set_bytes.data(), u32(set_bytes.size()));
    ani2::ChannelSet set;
    EXPECT_TRUE(set.read(&set_in));

    for (u32 layout : {1u, 2u}) {
        io::MemOutputStream out;
        ASSERT_TRUE(ani2::Clip::write_record(&out, seeds.clip(layout)));
        const std::string bytes = stream_bytes(out);
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        ani2::Clip back("seed");
        EXPECT_TRUE(back.load(&in));
    }
}

} // namespace
} // namespace tarnel::test
