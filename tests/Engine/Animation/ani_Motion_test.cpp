// Clip animations, motion trees, skeletal motion arrays and pose operations on the bent tube rig
// (three bones, "mid" and "tip" a mirrored pair) with clips from the clip writer, loaded through
// the resource cache.
#include "Engine/Animation/AnimationTestSupport.h"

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
#include "Engine/Visualization30/v3_SkeletalRig.h"

#include <cmath>
#include <memory>

namespace tarnel::test {
namespace {

using ani2::Animation;
using ani2::Motion;
using viz3::MultipartPose;

// One node of a clip: six Euler channels (tx, ty, tz, ry, rx, rz), each linear through its keys.
struct MotionNodeKeys {
    // Matched against bone names when the clip is bound; a node need not be a bone.
    const char* name;
    // Lists of (time, value) keys in the order of MotionClip::channel_names. An empty or omitted
    // list becomes a single key of 0 at time 0, because a node is written with all six channels.
    std::vector<std::pair<f32, f32>> keys[6];
};

// Holds a ClipSource together with the storage it points into. src refers to the vectors of this
// very object, so it is valid while the object lives, and a copy's src would still point into the
// original.
struct MotionClip {
    // channels gets its full size here, since pointers keeps the addresses of its elements. The
    // channels of node n are at n * 6 to n * 6 + 5.
    MotionClip(const std::vector<MotionNodeKeys>& nodes, i32 motive) : channels(nodes.size() * 6)
    {
        for (size_t n = 0; n < nodes.size(); ++n) {
            for (u32 c = 0; c < 6; ++c) {
                Channel& ch = channels[n * 6 + c];
                linear_channel(&ch,
                               nodes[n].keys[c].empty() ? std::vector<std::pair<f32, f32>>{{0, 0}} : nodes[n].keys[c]);
                pointers.push_back(&ch);
            }
            names.push_back(nodes[n].name);
        }
        // A second loop, because pointers may move its buffer while it grows; its data() is taken
        // once the last channel has been added.
        for (size_t n = 0; n < nodes.size(); ++n)
            sets.push_back(ani2::ChannelSetSource{6, channel_names, pointers.data() + n * 6});
        src.layout = ani2::Clip::layoutEuler;
        src.node_count = u32(nodes.size());
        src.node_names = names.data();
        src.nodes = sets.data();
        // An index into nodes, or -1 for a clip without root motion.
        src.motive_node = motive;
    }
    std::vector<Channel> channels;
    std::vector<const Channel*> pointers;
    std::vector<const char*> names;
    std::vector<ani2::ChannelSetSource> sets;
    ani2::ClipSource src;
    static constexpr const char* channel_names[6] = {"tx", "ty", "tz", "ry", "rx", "rz"};
};

class MotionTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        // The module is started before any clip is loaded, and TearDown stops it after the package
        // with the clips is unloaded.
        ASSERT_TRUE(ani2::AnimationModule::instance().initialize(nullptr));
        // The skeleton takes the path of real data: built by the writer, written as a record, then
        // streamed in. The object is bound after that, when the bones exist.
        viz3::make_bent_tube_skeleton(writer);
        Array<u8> record;
        ASSERT_TRUE(writer.write_record(record));
        io::MemInputStream in(record.data(), record.count());
        ASSERT_TRUE(skeleton.stream_in(&in));
        object.bind(&skeleton);
        // "walk": base (the motive) moves 0 -> 2 in x over 2 s, mid turns about x.
        add_clip("walk", MotionClip({{"base", {{{0, 0}, {2, 2}}}}, {"mid", {{}, {}, {}, {}, {{0, 0}, {2, 1}}}}}, 0));
        // "side": base moves 0 -> 1 in z over 1 s; tip lifts in y.
        add_clip("side", MotionClip({{"base", {{}, {}, {{0, 0}, {1, 1}}}}, {"tip", {{}, {{0, 0}, {1, 3}}}}}, 0));
        // "still": no motive node; mid moves in y over 1 s.
        add_clip("still", MotionClip({{"mid", {{}, {{0, 0}, {1, 1}}}}}, -1));
        // "rootless": the motive node "pelvis" is not a bone; tip moves in x.
        add_clip("rootless", MotionClip({{"pelvis", {{{0, 0}, {2, 4}}}}, {"tip", {{{0, 1}, {2, 1}}}}}, 0));
        // "zero": a clip of no duration.
        add_clip("zero", MotionClip({{"base", {{{0, 0}}}}}, 0));
        // The clips go into a package in memory that is loaded into the resource cache, so
        // Animation::bind and add_clip_node can find them by name.
        rc::PackageWriter w;
        for (auto& [name, bytes] : clips)
            ASSERT_TRUE(w.add_record(ani2::Clip::ClassName, name.c_str(), ani2::Clip::DataVersion, bytes.data(),
                                     u32(bytes.size()), 4));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream pin(pkg.data(), pkg.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&pin, "MotionTest"));
        forget();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. Animations and motion trees that a test holds in locals
        // are already destroyed by now, so they no longer use clips of this package.
        rc::cache().unload_package("MotionTest");
        ani2::AnimationModule::instance().uninitialize();
        IoTest::TearDown();
    }
    void add_clip(const char* name, const MotionClip& c)
    {
        io::MemOutputStream out;
        ASSERT_TRUE(ani2::Clip::write_payload(&out, c.src));
        clips.emplace_back(name, stream_bytes(out));
    }

    // Declared before object, which is bound to skeleton: members are destroyed in reverse order,
    // so the object goes before the skeleton it refers to.
    viz3::MeshSkeletonWriter writer;
    viz3::MeshSkeleton skeleton{"rig"};
    viz3::MeshSkeletonObject object;
    // Clip name and written payload, collected by add_clip until the package is built.
    std::vector<std::pair<std::string, std::string>> clips;
};

// Compares by component within 1e-4, which leaves room for f32 rounding in sampling and blending.
void motion_near(const Vector3& got, const Vector3& want, const char* what = "")
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// ---- clip animations ---------------------------------------------------------------------------

TEST_F(MotionTest, clips_bind_by_part_name_or_mirror_and_keep_rest_poses_elsewhere)
{
    Animation a;
    EXPECT_FALSE(a.bind(&object, "nope", 1.0f, false));
    ASSERT_TRUE(a.bind(&object, "side", 1.0f, false));
    EXPECT_EQ(a.part_count(), 3u);
    // One record for each of the three parts, whether or not the clip has a node for it. "side"
    // has no "mid", so record 1 is not animated and sampling gives that part its rest pose.
    EXPECT_EQ(a.record_count(), 3u);
    EXPECT_TRUE(a.record(2).animated);
    EXPECT_FALSE(a.record(1).animated);
    EXPECT_FLOAT_EQ(a.duration(), 1.0f);
    a.advance(0.5f, nullptr);
    MultipartPose pose;
    a.sample(pose);
    ASSERT_EQ(pose.part_count(), 3u);
    // Halfway through the second, tip has risen halfway from 0 to 3.
    motion_near(pose.position(2), Vector3(0, 1.5f, 0), "tip animated");
    motion_near(pose.position(1), skeleton.bone_rest_xform(1).get_translation(), "mid at rest");
    // Mirrored, tip's channels drive mid (its mirror) with x negated.
    Animation m;
    ASSERT_TRUE(m.bind(&object, "side", 1.0f, true));
    EXPECT_TRUE(m.record(1).animated);
    EXPECT_FALSE(m.record(2).animated);
    EXPECT_TRUE(m.is_mirrored());
    m.advance(0.5f, nullptr);
    m.sample(pose);
    motion_near(pose.position(1), Vector3(0, 1.5f, 0), "mid takes tip's channels");
    // The sampled rotation is the identity, with w of 1. Negating w gives -1, which is the same
    // turn, so code that compares rotations must accept either sign.
    EXPECT_EQ(pose.rotation(1).w, -1.0f); // x and w negated
    // A motive node that is no bone gets an extra record that only carries root motion.
    Animation r;
    ASSERT_TRUE(r.bind(&object, "rootless", 1.0f, false));
    // Three parts and one more for "pelvis", which takes index 3, after the last part. Its
    // displacement is the last key less the first, 4 - 0 in x.
    EXPECT_EQ(r.record_count(), 4u);
    EXPECT_EQ(r.motive_part(), 3u);
    motion_near(r.motive_displacement(), Vector3(4, 0, 0));
    // Without a motive node part 0 carries root motion and partial writes leave it alone.
    Animation s;
    ASSERT_TRUE(s.bind(&object, "still", 1.0f, false));
    EXPECT_EQ(s.motive_part(), 0u);
    ASSERT_TRUE(pose.resize_to(3));
    pose.reset();
    // A marker value: had the partial write touched part 0, the 7s would be gone. "still" animates
    // mid alone, which reaches y of 1 at the end of the clip.
    pose.set_part(0, Quaternion(), Vector3(7, 7, 7));
    s.advance(1.0f, nullptr);
    s.write_partial(pose);
    motion_near(pose.position(0), Vector3(7, 7, 7), "part 0 untouched");
    motion_near(pose.position(1), Vector3(0, 1, 0), "mid written");
    // A clip that animates nothing is logged and still bound.
    viz3::MeshSkeletonWriter other;
    // No node of "walk" has this bone's name, so the bind finds nothing to drive. It is reported
    // in the log and not through the return value.
    other.add_bone("elsewhere", -1, Matrix4());
    Array<u8> rec;
    ASSERT_TRUE(other.write_record(rec));
    viz3::MeshSkeleton lone("lone");
    io::MemInputStream in(rec.data(), rec.count());
    ASSERT_TRUE(lone.stream_in(&in));
    viz3::MeshSkeletonObject lone_obj;
    lone_obj.bind(&lone);
    Animation none;
    forget();
    EXPECT_TRUE(none.bind(&lone_obj, "walk", 1.0f, false));
    EXPECT_TRUE(logged('E', "there's no nodes in clip affecting obj"));
}

TEST_F(MotionTest, looped_clips_wrap_with_their_displacement_and_others_finish)
{
    Animation a;
    ASSERT_TRUE(a.bind(&object, "walk", 1.0f, false));
    a.set_looped(true);
    // The 9s show whether advance wrote the delta or left it alone.
    Vector3 d(9, 9, 9);
    a.advance(1.8f, &d);
    motion_near(d, Vector3(1.8f, 0, 0), "the first delta starts at the motive start");
    a.advance(0.5f, &d);
    // 1.8 + 0.5 is 2.3, which wraps to 0.3. The root went from 1.8 to 0.3, a difference of -1.5;
    // adding the clip's displacement of 2 gives the true step of 0.5.
    EXPECT_NEAR(a.time(), 0.3f, 1e-5f);
    motion_near(d, Vector3(0.5f, 0, 0), "wrapped: the whole displacement added");
    // dt of 1e-7 changes nothing, out_delta untouched.
    d = Vector3(9, 9, 9);
    a.advance(1e-7f, &d);
    EXPECT_NEAR(a.time(), 0.3f, 1e-5f);
    motion_near(d, Vector3(9, 9, 9));

    Animation b;
    ASSERT_TRUE(b.bind(&object, "walk", 1.0f, false));
    b.advance(1.8f, nullptr);
    EXPECT_FALSE(b.is_finished());
    b.advance(0.5f, nullptr);
    // Without looping, time runs on past the end, while normalized_time stops at 1.
    EXPECT_NEAR(b.time(), 2.3f, 1e-5f);
    EXPECT_TRUE(b.is_finished());
    EXPECT_FLOAT_EQ(b.normalized_time(), 1.0f);
    // A huge step on a looped clip wraps at once.
    a.advance(1e7f, nullptr);
    // Only a bound is checked: near 1e7 neighbouring f32 values are 1 apart, so the fraction of
    // the old time is lost and the exact wrapped time means little.
    EXPECT_LE(a.time(), 2.0f);
    Animation z;
    ASSERT_TRUE(z.bind(&object, "zero", 1.0f, false));
    // A duration of 0 answers 0 instead of dividing by it.
    EXPECT_EQ(z.normalized_time(), 0.0f);
}

// ---- pose operations ---------------------------------------------------------------------------

TEST(MultipartPoseOps, blend_add_and_part_blend_follow_their_factors)
{
    MultipartPose from, to, out;
    // The pose operations work on poses with equal part counts, so the output is sized before
    // blending.
    ASSERT_TRUE(from.resize_to(2) && to.resize_to(2) && out.resize_to(2));
    from.reset();
    to.reset();
    Quaternion q;
    Quaternion::from_axis_angle(Vector3(0, 0, 1), 1.0f, &q);
    // A rotation of length 2: even at factor 0, where the blend is just the first pose, the result
    // must come out with unit length.
    from.set_part(0, Quaternion(0, 0, 0, 2), Vector3(0, 0, 0)); // not normalised
    to.set_part(0, q, Vector3(10, 0, 0));
    from.set_part(1, q, Vector3());
    to.set_part(1, Quaternion(-q.x, -q.y, -q.z, -q.w), Vector3()); // the same turn, other sign
    MultipartPose::blend_poses(from, to, 0.0f, &out);
    EXPECT_NEAR(out.rotation(0).w, 1.0f, 1e-6f);
    motion_near(out.position(0), Vector3());
    MultipartPose::blend_poses(from, to, 1.0005f, &out);
    // The factor is not clamped at 1, so 10 * 1.0005 gives 10.005. A parameter slightly past its
    // end therefore carries on smoothly.
    EXPECT_NEAR(out.position(0).x, 10.005f, 1e-4f);
    // q and -q are the same turn, so the blend must stay on it, and the absolute value accepts
    // either sign of the result.
    EXPECT_NEAR(std::fabs(Quaternion::dot4(out.rotation(1), q)), 1.0f, 1e-6f);

    MultipartPose target;
    ASSERT_TRUE(target.resize_to(2));
    target.reset();
    target.set_part(0, q, Vector3(1, 2, 3));
    MultipartPose id;
    ASSERT_TRUE(id.resize_to(2));
    id.reset();
    MultipartPose::add_pose(id, &target);
    motion_near(target.position(0), Vector3(1, 2, 3));
    EXPECT_NEAR(Quaternion::dot4(target.rotation(0), q), 1.0f, 1e-6f);
    id.set_part(0, Quaternion(), Vector3(0, 1, 0));
    id.set_part(1, Quaternion(), Vector3(0, 1, 0));
    MultipartPose::add_pose(id, &target);
    // The offset is added in the axes of the parent: part 0 is turned by 1 radian about z, yet y
    // goes from 2 to 3 and x stays 1.
    motion_near(target.position(0), Vector3(1, 3, 3));
    motion_near(target.position(1), Vector3(0, 1, 0));

    target.blend_part(0, 2.0f, Quaternion(), Vector3(2, 3, 3));
    // With factor 2 the position goes twice the way, 1 + 2 * (2 - 1) = 3. The rotation stops at
    // its target, the identity; going as far past it would leave w near 0.88.
    motion_near(target.position(0), Vector3(3, 3, 3), "position past the target");
    EXPECT_NEAR(target.rotation(0).w, 1.0f, 1e-6f);

    // Poses of other part counts change nothing.
    MultipartPose three;
    ASSERT_TRUE(three.resize_to(3));
    three.reset();
    three.set_part(0, Quaternion(), Vector3(5, 5, 5));
    // With three parts against two, add_pose and blend_poses do nothing and copy_from answers
    // false. Target keeps its size and values.
    MultipartPose::add_pose(three, &target);
    MultipartPose::blend_poses(three, to, 0.5f, &out);
    EXPECT_FALSE(target.copy_from(three));
    motion_near(target.position(0), Vector3(3, 3, 3));
    EXPECT_EQ(target.part_count(), 2u);
}

// ---- motion trees ------------------------------------------------------------------------------

TEST_F(MotionTest, a_transition_blends_by_smoothstep_and_retires_one_update_after_its_end)
{
    Motion m;
    m.set_object(&object);
    MultipartPose rest;
    rest.resize_to(3);
    rest.reset();
    Motion::Node* old = m.add_pose_node(rest);
    Motion::Node* fresh = m.add_clip_node("side", true, 1.0f);
    Motion::Node* t = m.add_transition_node(1.0f, 1);
    ASSERT_TRUE(old && fresh && t);
    // The order of linking gives the direction: child 0 is the pose faded out, child 1 the one
    // faded in.
    ASSERT_TRUE(m.link(t, old) && m.link(t, fresh));
    // Steps in time and the factor expected after each, from 3t^2 - 2t^3: at t = 0.25 that is
    // 0.1875 - 0.03125 = 0.15625, and at 0.5 it is 0.75 - 0.25 = 0.5.
    const std::vector<std::pair<f32, f32>> steps = {{0.25f, 0.15625f}, {0.25f, 0.5f}};
    for (const auto& [dt, factor] : steps) {
        m.update(dt, Vector3(), nullptr);
        const MultipartPose* p = m.evaluate();
        // fresh->pose is read after evaluate, which fills it. Since the old pose has the tip at 0,
        // the blended y is the factor times the clip's y.
        ASSERT_NE(p, nullptr);
        // The tip goes from 0 (the pose node) toward the clip's y by the factor.
        EXPECT_NEAR(p->positions()[2].y, factor * fresh->pose.positions()[2].y, 1e-5f) << factor;
    }
    m.update(0.5f, Vector3(), nullptr); // reaches the end: still the transition
    EXPECT_EQ(m.root(), t);
    EXPECT_EQ(m.node_count(), 3u);
    m.update(0.1f, Vector3(), nullptr); // retired
    // The incoming child takes the root's place, so its depth falls from 1 to 0, and the
    // transition and the old pose node are gone from the tree.
    EXPECT_EQ(m.root(), fresh);
    EXPECT_EQ(m.node_count(), 1u);
    EXPECT_EQ(fresh->depth, 0u);
}

TEST_F(MotionTest, directional_blends_pick_children_by_the_horizontal_displacement)
{
    Motion m;
    m.set_object(&object);
    Motion::Node* d = m.add_directional_blend_xz_node();
    Motion::Node* c[4];
    // Children are numbered in the order they are linked, and the node chooses by that number. The
    // same clip four times makes the choice show in the child indices and not in the pose.
    for (Motion::Node*& k : c) {
        k = m.add_clip_node("walk", true, 1.0f);
        ASSERT_TRUE(k && m.link(d, k));
    }
    const f32 speed = c[0]->_ani_speed;
    EXPECT_NEAR(speed, 1.0f, 1e-5f); // 2 units in 2 seconds
    m.update(0.1f, Vector3(0.3f, 5.0f, -0.4f), nullptr);
    // The factor is |x| / (|x| + |z|); the 5 in y plays no part. Negative z chose child 1 and
    // positive x chose child 3.
    EXPECT_NEAR(d->x_factor, 0.3f / 0.7f, 1e-5f);
    EXPECT_EQ(d->z_child, 1u);
    EXPECT_EQ(d->x_child, 3u);
    for (Motion::Node* k : c)
        EXPECT_NEAR(k->clip.time(), 0.5f / speed, 1e-5f);
    // The clips have moved by distance and not by dt: the horizontal length of (0.3, -0.4) is 0.5,
    // so at 1 unit per second they stand at 0.5 s, not 0.1 s. The unchosen children move along,
    // which keeps the four in phase. Now the displacement is vertical alone, so there is no
    // direction to blend by and child 0 is used with factor 0.
    m.update(0.1f, Vector3(0, 2, 0), nullptr);
    EXPECT_EQ(d->z_child, 0u);
    EXPECT_EQ(d->x_child, 0u);
    EXPECT_EQ(d->x_factor, 0.0f);
    const MultipartPose* p = m.evaluate();
    ASSERT_NE(p, nullptr);
    MultipartPose alone;
    // Sampling the clip directly gives the pose that the blend must answer when child 0 has the
    // full weight.
    c[0]->clip.sample(alone);
    for (u32 i = 0; i < 3; ++i)
        motion_near(p->positions()[i], alone.positions()[i]);
    EXPECT_FALSE(m.is_finished());
}

TEST_F(MotionTest, parameter_nodes_set_clip_times_and_blend_factors)
{
    // AnimationByParam1 at 1.5 samples the end; at 1.0005 just past it.
    for (const auto& [param, time] : std::vector<std::pair<f32, f32>>{{1.5f, 2.0f}, {1.0005f, 2.001f}}) {
        Motion m;
        m.set_object(&object);
        Motion::Node* n = m.add_animation_by_param1_node();
        Motion::Node* c = m.add_clip_node("walk", true, 1.0f);
        ASSERT_TRUE(m.link(n, c));
        // The clip was added as looped, and linking it under this node turned that off. A looped
        // clip would wrap 2.001 back to the start.
        EXPECT_FALSE(c->clip.is_looped());
        m.set_param(n, 0, param);
        m.update(0.1f, Vector3(), nullptr);
        // The time is the parameter times the duration, 1.0005 * 2 = 2.001. A parameter well past
        // the end stops there: 1.5 gives 2 and not 3. The dt of 0.1 adds nothing.
        EXPECT_NEAR(c->clip.time(), time, 1e-5f) << param;
    }
    // ParamXBlend at -0.25 takes child 1 a quarter of the way; at 0 child 0 alone.
    Motion m;
    m.set_object(&object);
    Motion::Node* x = m.add_param_x_blend_node();
    MultipartPose a, b, c;
    for (MultipartPose* p : {&a, &b, &c}) {
        ASSERT_TRUE(p->resize_to(3));
        p->reset();
    }
    // The two outer poses move the part along different axes, so the result tells which of them
    // took part in the blend.
    b.set_part(1, Quaternion(), Vector3(4, 0, 0));
    c.set_part(1, Quaternion(), Vector3(0, 0, 8));
    ASSERT_TRUE(m.link(x, m.add_pose_node(a)) && m.link(x, m.add_pose_node(b)) && m.link(x, m.add_pose_node(c)));
    m.set_param(x, 0, -0.25f);
    m.update(0.1f, Vector3(), nullptr);
    motion_near(m.evaluate()->positions()[1], Vector3(1, 0, 0));
    // The parameter is read when the pose is evaluated, so this change shows without another
    // update.
    m.set_param(x, 0, 0.0f);
    motion_near(m.evaluate()->positions()[1], Vector3(0, 0, 0));
    EXPECT_TRUE(m.is_finished());
}

// Nodes are numbered in the order of adding: the directional blend is 0, its clip 1, the two
// childless blends 2 and 3, the parameter node 4 and its pose 5. The check runs at update and
// carries on after the first problem. Then the tree is emptied, and the node pointers held here no
// longer belong to it.
TEST_F(MotionTest, invalid_trees_log_every_problem_and_empty_themselves)
{
    Motion m;
    m.set_object(&object);
    Motion::Node* d = m.add_directional_blend_xz_node();
    // A clip without duration is refused twice over, since it has no speed to turn a distance into
    // time either.
    ASSERT_TRUE(m.link(d, m.add_clip_node("zero", true, 1.0f)));
    Motion::Node* p1 = m.add_param1_blend_node();
    Motion::Node* px = m.add_param_x_blend_node();
    Motion::Node* ap = m.add_animation_by_param1_node();
    MultipartPose rest;
    rest.resize_to(3);
    rest.reset();
    ASSERT_TRUE(m.link(ap, m.add_pose_node(rest)));
    m.update(0.1f, Vector3(), nullptr);
    for (const char* line :
         {"node[0] : invalid child[0] animation \"zero\" duration",
          "node[0] : invalid child[0] animation \"zero\" speed", "node[0] : missing child[1]",
          "node[0] : missing child[3]", "node[2] : missing child[0]", "node[3] : missing child[2]",
          "node[4] : invalid child[0] type (must by Animation)", "tree is invalid, all nodes removed"})
        EXPECT_TRUE(logged('E', line)) << line;
    (void)p1;
    (void)px;
    EXPECT_TRUE(m.is_empty());
    EXPECT_EQ(m.root(), nullptr);
}

TEST_F(MotionTest, refused_links_and_a_full_tree_change_nothing)
{
    Motion m;
    m.set_object(&object);
    Motion::Node* a = m.add_param1_blend_node();
    Motion::Node* b = m.add_param1_blend_node();
    ASSERT_TRUE(m.link(a, b));
    EXPECT_FALSE(m.link(a, a));
    EXPECT_FALSE(m.link(b, a)); // a cycle
    EXPECT_FALSE(m.link(a, b)); // twice
    // A refused link must leave both nodes as they were: a is still a root and b is still one
    // level below it.
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->depth, 1u);
    Motion::Node* kids[6];
    // This node type takes six children. The seventh is refused and stays without a parent.
    Motion::Node* wide = m.add_param_x_blend_node();
    for (Motion::Node*& k : kids) {
        k = m.add_param1_blend_node();
        ASSERT_TRUE(m.link(wide, k));
    }
    Motion::Node* seventh = m.add_param1_blend_node();
    EXPECT_FALSE(m.link(wide, seventh));
    EXPECT_EQ(seventh->parent, nullptr);
    while (m.node_count() < Motion::MaxNodes)
        ASSERT_NE(m.add_param1_blend_node(), nullptr);
    // A full tree answers null for a blend node and a clip node alike, so callers must check what
    // they get before linking it.
    EXPECT_EQ(m.add_param1_blend_node(), nullptr);
    EXPECT_EQ(m.add_clip_node("walk", true, 1.0f), nullptr);
    EXPECT_EQ(m.node_count(), Motion::MaxNodes);
    EXPECT_EQ(m.find_node(ShortName("nothing").id()), nullptr);
}

TEST_F(MotionTest, followers_keep_their_source_phase_and_finished_trees_report_no_motion)
{
    Motion m;
    m.set_object(&object);
    Motion::Node* blend = m.add_param1_blend_node();
    Motion::Node* lead = m.add_clip_node("walk", false, 1.0f);
    Motion::Node* follow = m.add_clip_node("side", false, 1.0f);
    // The follower is linked first, so the sync must come from set_sync and not from the order of
    // the children.
    ASSERT_TRUE(m.link(blend, follow) && m.link(blend, lead));
    m.set_sync(lead, follow, true);
    m.set_node_name(lead, "lead");
    EXPECT_EQ(m.find_node(ShortName("lead").id()), lead);
    Vector3 d;
    m.update(1.0f, Vector3(), &d);
    // The lead is at 1 of 2 seconds, half its length. Left to itself the follower would be at the
    // end of its 1 second; following the phase, it stands at half as well.
    EXPECT_NEAR(follow->clip.normalized_time(), lead->clip.normalized_time(), 1e-5f);
    EXPECT_NEAR(m.phase(), 0.5f, 1e-5f);
    m.update(1.5f, Vector3(), &d); // both clips pass their ends: still the root's motion
    EXPECT_TRUE(m.is_finished());
    // The tree had already finished before this step, so the delta is overwritten with zero and
    // the last motion is not repeated.
    m.update(0.5f, Vector3(), &d);
    motion_near(d, Vector3(), "zero after the end");
    // Collapse keeps the root as a pose node with the evaluated pose.
    MultipartPose before;
    // A copy is needed because evaluate answers a pointer and collapse then replaces the nodes of
    // the tree.
    before.assign(*m.evaluate());
    Motion::Node* kept = m.collapse();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(m.node_count(), 1u);
    EXPECT_EQ(kept->_type, u32(Motion::typePose));
    for (u32 i = 0; i < 3; ++i)
        motion_near(m.evaluate()->positions()[i], before.positions()[i]);
}

// ---- skeletal motion arrays --------------------------------------------------------------------

class MotionArrayTest : public MotionTest {
protected:
    // The base class comes first, since the nodes share its bound object. TearDown releases those
    // shares before the base undoes its part.
    void SetUp() override
    {
        MotionTest::SetUp();
        node.share_skeleton(&object);
        follower.share_skeleton(&object);
        ASSERT_TRUE(working.resize_to(3));
        working.reset();
        array.reset_slots();
        // Composed poses are written into working, and from there they reach the object that node
        // shares.
        array.init(&node, &working);
    }
    void TearDown() override
    {
        node.release_skeleton();
        follower.release_skeleton();
        MotionTest::TearDown();
    }
    // A one-pose tree whose part 1 sits at p (rotation identity) and the rest at zero.
    std::unique_ptr<Motion> pose_tree(const Vector3& p)
    {
        // The test owns the tree and the array is given a plain pointer, so the result must be
        // kept until the last report.
        auto m = std::make_unique<Motion>();
        m->set_object(&object);
        MultipartPose pose;
        pose.resize_to(3);
        pose.reset();
        pose.set_part(1, Quaternion(), p);
        m->add_pose_node(pose);
        return m;
    }
    // Reads mid from the shared object, where a finished composition leaves its result.
    Vector3 local_mid() { return object.local_part_xform(1).get_translation(); }

    viz3::SkeletalMeshNode node, follower;
    MultipartPose working;
    ani::SkeletalMotionArray array;
};

TEST_F(MotionArrayTest, override_copies_whatever_its_weight_and_partial_follows_its_weight)
{
    auto over = pose_tree(Vector3(4, 0, 0));
    ASSERT_EQ(array.add(ani::SkeletalMotionArray::modeOverride, over.get()), 0);
    // With a single slot, its own report completes the frame and composes at once.
    array.report(0, 0.5f);
    motion_near(local_mid(), Vector3(4, 0, 0), "override at 0.5 copies");

    // Weight and the x expected from a pose at 8: 0.25 gives 2, and a negative weight gives 0
    // rather than a move to -8.
    const std::vector<std::pair<f32, f32>> partial = {{1.0f, 8.0f}, {0.25f, 2.0f}, {1e-7f, 0.0f}, {-1.0f, 0.0f}};
    for (const auto& [weight, x] : partial) {
        // A new array and a pose at zero for each weight, so that no blend starts from the result
        // of the one before.
        ani::SkeletalMotionArray a;
        MultipartPose w;
        ASSERT_TRUE(w.resize_to(3));
        w.reset();
        a.init(&node, &w);
        auto tree = pose_tree(Vector3(8, 0, 0));
        ASSERT_EQ(a.add(ani::SkeletalMotionArray::modePartial, tree.get()), 0);
        a.report(0, weight);
        EXPECT_NEAR(w.position(1).x, x, 1e-5f) << weight;
        // Composing clears the reports, which makes the array ready for the next frame.
        EXPECT_EQ(a.reported(), 0u);
    }
}

TEST_F(MotionArrayTest, composition_waits_for_every_slot_and_a_removed_slot_lets_the_rest_compose)
{
    auto first = pose_tree(Vector3(1, 0, 0));
    auto second = pose_tree(Vector3(0, 0, 5));
    ASSERT_EQ(array.add(ani::SkeletalMotionArray::modeOverride, first.get()), 0);
    ASSERT_EQ(array.add(ani::SkeletalMotionArray::modeAdditive, second.get()), 1);
    const Vector3 before = local_mid();
    array.report(0, 1.0f);
    motion_near(local_mid(), before, "one of two: nothing composed");
    array.report(1, 1.0f);
    motion_near(local_mid(), Vector3(1, 0, 5), "override, then the additive on top");
    // The additive slot alone builds on the last result every frame.
    array.remove(0);
    // This is a mask of slots and not a count: 2 is the bit of slot 1, the one still waited for.
    // That is why a report from slot 1 alone composes below.
    EXPECT_EQ(array.expected(), 2u);
    array.report(0, 1.0f); // a removed slot's report is ignored
    array.report(1, 1.0f);
    // With the override gone, nothing resets the pose between frames, so z grows by 5 with each
    // composition: 5, 10, 15.
    motion_near(local_mid(), Vector3(1, 0, 10), "accumulates");
    array.report(1, 1.0f);
    motion_near(local_mid(), Vector3(1, 0, 15));
    // A 17th slot is refused.
    for (u32 i = array.slot_count(); i < ani::SkeletalMotionArray::MaxSlots; ++i)
        ASSERT_GE(array.add(ani::SkeletalMotionArray::modePartial, nullptr), 0);
    // Slots without a motion take up room too, and a refusal is answered with -1 instead of a slot
    // index.
    EXPECT_EQ(array.add(ani::SkeletalMotionArray::modePartial, nullptr), -1);
}

TEST_F(MotionArrayTest, object_space_slots_apply_after_the_targets_refresh)
{
    auto base = pose_tree(Vector3(0, 2, 0));
    auto lift = pose_tree(Vector3(0, 0, 0));
    // The lift sits on part 0, the base, so the check on part 1 can show whether it is handed down
    // to a child.
    lift->node(0)->pose.set_part(0, Quaternion(), Vector3(0, 3, 0));
    ASSERT_EQ(array.add(ani::SkeletalMotionArray::modeOverride, base.get()), 0);
    ASSERT_EQ(array.add(ani::SkeletalMotionArray::modeObjspaceAdditive, lift.get()), 1);
    array.add_target(&follower);
    array.remove_target(&node); // never added: nothing
    EXPECT_EQ(array.target_count(), 1u);
    array.report(0, 1.0f);
    array.report(1, 1.0f);
    // The local pose is the override's; the model-space result carries the object-space lift.
    motion_near(local_mid(), Vector3(0, 2, 0));
    // The lift of 3 appears in the model-space transform of the base. Mid keeps its own 2 below;
    // had the lift passed down the chain, mid would be at 5.
    EXPECT_NEAR(object.full_part_xform(0).get_translation().y, 3.0f, 1e-5f);
    // Object space: each part takes its own pose part, nothing passes down to its children.
    EXPECT_NEAR(object.full_part_xform(1).get_translation().y, 2.0f, 1e-5f);
    array.clear_targets();
    EXPECT_EQ(array.target_count(), 0u);
    motion_near(array.object_transform().get_translation(), Vector3());
}

} // namespace
} // namespace tarnel::test
