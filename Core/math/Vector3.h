// Vector3: three floats, the engine's point and direction.
//
// Contract: a plain value, inline, no allocation; any thread. `normalized`, `normalize` and the
// division report a zero length or divisor through the assertion reporter and go on (yielding
// non-finite components); `normalized_copy` is the silent form for hot paths that meet zero
// vectors. Transforms by matrices are defined with the matrices (Core/math/Matrix3.h, Core/math/Matrix4.h),
// the rotation between two vectors with the quaternion (Core/math/Quaternion.h).
#pragma once
#include "Core/math/Math.h"

namespace tarnel {

struct Matrix3;
struct Matrix4;
struct Quaternion;

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static Vector3 zero() { return Vector3(); }

    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float f)
    {
        TARNEL_ASSERT(Mathf::abs( f ) > 0.0f);
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }
    friend Vector3 operator+(const Vector3& a, const Vector3& b)
    {
        Vector3 r = a;
        r += b;
        return r;
    }
    friend Vector3 operator-(const Vector3& a, const Vector3& b)
    {
        Vector3 r = a;
        r -= b;
        return r;
    }
    friend Vector3 operator*(const Vector3& v, float s)
    {
        Vector3 r = v;
        r *= s;
        return r;
    }
    friend Vector3 operator*(float s, const Vector3& v)
    {
        Vector3 r = v;
        r *= s;
        return r;
    }
    friend Vector3 operator/(const Vector3& v, float f)
    {
        Vector3 r = v;
        r /= f;
        return r;
    }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    static Vector3 scale_by(float s, const Vector3& v)
    {
        Vector3 r = v;
        r *= s;
        return r;
    }
    static Vector3 scaled(const Vector3& v, float s)
    {
        Vector3 r = v;
        r *= s;
        return r;
    }
    static Vector3 divided(const Vector3& v, float f)
    {
        Vector3 r = v;
        r /= f;
        return r;
    }
    Vector3 negated() const { return Vector3(-x, -y, -z); }

    static float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 cross(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }

    float length_sq() const { return x * x + y * y + z * z; }
    float length() const { return Mathf::sqrt(length_sq()); }

    // v divided by its length when that is above Epsilon, else v unchanged.
    static Vector3 normalized_copy(const Vector3& v)
    {
        const float len = v.length();
        if (len > Mathf::Epsilon)
            return Vector3(v.x / len, v.y / len, v.z / len);
        return v;
    }
    // v divided by its length; a zero length is reported.
    static Vector3 normalized(const Vector3& v)
    {
        const float len = v.length();
        TARNEL_ASSERT(Mathf::abs(len) > 0.0f);
        return Vector3(v.x / len, v.y / len, v.z / len);
    }
    void normalize()
    {
        const float len = length();
        TARNEL_ASSERT(Mathf::abs(len) > 0.0f);
        x /= len;
        y /= len;
        z /= len;
    }

    // Point transforms by a Matrix4 (rotation and translation), in place and as a copy.
    inline void transform_by(const Matrix4& m);
    static inline Vector3 transformed(const Vector3& v, const Matrix4& m);
    // m·v for a 3×3 matrix.
    static inline Vector3 rotated_by(const Vector3& v, const Matrix3& m);
    // The shortest-arc rotation taking the direction of a to that of b; the zero quaternion when
    // either is the zero vector.
    static Quaternion rotation_between(const Vector3& a, const Vector3& b);

    // Logs "label{ x y z }".
    void print(const char* label) const;
};

} // namespace tarnel
