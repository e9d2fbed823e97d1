// Mathf: the engine's single-precision scalar math.
//
// Contract: every function is a pure inline operation on float; nothing allocates, locks or keeps
// state, so any thread may call them. Library functions are computed in double and rounded to
// float. Argument faults (a root of a negative value, an arc cosine outside [-1, 1], an empty wrap
// period) are reported through the assertion reporter and the operation goes on with the same
// formula. Clamps carry a tolerance: a value less than the tolerance outside the range passes.
#pragma once
#include "Core/log/Assert.h"
#include "Core/base/Types.h"
#include <cmath>
#include <cstring>

namespace tarnel {

struct Mathf {
    static constexpr float Epsilon = 1e-6f;
    // Deliberately 3.141592, not the float nearest to pi: every angle constant derives from it.
    static constexpr float Pi = 3.141592f;
    static constexpr float HalfPi = 0.5f * Pi;
    static constexpr float DegToRad = Pi / 180.0f;
    static constexpr float RadToDeg = 180.0f / Pi;

    static float abs(float x) { return (float)std::fabs((double)x); }

    // Asserts val > -Epsilon; a small negative value is rooted as it is (NaN).
    static float sqrt(float val)
    {
        TARNEL_ASSERT(val > -Epsilon);
        return (float)std::sqrt((double)val);
    }
    // Double-precision root with the non-negative check used by the curve integrator.
    static double sqrt_nonneg(double val)
    {
        TARNEL_ASSERT(val >= -Epsilon);
        return std::sqrt(val);
    }
    // Values at or beyond +-1 give 0 or Pi; values more than Epsilon beyond are reported first.
    static float acos(float val)
    {
        TARNEL_ASSERT(Mathf::abs(val)-1.0f < Epsilon);
        if (val <= -1.0f)
            return Pi;
        if (val >= 1.0f)
            return 0.0f;
        return (float)std::acos((double)val);
    }
    static float sin(float x) { return (float)std::sin((double)x); }
    static float cos(float x) { return (float)std::cos((double)x); }
    static float tan(float x) { return (float)std::tan((double)x); }
    static float atan(float x) { return (float)std::atan((double)x); }
    static float asin(float x) { return (float)std::asin((double)x); }
    static float atan2(float y, float x) { return (float)std::atan2((double)y, (double)x); }
    static float exp(float x) { return (float)std::exp((double)x); }
    // Natural logarithm.
    static float log(float val) { return (float)std::log((double)val); }
    // Logarithm of val to a base: log val / log base.
    static float log(float val, float base)
    {
        TARNEL_ASSERT(Mathf::abs(val) > 0.0f);
        TARNEL_ASSERT(Mathf::abs(base) > 0.0f);
        TARNEL_ASSERT(Mathf::abs(base - 1.0f) > 0.0f);
        return (float)(std::log((double)val) / std::log((double)base));
    }

    static float deg_to_rad(float d) { return d * DegToRad; }
    static float rad_to_deg(float r) { return r * RadToDeg; }

    // The second argument wins ties and unordered comparisons.
    static float min(float a, float b) { return a < b ? a : b; }
    static float max(float a, float b) { return a > b ? a : b; }

    // lo when x is at least 0.001 below lo, hi when at least 0.001 above hi, else x unchanged.
    static float clamp(float x, float lo, float hi) { return clamp_eps(x, lo, hi, 0.001f); }
    static float clamp_eps(float x, float lo, float hi, float eps)
    {
        if (x - lo <= -eps)
            return lo;
        if (x - hi >= eps)
            return hi;
        return x;
    }
    // True when x lies in [lo, hi] with a tolerance of 0.001 at both ends.
    static bool in_range(float x, float lo, float hi) { return x - lo >= -0.001f && x - hi <= 0.001f; }

    // Wraps x into [lo, hi] by whole periods (x = hi stays hi). An empty period is reported and x
    // returned unchanged.
    static float wrap(float x, float lo, float hi)
    {
        const float period = hi - lo;
        if (period < Epsilon) {
            TARNEL_ASSERT(period >= Epsilon);
            return x;
        }
        // Far outside the range, stepping by periods would take too long or never end (a step
        // lost in rounding, an infinity): reduce with fmod first. Nearby values keep the stepping.
        if (x - hi > 64.0f * period || lo - x > 64.0f * period)
            x = lo + (float)std::fmod((double)x - (double)lo, (double)period);
        while (x - hi >= Epsilon)
            x -= period;
        while (x - lo <= -Epsilon)
            x += period;
        return x;
    }

    // (clamp(x, a, b) - a) / (b - a); no guard for a = b.
    static float inverse_lerp(float x, float a, float b) { return (clamp(x, a, b) - a) / (b - a); }

    static int sign(float x) { return x < 0.0f ? -1 : 1; }
    static int sign_eps(float x) { return x > Epsilon ? 1 : (x < -Epsilon ? -1 : 0); }

    // Easing curves: t first and not clamped.
    static float lerp(float t, float a, float b) { return a + (b - a) * t; }
    static float smooth_step(float t, float a, float b)
    {
        const float t2 = t * t;
        return a + (3.0f * t2 - 2.0f * t2 * t) * (b - a);
    }
    static float smootherstep_lerp(float t, float a, float b)
    {
        const float t2 = t * t, t3 = t2 * t;
        return a + (b - a) * (6.0f * t3 * t2 - 15.0f * t2 * t2 + 10.0f * t3);
    }
    static float ease_in_quad(float t, float a, float b) { return a + t * t * (b - a); }
    // The third argument is the span (end - start), not the end value.
    static float ease_out_quint(float t, float a, float d)
    {
        const float t2 = t * t, t3 = t2 * t;
        return a + d * (t3 * t2 - 5.0f * t2 * t2 + 10.0f * t3 - 10.0f * t2 + 5.0f * t);
    }

    // 16-bit float conversions. float_to_half truncates, flushes values below 2^-15 (and -0) to 0
    // and saturates the exponent (large values become infinity or NaN).
    static float half_to_float(u16 h)
    {
        const u32 sign = (u32)(h & 0x8000u) << 16;
        const u32 e = (h >> 10) & 0x1fu;
        u32 m = h & 0x3ffu;
        u32 bits;
        if (e != 0) {
            const u32 exponent = e == 31 ? (255u << 23) : (e + 112u) << 23;
            bits = sign | exponent | m << 13;
        } else if (m != 0) {
            u32 k = 0;
            while ((m & 0x400u) == 0) {
                m <<= 1;
                ++k;
            }
            bits = sign | (113u - k) << 23 | (m & 0x3ffu) << 13;
        } else {
            bits = sign;
        }
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    static u16 float_to_half(float f)
    {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        if (bits == 0)
            return 0;
        const u32 e = (bits >> 23) & 0xffu;
        if (e < 112)
            return 0;
        const u32 he = e - 112 < 31 ? e - 112 : 31;
        return (u16)(((bits >> 16) & 0x8000u) | he << 10 | ((bits >> 13) & 0x3ffu));
    }
};

} // namespace tarnel
