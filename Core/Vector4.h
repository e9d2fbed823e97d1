// Vector4: four floats. The same four-float operations serve Quaternion (Core/Quaternion.h).
//
// Contract: a plain value, inline, no allocation; any thread. normalize leaves a vector whose
// length is at most Epsilon unchanged.
#pragma once
#include "Core/Math.h"

namespace tarnel {

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vector4() = default;
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static Vector4 zero() { return Vector4(); }

    Vector4& operator+=(const Vector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    friend Vector4 operator+(const Vector4& a, const Vector4& b) { Vector4 r = a; r += b; return r; }

    static Vector4 scaled(const Vector4& v, float s) { Vector4 r = v; r *= s; return r; }
    static void negated(const Vector4& v, Vector4& out) { out = Vector4(-v.x, -v.y, -v.z, -v.w); }
    static float dot4(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    float length_sq() const { return x * x + y * y + z * z + w * w; }
    float length() const { return Mathf::sqrt(length_sq()); }
    void normalize()
    {
        const float len = length();
        if (len > Mathf::Epsilon) {
            x /= len;
            y /= len;
            z /= len;
            w /= len;
        }
    }
    static Vector4 normalized(const Vector4& v) { Vector4 r = v; r.normalize(); return r; }
    // t through Mathf::clamp(t, 0, 1), then a + t·(b - a) per component.
    static Vector4 lerp_clamped(const Vector4& a, const Vector4& b, float t)
    {
        t = Mathf::clamp(t, 0.0f, 1.0f);
        return Vector4(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
    }
};

} // namespace tarnel
