// The package builder's clip writer end to end: the real pkg executable turns a text clip into
// an "Animation2" record, which the Animation module's pool loads through the resource cache.
#include "Core/RecordedLog.h"
#include "Core/io_TestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "tools/pkg_TestSupport.h"

#include <cstdlib>

namespace tarnel::test {
namespace {

// Nodes are numbered in the order they appear, so "root" is 0 and "hips" is 1; the test reads the
// clip by those indexes. The two channels end at different times, "pos" with its single key at 0
// and "rot" at 1.5, so the duration check can tell which one sets the length.
const char* const pkga_clip = R"(clip {
    layout = "quaternion"
    motive_node = "hips"
    motive_offset {
        x = 0.5
        y = 0
        z = -2
    }
    node {
        name = "root"
    }
    node {
        name = "hips"
        channel {
            name = "pos"
            data_type = "float3"
            interp_type = "linear"
            key {
                type = "linear"
                time = 0
                val_0 = 1
                val_1 = 2
                val_2 = 3
            }
        }
        channel {
            name = "rot"
            data_type = "float4"
            interp_type = "spherical"
            key {
                type = "slerp"
                time = 0
                val_0 = 0
                val_1 = 0
                val_2 = 0
                val_3 = 1
            }
            key {
                type = "slerp"
                time = 1.5
                val_0 = 0
                val_1 = 1
                val_2 = 0
                val_3 = 0
            }
        }
    }
}
)";

TEST(PkgAnimation2, a_text_clip_becomes_a_clip_the_cache_loads)
{
    open_recorded_log();
    TempDir dir;
    write_bytes(dir / "walk.clip", pkga_clip);
    write_bytes(dir / "anim.list", "Animation2 walk walk.clip\n");
    // The tool's captured output is read into the message only if the build fails; the assertion
    // stops the test there, since the load below needs anim.tp2.
    ASSERT_EQ(run_pkg(dir, "build anim.tp2 anim.list", "pkg-out.txt"), 0) << read_bytes(dir / "pkg-out.txt");

    ASSERT_TRUE(ani2::AnimationModule::instance().initialize(nullptr));
    const std::string bytes = read_bytes(dir / "anim.tp2");
    // The stream is given a pointer into bytes, so bytes has to stay alive and unchanged while the
    // package loads.
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "anim"));
    const ani2::Clip* clip = ani2::Clip::resolve(ani2::Clip::find("walk"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->layout(), u32(ani2::Clip::layoutQuaternion));
    ASSERT_EQ(clip->node_count(), 2u);
    // The text names the motive node "hips"; the loaded clip gives its index, 1.
    EXPECT_EQ(clip->motive_node(), 1);
    EXPECT_EQ(clip->motive_offset().z, -2.0f);
    const ani2::ChannelSet* hips = clip->node_channels(1);
    ASSERT_EQ(hips->channel_count(), 2u);
    EXPECT_STREQ(hips->channel_name(1), "rot");
    // The later of the channels' last keys: max(0, 1.5) = 1.5.
    EXPECT_EQ(hips->duration(), 1.5f);
    ani2::ChannelSet::State s;
    hips->init_state(&s);
    Vector3 t;
    ani2::Clip::node_translation(&t, *hips, s, clip->layout());
    // val_1 of the only "pos" key, read from the freshly initialized state.
    EXPECT_EQ(t.y, 2.0f);
    // The package goes before the module is shut down; clip and hips are not used after this.
    rc::cache().unload_package("anim");
    ani2::AnimationModule::instance().uninitialize();

    // This channel has no name, interp_type or key, and its data_type is "float1"; the check
    // covers the exit code alone, not which of these is reported.
    write_bytes(dir / "bad.clip", "clip {\n node {\n name = \"a\"\n channel {\n data_type = \"float1\"\n }\n }\n}\n");
    write_bytes(dir / "bad.list", "Animation2 bad bad.clip\n");
    EXPECT_EQ(run_pkg(dir, "build bad.tp2 bad.list", "pkg-out.txt"), 1) << "bad input data";
}

} // namespace
} // namespace tarnel::test
