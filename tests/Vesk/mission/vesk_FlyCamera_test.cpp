// The fly camera on a scene-node target at steps of 1/60 s: the pose, the capped turn, the
// sub-steps, the blends, the strafe and pitch inputs, hold and freeze, the animation slots with
// animation files, the durations that are not above 0, a missing camera or target, and the
// game's camera animations.
#include "Core/io_TestSupport.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Channel.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Vesk/mission/vesk_FlyCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::FlyCamera;
using Config = FlyCamera::Config;

// step and update take milliseconds, while blend durations, restoration times and animation keys
// are in seconds, so one step here advances those by 1/60.
constexpr float FlyStepMs = 1000.0f / 60.0f; // milliseconds

using ani2::Channel;

// A configuration tree from text; its root's first child is the node read.
struct FlyConfigText {
    // Parses during construction and leaves the outcome in ok, so a test checks ok before it uses
    // first().
    explicit FlyConfigText(const std::string& text)
    {
        io::MemInputStream in(text.data(), u32(text.size()));
        da::DataParser parser;
        ok = parser.parse_stream(&in, "test", tree, da::DataParser::FormatText);
    }
    // Yields null when the tree has no root, for instance after text that gave no tree.
    const da::Node* first() const { return tree.root() ? tree.root()->child(0) : nullptr; }
    da::Tree tree;
    bool ok = false;
};

Config defaults()
{
    Config c;
    c.set_defaults();
    return c;
}

f32 angle_deg(const Vector3& a, const Vector3& b)
{
    const f32 c = Vector3::dot(Vector3::normalized_copy(a), Vector3::normalized_copy(b));
    return Mathf::rad_to_deg(std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c)));
}

// Reduces an orientation to the direction it faces, +z being forward. Roll about that axis is
// lost, so the turn tests compare headings without the banking.
Vector3 forward_of(const Quaternion& q)
{
    return q.rotate(Vector3(0.0f, 0.0f, 1.0f));
}

void expect_near(const Vector3& got, const Vector3& want, f32 tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A plane of the given height under every look point.
bool plane_probe(void* context, const Vector3& point, f32 raise, Vector3* ground)
{
    // The raise the camera hands to its probe is checked on each call, so a test that installs the
    // probe also covers that argument.
    EXPECT_FLOAT_EQ(raise, 0.2f);
    *ground = Vector3(point.x, *static_cast<f32*>(context), point.z);
    // Reports ground even when the plane lies below the look point, which leaves it to the camera
    // to decide whether the look point moves.
    return true;
}

// Warnings of the camera's channel whose text holds part.
int fly_warnings(const char* part)
{
    // The match is by substring: a search for "blend_to" also counts messages naming
    // "blend_to_base". A test that tells the two apart has to count the first before it causes the
    // second.
    int n = 0;
    for (const LogLine& l : RecordingOutput::of_level('W'))
        n += l.channel == "vesk.FlyCamera" && l.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Fixture with one active camera on one target. The tests move the target, advance time and then
// compare the pose held by fly with what was written to the cam::Camera.
class FlyCameraTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        vesk::register_fly_camera_config_types();
        // The animation table has to exist before a test caches a file, and TearDown destroys it
        // again, so cached animations do not carry over from one test to the next.
        ASSERT_TRUE(ani2::GenericAnimation::create_data_table());
        fly.set_camera(&camera);
        fly.set_target(&target);
        fly.set_active(true);
    }
    void TearDown() override
    {
        ani2::GenericAnimation::destroy_data_table();
        IoTest::TearDown();
    }

    // The target at p, turned by yaw degrees about +y (positive toward +x).
    void place(const Vector3& p, f32 yaw = 0.0f)
    {
        // Yaw 0 faces +z and yaw 90 faces +x, so a camera 3 behind the target moves from z = -3 to
        // x = -3.
        Matrix4 m = Matrix4::rotation_y(Mathf::deg_to_rad(yaw));
        m.set_translation(p);
        target.set_local_xform(m);
    }
    // Calls step directly, so each call is exactly one step; splitting a long frame into sub-steps
    // is exercised through update instead.
    void steps(int n, float ms = FlyStepMs)
    {
        for (int i = 0; i < n; ++i)
            fly.step(ms);
    }

    // An animation file of linear float1 channels, cached under its uid.
    void animation(const char* uid,
                   const std::vector<std::pair<const char*, std::vector<std::pair<f32, f32>>>>& channels)
    {
        // Sized once up front because ptrs keeps addresses of its elements; growing the vector
        // inside the loop would leave those pointers dangling.
        std::vector<Channel> ch(channels.size());
        std::vector<const char*> names;
        std::vector<const Channel*> ptrs;
        for (size_t i = 0; i < channels.size(); ++i) {
            ch[i].reset(Channel::dataFloat1, Channel::interpLinear);
            // A key is a pair of time in seconds and value.
            for (const auto& k : channels[i].second)
                ch[i].add_key(k.first, k.second);
            names.push_back(channels[i].first);
            ptrs.push_back(&ch[i]);
        }
        io::MemOutputStream out;
        // A failed ASSERT leaves just this helper, not the calling test, which then sees the
        // failure again when play_animation does not find the uid.
        ASSERT_TRUE(ani2::write_channel_set_text(&out, uid, {u32(ch.size()), names.data(), ptrs.data()}));
        const std::string path = dir / (std::string(uid) + ".tcs");
        write_bytes(path, std::string(reinterpret_cast<const char*>(out.data()), out.size()));
        ASSERT_TRUE(ani2::GenericAnimation::cache_data(path.c_str()));
    }
    // Constant values of the five channels over one second.
    void constant_animation(const char* uid, f32 x, f32 y, f32 z, f32 bank, f32 pitch)
    {
        // Two equal keys make the interpolated value the same at any time in the first second.
        // Tests that rely on it take fewer than 60 steps, since a slot is freed once its animation
        // ends.
        animation(uid, {{"x_offset", {{0, x}, {1, x}}},
                        {"y_offset", {{0, y}, {1, y}}},
                        {"z_offset", {{0, z}, {1, z}}},
                        {"banking", {{0, bank}, {1, bank}}},
                        {"pitch", {{0, pitch}, {1, pitch}}}});
    }

    TempDir dir;
    viz3::NullNode target;
    cam::Camera camera;
    // Declared after target and camera, so it is destroyed before the two objects it was given
    // pointers to.
    FlyCamera fly;
};

// ---- Pose

TEST_F(FlyCameraTest, the_default_pose_sits_behind_and_above_and_looks_ahead_and_a_probe_raises_the_look_point)
{
    place(Vector3(0, 0, 0));
    steps(1);
    expect_near(camera.get_position(), Vector3(0, 2, -3));
    expect_near(fly.look_point(), Vector3(0, 0, 20));
    // The view runs from the camera at (0, 2, -3) to the look point at (0, 0, 20), which gives (0,
    // -2, 23). That is about 5 degrees downward, so the up vector's y is about 0.996.
    expect_near(camera.get_direction(), Vector3::normalized_copy(Vector3(0, -2, 23)));
    EXPECT_NEAR(camera.get_up().x, 0.0f, 1e-5f);
    EXPECT_GT(camera.get_up().y, 0.99f);
    EXPECT_FLOAT_EQ(camera.get_near(), 1.0f);
    EXPECT_FLOAT_EQ(camera.get_far(), 5000.0f);

    f32 ground = 1.0f;
    // The probe gets the address of ground, so changing the variable later alters the answer at
    // the next step without installing the probe again.
    fly.set_ground_probe(&plane_probe, &ground);
    steps(1);
    expect_near(fly.look_point(), Vector3(0, 1, 20));
    ground = -4.0f; // below the look point: no change
    steps(1);
    expect_near(fly.look_point(), Vector3(0, 0, 20));
}

TEST_F(FlyCameraTest, the_first_step_after_reset_takes_the_wanted_pose)
{
    place(Vector3(0, 0, 0));
    steps(1);
    place(Vector3(4, 1, 2), 60.0f);
    // At no more than 200/60 = 3.33 degrees a step, three steps cover at most 10 of the roughly 60
    // degrees, so the orientation is still clearly behind the wanted one.
    steps(3);
    EXPECT_GT(angle_deg(forward_of(fly.orientation()), forward_of(fly.wanted_orientation())), 1.0f);
    fly.reset();
    steps(1);
    EXPECT_LT(angle_deg(forward_of(fly.orientation()), forward_of(fly.wanted_orientation())), 1e-3f);
    expect_near(fly.position(), fly.wanted_position());
}

// ---- Turn

TEST_F(FlyCameraTest, a_turn_closes_a_twelfth_of_the_remaining_angle_per_step_capped_at_the_turning_rate)
{
    struct Case {
        f32 yaw;
        f32 expected_deg; // < 0: a twelfth of the remaining angle
    };
    // At 6 degrees a twelfth is 0.5 degrees, below the cap of 200/60 = 3.33. At 90 degrees a
    // twelfth would be 7.5, so the cap decides.
    for (const Case& c : {Case{6.0f, -1.0f}, Case{90.0f, 200.0f / 60.0f}}) {
        SCOPED_TRACE(c.yaw);
        // Makes the next step take the wanted pose at once, so the second case starts without the
        // lag left by the first.
        fly.reset();
        place(Vector3(0, 0, 0));
        steps(1);
        place(Vector3(0, 0, 0), c.yaw);
        const Vector3 before = forward_of(fly.orientation());
        steps(1);
        // Read after the step because the step is what computes the wanted orientation for the new
        // yaw; before it, the wanted orientation still belongs to yaw 0.
        const f32 remaining = angle_deg(before, forward_of(fly.wanted_orientation()));
        const f32 moved = angle_deg(before, forward_of(fly.orientation()));
        if (c.expected_deg < 0.0f)
            EXPECT_NEAR(moved, remaining / 12.0f, remaining / 12.0f * 0.01f);
        else
            EXPECT_NEAR(moved, c.expected_deg, 0.05f);
    }
}

TEST_F(FlyCameraTest, a_long_frame_runs_sub_steps_of_at_most_a_fifteenth_of_a_second)
{
    place(Vector3(0, 0, 0));
    fly.set_input_x(1.0f);
    fly.update(100.0f);
    // 66.67 ms then 33.33 ms toward -15 with a time constant of 0.25 s (one step of 100 ms: -6).
    const f32 b1 = -15.0f * (0.0666667f / 0.25f);
    // With these numbers b1 is -4 and b2 is -4 - 0.1333 * 11 = -5.47, far enough from the -6 of a
    // single step to tell the two apart.
    const f32 b2 = b1 + (0.0333333f / 0.25f) * (-15.0f - b1);
    EXPECT_NEAR(fly.bank(), b2, 1e-3f);
}

// ---- Blend

TEST_F(FlyCameraTest, a_blend_follows_the_smoothstep_for_four_members_and_switches_the_others_at_once)
{
    place(Vector3(0, 0, 0));
    steps(1);
    Config to = defaults();
    to.horz_fov = 105.0f;
    to.height = 6.0f;
    to.back_offset = 7.0f;
    to.lookahead_distance = 40.0f;
    to.near_plane = 2.0f;
    to.far_plane = 900.0f;
    to.heading_offset = 3.0f;
    // Six members differ in kind: horz_fov, height, back_offset and lookahead_distance move
    // gradually, while near_plane, far_plane and heading_offset already hold the new value after
    // the first step.
    fly.blend_to(to, 1.0f);
    EXPECT_FALSE(fly.is_steady());
    const Config from = defaults();
    for (int k = 0; k < 60; ++k) {
        steps(1);
        // After step k + 1 the configuration shows the blend at k/60 s, so the first step still
        // shows the starting values. At k = 30, t and s are both 0.5 and the height is 2 + 0.5 * 4
        // = 4.
        const f32 t = f32(k) / 60.0f;
        const f32 s = 3 * t * t - 2 * t * t * t;
        ASSERT_NEAR(fly.config().horz_fov, from.horz_fov + s * (to.horz_fov - from.horz_fov), 1e-3f) << k;
        ASSERT_NEAR(fly.config().height, from.height + s * (to.height - from.height), 1e-4f) << k;
        ASSERT_NEAR(fly.config().back_offset, from.back_offset + s * (to.back_offset - from.back_offset), 1e-4f);
        ASSERT_NEAR(fly.config().lookahead_distance,
                    from.lookahead_distance + s * (to.lookahead_distance - from.lookahead_distance), 1e-3f);
        ASSERT_EQ(fly.config().near_plane, 2.0f);
        ASSERT_EQ(fly.config().far_plane, 900.0f);
        ASSERT_EQ(fly.config().heading_offset, 3.0f);
    }
    EXPECT_FLOAT_EQ(camera.get_near(), 2.0f);
    // Past its duration the target holds; the camera is not steady again until a reset.
    steps(120);
    // Compared exactly: once the duration is over, the value is the target's own and not an
    // interpolated one close to it.
    EXPECT_EQ(fly.config().height, 6.0f);
    EXPECT_FALSE(fly.is_steady());
    expect_near(fly.wanted_position(), Vector3(0, 6, -7), 1e-3f);
    // apply_config while blending changes only the base.
    Config other = defaults();
    other.height = 9.0f;
    fly.apply_config(other);
    EXPECT_EQ(fly.base_config().height, 9.0f);
    EXPECT_EQ(fly.config().height, 6.0f);
    // Ends the blend and returns to the base, which is by now the configuration applied above:
    // height 9 with the default back offset of 3.
    fly.reset();
    EXPECT_TRUE(fly.is_steady());
    steps(1);
    expect_near(fly.wanted_position(), Vector3(0, 9, -3), 1e-3f);
}

TEST_F(FlyCameraTest, a_blend_started_mid_blend_starts_from_the_blended_values)
{
    place(Vector3(0, 0, 0));
    steps(1);
    Config a = defaults();
    a.height = 10.0f;
    fly.blend_to(a, 1.0f);
    // After 31 steps the blend stands at 30/60 s, halfway, so the height is 2 + 0.5 * 8 = 6.
    steps(31);
    const f32 mid = fly.config().height;
    EXPECT_GT(mid, 4.0f);
    EXPECT_LT(mid, 8.0f);
    Config b = defaults();
    b.height = 0.0f;
    fly.blend_to(b, 0.5f);
    steps(1);
    // The new blend's first step shows its start. Starting from the base would give 2 here and
    // starting from the previous target 10, instead of about 6.
    EXPECT_FLOAT_EQ(fly.config().height, mid);
    steps(40);
    EXPECT_EQ(fly.config().height, 0.0f);
    // blend_to_base goes back to the base configuration.
    fly.blend_to_base(0.25f);
    // The quarter second needs 15 steps. No configuration was applied in this test, so the base
    // still has the default height of 2.
    steps(30);
    EXPECT_EQ(fly.config().height, 2.0f);
}

// ---- Inputs

TEST_F(FlyCameraTest, strafe_drives_banking_and_sway_with_the_time_constant_without_overshooting)
{
    place(Vector3(0, 0, 0));
    fly.set_input_x(3.0f); // clamped to 1
    f32 bank = 0.0f, sway = 0.0f;
    for (int k = 0; k < 120; ++k) {
        steps(1);
        // The expected values repeat the camera's own recurrence: each step closes (1/60)/0.25 =
        // 1/15 of the gap, so the bank goes from 0 to -1 and the sway from 0 to 0.067 on the first
        // step.
        bank += (1.0f / 60.0f) / 0.25f * (-15.0f - bank);
        sway += (1.0f / 60.0f) / 0.25f * (1.0f - sway);
        ASSERT_NEAR(fly.bank(), bank, 1e-3f) << k;
        ASSERT_NEAR(fly.sway(), sway, 1e-4f) << k;
        ASSERT_GE(fly.bank(), -15.0f);
        ASSERT_LE(fly.sway(), 1.0f);
    }
    // The camera sits sway to the right of the pose (the target faces +z), rolled by the banking.
    expect_near(camera.get_position() - fly.position(), Vector3(fly.sway(), 0, 0), 1e-4f);
    // The y of the right vector is the sine of the roll, slightly reduced by the view's downward
    // tilt. At 15 degrees that costs about 0.001 rad, which the tolerance covers.
    EXPECT_NEAR(std::asin(camera.get_right().y), Mathf::deg_to_rad(fly.bank()), 3e-3f);

    // A period shorter than the step would overshoot: the value lands on the target.
    Config quick = defaults();
    // A step of 1/60 s is 3.33 such periods. Unlimited, the bank would go from about -15 to about
    // 85 on its way to 15.
    quick.strafe.period = 0.005f;
    fly.apply_config(quick);
    fly.set_input_x(-1.0f);
    steps(1);
    EXPECT_EQ(fly.bank(), 15.0f);
}

TEST_F(FlyCameraTest, the_pitch_and_heading_inputs_shift_the_look_point)
{
    place(Vector3(0, 0, 0));
    Config c = defaults();
    c.pitch_offset_down = 4.0f;
    c.pitch_offset_up = 4.0f;
    c.heading_offset = 6.0f;
    fly.apply_config(c);
    struct Case {
        f32 y, z;
        Vector3 look;
    };
    // The inputs scale the configured offsets: z = -0.5 with 4 gives y = -2, z = 0.5 gives y = 2,
    // and y = -0.5 with the heading offset 6 gives x = -3. Both inputs are set in each case, so
    // none carries over.
    for (const Case& k : {Case{0, -0.5f, {0, -2, 20}}, Case{0, 0.5f, {0, 2, 20}}, Case{-0.5f, 0, {-3, 0, 20}}}) {
        fly.set_input_y(k.y);
        fly.set_input_z(k.z);
        steps(1);
        expect_near(fly.look_point(), k.look);
    }
}

// ---- Hold and freeze

TEST_F(FlyCameraTest, a_hold_keeps_the_first_orientation_and_one_release_restores_over_the_restoration_time)
{
    place(Vector3(0, 0, 0));
    steps(1);
    fly.set_hold(true);
    place(Vector3(0, 0, 0), 90.0f);
    // Taking the orientation again here would capture the 90 degree yaw, and the wanted position
    // below would become (-3, 2, 0).
    fly.set_hold(true); // the first held orientation stays
    steps(30);
    expect_near(fly.wanted_position(), Vector3(0, 2, -3));
    // The restoration time stays at its full value for as long as the hold lasts; it begins to run
    // down with the release.
    EXPECT_FLOAT_EQ(fly.restore_time(), 0.5f);

    fly.set_hold(false);
    steps(15);
    const f32 left = fly.restore_time();
    EXPECT_NEAR(left, 0.25f, 1e-4f);
    // Restarting on a second release would put the time back to 0.5 s and lengthen the return.
    fly.set_hold(false); // still the same restoration
    EXPECT_TRUE(fly.is_restoring());
    EXPECT_EQ(fly.restore_time(), left);
    // Halfway the reference lies between the held and the own orientation.
    const Vector3 back = fly.wanted_position() - Vector3(0, 2, 0);
    // Removing the height of 2 leaves the offset behind the target. With 0.25 of 0.5 s gone it has
    // turned half of the 90 degrees.
    EXPECT_NEAR(angle_deg(back, Vector3(0, 0, -3)), 45.0f, 0.5f);
    // One step more than the 15 that 0.25 s takes, so a rounding remainder in the summed time
    // cannot keep the restoration going.
    steps(16);
    EXPECT_FALSE(fly.is_restoring());
    steps(1);
    expect_near(fly.wanted_position(), Vector3(-3, 2, 0), 1e-3f);
}

TEST_F(FlyCameraTest, the_height_freeze_keeps_the_height_while_the_target_climbs_and_ignores_vertical_offsets)
{
    constant_animation("lift", 0.0f, 5.0f, 0.0f, 0.0f, 0.0f);
    place(Vector3(0, 0, 0));
    steps(1);
    fly.set_freeze_offset(true);
    place(Vector3(1, 6, 4));
    ASSERT_EQ(fly.play_animation("lift", FlyCamera::AnimParams()), 0);
    steps(5);
    // Unfrozen, the height would be 6 for the target, 2 for the configuration and 5 for the
    // animation, 13 in all. The frozen height is the 2 from before the climb, while z still
    // follows the target: 4 - 3 = 1.
    EXPECT_FLOAT_EQ(camera.get_position().y, 2.0f);
    EXPECT_NEAR(camera.get_position().z, 1.0f, 1e-4f);
    EXPECT_TRUE(fly.is_frozen());
    fly.set_freeze_offset(false);
    steps(1);
    // The height returns in a single step, without a restoration like that of a hold. Six steps
    // have passed, so the one-second animation still adds its 5.
    EXPECT_NEAR(camera.get_position().y, 13.0f, 1e-4f);
}

// ---- Animations

TEST_F(FlyCameraTest, eight_busy_slots_or_an_unknown_name_answer_minus_one)
{
    constant_animation("long", 0.1f, 0, 0, 0, 0);
    EXPECT_EQ(fly.play_animation("no-such-animation", FlyCamera::AnimParams()), -1);
    // A failed play takes no slot, so the loop below can expect the indices to start at 0.
    EXPECT_FALSE(fly.anim_active(0));
    // Slots are handed out from the lowest free index. No step runs in this test, so none of them
    // can finish and free itself.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fly.play_animation("long", FlyCamera::AnimParams()), i);
    EXPECT_EQ(fly.play_animation("long", FlyCamera::AnimParams()), -1);
    fly.stop_animations();
    for (u32 i = 0; i < 8; ++i)
        EXPECT_FALSE(fly.anim_active(i));
    EXPECT_EQ(fly.play_animation("long", FlyCamera::AnimParams()), 0);
}

TEST_F(FlyCameraTest, mirror_negates_only_the_x_offset)
{
    constant_animation("jolt", 1.0f, 2.0f, 3.0f, 10.0f, 5.0f);
    place(Vector3(0, 0, 0));
    cam::Camera plain_camera;
    FlyCamera plain;
    plain.set_camera(&plain_camera);
    plain.set_target(&target);
    plain.set_active(true);
    FlyCamera::AnimParams mirrored;
    mirrored.flags = FlyCamera::AnimMirror;
    ASSERT_EQ(fly.play_animation("jolt", mirrored), 0);
    ASSERT_EQ(plain.play_animation("jolt", FlyCamera::AnimParams()), 0);
    steps(1);
    // Both cameras follow the same target and get the same step, so the mirror flag is the one
    // difference between their poses.
    plain.step(FlyStepMs);
    expect_near(camera.get_position() - fly.position(), Vector3(-1, 2, 3));
    expect_near(plain_camera.get_position() - plain.position(), Vector3(1, 2, 3));
    // Banking and pitch keep their signs.
    expect_near(camera.get_right(), plain_camera.get_right());
    expect_near(camera.get_direction(), plain_camera.get_direction());
}

TEST_F(FlyCameraTest, scale_multiplies_all_five_values)
{
    constant_animation("one", 0.5f, 0.25f, -1.0f, 4.0f, 3.0f);
    constant_animation("two", 1.0f, 0.5f, -2.0f, 8.0f, 6.0f);
    place(Vector3(0, 0, 0));
    cam::Camera other_camera;
    FlyCamera other;
    other.set_camera(&other_camera);
    other.set_target(&target);
    other.set_active(true);
    FlyCamera::AnimParams doubled;
    // Doubling the first animation gives 1, 0.5, -2, 8 and 6, the exact values of the second, so
    // the position checks the three offsets and the axes check banking and pitch.
    doubled.scale = 2.0f;
    ASSERT_EQ(fly.play_animation("one", doubled), 0);
    ASSERT_EQ(other.play_animation("two", FlyCamera::AnimParams()), 0);
    steps(1);
    other.step(FlyStepMs);
    expect_near(camera.get_position(), other_camera.get_position());
    expect_near(camera.get_right(), other_camera.get_right());
    expect_near(camera.get_up(), other_camera.get_up());
    expect_near(camera.get_direction(), other_camera.get_direction());
}

TEST_F(FlyCameraTest, a_finished_slot_frees_unless_kept_until_the_animations_stop)
{
    animation("ramp", {{"x_offset", {{0, 0}, {0.1f, 1}}}});
    place(Vector3(0, 0, 0));
    FlyCamera::AnimParams keep;
    keep.flags = FlyCamera::AnimKeep;
    ASSERT_EQ(fly.play_animation("ramp", FlyCamera::AnimParams()), 0);
    ASSERT_EQ(fly.play_animation("ramp", keep), 1);
    steps(3);
    // Active slots add up: after 0.05 s each ramp stands at 0.5. An animation is sampled after its
    // time has advanced, unlike the configuration blend, which shows its start on the first step.
    EXPECT_NEAR((camera.get_position() - fly.position()).x, 1.0f, 1e-4f); // 0.05 s: half of each
    steps(6);                                                             // past 0.1 s
    EXPECT_FALSE(fly.anim_active(0));
    EXPECT_TRUE(fly.anim_active(1));
    steps(30);
    // The same sum as before but from a single slot: the freed one adds nothing and the kept one
    // holds its end value of 1.
    EXPECT_NEAR((camera.get_position() - fly.position()).x, 1.0f, 1e-4f); // the kept slot's last value
    fly.stop_animations();
    steps(1);
    EXPECT_NEAR((camera.get_position() - fly.position()).x, 0.0f, 1e-5f);
    // A speed of 2 ends the animation in half the time.
    FlyCamera::AnimParams fast;
    fast.speed = 2.0f;
    ASSERT_EQ(fly.play_animation("ramp", fast), 0);
    // Four steps are 0.067 s, which at double speed is 0.133 s of animation and past its end at
    // 0.1 s. At normal speed the slot would still be active.
    steps(4);
    EXPECT_FALSE(fly.anim_active(0));
}

// ---- Inactive, no target, no camera, bad durations

TEST_F(FlyCameraTest, an_inactive_camera_or_one_without_target_keeps_the_last_transform)
{
    place(Vector3(0, 0, 0));
    steps(1);
    const Vector3 p = camera.get_position();
    const Vector3 f = camera.get_direction();
    place(Vector3(5, 5, 5), 45.0f);
    fly.set_active(false);
    fly.update(FlyStepMs);
    expect_near(camera.get_position(), p);
    fly.set_active(true);
    fly.clear_targets();
    fly.update(FlyStepMs);
    expect_near(camera.get_position(), p);
    expect_near(camera.get_direction(), f);
    // Having no target is an accepted state for update, unlike a step without a camera, which
    // raises an assertion.
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(FlyCameraTest, a_step_without_camera_reports_and_writes_nothing)
{
    place(Vector3(0, 0, 0));
    fly.set_camera(nullptr);
    fly.step(FlyStepMs);
    EXPECT_TRUE(asserts.saw("cam"));
    // The position keeps its initial zero; a step that had gone through would have stored (0, 2,
    // -3).
    expect_near(fly.position(), Vector3(0, 0, 0));
}

TEST_F(FlyCameraTest, hold_and_freeze_without_one_target_report_and_use_the_first_or_nothing)
{
    place(Vector3(0, 0, 0));
    fly.clear_targets();
    fly.set_hold(true);
    fly.set_freeze_offset(true);
    EXPECT_TRUE(asserts.saw("_target.count()==1"));
    EXPECT_FALSE(fly.is_holding());
    EXPECT_FALSE(fly.is_frozen());

    viz3::NullNode second;
    fly.set_target(&target);
    fly.add_target(&second);
    fly.add_target(&second);
    // Adding the same node twice counts once, so a single remove_target below brings the count
    // back to 1.
    EXPECT_EQ(fly.target_count(), 2u);
    fly.set_hold(true);
    EXPECT_TRUE(fly.is_holding());
    steps(1);
    expect_near(fly.wanted_position(), Vector3(0, 2, -3));
    fly.remove_target(&second);
    EXPECT_EQ(fly.target_count(), 1u);
}

TEST_F(FlyCameraTest, durations_and_periods_not_above_zero_count_as_a_ten_thousandth_with_one_warning)
{
    place(Vector3(0, 0, 0));
    steps(1);
    Config bad = defaults();
    bad.strafe.period = 0.0f;
    bad.strafe.offset.period = -1.0f;
    bad.angular_motion.full_slerp_time = 0.0f;
    fly.apply_config(bad);
    // Three members are out of range, yet the call gives one warning for the whole configuration.
    EXPECT_EQ(fly_warnings("apply_config"), 1);
    fly.set_input_x(1.0f);
    steps(1);
    // With a period of 0.0001 s the step spans many periods, so bank and sway land on their
    // targets within one step, neither dividing by zero nor overshooting.
    EXPECT_EQ(fly.bank(), -15.0f);
    EXPECT_EQ(fly.sway(), 1.0f);
    EXPECT_TRUE(std::isfinite(camera.get_position().x));

    Config tall = defaults();
    tall.height = 8.0f;
    fly.blend_to(tall, 0.0f);
    // Counted before blend_to_base is called, whose warning would match this text as well.
    EXPECT_EQ(fly_warnings("blend_to"), 1);
    steps(1);
    expect_near(fly.wanted_position(), Vector3(0, 8, -3));
    steps(1);
    EXPECT_EQ(fly.config().height, 8.0f);
    fly.blend_to_base(-2.0f);
    EXPECT_EQ(fly_warnings("blend_to_base"), 1);
    steps(1);
    expect_near(fly.wanted_position(), Vector3(0, 2, -3));
}

TEST_F(FlyCameraTest, set_config_reads_a_node_into_the_base_and_save_config_writes_it)
{
    FlyConfigText tree("Config {\n height = 4\n strafe {\n banking_angle = 30\n }\n}\n");
    ASSERT_TRUE(tree.ok);
    ASSERT_TRUE(fly.set_config(tree.first()));
    EXPECT_EQ(fly.base_config().height, 4.0f);
    // With no blend running, the configuration in use follows the base at once. Members absent
    // from the text, such as back_offset, keep their defaults.
    EXPECT_EQ(fly.config().strafe.banking_angle, 30.0f);
    EXPECT_EQ(fly.config().back_offset, 3.0f);
    const std::string path = dir / "camera.tc";
    ASSERT_TRUE(fly.save_config(path.c_str()));
    Config back;
    ASSERT_TRUE(back.load_from_file(path.c_str()));
    // The values 4 and 30 differ from the defaults 2 and 15, so they show that the saved file was
    // really read back.
    EXPECT_EQ(back.height, 4.0f);
    EXPECT_EQ(back.strafe.banking_angle, 30.0f);
}

// ---- The game's camera animations

TEST_F(FlyCameraTest, the_hit_animations_load_with_their_five_channels)
{
    for (const char* name : {"player-hit.obstacle", "player-hit.graze", "player-hit.enemy-bullet", "player-hit.mine"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TARNEL_SOURCE_DIR) + "/content/config/camera/" + name + ".tcs";
        ASSERT_TRUE(ani2::GenericAnimation::cache_data(path.c_str()));
        const ani2::GenericAnimationData* d = ani2::GenericAnimation::find_data(name);
        ASSERT_NE(d, nullptr);
        std::vector<std::string> channels;
        for (u32 i = 0; i < d->channel_count(); ++i)
            channels.push_back(d->channel_name(i));
        // Compares the order as well as the names, so a file with the same channels arranged
        // differently fails.
        EXPECT_EQ(channels, (std::vector<std::string>{"x_offset", "y_offset", "z_offset", "banking", "pitch"}));
        // Frees the slot taken by the previous name; without it the second animation would get
        // slot 1 and the check for 0 would fail.
        fly.reset();
        ASSERT_EQ(fly.play_animation(name, FlyCamera::AnimParams()), 0);
    }
}

} // namespace
} // namespace tarnel::test
