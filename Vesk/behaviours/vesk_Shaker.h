// A random pulse generator: count pulses of alternating sign (the first positive), or endless,
// each of a duration and an amplitude drawn from their ranges and shaped by one of three curves.
// The boss behaviour shakes its body with one; the mission shakes the camera with another.
#pragma once
#include "Core/math/Random.h"

namespace tarnel::vesk {

class Shaker {
public:
    enum Curve : u8 { Linear = 0, Smoothstep = 1, Smootherstep = 2 };

    Shaker();
    void reset();
    void set_amplitude_range(f32 min, f32 max);
    void set_duration_range(f32 min, f32 max);
    void set_curve(Curve curve) { _curve = curve; }
    void start(i32 count);
    void start_endless() { start(-1); }
    // Advances at most one pulse; true once no pulse is left.
    bool update(f32 dt);

    i32 pulses_left() const { return _pulses_left; }
    f32 pulse_duration() const { return _pulse_duration; }
    f32 pulse_amplitude() const { return _pulse_amplitude; }
    f32 elapsed() const { return _elapsed; }

    f32 value = 0.0f;

private:
    void next_pulse();

    i32 _pulses_left = 0;
    Random _random;
    f32 _duration_min = 0.1f;
    f32 _duration_max = 0.2f;
    f32 _amplitude_min = 1.0f;
    f32 _amplitude_max = 1.1f;
    f32 _elapsed = 0.0f;
    f32 _pulse_duration = 0.0f;
    f32 _pulse_amplitude = 0.0f;
    Curve _curve = Linear;
    bool _endless = false;
    bool _positive = true;
};

} // namespace tarnel::vesk
