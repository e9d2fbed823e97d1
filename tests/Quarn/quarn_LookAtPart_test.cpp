// The look-at part: the heading and pitch blends of targets around the entity, their smoothing
// at the fixed step, empty ranges, and a part without a motion or without a target.
#include "quarn_GameplayPartTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel::test {
namespace look_at_part_test {

using game::Handle;
using quarn::LookAtPart;

class LookAt : public GameplayPartTest {
protected:
    // Each call spawns a new entity with one look-at part. members is pasted into the part's
    // block, so it has to be valid block text.
    Handle make(const std::string& members = "", const Matrix4& where = Matrix4())
    {
        const Handle e = spawn(type_of("part { type:s = \"quarn.LookAt\" " + members + " }").c_str(), where);
        // Kept for tests that kill or move the entity. The next call overwrites it, so it refers
        // to the latest one only.
        entity = e;
        return part_of(e, "quarn.LookAt");
    }
    // Looks the record up by handle on each use and dereferences the result, so the part has to be
    // alive.
    static LookAtPart& rec(Handle h) { return *quarn::LookAtPartClass::Pool::get(h); }
    // One world frame at the fixed step.
    static void step(f32 dt = 1.0f / 64.0f) { game::UpdateEntities(dt); }
    Handle entity = game::InvalidHandle;
};

TEST_F(LookAt, targets_map_to_blends_by_their_side_and_up_components)
{
    struct Case {
        const char* name;
        Vector3 target;
        f32 heading;
        f32 pitch;
    };
    // The heading runs from -180 to 180 and the pitch from -90 to 90 degrees. A target on +X is at
    // 90 degrees, (90 + 180) / 360 = 0.75, and one straight above gives (90 + 90) / 180 = 1. A
    // target directly behind has no side component, so it reads like one ahead.
    const Case cases[] = {
        {"ahead at eye height", Vector3(0, 0, 10), 0.5f, 0.5f},
        {"exactly +X", Vector3(10, 0, 0), 0.75f, 0.5f},
        {"behind", Vector3(0, 0, -10), 0.5f, 0.5f},
        {"straight above", Vector3(0, 10, 0), 0.5f, 1.0f},
        {"at the eye", Vector3(0, 0, 0), 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle h = make();
        LookAtPart::look_at(h, c.target.x, c.target.y, c.target.z);
        step();
        EXPECT_NEAR(rec(h)._heading.target, c.heading, 1e-6f);
        EXPECT_NEAR(rec(h)._pitch.target, c.pitch, 1e-6f);
        // The next case makes its own entity and part, so no blend carries over.
        game::KillEntity(entity);
    }
}

TEST_F(LookAt, the_blends_approach_their_targets_without_passing_them)
{
    const Handle h = make();
    EXPECT_FLOAT_EQ(rec(h)._heading.current, 0.5f);
    EXPECT_FLOAT_EQ(rec(h)._pitch.current, 0.5f);
    LookAtPart::look_at(h, 10, 0, 0);
    step(0.02f);
    // The gap to the target is 0.75 - 0.5 = 0.25. This step closes 16 percent of it, which is
    // 0.04.
    EXPECT_NEAR(rec(h)._heading.current, 0.54f, 1e-6f);
    f32 last = rec(h)._heading.current;
    for (int i = 0; i < 200; ++i) {
        step();
        // Together with the check against the last value this rules out both overshooting and
        // swinging back.
        EXPECT_LE(rec(h)._heading.current, 0.75f);
        EXPECT_GE(rec(h)._heading.current, last);
        last = rec(h)._heading.current;
    }
    EXPECT_NEAR(last, 0.75f, 1e-6f);
}

TEST_F(LookAt, the_eye_is_raised_by_the_vertical_offset_and_the_turned_entity_measures_in_its_frame)
{
    const Handle raised = make("pitch { vert_offset:n = 2 }");
    LookAtPart::look_at(raised, 0, 0, 10);
    step();
    // The eye sits 2 above the entity while the target is at height 0, so it lies below the eye
    // and the pitch falls under the middle.
    EXPECT_LT(rec(raised)._pitch.target, 0.5f);
    // Turned a quarter to the left, the entity has the world's -Z on its +X side.
    const Handle turned = make("", Matrix4::rotation_y(Mathf::deg_to_rad(90.0f)));
    LookAtPart::look_at(turned, 0, 0, -10);
    step();
    // The absolute value accepts either side. What counts is the full quarter, 90 / 360 = 0.25,
    // away from the middle.
    EXPECT_NEAR(std::fabs(rec(turned)._heading.target - 0.5f), 0.25f, 1e-5f);
}

TEST_F(LookAt, empty_ranges_give_the_middle_and_bad_targets_change_nothing)
{
    // With equal limits the width of the range is zero, and scaling an angle by it would divide by
    // zero. The middle is given instead.
    const Handle h = make("heading { min_angle:n = 20 max_angle:n = 20 } pitch { min_angle:n = -5 max_angle:n = -5 }");
    LookAtPart::look_at(h, 10, 10, 1);
    step();
    EXPECT_FLOAT_EQ(rec(h)._heading.target, 0.5f);
    EXPECT_FLOAT_EQ(rec(h)._pitch.target, 0.5f);
    EXPECT_FLOAT_EQ(LookAtPart::blend(40.0f, 20.0f, 20.0f), 0.5f);

    const Handle other = make();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    LookAtPart::look_at(other, nan, 0, 1);
    EXPECT_FALSE(rec(other).is_active());
    LookAtPart::look_at(other, 10, 0, 0);
    // The infinite target is refused and the earlier one stays in force, so the step below gives
    // the same 0.54 as an undisturbed part.
    LookAtPart::look_at(other, 0, std::numeric_limits<f32>::infinity(), 0);
    step(0.02f);
    EXPECT_NEAR(rec(other)._heading.current, 0.54f, 1e-6f);
    EXPECT_TRUE(std::isfinite(rec(other)._pitch.current));
}

TEST_F(LookAt, a_part_never_given_a_target_does_nothing_and_one_without_a_motion_applies_nothing)
{
    asserts.reset();
    const Handle h = make("motion:s = \"turret-look\"");
    // Created without a SkeletalMesh or KeyframedMotion part: both reported, creation goes on.
    EXPECT_TRUE(asserts.saw("_mesh.is_valid()"));
    EXPECT_TRUE(asserts.saw("_motion.is_valid()"));
    asserts.reset();
    // Seen from here the origin is off to the side, so a part that took an unset target for the
    // origin would leave 0.5.
    game::SetEntityXform(entity, Matrix4::make_translation(5, 0, 0));
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_FALSE(rec(h).is_active());
    EXPECT_FLOAT_EQ(rec(h)._heading.target, 0.5f);
    EXPECT_FLOAT_EQ(rec(h)._heading.current, 0.5f);
    // Following a target without a motion part asks nothing of the motions.
    LookAtPart::look_at(h, 10, 0, 0);
    step();
    EXPECT_GT(rec(h)._heading.current, 0.5f);
    // The list was cleared after creation, so it would show a missing part being reported again by
    // an update.
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace look_at_part_test
} // namespace tarnel::test
