// Quaternion: the engine's rotation value (x, y, z, w), vector part first, identity (0, 0, 0, 1).
//
// Contract: q rotates v as q·(v, 0)·q*, and its matrix (to_matrix3) rotates column vectors the
// same way; a·b rotates by b first. Operations assume unit input unless they say they normalise.
// The four-float operations (sum, scaling, dot4, length, normalize) are those of Vector4. Null out
// pointers are reported through the assertion reporter. Inline value type; any thread.
#pragma once
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector4.h"

namespace tarnel {

struct Quaternion : FourFloatOps<Quaternion> {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion() = default;
    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Quaternion(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    static Quaternion identity() { return Quaternion(); }
    void set_identity() { *this = Quaternion(); }
    Vector4 as_vector4() const { return Vector4(x, y, z, w); }

    // Four-float operations (sum, scaling, dot4, length, normalize) from FourFloatOps; the
    // product below takes operator*= as well.
    using FourFloatOps<Quaternion>::operator*=;

    // this ← this·b (Hamilton product in the eight-multiplication form).
    Quaternion& operator*=(const Quaternion& b)
    {
        const float ax = x, ay = y, az = z, aw = w;
        const float e = 0.5f * (ax + az) * (b.x + b.y);
        const float f = 0.5f * (ax - az) * (b.x - b.y);
        const float g = 0.5f * (aw + ay) * (b.w - b.z);
        const float h = 0.5f * (aw - ay) * (b.w + b.z);
        x = (aw + ax) * (b.w + b.x) - (e + f + g + h);
        y = (aw - ax) * (b.y + b.z) + (e - f + g - h);
        z = (ay + az) * (b.w - b.x) + (e - f - g + h);
        w = (az - ay) * (b.y - b.z) + (-e - f + g + h);
        return *this;
    }
    friend Quaternion operator*(const Quaternion& a, const Quaternion& b)
    {
        Quaternion r = a;
        r *= b;
        return r;
    }

    void conjugate_into(Quaternion& out) const { out = Quaternion(-x, -y, -z, w); }
    // Vector part of q·(v, 0)·q*; q is not normalised first.
    Vector3 rotate(const Vector3& v) const
    {
        Quaternion p = *this * Quaternion(v.x, v.y, v.z, 0.0f);
        Quaternion c;
        conjugate_into(c);
        p *= c;
        return Vector3(p.x, p.y, p.z);
    }

    // Spherical interpolation along the shorter arc; t through Mathf::clamp(t, 0, 1). The result
    // is not normalised.
    static Quaternion slerp(Quaternion a, Quaternion b, float t)
    {
        a.normalize();
        b.normalize();
        t = Mathf::clamp(t, 0.0f, 1.0f);
        float c = dot4(a, b);
        if (c < 0.0f) {
            c = -c;
            b = Quaternion(-b.x, -b.y, -b.z, -b.w);
        }
        float k0 = 1.0f - t, k1 = t;
        if (1.0f - c > Mathf::Epsilon) {
            float theta = Mathf::acos(c);
            theta = Mathf::max(theta, Mathf::Epsilon);
            const float s = Mathf::sin(theta);
            k0 = Mathf::sin((1.0f - t) * theta) / s;
            k1 = Mathf::sin(t * theta) / s;
        }
        return Quaternion(a.x * k0 + b.x * k1, a.y * k0 + b.y * k1, a.z * k0 + b.z * k1, a.w * k0 + b.w * k1);
    }

    // The shortest rotation taking the direction of u to that of v (half-angle construction).
    static Quaternion from_two_vectors(const Vector3& u, const Vector3& v)
    {
        const float m = Mathf::sqrt(Vector3::dot(u, u) * Vector3::dot(v, v));
        float w = m + Vector3::dot(u, v);
        Vector3 axis;
        if (w < Mathf::Epsilon * m) {
            w = 0.0f;
            axis = Mathf::abs(u.x) > Mathf::abs(u.z) ? Vector3(-u.y, u.x, 0.0f) : Vector3(0.0f, -u.z, u.y);
        } else {
            axis = Vector3::cross(u, v);
        }
        return normalized(Quaternion(axis, w));
    }

    static void from_axis_angle(const Vector3& axis, float angle, Quaternion* q)
    {
        TARNEL_ASSERT(q);
        if (!q)
            return;
        const Vector3 n = Vector3::normalized(axis);
        const float s = Mathf::sin(0.5f * angle);
        *q = Quaternion(n.x * s, n.y * s, n.z * s, Mathf::cos(0.5f * angle));
    }
    static void rotate_about_axis(const Vector3& vec, const Vector3& axis, float angle, Vector3* v)
    {
        TARNEL_ASSERT(v);
        if (!v)
            return;
        Quaternion q;
        from_axis_angle(axis, angle, &q);
        *v = q.rotate(vec);
    }

    // Rotation part of a matrix to a unit quaternion (scale is not removed first).
    static void from_matrix3(const Matrix3& mat, Quaternion* q)
    {
        TARNEL_ASSERT(q);
        if (q)
            *q = from_rows(mat.m, 3);
    }
    static void from_matrix4(const Matrix4& mat, Quaternion* q)
    {
        TARNEL_ASSERT(q);
        if (q)
            *q = from_rows(mat.m, 4);
    }

    // Rotation matrix of the normalised q.
    static void to_matrix3(Quaternion q, Matrix3* m)
    {
        TARNEL_ASSERT(m);
        if (m)
            to_rows(q, m->m, 3);
    }
    // Rotation of q with zero translation and bottom row 0 0 0 1.
    static void to_matrix4(Quaternion q, Matrix4* m)
    {
        TARNEL_ASSERT(m);
        if (!m)
            return;
        to_rows(q, m->m, 4);
        m->m[3] = m->m[7] = m->m[11] = 0.0f;
        m->m[12] = m->m[13] = m->m[14] = 0.0f;
        m->m[15] = 1.0f;
    }

    // Heading-attitude-bank angles (y up); the poles give bank 0.
    static void to_euler(Quaternion q, float* attitude, float* heading, float* bank)
    {
        const float test = q.x * q.y + q.z * q.w;
        const float unit = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        float a, h, b;
        if (test > 0.499f * unit) {
            h = 2.0f * Mathf::atan2(q.x, q.w);
            a = 0.5f * Mathf::Pi;
            b = 0.0f;
        } else if (test < -0.499f * unit) {
            h = -2.0f * Mathf::atan2(q.x, q.w);
            a = -0.5f * Mathf::Pi;
            b = 0.0f;
        } else {
            const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
            h = Mathf::atan2(2.0f * q.y * q.w - 2.0f * q.x * q.z, xx - yy - zz + ww);
            a = Mathf::asin(2.0f * test / unit);
            b = Mathf::atan2(2.0f * q.x * q.w - 2.0f * q.y * q.z, -xx + yy - zz + ww);
        }
        if (attitude)
            *attitude = a;
        if (heading)
            *heading = h;
        if (bank)
            *bank = b;
    }

private:
    // R(r, c) of a row-major matrix with the given row stride.
    static Quaternion from_rows(const float* e, int stride)
    {
        auto R = [e, stride](int r, int c) { return e[r * stride + c]; };
        Quaternion q;
        const float trace = R(0, 0) + R(1, 1) + R(2, 2) + 1.0f;
        if (trace >= Mathf::Epsilon) {
            const float s = 2.0f * Mathf::sqrt(trace), inv = 1.0f / s;
            q = Quaternion((R(2, 1) - R(1, 2)) * inv, (R(0, 2) - R(2, 0)) * inv, (R(1, 0) - R(0, 1)) * inv, s * 0.25f);
        } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
            const float s = 2.0f * Mathf::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2)), inv = 1.0f / s;
            q = Quaternion(s * 0.25f, (R(0, 1) + R(1, 0)) * inv, (R(0, 2) + R(2, 0)) * inv, (R(2, 1) - R(1, 2)) * inv);
        } else if (R(1, 1) > R(2, 2)) {
            const float s = 2.0f * Mathf::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2)), inv = 1.0f / s;
            q = Quaternion((R(0, 1) + R(1, 0)) * inv, s * 0.25f, (R(1, 2) + R(2, 1)) * inv, (R(0, 2) - R(2, 0)) * inv);
        } else {
            const float s = 2.0f * Mathf::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1)), inv = 1.0f / s;
            q = Quaternion((R(0, 2) + R(2, 0)) * inv, (R(1, 2) + R(2, 1)) * inv, s * 0.25f, (R(1, 0) - R(0, 1)) * inv);
        }
        q.normalize();
        return q;
    }
    static void to_rows(Quaternion q, float* e, int stride)
    {
        q.normalize();
        const float xx = 2.0f * q.x * q.x, yy = 2.0f * q.y * q.y, zz = 2.0f * q.z * q.z;
        const float xy = 2.0f * q.x * q.y, xz = 2.0f * q.x * q.z, yz = 2.0f * q.y * q.z;
        const float xw = 2.0f * q.x * q.w, yw = 2.0f * q.y * q.w, zw = 2.0f * q.z * q.w;
        float* r0 = e;
        float* r1 = e + stride;
        float* r2 = e + 2 * stride;
        r0[0] = 1.0f - (yy + zz);
        r0[1] = xy - zw;
        r0[2] = xz + yw;
        r1[0] = xy + zw;
        r1[1] = 1.0f - (xx + zz);
        r1[2] = yz - xw;
        r2[0] = xz - yw;
        r2[1] = yz + xw;
        r2[2] = 1.0f - (xx + yy);
    }
};

} // namespace tarnel
