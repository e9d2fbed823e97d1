// Vector4: four floats, and the four-float operations it shares with Quaternion (Core/math/Quaternion.h).
//
// Contract: a plain value, inline, no allocation; any thread. normalize leaves a vector whose
// length is at most Epsilon unchanged.
#pragma once
#include "Core/math/Math.h"

namespace tarnel {

// The four-float operations: T holds the floats x, y, z and w.
template <class T>
struct FourFloatOps {
    T& operator+=(const T& o)
    {
        T& t = self();
        t.x += o.x;
        t.y += o.y;
        t.z += o.z;
        t.w += o.w;
        return t;
    }
    T& operator*=(float s)
    {
        T& t = self();
        t.x *= s;
        t.y *= s;
        t.z *= s;
        t.w *= s;
        return t;
    }
    friend T operator+(const T& a, const T& b)
    {
        T r = a;
        r += b;
        return r;
    }

    static T scaled(const T& v, float s)
    {
        T r = v;
        r *= s;
        return r;
    }
    static float dot4(const T& a, const T& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    float length_sq() const
    {
        const T& t = self();
        return t.x * t.x + t.y * t.y + t.z * t.z + t.w * t.w;
    }
    float length() const { return Mathf::sqrt(length_sq()); }
    // Divides by the length when it is above Epsilon, else leaves the value unchanged.
    void normalize()
    {
        const float len = length();
        if (len > Mathf::Epsilon) {
            T& t = self();
            t.x /= len;
            t.y /= len;
            t.z /= len;
            t.w /= len;
        }
    }
    static T normalized(const T& v)
    {
        T r = v;
        r.normalize();
        return r;
    }

private:
    T& self() { return static_cast<T&>(*this); }
    const T& self() const { return static_cast<const T&>(*this); }
};

struct Vector4 : FourFloatOps<Vector4> {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vector4() = default;
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static Vector4 zero() { return Vector4(); }
    static void negated(const Vector4& v, Vector4& out) { out = Vector4(-v.x, -v.y, -v.z, -v.w); }
    // t through Mathf::clamp(t, 0, 1), then a + t·(b - a) per component.
    static Vector4 lerp_clamped(const Vector4& a, const Vector4& b, float t)
    {
        t = Mathf::clamp(t, 0.0f, 1.0f);
        return Vector4(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
    }
};

} // namespace tarnel
