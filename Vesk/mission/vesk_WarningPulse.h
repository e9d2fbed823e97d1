// vesk::WarningPulse: the HUD's low-fuel warning, a beep whose period shortens as its level rises.
#pragma once
#include "Core/base/Types.h"

#include <cmath>

namespace tarnel::vesk {

// A beeping warning whose period shortens as its level rises: armed with a value in low..high,
// the level is 1 at low and 0 at high (1 whenever high <= low); the period runs from max_period
// at level 0 to min_period at level 1.
struct WarningPulse {
    static constexpr u8 Armed = 1, On = 2;
    static constexpr f32 OnShare = 0.8f; // of each period, from its beep
    u8 flags = 0;
    f32 level = 0.0f;
    f32 countdown = 0.0f;
    f32 on_time = 0.0f;   // seconds since the current period began, while on
    f32 on_length = 0.0f; // how long the current period stays on
    f32 min_period = 0.15f;
    f32 max_period = 0.92f;

    void arm(f32 value, f32 low, f32 high)
    {
        flags |= Armed;
        if (!(high > low))
            level = 1.0f;
        else {
            const f32 t = (value - low) / (high - low);
            level = t <= 0.0f ? 1.0f : (t >= 1.0f ? 0.0f : 1.0f - t);
        }
        on_length = OnShare * period();
    }
    void disarm()
    {
        flags &= u8(~(Armed | On));
        on_time = 0.0f;
        level = 0.0f;
    }
    bool armed() const { return (flags & Armed) != 0; }
    bool on() const { return (flags & On) != 0; }
    // 0 at the beep, 1 when the on part of the period ends.
    f32 on_fraction() const { return on() && on_length > 0.0f ? on_time / on_length : 0.0f; }
    void clear()
    {
        flags = 0;
        countdown = 0.0f;
        on_time = 0.0f;
    }
    f32 period() const { return max_period + (min_period - max_period) * level; }
    // True at the start of a beep: at most one per call, however long dt is. A period begins
    // where the last one ran out, not where the step ends, so that at any step length the pulse
    // is on for its share of the time.
    bool advance(f32 dt)
    {
        if (!armed())
            return false;
        bool beep = false;
        countdown -= dt;
        if (on())
            on_time += dt;
        if (countdown < 0.0f) {
            const f32 p = period() > 1e-3f ? period() : 1e-3f;
            const f32 since = std::fmod(-countdown, p);
            countdown = p - since;
            on_time = since;
            on_length = OnShare * p;
            flags |= On;
            beep = true;
        }
        if (on() && on_time >= on_length) {
            on_time = 0.0f;
            flags &= u8(~On);
        }
        return beep;
    }
};

} // namespace tarnel::vesk
