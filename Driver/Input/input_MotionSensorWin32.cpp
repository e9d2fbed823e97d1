/*
 * Converts one tilt report per update into remapped angles in degrees and their radian differences
 * from a reference. capture_reference copies the last stored angles, so it needs an earlier
 * successful update to capture a real reading.
 */
#include "Driver/Input/input_MotionSensorWin32.h"

#include "Core/log/Assert.h"
#include "Core/math/Math.h"

namespace tarnel::input {

i32 MotionSensorWin32::update()
{
    TARNEL_ASSERT(_sensor);
    if (_sensor == nullptr)
        return -1;
    TiltReport report{};
    const i32 r = _sensor->get_data(&report);
    if (r < 0)
        return r;
    float tilt[3];
    for (u32 i = 0; i < 3; ++i) {
        const SensorValue& v = report.tilt[i];
        tilt[i] = (v.result >= 0 && v.variant_type == VT_R4) ? v.value : 0.0f;
    }
    _angles[0] = tilt[1] - 180.0f;
    _angles[1] = tilt[0] - 180.0f;
    _angles[2] = 360.0f - tilt[2] - 180.0f;
    // The factor is radians per degree: an angle of 30 against a reference of 20 gives about
    // 0.1745.
    for (u32 i = 0; i < 3; ++i)
        _deltas[i] = (_angles[i] - _reference[i]) * 0.017453289f;
    return 0;
}

void MotionSensorWin32::capture_reference()
{
    for (u32 i = 0; i < 3; ++i)
        _reference[i] = _angles[i];
}

} // namespace tarnel::input
