/*
 * Turns elapsed time into a value that swings from 0 to a random amplitude and back, pulse after
 * pulse. start draws the first pulse at once, so the ranges must be set before it; reset puts them
 * back to their defaults. update then moves value along the curve and draws each later pulse.
 */
#include "Vesk/behaviours/vesk_Shaker.h"

#include "Core/math/Math.h"

namespace tarnel::vesk {

// ---- Shaker.

Shaker::Shaker()
{
    _random.reset();
    reset();
}

void Shaker::reset()
{
    _pulses_left = 0;
    _duration_min = 0.1f;
    _duration_max = 0.2f;
    _amplitude_min = 1.0f;
    _amplitude_max = 1.1f;
    value = 0.0f;
    _curve = Linear;
    _endless = false;
    _positive = true;
}

void Shaker::set_amplitude_range(f32 min, f32 max)
{
    _amplitude_min = min;
    _amplitude_max = max;
}

void Shaker::set_duration_range(f32 min, f32 max)
{
    _duration_min = min;
    _duration_max = max;
}

void Shaker::next_pulse()
{
    _pulse_duration = _random.range(_duration_min, _duration_max);
    const f32 a = _random.range(_amplitude_min, _amplitude_max);
    _pulse_amplitude = _positive ? a : -a;
}

void Shaker::start(i32 count)
{
    _pulses_left = count;
    // Set before next_pulse, which takes the sign of the amplitude from it.
    _positive = true;
    next_pulse();
    _elapsed = 0.0f;
    value = 0.0f;
    // An endless run stays at -1 pulses, never counted down to the 0 that ends update.
    _endless = count == -1;
}

bool Shaker::update(f32 dt)
{
    if (_pulses_left == 0)
        return true;
    _elapsed += dt;
    if (_elapsed < _pulse_duration) {
        const f32 t = _elapsed / _pulse_duration;
        const bool rising = t <= 0.5f;
        // Each half of the pulse runs s from 0 to 1: with Linear and amplitude 1, t = 0.25 and t =
        // 0.75 both give 0.5.
        const f32 s = rising ? 2.0f * t : (t - 0.5f) * 2.0f;
        const f32 a = rising ? 0.0f : _pulse_amplitude;
        const f32 b = rising ? _pulse_amplitude : 0.0f;
        switch (_curve) {
        case Smoothstep: value = Mathf::smooth_step(s, a, b); break;
        case Smootherstep: value = Mathf::smootherstep_lerp(s, a, b); break;
        default: value = Mathf::lerp(s, a, b); break;
        }
    } else {
        value = 0.0f;
        if (!_endless)
            --_pulses_left;
        if (_pulses_left != 0) {
            // The overshoot carries over: 0.17 s into a 0.15 s pulse, the next one starts at 0.02
            // s.
            _elapsed -= _pulse_duration;
            _positive = !_positive;
            next_pulse();
        }
    }
    return _pulses_left == 0;
}

} // namespace tarnel::vesk
