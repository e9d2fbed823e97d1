#include "Driver/Input/input_ForceFeedbackDeviceDI7.h"

#include "Driver/Input/input_GamepadDX7.h"
#include "tests/Driver/Input/FakeDirectInput7.h"
#include "tests/Driver/Input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnel {
namespace {

using input::ForceFeedbackDeviceDI7;
using Effect = input::ForceFeedbackDeviceDI7::EffectDI7;

class ForceFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.caps.flags = input::DIDC_FORCEFEEDBACK;
        for (u32 t = 0; t < input::EffectTypeCount; ++t)
            fake.effects.push_back(input::EffectInfo{input::effect_type_guid(t), t == 0 ? input::DIEFT_FFATTACK : 0u});
        fake.effects.push_back(input::EffectInfo{input::GUID_XAxis, 0}); // not an effect we know
        fake.add_axis(input::GUID_XAxis, input::DIJOFS_X, true);
        fake.add_axis(input::GUID_YAxis, input::DIJOFS_Y);
    }
    void TearDown() override { device.release(); }
    std::unique_ptr<Effect> make(u32 type)
    {
        return std::unique_ptr<Effect>(static_cast<Effect*>(device.create_effect(type)));
    }

    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    test::ScopedLogRecorder log_lines;
    test::FakeDiDevice fake;
    ForceFeedbackDeviceDI7 device;
};

TEST_F(ForceFeedbackTest, init_learns_effects_envelopes_and_actuators)
{
    ASSERT_TRUE(device.init(&fake));
    EXPECT_TRUE(device.has_force_feedback());
    for (u32 t = 0; t < input::EffectTypeCount; ++t)
        EXPECT_TRUE(device.is_effect_supported(t)) << t;
    EXPECT_FALSE(device.is_effect_supported(7));
    EXPECT_TRUE(device.attack_supported(0));
    EXPECT_FALSE(device.attack_supported(1));
    EXPECT_TRUE(device.actuator(0));
    EXPECT_FALSE(device.actuator(1));
}

TEST_F(ForceFeedbackTest, magnitudes_are_clamped_by_effect_kind)
{
    ASSERT_TRUE(device.init(&fake));
    auto constant = make(input::ConstForce);
    auto sine = make(input::Sine);
    auto ramp = make(input::RampForce);
    ASSERT_TRUE(constant && sine && ramp);
    auto magnitude = [](const Effect& e) {
        return static_cast<const input::DiConstantForce*>(e.type_params())->magnitude;
    };
    EXPECT_TRUE(constant->set_magnitude(1.5f));
    EXPECT_EQ(magnitude(*constant), 10000);
    EXPECT_TRUE(constant->set_magnitude(-0.5f));
    EXPECT_EQ(magnitude(*constant), -5000);
    EXPECT_TRUE(sine->set_magnitude(-0.5f));
    EXPECT_EQ(static_cast<const input::DiPeriodic*>(sine->type_params())->magnitude, 0u);

    const u32 before = sine->changed_flags();
    EXPECT_FALSE(sine->set_magnitude(0.2f, 0.8f));
    EXPECT_EQ(sine->changed_flags(), before);
    EXPECT_TRUE(test::ScopedLogRecorder::has('W', "set_magnitude(float, float) can be used only for ramp effects"));
    EXPECT_FALSE(ramp->set_magnitude(0.5f));
    EXPECT_FALSE(constant->set_period(10));
    EXPECT_TRUE(ramp->set_magnitude(-2.0f, 0.25f));
    EXPECT_EQ(static_cast<const input::DiRampForce*>(ramp->type_params())->start, -10000);
    EXPECT_EQ(static_cast<const input::DiRampForce*>(ramp->type_params())->end, 2500);
}

TEST_F(ForceFeedbackTest, update_writes_the_changes_then_downloads_and_binds)
{
    ASSERT_TRUE(device.init(&fake));
    auto e = make(input::ConstForce);
    ASSERT_TRUE(e);
    test::FakeDiEffect* platform = fake.created.back();
    EXPECT_EQ(platform->unloads, 1u); // created, not downloaded
    EXPECT_FALSE(e->start(1));
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "Effect is not bound"));

    e->set_gain(0.25f);
    e->set_direction(Vector3(-100.0f, 0.0f, 250.0f));
    ASSERT_TRUE(e->update());
    EXPECT_EQ(platform->last.gain, 2500u);
    EXPECT_EQ(platform->last_flags, input::DIEP_NODOWNLOAD | 0x4u | 0x40u);
    EXPECT_EQ(platform->downloads, 1u);
    EXPECT_EQ(e->direction()[0], 100);
    EXPECT_EQ(e->direction()[1], 250);
    EXPECT_EQ(e->changed_flags(), input::DIEP_NODOWNLOAD);
    EXPECT_TRUE(e->is_bound());
    EXPECT_TRUE(e->start(2));
    EXPECT_EQ(platform->starts, 1u);
    EXPECT_TRUE(e->unload());
    EXPECT_FALSE(e->stop());

    platform->download_result = input::DIERR_INPUTLOST;
    EXPECT_FALSE(e->update());
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "Couldn`t download effect:"));
    e.reset();
    EXPECT_TRUE(platform->released);
}

TEST_F(ForceFeedbackTest, an_unknown_type_is_refused_by_name)
{
    ASSERT_TRUE(device.init(&fake));
    auto e = make(input::ConstForce);
    ASSERT_TRUE(e);
    e->set_envelope(0.5f, 10, 0.0f, 20);
    EXPECT_FALSE(e->create(7));
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "unsupported effect-type (Unknown)"));
    EXPECT_EQ(e->kind(), Effect::KindNone);
    ASSERT_NE(e->envelope(), nullptr); // kept for the next create
    EXPECT_EQ(e->envelope()->attack_level, 5000u);
    EXPECT_EQ(e->envelope()->fade_time, 20000u);
    EXPECT_EQ(device.create_effect(9), nullptr);
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "Unsupported effect (Unknown)"));
}

TEST_F(ForceFeedbackTest, a_device_without_force_feedback_opens_but_makes_no_effect)
{
    fake.caps.flags = 0;
    ASSERT_TRUE(device.init(&fake));
    EXPECT_TRUE(test::ScopedLogRecorder::has('W', "Device do not support Force Feedback"));
    EXPECT_EQ(device.create_effect(input::ConstForce), nullptr);
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "Unsupported effect (ConstForce)"));
}

TEST_F(ForceFeedbackTest, the_pad_hands_out_effects_of_its_device)
{
    test::ScopedFakeDirectInput di({&fake});
    input::GamepadDX7 pad;
    ASSERT_TRUE(pad.init(0));
    std::unique_ptr<input::ForceFeedbackEffect> e(pad.create_effect(input::Sine));
    EXPECT_NE(e, nullptr);
    e.reset();
    pad.shutdown();
}

} // namespace
} // namespace tarnel
