// Skeletal motion: 50 skeletons of 64 parts, each a motion tree cross-fading between two looped
// clips (a transition that never ends within the run) composed through its skeletal motion array
// onto a skeletal-mesh node, against the same work by hand: advancing two clip animations,
// sampling both, blend_poses into the working pose and setting it on the node.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Animation/ani_SkeletalMotionArray.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Skeletons = 50;
constexpr u32 Parts = 64;
constexpr f32 Step = 1.0f / 60.0f;

// Six Euler channels per node, each a short linear curve.
struct BenchClip {
    // src ends up holding raw pointers into this object's own vectors, so the object must stay
    // alive and in place until write_payload has read it. The channels are created at full size
    // here and never grow, which keeps each &ch taken below valid.
    explicit BenchClip(f32 phase) : channels(Parts * 6)
    {
        for (u32 n = 0; n < Parts; ++n) {
            // Appended: GCC 12 at -O3 warns of an overlap in "b" + std::string that cannot happen.
            node_names.push_back(std::string("b").append(std::to_string(n)));
            for (u32 c = 0; c < 6; ++c) {
                // Channels lie node by node, six to a node: channel 3 of node 2 is at index 15.
                ani2::Channel& ch = channels[n * 6 + c];
                ch.reset(ani2::Channel::dataFloat1, ani2::Channel::interpLinear);
                // Nine keys, 0.25 apart, cover times 0 to 2. The first three channels swing by 0.1
                // and the last three by 0.3.
                for (u32 k = 0; k <= 8; ++k)
                    ch.add_key(0.25f * f32(k), (c < 3 ? 0.1f : 0.3f) * std::sin(phase + f32(k + n + c)));
                pointers.push_back(&ch);
            }
        }
        // This needs its own loop after the first. While node_names and pointers still grow, a
        // reallocation would move their contents and leave dangling the c_str() and data()
        // pointers stored here.
        for (u32 n = 0; n < Parts; ++n) {
            names.push_back(node_names[n].c_str());
            sets.push_back(ani2::ChannelSetSource{6, channel_names, pointers.data() + n * 6});
        }
        src.layout = ani2::Clip::layoutEuler;
        src.node_count = Parts;
        src.node_names = names.data();
        src.nodes = sets.data();
        src.motive_node = 0;
    }
    std::vector<ani2::Channel> channels;
    std::vector<const ani2::Channel*> pointers;
    std::vector<std::string> node_names;
    std::vector<const char*> names;
    std::vector<ani2::ChannelSetSource> sets;
    ani2::ClipSource src;
    // The order must match the channel index c in the constructor, which gives the first three (t)
    // and last three (r) different amplitudes.
    static constexpr const char* channel_names[6] = {"tx", "ty", "tz", "ry", "rx", "rz"};
};

struct BenchSkeleton {
    viz3::MeshSkeletonObject object;
    viz3::SkeletalMeshNode node;
    // Both sides write their blended result here: the motion array is initialized with its
    // address, and the manual path passes it to blend_poses.
    viz3::MultipartPose working;
    ani2::Motion motion;
    // Declared after the motion, pose and node whose addresses it is given, so it is destroyed
    // before them.
    ani::SkeletalMotionArray array;
    // The same by hand.
    ani2::Animation a, b;
    viz3::MultipartPose pa, pb;
};

struct MotionBench {
    viz3::MeshSkeleton skeleton{"bench.skel"};
    // Held by pointer because the items contain pointers to their own members; growth of this
    // vector must not move them.
    std::vector<std::unique_ptr<BenchSkeleton>> items;
    // Becomes true only at the end of the constructor, so any early return there leaves it false
    // and the benchmarks are skipped.
    bool ok = false;

    MotionBench()
    {
        if (!ani2::AnimationModule::instance().initialize(nullptr))
            return;
        viz3::MeshSkeletonWriter sw;
        // The bones form one chain: bone 0 gets parent -1, and bone b gets parent b - 1. Their
        // names, b0 to b63, are the same as the clips' node names.
        for (u32 b = 0; b < Parts; ++b)
            sw.add_bone(std::string("b").append(std::to_string(b)).c_str(), i32(b) - 1,
                        Matrix4::make_translation(0, 0.1f, 0));
        Array<u8> record;
        if (!sw.write_record(record))
            return;
        io::MemInputStream sin(record.data(), record.count());
        if (!skeleton.stream_in(&sin))
            return;
        // Different phases give the clips different poses, so the blend mixes unequal inputs.
        BenchClip one(0.0f), two(1.5f);
        rc::PackageWriter w;
        for (auto [name, clip] : {std::pair<const char*, BenchClip*>{"bench.one", &one}, {"bench.two", &two}}) {
            io::MemOutputStream out;
            if (!ani2::Clip::write_payload(&out, clip->src) ||
                !w.add_record(ani2::Clip::ClassName, name, ani2::Clip::DataVersion, out.data(), out.size(), 4))
                return;
        }
        io::MemOutputStream pkg;
        if (!w.write(&pkg))
            return;
        // The clips go into the shared resource cache before any skeleton is built, because the
        // clip nodes and the bind calls below refer to them by name.
        io::MemInputStream pin(pkg.data(), pkg.size());
        if (!rc::cache().load_package_from_stream(&pin, "bench-motion"))
            return;
        for (u32 s = 0; s < Skeletons; ++s) {
            auto item = std::make_unique<BenchSkeleton>();
            BenchSkeleton& k = *item;
            k.object.bind(&skeleton);
            k.node.share_skeleton(&k.object);
            if (!k.working.resize_to(Parts))
                return;
            k.working.reset();
            k.motion.set_object(&k.object);
            ani2::Motion::Node* t = k.motion.add_transition_node(1e9f, 1);
            ani2::Motion::Node* c1 = k.motion.add_clip_node("bench.one", true, 1.0f);
            ani2::Motion::Node* c2 = k.motion.add_clip_node("bench.two", true, 1.0f);
            if (!t || !c1 || !c2 || !k.motion.link(t, c1) || !k.motion.link(t, c2))
                return;
            k.array.init(&k.node, &k.working);
            // The benchmark later calls report with index 0, so any other return value ends the
            // setup.
            if (k.array.add(ani::SkeletalMotionArray::modeOverride, &k.motion) != 0)
                return;
            if (!k.a.bind(&k.object, "bench.one", 1.0f, false) || !k.b.bind(&k.object, "bench.two", 1.0f, false))
                return;
            // Looping matters because the keys span only 2 seconds, or 120 steps, and a run may
            // take many more.
            k.a.set_looped(true);
            k.b.set_looped(true);
            // Staggers the starting times so that the skeletons do not all sample the same moment:
            // the first starts half a step in, the last 25 steps in, about 0.42 s.
            k.motion.update(0.5f * f32(s + 1) * Step, Vector3(), nullptr);
            items.push_back(std::move(item));
        }
        ok = true;
    }
    ~MotionBench()
    {
        // The destructor body runs before the members are destroyed, so each node lets go of its
        // skeleton object while that object still exists.
        for (auto& i : items)
            i->node.release_skeleton();
    }
};

MotionBench* motion_bench(benchmark::State& state)
{
    // Built on the first call, before the caller's timed loop, and then shared by both benchmarks.
    // On failure the caller gets null and must return without entering its loop.
    static MotionBench b;
    if (!b.ok)
        state.SkipWithError("the skeletons did not build");
    return b.ok ? &b : nullptr;
}

void BM_MotionArrayTransition(benchmark::State& state)
{
    MotionBench* b = motion_bench(state);
    if (b == nullptr)
        return;
    for (auto _ : state)
        for (auto& k : b->items) {
            // The motion has to advance first; report then composes the pose for the new time onto
            // the node.
            k->motion.update(Step, Vector3(), nullptr);
            k->array.report(0, 1.0f);
        }
    state.SetItemsProcessed(state.iterations() * Skeletons * Parts);
}
BENCHMARK(BM_MotionArrayTransition);

void BM_TwoClipsBlendedByHand(benchmark::State& state)
{
    MotionBench* b = motion_bench(state);
    if (b == nullptr)
        return;
    for (auto _ : state)
        for (auto& k : b->items) {
            k->a.advance(Step, nullptr);
            k->b.advance(Step, nullptr);
            k->a.sample(k->pa);
            k->b.sample(k->pb);
            // The equal weight makes both sampled poses count, and the result goes through the
            // working pose to the node, as on the other side.
            viz3::MultipartPose::blend_poses(k->pa, k->pb, 0.5f, &k->working);
            k->node.set_pose(k->working);
        }
    state.SetItemsProcessed(state.iterations() * Skeletons * Parts);
}
BENCHMARK(BM_TwoClipsBlendedByHand);

} // namespace

BENCHMARK_MAIN();
