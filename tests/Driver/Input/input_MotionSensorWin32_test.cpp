/*
 * Drives the motion sensor with a tilt source whose values and result code the test sets. Each
 * update pulls one report, turns it into angles in degrees and then into deltas in radians against
 * the captured reference.
 */
#include "Driver/Input/input_MotionSensorWin32.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

using input::MotionSensorWin32;
using input::SensorValue;
using input::TiltReport;

struct DrivenSensor : input::TiltSensor {
    i32 result = 0;
    TiltReport report{};
    i32 get_data(TiltReport* out) override
    {
        if (result >= 0)
            *out = report;
        return result;
    }
    void set(float x, float y, float z)
    {
        report.tilt[0] = SensorValue{0, input::VT_R4, x};
        report.tilt[1] = SensorValue{0, input::VT_R4, y};
        report.tilt[2] = SensorValue{0, input::VT_R4, z};
    }
};

TEST(MotionSensor, tilt_angles_become_radians_against_the_reference)
{
    DrivenSensor sensor;
    MotionSensorWin32 motion(&sensor);
    sensor.set(200.0f, 170.0f, 90.0f);
    ASSERT_EQ(motion.update(), 0);
    // The first two axes change places: angle 0 is y - 180 = -10, angle 1 is x - 180 = 20, and
    // angle 2 is 180 - z = 90.
    EXPECT_FLOAT_EQ(motion.angles()[0], -10.0f);
    EXPECT_FLOAT_EQ(motion.angles()[1], 20.0f);
    EXPECT_FLOAT_EQ(motion.angles()[2], 90.0f);
    EXPECT_NEAR(motion.deltas()[0], -0.1745f, 1e-4f);
    EXPECT_NEAR(motion.deltas()[1], 0.3491f, 1e-4f);
    EXPECT_NEAR(motion.deltas()[2], 1.5708f, 1e-4f);

    // The present angles become the zero point, so of the next report only the one degree on x
    // remains: pi / 180 = 0.01745.
    motion.capture_reference();
    sensor.set(201.0f, 170.0f, 90.0f);
    motion.update();
    EXPECT_NEAR(motion.deltas()[1], 0.017453289f, 1e-6f);
    EXPECT_FLOAT_EQ(motion.deltas()[0], 0.0f);
}

TEST(MotionSensor, unreadable_values_count_as_zero_and_failed_reports_change_nothing)
{
    DrivenSensor sensor;
    MotionSensorWin32 motion(&sensor);
    sensor.set(180.0f, 180.0f, 0.0f);
    sensor.report.tilt[2] = SensorValue{0, 5 /* a double */, 45.0f};
    motion.update();
    // A value of another type, or below with a failed status, is read as 0: 180 - 0 = 180, where
    // 45 would have given 135.
    EXPECT_FLOAT_EQ(motion.angles()[2], 180.0f);
    sensor.report.tilt[2] = SensorValue{-1, input::VT_R4, 45.0f};
    motion.update();
    EXPECT_FLOAT_EQ(motion.angles()[2], 180.0f);

    const float before = motion.deltas()[2];
    sensor.result = -5;
    sensor.set(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(motion.update(), -5);
    EXPECT_FLOAT_EQ(motion.deltas()[2], before);
}

} // namespace
} // namespace tarnel
