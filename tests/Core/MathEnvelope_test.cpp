// Envelopes, blended values and fade envelopes over fixed sequences of steps.
#include "Core/math/Blended.h"
#include "Core/math/Curve.h"
#include "Core/math/Envelope.h"
#include <gtest/gtest.h>

using namespace tarnel;

namespace {

// An envelope with inline room for four keys, as its owners embed it.
struct Envelope4Keys {
    // The 4 has to match the array below: add_key fills the slots up to it and then returns false.
    Envelope env{keys, 4};
    Envelope::Key keys[4];
};

// Each call uses a new cursor, so the samples do not depend on one another. The distance x counts
// from the first key, where begin places the cursor.
float sample_at(const Envelope& e, float x)
{
    Envelope::Cursor c;
    e.begin(c);
    e.advance(x, c);
    return c.value;
}

} // namespace

TEST(Envelope, each_easing_kind_at_the_middle_and_the_ends)
{
    struct Case {
        i32 kind;
        float mid; // value at t = 0.5 from 0 to 1
    };
    // Each in and out pair mirrors at the middle, 0.03125 + 0.96875 = 1 and 0.09375 + 0.90625 = 1.
    // OutSquare has no partner here and gives 0.5² = 0.25.
    const Case cases[] = {
        {Envelope::Linear, 0.5f},        {Envelope::BiCubic, 0.5f},        {Envelope::BiQuintic, 0.5f},
        {Envelope::InQuintic, 0.03125f}, {Envelope::OutQuintic, 0.96875f}, {Envelope::OutSquare, 0.25f},
        {Envelope::InElastic, 0.09375f}, {Envelope::OutElastic, 0.90625f},
    };
    for (const Case& c : cases) {
        Envelope4Keys e;
        e.env.add_key(c.kind, 0.0f, 0.0f);
        e.env.add_key(Envelope::Linear, 1.0f, 1.0f);
        EXPECT_NEAR(sample_at(e.env, 0.5f), c.mid, 1e-6f) << Envelope::kind_name(c.kind);
        EXPECT_EQ(sample_at(e.env, 0.0f), 0.0f) << c.kind;
        // The easing formula may round at t = 1 and gets a tolerance. The cursor reaches the last
        // key and takes its stored value, so the next check is exact.
        EXPECT_NEAR(Envelope::ease(c.kind, 1.0f, 0.0f, 1.0f), 1.0f, 1e-5f) << c.kind;
        EXPECT_EQ(sample_at(e.env, 1.0f), 1.0f) << c.kind;
    }
    // The elastic kinds leave the range on the way.
    EXPECT_LT(Envelope::ease(Envelope::InElastic, 0.8f, 0.0f, 1.0f), -0.1f);
    EXPECT_GT(Envelope::ease(Envelope::OutElastic, 0.2f, 0.0f, 1.0f), 1.1f);
    // A kind without a curve gives 0, which is not even within the range 3 to 4, and has a null
    // name.
    EXPECT_EQ(Envelope::ease(8, 0.5f, 3.0f, 4.0f), 0.0f);
    EXPECT_EQ(Envelope::kind_name(8), nullptr);
}

TEST(Envelope, samples_forward_and_stops_at_the_last_key)
{
    Envelope4Keys e;
    EXPECT_TRUE(e.env.add_key(Envelope::Linear, 0.0f, 1.0f));
    EXPECT_TRUE(e.env.add_key(Envelope::OutSquare, 1.0f, 0.0f));
    EXPECT_TRUE(e.env.add_key(Envelope::Linear, 2.0f, 1.0f));
    EXPECT_EQ(sample_at(e.env, 0.25f), 0.75f);
    // Half way through the second segment, which the key at 1 shapes with OutSquare: 0 + 0.5² =
    // 0.25.
    EXPECT_EQ(sample_at(e.env, 1.5f), 0.25f);
    EXPECT_EQ(sample_at(e.env, 2.0f), 1.0f);
    EXPECT_EQ(sample_at(e.env, 7.0f), 1.0f);
    EXPECT_EQ(e.env.last_time(), 2.0f);

    // Small steps pass each key once and reach the last key.
    Envelope::Cursor c;
    // One cursor is kept over all five steps, so its state carries on. Steps of 0.5 land on the
    // keys at 1 and 2 exactly, and the fifth would go beyond the last key.
    e.env.begin(c);
    const float expected[] = {0.5f, 0.0f, 0.25f, 1.0f, 1.0f};
    for (float v : expected) {
        e.env.advance(0.5f, c);
        EXPECT_EQ(c.value, v);
    }
    EXPECT_EQ(c.index, 2u);
    // A cursor that stands on the last key must not go on adding time, however often it is
    // advanced.
    const float t = c.time;
    e.env.advance(1.0f, c);
    EXPECT_EQ(c.time, t); // nothing changes once at the end

    // Full envelopes refuse keys.
    EXPECT_TRUE(e.env.add_key(Envelope::Linear, 3.0f, 0.0f));
    EXPECT_FALSE(e.env.add_key(Envelope::Linear, 4.0f, 0.0f));
    EXPECT_EQ(e.env.count, 4u);
}

TEST(Envelope, single_and_empty_envelopes)
{
    Envelope4Keys e;
    Envelope::Cursor c;
    e.env.begin(c);
    EXPECT_EQ(c.value, 0.0f);
    EXPECT_EQ(e.env.last_time(), 0.0f);
    e.env.add_key(Envelope::Linear, 0.5f, 3.0f);
    e.env.begin(c);
    EXPECT_EQ(c.time, 0.5f);
    EXPECT_EQ(c.value, 3.0f);
    // With one key the cursor starts at its time, 0.5, and stays there: the step of 1 is not
    // added.
    e.env.advance(1.0f, c);
    EXPECT_EQ(c.time, 0.5f);
    EXPECT_EQ(c.value, 3.0f);
}

TEST(Envelope, finds_the_time_of_a_value_and_serves_as_key_table)
{
    Envelope4Keys e;
    e.env.add_key(Envelope::Linear, 0.0f, 1.0f);
    e.env.add_key(Envelope::Linear, 1.0f, 0.0f);
    Envelope::Cursor c;
    // The search runs from a value to its time, and on a falling envelope. The result is close but
    // not exact, hence the tolerances.
    e.env.find_time(0.5f, c);
    EXPECT_NEAR(c.value, 0.5f, 1e-4f);
    EXPECT_NEAR(c.time, 0.5f, 1e-3f);

    // The same 0.25 is used in both directions. Here it is a value, and 1 - t = 0.25 gives the
    // time 0.75; in lookup_table below it is a time and gives the value 0.75.
    Curve::lookup_table_eval(e.env, 0.25f, c);
    EXPECT_NEAR(c.time, 0.75f, 1e-3f);
    Curve::lookup_table_begin(e.env, c);
    Curve::lookup_table(e.env, 0.25f, c);
    EXPECT_EQ(c.value, 0.75f);
    EXPECT_EQ(Curve::lookup_table_last_time(e.env), 1.0f);
}

TEST(BlendedFloat, linear_smooth_and_hold_blends_over_fixed_steps)
{
    BlendedFloat lin(BlendedFloat::ModeLinear);
    EXPECT_TRUE(lin.is_finished());
    lin.set_all(2.0f);
    lin.set_target(6.0f, 2.0f);
    // From 2 to 6 in 2 seconds is 1 per step of 0.5. update returns true just on the step that
    // completes the blend; the fifth step returns false again while the value stays at the target.
    const float expected[] = {3.0f, 4.0f, 5.0f, 6.0f, 6.0f};
    const bool finished[] = {false, false, false, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lin.update(0.5f), finished[i]) << i;
        EXPECT_EQ(lin.current, expected[i]) << i;
    }

    BlendedFloat smooth(BlendedFloat::ModeSmoothStep);
    smooth.set_all(2.0f);
    smooth.set_target(6.0f, 2.0f);
    smooth.update(0.5f);
    // A quarter of the way in time, smooth step gives 3t² - 2t³ = 0.15625, and 2 + 4 × 0.15625 =
    // 2.625.
    EXPECT_EQ(smooth.current, 2.625f);

    BlendedFloat hold(BlendedFloat::ModeHold);
    hold.set_all(2.0f);
    hold.set_target(6.0f, 1.0f);
    // Hold mode shows the old value for the whole duration and jumps on the step that completes
    // it.
    EXPECT_FALSE(hold.update(0.5f));
    EXPECT_EQ(hold.current, 2.0f);
    EXPECT_TRUE(hold.update(0.5f));
    EXPECT_EQ(hold.current, 6.0f);

    // Tiny durations keep the previous one; a new blend starts from the current value.
    BlendedFloat keep;
    keep.init(0.0f, 4.0f);
    keep.set_target(8.0f, 0.0f);
    EXPECT_EQ(keep.duration, 4.0f);
    keep.set_target(8.0f, 1e-7f);
    EXPECT_EQ(keep.duration, 4.0f);
    // The duration of 4 survived both calls, so one second covers a quarter of the way from 0 to
    // 8.
    keep.update(1.0f);
    EXPECT_EQ(keep.current, 2.0f);
    // The new blend starts at the 2 reached so far, not at the old start, and again takes 4
    // seconds. After 2 of them it is half way to 0, at 1.
    keep.set_target(0.0f);
    EXPECT_EQ(keep.start, 2.0f);
    keep.update(2.0f);
    EXPECT_EQ(keep.current, 1.0f);
}

TEST(BlendedVector3, turns_through_unit_directions_bent_towards_z)
{
    BlendedVector3 v;
    EXPECT_EQ(v.current, Vector3(0, 0, 1));
    v.set_all(1, 0, 0);
    v.set_target(0, 1, 0, 1.0f);
    EXPECT_FALSE(v.update(0.5f));
    // The plain mix at the middle is (0.5, 0.5, 0). The result equals (0.5, 0.5, 0.25) divided by
    // its length 0.75, so the direction rises towards +Z on the way and still has unit length.
    EXPECT_NEAR(v.current.x, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(v.current.y, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(v.current.z, 1.0f / 3.0f, 1e-5f);
    EXPECT_TRUE(v.update(0.5f));
    EXPECT_EQ(v.current, Vector3(0, 1, 0));

    BlendedVector3 longer;
    longer.reset(Vector3(1, 0, 0), 1.0f);
    // The target has length 2. Values on the way are brought to unit length, but the step that
    // completes the blend takes the target as it was given.
    longer.set_target(Vector3(0, 2, 0));
    for (int i = 0; i < 3; ++i) {
        longer.update(0.25f);
        EXPECT_NEAR(longer.current.length(), 1.0f, 1e-5f);
    }
    longer.update(0.25f);
    EXPECT_EQ(longer.current, Vector3(0, 2, 0));
}

TEST(FadeEnvelope, rises_holds_falls_and_finishes)
{
    core::FadeEnvelope f;
    EXPECT_FALSE(f.finished());
    f.restart();
    struct Step {
        float value;
        bool hold_entered;
    };
    // Default phases 0.1 in, 1.0 hold, 0.1 out, no pause, in steps of 0.05 (up to 1.3 s).
    Step steps[26];
    // Step i ends at an elapsed time of (i + 1) × 0.05, so step 1 reaches the hold at 0.1 and step
    // 22 is half way down at 1.15.
    for (int i = 0; i < 26; ++i) {
        const bool hold = f.update(0.05f);
        steps[i] = {f.value, hold};
    }
    EXPECT_FLOAT_EQ(steps[0].value, 0.5f);
    EXPECT_FALSE(steps[0].hold_entered);
    EXPECT_EQ(steps[1].value, 1.0f);
    // update reports the entry into the hold once; later steps within the hold return false
    // although the value is still 1.
    EXPECT_TRUE(steps[1].hold_entered);
    EXPECT_EQ(steps[2].value, 1.0f);
    EXPECT_FALSE(steps[2].hold_entered);
    for (int i = 3; i < 26; ++i)
        EXPECT_FALSE(steps[i].hold_entered) << i;
    EXPECT_NEAR(steps[22].value, 0.5f, 1e-4f); // elapsed 1.15
    for (int i = 23; i < 26; ++i)
        EXPECT_NEAR(steps[i].value, 0.0f, 1e-4f) << i; // from elapsed 1.2 on
    EXPECT_TRUE(f.finished());
    // Once finished, further updates add no time, so elapsed does not grow.
    const float elapsed = f.elapsed;
    EXPECT_FALSE(f.update(0.05f));
    EXPECT_EQ(f.elapsed, elapsed);

    core::FadeEnvelope instant;
    // A first phase of length 0 must not be divided by: the first update is already in the hold,
    // with full value, and reports entering it.
    instant.set(0.0f, 1.0f, 0.5f, 0.5f);
    instant.restart();
    EXPECT_TRUE(instant.update(0.01f));
    EXPECT_EQ(instant.value, 1.0f);
}

TEST(Smoothed, approaches_the_target_without_passing_it)
{
    core::Smoothed s(0.0f);
    EXPECT_EQ(s.speed, 8.0f);
    // A speed of 0 does not replace the current one, otherwise the value would never move.
    s.set_target(1.0f, 0.0f);
    EXPECT_EQ(s.speed, 8.0f);
    // A step covers speed × time of the remaining gap, here 8 / 16 = half: 0 to 0.5, then to 0.75.
    // With a whole second the factor would be 8, so the value is stopped at the target.
    s.update(1.0f / 16.0f);
    EXPECT_EQ(s.current, 0.5f);
    s.update(1.0f / 16.0f);
    EXPECT_EQ(s.current, 0.75f);
    s.update(1.0f); // the step would pass the target
    EXPECT_EQ(s.current, 1.0f);

    core::Smoothed near;
    near.set(2.0f, 8.0f);
    near.set_target(2.0f + 1e-6f);
    near.update(0.1f);
    // A gap of about 1e-6 is treated as arrived, and the value is left where it is and not set to
    // the target.
    EXPECT_EQ(near.current, 2.0f);
}
