// A tilt sensor (inclinometer): its three tilt angles become per-update changes in radians
// against a reference attitude.
//
// Contract: the sensor is a stand-in interface (TiltSensor) that the platform or a test
// provides; the motion sensor does not own it. update asks for one data report: on failure it
// answers the sensor's result and keeps the previous angles and deltas; a tilt value that is
// missing or not a 32-bit float counts as 0. The reference is (0, 0, 0) until capture_reference
// copies the current angles into it. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::input {

// Variant type of a sensor value that holds a 32-bit float.
inline constexpr u16 VT_R4 = 4;

struct SensorValue {
    i32 result;       // negative when the value could not be read
    u16 variant_type; // VT_R4 for a float
    float value;
};

// One data report: tilt X, Y and Z in degrees.
struct TiltReport {
    SensorValue tilt[3];
};

class TiltSensor {
public:
    virtual ~TiltSensor() = default;
    // The current report; a negative result when none could be read.
    virtual i32 get_data(TiltReport* out) = 0;
};

class MotionSensorWin32 {
public:
    explicit MotionSensorWin32(TiltSensor* sensor) : _sensor(sensor) {}

    // 0 on success, else the sensor's result.
    i32 update();
    void capture_reference();

    // Radians: the change of each angle against the reference.
    const float* deltas() const { return _deltas; }
    // Degrees, in the transformed form (tilt Y - 180, tilt X - 180, 180 - tilt Z).
    const float* angles() const { return _angles; }

private:
    float _deltas[3] = {0.0f, 0.0f, 0.0f};
    TiltSensor* _sensor = nullptr;
    float _angles[3] = {0.0f, 0.0f, 0.0f};
    float _reference[3] = {0.0f, 0.0f, 0.0f};
};

} // namespace tarnel::input
