// Color: four floats red, green, blue, alpha (1.0 full intensity, alpha 1.0 opaque), and its
// packed 32-bit form (red in bits 0-7, green 8-15, blue 16-23, alpha 24-31).
//
// Contract: a plain value, inline, no allocation; any thread. Packing clamps each component to
// [0, 1] first (NaN packs as 0), so one channel never spills into the next byte; unpacking divides
// each byte by 255.
#pragma once
#include "Core/math/Math.h"

namespace tarnel {

class Color {
public:
    Color() = default;
    Color(float r, float g, float b, float a) : _r(r), _g(g), _b(b), _a(a) {}
    // From the packed form.
    explicit Color(u32 p)
        : _r((float)(p & 0xffu) / 255.0f), _g((float)((p >> 8) & 0xffu) / 255.0f),
          _b((float)((p >> 16) & 0xffu) / 255.0f), _a((float)(p >> 24) / 255.0f)
    {}

    static Color from_rgba32(u32 packed) { return Color(packed); }
    // Each component through Mathf::clamp(c, 0, 1).
    static Color from_floats(float r, float g, float b, float a)
    {
        return Color(Mathf::clamp(r, 0.0f, 1.0f), Mathf::clamp(g, 0.0f, 1.0f), Mathf::clamp(b, 0.0f, 1.0f),
                     Mathf::clamp(a, 0.0f, 1.0f));
    }
    // Integer components divided by 255 and clamped; alpha 1.
    static Color from_rgb8(int r, int g, int b)
    {
        return Color(Mathf::clamp((float)r / 255.0f, 0.0f, 1.0f), Mathf::clamp((float)g / 255.0f, 0.0f, 1.0f),
                     Mathf::clamp((float)b / 255.0f, 0.0f, 1.0f), 1.0f);
    }

    // Every component, alpha included, times factor, each clamped to [0, 1].
    static Color scaled_clamped(const Color& c, float factor)
    {
        return Color(unit(c._r * factor), unit(c._g * factor), unit(c._b * factor), unit(c._a * factor));
    }

    float r() const { return _r; }
    float g() const { return _g; }
    float b() const { return _b; }
    float a() const { return _a; }
    void set(float r, float g, float b, float a)
    {
        _r = r;
        _g = g;
        _b = b;
        _a = a;
    }
    void set_alpha(float a) { _a = Mathf::clamp(a, 0.0f, 1.0f); }

    // Each component clamped to [0, 1], times 255, truncated toward zero: 1.0 gives 255, 0.999 254.
    u32 to_rgba32() const
    {
        return pack_channel(_r) | pack_channel(_g) << 8 | pack_channel(_b) << 16 | pack_channel(_a) << 24;
    }

    // Hue rotation (degrees), saturation and value applied to (r, g, b) in the YIQ-style matrix form;
    // alpha passes through. The components of the result are clamped to [0, 1].
    static Color adjust(float r, float g, float b, float a, float hue_degrees, float saturation, float value)
    {
        const float h = Mathf::deg_to_rad(hue_degrees);
        const float s = Mathf::clamp(saturation, 0.0f, 1.0f);
        const float v = Mathf::clamp(value, 0.0f, 1.0f);
        const float u = v * s * Mathf::cos(h);
        const float w = v * s * Mathf::sin(h);
        const float nr = (0.299f * v + 0.701f * u + 0.168f * w) * r + (0.587f * v - 0.587f * u + 0.330f * w) * g +
                         (0.114f * v - 0.114f * u - 0.497f * w) * b;
        const float ng = (0.299f * v - 0.299f * u - 0.328f * w) * r + (0.587f * v + 0.413f * u + 0.035f * w) * g +
                         (0.114f * v - 0.114f * u + 0.292f * w) * b;
        const float nb = (0.299f * v - 0.300f * u + 1.250f * w) * r + (0.587f * v - 0.588f * u - 1.050f * w) * g +
                         (0.114f * v + 0.886f * u - 0.203f * w) * b;
        return Color(unit(nr), unit(ng), unit(nb), a);
    }

private:
    // Strict [0, 1] clamp; NaN gives 0.
    static float unit(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }
    static u32 pack_channel(float c) { return (u32)(unit(c) * 255.0f); }

    float _r = 0.0f;
    float _g = 0.0f;
    float _b = 0.0f;
    float _a = 0.0f;
};

} // namespace tarnel
