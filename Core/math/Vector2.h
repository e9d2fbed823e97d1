// Vector2 (two floats) and Vector2i (two signed integers: window sizes, grid cells, pixels).
//
// Contract: plain values, inline, no allocation; any thread. Normalising a zero vector in place is
// reported through the assertion reporter and yields non-finite components.
#pragma once
#include "Core/math/Math.h"

namespace tarnel {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    static Vector2 zero() { return Vector2(0.0f, 0.0f); }

    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    friend Vector2 operator*(float s, const Vector2& v)
    {
        Vector2 r = v;
        r *= s;
        return r;
    }
    friend Vector2 operator*(const Vector2& v, float s)
    {
        Vector2 r = v;
        r *= s;
        return r;
    }
    friend Vector2 operator+(const Vector2& a, const Vector2& b)
    {
        Vector2 r = a;
        r += b;
        return r;
    }
    friend Vector2 operator-(const Vector2& a, const Vector2& b)
    {
        Vector2 r = a;
        r -= b;
        return r;
    }

    static void swap(Vector2& a, Vector2& b)
    {
        const Vector2 t = a;
        a = b;
        b = t;
    }

    float length_sq() const { return x * x + y * y; }
    float length() const { return Mathf::sqrt(length_sq()); }
    // A copy divided by the length when that is above Epsilon, else the vector unchanged.
    Vector2 normalized() const
    {
        const float len = length();
        return len > Mathf::Epsilon ? Vector2(x / len, y / len) : *this;
    }
    // In place; a zero length is reported.
    void normalize()
    {
        const float len = length();
        TARNEL_ASSERT(Mathf::abs(len) > 0.0f);
        x /= len;
        y /= len;
    }
};

struct Vector2i {
    i32 x = 0;
    i32 y = 0;

    Vector2i() = default;
    Vector2i(i32 x_, i32 y_) : x(x_), y(y_) {}
    void set(i32 x_, i32 y_)
    {
        x = x_;
        y = y_;
    }
    Vector2i& operator+=(const Vector2i& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
};

} // namespace tarnel
